// Arc list of name networks and the label splitter.
#include "recognizer/decoding/name_wfst.h"

#include <gtest/gtest.h>

#include <sstream>

#include "recognizer/decoding/label_transfer.h"
#include "recognizer/decoding/wfst_error.h"

namespace {

TEST(NameWfst, PrintWritesWeightsOnlyWhenNotZero) {
  // reset() already leaves five states, 0 to 4, so the first state added by hand is number 5.
  DX_SR::NameWfst w;
  w.reset();
  EXPECT_EQ(w.stateCount(), 5);
  EXPECT_EQ(w.newState(), 5);
  EXPECT_EQ(w.newState(), 6);
  w.newArc(0, 1, 2, 0, 0.0f);
  w.newArc(1, 4, 3, 7, 0.5f);
  // A weight of 1e-13 is not zero, yet its line prints without a weight just as 0.0 does, so the
  // printer works with a small threshold and not with equality. The lone "4" that ends the text is
  // the final state.
  w.newArc(1, 4, 9, 0, 1e-13f);
  std::ostringstream out;
  w.wfst_print(out);
  EXPECT_EQ(out.str(), "0 1 2 0\n1 4 3 7 0.5\n1 4 9 0\n4\n");
  w.reset();
  EXPECT_TRUE(w.arcs().empty());
  EXPECT_EQ(w.stateCount(), 5);
}

TEST(NameWfst, DeterminizeMergesCommonPrefixes) {
  // Two chains 0 -7-> x -8-> 4 and 0 -7-> y -9-> 4 share their first label.
  DX_SR::NameWfst w;
  w.reset();
  w.newArc(0, 5, 7, 0, 0.0f);
  w.newArc(5, 4, 8, 0, 0.0f);
  w.newArc(0, 6, 7, 0, 0.0f);
  w.newArc(6, 4, 9, 0, 0.0f);
  std::ostringstream out;
  w.determinize(out);
  // Start, the merged state after 7, the final state (by creation order).
  EXPECT_EQ(out.str(), "0 1 7 0\n1 2 8 0\n1 2 9 0\n2\n");
}

TEST(NameWfst, NegativeLabelIsRefused) {
  DX_SR::NameWfst w;
  w.reset();
  w.newArc(0, 4, -1, 0, 0.0f);
  std::ostringstream out;
  // The capture keeps whatever the failed compile logs out of the test output. ADD_FAILURE neither
  // throws nor returns, so the capture is released below on that path too.
  testing::internal::CaptureStderr();
  try {
    w.determinize(out);
    ADD_FAILURE() << "a negative label was compiled";
  } catch (const wfst::WfstError& e) {
    EXPECT_NE(std::string(e.what()).find("compile: bad arc ilabel(-1)"), std::string::npos) << e.what();
  }
  testing::internal::GetCapturedStderr();
  // A refused network must leave the stream untouched, with no half-written arc list.
  EXPECT_TRUE(out.str().empty());
}

TEST(LabelTransfer, SplitsAtTheBoundary) {
  DX_SR::LabelTransfer t;
  t.init(100);
  EXPECT_EQ(t.ilabel(100), 100);
  EXPECT_EQ(t.olabel(100), 0);
  EXPECT_EQ(t.ilabel(101), 0);
  EXPECT_EQ(t.olabel(101), 101);
  EXPECT_EQ(t.ilabel(0), 0);
  EXPECT_EQ(t.olabel(0), 0);
}

}  // namespace

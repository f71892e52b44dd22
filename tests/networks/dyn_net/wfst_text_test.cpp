// Network text compiled from and printed to strings.
#include "networks/dyn_net/wfst_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "recognizer/decoding/wfst_error.h"

namespace {

// Weights are left out of the comparison, so the tests that care about them check them separately.
struct ArcView {
  int from, to, il, ol;
  bool operator==(const ArcView&) const = default;
};

// Goes state by state, so an expected list must be sorted by source state and, within a state,
// follow the order in which the arcs are stored.
std::vector<ArcView> arcs(const wfst::Fst<wfst::LogWeight>& fst) {
  std::vector<ArcView> out;
  for (int s = 0; s < fst.num_states(); ++s)
    for (const auto& a : fst.get_arcs(s)) out.push_back({s, a.nextstate, a.ilabel, a.olabel});
  return out;
}

TEST(WfstText, TwoLineExampleCompilesAndPrints) {
  wfst::Fst<wfst::LogWeight> fst;
  // The columns are source, destination, input label and output label, and a lone state is final.
  // State 7 is mentioned first and becomes 0; 9 becomes 1.
  wfst::compile(fst, "7 9 3 0\n9\n");
  ASSERT_EQ(fst.num_states(), 2);
  EXPECT_EQ(fst.start(), 0);
  EXPECT_EQ(arcs(fst), (std::vector<ArcView>{{0, 1, 3, 0}}));
  EXPECT_EQ(fst.get_weight(1), wfst::LogWeight::One());
  // Zero is the weight of a state that is not final.
  EXPECT_EQ(fst.get_weight(0), wfst::LogWeight::Zero());
  std::string text = "stale";
  EXPECT_EQ(wfst::print_name_wfst(fst, text), 0);
  EXPECT_EQ(text, "0 1 3 0 \n1 \n");
}

TEST(WfstText, LinesEndAtCarriageReturnsToo) {
  wfst::Fst<wfst::LogWeight> fst;
  // States are numbered in order of first mention; "\r" alone ends a line.
  wfst::compile(fst, "\r\n5 2 1 1 0.5\r2 8 4 0\r\n\r\n8 1.5\n");
  // 5, 2 and 8 become 0, 1 and 2; the blank lines add nothing.
  ASSERT_EQ(fst.num_states(), 3);
  EXPECT_EQ(arcs(fst), (std::vector<ArcView>{{0, 1, 1, 1}, {1, 2, 4, 0}}));
  EXPECT_FLOAT_EQ(fst.get_arcs(0)[0].weight.Value(), 0.5f);
  EXPECT_FLOAT_EQ(fst.get_weight(2).Value(), 1.5f);
  std::string text;
  ASSERT_EQ(wfst::print_name_wfst(fst, text), 0);
  // Printing drops both weights, the arc's 0.5 and the final state's 1.5.
  EXPECT_EQ(text, "0 1 1 1 \n1 2 4 0 \n2 \n");
  wfst::Fst<wfst::LogWeight> empty;
  wfst::compile(empty, "");
  EXPECT_EQ(empty.num_states(), 0);
  testing::internal::CaptureStderr();
  EXPECT_EQ(wfst::print_name_wfst(empty, text), -1);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Print: name fst is empty\n");
  // The earlier text is cleared even though printing fails.
  EXPECT_EQ(text, "");
}

TEST(WfstText, MalformedTextThrowsTheCompilerMessage) {
  const struct {
    const char* text;
    const char* message;
  } cases[] = {
      {"7 9 3\n9\n", "compile: bad number of columns, source = name_wfst, line = 1\n"},
      {"0 1 2 3\n\r\n1 2 3 4 5 6\n", "compile: bad number of columns, source = name_wfst, line = 2\n"},
      {"0 1 -2 3\n", "compile: bad arc ilabel(-2), source = name_wfst, line = 1\n"},
      {"0 1 2 x\n", "compile: bad arc olabel(x), source = name_wfst, line = 1\n"},
      {"a 1 2 3\n", "compile: bad state ID(a), source = name_wfst, line = 1\n"},
      {"0 1 2 3 w\n", "compile: bad weight(w), source = name_wfst, line = 1\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    wfst::Fst<wfst::LogWeight> fst;
    testing::internal::CaptureStderr();
    try {
      wfst::compile(fst, c.text);
      ADD_FAILURE() << "compiled";
    } catch (const wfst::WfstError& e) {
      EXPECT_STREQ(e.what(), c.message);
    }
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(fst.num_states(), 0) << "a failed compile leaves the network empty";
  }
}

TEST(WfstText, TokenizerGivesStringTokens) {
  const std::string text = "0 1 2 3 \n4 \n";
  wfst::tokenizer tok(text.data(), text.size(), "\r\n");
  std::string token;
  std::vector<std::string> lines;
  while (tok.next(token)) lines.push_back(token);
  // Delimiters are dropped but the blank before them stays, and the last line feed gives no empty
  // token.
  EXPECT_EQ(lines, (std::vector<std::string>{"0 1 2 3 ", "4 "}));
}

}  // namespace

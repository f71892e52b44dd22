/*
 * Checks the text compiler that turns lines of arcs and final states into a transducer, and the
 * printer that writes one back. The tests cover state numbering, default weights, long lines, the
 * exact error messages and the empty results on failure. Compiling and printing are also chained,
 * which works for labels and states but loses weights, as the printer leaves them out.
 */
#include "recognizer/decoding/wfst_compile.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "recognizer/decoding/wfst_error.h"
#include "recognizer/decoding/wfst_print.h"

namespace {

using Fst = wfst::Fst<wfst::LogWeight>;

// The zero result is expected here, so this helper suits only transducers that are not empty.
std::string printed(const Fst& fst) {
  std::ostringstream out;
  EXPECT_EQ(wfst::print_name_wfst(fst, out), 0);
  return out.str();
}

TEST(Compile, RenumbersDenselyAndPrints) {
  std::istringstream text(
      "10 20 3 4 0.5\n"
      "20 30 5 0\n"
      "\n"
      "30\t1.5\n"
      "10 30 6 7\n"
      "40\n");
  Fst fst;
  wfst::compile(fst, text);
  EXPECT_EQ(fst.start(), 0);
  EXPECT_EQ(fst.num_states(), 4);
  EXPECT_EQ(fst.num_arcs(), 3);
  EXPECT_EQ(fst.get_arcs(0)[0].weight.Value(), 0.5f);
  EXPECT_EQ(fst.get_arcs(1)[0].weight, wfst::LogWeight::One());
  EXPECT_EQ(fst.get_weight(2).Value(), 1.5f);
  EXPECT_EQ(fst.get_weight(3), wfst::LogWeight::One());
  EXPECT_EQ(fst.get_weight(0), wfst::LogWeight::Zero());
  // States are numbered by first appearance: 10, 20, 30, 40 become 0, 1, 2, 3. Arcs come out
  // grouped by source state, so the 10 to 30 arc moves up to second place.
  EXPECT_EQ(printed(fst), "0 1 3 4\n0 2 6 7\n1 2 5 0\n2\n3\n");

  // The printed lines compile back to the same arcs.
  std::istringstream again(printed(fst));
  Fst back;
  wfst::compile(back, again);
  EXPECT_EQ(printed(back), printed(fst));
}

// The start state is taken from the first line alone; later lines still add their states and arcs.
TEST(Compile, FirstLineEmptyLeavesNoStart) {
  std::istringstream text("\n0 1 2 3\n1\n");
  Fst fst;
  wfst::compile(fst, text);
  EXPECT_EQ(fst.start(), wfst::kNoStateId);
  EXPECT_EQ(fst.num_states(), 2);
}

TEST(Compile, LongLinesAreReadWhole) {
  // The padding pushes the weight past kLineLen characters, so a reader that cut the line there
  // would lose the 0.25.
  const std::string padding(wfst::kLineLen + 100, ' ');
  std::istringstream text("0 1 2 3" + padding + "0.25\n1\n");
  Fst fst;
  wfst::compile(fst, text);
  ASSERT_EQ(fst.num_arcs(), 1);
  EXPECT_EQ(fst.get_arcs(0)[0].weight.Value(), 0.25f);
}

TEST(Compile, MalformedLinesFailWithTheirMessage) {
  const struct {
    const char* text;
    const char* message;
  } cases[] = {
      {"0 1 2\n", "compile: bad number of columns, source = name_wfst, line = 1\n"},
      {"0\n0 1 2 3 4 5\n", "compile: bad number of columns, source = name_wfst, line = 2\n"},
      {"a 1 2 3\n", "compile: bad state ID(a), source = name_wfst, line = 1\n"},
      {"0 -1 2 3\n", "compile: bad state ID(-1), source = name_wfst, line = 1\n"},
      {"0 1 2x 3\n", "compile: bad arc ilabel(2x), source = name_wfst, line = 1\n"},
      {"0 1 -1 3\n", "compile: bad arc ilabel(-1), source = name_wfst, line = 1\n"},
      {"\n\n0 1 2 q 0.5\n", "compile: bad arc olabel(q), source = name_wfst, line = 3\n"},
      {"0 1 2 3 1.0x\n", "compile: bad weight(1.0x), source = name_wfst, line = 1\n"},
      {"0 w\n", "compile: bad weight(w), source = name_wfst, line = 1\n"},
      {"0 1 2 99999999999\n", "compile: bad arc olabel(99999999999), source = name_wfst, line = 1\n"},
  };
  for (const auto& c : cases) {
    std::istringstream text(c.text);
    Fst fst;
    try {
      wfst::compile(fst, text);
      ADD_FAILURE() << "compiled: " << c.text;
    } catch (const wfst::WfstError& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
    EXPECT_EQ(fst.num_states(), 0) << "left empty";
  }
}

TEST(Print, EmptyFstWritesNothing) {
  Fst fst;
  std::ostringstream out;
  EXPECT_EQ(wfst::print_name_wfst(fst, out), -1);
  EXPECT_EQ(out.str(), "");
}

}  // namespace

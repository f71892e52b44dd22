#include "recognizer/decoding/wfst_determinize.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>

#include "recognizer/decoding/wfst_compile.h"
#include "recognizer/decoding/wfst_error.h"
#include "recognizer/decoding/wfst_print.h"

namespace {

using Fst = wfst::Fst<wfst::LogWeight>;

void compile(Fst& fst, const std::string& text) {
  std::istringstream in(text);
  wfst::compile(fst, in);
}

std::string printed(const Fst& fst) {
  std::ostringstream out;
  wfst::print_name_wfst(fst, out);
  return out.str();
}

// Reference values in double precision.
const double kLog2 = std::log(2.0);
double quantized(double v) { return std::floor(v * 1024 + 0.5) / 1024; }

TEST(Determinize, SharedOutputLabelIsEmittedOnce) {
  Fst in, out;
  compile(in, "0 1 1 5\n0 2 1 5\n1\n2\n");
  wfst::determinize(in, out);
  EXPECT_EQ(in.num_states(), 0) << "the input is cleared";
  ASSERT_EQ(out.num_states(), 2);
  EXPECT_EQ(out.start(), 0);
  ASSERT_EQ(out.get_arcs(0).size(), 1u);
  const auto& arc = out.get_arcs(0)[0];
  EXPECT_EQ(arc.ilabel, 1);
  EXPECT_EQ(arc.olabel, 5);
  EXPECT_NEAR(arc.weight.Value(), -kLog2, 1e-6);
  EXPECT_EQ(arc.nextstate, 1);
  // Both residuals weigh log 2, quantised; the final weight is their log sum.
  const double q = quantized(kLog2);
  EXPECT_NEAR(out.get_weight(1).Value(), -std::log(2 * std::exp(-q)), 1e-6);
  EXPECT_EQ(out.get_weight(0), wfst::LogWeight::Zero());
  EXPECT_EQ(printed(out), "0 1 1 5\n1\n");
}

TEST(Determinize, DifferingLabelsStayPendingUntilTheyDiverge) {
  Fst in, out;
  compile(in, "0 1 1 5\n0 2 1 6\n1 3 2 0\n2 3 3 0\n3\n");
  wfst::determinize(in, out);
  // {0} -1:0-> {1: log 2 + [5], 2: log 2 + [6]} -2:5, 3:6-> {3}.
  EXPECT_EQ(printed(out), "0 1 1 0\n1 2 2 5\n1 2 3 6\n2\n");
  const double q = quantized(kLog2);
  EXPECT_NEAR(out.get_arcs(0)[0].weight.Value(), -kLog2, 1e-6);
  EXPECT_NEAR(out.get_arcs(1)[0].weight.Value(), q, 1e-6);
  EXPECT_NEAR(out.get_arcs(1)[1].weight.Value(), q, 1e-6);
  EXPECT_EQ(out.get_weight(2).Value(), 0.0f);
  EXPECT_EQ(out.get_weight(1), wfst::LogWeight::Zero());
}

TEST(Determinize, UnequalPendingLabelsAtFinalStatesFail) {
  Fst in, out;
  compile(in, "0 1 1 5\n0 2 1 6\n1\n2\n");
  try {
    wfst::determinize(in, out);
    ADD_FAILURE() << "determinised a non-functional transducer";
  } catch (const wfst::WfstError& e) {
    EXPECT_EQ(std::string(e.what()), "determinize: Unequal olabels in plus\n");
  }
  EXPECT_EQ(out.num_states(), 0) << "output left empty";
  EXPECT_EQ(in.num_states(), 3) << "input untouched";
}

TEST(Determinize, ParallelArcsMergeByLogSum) {
  Fst in, out;
  compile(in, "0 1 1 0 1.0\n0 1 1 0 2.0\n0 2 2 7 0.5\n1\n2 0.25\n");
  wfst::determinize(in, out);
  ASSERT_EQ(out.num_states(), 3);
  ASSERT_EQ(out.get_arcs(0).size(), 2u);
  EXPECT_NEAR(out.get_arcs(0)[0].weight.Value(), -std::log(std::exp(-1.0) + std::exp(-2.0)), 1e-6);
  EXPECT_EQ(out.get_arcs(0)[0].olabel, 0);
  EXPECT_EQ(out.get_arcs(0)[1].ilabel, 2);
  EXPECT_EQ(out.get_arcs(0)[1].olabel, 7);
  EXPECT_EQ(out.get_arcs(0)[1].weight.Value(), 0.5f);
  EXPECT_EQ(out.get_weight(1).Value(), 0.0f);
  EXPECT_EQ(out.get_weight(2).Value(), 0.25f);
}

TEST(Determinize, EqualSubsetsShareAState) {
  Fst in, out;
  // Both branches reach the same residual subset {3}, so they meet in one state.
  compile(in, "0 1 1 0\n0 2 2 0\n1 3 3 0\n2 3 3 0\n3\n");
  wfst::determinize(in, out);
  EXPECT_EQ(printed(out), "0 1 1 0\n0 2 2 0\n1 3 3 0\n2 3 3 0\n3\n");
  Fst in2, out2;
  // Two input states whose futures match still differ as subsets: {1} and {2}.
  compile(in2, "0 1 1 0\n0 1 2 0\n1 2 3 0\n2\n");
  wfst::determinize(in2, out2);
  EXPECT_EQ(printed(out2), "0 1 1 0\n0 1 2 0\n1 2 3 0\n2\n");
}

TEST(Determinize, FailuresAreReported) {
  Fst empty, out;
  EXPECT_THROW(wfst::determinize(empty, out), wfst::WfstError);
  Fst no_start;
  compile(no_start, "\n0 1 2 3\n1\n");
  EXPECT_THROW(wfst::determinize(no_start, out), wfst::WfstError);
  // Residual weights drift apart on every loop: subsets never repeat.
  Fst drifting;
  compile(drifting, "0 1 1 0\n0 2 1 0\n1 1 2 0 1\n2 2 2 0 2\n1\n2\n");
  EXPECT_THROW(wfst::determinize(drifting, out, 50), wfst::WfstError);
  EXPECT_EQ(out.num_states(), 0);
}

}  // namespace

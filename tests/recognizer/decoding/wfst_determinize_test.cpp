#include "recognizer/decoding/wfst_determinize.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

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

// Texts that cannot be determinised: the two branches read the same input but write
// different labels on every step, so each new state carries pending labels one
// longer than the last (or, with no labels, residual weights that drift apart).
TEST(Determinize, InputsThatCannotBeDeterminisedFailWithinTheBudget) {
  const struct {
    const char* what;
    const char* text;
    const char* message;
  } cases[] = {
      {"pending labels grow, 36 bytes", "0 1 1 5\n0 2 1 6\n1 1 1 5\n2 2 1 6\n1\n2\n",
       "determinize: pending output labels exceed the budget\n"},
      {"pending labels grow by two labels", "0 1 1 5\n0 2 1 6\n1 1 1 7\n2 2 1 8\n1\n2\n",
       "determinize: pending output labels exceed the budget\n"},
      {"weights drift apart", "0 1 1 0\n0 2 1 0\n1 1 2 0 1\n2 2 2 0 2\n1\n2\n",
       "determinize: work exceeds the budget\n"},
      {"found by fuzzing: self-loops on the start state, 48 bytes",
       "0 2 01 1 102\n0 0 2 2\n0 1 2 0\n \n0 0 1 0\n1 1 1 1 2",
       "determinize: pending output labels exceed the budget\n"},
      {"found by fuzzing: weights drift on two paths, 67 bytes",
       "0 1 1 0 \n01 1 1 0\n 2 \n01  .5\n0 0 1 0\n01 1 1 0\n 2 \n31 .5\n0 2 1 2\n 3\n",
       "determinize: work exceeds the budget\n"},
      {"a weight that overflows to minus infinity on a start-state loop", "0 0 1 1 -1e50\n0\n",
       "determinize: weight out of range\n"},
      {"a NaN weight", "0 1 1 1 nan\n1\n", "determinize: weight out of range\n"},
      {"found by fuzzing: an overflowed loop weight, 39 bytes", "0 0 1 1 -52e0052840\n0 \n0 1 13 0\n 3 0\n3\n",
       "determinize: weight out of range\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Fst in, out;
    compile(in, c.text);
    const int states = in.num_states();
    try {
      wfst::determinize(in, out);
      ADD_FAILURE() << "determinised";
    } catch (const wfst::WfstError& e) {
      EXPECT_EQ(std::string(e.what()), c.message);
    }
    EXPECT_EQ(out.num_states(), 0) << "output left empty";
    EXPECT_EQ(in.num_states(), states) << "input untouched";
  }
}

// Subsets that differ only in their residual weights, as a non-determinisable loop makes
// them, get distinct keys: a weak key puts them in one bucket and makes every look-up
// walk all earlier subsets.
TEST(Determinize, SubsetKeysTellDriftingWeightsApart) {
  using Impl = wfst::DeterminizeImpl<wfst::LogWeight>;
  std::set<std::size_t> keys;
  int subsets = 0;
  for (int a = 0; a < 64; ++a) {
    for (int b = 0; b < 64; ++b, ++subsets) {
      Impl::Subset s;
      s.push_back({1, wfst::LogWeight(a / 1024.0f), wfst::Olabels::One()});
      s.push_back({2, wfst::LogWeight(b / 1024.0f), wfst::Olabels::One()});
      keys.insert(Impl::SubsetKey()(&s));
    }
  }
  EXPECT_EQ(keys.size(), static_cast<std::size_t>(subsets));
}

// A name-network-sized input that determinises into a trie stays far inside the
// budget: 2,000 words of six phones over four phone labels, the word label on the
// first arc, all sharing prefixes.
TEST(Determinize, LargeDeterminisableInputFitsTheBudget) {
  std::ostringstream text;
  int next = 1;
  const int final_state = 100000;
  for (int w = 0; w < 2000; ++w) {
    int from = 0;
    int code = w;
    for (int p = 0; p < 6; ++p) {
      const int to = p == 5 ? final_state : next++;
      text << from << ' ' << to << ' ' << 1 + code % 4 << ' ' << (p == 0 ? 100 + w : 0) << '\n';
      code /= 4;
      from = to;
    }
  }
  text << final_state << '\n';
  Fst in, out;
  compile(in, text.str());
  ASSERT_NO_THROW(wfst::determinize(in, out));
  // Word w reads the base-4 digits of w, lowest first. The result is the trie of
  // those strings: its root, min(2000, 4^k) nodes after k = 1..5 phones, and one
  // final state shared by all words; each level k adds min(2000, 4^k) arcs.
  EXPECT_EQ(out.num_states(), 1 + 4 + 16 + 64 + 256 + 1024 + 1);
  EXPECT_EQ(out.num_arcs(), 4 + 16 + 64 + 256 + 1024 + 2000);
  // Each word's path writes exactly its own word label.
  for (int w = 0; w < 2000; w += 37) {
    int state = out.start();
    int code = w;
    std::vector<int> labels;
    for (int p = 0; p < 6; ++p) {
      const int ilabel = 1 + code % 4;
      code /= 4;
      int next = -1;
      for (const auto& arc : out.get_arcs(state)) {
        if (arc.ilabel != ilabel) continue;
        next = arc.nextstate;
        if (arc.olabel != 0) labels.push_back(arc.olabel);
      }
      ASSERT_GE(next, 0) << "word " << w << " phone " << p;
      state = next;
    }
    EXPECT_EQ(labels, std::vector<int>{100 + w}) << w;
    EXPECT_NE(out.get_weight(state), wfst::LogWeight::Zero());
  }
}

// Paths of an acyclic input, enumerated: input string -> (log sum of path weights,
// output strings seen).
struct PathSums {
  std::map<std::vector<int>, double> weight;
  std::map<std::vector<int>, std::set<std::vector<int>>> outputs;
};

void enumerate(const Fst& fst, int state, std::vector<int>& in, std::vector<int>& out, double cost, PathSums& sums) {
  const float f = fst.get_weight(state).Value();
  if (!std::isinf(f)) {
    auto it = sums.weight.find(in);
    const double c = cost + f;
    if (it == sums.weight.end()) {
      sums.weight[in] = c;
    } else {
      const double m = std::min(it->second, c);
      it->second = m - std::log(std::exp(m - it->second) + std::exp(m - c));
    }
    sums.outputs[in].insert(out);
  }
  for (const auto& arc : fst.get_arcs(state)) {
    in.push_back(arc.ilabel);
    if (arc.olabel != 0) out.push_back(arc.olabel);
    enumerate(fst, arc.nextstate, in, out, cost + arc.weight.Value(), sums);
    if (arc.olabel != 0) out.pop_back();
    in.pop_back();
  }
}

// Random small acyclic inputs, with input label 0 among the ordinary labels: the
// result is deterministic, accepts exactly the input's strings, each with the log sum
// of its paths' weights (within the quantisation of one residual per step), and writes
// the same output string when the input writes one label per input label.
TEST(Determinize, RandomAcyclicInputsKeepTheirWeightedStrings) {
  std::mt19937 rng(12345);
  for (int trial = 0; trial < 400; ++trial) {
    SCOPED_TRACE(trial);
    const int n = 2 + static_cast<int>(rng() % 7);
    const bool labelled = trial % 2 == 1;
    std::ostringstream text;
    bool any = false;
    for (int s = 0; s < n - 1; ++s) {
      const int arcs = static_cast<int>(rng() % 4);
      for (int k = 0; k < arcs || (s == 0 && !any); ++k) {
        any = true;
        const int to = s + 1 + static_cast<int>(rng() % static_cast<unsigned>(n - 1 - s));
        const int il = static_cast<int>(rng() % 3);
        const double w = static_cast<double>(rng() % 41) / 8.0 - 1.0;
        text << s << ' ' << to << ' ' << il << ' ' << (labelled ? 10 + il : 0) << ' ' << w << '\n';
      }
    }
    for (int s = 1; s < n; ++s) {
      if (rng() % 2 == 0 || s == n - 1) text << s << ' ' << static_cast<double>(rng() % 9) / 4.0 << '\n';
    }
    Fst in, out;
    compile(in, text.str());
    SCOPED_TRACE(text.str());
    PathSums expected;
    std::vector<int> a, b;
    enumerate(in, in.start(), a, b, 0.0, expected);
    ASSERT_NO_THROW(wfst::determinize(in, out));
    for (int s = 0; s < out.num_states(); ++s) {
      std::set<int> seen;
      for (const auto& arc : out.get_arcs(s)) EXPECT_TRUE(seen.insert(arc.ilabel).second) << "state " << s;
    }
    PathSums got;
    enumerate(out, out.start(), a, b, 0.0, got);
    ASSERT_EQ(got.weight.size(), expected.weight.size());
    for (const auto& [str, w] : expected.weight) {
      ASSERT_EQ(got.weight.count(str), 1u);
      EXPECT_NEAR(got.weight[str], w, (static_cast<double>(str.size()) + 1) * wfst::kDelta);
      EXPECT_EQ(got.outputs[str], expected.outputs[str]);
    }
  }
}

}  // namespace

/*
 * Builds networks from text lines of arcs and final states and checks the resulting tables, or the
 * null result and message for bad text. A line passes through parse_line, which negates the cost;
 * the build then applies scale and penalty, sorts a state's arcs and sizes the state table from
 * the highest state number. String, stream and file entry points are covered, and two tests send a
 * built network through writeBinary and readBinary to show that the binary checks accept it. The
 * label cases rest on the fixture tiny.alphabet.
 */
#include "recognizer/decoding/wfst_network_build.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "recognizer/decoding/alphabet.h"

namespace {

using DX_SR::WFSTNetworkBuild;
using Juicer::WFSTNetwork;

const std::string kDir = std::string(YK_TEST_FIXTURES) + "/recognizer/";

// tiny.alphabet: HMM labels 1-2, monophones 3-6 (monoStart 3), "#phi" 16, 17 entries.
DX_SR::Alphabet tiny_alphabet() {
  DX_SR::Alphabet a;
  std::ifstream in(kDir + "tiny.alphabet");
  in >> a;
  return a;
}

// Flat copy of a transition, so that expected arcs can be written as {to, in, out, weight} lists.
struct Arc {
  std::uint32_t to;
  int in, out;
  float weight;
};

// Arcs of one state in table order.
std::vector<Arc> arcs_of(const WFSTNetwork& net, std::uint32_t state) {
  std::vector<Arc> out;
  const Juicer::WFSTState& s = net.states[state];
  for (int i = 0; i < s.nTrans(); ++i) {
    // A state holds only the index of its first arc and a count; its arcs lie side by side in the
    // shared transitions table.
    const Juicer::WFSTTransition& t = net.transitions[s.trans + static_cast<std::uint32_t>(i)];
    out.push_back({t.toState, t.inLabel, t.outLabel, t.weight});
  }
  return out;
}

void expect_arcs(const WFSTNetwork& net, std::uint32_t state, const std::vector<Arc>& expected) {
  SCOPED_TRACE("state " + std::to_string(state));
  const std::vector<Arc> got = arcs_of(net, state);
  // A fatal assertion, because the loop below indexes expected by got's size. It leaves only this
  // helper; the calling test goes on.
  ASSERT_EQ(got.size(), expected.size());
  for (std::size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].to, expected[i].to) << i;
    EXPECT_EQ(got[i].in, expected[i].in) << i;
    EXPECT_EQ(got[i].out, expected[i].out) << i;
    EXPECT_FLOAT_EQ(got[i].weight, expected[i].weight) << i;
  }
}

// Weights are -cost * 9 (- 5 with an output label). State 0 mixes HMM labels (1, 2:
// sorted by weight descending) and monophone labels (4, 5: ascending).
const char* const kText =
    "0 1 1 9 0.5\n"
    "0 1 2 9 -1\n"
    "0 2 4 0 2\n"
    "0 2 5 0 1\n"
    "1 3 0 0\n"       // input 0 becomes #phi
    "2 3 5 16 0.25\n" // output #phi becomes 0, without penalty
    "3\n";

// Holds the expected image of kText, shared by the string, stream and binary round-trip checks.
void expect_main_network(const WFSTNetwork& net) {
  EXPECT_EQ(net.initState, 0);
  EXPECT_EQ(net.maxState, 3);
  EXPECT_EQ(net.nStates, 4u);
  EXPECT_EQ(net.nTransitions, 6u);
  EXPECT_EQ(net.maxOutTransitions, 4u);
  EXPECT_FLOAT_EQ(net.lmScale, 9.0f);
  EXPECT_FLOAT_EQ(net.insPenalty, -5.0f);
  // The four arcs come out as -(-1) * 9 - 5 = 4, -0.5 * 9 - 5 = -9.5, -2 * 9 = -18 and -1 * 9 =
  // -9. The first two carry output label 9 and so take the penalty. They also show the two sort
  // directions: 4 before -9.5, but -18 before -9.
  expect_arcs(net, 0, {{1, 2, 9, 4.0f}, {1, 1, 9, -9.5f}, {2, 4, 0, -18.0f}, {2, 5, 0, -9.0f}});
  expect_arcs(net, 1, {{3, 16, 0, 0.0f}});
  // Output 16 was turned into 0 before the penalty was decided, so the weight is -0.25 * 9 = -2.25
  // and not -7.25.
  expect_arcs(net, 2, {{3, 5, 0, -2.25f}});
  // finalInd is an index into finalStates, and -1 marks a state that is not final.
  EXPECT_EQ(net.states[3].finalInd(), 0);
  EXPECT_EQ(net.states[3].nTrans(), 0);
  ASSERT_EQ(net.nFinalStates, 1u);
  EXPECT_EQ(net.finalStates[0].state, 3u);
  EXPECT_EQ(net.finalStates[0].weight, 0.0f);
  for (std::uint32_t s = 0; s < 3; ++s) EXPECT_EQ(net.states[s].finalInd(), -1);
}

TEST(WFSTNetworkBuild, BuildsFromStringStreamAndFile) {
  const DX_SR::Alphabet alphabet = tiny_alphabet();
  WFSTNetworkBuild builder;
  // The build functions return a raw pointer that the caller owns, or null on failure.
  std::unique_ptr<WFSTNetwork> from_str(builder.build_from_str(kText, &alphabet, 9.0f, -5.0f));
  ASSERT_NE(from_str, nullptr);
  // Label 3 is the first monophone of the alphabet; it separates the two label groups that are
  // sorted in opposite directions.
  EXPECT_EQ(builder.monoStart, 3);
  expect_main_network(*from_str);

  std::istringstream in(kText);
  // The same builder is used again, so nothing left from the first build may leak into the second
  // network.
  std::unique_ptr<WFSTNetwork> from_stream(builder.build_from_stream(in, &alphabet, 9.0f, -5.0f));
  ASSERT_NE(from_stream, nullptr);
  expect_main_network(*from_stream);

  // The binary writer and reader keep the built network.
  std::stringstream bin;
  ASSERT_EQ(from_str->writeBinary(bin), 0);
  WFSTNetwork back;
  ASSERT_EQ(back.readBinary(bin), 0);
  expect_main_network(back);
}

// Each row gives a text, the expected start state, table size, final state and arcs of the start
// state. With scale 9 and penalty -5, a missing cost counts as 0, so "0 1 5 7" weighs -5, while
// 1e-1 without an output label weighs -0.9. In the row with destination 4294967295, the source
// state 1 becomes final and the labels 5 and 7 make no arc.
TEST(WFSTNetworkBuild, ValidTextsOfEveryShape) {
  const DX_SR::Alphabet alphabet = tiny_alphabet();
  const struct {
    const char* what;
    const char* text;
    int init;
    std::uint32_t states, final_state;
    std::vector<Arc> init_arcs;
  } cases[] = {
      {"arc without cost takes the penalty", "0 1 5 7\n1\n", 0, 2, 1, {{1, 5, 7, -5.0f}}},
      {"start is the first arc's source", "2 0 1 0\n0 1 1 0\n1\n", 2, 3, 1, {{0, 1, 0, 0.0f}}},
      {"destination all ones is a final line", "0 1 1 0\n1 4294967295 5 7\n", 0, 2, 1, {{1, 1, 0, 0.0f}}},
      {"CR LF and blank lines", "\r\n0 1 3 0\r\n\r\n  \r\n1\r\n", 0, 2, 1, {{1, 3, 0, 0.0f}}},
      {"a state named only as destination", "0 1 1 0\n0 5 2 0\n1\n", 0, 6, 1, {{1, 1, 0, 0.0f}, {5, 2, 0, 0.0f}}},
      {"tabs and a cost in exponent form", "0\t1\t6\t0\t1e-1\n1\n", 0, 2, 1, {{1, 6, 0, -0.9f}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WFSTNetworkBuild builder;
    std::unique_ptr<WFSTNetwork> net(builder.build_from_str(c.text, &alphabet, 9.0f, -5.0f));
    ASSERT_NE(net, nullptr);
    EXPECT_EQ(net->initState, c.init);
    EXPECT_EQ(net->nStates, c.states);
    // Reading entry 0 relies on a successful build having one final state; texts with none or two
    // are refused.
    EXPECT_EQ(net->finalStates[0].state, c.final_state);
    expect_arcs(*net, static_cast<std::uint32_t>(c.init), c.init_arcs);
    // Ties the builder to the network's own consistency check, including the rows with states that
    // have no arcs.
    EXPECT_EQ(net->verify(), 0);
  }
  // getTransitions from an arc into the dangling state 5 finds nothing, safely.
  WFSTNetworkBuild builder;
  std::unique_ptr<WFSTNetwork> net(builder.build_from_str("0 1 1 0\n0 5 2 0\n1\n", &alphabet, 9.0f, -5.0f));
  ASSERT_NE(net, nullptr);
  const Juicer::WFSTTransition* first = nullptr;
  ASSERT_EQ(net->getTransitions(nullptr, &first), 2);
  // Starts out equal to first, so that the last check can tell whether a call that finds no arcs
  // wrote to its output pointer.
  const Juicer::WFSTTransition* untouched = first;
  EXPECT_EQ(net->getTransitions(&first[1], &untouched), 0);
  EXPECT_EQ(untouched, first);
}

TEST(WFSTNetworkBuild, MalformedTextsFail) {
  const DX_SR::Alphabet alphabet = tiny_alphabet();
  // The message that build_from_str writes to standard error (empty: none).
  const struct {
    // Rows differ in where the text is refused. Label 17 parses and then fails against the
    // 17-entry alphabet, whose labels end at 16, but 8388608 = 2^23 already fails in parsing.
    // State 4294967294 is a bad line although 4294967295 as a destination is the final marker. The
    // table bound for one arc is 65536 + 16 * 1 = 65552 states, so state 65552 is one too many.
    const char* what;
    const char* text;
    const char* message;
  } cases[] = {
      {"empty", "", ""},
      {"no final line", "0 1 1 0\n", "src/WFSTNetworkTools:324:finals.size() == 1\n"},
      {"two final lines", "0 1 1 0\n1\n1\n", "src/WFSTNetworkTools:324:finals.size() == 1\n"},
      {"two numbers", "0 1\n1\n", "bad network line 1\n"},
      {"three numbers", "0 1 1\n1\n", "bad network line 1\n"},
      {"six fields", "0 1 1 0 0.5 9\n1\n", "bad network line 1\n"},
      {"letter in a label", "0 1 x 0\n1\n", "bad network line 1\n"},
      {"negative label", "0 1 -1 0\n1\n", "bad network line 1\n"},
      {"trailing letters", "0 1 1 0abc\n1\n", "bad network line 1\n"},
      {"input label outside the alphabet", "0 1 17 0\n1\n", "line 1: input label 17 outside the alphabet\n"},
      {"input label of 2^23", "0 1 8388608 0\n1\n", "bad network line 1\n"},
      {"output label of 2^23", "0 1 1 8388608\n1\n", "bad network line 1\n"},
      {"label beyond 32 bits", "0 1 1 99999999999\n1\n", "bad network line 1\n"},
      {"no arcs: no start state", "3\n", "network without arcs\n"},
      // 65,536 spare states plus 16 per arc: one arc allows states 0 to 65,551.
      {"state table past its bound", "0 65552 1 0\n1\n",
       "state 65552 out of proportion to 1 arcs (at most 65552 states)\n"},
      {"final state past the bound", "0 1 1 0\n4000000\n",
       "state 4000000 out of proportion to 1 arcs (at most 65552 states)\n"},
      {"state beyond int32", "2147483647 1 1 0\n1\n", "bad network line 1\n"},
      {"final state beyond int32", "0 1 1 0\n4294967294\n", "bad network line 2\n"},
      {"cost not finite", "0 1 1 0 nan\n1\n", "bad network line 1\n"},
      {"cost out of float range", "0 1 1 0 1e39\n1\n", "bad network line 1\n"},
      {"text without numbers", "abc\n", "bad network line 1\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WFSTNetworkBuild builder;
    // Capture must start before the build and end right after it, so that err holds the output of
    // this one call.
    testing::internal::CaptureStderr();
    std::unique_ptr<WFSTNetwork> net(builder.build_from_str(c.text, &alphabet, 9.0f, -5.0f));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(net, nullptr);
    // Empty text fails without a message, so here the captured output must be exactly empty.
    // Otherwise the suffix comparison below would accept anything.
    if (c.message[0] == '\0') {
      EXPECT_EQ(err, "");
    } else {
      // Only the end of the output is compared, which leaves room for a prefix before the message.
      // The size test comes first because the subtraction would wrap around on shorter output.
      EXPECT_TRUE(err.size() >= std::strlen(c.message) &&
                  err.compare(err.size() - std::strlen(c.message), std::string::npos, c.message) == 0)
          << err;
    }
    // The stream entry point must refuse the same texts; its message is not compared.
    std::istringstream in(c.text);
    std::unique_ptr<WFSTNetwork> streamed(builder.build_from_stream(in, &alphabet, 9.0f, -5.0f));
    EXPECT_EQ(streamed, nullptr);
  }
  WFSTNetworkBuild builder;
  std::istringstream failed("0 1 1 0\n1\n");
  // A stream that has already failed gives null even though its text is valid. A null alphabet and
  // a file that cannot be opened do the same.
  failed.setstate(std::ios::failbit);
  EXPECT_EQ(builder.build_from_stream(failed, &alphabet, 9.0f, -5.0f), nullptr);
  EXPECT_EQ(builder.build_from_str("0 1 1 0\n1\n", nullptr, 9.0f, -5.0f), nullptr);
  EXPECT_EQ(builder.build((kDir + "networks/no-such-file").c_str(), &alphabet, 9.0f, -5.0f), nullptr);
}

TEST(WFSTNetworkBuild, SparseStateNumbersSizeTheTable) {
  const DX_SR::Alphabet alphabet = tiny_alphabet();
  WFSTNetworkBuild builder;
  // Scale 1 and penalty 0 keep the weights out of the way; the arc weighs 0.
  std::unique_ptr<WFSTNetwork> net(builder.build_from_str("0 40 1 0\n40\n", &alphabet, 1.0f, 0.0f));
  ASSERT_NE(net, nullptr);
  EXPECT_EQ(net->initState, 0);
  EXPECT_EQ(net->maxState, 40);
  // The table runs from 0 to the highest state number, so naming only states 0 and 40 gives 41
  // records. The 39 between them exist without arcs.
  EXPECT_EQ(net->nStates, 41u);
  EXPECT_EQ(net->nStatesAlloc, 41u);
  EXPECT_EQ(net->state_table_size(), 41u);
  EXPECT_EQ(net->finalStates[0].state, 40u);
  EXPECT_EQ(net->states[40].finalInd(), 0);
  for (std::uint32_t s = 1; s < 40; ++s) EXPECT_EQ(net->states[s].nTrans(), 0) << s;
  expect_arcs(*net, 0, {{40, 1, 0, 0.0f}});

  // The largest table one arc pays for: 65,536 spare states and 16 for the arc.
  std::unique_ptr<WFSTNetwork> widest(builder.build_from_str("0 65551 1 0\n65551\n", &alphabet, 1.0f, 0.0f));
  ASSERT_NE(widest, nullptr);
  // State 65551 is the last one allowed, and its table of 65552 records meets the bound exactly.
  EXPECT_EQ(widest->nStates, 65552u);
}

TEST(WFSTNetworkBuild, ArcsLeavingTheFinalStateStayUnreachable) {
  const DX_SR::Alphabet alphabet = tiny_alphabet();
  WFSTNetworkBuild builder;
  // State 1 is final: its arc to 2 keeps its place in the table (index 1) but the
  // state has none, so state 2's arcs start after a gap.
  std::unique_ptr<WFSTNetwork> net(
      builder.build_from_str("0 1 1 0\n1 2 2 0\n2 1 3 0\n1\n", &alphabet, 1.0f, 0.0f));
  ASSERT_NE(net, nullptr);
  // The hidden arc is still counted and stored, so the arcs of states 0, 1 and 2 have indices 0, 1
  // and 2.
  EXPECT_EQ(net->nTransitions, 3u);
  EXPECT_EQ(net->states[1].nTrans(), 0);
  EXPECT_EQ(net->states[1].finalInd(), 0);
  // The index is 2 and not 1: state 2 starts after the hidden arc, although state 1 reports no
  // arcs.
  EXPECT_EQ(net->states[2].trans, 2u);
  EXPECT_EQ(net->transitions[1].inLabel, 2) << "the hidden arc";
  std::stringstream bin;
  ASSERT_EQ(net->writeBinary(bin), 0);
  WFSTNetwork back;
  EXPECT_EQ(back.readBinary(bin), 0) << "the gap after a final state verifies";
}

TEST(WFSTNetworkBuild, ParseLine) {
  WFSTNetworkBuild builder;
  std::uint32_t from = 0, to = 0;
  int in = -1, out = -1;
  // The starting values differ from the expected results, so a zero weight below proves that
  // parse_line wrote it. The variables are then reused from call to call.
  float weight = 1.0f;
  std::string line = "3";
  EXPECT_EQ(builder.parse_line(line, from, to, in, out, weight), WFSTNetworkBuild::kFinalLine);
  EXPECT_EQ(from, 3u);
  // A final line carries only its state number, returned through from, and sets the weight to 0.
  EXPECT_EQ(weight, 0.0f);
  line = "0 1 5 7";
  EXPECT_EQ(builder.parse_line(line, from, to, in, out, weight), WFSTNetworkBuild::kArcLine);
  EXPECT_EQ(line, "") << "an arc line is cleared";
  EXPECT_EQ(from, 0u);
  EXPECT_EQ(to, 1u);
  EXPECT_EQ(in, 5);
  EXPECT_EQ(out, 7);
  EXPECT_EQ(weight, 0.0f);
  line = "4 2 1 0 1.5";
  EXPECT_EQ(builder.parse_line(line, from, to, in, out, weight), WFSTNetworkBuild::kArcLine);
  // Only the sign changes here; scale and penalty are not arguments of parse_line, so they are
  // applied later in the build.
  EXPECT_EQ(weight, -1.5f) << "a cost is stored negated";
  line = "4 2";
  EXPECT_EQ(builder.parse_line(line, from, to, in, out, weight), WFSTNetworkBuild::kBadLine);
}

}  // namespace

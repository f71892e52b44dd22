#include "recognizer/decoding/wfst_network_build.h"

#include <gtest/gtest.h>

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
    const Juicer::WFSTTransition& t = net.transitions[s.trans + static_cast<std::uint32_t>(i)];
    out.push_back({t.toState, t.inLabel, t.outLabel, t.weight});
  }
  return out;
}

void expect_arcs(const WFSTNetwork& net, std::uint32_t state, const std::vector<Arc>& expected) {
  SCOPED_TRACE("state " + std::to_string(state));
  const std::vector<Arc> got = arcs_of(net, state);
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

void expect_main_network(const WFSTNetwork& net) {
  EXPECT_EQ(net.initState, 0);
  EXPECT_EQ(net.maxState, 3);
  EXPECT_EQ(net.nStates, 4u);
  EXPECT_EQ(net.nTransitions, 6u);
  EXPECT_EQ(net.maxOutTransitions, 4u);
  EXPECT_FLOAT_EQ(net.lmScale, 9.0f);
  EXPECT_FLOAT_EQ(net.insPenalty, -5.0f);
  expect_arcs(net, 0, {{1, 2, 9, 4.0f}, {1, 1, 9, -9.5f}, {2, 4, 0, -18.0f}, {2, 5, 0, -9.0f}});
  expect_arcs(net, 1, {{3, 16, 0, 0.0f}});
  expect_arcs(net, 2, {{3, 5, 0, -2.25f}});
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
  std::unique_ptr<WFSTNetwork> from_str(builder.build_from_str(kText, &alphabet, 9.0f, -5.0f));
  ASSERT_NE(from_str, nullptr);
  EXPECT_EQ(builder.monoStart, 3);
  expect_main_network(*from_str);

  std::istringstream in(kText);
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
    EXPECT_EQ(net->finalStates[0].state, c.final_state);
    expect_arcs(*net, static_cast<std::uint32_t>(c.init), c.init_arcs);
    EXPECT_EQ(net->verify(), 0);
  }
  // getTransitions from an arc into the dangling state 5 finds nothing, safely.
  WFSTNetworkBuild builder;
  std::unique_ptr<WFSTNetwork> net(builder.build_from_str("0 1 1 0\n0 5 2 0\n1\n", &alphabet, 9.0f, -5.0f));
  ASSERT_NE(net, nullptr);
  const Juicer::WFSTTransition* first = nullptr;
  ASSERT_EQ(net->getTransitions(nullptr, &first), 2);
  const Juicer::WFSTTransition* untouched = first;
  EXPECT_EQ(net->getTransitions(&first[1], &untouched), 0);
  EXPECT_EQ(untouched, first);
}

TEST(WFSTNetworkBuild, MalformedTextsFail) {
  const DX_SR::Alphabet alphabet = tiny_alphabet();
  const struct {
    const char* what;
    const char* text;
  } cases[] = {
      {"empty", ""},
      {"no final line", "0 1 1 0\n"},
      {"two final lines", "0 1 1 0\n1\n1\n"},
      {"two numbers", "0 1\n1\n"},
      {"three numbers", "0 1 1\n1\n"},
      {"six fields", "0 1 1 0 0.5 9\n1\n"},
      {"letter in a label", "0 1 x 0\n1\n"},
      {"negative label", "0 1 -1 0\n1\n"},
      {"trailing letters", "0 1 1 0abc\n1\n"},
      {"input label outside the alphabet", "0 1 17 0\n1\n"},
      {"input label of 2^23", "0 1 8388608 0\n1\n"},
      {"output label of 2^23", "0 1 1 8388608\n1\n"},
      {"label beyond 32 bits", "0 1 1 99999999999\n1\n"},
      {"no arcs", "3\n"},
      {"sparse state numbers", "0 1000 1 0\n1\n"},
      {"state beyond int32", "2147483647 1 1 0\n1\n"},
      {"final state beyond int32", "0 1 1 0\n4294967294\n"},
      {"cost not finite", "0 1 1 0 nan\n1\n"},
      {"cost out of float range", "0 1 1 0 1e39\n1\n"},
      {"text without numbers", "abc\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WFSTNetworkBuild builder;
    std::unique_ptr<WFSTNetwork> net(builder.build_from_str(c.text, &alphabet, 9.0f, -5.0f));
    EXPECT_EQ(net, nullptr);
    std::istringstream in(c.text);
    std::unique_ptr<WFSTNetwork> streamed(builder.build_from_stream(in, &alphabet, 9.0f, -5.0f));
    EXPECT_EQ(streamed, nullptr);
  }
  WFSTNetworkBuild builder;
  std::istringstream failed("0 1 1 0\n1\n");
  failed.setstate(std::ios::failbit);
  EXPECT_EQ(builder.build_from_stream(failed, &alphabet, 9.0f, -5.0f), nullptr);
  EXPECT_EQ(builder.build_from_str("0 1 1 0\n1\n", nullptr, 9.0f, -5.0f), nullptr);
  EXPECT_EQ(builder.build((kDir + "networks/no-such-file").c_str(), &alphabet, 9.0f, -5.0f), nullptr);
}

TEST(WFSTNetworkBuild, ParseLine) {
  WFSTNetworkBuild builder;
  std::uint32_t from = 0, to = 0;
  int in = -1, out = -1;
  float weight = 1.0f;
  std::string line = "3";
  EXPECT_EQ(builder.parse_line(line, from, to, in, out, weight), WFSTNetworkBuild::kFinalLine);
  EXPECT_EQ(from, 3u);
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
  EXPECT_EQ(weight, -1.5f) << "a cost is stored negated";
  line = "4 2";
  EXPECT_EQ(builder.parse_line(line, from, to, in, out, weight), WFSTNetworkBuild::kBadLine);
}

}  // namespace

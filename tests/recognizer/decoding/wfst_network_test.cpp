#include "recognizer/decoding/wfst_network.h"

#include <gtest/gtest.h>

#include "tests/support/files.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "recognizer/decoding/alphabet.h"

namespace {

using Juicer::WFSTNetwork;
using Juicer::WFSTTransition;

const std::string kDir = std::string(YK_TEST_FIXTURES) + "/recognizer/";

using yk_test::read_file;

DX_SR::Alphabet tiny_alphabet() {
  DX_SR::Alphabet a;
  std::ifstream in(kDir + "tiny.alphabet");
  in >> a;
  return a;
}

using yk_test::patched_u32;
using yk_test::put_u32;

// networks/tiny.wfst: 0 -(1:9, 4.0)-> 1 -(16:0, 0.25)-> 2 final; 0 -(2:0, -0.5)-> 2.
void expect_tiny(const WFSTNetwork& net) {
  EXPECT_EQ(net.initState, 0);
  EXPECT_EQ(net.maxState, 2);
  EXPECT_EQ(net.nStates, 3u);
  EXPECT_EQ(net.nTransitions, 3u);
  EXPECT_EQ(net.maxOutTransitions, 2u);
  const WFSTTransition* arcs = nullptr;
  ASSERT_EQ(net.getTransitions(nullptr, &arcs), 2) << "a null arc gives the start state's arcs";
  EXPECT_EQ(arcs[0].toState, 1u);
  EXPECT_EQ(arcs[0].inLabel, 1);
  EXPECT_EQ(arcs[0].outLabel, 9);
  EXPECT_EQ(arcs[1].inLabel, 2);
  EXPECT_FALSE(net.transGoesToFinalState(&arcs[0]));
  EXPECT_TRUE(net.transGoesToFinalState(&arcs[1]));
  EXPECT_EQ(net.getFinalStateWeight(&arcs[1]), 0.0f);
  const WFSTTransition* next = nullptr;
  ASSERT_EQ(net.getTransitions(&arcs[0], &next), 1);
  EXPECT_EQ(next->id(net.transitions), 2);
  EXPECT_EQ(next->inLabel, 16);
  const WFSTTransition* untouched = arcs;
  EXPECT_EQ(net.getTransitions(next, &untouched), 0) << "the final state has no arcs";
  EXPECT_EQ(untouched, arcs);
}

TEST(WFSTNetwork, StateRecordPacking) {
  Juicer::WFSTState s;
  EXPECT_EQ(s.finalInd(), -1);
  s.set_n_trans(3, 5);
  EXPECT_EQ(s.info, 0x30000005u);
  EXPECT_EQ(s.finalInd(), 3);
  EXPECT_EQ(s.nTrans(), 5);
  s.set_n_trans(-1, (1 << 28) - 1);
  EXPECT_EQ(s.info, 0xFFFFFFFFu);
  EXPECT_EQ(s.finalInd(), -1);
}

TEST(WFSTNetwork, ReadsVersionOneFromStreamAndFile) {
  WFSTNetwork from_stream;
  std::ifstream in(kDir + "networks/tiny.wfst", std::ios::binary);
  ASSERT_EQ(from_stream.readBinary(in), 0);
  expect_tiny(from_stream);
  EXPECT_EQ(from_stream.transitions[0].weight, 4.0f);
  EXPECT_FLOAT_EQ(from_stream.lmScale, 9.0f);

  WFSTNetwork from_file;
  std::FILE* f = std::fopen((kDir + "networks/tiny.wfst").c_str(), "rb");
  ASSERT_NE(f, nullptr);
  const DX_SR::Alphabet alphabet = tiny_alphabet();
  EXPECT_EQ(from_file.readBinary(f, &alphabet), 0);
  std::fclose(f);
  expect_tiny(from_file);
}

TEST(WFSTNetwork, WriterReproducesTheFixtureBytes) {
  WFSTNetwork net;
  std::ifstream in(kDir + "networks/tiny.wfst", std::ios::binary);
  ASSERT_EQ(net.readBinary(in), 0);
  std::ostringstream out;
  ASSERT_EQ(net.writeBinary(out), 0);
  EXPECT_EQ(out.str(), read_file(kDir + "networks/tiny.wfst"));
}

TEST(WFSTNetwork, ReadsVersionTwoWithTheHeldScale) {
  WFSTNetwork raw;
  std::ifstream in(kDir + "networks/tiny_v2.wfst", std::ios::binary);
  ASSERT_EQ(raw.read_istream(in), 0);
  expect_tiny(raw);
  EXPECT_EQ(raw.transitions[0].weight, 1.0f);
  EXPECT_EQ(raw.finalStates[0].state, 2u) << "taken from the state that names the record";
  EXPECT_EQ(raw.states[2].trans, 0xFFFFFFFFu);

  WFSTNetwork scaled;
  scaled.lmScale = 9.0f;
  scaled.insPenalty = -5.0f;
  std::ifstream again(kDir + "networks/tiny_v2.wfst", std::ios::binary);
  ASSERT_EQ(scaled.read_istream(again), 0);
  EXPECT_FLOAT_EQ(scaled.transitions[0].weight, 1.0f * 9 - 5);
  EXPECT_FLOAT_EQ(scaled.transitions[1].weight, -0.5f * 9);
  EXPECT_FLOAT_EQ(scaled.transitions[2].weight, 0.25f * 9);

  // Through the version-1 writer and reader again.
  std::stringstream v1;
  ASSERT_EQ(scaled.writeBinary(v1), 0);
  WFSTNetwork back;
  ASSERT_EQ(back.readBinary(v1), 0);
  expect_tiny(back);
  EXPECT_EQ(back.transitions[0].weight, scaled.transitions[0].weight);
}

TEST(WFSTNetwork, RescaleKeysThePenaltyOnTheOutputLabel) {
  WFSTNetwork net;
  std::ifstream in(kDir + "networks/tiny.wfst", std::ios::binary);
  ASSERT_EQ(net.readBinary(in), 0);
  ASSERT_EQ(net.reset_lmscale_inspenlaty(1.0f, 0.0f), 0);
  EXPECT_NEAR(net.transitions[0].weight, (4.0 + 5.0) / 9.0, 1e-6);
  EXPECT_NEAR(net.transitions[1].weight, -0.5 / 9.0, 1e-6);
  ASSERT_EQ(net.reset_lmscale_inspenlaty(9.0f, -5.0f), 0);
  EXPECT_NEAR(net.transitions[0].weight, 4.0, 4e-6);
  EXPECT_NEAR(net.transitions[2].weight, 0.25, 4e-6);
  int map[17];
  for (int i = 0; i < 17; ++i) map[i] = 20 - i;
  ASSERT_EQ(net.transfer_label(map, 17), 0);
  EXPECT_EQ(net.transitions[0].inLabel, 19);
  EXPECT_EQ(net.transitions[0].outLabel, 11);
  EXPECT_EQ(net.transitions[1].outLabel, 0);
  EXPECT_EQ(net.transfer_label(map, 5), -1);
}

TEST(WFSTNetwork, DamagedVersionOneFailsCleanly) {
  const std::string image = read_file(kDir + "networks/tiny.wfst");
  ASSERT_EQ(image.size(), 128u);
  // Offsets: states at 28, final count at 52, final record at 60, arc count at 68,
  // arcs at 76 (16 bytes: toState, weight, inLabel, outLabel), maxOut at 124.
  const auto patched = [&](std::size_t offset, std::uint32_t v) { return patched_u32(image, offset, v); };
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"empty", ""},
      {"version 2 word", patched(0, 2)},
      {"truncated", image.substr(0, 100)},
      {"without maxOut", image.substr(0, 124)},
      {"state count too large", patched(20, 0x7FFFFFFF)},
      {"arc count too large", patched(68, 0x10000000)},
      {"final count too large", patched(52, 0xFFFFFFFF)},
      {"initState negative", patched(12, 0xFFFFFFFF)},
      {"initState out of range", patched(12, 3)},
      {"toState out of range", patched(76 + 16, 3)},
      {"arcs past the table", patched(28 + 8, 3)},
      {"final index out of range", patched(28 + 16 + 4, 0x20000000)},
      {"final state out of range", patched(60, 7)},
      {"negative label", patched(76 + 8, 0xFFFFFFFF)},
      {"label outside the alphabet", patched(76 + 12, 17)},
      {"maxOut below a count", patched(124, 1)},
  };
  const DX_SR::Alphabet alphabet = tiny_alphabet();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WFSTNetwork net;
    std::istringstream in(c.bytes);
    EXPECT_EQ(net.readBinary(in, &alphabet), -1);
    EXPECT_EQ(net.states, nullptr);
    EXPECT_EQ(net.initState, -1) << "left as it was";
  }
}

TEST(WFSTNetwork, DamagedVersionTwoFailsCleanly) {
  const std::string image = read_file(kDir + "networks/tiny_v2.wfst");
  ASSERT_EQ(image.size(), 108u);
  // Offsets: maxState at 8, states at 16 (12, 12, 8 bytes), final count at 48,
  // arc count at 56, arcs at 60.
  const auto patched = [&](std::size_t offset, std::uint32_t v) { return patched_u32(image, offset, v); };
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"no initState", image.substr(0, 4)},
      {"truncated in the states", image.substr(0, 30)},
      {"truncated in the arcs", image.substr(0, 100)},
      {"maxState too large", patched(8, 0x0FFFFFFF)},
      {"maxState negative", patched(8, 0xFFFFFFF0)},
      {"negative arc count", patched(20, 0xFFFFFFFF)},
      {"final index 15", patched(40, 15)},
      {"arc count too large", patched(56, 0x7FFFFFFF)},
      {"toState out of range", patched(60, 3)},
      {"arcs past the table", patched(36, 3)},
      {"final record of no state", patched(40, 0xFFFFFFFF)},
      {"initState out of range", patched(4, 9)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WFSTNetwork net;
    std::istringstream in(c.bytes);
    EXPECT_EQ(net.read_istream(in), -1);
    EXPECT_EQ(net.states, nullptr);
  }
  WFSTNetwork net;
  std::istringstream failed(image);
  failed.setstate(std::ios::failbit);
  EXPECT_EQ(net.read_istream(failed), -1);
  std::istringstream wrong_version(patched(0, 3));
  EXPECT_EQ(net.read_istream(wrong_version), 0) << "a wrong version word is only reported";
}

}  // namespace

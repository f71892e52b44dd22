/*
 * Reads small binary networks in two layouts, version 1 through readBinary and version 2 through
 * read_istream, and checks the tables they fill. Version 1 stores weights already scaled, while
 * version 2 is scaled on reading with the lmScale and insPenalty set in the object beforehand.
 * Damaged inputs are made by overwriting single 32-bit words of a fixture at fixed offsets; the
 * readers must then return -1 and leave the state table null. Other tests write networks back,
 * rescale weights, map labels and read from a stream of unknown size.
 */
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
  // Fatal, because the lines below dereference arcs. The count is returned and the pointer goes
  // out through the second argument.
  ASSERT_EQ(net.getTransitions(nullptr, &arcs), 2) << "a null arc gives the start state's arcs";
  EXPECT_EQ(arcs[0].toState, 1u);
  EXPECT_EQ(arcs[0].inLabel, 1);
  EXPECT_EQ(arcs[0].outLabel, 9);
  EXPECT_EQ(arcs[1].inLabel, 2);
  EXPECT_FALSE(net.transGoesToFinalState(&arcs[0]));
  EXPECT_TRUE(net.transGoesToFinalState(&arcs[1]));
  EXPECT_EQ(net.getFinalStateWeight(&arcs[1]), 0.0f);
  const WFSTTransition* next = nullptr;
  // Passing an arc asks for the arcs leaving its destination, here state 1, which is how a decoder
  // walks from arc to arc.
  ASSERT_EQ(net.getTransitions(&arcs[0], &next), 1);
  // id is the arc's index in the table: state 0 holds arcs 0 and 1, so state 1's only arc is 2.
  EXPECT_EQ(next->id(net.transitions), 2);
  EXPECT_EQ(next->inLabel, 16);
  // Given a known value so that the zero-arc call can be seen to leave it alone.
  const WFSTTransition* untouched = arcs;
  EXPECT_EQ(net.getTransitions(next, &untouched), 0) << "the final state has no arcs";
  EXPECT_EQ(untouched, arcs);
}

// The final index takes the top 4 bits of info and the arc count the lower 28. Index 3 with 5 arcs
// gives 0x30000005. Index -1 fills the top bits with ones, and the largest count, 2^28 - 1, fills
// the rest, so neither field may spill into the other.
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
  // This overload reads from a C file and also checks the labels against the alphabet.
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
  // Equal bytes mean that reading loses no stored word and that the writer keeps the field order
  // and widths.
  EXPECT_EQ(out.str(), read_file(kDir + "networks/tiny.wfst"));
}

TEST(WFSTNetwork, ReadsVersionTwoWithTheHeldScale) {
  WFSTNetwork raw;
  std::ifstream in(kDir + "networks/tiny_v2.wfst", std::ios::binary);
  ASSERT_EQ(raw.read_istream(in), 0);
  expect_tiny(raw);
  // With the scale and penalty of a fresh network the stored weight arrives unchanged.
  EXPECT_EQ(raw.transitions[0].weight, 1.0f);
  EXPECT_EQ(raw.finalStates[0].state, 2u) << "taken from the state that names the record";
  // State 2 has no arcs, and its first-arc index is left with all bits set. Code must look at
  // nTrans before using trans.
  EXPECT_EQ(raw.states[2].trans, 0xFFFFFFFFu);

  WFSTNetwork scaled;
  // Both values must be set before the read, since read_istream applies them while filling the
  // arcs.
  scaled.lmScale = 9.0f;
  scaled.insPenalty = -5.0f;
  std::ifstream again(kDir + "networks/tiny_v2.wfst", std::ios::binary);
  ASSERT_EQ(scaled.read_istream(again), 0);
  // Only arc 0 has an output label, so only it takes the penalty: 1 * 9 - 5 = 4. The others are
  // just multiplied, to -4.5 and 2.25.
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

// Rescaling first undoes the old scale and penalty, then applies the new ones. Arc 0 goes from 4
// to (4 + 5) / 9 = 1 and back to 1 * 9 - 5 = 4. Arc 1 has no output label, so no penalty is
// removed from it.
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
  // The map sends label i to 20 - i: input 1 becomes 19 and output 9 becomes 11. Output 0 stays 0
  // although map[0] is 20, because 0 means no output.
  for (int i = 0; i < 17; ++i) map[i] = 20 - i;
  ASSERT_EQ(net.transfer_label(map, 17), 0);
  EXPECT_EQ(net.transitions[0].inLabel, 19);
  EXPECT_EQ(net.transitions[0].outLabel, 11);
  EXPECT_EQ(net.transitions[1].outLabel, 0);
  // After the first mapping the labels include 19, which a map of 5 entries does not cover.
  EXPECT_EQ(net.transfer_label(map, 5), -1);
}

TEST(WFSTNetwork, DamagedVersionOneFailsCleanly) {
  const std::string image = read_file(kDir + "networks/tiny.wfst");
  // The patches use fixed offsets, which hold only for this exact layout: 28 header bytes, 3
  // states of 8, and 3 arcs of 16.
  ASSERT_EQ(image.size(), 128u);
  // Offsets: states at 28, final count at 52, final record at 60, arc count at 68,
  // arcs at 76 (16 bytes: toState, weight, inLabel, outLabel), maxOut at 124.
  const auto patched = [&](std::size_t offset, std::uint32_t v) { return patched_u32(image, offset, v); };
  const struct {
    // Several values sit just past a limit: state 3 of 3 states, label 17 of 17 entries, a maxOut
    // of 1 where state 0 has 2 arcs. The word 0x20000000 gives state 2 the final index 2, while
    // the table has one final record. Others ask for tables far larger than the 128 bytes could
    // fill.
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
    // The alphabet is passed so that the row with label 17 can fail; the number itself is not
    // negative.
    EXPECT_EQ(net.readBinary(in, &alphabet), -1);
    EXPECT_EQ(net.states, nullptr);
    // A fresh network has initState -1, so a failed read must not store the header's value.
    EXPECT_EQ(net.initState, -1) << "left as it was";
  }
}

TEST(WFSTNetwork, DamagedVersionTwoFailsCleanly) {
  const std::string image = read_file(kDir + "networks/tiny_v2.wfst");
  // A version 2 state record is final index, arc count and first arc, 4 bytes each. The last word
  // is absent when the count is 0, which is why state 2 takes 8 bytes instead of 12.
  ASSERT_EQ(image.size(), 108u);
  // Offsets: maxState at 8, states at 16 (12, 12, 8 bytes), final count at 48,
  // arc count at 56, arcs at 60.
  const auto patched = [&](std::size_t offset, std::uint32_t v) { return patched_u32(image, offset, v); };
  const struct {
    // Final index 15 is refused because in 4 bits it equals the -1 that marks a state as not
    // final. A maxState of 0x0FFFFFFF is one above the limit of 2^28 - 2. Patching offset 40 to -1
    // leaves the final record without a state that names it.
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
  // The bytes are intact, so only the stream's state can make this read fail.
  failed.setstate(std::ios::failbit);
  EXPECT_EQ(net.read_istream(failed), -1);
  std::istringstream wrong_version(patched(0, 3));
  EXPECT_EQ(net.read_istream(wrong_version), 0) << "a wrong version word is only reported";
}

// A stream that cannot seek, as behind the descrambling model stream: its size is
// unknown to the reader.
class UnseekableBuf : public std::streambuf {
 public:
  explicit UnseekableBuf(const std::string& bytes) : bytes_(bytes) {
    char* p = bytes_.data();
    // The get area points into bytes_, so the string must not change while the buffer is in use.
    // Once it is used up, the default underflow reports the end of the stream.
    setg(p, p, p + bytes_.size());
  }

 private:
  std::string bytes_;
};

// Ends with `tail`, for diagnostics written with a source and line prefix.
bool ends_with(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), std::string::npos, tail) == 0;
}

TEST(WFSTNetwork, VersionOneKeepsTheAllocWordsAndWritesThemBack) {
  const std::string image = read_file(kDir + "networks/tiny_alloc.wfst");
  ASSERT_EQ(image.size(), 128u);
  WFSTNetwork net;
  std::istringstream in(image);
  ASSERT_EQ(net.readBinary(in), 0);
  expect_tiny(net);
  // The alloc words are kept as read, 8, 2 and 5, although the tables hold 3, 1 and 3 records.
  // Code that walks the states must go by state_table_size and not by nStatesAlloc.
  EXPECT_EQ(net.nStatesAlloc, 8u);
  EXPECT_EQ(net.nFinalStatesAlloc, 2u);
  EXPECT_EQ(net.nTransitionsAlloc, 5u);
  EXPECT_EQ(net.state_table_size(), 3u) << "the table holds nStates records";
  std::ostringstream out;
  ASSERT_EQ(net.writeBinary(out), 0);
  EXPECT_EQ(out.str(), image) << "byte for byte";
}

TEST(WFSTNetwork, VersionTwoKeepsTheStreamStateCount) {
  const std::string image = read_file(kDir + "networks/tiny_v2.wfst");
  ASSERT_EQ(image.size(), 108u);
  WFSTNetwork same;
  std::istringstream in(image);
  ASSERT_EQ(same.read_istream(in), 0);
  EXPECT_EQ(same.nStates, 3u);
  EXPECT_EQ(same.nStatesAlloc, 3u);

  // nStates at offset 12 says 7; the table still holds maxState + 1 = 3 records.
  WFSTNetwork net;
  std::istringstream other(patched_u32(image, 12, 7));
  ASSERT_EQ(net.read_istream(other), 0);
  // nStates repeats the stream's word even where it disagrees with the table, so it is no bound
  // for indexing states here.
  EXPECT_EQ(net.nStates, 7u);
  EXPECT_EQ(net.nStatesAlloc, 3u);
  EXPECT_EQ(net.state_table_size(), 3u);
  const WFSTTransition* arcs = nullptr;
  ASSERT_EQ(net.getTransitions(nullptr, &arcs), 2);
  // The same pointer is input and output; with no arcs found it keeps its value.
  EXPECT_EQ(net.getTransitions(&arcs[1], &arcs), 0) << "state 2, final, without arcs";

  // Written as version 1, the state block holds the table's records.
  std::stringstream v1;
  ASSERT_EQ(net.writeBinary(v1), 0);
  WFSTNetwork back;
  // The writer has to put out 3 as the state count and not 7, or this read would look for records
  // that are not there.
  ASSERT_EQ(back.readBinary(v1), 0);
  expect_tiny(back);
}

TEST(WFSTNetwork, VersionTwoOfUnknownSizeGrowsAsRecordsArrive) {
  const std::string image = read_file(kDir + "networks/tiny_v2.wfst");
  ASSERT_EQ(image.size(), 108u);
  {
    UnseekableBuf buf(image);
    std::istream in(&buf);
    WFSTNetwork net;
    ASSERT_EQ(net.read_istream(in), 0);
    expect_tiny(net);
  }
  // maxState just below the limit (2^28 - 2) and two state records in a stream of
  // unknown size: the reader runs out of records instead of allocating 2 GB up front.
  std::string bytes(16, '\0');
  // Header words are version 2, initState 0 from the zero fill, maxState, and a state count of 3.
  put_u32(bytes, 0, 2);
  put_u32(bytes, 8, (1u << 28) - 2);
  put_u32(bytes, 12, 3);
  // Each 8-byte record has final index -1 and arc count 0, so no first-arc word follows.
  for (int i = 0; i < 2; ++i) bytes += patched_u32(std::string(8, '\0'), 0, 0xFFFFFFFF);
  UnseekableBuf buf(bytes);
  std::istream in(&buf);
  WFSTNetwork net;
  // read_istream prints this error to standard output, whereas the arc range messages in the next
  // test go to standard error.
  testing::internal::CaptureStdout();
  EXPECT_EQ(net.read_istream(in), -1);
  const std::string out = testing::internal::GetCapturedStdout();
  // The third record is missing, so the read stops at its first field, the final index.
  EXPECT_EQ(out, "\n$ Error: WFSTNetwork::read_istream - error reading states[i].finalInd\n\n");
  EXPECT_EQ(net.states, nullptr);
}

// A state's first arc must be the one after the previous state's last. State 0 holds arcs 0 and 1,
// so state 1 must begin at 2; starting at 0 or 1 would share arcs between states. After the last
// state the running end must equal the arc count.
TEST(WFSTNetwork, ArcRangesMustFollowEachOther) {
  // tiny.wfst states: 0 (arcs 0-1), 1 (arc 2), 2 (final, none); record i at 28 + 8i.
  const std::string v1 = read_file(kDir + "networks/tiny.wfst");
  const std::string v2 = read_file(kDir + "networks/tiny_v2.wfst");
  ASSERT_EQ(v1.size(), 128u);
  ASSERT_EQ(v2.size(), 108u);
  const struct {
    // Offset 32 is state 0's packed word; 0xF0000001 means not final with one arc, so arc 1
    // belongs to nobody. In the fourth row states 1 and 2 both get 0xF0000000, no arcs and not
    // final, and the ranges end at 2 of 3.
    const char* what;
    std::string bytes;
    bool version_two;
    const char* message;
  } cases[] = {
      {"state 1 names state 0's first arc", patched_u32(v1, 36, 0), false,
       "state 1: arcs 0+1 do not follow the previous state's (expected first arc 2 of 3)\n"},
      {"state 1 names state 0's second arc", patched_u32(v1, 36, 1), false,
       "state 1: arcs 1+1 do not follow the previous state's (expected first arc 2 of 3)\n"},
      {"state 0 holds one arc, leaving a gap", patched_u32(v1, 32, 0xF0000001), false,
       "state 1: arcs 2+1 do not follow the previous state's (expected first arc 1 of 3)\n"},
      {"an arc no state holds", patched_u32(patched_u32(v1, 40, 0xF0000000), 48, 0xF0000000), false,
       "the states' arcs end at 2 but the table holds 3 arcs\n"},
      {"version 2: state 1 names arc 0", patched_u32(v2, 36, 0), true,
       "state 1: arcs 0+1 do not follow the previous state's (expected first arc 2 of 3)\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WFSTNetwork net;
    std::istringstream in(c.bytes);
    testing::internal::CaptureStderr();
    const int rc = c.version_two ? net.read_istream(in) : net.readBinary(in);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(rc, -1);
    EXPECT_TRUE(ends_with(err, c.message)) << err;
    EXPECT_EQ(net.states, nullptr);
  }
}

TEST(WFSTNetwork, ScaleZeroIsReadButCannotBeUndone) {
  // The readers take the header's scale as it is; only rescaling needs it non-zero.
  const std::string image = patched_u32(read_file(kDir + "networks/tiny.wfst"), 4, 0);
  WFSTNetwork net;
  std::istringstream in(image);
  ASSERT_EQ(net.readBinary(in), 0);
  EXPECT_EQ(net.lmScale, 0.0f);
  // Undoing the old scale means dividing by it, so 0 is refused before a weight or the scale is
  // changed.
  EXPECT_EQ(net.reset_lmscale_inspenlaty(1.0f, 0.0f), -1);
  EXPECT_EQ(net.transitions[0].weight, 4.0f) << "unchanged";
  EXPECT_EQ(net.lmScale, 0.0f);
}

}  // namespace

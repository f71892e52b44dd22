/*
 * Exercises the word-grammar network on a five-state fixture whose expected values were worked out
 * by hand. One group of tests reads the image and checks its layout, its byte-exact rewrite and
 * label look-ups through back-off and phi arcs. Another changes a loaded network in place by
 * rescaling weights or renumbering labels. The rest wrap the image in a checksummed blob or patch
 * single words at fixed offsets, to show that an inconsistent image is refused and leaves the
 * target network as it was. The arc indexes and byte offsets used throughout depend on the
 * fixture's exact layout, so regenerating it with other arcs breaks them.
 */
#include "recognizer/decoding/gram_wfst_network.h"

#include <gtest/gtest.h>

#include "tests/support/files.h"

#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "recognizer/decoding/alphabet.h"

namespace {

using DX_SR::GramWfstNetwork;
using DX_SR::GramWfstTrans;

const std::string kDir = std::string(YK_TEST_FIXTURES) + "/recognizer/";
constexpr std::uint32_t kPhi = 16;  // "#phi" in tiny.alphabet

using yk_test::read_file;

DX_SR::Alphabet tiny_alphabet() {
  DX_SR::Alphabet a;
  std::ifstream in(kDir + "tiny.alphabet");
  in >> a;
  return a;
}

// The back-off grammar written by networks/make_fixtures.py.
void load(GramWfstNetwork& net) {
  std::ifstream in(kDir + "networks/backoff.gram", std::ios::binary);
  // A failed ASSERT returns only from this helper, so the calling test carries on with an unloaded
  // network. ASSERT also needs a void function, which is why the network is an out parameter.
  ASSERT_EQ(net.read_stream(in), 0);
}

using yk_test::patched_u32;
using yk_test::put_u32;

TEST(GramWfstNetwork, ReadsTheFixtureLayout) {
  GramWfstNetwork net;
  load(net);
  EXPECT_EQ(net.getInitState(), 0u);
  EXPECT_EQ(net.maxState, 4u);
  EXPECT_EQ(net.nStates, 5u);
  EXPECT_EQ(net.nFinalStates, 1u);
  EXPECT_EQ(net.finalStates[0].state, 2u);
  EXPECT_EQ(net.nTransitions, 11u);
  EXPECT_EQ(net.maxOutTransitions, 4u);
  EXPECT_FLOAT_EQ(net.lmScale, 9.0f);
  EXPECT_FLOAT_EQ(net.insPenalty, -5.0f);
  const GramWfstTrans* first = nullptr;
  EXPECT_EQ(net.getTransitions(3u, &first), 3u);
  // The returned pointer points into the network's own table. State 3 starts at index 6 because
  // states 0, 1 and 2 own 4, 2 and 0 arcs before it.
  EXPECT_EQ(first - net.transitions, 6);
  EXPECT_EQ(first[2].label(), kPhi);
  // finalInd is an index into finalStates, so the only final state has 0. The value 15 on the next
  // line marks a state that is not final.
  EXPECT_EQ(net.states[2].finalInd(), 0u);
  EXPECT_EQ(net.states[3].finalInd(), 15u);
  EXPECT_EQ(net.getTransitions(2u, &first), 0u) << "the final state has no arcs";
  // Arc 5 carries non-zero flags in the same word as its label, which shows that reading one masks
  // out the other. TransferLabelKeepsFlagsAndBackOff relies on this arc too.
  EXPECT_EQ(net.transitions[5].flags(), 0x5Au);
  EXPECT_EQ(net.transitions[5].label(), 11u);
}

TEST(GramWfstNetwork, WriterReproducesTheFixtureBytes) {
  GramWfstNetwork net;
  load(net);
  std::ostringstream out;
  ASSERT_EQ(net.write_stream(out), 0);
  EXPECT_EQ(out.str(), read_file(kDir + "networks/backoff.gram"));
}

TEST(GramWfstNetwork, LookUps) {
  GramWfstNetwork net;
  load(net);
  // Hand-worked from the fixture: 0 root, 1 after "go", 2 final, 3 after "run"
  // (back-off arc and phi arc), 4 phi arc only.
  const struct {
    const char* what;
    // Selects the look-up: true calls find_des_state, which may follow label 0 and phi arcs, and
    // false calls find_des_state_nobow, which accepts only an arc with exactly this label.
    bool backoff;
    std::uint32_t state, label;
    bool found;
    std::uint32_t dest;
    // Sum of the weights along the path taken. For state 1 and label 9 the back-off arc gives -0.5
    // and the root's word arc -1.0, so -1.5. When found is false, dest and weight are fillers and
    // are not compared.
    float weight;
  } cases[] = {
      {"exact word", false, 0, 9, true, 1, -1.0f},
      {"exact misses", false, 1, 9, false, 0, 0},
      {"exact finds the back-off arc", false, 1, 0, true, 0, -0.5f},
      {"back-off arc", true, 1, 9, true, 1, -1.5f},
      {"no back-off needed", true, 1, 11, true, 3, -0.25f},
      {"label 0 wins over phi", true, 3, 9, true, 1, -1.3f},
      {"phi arc", true, 4, 11, true, 3, -2.4f},
      {"phi arc to final", true, 4, 8, true, 2, -2.9f},
      {"phi looked up itself", true, 3, kPhi, true, 4, -0.7f},
      {"root misses", true, 0, 15, false, 0, 0},
      {"state without arcs", true, 2, 9, false, 0, 0},
      {"state outside", true, 99, 9, false, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Starts at a value that is no state number, so a look-up that reports success without storing
    // dest fails the comparison.
    std::uint32_t dest = 12345;
    float weight = 0.0f;
    const bool found = c.backoff ? net.find_des_state(c.state, c.label, kPhi, 0.0f, &dest, &weight)
                                 : net.find_des_state_nobow(c.state, c.label, 0.0f, &dest, &weight);
    ASSERT_EQ(found, c.found);
    if (!found) continue;
    EXPECT_EQ(dest, c.dest);
    EXPECT_NEAR(weight, c.weight, 1e-6);
  }
  std::uint32_t dest = 0;
  float weight = 0.0f;
  ASSERT_TRUE(net.find_des_state(1, 9, kPhi, 10.0f, &dest, &weight));
  // 10.0 carried in, -0.5 for the back-off arc and -1.0 for the word arc give 8.5.
  EXPECT_NEAR(weight, 8.5f, 1e-6) << "the accumulated weight is carried";
}

TEST(GramWfstNetwork, BackOffCycleEnds) {
  GramWfstNetwork net;
  load(net);
  // Arc 4 is the first arc of state 1 and has label 0. State 1 has no arc for label 15, so the
  // look-up keeps returning to the same state and has to give up by itself instead of looping
  // forever.
  net.transitions[4].toState = 1;  // state 1 backs off to itself
  std::uint32_t dest = 0;
  float weight = 0.0f;
  EXPECT_FALSE(net.find_des_state(1, 15, kPhi, 0.0f, &dest, &weight));
}

TEST(GramWfstNetwork, RescaleRoundTrip) {
  GramWfstNetwork net;
  load(net);
  GramWfstNetwork original;
  load(original);
  ASSERT_EQ(net.reset_lmscale_inspenlaty(9.0f, -5.0f), 0);
  // Compared exactly, not within a tolerance: setting the scale and penalty already in force must
  // not send the weights through a divide and multiply that could round them.
  for (std::uint32_t i = 0; i < net.nTransitions; ++i) EXPECT_EQ(net.transitions[i].weight, original.transitions[i].weight);
  ASSERT_EQ(net.reset_lmscale_inspenlaty(1.0f, 0.0f), 0);
  // A stored weight is the unscaled weight times lmScale plus insPenalty, so the old pair is
  // undone first: (-1.0 + 5.0) / 9 is about 0.444, and scale 1 with penalty 0 leaves that
  // unchanged.
  EXPECT_NEAR(net.transitions[1].weight, (-1.0 + 5.0) / 9.0, 1e-6) << "word arc loses the penalty";
  EXPECT_NEAR(net.transitions[4].weight, -0.5 / 9.0, 1e-6) << "back-off arc takes no penalty";
  EXPECT_NEAR(net.transitions[8].weight, (-0.7 + 5.0) / 9.0, 1e-6) << "the phi arc is a labelled arc";
  ASSERT_EQ(net.reset_lmscale_inspenlaty(9.0f, -5.0f), 0);
  for (std::uint32_t i = 0; i < net.nTransitions; ++i) {
    // Dividing by 9 and multiplying back rounds in float, so the round trip is only required to
    // come close.
    EXPECT_NEAR(net.transitions[i].weight, original.transitions[i].weight, 4e-6) << i;
    EXPECT_EQ(net.transitions[i].labelWord, original.transitions[i].labelWord);
  }
  // A zero scale would wipe out the weights and could not be divided out again by a later call.
  EXPECT_EQ(net.reset_lmscale_inspenlaty(0.0f, 1.0f), -1);
}

TEST(GramWfstNetwork, TransferLabelKeepsFlagsAndBackOff) {
  GramWfstNetwork net;
  load(net);
  int map[17];
  for (int i = 0; i < 17; ++i) map[i] = i + 100;
  // Phi is label 16, so a 16-entry map covers only 0 to 15. The call has to check the labels
  // before it rewrites the first one, or a refusal would leave the table half converted.
  EXPECT_EQ(net.transfer_label(map, 16), -1) << "label 16 outside the map";
  EXPECT_EQ(net.transitions[8].label(), kPhi) << "nothing changed";
  ASSERT_EQ(net.transfer_label(map, 17), 0);
  // Label 0 marks the back-off arc and stays 0 although map[0] is 100. Mapping it would turn the
  // arc into an ordinary word arc.
  EXPECT_EQ(net.transitions[4].label(), 0u);
  EXPECT_EQ(net.transitions[5].label(), 111u);
  EXPECT_EQ(net.transitions[5].flags(), 0x5Au);
}

TEST(GramWfstNetwork, SingleFinalStateNetwork) {
  GramWfstNetwork net;
  net.nStates = net.nStatesAlloc = 1;
  net.states = new DX_SR::GramWfstState[1];
  net.states[0].set(0, 0, 0);
  net.nFinalStates = net.nFinalStatesAlloc = 1;
  net.finalStates = new DX_SR::GramWfstFinal[1];
  std::ostringstream out;
  ASSERT_EQ(net.write_stream(out), 0);
  // The 48 fixed bytes are the 28-byte header, 8 for each of the two count fields and 4 for
  // maxOut. One state and one final add 8 each, and there are no arcs.
  EXPECT_EQ(out.str().size(), 48u + 8 + 8);
  GramWfstNetwork back;
  ASSERT_EQ(back.read_from_buff(out.str()), 0);
  EXPECT_EQ(back.nTransitions, 0u);
  EXPECT_EQ(back.transitions, nullptr);
  std::uint32_t dest = 0;
  float weight = 0.0f;
  EXPECT_FALSE(back.find_des_state(0, 9, kPhi, 0.0f, &dest, &weight));
}

TEST(GramWfstNetwork, BlobRoundTripAndHeaderChecks) {
  const std::string alphabet_bytes = read_file(kDir + "tiny.alphabet");
  std::uint64_t sum = 0;
  for (unsigned char c : alphabet_bytes) sum += c;  // far below 2^31 - 1 for this file
  const std::uint32_t checksum = GramWfstNetwork::alphabet_checksum(alphabet_bytes);
  EXPECT_EQ(checksum, sum);
  // The sum 2295000000 exceeds the modulus and wraps to 147516353. Bytes of 0xff also show that
  // characters count as 255 and not as -1.
  EXPECT_EQ(GramWfstNetwork::alphabet_checksum(std::string(9000000, '\xff')), (9000000ull * 255) % 2147483647ull);

  const std::string image = read_file(kDir + "networks/backoff.gram");
  const std::string blob = GramWfstNetwork::make_blob(image, checksum) + "trailing bytes";
  std::string body;
  ASSERT_EQ(GramWfstNetwork::blob_body(blob, checksum, &body), GramWfstNetwork::kBlobOk);
  EXPECT_EQ(body, image) << "bytes after the declared length are ignored";
  const DX_SR::Alphabet alphabet = tiny_alphabet();
  GramWfstNetwork net;
  ASSERT_EQ(net.read_from_buff(body, &alphabet), 0);
  EXPECT_EQ(net.nTransitions, 11u);

  std::string bad_magic = blob;
  put_u32(bad_magic, 0, 20180927);
  std::string long_length = blob;
  // The length word at offset 8 counts the body only. Declaring the size of the whole blob asks
  // for more than is left after the 12-byte header.
  put_u32(long_length, 8, static_cast<std::uint32_t>(blob.size()));
  const struct {
    const char* what;
    std::string blob;
    std::uint32_t checksum;
    GramWfstNetwork::BlobStatus status;
  } cases[] = {
      {"short header", blob.substr(0, 11), checksum, GramWfstNetwork::kBlobShort},
      {"magic", bad_magic, checksum, GramWfstNetwork::kBlobBadMagic},
      {"checksum", blob, checksum + 1, GramWfstNetwork::kBlobBadChecksum},
      {"length beyond the blob", long_length, checksum, GramWfstNetwork::kBlobBadLength},
  };
  for (const auto& c : cases) EXPECT_EQ(GramWfstNetwork::blob_body(c.blob, c.checksum, &body), c.status) << c.what;
}

TEST(GramWfstNetwork, DamagedImagesFailCleanly) {
  const std::string image = read_file(kDir + "networks/backoff.gram");
  // Guards the offsets below: arcs start at 92, 11 arcs of 12 bytes end at 224, and maxOut takes
  // the last 4 bytes.
  ASSERT_EQ(image.size(), 228u);
  // Offsets in the fixture: states at 28, finals count at 68, arcs count at 84,
  // arcs at 92 (12 bytes each), maxOut at 224.
  const auto patched = [&](std::size_t offset, std::uint32_t v) { return patched_u32(image, offset, v); };
  // Most patches sit just past a limit. State number 5 follows the last valid one, 4; first arc 10
  // with state 4's two arcs ends at 12 in a table of 11; maxOut 3 is below state 0's four arcs. An
  // nStates of 0x40000000 times 8 bytes is 0 in 32 bits, so a size check done in that width would
  // let it through. Label 17 goes on state 0's last arc, where the labels stay sorted and only the
  // alphabet check can object.
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"empty", ""},
      {"version 2", patched(0, 2)},
      {"truncated in the header", image.substr(0, 20)},
      {"truncated in the arcs", image.substr(0, 150)},
      {"without maxOut", image.substr(0, 224)},
      {"nStates too large", patched(20, 0x40000000)},
      {"nStates 0", patched(20, 0)},
      {"arc count too large", patched(84, 0xFFFFFFFF)},
      {"final count too large", patched(68, 1000)},
      {"initState out of range", patched(12, 5)},
      {"maxState out of range", patched(16, 5)},
      {"toState out of range", patched(92 + 12 * 3, 5)},
      {"arcs past the table", patched(28 + 8 * 4, 10)},
      {"final index out of range", patched(28 + 8 * 2 + 4, 1)},
      {"final state out of range", patched(76, 9)},
      {"unsorted labels", patched(92 + 12 * 1 + 8, 13)},
      {"maxOut below a count", patched(224, 3)},
      {"zero lm scale", patched(4, 0)},
      {"label outside the alphabet", patched(92 + 12 * 3 + 8, 17)},
  };
  const DX_SR::Alphabet alphabet = tiny_alphabet();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    GramWfstNetwork from_buff;
    EXPECT_EQ(from_buff.read_from_buff(c.bytes, &alphabet), -1);
    EXPECT_EQ(from_buff.states, nullptr) << "left as it was";
    GramWfstNetwork from_stream;
    // Loaded first, so that the failing read has a valid network it could damage. The read must
    // finish its checks before replacing anything.
    load(from_stream);
    std::istringstream in(c.bytes);
    EXPECT_EQ(from_stream.read_stream(in, &alphabet), -1);
    EXPECT_EQ(from_stream.nTransitions, 11u) << "a failed read keeps the previous network";
  }
}

TEST(GramWfstNetwork, ArcRangesMustFollowEachOther) {
  // backoff.gram states (record i at 28 + 8i): 0 arcs 0-3, 1 arcs 4-5, 2 final
  // without arcs, 3 arcs 6-8, 4 arcs 9-10.
  const std::string image = read_file(kDir + "networks/backoff.gram");
  ASSERT_EQ(image.size(), 228u);
  // The expected first arc is where the previous state's arcs end: 0+4 for state 1, and 4+2 for
  // state 3, since state 2 adds none. State 3 follows a final state, where a gap is accepted, but
  // starting at 5 is an overlap and is still refused.
  const struct {
    const char* what;
    std::string bytes;
    const char* message;
  } cases[] = {
      {"state 1 names state 0's arcs", patched_u32(image, 28 + 8, 0),
       "state 1: arcs 0+2 do not follow the previous state's (expected first arc 4)\n"},
      {"state 3 overlaps state 1", patched_u32(image, 28 + 8 * 3, 5),
       "state 3: arcs 5+3 do not follow the previous state's (expected first arc 6)\n"},
      // Word 1 of state 4: nTrans 1 in bits 4-23, finalInd 15.
      {"the last arc belongs to no state", patched_u32(image, 28 + 8 * 4 + 4, (1u << 4) | 15u),
       "the states' arcs end at 10 but the table holds 11 arcs\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    GramWfstNetwork net;
    testing::internal::CaptureStderr();
    EXPECT_EQ(net.read_from_buff(c.bytes, nullptr), -1);
    const std::string err = testing::internal::GetCapturedStderr();
    // Compares only the end of the captured text, so whatever is printed before the message does
    // not matter.
    EXPECT_TRUE(err.size() >= std::strlen(c.message) &&
                err.compare(err.size() - std::strlen(c.message), std::string::npos, c.message) == 0)
        << err;
    EXPECT_EQ(net.states, nullptr);
  }
  // A gap right after the final state (its arcs left unreachable) is how the grammar
  // builder writes a final state with arcs: state 2 is final, state 3 starts at 7.
  std::string gap = patched_u32(image, 28 + 8 * 3, 7);
  // The count drops from 3 to 2 so that state 3 still ends at 9, where state 4 begins. Only arc 6
  // is left without an owner.
  put_u32(gap, 28 + 8 * 3 + 4, (2u << 4) | 15u);
  GramWfstNetwork net;
  EXPECT_EQ(net.read_from_buff(gap, nullptr), 0);
}

}  // namespace

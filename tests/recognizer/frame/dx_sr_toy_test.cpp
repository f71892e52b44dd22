// The engine end to end over the toy resource directory: started with TSInit, a "Gram"
// channel fed ready-made feature frames through the "FeatFile" extractor, lattice and
// result read back. The frames equal the toy model's means, so the best path and its
// boundaries are known by hand.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "recognizer/acoustic/vxor_streambuf.h"
#include "recognizer/frame/channel.h"
#include "recognizer/frame/dx_sr.h"
#include "recognizer/frame/i_lattice.h"
#include "tests/support/toy_engine.h"

namespace {

// Frames of 39 floats: `count` frames of value v each.
std::string frames(float v, int count) {
  std::string out;
  for (int t = 0; t < count * 39; ++t) out.append(reinterpret_cast<const char*>(&v), 4);
  return out;
}

TEST(DxSrToy, FeatureFramesInLatticeOut) {
  yk_test::TempDir dir;
  ASSERT_EQ(yk_test::write_toy_resources(dir.path()), 0);
  yk_test::write_file(dir.path() / "sr.conf", yk_test::toy_sr_conf("T"));
  testing::internal::CaptureStderr();
  ASSERT_EQ(TSInit(dir.path().c_str(), "sr.conf", 0), 0) << testing::internal::GetCapturedStderr();
  testing::internal::GetCapturedStderr();
  std::unique_ptr<DX_SR::Channel> ch(
      static_cast<DX_SR::Channel*>(TSGetHandle("FeatFile", "amT", "decT", "Gram", -1, false)));
  ASSERT_NE(ch, nullptr);
  ASSERT_EQ(TSSetParam(ch.get(), 19, nullptr, 0), 0);
  // Reference: start arc $g1, optional sil, a, the word ab, b. Model means: sil 0, a 0.2, b 0.3.
  ASSERT_EQ(TSAddChildNet(ch.get(), "0 1 15 0\n1 2 1 0\n1 2 0 0\n2 3 3 0\n3 4 12 0\n4 5 4 0\n5\n", "", ""), 0);
  ASSERT_EQ(TSStart(ch.get(), true), 0);
  std::string input = frames(0.0f, 6) + frames(0.2f, 12) + frames(0.3f, 8);
  for (std::size_t at = 0; at < input.size(); at += 156 * 5) {
    std::string part = input.substr(at, 156 * 5);
    ASSERT_EQ(TSAddData(ch.get(), part.data(), static_cast<int>(part.size())), 0);
    ASSERT_EQ(TSDecode(ch.get(), 100), 0);
  }
  ASSERT_EQ(TSEnd(ch.get()), 0);
  DX_SR::ILattice lattice;
  DX_SR::ILattice* p = &lattice;
  ASSERT_EQ(TSGetLattice(ch.get(), p), 0);
  std::vector<std::string> chain;
  int prev = -1, states = 0;
  for (const DX_SR::ILattice::State* s = lattice.start; s != nullptr;
       s = s->out_arcs != nullptr ? s->out_arcs->to : nullptr) {
    ASSERT_LT(++states, 100);
    EXPECT_GE(s->frame, prev);
    prev = s->frame;
    chain.push_back(std::to_string(s->label) + ":" + std::to_string(s->frame) + ":" + std::to_string(s->is_special) +
                    ":" + s->word);
  }
  // label:frame:special:word; frames 0-5 silence, 6-17 a, 18-25 b (each state holds the
  // last frame of its unit), the word state where the word arc was passed.
  EXPECT_EQ(chain, (std::vector<std::string>{"1:0:1:sil", "1:5:1:sil", "3:17:1:a", "12:17:0:ab", "4:25:1:b"}));
  // The newest state is no silence: its arc is cut (no target) and the walk ends there.
  const DX_SR::ILattice::State* last = lattice.start;
  while (last->out_arcs != nullptr && last->out_arcs->to != nullptr) last = last->out_arcs->to;
  ASSERT_NE(last->out_arcs, nullptr);
  EXPECT_EQ(last->out_arcs->to, nullptr);
  EXPECT_EQ(last->out_arcs->next_out, nullptr);
  // Start the same frames again and read the result.
  ASSERT_EQ(TSStart(ch.get(), false), 0);
  ASSERT_EQ(TSEnd(ch.get()), 0);
  std::vector<SR_RESULT> results;
  ASSERT_EQ(TSGetResult(ch.get(), results, 1), 0);
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].text, "ab");
  // A word runs from the previous chain state's frame to its own: both are the end of
  // "a" here (170 ms), not the word's extent of 60-250 ms.
  ASSERT_EQ(results[0].words.size(), 1u);
  EXPECT_EQ(results[0].words[0].word, "ab");
  EXPECT_EQ(results[0].words[0].begin_ms, 170);
  EXPECT_EQ(results[0].words[0].end_ms, 170);
  EXPECT_EQ(results[0].word_frames, 0);
}

// The engine started on a toy directory whose sections carry `suffix`, with stream key
// `key` and, when `scrambled`, the dictionary stored scrambled under that key (16 header
// bytes, then the bytes XORed with the key stream); the reference of the test above
// decoded over its frames. Returns the best path as label:frame:special:word.
std::vector<std::string> decode_toy(const std::string& suffix, std::uint64_t key, bool scrambled) {
  std::vector<std::string> chain;
  yk_test::TempDir dir;
  EXPECT_EQ(yk_test::write_toy_resources(dir.path()), 0);
  yk_test::write_file(dir.path() / "sr.conf", yk_test::toy_sr_conf(suffix));
  if (scrambled) {
    std::string body = yk_test::read_file(dir.path() / "toy.alphabet");
    EXPECT_FALSE(body.empty());
    DX_SR::crypt_stream::vxor_streambuf::apply(key, 0, body.data(), body.size());
    yk_test::write_file(dir.path() / "toy.alphabet", std::string(16, '\0') + body);
  }
  testing::internal::CaptureStderr();
  const int started = TSInit(dir.path().c_str(), "sr.conf", key);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(started, 0) << err;
  if (started != 0) return chain;
  std::unique_ptr<DX_SR::Channel> ch(static_cast<DX_SR::Channel*>(
      TSGetHandle("FeatFile", ("am" + suffix).c_str(), ("dec" + suffix).c_str(), "Gram", -1, false)));
  EXPECT_NE(ch, nullptr);
  if (ch == nullptr) return chain;
  EXPECT_EQ(TSSetParam(ch.get(), 19, nullptr, 0), 0);
  EXPECT_EQ(TSAddChildNet(ch.get(), "0 1 15 0\n1 2 1 0\n1 2 0 0\n2 3 3 0\n3 4 12 0\n4 5 4 0\n5\n", "", ""), 0);
  EXPECT_EQ(TSStart(ch.get(), true), 0);
  std::string input = frames(0.0f, 6) + frames(0.2f, 12) + frames(0.3f, 8);
  EXPECT_EQ(TSAddData(ch.get(), input.data(), static_cast<int>(input.size())), 0);
  EXPECT_EQ(TSDecode(ch.get(), 100), 0);
  EXPECT_EQ(TSEnd(ch.get()), 0);
  DX_SR::ILattice lattice;
  DX_SR::ILattice* p = &lattice;
  EXPECT_EQ(TSGetLattice(ch.get(), p), 0);
  for (const DX_SR::ILattice::State* s = lattice.start; s != nullptr && chain.size() < 100;
       s = s->out_arcs != nullptr ? s->out_arcs->to : nullptr)
    chain.push_back(std::to_string(s->label) + ":" + std::to_string(s->frame) + ":" + std::to_string(s->is_special) +
                    ":" + s->word);
  return chain;
}

// A deployment that stores the network set's dictionary scrambled starts the engine
// with its key and decodes exactly as from the plain files with key 0.
TEST(DxSrToy, ScrambledDictionaryDecodesAsThePlainOne) {
  const std::vector<std::string> expected = {"1:0:1:sil", "1:5:1:sil", "3:17:1:a", "12:17:0:ab", "4:25:1:b"};
  EXPECT_EQ(decode_toy("P", 0, false), expected);
  EXPECT_EQ(decode_toy("K", 0x0123456789abcdefULL, true), expected);
}

}  // namespace

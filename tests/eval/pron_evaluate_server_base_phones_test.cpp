// The engine base reading recognised phones off a real decode: the toy recogniser with
// an alphabet whose models for the word "cab" (c a b) are a biphone at the word's start
// ("c+a": the right context only), the context-independent "a" (its context c-a+b has
// no model of its own) and a biphone at the word's end ("a-b"). The reference network
// forces silence, c+a, a, the word label, a-b over feature frames at the models' means,
// so the path and its boundaries are known by hand; every one of the three phones must
// come back, named by its centre phone.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "eval/engine_seam.h"
#include "eval/pron_evaluate_server_base.h"
#include "recognizer/decoding/alphabet.h"
#include "recognizer/frame/dx_sr.h"
#include "tests/support/eval_base_rig.h"
#include "tests/support/log_capture.h"
#include "tests/support/toy_engine.h"

using namespace yk_asr_pronunciation_evaluate;

namespace {

// Frames of 39 floats: `count` frames of value v each.
std::string frames(float v, int count) {
  std::string out;
  for (int t = 0; t < count * 39; ++t) out.append(reinterpret_cast<const char*>(&v), 4);
  return out;
}

struct phone_seen {
  std::string name;
  int begin, end;
  bool operator==(const phone_seen&) const = default;
};
std::ostream& operator<<(std::ostream& out, const phone_seen& p) {
  return out << p.name << " " << p.begin << "-" << p.end;
}

TEST(ServerBasePhones, BiphonesAndContextIndependentPhonesAreWordPhones) {
  yk_test::TempDir dir;
  ASSERT_EQ(yk_test::write_toy_resources(dir.path()), 0);
  // The toy alphabet with its three phone models renamed (labels 3, 4, 5; the model set
  // takes its models by label, so the GMMs of means 0.2, 0.3 and 0.4 stay with them).
  yk_test::ToyTexts texts;
  texts.hmms = "sil\nsp\nc+a\na\na-b\n";
  DX_SR::Alphabet alphabet;
  ASSERT_EQ(yk_test::toy_alphabet(alphabet, texts), 0);
  ASSERT_EQ(alphabet.hmm_index("c+a"), 3);
  ASSERT_EQ(alphabet.hmm_index("a"), 4);
  ASSERT_EQ(alphabet.hmm_index("a-b"), 5);
  ASSERT_EQ(alphabet.word_index("cab_0"), 14);
  {
    std::ofstream out(dir.path() / "toy.alphabet", std::ios::binary);
    out << alphabet;
    ASSERT_TRUE(out.good());
  }
  yk_test::ToyEdits edits;
  edits.network = "lexicon_tree = ";  // the toy tree is made over the plain names
  yk_test::write_file(dir.path() / "sr.conf", yk_test::toy_sr_conf("B", edits));
  testing::internal::CaptureStderr();
  const int started = TSInit(dir.path().c_str(), "sr.conf", 0);
  const std::string start_log = testing::internal::GetCapturedStderr();
  ASSERT_EQ(started, 0) << start_log;

  // An English base whose channels are the real ones over the toy recogniser.
  yk_test::base_rig rig(0);
  rig.fakes.services.channels = real_engine_services().channels;
  auto& p = rig.param;
  p.rnn_configure_feat = p.dnn_configure_feat = p.mono_decoder_configure_feat = "FeatFile";
  p.rnn_configure_amodel = p.dnn_configure_amodel = p.mono_decoder_configure_amodel = "amB";
  p.rnn_configure_wfstdecoder = p.dnn_configure_wfstdecoder = p.mono_decoder_configure_wfstdecoder = "decB";
  {
    log_capture log;
    testing::internal::CaptureStderr();
    const bool opened = rig.open();
    testing::internal::GetCapturedStderr();
    ASSERT_TRUE(opened) << log.all();
  }
  void* channel = rig.channel(0);
  ASSERT_NE(channel, nullptr);

  // Start arc $g1, optional silence, c+a, a, the word cab, a-b.
  ASSERT_EQ(TSSetParam(channel, 19, nullptr, 0), 0);
  ASSERT_EQ(TSAddChildNet(channel, "0 1 15 0\n1 2 1 0\n1 2 0 0\n2 3 3 0\n3 4 4 0\n4 5 14 0\n5 6 5 0\n6\n", "", ""),
            0);
  testing::internal::CaptureStderr();
  ASSERT_EQ(TSStart(channel, true), 0);
  // Silence 6 frames (mean 0), c+a 12 (0.2), a 8 (0.3), a-b 8 (0.4).
  const std::string input = frames(0.0f, 6) + frames(0.2f, 12) + frames(0.3f, 8) + frames(0.4f, 8);
  ASSERT_EQ(TSAddData(channel, const_cast<char*>(input.data()), static_cast<int>(input.size())), 0);
  ASSERT_EQ(TSDecode(channel, 100), 0);
  ASSERT_EQ(TSEnd(channel), 0);
  testing::internal::GetCapturedStderr();

  std::vector<word_t> words;
  ASSERT_EQ(rig.base->get_asr_decode_result(channel, words, true), 1);
  ASSERT_EQ(words.size(), 1u);
  EXPECT_EQ(words[0].word, "cab");
  ASSERT_EQ(words[0].prons.size(), 1u);
  std::vector<phone_seen> phones;
  for (const phone_t& ph : words[0].prons[0].phones) phones.push_back({ph.name, ph.begin_frame, ph.end_frame});
  // Each phone state holds its last frame; the first begins where the silence ended.
  const std::vector<phone_seen> expected = {{"c", 5, 17}, {"a", 17, 25}, {"b", 25, 33}};
  EXPECT_EQ(phones, expected);
}

}  // namespace

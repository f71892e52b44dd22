// The CTC decoder on the shared kit's scripted scores and toy networks.
#include "recognizer/alt_decoders/ctc_decoder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/decoder_kit.h"

namespace {

using DX_SR::CTCDecoder::CTCDecoder;
using DX_SR::IDecoder;
using yk_test::ToySettings;

// HMM numbers of the scripted model: a 2, b 3, c 4.
constexpr int hA = 2, hB = 3, hC = 4;

// A scripted model whose output units are scored per label: state -1 reads state 1.
class UnitDecodable : public yk_test::ScriptedDecodable {
 public:
  float log_likelihood(int hmm, int state, float& posterior) override {
    if (state == -1) ++unit_reads;
    return ScriptedDecodable::log_likelihood(hmm, state == -1 ? 1 : state, posterior);
  }
  int unit_reads = 0;
};

struct Rig {
  explicit Rig(const std::string& main_text) : set(main_text) {
    EXPECT_TRUE(set.ok);
    auto toy = yk_test::ScriptedDecodable::toy();
    for (int h = 0; h < toy->num_hmms(); ++h) model.add_hmm(toy->hmm(h));
    model.set_output_count(10);
    decoder = std::make_unique<CTCDecoder>(&set.config, &model, 0);
  }
  void run(const std::vector<std::vector<float>>& unit_scores, int frames = 1000) {
    // unit_scores[f][h]: score of HMM h's unit in frame f.
    for (std::size_t f = 0; f < unit_scores.size(); ++f) {
      if (static_cast<int>(f) >= model.frame_count()) model.add_frames(1);
      for (std::size_t h = 0; h < unit_scores[f].size(); ++h)
        model.set_score(static_cast<int>(f), static_cast<int>(h), 1, unit_scores[f][h]);
    }
    model.reset();
    ASSERT_EQ(decoder->reset(), 0);
    ASSERT_EQ(decoder->decode(&model, frames), 0);
  }
  std::string text() {
    std::vector<SR_RESULT> results;
    if (decoder->get_nbest(results) != 0 || results.size() != 1) return "<none>";
    return results[0].text;
  }
  ToySettings set;
  UnitDecodable model;
  std::unique_ptr<CTCDecoder> decoder;
};

constexpr float kX = -50.0f;  // a unit the path does not use

TEST(CtcDecoder, OneUnitPerFrame) {
  Rig rig("0 1 15 0\n1 2 3 0\n2 3 4 0\n3 4 12 0\n4\n");
  rig.run({{kX, kX, -1.0f, kX, kX}, {kX, kX, kX, -2.0f, kX}});
  EXPECT_FLOAT_EQ(rig.decoder->best_score(), -3.0f);
  EXPECT_EQ(rig.text(), "ab");
  EXPECT_GT(rig.model.unit_reads, 0);
}

TEST(CtcDecoder, FrameWithoutFinalKeepsTheBest) {
  Rig rig("0 1 15 0\n1 2 3 0\n2 3 4 0\n3 4 12 0\n4\n");
  rig.run({{kX, kX, -1.0f, kX, kX}, {kX, kX, kX, -2.0f, kX}, {kX, kX, kX, kX, kX}});
  EXPECT_FLOAT_EQ(rig.decoder->best_score(), -3.0f);
  EXPECT_EQ(rig.text(), "ab");
}

TEST(CtcDecoder, TokensMeetingOnAnArcKeepTheBetter) {
  Rig rig("0 1 15 0\n1 2 3 0\n1 2 4 0\n2 3 5 0\n3 4 14 0\n4\n");
  rig.run({{kX, kX, -1.0f, -3.0f, kX}, {kX, kX, kX, kX, -0.5f}});
  EXPECT_FLOAT_EQ(rig.decoder->best_score(), -1.5f);
  EXPECT_EQ(rig.text(), "cab");
  // The c arc and the word arc behind it: one token each.
  EXPECT_EQ(rig.decoder->next_count(), 2);
}

TEST(CtcDecoder, AlternativesFollowTheScores) {
  const char* net = "0 1 15 0\n1 2 3 0\n2 3 4 0\n3 6 12 0\n1 4 4 0\n4 5 3 0\n5 6 13 0\n6 7 11 0\n7\n";
  const struct {
    std::vector<std::vector<float>> scores;
    const char* text;
  } cases[] = {
      {{{kX, kX, -1.0f, -2.0f, kX}, {kX, kX, -2.0f, -1.0f, kX}}, "ab"},
      {{{kX, kX, -2.0f, -1.0f, kX}, {kX, kX, -1.0f, -2.0f, kX}}, "ba"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Rig rig(net);
    rig.run(c.scores);
    EXPECT_FLOAT_EQ(rig.decoder->best_score(), -2.0f);
    EXPECT_EQ(rig.text(), c.text);
  }
}

TEST(CtcDecoder, AlphabetHandleAndCommands) {
  Rig rig("0 1 15 0\n1 2 3 0\n2 3 12 0\n3\n");
  std::string bytes;
  IDecoder::DecoderCmd q = IDecoder::CMD_GET_ALPHABET;
  EXPECT_EQ(rig.decoder->query_param(q, bytes), 0);
  EXPECT_EQ(bytes.size(), sizeof(void*));
  IDecoder::DecoderCmd other = IDecoder::CMD_RESTART;
  EXPECT_EQ(rig.decoder->update_param(other, bytes), -1);
  EXPECT_EQ(rig.decoder->update_child_network({}, ""), 0);
}

}  // namespace

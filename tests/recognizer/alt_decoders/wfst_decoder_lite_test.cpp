// The single-network decoder on the shared kit's scripted scores and toy networks.
#include "recognizer/alt_decoders/wfst_decoder_lite.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "recognizer/decoding/gram_decoder.h"
#include "recognizer/frame/i_lattice.h"
#include "tests/support/decoder_kit.h"

namespace {

using Juicer::WFSTDecoderLite;
using yk_test::ScriptedDecodable;
using yk_test::ToySettings;

// Toy labels: HMMs sil 1, sp 2, a 3, b 4, c 5; words ab 12, ba 13, cab 14; $g1 15.
const float kHalf = std::log(0.5f);

struct Rig {
  explicit Rig(const std::string& text, float main_beam = 0.0f, int max_hyps = 0, bool fast = false)
      : set(text), model(ScriptedDecodable::toy()) {
    EXPECT_TRUE(set.ok);
    decoder = std::make_unique<WFSTDecoderLite>(set.pair.wfst_network.get(), set.pair.alphabet.get(), model.get(),
                                                0.0f, main_beam, 0.0f, 0.0f, max_hyps, 60, 60, fast, false);
  }
  void start(const std::string& scores) {
    ASSERT_EQ(model->set_scores(scores), 0);
    model->reset();
    ASSERT_EQ(decoder->reset(), 0);
  }
  ToySettings set;
  std::unique_ptr<ScriptedDecodable> model;
  std::unique_ptr<WFSTDecoderLite> decoder;
};

// Words of a linked chain, states carrying no word skipped.
std::vector<std::string> chain_words(const DX_SR::ILattice& l) {
  std::vector<std::string> out;
  for (const DX_SR::ILattice::State* s = l.start; s != nullptr && s->out_arcs != nullptr;) {
    s = s->out_arcs->to;
    if (s == nullptr) break;
    if (!s->is_special) out.push_back(s->word);
  }
  return out;
}

TEST(WfstDecoderLite, TwoModelsThenFinalGiveTheWordAndItsScores) {
  for (bool fast : {false, true}) {
    SCOPED_TRACE(fast);
    // a (word ab on its arc) then b into the final state; a scores -1 in frame 0, b -2 in frame 1.
    Rig rig("0 1 3 12\n1 2 4 0\n2\n", 0.0f, 0, fast);
    rig.start("0 2 1 -1\n1 3 1 -2\n");
    ASSERT_EQ(rig.decoder->decode(rig.model.get(), 100), 0);
    const Juicer::Token& best = rig.decoder->best_final();
    ASSERT_GT(best.score, -FLT_MAX);
    // Acoustic: both emissions and both exit transitions (log 0.5 each).
    EXPECT_NEAR(best.acousticScore, -3.0f + 2 * kHalf, 1e-5f);
    EXPECT_NEAR(best.lmScore, 0.0f, 1e-6f);
    // Scores are kept relative to frame 0's best (-1).
    EXPECT_NEAR(best.score, -2.0f + 2 * kHalf, 1e-5f);
    DX_SR::ILattice l;
    ASSERT_EQ(rig.decoder->get_lattice(&l), 0);
    ASSERT_EQ(chain_words(l), std::vector<std::string>{"ab"});
    const DX_SR::ILattice::Arc* first = l.start->out_arcs;
    EXPECT_NEAR(first->ac_score, -1.0f + kHalf, 1e-5f);  // when a was left, in frame 0
    EXPECT_EQ(first->to->frame, 0);
  }
}

TEST(WfstDecoderLite, HistogramAndThresholdSettings) {
  struct Case {
    float main_beam;
    int max_hyps;
    bool histogram;
    int lowest_bin;
    float threshold_after_one_frame;
  } cases[] = {
      {50.0f, 0, false, 0, -50.0f},     // no histogram: -main beam
      {0.0f, 0, false, 0, -FLT_MAX},    // no histogram, no beam: no threshold
      {0.0f, 10, true, -1001, -1001.5f},  // -1000 .. 200; an empty histogram keeps all
      {50.0f, 10, true, -851, -50.0f},  // -850 .. 200, raised to -main beam
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.main_beam);
    SCOPED_TRACE(c.max_hyps);
    Rig rig("0 1 3 12\n1\n", c.main_beam, c.max_hyps);
    EXPECT_EQ(rig.decoder->has_histogram(), c.histogram);
    if (c.histogram) {
      EXPECT_EQ(rig.decoder->histogram()->minScore_, c.lowest_bin);
    }
    rig.start("0 2 1 -1\n");
    ASSERT_EQ(rig.decoder->decode(rig.model.get(), 1), 0);
    EXPECT_FLOAT_EQ(rig.decoder->emit_threshold(), c.threshold_after_one_frame);
  }
}

TEST(WfstDecoderLite, TeeModelIsEnteredAndSkippedInTheSameStep) {
  // sp has a tee transition (0.3): its entry is filled and the token also jumps past it
  // to a.
  Rig rig("0 1 2 0\n1 2 3 12\n2\n");
  rig.start("0 2 1 -1\n");
  EXPECT_EQ(rig.decoder->active_instances(), 2);
}

TEST(WfstDecoderLite, EpsilonChainRecordsEveryWord) {
  Rig rig("0 1 0 12\n1 2 0 13\n2 3 3 0\n3\n");
  rig.start("0 2 1 -1\n");
  EXPECT_EQ(rig.decoder->live_paths(), 2);
  EXPECT_EQ(rig.decoder->active_instances(), 1);
  ASSERT_EQ(rig.decoder->decode(rig.model.get(), 1), 0);
  DX_SR::ILattice l;
  ASSERT_EQ(rig.decoder->get_lattice(&l), 0);
  EXPECT_EQ(chain_words(l), (std::vector<std::string>{"ab", "ba"}));
}

TEST(WfstDecoderLite, EpsilonCycleEnds) {
  // 0 -> 1 -> 0 without labels or cost: propagation must not go round for ever.
  Rig rig("0 1 0 0\n1 0 0 0\n0 2 3 12\n2\n");
  rig.start("0 2 1 -1\n1 2 1 -1\n");
  EXPECT_EQ(rig.decoder->active_instances(), 1);
  ASSERT_EQ(rig.decoder->decode(rig.model.get(), 10), 0);
  DX_SR::ILattice l;
  ASSERT_EQ(rig.decoder->get_lattice(&l), 0);
  EXPECT_EQ(chain_words(l), std::vector<std::string>{"ab"});
}

// A token crosses the arcs of a state in order and follows an epsilon arc to its end
// before it takes the next one, so what an earlier epsilon arc leads to raises the best
// start score first. The start state's epsilon arcs come in the order: to state 2 (weight
// -2), whose arc enters a (word ab, weight 0), then to state 1 (weight 0), whose arc
// enters b (word ba, weight -3.5). With a phone-start beam of 1, a's entry at -2 leaves b
// at -3.5 below -3: b is never entered, although it scores far better than a.
TEST(WfstDecoderLite, EpsilonArcIsFollowedToItsEndBeforeTheNextArc) {
  ToySettings set("0 1 0 0 0\n0 2 0 0 2\n2 3 3 12 0\n1 3 4 13 3.5\n3\n");
  ASSERT_TRUE(set.ok);
  const Juicer::WFSTTransition* first = nullptr;
  ASSERT_EQ(set.pair.wfst_network->getTransitions(nullptr, &first), 2);
  ASSERT_EQ(first[0].toState, 2);
  ASSERT_EQ(first[1].toState, 1);
  auto model = ScriptedDecodable::toy();
  ASSERT_EQ(model->set_scores("0 2 1 -10\n0 3 1 0\n"), 0);
  for (bool fast : {false, true}) {
    SCOPED_TRACE(fast);
    WFSTDecoderLite decoder(set.pair.wfst_network.get(), set.pair.alphabet.get(), model.get(), 1.0f, 0.0f, 0.0f,
                            0.0f, 0, 60, 60, fast, false);
    model->reset();
    ASSERT_EQ(decoder.reset(), 0);
    EXPECT_EQ(decoder.active_instances(), 1);
    ASSERT_EQ(decoder.decode(model.get(), 1), 0);
    DX_SR::ILattice l;
    ASSERT_EQ(decoder.get_lattice(&l), 0);
    EXPECT_EQ(chain_words(l), std::vector<std::string>{"ab"});
  }
}

TEST(WfstDecoderLite, LatticeEndsWithTheFinalTokensLastWord) {
  Rig rig("0 1 3 12\n1 2 4 13\n2 3 5 0\n2\n");
  rig.start("0 2 1 -1\n1 3 1 -1\n");
  // Frame 1 ends in state 2 (final) after "ab ba"; c has not finished.
  ASSERT_EQ(rig.decoder->decode(rig.model.get(), 2), 0);
  DX_SR::ILattice l;
  ASSERT_EQ(rig.decoder->get_lattice(&l), 0);
  EXPECT_EQ(chain_words(l), (std::vector<std::string>{"ab", "ba"}));
}

TEST(WfstDecoderLite, NoFinalTokenGivesAnEmptyLattice) {
  Rig rig("0 1 3 12\n1 2 4 0\n2\n");
  rig.start("0 2 1 -1\n1 3 1 -1\n");
  ASSERT_EQ(rig.decoder->decode(rig.model.get(), 1), 0);
  DX_SR::ILattice l;
  l.start = new DX_SR::ILattice::State;  // an old result is dropped
  ASSERT_EQ(rig.decoder->get_lattice(&l), 0);
  EXPECT_EQ(l.start, nullptr);
}

TEST(WfstDecoderLite, ZeroFramesDecodesNothing) {
  Rig rig("0 1 3 12\n1\n");
  rig.start("0 2 1 -1\n");
  ASSERT_EQ(rig.decoder->decode(rig.model.get(), 0), 0);
  EXPECT_EQ(rig.model->curr_frame(), -1);
  EXPECT_TRUE(rig.model->requests().empty());
}

TEST(WfstDecoderLite, NullLatticeIsRefused) {
  Rig rig("0 1 3 12\n1\n");
  testing::internal::CaptureStderr();
  EXPECT_EQ(rig.decoder->get_lattice(nullptr), -1);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("lattice pointer should not be NULL!"), std::string::npos);
}

TEST(WfstDecoderLite, PathCollectionKeepsTheBestFinalPath) {
  // A loop of a with a way out to the final state that carries the word: every frame
  // ends the word and reaches the final state, and no model holds the word's record. Collection runs at frames 100 and 201; the last frame's
  // final record is referenced by nothing but the final token and must survive it.
  Rig rig("0 1 3 0\n1 0 0 0\n1 2 0 12\n2\n");
  std::ostringstream scores;
  for (int f = 0; f < 202; ++f) scores << f << " 2 1 -1\n";
  rig.start(scores.str());
  ASSERT_EQ(rig.decoder->decode(rig.model.get(), 1000), 0);
  EXPECT_EQ(rig.decoder->live_paths(), 1);
  DX_SR::ILattice l;
  ASSERT_EQ(rig.decoder->get_lattice(&l), 0);
  EXPECT_EQ(chain_words(l), std::vector<std::string>{"ab"});
  EXPECT_EQ(l.start->out_arcs->to->frame, 201);
}

TEST(WfstDecoderLite, ConstructionNeedsItsResources) {
  ToySettings set("0 1 3 12\n1\n");
  auto model = ScriptedDecodable::toy();
  EXPECT_THROW(WFSTDecoderLite(nullptr, set.pair.alphabet.get(), model.get(), 0, 0, 0, 0, 0, 60, 60, false, false),
               std::runtime_error);
  EXPECT_THROW(WFSTDecoderLite(set.pair.wfst_network.get(), nullptr, model.get(), 0, 0, 0, 0, 0, 60, 60, false, false),
               std::runtime_error);
  EXPECT_THROW(
      WFSTDecoderLite(set.pair.wfst_network.get(), set.pair.alphabet.get(), nullptr, 0, 0, 0, 0, 0, 60, 60, false, false),
      std::runtime_error);
}

// Random small networks with every beam off: the best word sequence of the grammar
// decoder. Arc weights in thousandths keep two paths from tying.
TEST(WfstDecoderLite, BestWordsMatchGrammarDecoder) {
  std::mt19937 rng(4602);
  int compared = 0;
  for (int trial = 0; trial < 80; ++trial) {
    SCOPED_TRACE(trial);
    const std::string text = yk_test::random_network(rng, {1, 3, 4, 5}, 1000, 1);
    const int frames = yk_test::pick(rng, 3, 9);
    const std::string scores = yk_test::random_scores(rng, *ScriptedDecodable::toy(), frames);
    Rig rig(text);
    rig.start(scores);
    ASSERT_EQ(rig.decoder->decode(rig.model.get(), 1000), 0);
    ToySettings gram_set(text);
    auto gram_model = ScriptedDecodable::toy();
    ASSERT_EQ(gram_model->set_scores(scores), 0);
    DX_SR::GramDecoder::GramDecoder g(&gram_set.config, gram_model.get(), 0);
    gram_model->reset();
    ASSERT_EQ(g.reset(), 0);
    ASSERT_EQ(g.decode(gram_model.get(), 1000), 0);
    if (rig.decoder->best_final().score <= -FLT_MAX) continue;  // no final in the last frame
    DX_SR::ILattice lite, gram;
    ASSERT_EQ(rig.decoder->get_lattice(&lite), 0);
    ASSERT_EQ(g.get_lattice(&gram), 0) << text;
    EXPECT_EQ(chain_words(lite), chain_words(gram)) << text << scores;
    ++compared;
  }
  EXPECT_GT(compared, 40);
}

// Random small networks with every beam off: the best word sequence of plain Viterbi.
TEST(WfstDecoderLite, BestWordsMatchPlainViterbi) {
  std::mt19937 rng(5417);
  int compared = 0;
  for (int trial = 0; trial < 200; ++trial) {
    const std::string text = yk_test::untie_words(yk_test::random_network(rng, {1, 3, 4, 5}, 1000, 1));
    SCOPED_TRACE(text);
    const std::string scores = yk_test::random_scores(rng, *ScriptedDecodable::toy(), yk_test::pick(rng, 2, 9));
    auto probe = ScriptedDecodable::toy();
    const auto frames = yk_test::frame_scores(*probe, scores);
    ASSERT_FALSE(frames.empty());
    const std::optional<std::vector<std::string>> expected = yk_test::viterbi_words(text, *probe, frames);
    Rig rig(text, 0.0f, 0, trial % 2 == 1);  // both instance tables
    rig.start(scores);
    ASSERT_EQ(rig.decoder->decode(rig.model.get(), 1000), 0);
    DX_SR::ILattice l;
    ASSERT_EQ(rig.decoder->get_lattice(&l), 0);
    if (rig.decoder->best_final().score <= -FLT_MAX) {
      EXPECT_FALSE(expected.has_value()) << scores;
      EXPECT_EQ(l.start, nullptr);
      continue;
    }
    ASSERT_TRUE(expected.has_value()) << scores;
    EXPECT_EQ(chain_words(l), *expected) << scores;
    ++compared;
  }
  EXPECT_GT(compared, 40);
}

}  // namespace

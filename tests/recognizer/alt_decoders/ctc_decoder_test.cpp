// The CTC decoder on the shared kit's scripted scores and toy networks.
#include "recognizer/alt_decoders/ctc_decoder.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "recognizer/frame/i_lattice.h"
#include "tests/support/decoder_kit.h"
#include "tests/support/lattice_chain.h"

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
  explicit Rig(const std::string& main_text, bool wide_beams = false) : set(main_text) {
    EXPECT_TRUE(set.ok);
    if (wide_beams) set.set_beams(1000, 0, 0, 0, 100000);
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
    // The largest count a caller can set gives what a count of 3 gives, without
    // overflowing the search's own count.
    std::vector<std::vector<std::string>> texts;
    for (const int32_t count : {3, INT32_MAX}) {
      Rig counted(net);
      counted.run(c.scores);
      std::string value(4, '\0');
      std::memcpy(value.data(), &count, 4);
      DX_SR::IDecoder::DecoderCmd cmd = DX_SR::IDecoder::CMD_NBEST;
      ASSERT_EQ(counted.decoder->update_param(cmd, value), 0);
      std::vector<SR_RESULT> results;
      ASSERT_EQ(counted.decoder->get_nbest(results), 0);
      texts.emplace_back();
      for (const SR_RESULT& r : results) texts.back().push_back(r.text);
    }
    ASSERT_FALSE(texts[0].empty());
    EXPECT_EQ(texts[0][0], c.text);
    EXPECT_EQ(texts[1], texts[0]);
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

TEST(CtcDecoder, ChildLabelTokenWaitsForTheNextEmittingPass) {
  // After a: a grammar label is crossed at once, an expand (child) label only holds the
  // token until the next frame's emitting pass, which expands the units after it.
  const struct {
    const char* net;
    int frames;
    const char* text;
    float score;
  } cases[] = {
      {"0 1 15 0\n1 2 3 0\n2 3 16 0\n3 4 12 0\n4\n", 1, "ab", -1.0f},
      {"0 1 15 0\n1 2 3 0\n2 3 18 0\n3 4 12 0\n4\n", 1, "<none>", -FLT_MAX},
      {"0 1 15 0\n1 2 3 0\n2 3 18 0\n3 4 4 0\n4 5 12 0\n5\n", 2, "ab", -3.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.net);
    Rig rig(c.net);
    std::vector<std::vector<float>> scores = {{kX, kX, -1.0f, kX, kX}, {kX, kX, kX, -2.0f, kX}};
    scores.resize(static_cast<std::size_t>(c.frames));
    rig.run(scores);
    EXPECT_FLOAT_EQ(rig.decoder->best_score(), c.score);
    EXPECT_EQ(rig.text(), c.text);
  }
}

TEST(CtcDecoder, EpsilonFirstArcStopsTheEmittingExpansion) {
  // State 1 leads on with a (cost 0) and b (cost 1), in that order (HMM arcs by weight,
  // best first); text labels 0 become #phi, so the epsilon is put in afterwards.
  for (bool epsilon : {false, true}) {
    SCOPED_TRACE(epsilon);
    Rig rig("0 1 15 0\n1 2 3 0\n1 2 4 0 1\n2 3 12 0\n3\n");
    Juicer::WFSTNetwork& net = *rig.set.pair.wfst_network;
    const Juicer::WFSTState& state1 = net.states[1];
    ASSERT_EQ(state1.nTrans(), 2);
    Juicer::WFSTTransition* arcs = net.transitions + state1.trans;
    ASSERT_EQ(arcs[0].inLabel, 3);
    ASSERT_EQ(arcs[1].inLabel, 4);
    if (epsilon) arcs[0].inLabel = 0;
    rig.run({{kX, kX, -1.0f, -1.0f, kX}});
    // With the epsilon first, b behind it is never expanded either.
    EXPECT_EQ(rig.text(), epsilon ? "<none>" : "ab");
    EXPECT_FLOAT_EQ(rig.decoder->best_score(), epsilon ? -FLT_MAX : -1.0f);
  }
}

TEST(CtcDecoder, SilenceNodeKeepsTheLanguageModelScore) {
  // The entry arc costs 0.5; sil, then a. The silence node takes the 0.5 into its edge
  // and keeps it on the token, so the word's edge carries it too.
  Rig rig("0 1 15 0 0.5\n1 2 1 0\n2 3 3 0\n3 4 12 0\n4\n");
  rig.run({{-1.0f, kX, kX, kX, kX}, {kX, kX, -2.0f, kX, kX}});
  EXPECT_FLOAT_EQ(rig.decoder->best_score(), -3.5f);
  EXPECT_EQ(rig.text(), "ab");
  DX_SR::ILattice lattice;
  ASSERT_EQ(rig.decoder->get_lattice(&lattice), 0);
  std::vector<std::pair<int, float>> lm;  // (label, lm score of the arc into it)
  for (const DX_SR::ILattice::State* s = lattice.start; s != nullptr;
       s = s->out_arcs != nullptr ? s->out_arcs->to : nullptr)
    if (s->in_arcs != nullptr && (s->label == 1 || s->label == 12)) lm.push_back({s->label, s->in_arcs->lm_score});
  const std::vector<std::pair<int, float>> expected = {{1, -0.5f}, {12, -0.5f}};
  EXPECT_EQ(lm, expected);
}

// Best path by plain dynamic programming over (frame, state): every HMM arc takes one
// frame and scores its unit, word arcs take none. The result is the best score and
// words of the last frame in which the final state was reached (the start counting as
// one), as the decoder keeps.
struct Reference {
  float score = -FLT_MAX;
  std::string text;
};

Reference reference_best(const std::string& net, const std::vector<std::vector<float>>& scores) {
  using Arc = yk_test::TextArc;
  int final_state = -1;
  const std::vector<Arc> arcs = yk_test::text_arcs(net, final_state);
  const std::map<int, std::string> words = {{12, "ab"}, {13, "ba"}, {14, "cab"}};
  struct Hyp {
    float score = -FLT_MAX;
    std::string text;
  };
  auto closure = [&](std::map<int, Hyp>& at) {
    // Word arcs only go to later states, so a pass in state order is enough.
    for (auto& [state, hyp] : at) {
      for (const Arc& a : arcs) {
        if (a.from != state || a.label < 6 || hyp.score == -FLT_MAX) continue;
        Hyp& to = at[a.to];
        const float c = hyp.score + a.weight;
        if (c > to.score) to = {c, hyp.text + words.at(a.label)};
      }
    }
  };
  std::map<int, Hyp> at;
  at[1] = {0.0f, ""};
  closure(at);
  Reference best;
  // A final state reached before the first frame counts until a frame reaches one.
  if (at.count(final_state) != 0) best = {at[final_state].score, at[final_state].text};
  for (const auto& frame : scores) {
    std::map<int, Hyp> next;
    for (const auto& [state, hyp] : at)
      for (const Arc& a : arcs) {
        if (a.from != state || a.label >= 6 || hyp.score == -FLT_MAX) continue;
        const float c = hyp.score + frame[static_cast<std::size_t>(a.label - 1)] + a.weight;
        Hyp& to = next[a.to];
        if (c > to.score) to = {c, hyp.text};
      }
    closure(next);
    at = next;
    if (at.count(final_state) != 0 && at[final_state].score > -FLT_MAX) best = {at[final_state].score, at[final_state].text};
  }
  return best;
}

// Random small networks, beams too wide to cut anything: the decoder's best score and words are those of the
// plain dynamic programme.
TEST(CtcDecoder, BestPathMatchesDynamicProgramme) {
  std::mt19937 rng(1103);
  std::uniform_real_distribution<float> unit(-5.0f, -0.5f);
  int compared = 0;
  for (int trial = 0; trial < 200; ++trial) {
    const std::string net = yk_test::random_network(rng, {1, 3, 4, 5}, 1000, 1);
    SCOPED_TRACE(net);
    std::vector<std::vector<float>> scores(static_cast<std::size_t>(yk_test::pick(rng, 1, 8)));
    for (auto& f : scores)
      for (int h = 0; h < 5; ++h) f.push_back(unit(rng));
    const Reference expected = reference_best(net, scores);
    Rig rig(net, true);
    rig.run(scores);
    if (expected.score == -FLT_MAX) {
      EXPECT_EQ(rig.decoder->best_score(), -FLT_MAX);
      continue;
    }
    EXPECT_NEAR(rig.decoder->best_score(), expected.score, 1e-3f);
    EXPECT_EQ(rig.text(), expected.text);
    ++compared;
  }
  EXPECT_GT(compared, 60);
}

}  // namespace

namespace {

// Results may be read more than once, and while the utterance goes on: every read gives
// what one read after the last frame gives.
TEST(CtcDecoder, ReadingAgainOrBeforeTheEndChangesNoResult) {
  const char* network = "0 1 15 0\n1 2 3 0\n2 3 4 0\n3 4 12 0\n4\n";
  const std::vector<std::vector<float>> scores{{kX, kX, -1.0f, kX, kX}, {kX, kX, kX, -2.0f, kX}};
  Rig once(network);
  once.run(scores);
  DX_SR::ILattice reference;
  ASSERT_EQ(once.decoder->get_lattice(&reference), 0);
  const auto ends = yk_test::chain_ends(reference);
  ASSERT_EQ(ends.size(), 1u);
  EXPECT_EQ(ends[0].first, "ab");

  Rig again(network);
  again.run(scores);
  std::string three(4, '\0');
  const int n = 3;
  std::memcpy(three.data(), &n, 4);
  ASSERT_EQ(again.decoder->update_param(IDecoder::CMD_NBEST, three), 0);
  for (int read = 0; read < 2; ++read) {
    SCOPED_TRACE(read);
    std::vector<SR_RESULT> results;
    ASSERT_EQ(again.decoder->get_nbest(results), 0);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].text, "ab");
    DX_SR::ILattice l;
    ASSERT_EQ(again.decoder->get_lattice(&l), 0);
    EXPECT_EQ(yk_test::chain_ends(l), ends);
    EXPECT_EQ(l.num_states, reference.num_states);
    EXPECT_EQ(l.num_arcs, reference.num_arcs);
  }

  // A read after frame 0, where no path has reached the end yet.
  Rig mid(network);
  mid.run(scores, 1);
  DX_SR::ILattice early;
  testing::internal::CaptureStderr();
  EXPECT_EQ(mid.decoder->get_lattice(&early), -1);
  testing::internal::GetCapturedStderr();
  ASSERT_EQ(mid.decoder->decode(&mid.model, 1000), 0);
  DX_SR::ILattice l;
  ASSERT_EQ(mid.decoder->get_lattice(&l), 0);
  EXPECT_EQ(yk_test::chain_ends(l), ends);
}

}  // namespace

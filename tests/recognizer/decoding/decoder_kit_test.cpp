// The shared decoder test kit itself.
#include "tests/support/decoder_kit.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <vector>

namespace {

using yk_test::ScriptedDecodable;

// Labels share one number space, so a name can have two: "sil" is 1 as a model and 6 as a
// monophone. The last label is 19, hence 20 entries.
TEST(DecoderKit, ToyAlphabetLabels) {
  DX_SR::Alphabet a;
  ASSERT_EQ(yk_test::toy_alphabet(a), 0);
  EXPECT_EQ(a.verify(), 0);
  EXPECT_EQ(a.hmm_index("sil"), 1);
  EXPECT_EQ(a.hmm_index("sp"), 2);
  EXPECT_EQ(a.hmm_index("c"), 5);
  EXPECT_EQ(a.mono_index("sil"), 6);
  EXPECT_EQ(a.mono_index("c"), 9);
  EXPECT_EQ(a.start_symbol(), 10);
  EXPECT_EQ(a.end_symbol(), 11);
  EXPECT_EQ(a.word_index("cab_0"), 14);
  EXPECT_EQ(a.grammar_label_range(), DX_SR::Alphabet::Range(15, 18));
  EXPECT_EQ(a.word_index("$g2"), 16);
  EXPECT_EQ(a.expand_index("$e1"), 18);
  EXPECT_EQ(a.expand_index("#phi"), 19);
  EXPECT_EQ(a.short_pause_symbol(), 2);
  EXPECT_EQ(a.entry_count(), 20);
}

TEST(DecoderKit, ToyLexiconAndNetwork) {
  DX_SR::Alphabet a;
  ASSERT_EQ(yk_test::toy_alphabet(a), 0);
  DX_SR::LexiconTree tree;
  ASSERT_EQ(yk_test::toy_lexicon(tree, a), 0);
  int n = 0;
  const DX_SR::LexiconTree::Phone* p = tree.get_word_Prons(14, &n);  // cab: c a b
  ASSERT_EQ(n, 3);
  // These monophone numbers are relative to "sil": c has label 9 in the alphabet and sil 6, giving
  // 3.
  EXPECT_EQ(p[0].mono, 3);
  EXPECT_EQ(p[1].mono, 1);
  EXPECT_EQ(p[2].mono, 2);
  EXPECT_EQ(p[1].hmm_label, 3);  // c-a+b is not tied: the centre phone's model "a"

  // "ab" as a chain of HMM arcs a (3), b (4) with the word on the last arc.
  auto net = yk_test::toy_network("0 1 3 0\n1 2 4 12 0.5\n2\n", a, 2.0f, -1.0f);
  ASSERT_NE(net, nullptr);
  EXPECT_EQ(net->nStates, 3u);
  ASSERT_EQ(net->nTransitions, 2u);
  // `trans` is the index of the state's first arc in the shared transition array.
  const Juicer::WFSTTransition& last = net->transitions[net->states[1].trans];
  EXPECT_EQ(last.inLabel, 4);
  EXPECT_EQ(last.outLabel, 12);
  // The file's cost is negated, scaled by 2 and given the penalty: -0.5 * 2 - 1 = -2.
  EXPECT_FLOAT_EQ(last.weight, -0.5f * 2.0f - 1.0f);
  EXPECT_EQ(yk_test::toy_network("0 1 99 0\n1\n", a), nullptr);  // label outside the alphabet
}

TEST(DecoderKit, ToyModelTopology) {
  auto d = ScriptedDecodable::toy();
  ASSERT_EQ(d->num_hmms(), 5);
  // Models count from 0 here, one below their alphabet labels: 0 is sil, 1 is sp and 4 is c. The
  // counts include the entry and exit states, so a 3-state model has one state with a mixture.
  const int states[] = {5, 3, 3, 3, 5};
  for (int h = 0; h < 5; ++h) {
    SCOPED_TRACE(h);
    ASSERT_EQ(d->state_count(h), states[h]);
    const float* const* m = d->trans_mat(h);
    // Every state but the exit leaves with total probability 1.
    for (int s = 0; s + 1 < states[h]; ++s) {
      double sum = 0.0;
      // Entries are log probabilities and -FLT_MAX marks a forbidden move, so it is skipped before
      // exp.
      for (int t = 0; t < states[h]; ++t)
        if (m[s][t] > -FLT_MAX) sum += std::exp(static_cast<double>(m[s][t]));
      EXPECT_NEAR(sum, 1.0, 1e-6) << s;
    }
    for (int t = 0; t < states[h]; ++t) EXPECT_EQ(m[states[h] - 1][t], -FLT_MAX);
  }
  // sp can go straight from entry to exit with probability 0.3; sil has no such path.
  EXPECT_NEAR(d->tee_weight(1), std::log(0.3), 1e-6);  // sp
  EXPECT_NEAR(d->trans_mat(1)[0][2], std::log(0.3), 1e-6);
  EXPECT_EQ(d->tee_weight(0), -FLT_MAX);
  EXPECT_EQ(d->trans_mat(0)[0][4], -FLT_MAX);
  EXPECT_EQ(d->gmm_index(0, 2), 1);
  EXPECT_EQ(d->gmm_index(1, 1), 1);  // sp shares sil's middle mixture
  EXPECT_EQ(d->gmm_index(4, 3), 7);
  EXPECT_EQ(d->gmm_index(4, 4), -1);  // the exit state has none
  EXPECT_EQ(d->get_model()->gmm_count(), 10);
  EXPECT_EQ(d->get_model()->getNumStates(4), 5);
}

TEST(DecoderKit, ScriptedFramesAndRequests) {
  auto d = ScriptedDecodable::toy();
  ASSERT_EQ(d->set_scores("# frame hmm state score\n0 2 1 -3.5\n2 4 3 -1.25\n"), 0);
  // The highest frame named is 2, so there are three frames, though frame 1 has no score.
  EXPECT_EQ(d->frame_count(), 3);
  // In turn: a missing score, an unknown model, the state 3 of a 3-state model, a non-number, an
  // extra field and a negative frame. The rejected scripts leave the earlier scores in place, as
  // the reads below show.
  for (const char* bad : {"0 2 1", "0 9 1 -1", "0 2 3 -1", "x 2 1 -1", "0 2 1 -1 7", "-1 2 1 -1"}) {
    EXPECT_EQ(d->set_scores(bad), -1) << bad;
  }
  d->reset();
  float posterior = 7.0f;
  EXPECT_EQ(d->log_likelihood(2, 1, posterior), -FLT_MAX);  // before the first frame
  ASSERT_EQ(d->next_frame(), 0);
  EXPECT_EQ(d->curr_frame(), 0);
  std::vector<int> marks(10, 0);
  // Mixture 3 belongs to model 2, state 1, the one read next.
  marks[3] = 1;
  d->set_pre_calc(marks.data());
  EXPECT_EQ(d->log_likelihood(2, 1, posterior), -3.5f);
  EXPECT_EQ(posterior, 7.0f);  // confidences off: left alone
  EXPECT_EQ(d->unrequested_reads(), 0);
  EXPECT_EQ(d->log_likelihood(3, 1, posterior), ScriptedDecodable::kUnset);
  EXPECT_EQ(d->unrequested_reads(), 1);  // b's mixture 4 was not asked for
  // The read before the first frame counts as well.
  EXPECT_EQ(d->score_reads(), 3);
  ASSERT_EQ(d->next_frame(), 0);
  ASSERT_EQ(d->next_frame(), 0);
  d->set_calc_confidence(true);
  EXPECT_EQ(d->log_likelihood(4, 3, posterior), -1.25f);
  // With confidences on, the posterior is set to the score itself.
  EXPECT_EQ(posterior, -1.25f);
  EXPECT_EQ(d->next_frame(), -1);
  // A failed advance leaves the position on the last frame.
  EXPECT_EQ(d->curr_frame(), 2);
  ASSERT_EQ(d->requests().size(), 1u);
  EXPECT_EQ(d->requests()[0], marks);
  EXPECT_EQ(d->request_frames(), std::vector<int>{0});
  EXPECT_EQ(d->reset_frame(0), 0);
  EXPECT_EQ(d->reset_frame(3), -1);
}

}  // namespace

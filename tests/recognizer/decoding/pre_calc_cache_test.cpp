#include "recognizer/decoding/pre_calc_cache.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <deque>
#include <vector>

#include "tests/recognizer/decoding/inst_test_types.h"
#include "tests/support/decoder_kit.h"

namespace {

using yk_test::ScriptedDecodable;
using yk_test::TestInst;
using Cache = DX_SR::PreCalcCache<TestInst>;

// Instances kept alive for a test and linked in the order made.
struct InstList {
  TestInst* add(int states, int hmm, std::vector<float> scores) {
    insts.emplace_back(states, hmm);
    TestInst& i = insts.back();
    for (std::size_t s = 0; s < scores.size(); ++s) i.tokens[s].score = scores[s];
    if (!insts.empty() && insts.size() > 1) insts[insts.size() - 2].next = &i;
    return &i;
  }
  TestInst* head() { return insts.empty() ? nullptr : &insts.front(); }
  std::deque<TestInst> insts;
};

TEST(PreCalcCache, TablesOfHmmsOfDifferentSizes) {
  auto d = ScriptedDecodable::toy();
  Cache cache(nullptr, d.get());
  EXPECT_EQ(cache.hmm_count(), 5);
  EXPECT_EQ(cache.max_state_cnt(), 5);
  const int counts[] = {5, 3, 3, 3, 5};
  for (int h = 0; h < 5; ++h) EXPECT_EQ(cache.state_count(h), counts[h]) << h;
  // A 3-state HMM has one emitting state: its row holds the count and one mixture.
  EXPECT_EQ(cache.gmm_of(1, 1), 1);
  EXPECT_EQ(cache.gmm_of(1, 2), -1);
  EXPECT_EQ(cache.gmm_of(4, 1), 5);
  EXPECT_EQ(cache.gmm_of(4, 3), 7);
  EXPECT_EQ(cache.state_count(5), 0);
  EXPECT_EQ(cache.state_count(-1), 0);

  TestInst c(5, 4), unknown(3, 9);
  EXPECT_EQ(cache.get_trans_mat(&c), d->trans_mat(4));
  EXPECT_EQ(cache.get_trans_mat(&unknown), nullptr);
}

// Decoders whose decodables name one layout key read one table while any holds it; a
// decodable of its own, or the key's next user after all are gone, builds afresh.
TEST(PreCalcCache, DecodersOverOneModelSetShareItsLayout) {
  const int set = 0;  // stands for a shared model set
  auto a = ScriptedDecodable::toy();
  auto b = ScriptedDecodable::toy();
  auto own = ScriptedDecodable::toy();
  a->set_layout_key(&set);
  b->set_layout_key(&set);
  {
    Cache ca(nullptr, a.get()), cb(nullptr, b.get()), co(nullptr, own.get());
    EXPECT_EQ(ca.outputs(4), cb.outputs(4));
    EXPECT_NE(ca.outputs(4), co.outputs(4));
    EXPECT_EQ(cb.gmm_of(4, 3), 7);
    EXPECT_EQ(cb.get_trans_mat(4), a->trans_mat(4));  // the first builder's model's rows
    EXPECT_EQ(cb.mark_count(), 10);
  }
  auto c = ScriptedDecodable::five_state();  // "a" has mixtures 3 8 9 here
  c->set_layout_key(&set);
  Cache cc(nullptr, c.get());
  EXPECT_EQ(cc.state_count(2), 5);
  EXPECT_EQ(cc.gmm_of(2, 3), 9);
}

TEST(PreCalcCache, MarksSizedToTheModelsOutputs) {
  auto d = ScriptedDecodable::toy();  // mixtures 0 .. 7 used, 10 outputs
  Cache cache(nullptr, d.get());
  EXPECT_EQ(cache.mark_count(), 10);
  d->add_frames(1);
  d->reset();
  ASSERT_EQ(d->next_frame(), 0);
  cache.collect_pre_calc(nullptr, -FLT_MAX);
  d->set_pre_calc(cache.pre_calc_cache());  // the decodable reads all 10
  ASSERT_EQ(d->requests().size(), 1u);
  EXPECT_EQ(d->requests()[0], std::vector<int>(10, 0));

  // A model naming fewer outputs than the topology uses still gets room for every mixture.
  auto small = ScriptedDecodable::toy();
  small->set_output_count(4);
  Cache small_cache(nullptr, small.get());
  EXPECT_EQ(small_cache.mark_count(), 8);
}

TEST(PreCalcCache, MarksCountSurvivingEmittingStates) {
  auto d = ScriptedDecodable::toy();
  Cache cache(nullptr, d.get());
  InstList list;
  const float dead = -FLT_MAX;
  // Entry and exit scores never mark anything.
  list.add(5, 0, {0.0f, -5.0f, -20.0f, -1.0f, 0.0f});  // sil: mixtures 0 and 2 pass
  list.add(3, 1, {0.0f, -2.0f, 0.0f});                 // sp: mixture 1
  list.add(5, 4, {dead, -30.0f, -9.0f, -9.5f, dead});   // c: mixtures 6 and 7
  list.add(5, 0, {dead, -3.0f, -10.0f, dead, dead});   // sil again: 0 once more; -10 is not above
  list.add(3, 9, {0.0f, 0.0f, 0.0f});                  // unknown HMM: skipped
  list.add(3, -1, {0.0f, 0.0f, 0.0f});                 // unknown HMM: skipped
  list.add(7, 2, {0.0f, -1.0f, -1.0f, -1.0f, -1.0f, -1.0f, 0.0f});  // a has 3 states: only state 1 (mixture 3)
  cache.collect_pre_calc(list.head(), -10.0f);
  const int* m = cache.pre_calc_cache();
  EXPECT_EQ(std::vector<int>(m, m + 10), (std::vector<int>{2, 1, 1, 1, 0, 0, 1, 1, 0, 0}));

  // The next frame starts from zero.
  cache.collect_pre_calc(list.head(), 0.0f);
  EXPECT_EQ(std::vector<int>(m, m + 10), std::vector<int>(10, 0));
  cache.collect_pre_calc(list.head(), -2.5f);
  EXPECT_EQ(std::vector<int>(m, m + 10), (std::vector<int>{0, 1, 1, 1, 0, 0, 0, 0, 0, 0}));
}

TEST(PreCalcCache, ConfidenceMarksEveryOutput) {
  auto d = ScriptedDecodable::toy();
  Cache cache(nullptr, d.get());
  InstList list;
  list.add(3, 2, {0.0f, -FLT_MAX, 0.0f});
  d->set_calc_confidence(true);
  cache.collect_pre_calc(list.head(), 0.0f);
  const int* m = cache.pre_calc_cache();
  EXPECT_EQ(std::vector<int>(m, m + 10), std::vector<int>(10, 16843009));  // bytes of 1
  d->set_calc_confidence(false);
  cache.collect_pre_calc(list.head(), -1.0f);
  EXPECT_EQ(std::vector<int>(m, m + 10), std::vector<int>(10, 0));
}

TEST(PreCalcCache, OtherInstanceLayoutsThroughAccess) {
  auto d = ScriptedDecodable::toy();
  DX_SR::PreCalcCache<yk_test::PlainInst> cache(nullptr, d.get());
  yk_test::PlainInst b, c;
  b.states = 3;
  b.hmm = 3;
  b.score[1] = -1.0f;
  b.link = &c;
  c.states = 5;
  c.hmm = 4;
  c.score[3] = -1.0f;
  cache.collect_pre_calc(&b, -2.0f);
  const int* m = cache.pre_calc_cache();
  EXPECT_EQ(std::vector<int>(m, m + 10), (std::vector<int>{0, 0, 0, 0, 1, 0, 0, 1, 0, 0}));
}

TEST(PreCalcCache, MixtureLessStatesAreReportedAndNeverMarked) {
  ScriptedDecodable d;
  d.add_hmm(yk_test::left_to_right("x", {-1, 2}, 0.5f));
  testing::internal::CaptureStderr();
  Cache cache(nullptr, &d);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("hmm 0 state 1 has no mixture (-1)"), std::string::npos) << err;
  EXPECT_EQ(cache.mark_count(), 3);
  TestInst i(4, 0);
  for (auto& t : i.tokens) t.score = 0.0f;
  cache.collect_pre_calc(&i, -1.0f);
  const int* m = cache.pre_calc_cache();
  EXPECT_EQ(std::vector<int>(m, m + 3), (std::vector<int>{0, 0, 1}));
}

}  // namespace

// Pure scoring and completion rules of the sentence family, checked against hand-worked
// values of the formulas.
#include "eval/modes/sentence_evaluator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "eval/pron_eval_param.h"
#include "eval/pron_eval_word_tag.h"
#include "tests/support/log_capture.h"

namespace {

namespace pe = yk_asr_pronunciation_evaluate;
using pe::sentence_evaluator;

// Restores the process-wide parameters a test changes.
struct param_guard {
  pe::ASRPronEvaluationParam saved = pe::asr_param;
  ~param_guard() { pe::asr_param = saved; }
};

sentence_evaluator with_coefficient(float k) {
  pe::sentence_eval_env env;
  env.score_coefficient = k;
  env.class_name = "test";
  env.log_source = "test";
  return sentence_evaluator(env);
}

TEST(SentenceEvaluator, AgeScaleInterpolatesBetweenTheWeights) {
  param_guard g;
  pe::asr_param.score_age_section_num = 4;
  struct Case {
    float k;
    float expected;
  };
  // ((k - 4) 3.8 - (k - 1) 1.8) / -3
  for (const Case& c : {Case{1.0f, 3.8f}, Case{4.0f, 1.8f}, Case{3.5f, 2.13333f}, Case{2.0f, 3.13333f}})
    EXPECT_NEAR(with_coefficient(c.k).score_age_scale(3.8f, 1.8f), c.expected, 1e-4) << c.k;
}

TEST(SentenceEvaluator, NormaliseIsArcTangentOverHalfPi) {
  EXPECT_EQ(sentence_evaluator::score_normalize(0.0f, 3.8f), 0.0f);
  EXPECT_NEAR(sentence_evaluator::score_normalize(1.0f, 3.8f), 0.8362, 1e-4);  // atan(3.8) = 1.31347
  EXPECT_NEAR(sentence_evaluator::score_normalize(-1.0f, 3.8f), -0.8362, 1e-4);
}

TEST(SentenceEvaluator, CompletionWeightsTable) {
  param_guard g;
  using T = std::vector<int>;
  const int M = WT_MATCH, I = WT_INSERT, D = WT_DELETE, S = WT_SUBSTITUTE;
  struct Case {
    const char* coef;
    T tags;
    float expected;
    bool warns;
  };
  const Case cases[] = {
      {"0-0-0", {M, M, D, S, I, I}, 0.5f, false},  // insertions never count
      {"1-0.5-0", {M, M, D, S}, 0.875f, false},   // (2 + 0.5 + 1) / 4
      {"1-0.5-9", {M, D, I}, 0.75f, false},       // the insertion weight is unused
      {"1-0.5", {M, M, D, S}, 0.5f, true},        // two weights: all 0
      {"", {M, D}, 0.5f, true},
      {"0-0-0", {I, I}, 0.0f, false},
      {"0-0-0", {D, D}, 0.0f, false},
      {"0-0-0", {}, 0.0f, false},
  };
  for (const Case& c : cases) {
    pe::asr_param.sentence_mode_completion_coef_sdi = c.coef;
    log_capture log;
    EXPECT_NEAR(sentence_evaluator::process_middle_completion(c.tags), c.expected, 1e-6) << c.coef;
    EXPECT_EQ(log.contains("invalid completion using default coef 0-0-0"), c.warns) << c.coef;
    YKASR_PronEvalRes res;
    for (int t : c.tags) {
      YK_ASR_PronEval_Word w;
      w.tag = static_cast<YK_ASR_PronEval_WordTag>(t);
      res.words.push_back(w);
    }
    sentence_evaluator::process_completion(res);
    EXPECT_NEAR(res.pron_completion, c.expected, 1e-6) << c.coef;
  }
}

TEST(SentenceEvaluator, FinalScoreAndScaling) {
  YKASR_PronEvalRes res;
  res.pron_accuracy = 0.5f;
  res.pron_completion = 0.5f;
  YK_ASR_PronEval_Word matched, missing;
  matched.pron_accuracy = 0.8f;
  YK_ASR_PronEval_Phone p;
  p.pron_accuracy = 0.6f;
  matched.phones = {p};
  missing.pron_accuracy = -1.0f;
  res.words = {matched, missing};
  sentence_evaluator::finish_scaling(res, 100.0f);
  EXPECT_FLOAT_EQ(res.pron_accuracy, 50.0f);
  EXPECT_FLOAT_EQ(res.score, 37.5f);  // 50 x 0.5 x (2 - 0.5)
  EXPECT_FLOAT_EQ(res.words[0].pron_accuracy, 80.0f);
  EXPECT_FLOAT_EQ(res.words[0].phones[0].pron_accuracy, 60.0f);
  EXPECT_FLOAT_EQ(res.words[1].pron_accuracy, -1.0f);

  YKASR_PronEvalRes none;
  none.pron_accuracy = -1.0f;
  none.pron_completion = 0.0f;
  sentence_evaluator::finish_scaling(none, 100.0f);
  EXPECT_FLOAT_EQ(none.pron_accuracy, -1.0f);
  EXPECT_EQ(none.score, 0.0f);
  EXPECT_FALSE(std::signbit(none.score));  // written as 0, not -0

  // Weighted substitutions can complete a reading in which no word was scored: with no
  // accuracy (-1) there is nothing to score, so the score is 0, never -1 x c x (2 - c).
  YKASR_PronEvalRes unscored;
  unscored.pron_accuracy = -1.0f;
  unscored.pron_completion = 0.5f;
  sentence_evaluator::finish_scaling(unscored, 100.0f);
  EXPECT_FLOAT_EQ(unscored.pron_accuracy, -1.0f);
  EXPECT_EQ(unscored.score, 0.0f);
  EXPECT_FALSE(std::signbit(unscored.score));
}

TEST(SentenceEvaluator, WordReferenceMapChecksTheWordCount) {
  auto word = [](const std::string& text, int tag) {
    YK_ASR_PronEval_Word w;
    w.word = text;
    w.tag = static_cast<YK_ASR_PronEval_WordTag>(tag);
    return w;
  };
  auto ref = [](const std::string& text, const std::string& key) {
    pe::word_t w;
    w.word = text;
    w.key = key;
    return w;
  };
  const std::vector<pe::word_t> refs = {ref("colour", "colour_0"), ref("new_york", "new_york_1")};
  sentence_evaluator ev = with_coefficient(3.5f);

  YKASR_PronEvalRes res;
  res.words = {word("color", WT_MATCH), word("*", WT_INSERT), word("new", WT_SUBSTITUTE)};
  ev.process_word_reference_map(res, refs, true);
  EXPECT_EQ(res.words[0].word, "colour");
  EXPECT_EQ(res.words[0].rword, "colour_0");
  EXPECT_EQ(res.words[1].rword, "*");
  EXPECT_EQ(res.words[2].word, "new");  // cut before the last "_"
  EXPECT_EQ(res.words[2].rword, "new_york_1");

  YKASR_PronEvalRes kept;
  kept.words = {word("color", WT_MATCH), word("new", WT_SUBSTITUTE)};
  ev.process_word_reference_map(kept, refs, false);
  EXPECT_EQ(kept.words[0].word, "color");
  EXPECT_EQ(kept.words[0].rword, "colour_0");

  // More result words than reference words: nothing changes, nothing is read past the end.
  YKASR_PronEvalRes extra;
  extra.words = {word("a", WT_MATCH), word("b", WT_DELETE), word("c", WT_OOV)};
  log_capture log;
  ev.process_word_reference_map(extra, refs, true);
  EXPECT_TRUE(log.contains("result valid word num 3 != reference word num:2"));
  EXPECT_EQ(extra.words[0].rword, "");
  EXPECT_EQ(extra.words[0].word, "a");
}

// GBK 0xE9 0x5F (the traditional character for "open") ends in the byte of '_': the cut
// before the last "_" must not take that trail byte for one and leave a lone lead byte.
TEST(SentenceEvaluator, WordReferenceMapCutsOnlyAtAWholeUnderscore) {
  const std::string open = "\xE9\x5F", you = "\xC4\xE3";
  YKASR_PronEvalRes res;
  for (const char* heard : {"\xBF\xB4", "\xBF\xB4"}) {
    YK_ASR_PronEval_Word w;
    w.word = heard;
    w.tag = WT_MATCH;
    res.words.push_back(w);
  }
  std::vector<pe::word_t> refs(2);
  refs[0].word = you + open;
  refs[0].key = you + open + "_0";
  refs[1].word = you + "_" + open;
  refs[1].key = you + "_" + open + "_1";
  with_coefficient(3.5f).process_word_reference_map(res, refs, true);
  EXPECT_EQ(res.words[0].word, you + open);  // no "_" of its own: the whole text
  EXPECT_EQ(res.words[1].word, you);         // cut at the real "_", not at the last 0x5F
}

}  // namespace

namespace {

// Words with the given numbers of pronunciation variants, variant k named "p<k>".
std::vector<pe::word_t> words_with_variants(const std::vector<int>& counts) {
  std::vector<pe::word_t> words(counts.size());
  for (std::size_t i = 0; i < counts.size(); ++i)
    for (int k = 0; k < counts[i]; ++k) {
      pe::pron_t p;
      p.phones.push_back(pe::phone_t{"p" + std::to_string(k)});
      words[i].prons.push_back(p);
    }
  return words;
}

TEST(SentenceEvaluator, PronunciationPathsKeptWithinTheCap) {
  struct Case {
    std::vector<int> counts;
    std::uint64_t cap;
    std::vector<int> kept;
  } cases[] = {
      {{2, 3, 1}, 6, {2, 3, 1}},        // 6 paths fit: nothing dropped
      {{2, 3, 1}, 5, {2, 2, 1}},        // the widest word loses its last variant
      {{3, 3}, 4, {2, 2}},              // equal widths: the later word first, then the earlier
      {{2, 2, 2, 2, 2, 2, 2, 2, 2}, 500, {2, 2, 2, 2, 2, 2, 2, 2, 1}},  // 512 -> 256
      {{4, 1, 2}, 1, {1, 1, 1}},
      {{1, 1}, 0, {1, 1}},              // nothing left to drop: the cap still refuses it later
      {{}, 0, {}},
  };
  for (const Case& c : cases) {
    std::vector<pe::word_t> words = words_with_variants(c.counts);
    sentence_evaluator::keep_pron_paths_within(words, c.cap);
    std::vector<int> kept;
    for (const pe::word_t& w : words) kept.push_back(static_cast<int>(w.prons.size()));
    EXPECT_EQ(kept, c.kept) << "cap " << c.cap;
    for (const pe::word_t& w : words)  // the first variants stay, in order
      for (std::size_t k = 0; k < w.prons.size(); ++k) EXPECT_EQ(w.prons[k].phones[0].name, "p" + std::to_string(k));
  }
}

}  // namespace

/*
 * Turns one recognised word into a scored result, and holds the small rules for matching, scaling
 * and trimming around it. The weight worked out from the age coefficient feeds the phone scores,
 * whose mean becomes the accuracy of both word and result; accuracies stay on the 0-1 scale until
 * the rescale step multiplies them. The functions keep no state of their own: settings come from
 * `asr_param`, and a failed type lookup leaves its reason in the global error code.
 */
#include "eval/modes/word_scoring.h"

#include "base/logger.h"
#include "eval/error_code.h"
#include "eval/modes/sentence_evaluator.h"
#include "eval/modes/word_type.h"
#include "eval/pron_eval_param.h"
#include "eval/pron_evaluate_server_base.h"

namespace yk_asr_pronunciation_evaluate {

float word_score_age_scale(float max_value, float min_value, float coefficient) {
  sentence_eval_env env;
  // Only the coefficient is filled in; the rest of the environment keeps its defaults.
  env.score_coefficient = coefficient;
  const float value = sentence_evaluator(env).score_age_scale(max_value, min_value);
  YK_LOG(0, "score_age_scal: max: %.3f min: %.3f score_coefficient:%.3f", max_value, min_value, coefficient);
  return value;
}

// Scores the first word alone, by its first pronunciation; further entries are ignored. On false
// the result has already been reset: accuracy and fluency -1, completion 1, no words.
bool score_one_word(const std::vector<word_t>& words, YKASR_PronEvalRes& res, std::uint64_t frame_offset, float w,
                    float, const char* log_source) {
  static const char* const kName = "compute_word_score";
  res.pron_accuracy = -1.0f;
  res.pron_fluency = -1.0f;
  res.pron_completion = 1.0f;
  res.words.clear();
  if (words.empty()) {
    YK_RICH_LOG(3, log_source, kName, __LINE__, "%s failed empty words input", kName);
    return false;
  }
  const word_t& first = words.front();
  if (first.prons.empty() || first.prons[0].phones.empty()) {
    YK_RICH_LOG(3, log_source, kName, __LINE__, "%s failed words: %s pron size == 0 or phones size == 0", kName,
                first.to_string().c_str());
    return false;
  }
  YK_RICH_LOG(0, log_source, kName, __LINE__, "Word: %s  prons: %s  tag: %d", first.word.c_str(),
              first.prons_string().c_str(), first.type);
  const std::vector<phone_t>& phones = first.prons[0].phones;
  const auto ms = [frame_offset](int frame) {
    // Frames last 10 ms and count from the utterance start, so the offset is added first: offset
    // 120 and frame 35 give 1550 ms.
    return static_cast<std::int32_t>((static_cast<long long>(frame_offset) + frame) * 10);
  };
  YK_ASR_PronEval_Word x;
  x.word = first.word;
  x.mbtm = ms(phones.front().begin_frame);
  x.metm = ms(phones.back().end_frame);
  x.pron_accuracy = -1.0f;
  x.tag = static_cast<YK_ASR_PronEval_WordTag>(first.type);
  x.keyword_tag = 0;
  float sum = 0.0f;
  for (std::size_t i = 0; i < phones.size(); ++i) {
    const phone_t& p = phones[i];
    const float average = sentence_evaluator::phone_frame_average(p);
    YK_RICH_LOG(0, log_source, kName, __LINE__, "Phone: %d %s %d conf_sum: %.4f conf_frame_avage:%.4f",
                static_cast<int>(i), p.name.c_str(), p.end_frame - p.begin_frame, p.score, average);
    YK_ASR_PronEval_Phone phone;
    phone.phone = p.name;
    phone.mbtm = ms(p.begin_frame);
    phone.metm = ms(p.end_frame);
    phone.pron_accuracy = sentence_evaluator::score_normalize(average, w);
    phone.stress = false;
    phone.stress_detected = false;
    phone.tag = WT_MATCH;
    sum += phone.pron_accuracy;
    x.phones.push_back(std::move(phone));
  }
  // The check above guarantees at least one phone, so the division is defined. Phones of 0.9, 0.7
  // and 0.8 give 0.8.
  float accuracy = sum / static_cast<float>(phones.size());
  YK_RICH_LOG(0, log_source, kName, __LINE__, "Word Score: base: %.3f   normalize: %.3f", accuracy, accuracy);
  // The cap applies to the mean only; phone values stay as computed.
  if (accuracy > 1.0f) accuracy = 1.0f;
  x.pron_accuracy = accuracy;
  res.pron_accuracy = accuracy;
  res.words.push_back(std::move(x));
  return true;
}

void word_normalize_weights(float coefficient, float x, float& w, float& b, const char* log_source) {
  static const char* const kName = "align_and_score";
  w = word_score_age_scale(asr_param.score_word_normalize_max_w, asr_param.score_word_normalize_min_w, coefficient);
  b = word_score_age_scale(asr_param.score_word_normalize_max_b, asr_param.score_word_normalize_min_b, coefficient);
  YK_RICH_LOG(0, log_source, kName, __LINE__, "word mode w: %.3f  b: %.3f score_normalize_x: %.3f", w, b, x);
  // Only `w` takes the factor `x`: 0.5 with `x` 1.2 becomes 0.6, while `b` stays as scaled.
  w *= x;
  YK_RICH_LOG(0, log_source, kName, __LINE__, "word mode w: %.3f  b: %.3f", w, b);
}

word_match match_reference_word(pron_evaluate_server_base& base, const word_t& ref, const word_t& hyp) {
  if (base.word_pron_equal(ref, hyp)) return word_match::by_pron;
  // Equal spelling is not enough when the reference's first pronunciation is user-defined: such a
  // word matches by pronunciation or not at all.
  if (hyp.word == ref.word && !ref.prons.empty() && ref.prons[0].type != WORD_TYPE_USER_DEFINE_PRON)
    return word_match::by_text;
  return word_match::none;
}

// Call once per result, since a second call would scale again. With scale 100, 0.85 becomes 85,
// while the unscored mark -1 is kept and copied to `score`.
void word_result_rescale(YKASR_PronEvalRes& res) {
  const float scale = asr_param.score_scale;
  if (res.pron_accuracy >= 0.0f) res.pron_accuracy *= scale;
  res.score = res.pron_accuracy;
  for (YK_ASR_PronEval_Word& w : res.words) {
    if (w.pron_accuracy > 0.0f) w.pron_accuracy *= scale;
    for (YK_ASR_PronEval_Phone& p : w.phones) p.pron_accuracy *= scale;
  }
}

void word_result_empty(YKASR_PronEvalRes& res) {
  sentence_evaluator::empty_result(res);
  res.sentence_id = -1;
  res.reftext_id = -1;
}

// A miss returns WORD_TYPE_NULL and stores the error code; a hit leaves the code untouched.
int word_type_lookup(const std::map<std::string, int>& types, const std::string& text, const char* class_name,
                     const char* log_source) {
  const auto it = types.find(text);
  if (it != types.end()) return it->second;
  YK_RICH_LOG(3, log_source, "word_type", __LINE__, "%s::%s failed,not find word : [%s] in reference word type dict",
              class_name, "word_type", text.c_str());
  yk_asr_pronunciation_evaluate_error_code_201708271822 = EC_WORD_TYPE_MISSING;
  return WORD_TYPE_NULL;
}

void clamp_span_to_audio(std::size_t& begin, std::size_t& length, std::size_t size) {
  pron_evaluate_server_base::clamp_speech_span(begin, length, size);
  // Samples take two bytes, so an odd length drops its last byte: 3201 becomes 3200. Rounding down
  // after the clamp cannot push the span past the audio's end.
  length &= ~static_cast<std::size_t>(1);
}

}  // namespace yk_asr_pronunciation_evaluate

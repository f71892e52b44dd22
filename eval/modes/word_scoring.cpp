#include "eval/modes/word_scoring.h"

#include "base/logger.h"
#include "eval/modes/sentence_evaluator.h"
#include "eval/pron_eval_param.h"
#include "eval/pron_evaluate_server_base.h"

namespace yk_asr_pronunciation_evaluate {

float word_score_age_scale(float max_value, float min_value, float coefficient) {
  sentence_eval_env env;
  env.score_coefficient = coefficient;
  const float value = sentence_evaluator(env).score_age_scale(max_value, min_value);
  YK_LOG(0, "score_age_scal: max: %.3f min: %.3f score_coefficient:%.3f", max_value, min_value, coefficient);
  return value;
}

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
  float accuracy = sum / static_cast<float>(phones.size());
  YK_RICH_LOG(0, log_source, kName, __LINE__, "Word Score: base: %.3f   normalize: %.3f", accuracy, accuracy);
  if (accuracy > 1.0f) accuracy = 1.0f;
  x.pron_accuracy = accuracy;
  res.pron_accuracy = accuracy;
  res.words.push_back(std::move(x));
  return true;
}

void clamp_span_to_audio(std::size_t& begin, std::size_t& length, std::size_t size) {
  pron_evaluate_server_base::clamp_speech_span(begin, length, size);
  length &= ~static_cast<std::size_t>(1);
}

}  // namespace yk_asr_pronunciation_evaluate

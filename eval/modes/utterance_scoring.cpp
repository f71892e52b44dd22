#include "eval/modes/utterance_scoring.h"

#include <cmath>
#include <cstdio>

#include "base/logger.h"
#include "eval/pron_eval_param.h"
#include "eval/pron_evaluate_server_base.h"

namespace yk_asr_pronunciation_evaluate {

float utterance_age_scale(float coefficient, float max_value, float min_value) {
  // Initialisation refuses fewer than two sections; guard anyway against a division by 0.
  if (asr_param.score_age_section_num < 2) return max_value;
  const float n = static_cast<float>(asr_param.score_age_section_num);
  return ((coefficient - n) * max_value - (coefficient - 1.0f) * min_value) / (1.0f - n);
}

void utterance_fluency(pron_evaluate_server_base& base, YKASR_PronEvalRes& res, bool overall) {
  if (!overall) {
    base.fluency_process_sentence(res, asr_param.fluency_score_word_coefficient,
                                  asr_param.fluency_score_sent_silence_penalty,
                                  asr_param.fluency_score_sent_silence_min_mtm);
    res.pron_fluency = -1.0f;
    return;
  }
  double sum = 0.0;
  int count = 0;
  for (const auto& w : res.words) {
    if (w.tag != WT_MATCH) continue;
    sum += w.pron_fluency;
    ++count;
  }
  res.pron_fluency = count > 0 ? static_cast<float>(sum / count) : -1.0f;
}

void utterance_score_rescale(YKASR_PronEvalRes& res) {
  const float scale = asr_param.score_scale;
  if (res.pron_accuracy >= 0.0f) res.pron_accuracy *= scale;
  for (auto& w : res.words)
    if (w.pron_accuracy >= 0.0f) w.pron_accuracy *= scale;
}

bool utterance_score_matched_word(const word_t& hyp, YK_ASR_PronEval_Word& out, float w, float similarity,
                                  double& phone_sum, int& phone_count) {
  if (hyp.prons.size() != 1 || hyp.prons[0].phones.empty()) return false;
  const std::vector<phone_t>& phones = hyp.prons[0].phones;
  out.mbtm = phones.front().begin_frame * 10;
  out.metm = phones.back().end_frame * 10;
  double word_sum = 0.0;
  for (const phone_t& p : phones) {
    // A phone of no frames counts as one, so no accuracy is NaN or infinite.
    const int frames = p.end_frame - p.begin_frame > 0 ? p.end_frame - p.begin_frame : 1;
    const float x = p.score / static_cast<float>(frames);
    const float value = similarity * (std::atan(w * x) / 1.5707963f);
    YK_LOG(0, "Phone: %d %s %d conf_sum: %.4f conf_frame_avage:%.4f", p.begin_frame, p.name.c_str(), p.end_frame,
           p.score, x);
    word_sum += value;
    YK_ASR_PronEval_Phone phone;
    phone.phone = p.name;
    phone.mbtm = p.begin_frame * 10;
    phone.metm = p.end_frame * 10;
    phone.pron_accuracy = -1.0f;
    phone.tag = WT_MATCH;
    out.phones.push_back(phone);
  }
  phone_sum += word_sum;
  phone_count += static_cast<int>(phones.size());
  const float base = static_cast<float>(word_sum / static_cast<double>(phones.size()));
  out.pron_accuracy = base > 1.0f ? 1.0f : base;
  YK_LOG(0, "Word Score: base: %.3f   normalize: %.3f", base, out.pron_accuracy);
  return true;
}

std::string utterance_phrase_text(const std::vector<std::string>& words) {
  std::string text = " ";
  for (const std::string& w : words) text += w + " ";
  return text;
}

std::string utterance_matched_text(const YKASR_PronEvalRes& res) {
  std::string text = " ";
  for (const auto& w : res.words) text += w.tag == WT_MATCH ? w.word + " " : std::string(" ");
  return text;
}

void utterance_mark_phrase(YKASR_PronEvalRes& res, const std::vector<std::string>& phrase, const char* log_source,
                           const char* name) {
  if (phrase.empty()) return;
  std::size_t i = 0;
  while (i < res.words.size()) {
    std::size_t k = 0;
    while (k < phrase.size() && i + k < res.words.size()) {
      const auto& w = res.words[i + k];
      YK_RICH_LOG(0, log_source, name, __LINE__, "%s, hyp idx: %d word: %s keyword idx: %d word: %s", name,
                  static_cast<int>(i + k), w.word.c_str(), static_cast<int>(k), phrase[k].c_str());
      if (w.tag != WT_MATCH || w.word != phrase[k]) break;
      ++k;
    }
    if (k == phrase.size()) {
      for (std::size_t j = 0; j < k; ++j) res.words[i + j].keyword_tag = 1;
      i += k;
    } else {
      ++i;
    }
  }
}

namespace {
bool same_word(const word_t& a, const word_t& b) {
  if (a.word != b.word || a.prons.size() != b.prons.size()) return false;
  for (std::size_t i = 0; i < a.prons.size(); ++i) {
    const auto& pa = a.prons[i].phones;
    const auto& pb = b.prons[i].phones;
    if (pa.size() != pb.size()) return false;
    for (std::size_t k = 0; k < pa.size(); ++k)
      if (pa[k].name != pb[k].name || pa[k].score != pb[k].score || pa[k].begin_frame != pb[k].begin_frame ||
          pa[k].end_frame != pb[k].end_frame)
        return false;
  }
  return true;
}
}  // namespace

bool utterance_same_words(const std::vector<word_t>& a, const std::vector<word_t>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (!same_word(a[i], b[i])) return false;
  return true;
}

const char* utterance_tag_to_cstr(int tag) {
  switch (tag) {
    case 0: return "WT_MATCH";
    case 1: return "WT_INSERT";
    case 2: return "WT_DELETE";
    case 3: return "WT_SUBSTITUTE";
    default: return "WT_UNKNOW";
  }
}

void utterance_print_score(const YKASR_PronEvalRes& res, const char* title) {
  std::printf("SentID : %d   %s\n", res.sentence_id, title == nullptr ? "" : title);
  for (const auto& w : res.words) std::printf("%s  %s\n", w.word.c_str(), utterance_tag_to_cstr(w.tag));
}

}  // namespace yk_asr_pronunciation_evaluate

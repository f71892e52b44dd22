/*
 * Turns recognised and aligned words into the figures of a pronunciation record and looks for key
 * phrases in it. utterance_score_words rebuilds the record's word list, so it has to run before
 * the steps that read tags and word accuracies: completion, fluency, overall accuracy, reference
 * mapping and key phrase hits. A key phrase is first expanded into its spellings, then searched in
 * the text of the matched words, and the words found are marked. Functions change the record in
 * place and take their limits and weights from asr_param; an accuracy or fluency of -1 means no
 * value.
 */
#include "eval/modes/utterance_scoring.h"

#include <cmath>
#include <cstdio>

#include "base/logger.h"
#include "eval/modes/match_tag.h"
#include "eval/modes/word_type.h"
#include "eval/pron_eval_param.h"
#include "eval/pron_evaluate_server_base.h"

namespace yk_asr_pronunciation_evaluate {

// A straight line through max_value at coefficient 1 and min_value at coefficient n. With n = 4,
// max 5, min 2 and coefficient 2 it gives (-10 - 2) / -3 = 4. Nothing is clamped, so a coefficient
// above n goes past min_value.
float utterance_age_scale(float coefficient, float max_value, float min_value) {
  // Initialisation refuses fewer than two sections; guard anyway against a division by 0.
  if (asr_param.score_age_section_num < 2) return max_value;
  const float n = static_cast<float>(asr_param.score_age_section_num);
  return ((coefficient - n) * max_value - (coefficient - 1.0f) * min_value) / (1.0f - n);
}

// Without overall, the base works on the record's words and the record's own fluency is then set
// to -1. With overall, the base is not called and the values already in the words are averaged:
// matched words with 0.8, -1 and 0.6 give 0.7.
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
    // -1 marks a word the sentence fluency did not reach: no value to average.
    if (w.tag != WT_MATCH || w.pron_fluency < 0.0f) continue;
    sum += w.pron_fluency;
    ++count;
  }
  res.pron_fluency = count > 0 ? static_cast<float>(sum / count) : -1.0f;
}

// Negative values are left alone, so the -1 marker survives the scaling. Each call multiplies
// again, so a record must pass through once.
void utterance_score_rescale(YKASR_PronEvalRes& res) {
  const float scale = asr_param.score_scale;
  if (res.pron_accuracy >= 0.0f) res.pron_accuracy *= scale;
  for (auto& w : res.words)
    if (w.pron_accuracy >= 0.0f) w.pron_accuracy *= scale;
}

// Scores one matched word and adds its phones to the running sums of the utterance. A phone with
// score 10 over 5 frames has x = 2; with w 0.5 and similarity 1 it is worth atan(1) / (pi / 2) =
// 0.5. Returns false, with nothing written, unless the word has exactly one pronunciation and that
// one has phones.
bool utterance_score_matched_word(const word_t& hyp, YK_ASR_PronEval_Word& out, float w, float similarity,
                                  double& phone_sum, int& phone_count) {
  if (hyp.prons.size() != 1 || hyp.prons[0].phones.empty()) return false;
  const std::vector<phone_t>& phones = hyp.prons[0].phones;
  // Frames last 10 ms, so frame 12 becomes 120 ms.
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
    // The phone's value goes only into the sums; the record's phone entry carries no accuracy of
    // its own.
    phone.pron_accuracy = -1.0f;
    phone.tag = WT_MATCH;
    out.phones.push_back(phone);
  }
  phone_sum += word_sum;
  phone_count += static_cast<int>(phones.size());
  const float base = static_cast<float>(word_sum / static_cast<double>(phones.size()));
  // Only the word's accuracy is capped; phone_sum has already taken the uncapped values.
  out.pron_accuracy = base > 1.0f ? 1.0f : base;
  YK_LOG(0, "Word Score: base: %.3f   normalize: %.3f", base, out.pron_accuracy);
  return true;
}

// The record's accuracy is averaged over phones, not words: a word of two phones at 0.9 and a word
// of one phone at 0.3 give 2.1 / 3 = 0.7, not 0.6. Words that are not matches stay in the list
// with times and scores of -1. On a result of 0 the list ends with the word that failed and the
// record's accuracy is still -1.
int utterance_score_words(const std::vector<word_t>& words, YKASR_PronEvalRes& res, int sentence_id, float w,
                          bool word_times, const char* log_source) {
  static const char* const kName = "compute_word_score";
  res.pron_accuracy = -1.0f;
  res.sentence_id = sentence_id;
  res.reftext_id = -1;
  res.words.clear();
  double phone_sum = 0.0;
  int phone_count = 0, scored = 0;
  for (const word_t& e : words) {
    YK_RICH_LOG(0, log_source, kName, __LINE__, "Word: %s  tag: %s", e.word.c_str(), match_tag_to_cstr(e.type));
    YK_ASR_PronEval_Word word;
    word.word = e.word;
    word.mbtm = word.metm = -1;
    word.pron_accuracy = word.pron_fluency = -1.0f;
    word.tag = static_cast<YK_ASR_PronEval_WordTag>(e.type);
    res.words.push_back(word);
    // Taken after the push, since growing the vector can move its elements; the reference is not
    // used beyond this pass of the loop.
    YK_ASR_PronEval_Word& out = res.words.back();
    if (e.type != WT_MATCH) continue;
    if (!utterance_score_matched_word(e, out, w, 1.0f, phone_sum, phone_count)) {
      YK_RICH_LOG(3, log_source, kName, __LINE__, "%s failed, hyp word pron : %s  invalid ", kName,
                  e.to_string().c_str());
      return 0;
    }
    // Clears the word's times only; its phones keep theirs.
    if (!word_times) out.mbtm = out.metm = -1;
    ++scored;
  }
  if (scored > 0 && phone_count > 0) res.pron_accuracy = static_cast<float>(phone_sum / phone_count);
  return 1;
}

// Cuts the newest words from the end: with a delay of 2, five words become three. When no word
// would remain it returns false and leaves hyp as it was.
bool utterance_drop_delay_words(std::vector<word_t>& hyp) {
  const std::size_t delay =
      asr_param.paragrapha_delay_words_num > 0 ? static_cast<std::size_t>(asr_param.paragrapha_delay_words_num) : 0;
  if (hyp.size() <= delay) return false;
  hyp.resize(hyp.size() - delay);
  return true;
}

bool utterance_words_to_score(std::vector<word_t>& hyp, bool middle, const char* log_source) {
  static const char* const kName = "align_asr_result";
  if (hyp.empty()) {
    YK_RICH_LOG(0, log_source, kName, __LINE__, "get res is empty");
    return false;
  }
  // Only intermediate results lose their last words; a final result is scored whole.
  if (middle && !utterance_drop_delay_words(hyp)) return false;
  if (hyp.empty()) {
    YK_RICH_LOG(0, log_source, kName, __LINE__, "ores is empty");
    return false;
  }
  return true;
}

// Matches below the minimum accuracy count in the total but not as correct, and insertions count
// in neither. Three accepted matches, one substitution and one deletion with s 0.5 and d 0 give
// 3.5 / 5 = 0.7. The accuracies are compared as they stand, so the minimum must be on the same
// scale as the record at this point.
void utterance_completion(YKASR_PronEvalRes& res, float s, float d, const char* log_source) {
  int correct = 0, total = 0, subs = 0, dels = 0;
  for (const auto& w : res.words) {
    if (w.tag == WT_MATCH && w.pron_accuracy >= asr_param.word_min_match_pron_score) ++correct;
    if (w.tag == WT_MATCH || w.tag == WT_DELETE || w.tag == WT_SUBSTITUTE) ++total;
    if (w.tag == WT_SUBSTITUTE) ++subs;
    if (w.tag == WT_DELETE) ++dels;
  }
  const float value = static_cast<float>(correct) + s * static_cast<float>(subs) + d * static_cast<float>(dels);
  const float completion = value > 0.0f && total > 0 ? value / static_cast<float>(total) : 0.0f;
  YK_RICH_LOG(0, log_source, "process_completion", __LINE__,
              "rescore: gop: %.4f completion: %.4f  --->> completion: %.4f", res.pron_accuracy, res.pron_completion,
              completion);
  res.pron_completion = completion;
}

// Averages over words, so a short word weighs as much as a long one, unlike the phone average of
// utterance_score_words.
void utterance_overall_accuracy(YKASR_PronEvalRes& res) {
  double sum = 0.0;
  int matched = 0;
  for (const auto& w : res.words) {
    if (w.tag != WT_MATCH) continue;
    sum += w.pron_accuracy;
    ++matched;
  }
  if (matched > 0) {
    res.pron_accuracy = static_cast<float>(sum / matched);
  } else {
    res.pron_accuracy = 0.0f;
    // Substitutions or deletions alone can earn a completion in utterance_completion; without a
    // match that value is dropped. Running the completion afterwards would bring it back.
    res.pron_completion = 0.0f;
  }
}

void utterance_settle_empty(YKASR_PronEvalRes& res) {
  if (!res.words.empty()) return;
  res.pron_accuracy = 0.0f;
  res.pron_fluency = -1.0f;
  res.pron_completion = 0.0f;
  res.sentence_id = -1;
  res.reftext_id = -1;
  res.score = 0.0f;
}

// Counts first, so a mismatch leaves each rword untouched instead of shifting keys onto the wrong
// words. An inserted word takes its own text and uses up no reference: match, insert, match needs
// two references.
void utterance_map_reference(YKASR_PronEvalRes& res, const std::vector<word_t>& refs, const char* log_source) {
  static const char* const kName = "process_word_reference_map";
  std::size_t valid = 0;
  for (const auto& w : res.words)
    if (w.tag != WT_INSERT) ++valid;
  if (valid != refs.size()) {
    YK_RICH_LOG(3, log_source, kName, __LINE__, "%s failed, result valid word num %d != reference word num:%u", kName,
                static_cast<int>(valid), static_cast<unsigned>(refs.size()));
    return;
  }
  std::size_t k = 0;
  for (auto& w : res.words) {
    if (w.tag == WT_INSERT)
      w.rword = w.word;
    else if (k < refs.size())
      w.rword = refs[k++].key;
  }
}

namespace {

// A placeholder (a word of no text) stands for each of its alternatives in turn.
bool phrase_spellings(const std::vector<word_t>& tokens, key_phrase& phrase) {
  // Starts with one empty spelling, so the first token has something to extend. The tokens a, {b,
  // c}, d end as "a b d" and "a c d"; the phone names of an alternative are its words.
  phrase.assign(1, {});
  const int groups_limit = asr_param.candidate_refs_group_num;
  const int spellings_limit = asr_param.dyn_net_max_dyn_net_pron_num;
  // A limit of zero or less refuses phrases that hold a placeholder, while phrases without one
  // still pass.
  const std::size_t max_groups = groups_limit > 0 ? static_cast<std::size_t>(groups_limit) : 0;
  // Checked below by division, so the product cannot overflow: with a limit of 100, 20 spellings
  // and 6 alternatives, 100 / 6 = 16 is less than 20 and the phrase is refused.
  const std::size_t max_spellings =
      spellings_limit > 0 ? static_cast<std::size_t>(spellings_limit) : 0;
  std::size_t groups = 0;
  for (const word_t& w : tokens) {
    if (w.type != WORD_TYPE_CANDIDATE_GROUP) {
      for (auto& s : phrase) s.push_back(w.word);
      continue;
    }
    // Counted before expanding: alternatives multiply the spellings.
    if (++groups > max_groups || w.prons.empty() ||
        phrase.size() > max_spellings / w.prons.size()) {
      // Leaves no half-built spellings behind for the caller.
      phrase.clear();
      return false;
    }
    key_phrase next;
    for (const auto& s : phrase) {
      for (const pron_t& alt : w.prons) {
        std::vector<std::string> extended = s;
        for (const phone_t& p : alt.phones) extended.push_back(p.name);
        next.push_back(std::move(extended));
      }
    }
    phrase = std::move(next);
  }
  return true;
}

}  // namespace

// False tells the caller to skip the phrase. A failed preprocessing or an empty token list leaves
// phrase unchanged; too many candidates leave it empty.
bool utterance_read_key_phrase(pron_evaluate_server_base& base, const std::string& piece, int text_id,
                               key_phrase& phrase, const char* log_source, const char* name) {
  std::vector<word_t> tokens;
  if (base.preprocess_reference_text(piece.data(), piece.size(), tokens, text_id) == 0) {
    YK_RICH_LOG(3, log_source, name, __LINE__, "preprocess_reference_text failed,skip this phrase . input str: %s",
                piece.c_str());
    return false;
  }
  if (tokens.empty()) return false;
  if (!phrase_spellings(tokens, phrase)) {
    YK_RICH_LOG(3, log_source, name, __LINE__, "too many candidate words, skip this phrase . input str: %s",
                piece.c_str());
    return false;
  }
  return true;
}

// Two spellings come out as "a b / a c ", and without the trailing blank as "a b / a c".
std::string utterance_phrase_words(const key_phrase& phrase, bool trailing_blank) {
  std::string joined;
  for (const auto& spelling : phrase) {
    if (!joined.empty()) joined += "/ ";
    for (const std::string& w : spelling) joined += w + " ";
  }
  if (!trailing_blank && !joined.empty()) joined.pop_back();
  return joined;
}

std::string utterance_phrase_log_text(const key_phrase& phrase) {
  std::string text;
  for (const auto& s : phrase) text += (text.empty() ? "" : "/") + utterance_phrase_text(s);
  return text;
}

// Both texts have blanks around their words, so "art" is not found inside "start". An empty
// spelling is passed over, as its text would be a lone blank that occurs in any record.
bool utterance_phrase_found(const std::string& text, const key_phrase& phrase) {
  for (const auto& s : phrase)
    if (!s.empty() && text.find(utterance_phrase_text(s)) != std::string::npos) return true;
  return false;
}

// keyword_hits gets one entry per phrase in the order given, 1 for found and 0 for not. One
// spelling is enough for a hit, after which the occurrences of each spelling are marked.
void utterance_key_phrase_hits(YKASR_PronEvalRes& res, const std::vector<key_phrase>& phrases,
                               const char* log_source, const char* name) {
  res.keyword_hits.assign(phrases.size(), 0.0f);
  const std::string text = utterance_matched_text(res);
  for (std::size_t p = 0; p < phrases.size(); ++p) {
    if (!utterance_phrase_found(text, phrases[p])) continue;
    res.keyword_hits[p] = 1.0f;
    YK_RICH_LOG(0, log_source, name, __LINE__, "%s, find key phrase: %s", name,
                utterance_phrase_log_text(phrases[p]).c_str());
    for (const auto& s : phrases[p]) utterance_mark_phrase(res, s, log_source, name);
  }
}

// Hands out a pointer into results, valid only until that vector is changed or destroyed. An empty
// vector gives null and 0, and either output may be omitted.
int utterance_lend_results(const std::vector<YKASR_PronEvalRes>& results, const YKASR_PronEvalRes** records,
                           std::size_t* count) {
  if (records != nullptr) *records = results.empty() ? nullptr : results.data();
  if (count != nullptr) *count = results.size();
  return 1;
}

std::string utterance_phrase_text(const std::vector<std::string>& words) {
  std::string text = " ";
  for (const std::string& w : words) text += w + " ";
  return text;
}

// A word that is not a match leaves an extra blank: match a, insertion, match b gives " a  b ", in
// which " a b " does not occur. A phrase therefore cannot be found across an unmatched word.
std::string utterance_matched_text(const YKASR_PronEvalRes& res) {
  std::string text = " ";
  for (const auto& w : res.words) text += w.tag == WT_MATCH ? w.word + " " : std::string(" ");
  return text;
}

void utterance_mark_phrase(YKASR_PronEvalRes& res, const std::vector<std::string>& phrase, const char* log_source,
                           const char* name) {
  // An empty phrase would count as complete at once with k = 0, and i would never advance.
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
      // Jumps past the marked words, so occurrences do not overlap: "a a" in "a a a" marks the
      // first two words only.
      i += k;
    } else {
      ++i;
    }
  }
}

namespace {
// Scores are compared exactly, without a tolerance. The words' type and key are not compared, so
// words that differ only there count as the same.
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

// The cases are literal numbers and have to follow the WT_ values if those ever change.
const char* utterance_tag_to_cstr(int tag) {
  switch (tag) {
    case 0: return "WT_MATCH";
    case 1: return "WT_INSERT";
    case 2: return "WT_DELETE";
    case 3: return "WT_SUBSTITUTE";
    default: return "WT_UNKNOW";
  }
}

// Prints to standard output, not to the log.
void utterance_print_score(const YKASR_PronEvalRes& res, const char* title) {
  std::printf("SentID : %d   %s\n", res.sentence_id, title == nullptr ? "" : title);
  for (const auto& w : res.words) std::printf("%s  %s\n", w.word.c_str(), utterance_tag_to_cstr(w.tag));
}

}  // namespace yk_asr_pronunciation_evaluate

/*
 * Compares recognised words with a reference text and turns the result into scores for phones,
 * words and the sentence. align_text tags the word pairs; fine_pron_evalluate uses the tags to
 * decide whether the recognition can be scored as it is or a corrected word sequence must be
 * force-aligned first. align_result then hands the aligned pronunciations to the tagged list and
 * process_score fills the record, after which completion and scaling can follow. References,
 * hypotheses and tags travel as parallel lists, and an index means the same pair in all three. The
 * free functions at the end prepare the decoder, check reference tokens and fetch the recognition.
 */
#include "eval/modes/sentence_evaluator.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "base/decimal.h"
#include "base/logger.h"
#include "base/str_util.h"
#include "eval/error_code.h"
#include "eval/modes/match_tag.h"
#include "eval/modes/mode_table.h"
#include "eval/modes/mode_util.h"
#include "eval/pron_eval_param.h"
#include "eval/modes/speech_intake.h"
#include "eval/pron_evaluate_server_base.h"
#include "eval/modes/word_type.h"
#include "text/chinese_comparer.h"
#include "text/edit_distance.h"
#include "text/english_comparer.h"

namespace yk_asr_pronunciation_evaluate {

using yk_asr_txt_pron_eval::EditDistance;
using yk_asr_txt_pron_eval::MatchStatus;

#define EVAL_LOG(level, ...) YK_RICH_LOG(level, m_env.log_source, __FUNCTION__, __LINE__, __VA_ARGS__)

namespace {

constexpr int kOovType = 1033;
constexpr int kG2pType = 102;
// word_type returns this when there is no type table or the text is not in it, so an unknown text
// is treated as neither kOovType nor kG2pType.
constexpr int kNullType = 105;

bool is_english() { return asr_param.eval_lang_type == 0; }

// Tags from the aligner's statuses; false at an unclassified one.
bool to_tags(const std::vector<MatchStatus>& statuses, std::vector<int>& tags) {
  tags.assign(statuses.size(), WT_MATCH);
  bool ok = true;
  for (std::size_t i = 0; i < statuses.size(); ++i) {
    tags[i] = match_status_to_tag(statuses[i]);
    if (tags[i] == k_unclassified_match_tag) ok = false;
  }
  return ok;
}

// The s, d and i weights of "sentence_mode.completion.coef_sdi"; all 0 unless three.
void completion_weights(float& s, float& d, float& i) {
  s = d = i = 0.0f;
  std::vector<std::string> parts;
  base_tools::str_util::split(asr_param.sentence_mode_completion_coef_sdi, parts, "-");
  if (parts.size() == 3) {
    s = static_cast<float>(base_tools::read_double(parts[0].c_str()));
    d = static_cast<float>(base_tools::read_double(parts[1].c_str()));
    i = static_cast<float>(base_tools::read_double(parts[2].c_str()));
  } else {
    YK_LOG(2, "asr_param.sentence_mode_completion_coef_sdi : %s  : invalid completion using default coef 0-0-0",
           asr_param.sentence_mode_completion_coef_sdi.c_str());
  }
  YK_LOG(0, "completion s-d-i: %.3f-%.3f-%.3f", s, d, i);
}

float completion_of(float m, float d, float s) {
  float ws = 0.0f, wd = 0.0f, wi = 0.0f;
  completion_weights(ws, wd, wi);
  // Deleted and substituted words stay in the denominator and earn just their weight. With 8
  // matches, 1 deletion, 1 substitution and weights of 0 the result is 8 / 10 = 0.8; a
  // substitution weight of 0.5 makes it 0.85. The test below gives 0 when there are no reference
  // words or the weights pull the sum to 0 or less.
  const float value = m + wd * d + ws * s;
  const float ref = m + d + s;
  return value > 0.0f && ref > 0.0f ? value / ref : 0.0f;
}

// align_result and compute_word_score read prons[0] and its first and last phone after this test.
bool has_one_pron(const word_t& w) { return w.prons.size() == 1 && !w.prons[0].phones.empty(); }

// Position of the last '_' of a GBK text that is a character of its own: the trail byte
// of a double-byte character may be 0x5F too, and cutting there leaves a lone lead byte.
std::size_t last_whole_underscore(const std::string& text) {
  std::size_t found = std::string::npos;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // In the bytes 0x81 0x5F 0x5F the first 0x5F is skipped together with its lead byte, so the
    // result is 2.
    if (static_cast<unsigned char>(text[i]) >= 0x80)
      ++i;
    else if (text[i] == '_')
      found = i;
  }
  return found;
}

}  // namespace

std::string join_word_texts(const std::vector<word_t>& words) {
  std::string out;
  for (const word_t& w : words) out += w.word + " ";
  return out;
}

int sentence_evaluator::word_type(const std::string& text) const {
  if (m_env.word_types == nullptr) return kNullType;
  auto it = m_env.word_types->find(text);
  return it == m_env.word_types->end() ? kNullType : it->second;
}

bool sentence_evaluator::align_text(const std::vector<word_t>& ref, const std::vector<word_t>& hyp,
                                    std::vector<std::string>& refs, std::vector<std::string>& hyps,
                                    std::vector<int>& tags, float* similarity) {
  const auto comp = is_english() ? yk_asr_txt_pron_eval::English_Comparer::Instance()->Comp2()
                                 : yk_asr_txt_pron_eval::Chinese_Comparer::Instance()->Comp2();
  std::vector<MatchStatus> statuses;
  const float total = EditDistance::Instance()->Process(ref, hyp, &refs, &hyps, &statuses, comp);
  // Divides by the number of aligned pairs, not of reference words, and gives 0 for an empty
  // alignment instead of dividing by zero. It is written before the tags are checked, so it is set
  // even when the function returns false.
  if (similarity != nullptr) *similarity = statuses.empty() ? 0.0f : total / static_cast<float>(statuses.size());
  if (!to_tags(statuses, tags)) {
    YK_LOG(3, "%s::%s failed ,unknow edit distance result tag", m_env.class_name, "align_text");
    return false;
  }
  return true;
}

bool sentence_evaluator::align_text(const std::vector<std::string>& ref, const std::vector<std::string>& hyp,
                                    std::vector<std::string>& refs, std::vector<std::string>& hyps,
                                    std::vector<int>& tags) {
  const auto comp = is_english() ? yk_asr_txt_pron_eval::English_Comparer::Instance()->Comp()
                                 : yk_asr_txt_pron_eval::Chinese_Comparer::Instance()->Comp();
  std::vector<MatchStatus> statuses;
  EditDistance::Instance()->Process2(ref, hyp, &refs, &hyps, &statuses, comp);
  if (!to_tags(statuses, tags)) {
    YK_LOG(3, "%s::%s failed ,unknow edit distance result tag", m_env.class_name, "align_text");
    return false;
  }
  return true;
}

void sentence_evaluator::repair_spelling(std::vector<std::string>& refs, const std::vector<std::string>& hyps,
                                         const std::vector<int>& tags, std::vector<std::string*> ref_texts) {
  // j counts reference words and moves on at tags that use one up, so an insertion does not shift
  // it. With the tags match, insert, match, the third pair belongs to ref_texts[1]. A null pointer
  // in ref_texts is skipped, while refs is still corrected.
  std::size_t j = 0;
  for (std::size_t k = 0; k < tags.size() && k < refs.size() && k < hyps.size(); ++k) {
    if (tags[k] == WT_MATCH && refs[k] != hyps[k]) {
      EVAL_LOG(0, "txt align ref word:%s  != hyp word: %s, because pron is same", refs[k].c_str(), hyps[k].c_str());
      refs[k] = hyps[k];
      if (j < ref_texts.size() && ref_texts[j] != nullptr) *ref_texts[j] = hyps[k];
    }
    if (tags[k] == WT_MATCH || tags[k] == WT_DELETE || tags[k] == WT_SUBSTITUTE) ++j;
  }
}

bool sentence_evaluator::set_align_reference(std::vector<std::string>& refs, std::vector<int>& tags,
                                             std::vector<word_t>& list) {
  // Each tag goes into the type field of its word, where align_result and compute_word_score read
  // it. Lists of unequal length are refused with list untouched; empty input empties list and
  // returns false as well, so callers treat an empty reference as a failure.
  if (refs.size() != tags.size()) {
    YK_LOG(3, "%s::%s failed invalid input param: %zu %zu,", m_env.class_name, "set_align_reference", refs.size(),
           tags.size());
    return false;
  }
  list.clear();
  for (std::size_t i = 0; i < refs.size(); ++i) {
    word_t w;
    w.word = refs[i];
    w.type = tags[i];
    list.push_back(std::move(w));
  }
  return !list.empty();
}

bool sentence_evaluator::set_align_reference(std::vector<std::string>& texts, std::vector<word_t>& list) {
  std::vector<int> tags(texts.size(), WT_MATCH);
  return set_align_reference(texts, tags, list);
}

bool sentence_evaluator::align_result(const std::vector<word_t>& hyp, std::vector<word_t>& list, bool confirming) {
  // The list has to use up the recognised words one for one. A deleted entry takes none, except
  // when confirming: there a deleted word that is not kOovType was put into the alignment by
  // matchs_to_reference and takes one. For match, delete, match that means two recognised words
  // normally and three when confirming. Comparing the counts before the second loop keeps hyp[j++]
  // in range.
  std::size_t consuming = 0;
  for (const word_t& e : list)
    if (e.type != WT_DELETE || (confirming && word_type(e.word) != kOovType)) ++consuming;
  for (const word_t& h : hyp) {
    if (!has_one_pron(h)) {
      EVAL_LOG(3, "%s failed, hyp word pron : %s  invalid ", "align_result", h.to_string().c_str());
      return false;
    }
  }
  for (const word_t& e : list) EVAL_LOG(0, "AlignResult: AlignRef:%s   %d ", e.word.c_str(), e.type);
  for (const word_t& h : hyp) EVAL_LOG(0, "AlignResult: Hypres: %s   %d ", h.word.c_str(), h.type);
  if (consuming != hyp.size()) {
    EVAL_LOG(3, "%s failed, align word size: %zu != decoder output words size: %zu", "align_result", consuming,
             hyp.size());
    return false;
  }
  std::size_t j = 0;
  for (word_t& e : list) {
    const int type = word_type(e.word);
    switch (e.type) {
      case WT_MATCH:
        // Equal counts can still hide a shifted alignment, so a matched word must also have the
        // same text. A failure here leaves the entries before it already filled in.
        if (e.word != hyp[j].word) {
          EVAL_LOG(3, "%s failed: allign word : %s != hyp_words word: %s", "align_result", e.word.c_str(),
                   hyp[j].word.c_str());
          return false;
        }
        e.prons = hyp[j++].prons;
        break;
      case WT_INSERT:
        e.prons = hyp[j++].prons;
        // compute_word_score gives phones and an accuracy to matches alone, so the insertion is
        // relabelled to get a score. confirm_matchs does this on a local list and keeps the real
        // tag in its own tags.
        if (confirming) e.type = WT_MATCH;
        break;
      case WT_SUBSTITUTE:
        if (type == kOovType) e.type = WT_OOV;
        e.prons = hyp[j++].prons;
        break;
      case WT_DELETE:
        // Outside confirming, a deleted word stays without a pronunciation and takes no recognised
        // word. When confirming it becomes a match for the same reason as an insertion, so that
        // its score can show whether it was spoken.
        if (!confirming) {
          if (type == kOovType) e.type = WT_OOV;
        } else if (type != kOovType) {
          e.type = WT_MATCH;
          e.prons = hyp[j++].prons;
        }
        break;
      default:
        break;
    }
  }
  return true;
}

bool sentence_evaluator::matchs_to_reference(std::vector<std::string>& refs, std::vector<std::string>& hyps,
                                             std::vector<int>& tags, std::vector<std::string>& sequence,
                                             bool keep_deleted) {
  // Builds the words to align against the audio: what was recognised for insertions and
  // substitutions, the reference for matches. For references a, b, c tagged match, delete, match
  // the sequence is a, c, or a, b, c with keep_deleted. The kOovType exception must stay the same
  // as in align_result, or the word counts there no longer agree.
  sequence.clear();
  for (std::size_t i = 0; i < tags.size() && i < refs.size() && i < hyps.size(); ++i) {
    switch (tags[i]) {
      case WT_INSERT:
      case WT_SUBSTITUTE:
        sequence.push_back(hyps[i]);
        break;
      case WT_MATCH:
        sequence.push_back(refs[i]);
        break;
      case WT_DELETE:
        if (keep_deleted && word_type(refs[i]) != kOovType) sequence.push_back(refs[i]);
        break;
      default:
        EVAL_LOG(3, "%s failed,invalid match tag: %d", "matchs_to_reference", tags[i]);
        return false;
    }
  }
  return true;
}

bool sentence_evaluator::revise_matchs(std::vector<std::string>& refs, std::vector<std::string>& hyps,
                                       std::vector<int>& tags, bool& changed) {
  EVAL_LOG(0, "base RHM:");
  for (std::size_t i = 0; i < tags.size(); ++i)
    EVAL_LOG(0, "R:%s H:%s  M:%d", refs[i].c_str(), hyps[i].c_str(), tags[i]);
  // Turns a substitution into a match when the reference word is not kOovType, so that the next
  // alignment puts the reference word itself against the audio and its score shows how well it was
  // said. Reference "cat" recognised as "cap" becomes "cat" on both sides. refs and hyps are
  // indexed by the length of tags and must not be shorter.
  changed = false;
  for (std::size_t i = 0; i < tags.size(); ++i) {
    switch (tags[i]) {
      case WT_SUBSTITUTE:
        if (word_type(refs[i]) != kOovType) {
          tags[i] = WT_MATCH;
          hyps[i] = refs[i];
          changed = true;
        }
        break;
      case WT_INSERT:
      case WT_DELETE:
      case WT_MATCH:
        break;
      default:
        EVAL_LOG(3, "%s failed,invalid match tag: %d", "revise_matchs", tags[i]);
        return false;
    }
  }
  EVAL_LOG(0, "revised RHM:");
  for (std::size_t i = 0; i < tags.size(); ++i)
    EVAL_LOG(0, "R:%s H:%s  M:%d", refs[i].c_str(), hyps[i].c_str(), tags[i]);
  return true;
}

bool sentence_evaluator::confirm_matchs(std::vector<std::string>& refs, std::vector<std::string>& hyps,
                                        std::vector<int>& tags, const std::vector<word_t>& aligned_words,
                                        bool& changed) {
  // Decides by score which extra and missing words are real. The local list is aligned in
  // confirming mode, so inserted and deleted words are scored like matches, while tags still says
  // what each one was. A deleted word that scores well enough becomes a match, and an insertion
  // that scores too low or is too short leaves all three lists. The lists are not edited before
  // the last early return, so after a failure they are as the caller passed them.
  changed = false;
  if (refs.size() != tags.size() || hyps.size() != tags.size()) {
    EVAL_LOG(3, "%s failed,set_align_reference failed ", "confirm_matchs");
    return false;
  }
  std::vector<word_t> local;
  if (!set_align_reference(refs, tags, local)) {
    EVAL_LOG(3, "%s failed,set_align_reference failed ", "confirm_matchs");
    return false;
  }
  if (!align_result(aligned_words, local, true)) {
    EVAL_LOG(3, "%s failed,align_result failed ", "confirm_matchs");
    return false;
  }
  YKASR_PronEvalRes scored;
  const float weight =
      score_age_scale(asr_param.score_sentence_normalize_max_w, asr_param.score_sentence_normalize_min_w);
  // Adds one scored word per entry of local, so index i means the same word in scored.words and in
  // tags. The frame offset is 0 because the times are not used here.
  if (!compute_word_score(local, scored, 0, weight)) return false;
  std::vector<bool> remove(tags.size(), false);
  // Before the first and after the last reference word the free recognition also names
  // breath and the recording's own start and end, so an extra word there must be clearer.
  std::size_t first_ref = tags.size(), last_ref = 0;
  for (std::size_t i = 0; i < tags.size(); ++i) {
    if (tags[i] == WT_INSERT) continue;
    first_ref = std::min(first_ref, i);
    last_ref = i;
  }
  for (std::size_t i = 0; i < tags.size() && i < scored.words.size(); ++i) {
    const float accuracy = scored.words[i].pron_accuracy;
    if (tags[i] == WT_DELETE && word_type(refs[i]) != kOovType) {
      if (accuracy >= asr_param.word_delete_threshold) {
        EVAL_LOG(0, "revert delete [%s] %.3f %.3f", refs[i].c_str(), accuracy, asr_param.word_delete_threshold);
        tags[i] = WT_MATCH;
        hyps[i] = refs[i];
        changed = true;
      }
    } else if (tags[i] == WT_INSERT) {
      // A one-phone "word" is mostly a hesitation sound the free recognition named.
      const std::size_t phones = i < local.size() && has_one_pron(local[i]) ? local[i].prons[0].phones.size() : 0;
      const bool edge = first_ref == tags.size() || i < first_ref || i > last_ref;
      // Taking the larger value means the edge setting can raise the bar but not lower it. With
      // 0.3 and 0.5, an extra word at 0.4 stays between reference words and is removed before the
      // first or after the last one. An accuracy equal to the threshold is kept.
      const float threshold = edge ? std::max(asr_param.word_insert_threshold, asr_param.word_insert_edge_threshold)
                                   : asr_param.word_insert_threshold;
      if (threshold > accuracy ||
          static_cast<long long>(phones) < asr_param.word_insert_min_phones) {
        EVAL_LOG(0, "remove insert [%s] %.3f %.3f phones %zu", hyps[i].c_str(), accuracy, threshold, phones);
        remove[i] = true;
        changed = true;
      }
    }
  }
  // Closes the gaps in place. kept is never ahead of i, so no entry is overwritten before it has
  // been read, and the three lists stay parallel.
  std::size_t kept = 0;
  for (std::size_t i = 0; i < tags.size(); ++i) {
    if (remove[i]) continue;
    refs[kept] = refs[i];
    hyps[kept] = hyps[i];
    tags[kept] = tags[i];
    ++kept;
  }
  refs.resize(kept);
  hyps.resize(kept);
  tags.resize(kept);
  EVAL_LOG(0, "confirm match : final match status");
  for (std::size_t i = 0; i < tags.size(); ++i)
    EVAL_LOG(0, "ref: %s, hyp: %s, status: %d", refs[i].c_str(), hyps[i].c_str(), tags[i]);
  return true;
}

bool sentence_evaluator::simple_pron_evalluate(std::vector<std::string> refs, std::vector<int> tags,
                                               const std::vector<word_t>& hyp, std::vector<word_t>& list,
                                               YKASR_PronEvalRes& record) {
  EVAL_LOG(0, "sentence process simple pron evalluation");
  // Scores the recognition with the tags as given, without a second alignment, so hyp must hold
  // one word for each tag that is not a deletion.
  if (!set_align_reference(refs, tags, list)) return false;
  if (!align_result(hyp, list, false)) {
    EVAL_LOG(3, "%s failed, call align_result failed", "simple_pron_evalluate");
    return false;
  }
  return process_score(list, record);
}

void sentence_evaluator::keep_pron_paths_within(std::vector<word_t>& words, std::uint64_t cap) {
  // Each round multiplies the pronunciation counts and, while the product is over the cap, drops
  // the last pronunciation of the word that has the most; among equals the later word loses.
  // Counts 2, 3, 2 with a cap of 6 go from 12 to 2, 2, 2 = 8 and then to 2, 2, 1 = 4. Words with a
  // single pronunciation are not touched, so the loop also ends when no word has more than one,
  // even if the product is still over the cap.
  for (;;) {
    std::uint64_t product = 1;
    std::size_t widest = words.size();
    for (std::size_t i = 0; i < words.size(); ++i) {
      const std::uint64_t n = words[i].prons.size();
      if (n > 1 && (widest == words.size() || n >= words[widest].prons.size())) widest = i;
      // Stops at UINT64_MAX on overflow; a wrapped product could come out small and pass the cap.
      product = n != 0 && product > UINT64_MAX / n ? UINT64_MAX : product * n;
    }
    if (product <= cap || widest == words.size()) return;
    words[widest].prons.pop_back();
  }
}

bool sentence_evaluator::force_align(std::vector<std::string>& sequence, std::vector<word_t>& out) {
  if (m_env.decode_count != nullptr) ++*m_env.decode_count;
  static const std::vector<word_t> kNone;
  std::vector<word_t> words(sequence.size());
  for (std::size_t i = 0; i < sequence.size(); ++i) words[i].word = sequence[i];
  if (m_env.base->process_w2p(words, m_env.ref_words != nullptr ? *m_env.ref_words : kNone) == 0) {
    EVAL_LOG(3, "%s failed , process_w2p failed", "force_align");
    return false;
  }
  const int cap = asr_param.dyn_net_max_dyn_net_pron_num;
  // A negative setting is passed as 0, because the cast alone would make it a huge cap. A cap of 0
  // brings words with several pronunciations down to one.
  keep_pron_paths_within(words, cap < 0 ? 0 : static_cast<std::uint64_t>(cap));
  return m_env.base->asr_force_align(m_env.channel, words, out, nullptr, 0) == 1;
}

// Returns false in every case so that callers can log and leave in one statement. With code false,
// the error code set earlier is left alone.
bool sentence_evaluator::fail(const char* what, bool code) {
  EVAL_LOG(3, "%s failed, call %s failed", "fine_pron_evalluate", what);
  if (code) set_error_code(EC_GENERIC, false);
  return false;
}

bool sentence_evaluator::fine_pron_evalluate(std::vector<std::string> refs, std::vector<std::string> hyps,
                                             std::vector<int> tags, const std::vector<word_t>& hyp,
                                             std::vector<word_t>& list, YKASR_PronEvalRes& record) {
  EVAL_LOG(0, "sentence process fine pron evalluation");
  // The tags choose the route. With matches alone, hyp is scored directly. With insertions as the
  // one difference, they are confirmed on hyp, and a new alignment is made if one is dropped.
  // Otherwise substitutions are turned into matches, that sequence is aligned with the deleted
  // words put back, and the scores confirm or reject the rest. Whichever route is taken, the
  // alignment used for scoring must contain exactly the words that the final tags name, or
  // align_result refuses it.
  bool has_s = false, has_i = false, has_d = false;
  int first_inserts = 0;
  for (int t : tags) {
    has_s = has_s || t == WT_SUBSTITUTE;
    has_d = has_d || t == WT_DELETE;
    if (t == WT_INSERT) {
      has_i = true;
      ++first_inserts;
    }
  }
  m_env.base->print_matchs(refs, hyps, tags);

  if (!has_s && !has_i && !has_d) {
    EVAL_LOG(0, "MatchMod: M+");
    list.clear();
    std::vector<std::string> texts;
    // The list is built from ref_words and not from refs. Without ref_words it stays empty, which
    // set_align_reference reports as a failure.
    if (m_env.ref_words != nullptr)
      for (const word_t& w : *m_env.ref_words) texts.push_back(w.word);
    if (!set_align_reference(texts, list)) {
      yk_asr_pronunciation_evaluate_error_code_201708271822 = EC_GENERIC;
      return fail("set_align_reference", false);
    }
    if (!align_result(hyp, list, false)) {
      yk_asr_pronunciation_evaluate_error_code_201708271822 = EC_GENERIC;
      return fail("align_result", false);
    }
    EVAL_LOG(0, "DecodeNum 1");
    return process_score(list, record);
  }

  std::vector<std::string> sequence;
  std::vector<word_t> first, second;
  bool changed = false;
  if (has_i && !has_s && !has_d) {
    EVAL_LOG(0, "MatchMod: I+M*");
    list.clear();
    if (!confirm_matchs(refs, hyps, tags, hyp, changed)) return fail("confirm_matchs", true);
    if (!set_align_reference(refs, tags, list)) return fail("set_align_reference", true);
    // There are no deletions on this route, so a change means that an insertion was dropped. hyp
    // then has a word too many: for match, insert, match reduced to two matches it still holds
    // three words, and align_result would fail on the count. The shorter sequence is therefore
    // aligned again.
    if (!changed) {
      if (!align_result(hyp, list, false)) return fail("align_result", true);
      EVAL_LOG(0, "DecodeNum 1");
    } else {
      if (!matchs_to_reference(refs, hyps, tags, sequence, false)) return fail("matchs_to_reference", true);
      if (!force_align(sequence, first)) return fail("asr_force_align", true);
      if (!align_result(first, list, false)) return fail("align_result", true);
      EVAL_LOG(0, "DecodeNum 2");
    }
    return process_score(list, record);
  }

  EVAL_LOG(0, "MatchMod: [S|D]+I*M*");
  if (!revise_matchs(refs, hyps, tags, changed)) return fail("revise_matchs", true);
  // The result needs no test, because revise_matchs has just rejected tags that are not handled
  // there. Deleted words are kept in the sequence since confirm_matchs expects an aligned word for
  // each of them that is not kOovType.
  matchs_to_reference(refs, hyps, tags, sequence, true);
  if (!force_align(sequence, first)) return fail("asr_force_align", true);
  bool confirmed_change = false;
  // When confirming fails, the tags are still those left by revise_matchs. The deleted words are
  // then taken as really missing: the sequence is built without them, aligned once more and
  // scored.
  if (!confirm_matchs(refs, hyps, tags, first, confirmed_change)) {
    matchs_to_reference(refs, hyps, tags, sequence, false);
    if (!force_align(sequence, second)) return fail("asr_force_align", false);
    if (!set_align_reference(refs, tags, list)) return fail("set_align_reference", true);
    if (!align_result(second, list, false)) return fail("align_result", true);
    return process_score(list, record);
  }
  changed = changed || confirmed_change;

  bool use_first = false;
  if (has_s && !has_d) {
    EVAL_LOG(0, "MatchMod: S+I*M*");
    // changed also covers substitutions rewritten by revise_matchs, so the first alignment is
    // reused on this route just when neither step altered the lists.
    if (!changed) {
      EVAL_LOG(0, "I/D is confirmed");
      use_first = true;
    }
  } else {
    EVAL_LOG(0, "MatchMod: D+S*I*M*");
    int deletes = 0, inserts = 0;
    for (int t : tags) {
      if (t == WT_DELETE) ++deletes;
      if (t == WT_INSERT) ++inserts;
    }
    EVAL_LOG(0, "cur_i_num:%d match_i_mum:%d", inserts, first_inserts);
    // The first alignment contained the deleted words and the insertions. If no deletion is left
    // and the number of insertions is as before, the final words are the ones already aligned.
    // Tags match, delete, insert that become match, match, insert are such a case. A deletion that
    // stays or an insertion that went needs another alignment.
    if (changed && deletes == 0 && inserts == first_inserts) {
      EVAL_LOG(0, "All Delete is not confirmed and All insert is confirmed");
      use_first = true;
    } else {
      EVAL_LOG(0, "D+S*I*M* other");
    }
  }
  list.clear();
  if (use_first) {
    if (!set_align_reference(refs, tags, list)) return fail("set_align_reference", true);
    if (!align_result(first, list, false)) return fail("align_result", true);
    EVAL_LOG(0, "DecodeNum 2");
  } else {
    if (!matchs_to_reference(refs, hyps, tags, sequence, false)) return fail("matchs_to_reference", true);
    if (!force_align(sequence, second)) return fail("asr_force_align", true);
    if (!set_align_reference(refs, tags, list)) return fail("set_align_reference", true);
    if (!align_result(second, list, false)) return fail("align_result", true);
    EVAL_LOG(0, "DecodeNum 3");
  }
  return process_score(list, record);
}

float sentence_evaluator::score_age_scale(float max_value, float min_value) const {
  const float n = static_cast<float>(asr_param.score_age_section_num);
  // Initialisation refuses fewer than two sections; guard anyway against a division by 0.
  if (asr_param.score_age_section_num < 2) return max_value;
  const float k = m_env.score_coefficient;
  // A straight line over the score coefficient: at 1 it gives max_value and at n it gives
  // min_value. With n = 4, a maximum of 4 and a minimum of 1, a coefficient of 2 gives (-2 * 4 - 1
  // * 1) / -3 = 3. Coefficients outside 1 to n are not clamped.
  return ((k - n) * max_value - (k - 1.0f) * min_value) / (1.0f - n);
}

float sentence_evaluator::score_normalize(float x, float weight) {
  // The divisor is half of pi, so the result lies between -1 and 1 and keeps the sign of x. An x
  // of 1 with weight 1 gives 0.5, and a larger weight brings positive values closer to 1.
  return std::atan(weight * x) / 1.5707963f;
}

float sentence_evaluator::phone_frame_average(const phone_t& phone) {
  // The score is taken as a sum over frames, so 12 over frames 100 to 104 gives 3. A phone without
  // a positive length counts as one frame, which avoids a division by zero.
  const int frames = phone.end_frame - phone.begin_frame > 0 ? phone.end_frame - phone.begin_frame : 1;
  return phone.score / static_cast<float>(frames);
}

bool sentence_evaluator::compute_word_score(std::vector<word_t>& list, YKASR_PronEvalRes& record,
                                            std::size_t frame_offset, float weight) {
  // Appends one word to the record per list entry and does not empty the record first. The
  // sentence accuracy is the mean over phones, not over words: phones at 0.9 and 0.7 in one word
  // and 0.5 in another give 2.1 / 3 = 0.7, while the word means would give 0.65. It stays at -1
  // when no word is a match, a marker that finish_scaling tests for.
  record.pron_accuracy = -1.0f;
  double phone_sum = 0.0;
  std::size_t phone_count = 0, scored = 0;
  const auto ms = [frame_offset](int frame) {
    // Adds the offset in long long before multiplying, so that the step from frames to times does
    // not overflow an int on the way. Offset 200 and frame 35 give 2350.
    return static_cast<std::int32_t>((static_cast<long long>(frame_offset) + frame) * 10);
  };
  for (word_t& e : list) {
    EVAL_LOG(0, "Word: %s  tag: %s", e.to_string().c_str(), match_tag_to_cstr(e.type));
    YK_ASR_PronEval_Word word;
    word.word = e.word;
    word.tag = static_cast<YK_ASR_PronEval_WordTag>(e.type);
    word.keyword_tag = 0;
    if (e.type == WT_MATCH || e.type == WT_INSERT || e.type == WT_SUBSTITUTE) {
      if (!has_one_pron(e)) {
        EVAL_LOG(3, "%s failed, hyp word pron : %s  empty ", "compute_word_score", e.to_string().c_str());
        return false;
      }
      const std::vector<phone_t>& phones = e.prons[0].phones;
      word.mbtm = ms(phones.front().begin_frame);
      word.metm = ms(phones.back().end_frame);
      if (e.type == WT_INSERT) word.word = "*";
      if (e.type == WT_MATCH) {
        float word_sum = 0.0f;
        for (const phone_t& p : phones) {
          const float average = phone_frame_average(p);
          EVAL_LOG(0, "Phone: %d %s %d conf_sum: %.4f conf_frame_avage:%.4f", p.begin_frame, p.name.c_str(),
                   p.end_frame, p.score, average);
          YK_ASR_PronEval_Phone phone;
          phone.phone = p.name;
          phone.mbtm = ms(p.begin_frame);
          phone.metm = ms(p.end_frame);
          phone.pron_accuracy = score_normalize(average, weight);
          phone.tag = WT_MATCH;
          word_sum += phone.pron_accuracy;
          phone_sum += phone.pron_accuracy;
          word.phones.push_back(std::move(phone));
        }
        const float base_score = word_sum / static_cast<float>(phones.size());
        EVAL_LOG(0, "Word Score: base: %.3f   normalize: %.3f", base_score, base_score);
        word.pron_accuracy = base_score > 1.0f ? 1.0f : base_score;
        phone_count += phones.size();
        ++scored;
      }
    }
    record.words.push_back(std::move(word));
  }
  if (scored > 0 && phone_count > 0) record.pron_accuracy = static_cast<float>(phone_sum / static_cast<double>(phone_count));
  return true;
}

bool sentence_evaluator::process_score(std::vector<word_t>& list, YKASR_PronEvalRes& record) {
  pron_evaluate_server_base& base = *m_env.base;
  // compute_word_score appends words, so the record has to be cleared before it runs.
  base.clear_eval_res(record);
  const float weight =
      score_age_scale(asr_param.score_sentence_normalize_max_w, asr_param.score_sentence_normalize_min_w);
  if (!compute_word_score(list, record, m_env.frame_offset, weight)) {
    EVAL_LOG(3, "%s failed, call compute_word_score failed", "process_score");
    set_error_code(EC_GENERIC, false);
    return false;
  }
  base.time_padding(record, asr_param.nn_time_padding_btm);
  if (base.fluency_process_sentence(record, asr_param.fluency_score_word_coefficient,
                                    asr_param.fluency_score_sent_silence_penalty,
                                    asr_param.fluency_score_sent_silence_min_mtm) == 0) {
    EVAL_LOG(3, "%s failed, call fluency_process_sentence failed", "process_score");
    set_error_code(EC_GENERIC, false);
    return false;
  }
  if (asr_param.mono_english_convert_to_ipa && is_english()) base.remove_phones(record);
  for (YK_ASR_PronEval_Word& w : record.words) {
    // The change comes after scoring, so such a word keeps its accuracy, and the next line keeps
    // its phones because WT_OOV is not among the tags listed there. process_completion then leaves
    // the word out of both sides of its ratio.
    if (word_type(w.word) == kG2pType) w.tag = WT_OOV;
    if (w.tag == WT_INSERT || w.tag == WT_DELETE || w.tag == WT_SUBSTITUTE) w.phones.clear();
  }
  return true;
}

float sentence_evaluator::process_middle_completion(const std::vector<int>& tags) {
  // Works from alignment tags alone, before there is a scored record, so a word that later becomes
  // WT_OOV still counts here under its first tag. Insertions are ignored: match, match, delete,
  // insert with weights of 0 gives 2 / 3.
  float m = 0, d = 0, s = 0;
  for (int t : tags) {
    if (t == WT_MATCH) ++m;
    if (t == WT_DELETE) ++d;
    if (t == WT_SUBSTITUTE) ++s;
  }
  const float completion = completion_of(m, d, s);
  YK_LOG(0, "%s, ncompletion: %.3f mat_num: %.3f ref_num:  %.3f", "process_middle_completion", completion, m,
         m + d + s);
  return completion;
}

void sentence_evaluator::process_completion(YKASR_PronEvalRes& record) {
  float m = 0, d = 0, s = 0;
  for (const YK_ASR_PronEval_Word& w : record.words) {
    if (w.tag == WT_MATCH) ++m;
    if (w.tag == WT_DELETE) ++d;
    if (w.tag == WT_SUBSTITUTE) ++s;
  }
  const float completion = completion_of(m, d, s);
  YK_LOG(0, "rescore: gop: %.4f completion: %.4f  --->> completion: %.4f", record.pron_accuracy,
         record.pron_completion, completion);
  record.pron_completion = completion;
}

void sentence_evaluator::finish_scaling(YKASR_PronEvalRes& record, float scale) {
  // The completion must be set before this runs, and a second call would scale the values again.
  // The sentence accuracy is scaled first and the score is made from the scaled value: accuracy
  // 0.8 with scale 100 gives 80, and a completion of 0.5 then gives 40 + 0.5 * 0.5 * 80 = 60. A
  // completion of 1 gives the accuracy itself.
  if (record.pron_accuracy >= 0.0f) record.pron_accuracy *= scale;
  const float a = record.pron_accuracy;
  const float c = record.pron_completion;
  // + 0.0f: no "-0" in the document when nothing was completed. An accuracy of -1 means
  // no word was scored; weighted substitutions may still give a completion, and the
  // marker must not turn that into a negative score.
  record.score = a < 0.0f ? 0.0f : a * c + c * (1.0f - c) * a + 0.0f;
  for (YK_ASR_PronEval_Word& w : record.words) {
    if (w.pron_accuracy > 0.0f) w.pron_accuracy *= scale;
    for (YK_ASR_PronEval_Phone& p : w.phones) p.pron_accuracy *= scale;
  }
}

void sentence_evaluator::empty_result(YKASR_PronEvalRes& record) {
  record.pron_accuracy = 0.0f;
  record.pron_fluency = -1.0f;
  record.pron_completion = 0.0f;
  record.score = 0.0f;
}

void sentence_evaluator::process_word_reference_map(YKASR_PronEvalRes& record, const std::vector<word_t>& refs,
                                                    bool replace_text) {
  // Pairs record words with references by order alone, so the numbers must agree before j can be
  // trusted as an index. On a mismatch the record is left unchanged. Inserted words have no
  // reference and do not move j.
  std::size_t valid = 0;
  for (const YK_ASR_PronEval_Word& w : record.words)
    if (w.tag != WT_INSERT) ++valid;
  if (valid != refs.size()) {
    EVAL_LOG(3, "%s failed, result valid word num %d != reference word num:%u", "process_word_reference_map",
             static_cast<int>(valid), static_cast<unsigned>(refs.size()));
    return;
  }
  EVAL_LOG(0, "words size: %d   words2 size: %d", static_cast<int>(record.words.size()),
           static_cast<int>(refs.size()));
  std::size_t j = 0;
  for (YK_ASR_PronEval_Word& w : record.words) {
    if (w.tag == WT_INSERT) {
      w.rword = w.word;
      continue;
    }
    if (w.tag != WT_MATCH && w.tag != WT_DELETE && w.tag != WT_SUBSTITUTE && w.tag != WT_OOV) continue;
    const word_t& ref = refs[j++];
    w.rword = ref.key;
    if (replace_text && w.word != ref.word) {
      // A reference text "ab_1" is shown as "ab", and one without such an underscore is used
      // whole.
      const std::size_t cut = last_whole_underscore(ref.word);
      w.word = cut == std::string::npos ? ref.word : ref.word.substr(0, cut);
    }
  }
}

sentence_eval_env utterance_eval_env(pron_evaluate_server_base* base, const char* class_name, const char* log_source,
                                     void* channel, const std::map<std::string, int>* word_types,
                                     std::vector<word_t>* ref_words, std::size_t frame_offset) {
    sentence_eval_env env = mode_eval_env(base, class_name, log_source);
    env.channel = channel;
    env.word_types = word_types;
    env.ref_words = ref_words;
    env.frame_offset = frame_offset;
    // The coefficient is copied at this point, so a later change in base does not reach env.
    // word_types and ref_words are passed on as pointers and must outlive it.
    env.score_coefficient = base->m_score_coefficient;
    return env;
}

void* channel_of_mode(pron_evaluate_server_base& base, int mode_id) {
    const pron_eval_mode_info* info = find_pron_eval_mode(mode_id);
    const bool dnn = info != nullptr && mode_uses_dnn_channel(*info, asr_param);
    return base.get_asr_handle(dnn ? pron_evaluate_server_base::ASR_DNN : pron_evaluate_server_base::ASR_BASE);
}

bool use_reference_net_only(pron_evaluate_server_base& base, void* channel, const std::vector<word_t>& words,
                            const char* log_source, const char* name) {
    // The large model is switched off before the reference net is set. If the second call fails,
    // the first is not undone, so the channel is left without the large model.
    if (base.set_asr_decode_using_biglm(channel, false) == 0) {
        YK_RICH_LOG(3, log_source, name, __LINE__, "%s failed call set_asr_decode_using_biglm failed", name);
        return false;
    }
    if (base.set_reference_net(channel, words) == 0) {
        YK_RICH_LOG(3, log_source, name, __LINE__, "%s failed,call set_reference_net failed", name);
        return false;
    }
    return true;
}

bool use_big_lm(pron_evaluate_server_base& base, void* channel, const char* log_source, const char* name) {
    if (base.clear_reference_net(channel) == 0) {
        YK_RICH_LOG(3, log_source, name, __LINE__, "%s failed call clear_reference_net failed", name);
        return false;
    }
    if (base.set_asr_decode_using_biglm(channel, true) == 0) {
        YK_RICH_LOG(3, log_source, name, __LINE__, "%s failed call set_asr_decode_using_biglm failed", name);
        return false;
    }
    return true;
}

bool report_oov_tokens(const std::vector<word_t>& tokens, std::vector<std::string>* oov, const char* log_source,
                       const char* name) {
    // Goes through the whole list before setting the error code, so the caller gets all the
    // refused words at once. Note the sense of the result: true means that something was found.
    bool found = false;
    for (const word_t& w : tokens) {
        if (w.type != WORD_TYPE_OOV) continue;
        YK_RICH_LOG(3, log_source, name, __LINE__, "%s failed, oov invalid ref: %s", name, w.word.c_str());
        if (oov != nullptr) oov->push_back(w.word);
        found = true;
    }
    if (found) {
        YK_RICH_LOG(3, log_source, name, __LINE__, "%s failed, find oov invalid ref input", name);
        set_error_code(EC_OOV_REFERENCE, true);
    }
    return found;
}

bool check_reference_tokens(const std::vector<word_t>& tokens, int max_words, std::vector<std::string>* oov,
                            const char* log_source) {
    static const char* const kName = "set_reference_text";
    if (tokens.empty()) {
        YK_RICH_LOG(3, log_source, kName, __LINE__,
                    "%s  failed  no valid string detected in reference string inputed", kName);
        yk_asr_pronunciation_evaluate_error_code_201708271822 = EC_NO_VALID_REFERENCE;
        return false;
    }
    // The checks run from empty to too long to OOV words and the first failure sets the error
    // code, so oov is filled just for a list of acceptable length.
    if (tokens.size() > word_limit(max_words)) {
        YK_RICH_LOG(3, log_source, kName, __LINE__, "%s  failed  too more words detected in reference string inputed",
                    kName);
        yk_asr_pronunciation_evaluate_error_code_201708271822 = EC_TOO_MANY_WORDS;
        return false;
    }
    return !report_oov_tokens(tokens, oov, log_source, kName);
}

bool check_pronounced_tokens(const std::vector<word_t>& tokens, std::map<std::string, int>& types,
                             std::vector<std::string>* listed, const char* log_source) {
    static const char* const kName = "set_reference_text";
    // The types are recorded for all tokens before the check, so the map is complete even when the
    // function fails. For a repeated word the last type stays.
    for (const word_t& w : tokens) {
        types[w.word] = w.type;
        YK_RICH_LOG(0, log_source, kName, __LINE__, "WordCheck: %s Type: %s", w.word.c_str(),
                    word_type_to_cstr(w.type));
    }
    bool oov = false;
    for (const word_t& w : tokens) {
        // Both types are put into listed, but WORD_TYPE_OOV alone makes the check fail; a
        // WORD_TYPE_OOV_G2P word is reported and accepted.
        if (w.type != WORD_TYPE_OOV_G2P && w.type != WORD_TYPE_OOV) continue;
        if (listed != nullptr) listed->push_back(w.word);
        if (w.type == WORD_TYPE_OOV) {
            YK_RICH_LOG(3, log_source, kName, __LINE__, "%s failed,find OOV word: %s cannot process", kName,
                        w.word.c_str());
            oov = true;
        }
    }
    if (oov) {
        YK_RICH_LOG(3, log_source, kName, __LINE__, "%s failed,find OOV word", kName);
        set_error_code(EC_OOV_REFERENCE, true);
    }
    return !oov;
}

int decode_for_evaluation(pron_evaluate_server_base& base, void* channel, std::size_t bytes, int sample_rate,
                          float max_mtm, std::vector<word_t>& hyp, const char* log_source) {
    static const char* const kName = "process_pron_evalluate";
    hyp.clear();
    const long long duration = speech_intake::whole_second_ms(bytes, sample_rate);
    // The length is checked before the result is fetched, so audio over the limit returns 0 with
    // hyp empty.
    if (static_cast<float>(duration) > max_mtm) {
        yk_asr_pronunciation_evaluate_error_code_201708271822 = EC_AUDIO_TOO_LONG;
        YK_RICH_LOG(3, log_source, kName, __LINE__, "%s failed ,input audio too long", kName);
        return 0;
    }
    if (base.get_asr_decode_result(channel, hyp, true) == 0) {
        YK_RICH_LOG(3, log_source, kName, __LINE__, "%s failed ,get_asr_decode_result failed", kName);
        return 0;
    }
    // An empty result sets the error code but still returns 1, so a caller has to look at hyp as
    // well as at the return value.
    if (hyp.empty()) {
        yk_asr_pronunciation_evaluate_error_code_201708271822 = EC_NO_RECOGNITION_RESULT;
        YK_RICH_LOG(3, log_source, kName, __LINE__, "%s failed ,decode result is empty", kName);
    }
    return 1;
}

}  // namespace yk_asr_pronunciation_evaluate

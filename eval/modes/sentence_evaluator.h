#pragma once

// Alignment, confirmation, scoring and completion shared by the sentence family (the
// sentence, multi-sentence and real-time sentence modes) and meant for the pinyin and
// debug word modes. The modes keep their routines as members that call these with the
// few things that differ between them: channel, reference words, word-type table,
// speech start and the class name in messages.
//
// Units: recognised phones carry 10-ms frames counted from the speech start and a
// confidence sum over their frames; result records hold milliseconds. Accuracies are
// 0-1 here; `finish_scaling` multiplies them by "score.scale".

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "eval/pron_eval_res.h"
#include "eval/word_t.h"

namespace yk_asr_pronunciation_evaluate {

class pron_evaluate_server_base;

struct sentence_eval_env {
  pron_evaluate_server_base* base = nullptr;
  void* channel = nullptr;                                // the session's channel
  const char* class_name = "";                            // prefix of the class's messages
  const char* log_source = "";                            // source file named in log lines
  const std::map<std::string, int>* word_types = nullptr;  // reference text -> word type
  std::vector<word_t>* ref_words = nullptr;               // alignment reference words
  std::size_t frame_offset = 0;                           // speech start, 10-ms frames
  float score_coefficient = 3.5f;                          // the handle's SetParam 11 value
  std::size_t* decode_count = nullptr;                    // forced alignments run, when given
};

/// A mode's environment for alignment and messages only: the base and the names its log
/// lines carry, the rest left at its defaults.
inline sentence_eval_env mode_eval_env(pron_evaluate_server_base* base, const char* class_name,
                                       const char* log_source) {
  sentence_eval_env env;
  env.base = base;
  env.class_name = class_name;
  env.log_source = log_source;
  return env;
}

/// A whole-utterance mode's environment: mode_eval_env plus its channel, word-type table,
/// reference words, speech start (frames) and the base's score coefficient.
sentence_eval_env utterance_eval_env(pron_evaluate_server_base* base, const char* class_name, const char* log_source,
                                     void* channel, const std::map<std::string, int>* word_types,
                                     std::vector<word_t>* ref_words, std::size_t frame_offset);

class sentence_evaluator {
 public:
  explicit sentence_evaluator(const sentence_eval_env& env) : m_env(env) {}

  /// The type of a reference text, 105 when the table does not hold it.
  int word_type(const std::string& text) const;

  /// Aligns reference with recognised words with the language's word comparer; tags per
  /// position; `similarity` (when given) the total similarity per aligned position.
  bool align_text(const std::vector<word_t>& ref, const std::vector<word_t>& hyp, std::vector<std::string>& refs,
                  std::vector<std::string>& hyps, std::vector<int>& tags, float* similarity = nullptr);
  /// The same over texts with the language's string comparer.
  bool align_text(const std::vector<std::string>& ref, const std::vector<std::string>& hyp,
                  std::vector<std::string>& refs, std::vector<std::string>& hyps, std::vector<int>& tags);
  /// Matches whose texts differ take the recognised text, in the aligned strings and in
  /// `ref_texts` (indexed by reference position).
  void repair_spelling(std::vector<std::string>& refs, const std::vector<std::string>& hyps,
                       const std::vector<int>& tags, std::vector<std::string*> ref_texts);

  bool set_align_reference(std::vector<std::string>& refs, std::vector<int>& tags, std::vector<word_t>& list);
  bool set_align_reference(std::vector<std::string>& texts, std::vector<word_t>& list);
  bool align_result(const std::vector<word_t>& hyp, std::vector<word_t>& list, bool confirming);
  bool matchs_to_reference(std::vector<std::string>& refs, std::vector<std::string>& hyps, std::vector<int>& tags,
                           std::vector<std::string>& sequence, bool keep_deleted);
  bool revise_matchs(std::vector<std::string>& refs, std::vector<std::string>& hyps, std::vector<int>& tags,
                     bool& changed);
  bool confirm_matchs(std::vector<std::string>& refs, std::vector<std::string>& hyps, std::vector<int>& tags,
                      const std::vector<word_t>& aligned_words, bool& changed);

  /// Scores the first alignment as it is into `list` and `record`.
  bool simple_pron_evalluate(std::vector<std::string> refs, std::vector<int> tags, const std::vector<word_t>& hyp,
                             std::vector<word_t>& list, YKASR_PronEvalRes& record);
  /// Confirms insertions, deletions and substitutions by forced alignments first.
  bool fine_pron_evalluate(std::vector<std::string> refs, std::vector<std::string> hyps, std::vector<int> tags,
                           const std::vector<word_t>& hyp, std::vector<word_t>& list, YKASR_PronEvalRes& record);

  bool process_score(std::vector<word_t>& list, YKASR_PronEvalRes& record);
  bool compute_word_score(std::vector<word_t>& list, YKASR_PronEvalRes& record, std::size_t frame_offset,
                          float weight);
  /// ((k - N) max - (k - 1) min) / (1 - N) for the score coefficient k and N age sections.
  float score_age_scale(float max_value, float min_value) const;
  /// atan(w x) / (pi / 2).
  static float score_normalize(float x, float weight);
  /// A phone's confidence per frame; a phone of no frames counts as one frame, so no
  /// accuracy of any mode becomes NaN or infinite.
  static float phone_frame_average(const phone_t& phone);
  /// Completion of aligned tags with the "coef_sdi" weights.
  static float process_middle_completion(const std::vector<int>& tags);
  /// Completion of a record's word tags; stored in the record.
  static void process_completion(YKASR_PronEvalRes& record);
  /// Accuracy times `scale` when not negative, score a c (2 - c) (0 without an accuracy),
  /// positive word and all phone accuracies scaled.
  static void finish_scaling(YKASR_PronEvalRes& record, float scale);
  /// Empty-record values: accuracy 0, fluency -1, completion 0, score 0 (ids left).
  static void empty_result(YKASR_PronEvalRes& record);
  /// Result words to reference forms: `rword` from the keys of `refs`; when
  /// `replace_text`, a word whose text differs takes the reference text (up to its last
  /// "_" that is not a GBK trail byte). Changes nothing when the words not inserted are not as many as `refs`.
  void process_word_reference_map(YKASR_PronEvalRes& record, const std::vector<word_t>& refs, bool replace_text);
  /// Drops pronunciation variants, the last variant of the word with the most first,
  /// until the product of the words' variant counts is at most `cap` or every word has
  /// one. The network of a confirmation holds one path per combination of variants; a
  /// recognised word's extra variants must not make it fail where the reference fits.
  static void keep_pron_paths_within(std::vector<word_t>& words, std::uint64_t cap);

 private:
  bool force_align(std::vector<std::string>& sequence, std::vector<word_t>& out);
  bool fail(const char* what, bool code);

  sentence_eval_env m_env;
};

/// "T1 T2 " of the texts of `words`.
std::string join_word_texts(const std::vector<word_t>& words);

/// The channel a mode decodes on: the network one when the mode's table entry and the
/// parameters select it, else the base one.
void* channel_of_mode(pron_evaluate_server_base& base, int mode_id);

/// Decoding against the reference alone: the channel's big language model off, then the
/// reference network of `words` set. False when either step fails, logged (as function
/// `name`) with `log_source` naming the mode's source file.
bool use_reference_net_only(pron_evaluate_server_base& base, void* channel, const std::vector<word_t>& words,
                            const char* log_source, const char* name);

/// Decoding with the big language model (the merge set-up): any reference network removed
/// and the big language model on, as after the session's reset. An earlier reference of
/// the same session may have left the other set-up. False when a step fails, logged as
/// above.
bool use_big_lm(pron_evaluate_server_base& base, void* channel, const char* log_source, const char* name);

/// The reference checks every sentence-family mode runs on its tokens: none at all
/// (EC_NO_VALID_REFERENCE), more than `max_words` (EC_TOO_MANY_WORDS), then words out of
/// vocabulary, each logged and listed in `oov` when given (EC_OOV_REFERENCE). False with
/// the code stored; `log_source` names the mode's source file in log lines.
bool check_reference_tokens(const std::vector<word_t>& tokens, int max_words, std::vector<std::string>* oov,
                            const char* log_source);
/// Logs (as function `name`) and lists the words out of vocabulary; true when there was
/// one (EC_OOV_REFERENCE stored).
bool report_oov_tokens(const std::vector<word_t>& tokens, std::vector<std::string>* oov, const char* log_source,
                       const char* name);

/// After the pronunciation look-up: records each token's word type in `types` (logged),
/// lists the words without a lexicon pronunciation (out of vocabulary or spelled by the
/// grapheme-to-phoneme fallback) in `listed` when given, and fails with EC_OOV_REFERENCE
/// stored when one is still out of vocabulary.
bool check_pronounced_tokens(const std::vector<word_t>& tokens, std::map<std::string, int>& types,
                             std::vector<std::string>* listed, const char* log_source);

/// The session's recognised words for the final evaluation: fails (0, code stored) when the
/// whole seconds of `bytes` pass `max_mtm` or the channel gives no result; 1 with `hyp`
/// empty and EC_NO_RECOGNITION_RESULT stored when nothing was recognised; 1 otherwise.
int decode_for_evaluation(pron_evaluate_server_base& base, void* channel, std::size_t bytes, int sample_rate,
                          float max_mtm, std::vector<word_t>& hyp, const char* log_source);

}  // namespace yk_asr_pronunciation_evaluate

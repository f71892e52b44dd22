#pragma once

// Scoring pieces shared by the utterance modes (paragraph, free talk, dialogue): the
// score curves, fluency, scaling, the phone scores of a matched word and key-phrase
// search. Accuracies are 0-1 until `utterance_score_rescale` multiplies them by
// "score.scale"; times are 10-ms frames in words and milliseconds in results.

#include <cstddef>
#include <string>
#include <vector>

#include "eval/pron_eval_res.h"
#include "eval/word_t.h"

namespace yk_asr_pronunciation_evaluate {

class pron_evaluate_server_base;

/// ((a - n) max - (a - 1) min) / (1 - n) for the score coefficient a and
/// "score.age.section.num" n.
float utterance_age_scale(float coefficient, float max_value, float min_value);

/// Not overall: word fluencies from the fluency model, the result's own -1. Overall: the
/// mean word fluency of the words tagged 0 that have one (not -1), or -1.
void utterance_fluency(pron_evaluate_server_base& base, YKASR_PronEvalRes& res, bool overall);

/// Accuracies of the result and its words times "score.scale" where not negative.
void utterance_score_rescale(YKASR_PronEvalRes& res);

/// Phone scores of a matched word into `out` (phones appended, times and accuracy set):
/// each phone atan(w x)/(pi/2) times `similarity`, x its confidence per frame (a phone of
/// no frames counts one frame). Adds the phone values to `phone_sum` and their count to
/// `phone_count`; the word accuracy is their mean, capped at 1. False, with nothing
/// changed, when the word has not exactly one pronunciation with at least one phone.
bool utterance_score_matched_word(const word_t& hyp, YK_ASR_PronEval_Word& out, float w, float similarity,
                                  double& phone_sum, int& phone_count);

/// Words of one result from aligned entries, in order: each text, tag and the defaults
/// (no times, accuracy and fluency -1); a word tagged 0 gets its phone scores as
/// `utterance_score_matched_word` gives them with similarity 1, and keeps its times
/// only with `word_times`. The result's accuracy is the mean phone value, or -1 with no
/// phone; its sentence id is `sentence_id`, its reference id -1. 0, logged, when a
/// matched word has no single pronunciation.
int utterance_score_words(const std::vector<word_t>& words, YKASR_PronEvalRes& res, int sentence_id, float w,
                          bool word_times, const char* log_source);

/// Whether `hyp` holds words to score, after a middle result (`middle`) dropped its
/// delay words (`utterance_drop_delay_words`); an empty input is logged under
/// `log_source`.
bool utterance_words_to_score(std::vector<word_t>& hyp, bool middle, const char* log_source);

/// Middle results leave out the last "paragrapha.delay.words.num" words, which the
/// recogniser may still change. False when no word is left.
bool utterance_drop_delay_words(std::vector<word_t>& hyp);

/// Completion (correct + s subs + d dels) / total: correct the words tagged 0 of accuracy
/// at least "word.min.match.pron.score", total those tagged 0, 2 or 3; 0 where the
/// numerator is not positive or total is 0.
void utterance_completion(YKASR_PronEvalRes& res, float s, float d, const char* log_source);

/// The overall accuracy: the mean of the word accuracies tagged 0; with no such word,
/// accuracy and completion 0.
void utterance_overall_accuracy(YKASR_PronEvalRes& res);
/// A result of no words reads accuracy 0, fluency -1, completion 0, ids -1 and score 0.
void utterance_settle_empty(YKASR_PronEvalRes& res);

/// Sets each result word's `rword`: an insertion its own text, the others the keys of
/// `refs` in order. Logged and nothing changed when the words not inserted are not as many
/// as `refs`.
void utterance_map_reference(YKASR_PronEvalRes& res, const std::vector<word_t>& refs, const char* log_source);

/// A key phrase: its spellings, each a list of words. A phrase holding a placeholder has one
/// spelling per alternative; any other phrase has one.
using key_phrase = std::vector<std::vector<std::string>>;

/// Reads one key phrase `piece` with the text rules `text_id` into its spellings: a
/// placeholder (a word of no text) stands for each of its alternatives in turn. False, with
/// the phrase to be skipped, when the text cannot be tokenised (logged), holds no word, or
/// holds more placeholders than "candidate_refs_group_num" or more spellings than
/// "dyn_net.max_dyn_net_pron_num" (logged).
bool utterance_read_key_phrase(pron_evaluate_server_base& base, const std::string& piece, int text_id,
                               key_phrase& phrase, const char* log_source, const char* name);

/// The phrase's words for the parse logs: each word followed by a blank, spellings
/// separated by "/ "; without the last blank when `trailing_blank` is false.
std::string utterance_phrase_words(const key_phrase& phrase, bool trailing_blank);

/// The phrase's spellings as " t1 t2 " texts (`utterance_phrase_text`), joined by "/".
std::string utterance_phrase_log_text(const key_phrase& phrase);

/// Whether some spelling of the phrase occurs in `text` (`utterance_matched_text`).
bool utterance_phrase_found(const std::string& text, const key_phrase& phrase);

/// Key phrases over the matched words: `keyword_hits` gets 1 for each phrase found, 0
/// otherwise, and the words of each found spelling are marked (`utterance_mark_phrase`).
void utterance_key_phrase_hits(YKASR_PronEvalRes& res, const std::vector<key_phrase>& phrases,
                               const char* log_source, const char* name);

/// Lends the results as `get_result` does: null records when there are none. Always 1.
int utterance_lend_results(const std::vector<YKASR_PronEvalRes>& results, const YKASR_PronEvalRes** records,
                           std::size_t* count);

/// " t1 t2 " of the words: each text followed by one blank, after one leading blank, so
/// that a search for a phrase text matches whole words only.
std::string utterance_phrase_text(const std::vector<std::string>& words);
/// The same over result words: a word tagged 0 gives its text and a blank, any other word
/// a blank alone.
std::string utterance_matched_text(const YKASR_PronEvalRes& res);

/// Marks with keyword_tag 1 every complete run of result words tagged 0 whose texts are
/// the phrase's words, scanning from the first word. `name` opens the log lines.
void utterance_mark_phrase(YKASR_PronEvalRes& res, const std::vector<std::string>& phrase, const char* log_source,
                           const char* name);

/// Same texts and the same pronunciations with the same phone names, scores and frames.
bool utterance_same_words(const std::vector<word_t>& a, const std::vector<word_t>& b);

/// "WT_MATCH" (0), "WT_INSERT" (1), "WT_DELETE" (2), "WT_SUBSTITUTE" (3), else "WT_UNKNOW".
const char* utterance_tag_to_cstr(int tag);
/// Diagnostic print to standard output: "SentID : <id>   <title>", then "<word>  <tag>".
void utterance_print_score(const YKASR_PronEvalRes& res, const char* title);

}  // namespace yk_asr_pronunciation_evaluate

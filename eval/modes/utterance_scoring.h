#pragma once

// Scoring pieces shared by the utterance modes (paragraph, free talk, dialogue): the
// score curves, fluency, scaling, the phone scores of a matched word and key-phrase
// search. Accuracies are 0-1 until `utterance_score_rescale` multiplies them by
// "score.scale"; times are 10-ms frames in words and milliseconds in results.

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
/// mean word fluency of the words tagged 0, or -1.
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

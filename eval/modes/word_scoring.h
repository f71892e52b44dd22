#pragma once

// Scoring of one recognised word, shared by the word and real-time word modes: phone
// accuracies from the recogniser's per-frame confidence, times in milliseconds, and the
// word accuracy as the mean of its phones.
//
// Units: phones carry 10-ms frames counted from the start of the audio the recognition
// pass received, which itself starts `frame_offset` frames into the session audio;
// result times are (frame_offset + frame) x 10 ms. Accuracies are 0-1 here.

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "eval/pron_eval_res.h"
#include "eval/word_t.h"

namespace yk_asr_pronunciation_evaluate {

class pron_evaluate_server_base;

/// The normalisation weight for the handle's score coefficient `coefficient`:
/// ((c - N) max - (c - 1) min) / (1 - N) with N "score.age.section.num".
float word_score_age_scale(float max_value, float min_value, float coefficient);

/// Builds the result word of the first of `words` into `res` (accuracy, fluency -1,
/// completion 1, one word tagged with the word's type code): phone accuracy
/// atan(w x mean confidence per frame) / (pi / 2), word accuracy the mean over its phones
/// capped at 1. `b` takes no part. False (logged under `log_source`) when there is no
/// word or its first pronunciation has no phone.
bool score_one_word(const std::vector<word_t>& words, YKASR_PronEvalRes& res, std::uint64_t frame_offset, float w,
                    float b, const char* log_source);

/// The word-mode weights w and b from "score.word.normalize.{max,min}.{w,b}" for the
/// score coefficient, w then multiplied by `x`. Logged under `log_source`.
void word_normalize_weights(float coefficient, float x, float& w, float& b, const char* log_source);

/// How a recognised word stands to a reference word.
enum class word_match {
  none,
  by_pron,  // same pronunciation: the recogniser may have picked another spelling
  by_text,  // same text, the reference's pronunciation not user-defined
};
word_match match_reference_word(pron_evaluate_server_base& base, const word_t& ref, const word_t& hyp);

/// The published form of a scored word result: accuracy times "score.scale" where not
/// negative and copied into the score, word accuracies scaled where positive, phone
/// accuracies scaled.
void word_result_rescale(YKASR_PronEvalRes& res);
/// The published form of no result: the empty result with both ids -1.
void word_result_empty(YKASR_PronEvalRes& res);

/// The type of `text` in the word-type table; when absent, logged as `class_name`'s
/// failure, 200108 stored directly and WORD_TYPE_NULL given.
int word_type_lookup(const std::map<std::string, int>& types, const std::string& text, const char* class_name,
                     const char* log_source);

/// Speech span [begin, begin + length) cut to audio of `size` bytes and to whole samples.
void clamp_span_to_audio(std::size_t& begin, std::size_t& length, std::size_t size);

}  // namespace yk_asr_pronunciation_evaluate

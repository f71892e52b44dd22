#pragma once

// Recognition results as every decoder hands them to the channel.

#include <cstdint>
#include <string>
#include <vector>

/// One recognised word. Times are milliseconds (frame index times 10).
struct SR_RESULT_WORD {
  std::string word;      // the word's text
  float score = 0.0f;    // as the decoder gives it (grammar decoder: the score of the word's end node)
  int32_t begin_ms = 0;  // begin time
  int32_t end_ms = 0;    // end time
};

/// One recognition hypothesis. The numbers start at 0 so that a result cleared with
/// a fresh record carries no garbage into a partial result.
struct SR_RESULT {
  std::string text;                   // the word sequence as one text
  std::string extra_text;             // kept and copied, filled by no decoder
  float score = 0.0f;                 // CTC decoder: score of its best final token
  float avg_word_score = 0.0f;        // grammar decoder: word scores summed / word count (0 without words)
  int32_t word_frames = 0;            // grammar decoder: frames covered by its non-silence words
  std::vector<SR_RESULT_WORD> words;  // in time order
};

#pragma once

// The corpus's alignment files: phone and word segments of one utterance built from the
// teacher's two passes, their text forms, and their comparison with a synthesiser's own timings.
#include <string>
#include <vector>

#include "pronouncing_dictionary.h"
#include "sphinx_files.h"

namespace enkit {

/// Frames of 10 ms: frame t starts at sample 160 t.
constexpr int kSamplesPerFrame = 160;

/// A phone segment: frames [start, end), `word_index` -1 for "sil".
struct PhoneSegment {
    int start = 0;
    int end = 0;
    std::string phone;
    int word_index = -1;
};

/// A word segment: frames [start, end).
struct WordSegment {
    int start = 0;
    int end = 0;
    std::string word;
};

/// True for the decoder's silence and filler words ("<sil>", "<s>", "[NOISE]", "+SPN+", "sil").
bool is_filler_word(const std::string& word);

/// The pronunciation the word pass chose for each transcript word: its non-filler segments must be
/// the transcript's words in order (variants "word(2)" allowed). False with `error` set otherwise.
bool chosen_pronunciations(const HypUtterance& word_pass, const std::vector<std::string>& words,
                           const PronouncingDictionary& dictionary, std::vector<std::vector<std::string>>& phones,
                           std::string& error);

/// The phone segments of the phone pass over `frame_count` frames: segments contiguous from frame 0
/// to `frame_count` (the decoder's own last frame is replaced by it), neighbouring silences merged,
/// each phone tagged with its word. False with `error` set when the pass's phones are not
/// `word_phones` in order or a segment starts at or past `frame_count`.
bool phone_segments(const HypUtterance& phone_pass, const std::vector<std::vector<std::string>>& word_phones,
                    int frame_count, std::vector<PhoneSegment>& out, std::string& error);

/// Each word's span: from its first phone's start to its last phone's end.
std::vector<WordSegment> word_segments(const std::vector<PhoneSegment>& phones, const std::vector<std::string>& words);

/// "<start> <end> <phone> <word_index>\n" per segment.
std::string phones_text(const std::vector<PhoneSegment>& phones);

/// "<start> <end> <word>\n" per word.
std::string words_text(const std::vector<WordSegment>& words);

/// A synthesiser's phone and the time its segment ends, in seconds.
struct TimedPhone {
    std::string phone;
    double end_seconds = 0;
};

/// Parses flite's "-psdur" output ("pau:0.220 dh:0.254 ..."), mapping "pau" to "sil" and "ax" to
/// "ah". False with `error` set on a malformed item.
bool parse_flite_durations(const std::string& text, std::vector<TimedPhone>& out, std::string& error);

/// Parses festival's saved Segment relation ("#" then "<end_time> <n> <phone>" lines), mapping
/// "pau" to "sil" and "ax" to "ah". False with `error` set on a malformed line.
bool parse_festival_segments(const std::string& text, std::vector<TimedPhone>& out, std::string& error);

/// Boundary errors in milliseconds between the teacher's segments and reference timings scaled by
/// `time_scale` (1 / speed factor): the two phone sequences (silences merged) are matched by longest
/// common subsequence and every boundary between two consecutive matched phones that are neighbours
/// in both sequences is compared. The utterance's final end is not a boundary.
std::vector<double> boundary_errors_ms(const std::vector<PhoneSegment>& teacher,
                                       const std::vector<TimedPhone>& reference, double time_scale);

/// Summary of boundary errors.
struct BoundaryStats {
    long count = 0;
    double sum_ms = 0;
    long within_20 = 0;
    long within_50 = 0;
    void add(const std::vector<double>& errors_ms);
    double mean_ms() const { return count ? sum_ms / static_cast<double>(count) : 0; }
    double percent_within_20() const { return count ? 100.0 * static_cast<double>(within_20) / count : 0; }
    double percent_within_50() const { return count ? 100.0 * static_cast<double>(within_50) / count : 0; }
};

}  // namespace enkit

#pragma once

// The training corpus directory: "utts.txt" lines "<id>|<wav>|<words>|<source>" and
// per utterance the teacher's phone segments "align/<id>.phones"
// ("<start_frame> <end_frame> <phone> <word_index>", 10 ms frames, end exclusive).

#include <cstdint>
#include <string>
#include <vector>

#include "teacher.h"

namespace enkit_train {

struct Segment {
    int32_t start = 0, end = 0;  ///< frames, end exclusive
    std::string phone;           ///< lower case; "sil" for silence
    int32_t word = -1;
};

struct Utterance {
    std::string id, wav, words, source;
    std::vector<Segment> segments;
};

/// Reads utts.txt and every phone file. Checks ids, field counts, that segments are
/// contiguous from frame 0 with start < end, and that phones are known to `phones`
/// (when not empty). Returns 0, or -1 with the reason in `error`.
int read_corpus(const std::string& dir, const std::vector<std::string>& phones, std::vector<Utterance>& out,
                std::string& error);

/// Parses one phone file's text (same checks). Returns 0, or -1 with the reason.
int parse_phones(const std::string& text, const std::vector<std::string>& phones, std::vector<Segment>& out,
                 std::string& error);

/// A segment with its context-dependent states: left and right neighbours across
/// words, silence (and the utterance edges) breaking the context.
struct LabelledSegment {
    int32_t start = 0, end = 0;
    std::string phone, left, right;  ///< contexts are "sil" at a break
    int32_t word = -1;               ///< as in the phone file
    TeacherPhone states;
};

/// Gives every segment its context and tied states. Returns 0, or -1 with the reason
/// when a phone is not in the teacher.
int label_segments(const std::vector<Segment>& segments, const Teacher& teacher, std::vector<LabelledSegment>& out,
                   std::string& error);

}  // namespace enkit_train

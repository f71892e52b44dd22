#pragma once

// Inputs and outputs of pocketsphinx_batch used for forced alignment: finite-state grammars,
// the one-word-per-phone dictionary and the "-hypseg" result lines.
#include <string>
#include <vector>

namespace enkit {

/// The teacher's 39 phones, lower case, in ARPAbet order.
const std::vector<std::string>& teacher_phones();

/// A linear grammar over `words` (one transition per word; fillers are inserted by the decoder).
/// Sphinx FSG text: states 0..n, start 0, final n.
std::string word_fsg(const std::vector<std::string>& words);

/// A linear grammar over the phones of each word with an optional "sil" before the first word,
/// between words and after the last (a "sil" transition beside an empty one).
std::string phone_fsg(const std::vector<std::vector<std::string>>& word_phones);

/// The dictionary whose words are the phones themselves: "aa AA" ... "zh ZH", "sil SIL".
std::string phone_dictionary();

/// One segment of a "-hypseg" line: the decoder's word (or phone word) and its first frame.
struct HypSegment {
    std::string word;
    int start_frame = 0;
};

/// One utterance of a "-hypseg" file.
struct HypUtterance {
    std::string id;
    std::vector<HypSegment> segments;  // in time order, "(NULL)" entries removed
    int frame_count = 0;               // the last frame index on the line plus one
};

/// Parses one line "<id> S <n> T <n> A <n> L <n> {<sf> <ascr> <lscr> <word>}... <last frame>".
/// Returns false with `error` set on any malformed field, start frames going backwards or an
/// utterance without segments.
bool parse_hypseg_line(const std::string& line, HypUtterance& out, std::string& error);

}  // namespace enkit

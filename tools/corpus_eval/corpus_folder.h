#pragma once

// A Kaldi-style data folder and the references the corpus tool evaluates each
// recording against.
//
// Folder: "wav.scp" lines "<id> <path>" (a relative path is taken from a root folder),
// "text" lines "<id> <words...>"; human scores, when given, as "<id> <number>" lines.
// Fields are separated by spaces or tabs; empty lines are skipped.
//
// Passes of a recording (all deterministic, so two runs evaluate the same pairs):
//   own:     its own text;
//   other:   the text of the next recording (in folder order, wrapping around) whose
//            words differ from its own;
//   removed: its own text less the middle word (index n / 2 of n >= 3 words);
//   added:   its own text with a word of another recording inserted before index
//            (n + 1) / 2: the first word, from the middle of the "other" recording's
//            text onwards (then the following recordings'), that its own text lacks.

#include <array>
#include <cstddef>
#include <istream>
#include <map>
#include <string>
#include <vector>

namespace corpus_eval {

struct utterance {
    std::string id;
    std::string wav_path;  // root applied
    std::string text;      // words joined by single spaces; empty when "text" has none
    bool has_text = false;
};

/// Reads "wav.scp" and "text" streams: one utterance per wav.scp line, in its order,
/// with the text of its id. False with `error` (naming the line) for a line without a
/// path or a second line of the same id, and for a stream that fails to read.
bool read_folder(std::istream& wav_scp, std::istream& text, const std::string& root,
                 std::vector<utterance>& out, std::string& error);
/// The same over "<dir>/wav.scp" and "<dir>/text" (a missing "text" is an error).
bool read_folder(const std::string& dir, const std::string& root, std::vector<utterance>& out,
                 std::string& error);

/// Reads "<id> <number>" lines (finite numbers). False with `error` naming the first bad line,
/// or saying that the stream failed to read.
bool read_scores(std::istream& in, std::map<std::string, double>& out, std::string& error);

/// Every `every`-th utterance from the first (every >= 1), at most `limit` of them
/// (0: no limit).
std::vector<utterance> select(const std::vector<utterance>& all, std::size_t every,
                              std::size_t limit);

enum pass_kind : std::size_t { kPassOwn = 0, kPassOther, kPassRemoved, kPassAdded, kPassCount };
/// Short names of the passes, in pass_kind order.
extern const std::array<const char*, kPassCount> kPassNames;

struct pass_plan {
    bool run = false;
    std::string reference;
    std::size_t position = 0;  // removed: gap of the left-out word; added: index of the new word
    std::string word;          // removed or added word
};

struct utterance_plan {
    std::array<pass_plan, kPassCount> passes;
    std::size_t other = 0;  // index of the "other" recording (when that pass runs)
};

/// The passes of every utterance; `enabled` turns passes off. Utterances without text
/// run none.
std::vector<utterance_plan> plan_passes(const std::vector<utterance>& utterances,
                                        const std::array<bool, kPassCount>& enabled);

/// Words of a text split at spaces and tabs.
std::vector<std::string> split_words(const std::string& text);

}  // namespace corpus_eval

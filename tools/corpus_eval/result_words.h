#pragma once

// What the corpus tool reads from an engine result document and how it classifies the
// words' match tags.
//
// The document (UTF-8 JSON) holds "score", "pron_accuracy", "pron_fluency",
// "pron_completion" and "words": the result words in spoken order (null when there are
// none), each with "tag" (0 match, 1 insertion, 2 deletion, 3 substitution, 4 outside
// the lexicons, 5 unclassified), "pron_accuracy" (-1 for an inserted or deleted word)
// and "phones", each with its "pron_accuracy". Every word but an insertion stands for
// one reference word, in reference order.

#include <cstddef>
#include <string>
#include <vector>

namespace corpus_eval {

enum word_tag : int { kTagMatch = 0, kTagInsertion = 1, kTagDeletion = 2, kTagSubstitution = 3 };

struct result_word {
    int tag = kTagMatch;
    std::string text;                     // "word"; empty when the document gives none
    double accuracy = -1.0;               // word accuracy; negative: none given
    std::vector<double> phone_accuracies; // of the word's phones, in order
};

struct engine_result {
    double score = 0.0;
    double accuracy = 0.0;
    double fluency = 0.0;
    double completion = 0.0;
    std::vector<result_word> words;
};

/// Reads a result document into `out`. False with `error` set when it is not JSON or a
/// key the tool needs is missing or of another type.
bool parse_result(const std::string& json, engine_result& out, std::string& error);

/// The texts of the words the recording holds: every word with a text but a deletion.
std::vector<std::string> heard_words(const std::vector<result_word>& words);

/// Whether any word carries `tag`.
bool has_tag(const std::vector<result_word>& words, int tag);

/// Whether an insertion lies at or next to the gap before reference word `gap` (0: the
/// gap before the first): an insertion's gap is the number of reference words before
/// it, and it counts when that differs from `gap` by at most one.
bool insertion_near(const std::vector<result_word>& words, std::size_t gap);

/// Tag of the result word that stands for reference word `position` (0-based); -1 when
/// the result has fewer reference words.
int reference_tag(const std::vector<result_word>& words, std::size_t position);

}  // namespace corpus_eval

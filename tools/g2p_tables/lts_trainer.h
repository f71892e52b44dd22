#pragma once

// Training of letter-to-sound rules from a pronouncing dictionary.
//   1. Letters are aligned to phones by EM (each letter gives none, one or two phones).
//   2. Per letter, contexts grow along one chain of (left, right) widths; a context keeps a
//      rule of its own when its most frequent output beats, by at least `min_gain`
//      aligned letters, the output of the shorter context it overrides. Rules go out most
//      specific first, each letter's context-free default last. Deterministic.
#include <string>
#include <vector>

#include "en_text_writer.h"

namespace lts_trainer {

struct Example {
    std::string word;                 // a-z only
    std::vector<std::string> phones;  // names, ax written as ah
};

struct Options {
    int iterations = 6;
    int min_gain = 2;
};

/// Letter-by-letter alignment of one example under trained emission probabilities: the
/// phones each letter gives ("" or "p " or "p q "), empty when none fits.
using Alignment = std::vector<std::string>;

/// Trains and returns the rules for the letters a-z.
std::vector<en_text_writer::Rule> train(const std::vector<Example>& examples, const Options& options,
                                        std::vector<Alignment>* alignments = nullptr);

}  // namespace lts_trainer

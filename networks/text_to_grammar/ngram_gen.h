#pragma once

// Turns ARPA back-off text into network text (the standard back-off construction):
// every history is a state; an n-gram w1..wn is an arc labelled wn from the state of
// w1..w(n-1) to the state of w1..wn (highest order: of w2..wn); every history below
// the highest order has a "#phi" arc with its back-off weight to the history without
// its first word.
//
// Network text, one line per arc and the final state last:
//   "src dst label label cost\n" (cost omitted when 0), "final\n";
// cost = -(offset + ln 10 * log10 value), so natural-log units.
//
// States: 0 start, 1 final, 2 after the start word, 3 history "<s>", 4 history
// "</s>", 5 the empty history, then one per further history as it is needed.

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "networks/text_to_grammar/mem_file.h"
#include "networks/text_to_grammar/wfst_build.h"
#include "recognizer/decoding/ngram.h"

namespace DX_SR {

class NgramGen {
 public:
  using Labels = std::vector<int>;
  using LabelIt = Labels::const_iterator;

  NgramGen() = default;
  NgramGen(const NgramGen&) = delete;
  NgramGen& operator=(const NgramGen&) = delete;

  /// Begins a conversion over alphabet (not owned; must outlive the conversion):
  /// creates states 0 and 1 and drops any earlier history trie. 0, or -1 for a null
  /// alphabet.
  int start(WFST_BUILD::Alphabet* alphabet);
  /// Converts one ARPA text. start_word's first pronunciation ("LVCSR" gives the
  /// label of "LVCSR_0") labels the first arc; offset is added to every probability
  /// and back-off (natural log). Returns 0; -1 when the header lists no n-gram count,
  /// the order exceeds MAX_ORDER, or the alphabet lacks the start word, "<s>", "</s>"
  /// or "#phi" (nothing written then). Throws std::runtime_error for a missing header
  /// or section mark ("error to find symbol:<mark>") and for an order-1 model ("only
  /// unigram not supported"). N-grams with a word the alphabet lacks are dropped
  /// ("Unfound word:"), as are lines with too few words or a value outside float.
  int ngram_2_wfst(const std::string& arpa, const std::string& start_word, const float& offset);
  /// Writes the final-state line and copies the whole network text into text. 0.
  int finish(std::string& text);

  /// Writes an arc line with the cost -weight.
  void new_arc(int source, int target, int label, float weight);
  std::uint32_t new_state() { return next_state_++; }

  /// Reads the next n-gram line of order `order`: labels of its words, probability
  /// and back-off in natural log plus offset. Labels stay empty at the end of the
  /// file or for a dropped line.
  void parse_item(MemFile& arpa, int order, Labels& labels, float& prob, float& back_off, const float& offset);
  /// Skips to the next line beginning with symbol and gives the rest of it; throws at
  /// the end of the file.
  std::string next_symbol(MemFile& arpa, const std::string& symbol);
  /// As above for either symbol: (0, rest) for the first, (1, rest) for the second.
  std::pair<int, std::string> next_symbol(MemFile& arpa, const std::string& first, const std::string& second);

  /// Walks the trie along [begin, end) and stops at the first label without a child;
  /// when the whole range was walked, state gets its state (the unigram state for an
  /// empty range). Gives where the walk stopped.
  LabelIt query_symbol(LabelIt begin, LabelIt end, std::uint32_t& state);
  /// State of the history [begin, end), creating the missing nodes with new states.
  std::uint32_t query_add_symbol(LabelIt begin, LabelIt end, bool& added);
  /// State of the history [begin, end); a missing one is created with a weight-0
  /// back-off arc to its history without the first label.
  std::uint32_t query_symbol_with_default_back(LabelIt begin, LabelIt end, bool& added);
  /// Empties labels when "</s>" occurs before the last position or "<s>" after the
  /// first.
  void check_seq(Labels& labels) const;

 private:
  Trie<int, int>& root();

  MemFile out_;                                 // the network text so far
  WFST_BUILD::Alphabet* alphabet_ = nullptr;    // labels words; not owned
  std::unique_ptr<Trie<int, int>> trie_;        // history -> state
  std::uint32_t next_state_ = 0;                // number of the next new state
  int end_label_ = -1;                          // alphabet's end_symbol ("</s>")
  int start_label_ = -1;                        // alphabet's start_symbol ("<s>")
  std::uint32_t unigram_state_ = 0;             // state of the empty history
  std::uint32_t start_state_ = 0;               // network's initial state
  std::uint32_t final_state_ = 0;               // network's one final state
  int phi_label_ = -1;                          // label of "#phi"
};

}  // namespace DX_SR

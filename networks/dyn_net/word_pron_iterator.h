#pragma once

// One reference word's pronunciation variants as monophone label sequences, walked
// round and round by the network builder.

#include <vector>

#include "eval/word_t.h"
#include "recognizer/decoding/alphabet.h"

namespace yk_asr_wfst_dyn_net {

using Alphabet = DX_SR::Alphabet;
using yk_asr_pronunciation_evaluate::word_t;

/// One variant: the word's label and the alphabet labels of its monophones.
struct dynet_word_pron_t {
  int word_label = -1;
  std::vector<int> monos;
};

class word_pron_iterator_t {
 public:
  word_pron_iterator_t() = default;

  /// fill_pron_mono_id; true when every pronunciation became a variant.
  bool init(const Alphabet& alphabet, const word_t& word, int label);
  /// One variant per pronunciation of word, in order, each with label and the monophone
  /// labels (mono_index) of its phones. A phone that is no monophone, or a pronunciation
  /// without phones, gives an error message, no variants and false.
  bool fill_pron_mono_id(const Alphabet& alphabet, const word_t& word, int label);

  /// The next variant; null once all were given, after which the walk starts again
  /// from the first variant.
  const dynet_word_pron_t* next();

  int size() const { return static_cast<int>(variants_.size()); }

 private:
  int cursor_ = 0;                          // variant that next() gives
  int rewind_ = 0;                          // where the cursor returns after the last
  std::vector<dynet_word_pron_t> variants_; // in pronunciation order
};

}  // namespace yk_asr_wfst_dyn_net

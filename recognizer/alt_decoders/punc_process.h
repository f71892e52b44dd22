#pragma once

// Puts punctuation marks into a recognised word path. The path's text goes to the
// host's tagger one character per line; each ",", "?" or "!" that the tagger puts where
// a silence of more than 10 frames (or a sentence boundary) stands becomes that state's
// word, and marks inside words are dropped. Text is GBK-style double-byte: a byte with
// the high bit set followed by a non-zero byte is one two-byte character.

#include <set>
#include <string>

#include "recognizer/decoding/decoder_config.h"
#include "recognizer/frame/i_lattice.h"

namespace DX_SR {

class PuncTagger;

class PuncProcess {
 public:
  /// Asks the settings' tagger model for a tagger; throws std::runtime_error
  /// "error create tagger " when the model gives none. Without a model the tagger stays
  /// null and nothing is ever punctuated.
  explicit PuncProcess(const DecoderConfigFactory::Decoder_config* config);
  ~PuncProcess() = default;
  PuncProcess(const PuncProcess&) = delete;
  PuncProcess& operator=(const PuncProcess&) = delete;

  /// -1 for a null lattice, else process(lattice->start, ...).
  int process(ILattice* lattice, const bool& unused);
  /// Punctuates the path after `start` (linked along first out-arcs). 0 when the whole
  /// tagger text was matched and the walk ended after the last state or on a "sil";
  /// -1 otherwise (the path may already be changed).
  int process(ILattice::State* start, const bool& unused);

  /// The tagger's text for `text` with all trailing CR/LF removed; "" for an empty
  /// text or without a tagger.
  std::string addpunct(std::string& text);
  /// Writes text one character per line into out (size bytes, cleared first), stopping
  /// before the length reaches size - 4; returns the length written.
  int crf_str_pro(char* out, int size, std::string& text);
  static int is_gbk_char(const char* p);
  static int same_str_len(const char* a, const char* b);
  int is_puncuation(const char* p, const int& width) const;

 private:
  PuncTagger* tagger_ = nullptr;      // from the model; not owned
  std::set<std::string> punc_set_;    // marks a silence state may take
};

}  // namespace DX_SR

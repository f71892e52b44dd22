#pragma once

// The punctuation tagger a host may hand to the decoders through the decoder settings'
// `punc_model`. No tagger ships with the engine; a host implements both classes.

namespace DX_SR {

class PuncTagger {
 public:
  virtual ~PuncTagger() = default;
  /// Called before every request; the result is ignored.
  virtual int clear() = 0;
  /// input: one character per line. Returns the characters in order with punctuation
  /// marks inserted, NUL-terminated, possibly ending in CR/LF; owned by the tagger and
  /// valid until the next call. Null counts as an empty result.
  virtual const char* parse(const char* input) = 0;
};

class PuncTaggerModel {
 public:
  virtual ~PuncTaggerModel() = default;
  /// A tagger owned by the model (the caller never frees it), or null.
  virtual PuncTagger* create_tagger() = 0;
};

}  // namespace DX_SR

#pragma once

// Loads and writes n-gram models. Diagnostics go to standard error as
// "src/arpa:<line>:<text>".

#include "recognizer/decoding/ngram.h"

namespace DX_SR {

class Alphabet;

class LmFactory {
 public:
  enum ArpaType { kArpaText = 0, kTrieBinary = 1, kSrilmBinary = 2 };

  /// An owned model read from path, or null (unreadable, rejected or unsupported type).
  static NGram* get_tree(const Alphabet* alphabet, const char* path, int type);
  /// Binary trie form; null when the file cannot be opened or is damaged.
  static NGram* read_bin(const Alphabet* alphabet, const char* path);
  /// ARPA text. Lines may be of any length and the last line needs no line feed.
  /// Words are mapped with word_start_index; n-grams with unknown words and lines with
  /// too few fields are skipped; too many fields, an order above MAX_ORDER or a section
  /// above the announced orders reject the model (null).
  static NGram* read_arpa(const Alphabet* alphabet, const char* path);
  /// Writes the binary trie form; 0, or -1 when the file cannot be written.
  static int serialize_2_file(const LmTrie* root, const char* path);
  static int dump_trie(const LmTrie* root);
};

}  // namespace DX_SR

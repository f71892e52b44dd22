#pragma once

// Phone sequences of the word pronunciations of an alphabet, and the tied HMM label of
// every triphone. Phones are monophone indices: label minus the start of the
// alphabet's monophone range; M is the number of monophones.
//
// Binary form (little-endian int32): W, M, M*M, K = M^3, F (label of word record 0),
// K triphone map entries, then W word records: label, n, n x (position, HMM label,
// monophone index). Positions: 0 only phone, 2 first, 3 middle, 1 last. The HMM label
// is -1 for first, last and only phones (their model depends on the neighbours).

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

namespace DX_SR {

class Alphabet;

class LexiconTree {
 public:
  struct Phone {
    std::int32_t position = 0;   // 0 only, 2 first, 3 middle, 1 last
    std::int32_t hmm_label = -1; // triphone model of a middle phone, else -1
    std::int32_t mono = 0;       // monophone index
  };
  struct Word {
    std::int32_t label = -1;     // pronunciation label; -1 in an empty record
    std::int32_t n = 0;          // phone count
    std::vector<Phone> prons;    // n phone records
  };

  /// Fresh tree: no words, no map, silence phone 99.
  LexiconTree() = default;

  /// Reads the binary form. Every value is checked: the stream after each read,
  /// M*M and K == M^3 (M = 0 only in a fresh tree's image), counts against the bytes
  /// left, positions, monophone indices and record labels. Empty triphone slots are
  /// reported at debug level on the logger. With an alphabet, M and F must match its monophone and word ranges,
  /// W must fit its entries, map entries must be HMM labels, and the silence phone is
  /// taken from its "sil". Returns 0, or -1 (tree left empty) after a message.
  int read_bin(std::istream& in, const Alphabet* alphabet = nullptr);
  /// Writes the binary form; 0, or -1 when the stream failed.
  int write_bin(std::ostream& out) const;

  /// Builds the tree from an alphabet, a lexicon ("pron word phone...") and a tied list
  /// ("model [tied_model]"). Triphone slots the tied list leaves empty take the
  /// context-independent HMM of their centre phone when the alphabet has one. Returns 0,
  /// or -1 after a message for missing inputs or a broken resource.
  int parse_resource(const Alphabet* alphabet, const char* lexicon, const char* tiedlist);

  /// Record of a label, or null outside [F, F + W).
  const Word* get_word(const int& label) const;
  /// Phone records of a label (*n their count); null and 0 without a record.
  const Phone* get_word_Prons(const int& label, int* n) const;

  /// Fills word with the records of a pronunciation of the given monophone indices:
  /// one phone {0, -1, m}; else first {2, -1, m0}, middle {3, hmm_label of the
  /// triphone, m}, last {1, -1, m}. The label is left as it is. False (phone count 0,
  /// no records) for an empty pronunciation.
  bool fill_word_hmm(Word& word, const std::vector<int>& monos) const;

  int tri_id(int l, int c, int r) const { return l * mono_count_sq_ + c * mono_count_ + r; }
  /// Tied HMM label of a triphone of monophone indices in [0, M); 0 when unknown.
  int hmm_label(int l, int c, int r) const;

  // Cross-word models; a word of -1 is a sentence boundary (silence phone as context).
  // They return -1 when a word has no phones.
  int left_context(int prev, int word) const;
  int right_context(int word, int next) const;
  int both_context(int prev, int word, int next) const;

  int word_count() const { return word_count_; }
  int mono_count() const { return mono_count_; }
  int map_count() const { return map_count_; }
  int first_word_label() const { return first_word_; }
  int silence_phone() const { return silence_phone_; }
  const std::vector<std::int32_t>& triphone_map() const { return map_; }

 private:
  void clear();
  /// read_bin after the header (W, M, M2, K, F checked): the map and the word records
  /// from `in`, a source of int32 values; `size` the bytes of the whole image or -1.
  template <class Source>
  int read_body(Source& in, std::int32_t w, std::int32_t m, std::int32_t m2, std::int32_t k, std::int32_t f,
                long long size, const Alphabet* alphabet);
  int first_phone(int word) const;
  int last_phone(int word) const;
  int phone_at(int word, int index) const;

  std::int32_t word_count_ = 0;     // W
  std::int32_t mono_count_ = 0;     // M
  std::int32_t mono_count_sq_ = 0;  // M * M
  std::int32_t map_count_ = 0;      // K = M^3
  std::int32_t first_word_ = 0;     // F: label of word record 0
  std::int32_t silence_phone_ = 99; // monophone index of "sil"
  std::vector<std::int32_t> map_;   // HMM label per triphone id
  std::vector<Word> words_;         // record i belongs to label F + i
};

/// One word record of the binary form: label, n, n x (position, HMM label, monophone
/// index). Reading sets failbit (word unchanged) on a short read or an n outside
/// 0..65,536; writing takes n from the phone records held.
std::istream& operator>>(std::istream& in, LexiconTree::Word& word);
std::ostream& operator<<(std::ostream& out, const LexiconTree::Word& word);

/// Splits "l-c+r" (returns 3); "sp", "sil", "sil2" go whole into left (returns 1);
/// anything else returns -1.
int parse_triphone(const std::string& name, std::string& left, std::string& centre, std::string& right);

/// Parses the alphabet name of an HMM label into monophone indices in [0, mono_count).
/// Returns 0, or -1 for "sp"/"sil"/"sil2" and for names that are no valid triphone.
int parse_triphone(int hmm_label, int& ifi, int& isc, int& itd, int mono_count, const Alphabet& alphabet);

/// Triphone id of a model name: -1 for names that are no triphone ("sp", "sil", "sil2",
/// monophones), -2 for a triphone whose phones are not monophones of the alphabet.
int tri_pos(const std::string& name, int mono_count, int mono_count_sq, const Alphabet& alphabet);

}  // namespace DX_SR

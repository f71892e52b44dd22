#pragma once

// Back-off n-gram model over alphabet labels, kept as a tree of contexts. The child of
// a node under key w extends its context by w one step further back in time, so the
// path root -> h1 -> h2 is the context whose most recent word is h1. A node holds
// P(w | its context) for its words and the back-off weight of its context. All values
// are natural logs. Words are labels of their first pronunciation
// (Alphabet::word_start_index).

#include <iosfwd>
#include <map>
#include <memory>
#include <vector>

#include "recognizer/decoding/binary_map.h"
#include "recognizer/frame/sr_constants.h"

namespace DX_SR {

class Alphabet;

constexpr int NGRAM_LINE_MAX = 1024;
constexpr float RESCORE_LOG_ZERO = -3.4028235e38f;
constexpr float RESCORE_LOG_ONE = 0.0f;
constexpr int RETRIEVE_N_BEST_MAX_HYPS = 5000;
constexpr int BACK_RANGE = 2;
constexpr int BACK_VIRTUAL_END = -2;
constexpr int BACK_VIRTUAL_START = -3;
constexpr int pad_zero_bits = 16;

/// Data of one context node.
struct LmProb {
  explicit LmProb(int capacity = 0) : probs(static_cast<std::uint32_t>(capacity > 0 ? capacity : 0)) {}
  void insert_prob(int word, float log_prob) { probs.insert({word, log_prob}); }
  void find(const int& word, bool& found, std::pair<int, float>*& out) {
    out = probs.find(word);
    found = out != probs.end();
  }

  float back_off = 0.0f;             // natural-log back-off weight of this context
  binary_map<int, float> probs;      // word -> natural-log probability
};

template <class K, class V>
struct Trie {
  Trie(int child_capacity = 0, int word_capacity = 0)
      : value(word_capacity), children(static_cast<std::uint32_t>(child_capacity > 0 ? child_capacity : 0)) {}
  /// Inserts an empty child under key and returns it.
  Trie* insert(K key) { return &children.insert({key, Trie()})->second; }
  std::pair<K, Trie>* find(K key) { return children.find(key); }
  std::pair<K, Trie>* end() { return children.end(); }

  V value;                        // this context's data
  binary_map<K, Trie> children;   // one step further back in time
};

/// History trie of the ARPA-to-network converter: the path from the root spells a
/// history (labels oldest first) and value is that history's state number. Histories
/// arrive unsorted and by the hundred thousand, so children live in a std::map rather
/// than the flat map, which would shift on every insert.
template <>
struct Trie<int, int> {
  using iterator = std::map<int, Trie>::iterator;

  Trie(int /*child_capacity*/ = 0, int /*word_capacity*/ = 0) {}
  iterator find(int key) { return children.find(key); }
  iterator end() { return children.end(); }
  /// Adds an empty child under key unless one exists; gives the child.
  iterator insert(int key) { return children.try_emplace(key).first; }

  int value = -1;                  // state of this history; the root's is unused
  std::map<int, Trie> children;    // next label -> longer history
};

using LmTrie = Trie<int, LmProb>;

class NGram {
 public:
  NGram(LmTrie* root, const Alphabet* alphabet, int order) : root_(root), alphabet_(alphabet), order_(order) {}

  /// Katz back-off log P(word | history), history most recent first (the caller keeps
  /// it within the order): the longest stored n-gram plus the back-off weights of every
  /// longer stored context. word -1 gives 0; an unknown word RESCORE_LOG_ZERO plus
  /// back-offs.
  float word_prob(const std::vector<int>& history, int word) const;

  const LmTrie* root() const { return root_.get(); }
  const Alphabet* alphabet() const { return alphabet_; }
  int order() const { return order_; }

 private:
  std::unique_ptr<LmTrie> root_;  // owned tree
  const Alphabet* alphabet_;      // labels' alphabet, not owned
  int order_;                     // highest n-gram order
};

/// Reads one node and its descendants (binary trie form: f32 back-off, i32 P, i32 Q,
/// P x (i32 word, f32 log prob), Q x (i32 key, child node)). Allocates the node when
/// null. Checks every read, bounds counts by the bytes left and depth by MAX_ORDER,
/// and requires ascending keys. Returns the order (deepest level + 1), or -1.
int read_trie(std::istream& in, LmTrie*& node, int depth);
/// Writes one node and its descendants; 0, or -1 when the stream failed.
int write_trie(std::ostream& out, const LmTrie* node, int depth);

}  // namespace DX_SR

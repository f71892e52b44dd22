#pragma once

// Counts the unigrams, bigrams and trigrams of segmented sentences and writes them as
// ARPA back-off text. The estimate is this builder's own: P(w | h) = count(h w) over
// the number of distinct words seen after h (for unigrams: over the number of distinct
// words), and every n-gram below the highest order gets the back-off -99 (log10).
// Kept outside DX_SR, where the recogniser's language model of that name lives.

#include <map>
#include <string>

namespace DX_SR {
class MemFile;
}

class NGram {
 public:
  /// One trie node: the k-gram spelled by the path from the root.
  class Node {
   public:
    Node() = default;
    ~Node();
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;

    void add_hit() { ++count; }
    /// Inserts an owned child under the word (kept when the word already has one).
    void add(std::pair<std::string, Node*> child);

    /// Number of nodes n - 1 levels below node (1 for n = 1).
    static int node_count(int n, const Node* node);
    /// Writes the ARPA lines of the nodes n - 1 levels below node: log10(count /
    /// parent width), the words each followed by a blank (prefix + word + " "), and
    /// "\t-99" when with_back_off.
    static void node_write(int n, const Node* node, DX_SR::MemFile& out, bool with_back_off, int parent_width,
                           const std::string& prefix);

    unsigned count = 1;                      // occurrences of this n-gram
    std::map<std::string, Node*> children;   // next word -> owned node, byte order
  };

  NGram() = default;
  NGram(const NGram&) = delete;
  NGram& operator=(const NGram&) = delete;

  /// Counts the n-grams of orders 1 to 3 of one sentence; words are split at
  /// white space. N-grams never cross sentences.
  void add_sequence(std::string sentence);
  /// Replaces out with the ARPA text of orders 1 to order.
  void ngram_write(std::string& out, int order) const;

 private:
  Node root_;  // its count is never written
};

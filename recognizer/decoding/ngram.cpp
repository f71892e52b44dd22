/*
 * Scores words against a tree of back-off contexts and moves such a tree to and from a binary
 * stream. Reading and writing both recurse depth first and share one field order: back-off, the
 * two counts, the words, then each child's key followed by its whole subtree. A change to one side
 * needs the same change in the other.
 */
#include "recognizer/decoding/arpa_report.h"
#include "recognizer/decoding/ngram.h"

#include <cstdio>
#include <istream>
#include <ostream>

#include "recognizer/decoding/binary_io.h"


namespace DX_SR {

// Walks from the root towards older words, keeping the last probability found and the back-offs
// met after it. Example: the root gives the word -3, child 5 has back-off -0.5 and gives -2, and
// its child 9 has back-off -0.2 but lacks the word. History {5, 9} then yields -2 - 0.2 = -2.2.
float NGram::word_prob(const std::vector<int>& history, int word) const {
  if (word == -1) return 0.0f;
  float prob = RESCORE_LOG_ZERO;
  float bo = 0.0f;
  const LmTrie* node = root_.get();
  std::size_t i = 0;
  while (node != nullptr) {
    const auto* p = node->value.probs.find(word);
    if (p != node->value.probs.end()) {
      prob = p->second;
      // A longer match replaces the shorter one, so the weights paid to back off to the shorter
      // one are dropped.
      bo = 0.0f;
    }
    if (i == history.size()) break;
    const auto* child = node->children.find(history[i]);
    // A context that is not stored ends the walk and adds no weight.
    if (child == node->children.end()) break;
    bo += child->second.value.back_off;
    node = &child->second;
    ++i;
  }
  return prob + bo;
}

namespace {

// Smallest node: back-off, P and Q.
constexpr long long kNodeBytes = 12;

// Reads the node's body into node; left tracks the bytes still in the stream (-1 when
// unknown). Returns the order below and including this node, or -1.
int read_node(std::istream& in, LmTrie& node, int depth, long long& left) {
  using binary_io::read_f32;
  using binary_io::read_i32;
  // Bounds the recursion whatever the stream holds; the deepest accepted node has depth MAX_ORDER
  // - 1 and so order MAX_ORDER.
  if (depth >= MAX_ORDER) {
    ARPA_REPORT("trie deeper than %d levels", MAX_ORDER);
    return -1;
  }
  std::int32_t p = 0, q = 0;
  float back_off = 0.0f;
  if (!read_f32(in, back_off) || !read_i32(in, p) || !read_i32(in, q)) {
    ARPA_REPORT("truncated trie node");
    return -1;
  }
  if (left >= 0) left -= kNodeBytes;
  // A word takes 8 bytes and a child at least 16, its key plus the smallest node. With 40 bytes
  // left, P=2 and Q=2 need 48 and are refused before any memory is reserved.
  if (p < 0 || q < 0 || (left >= 0 && (8LL * p + (4 + kNodeBytes) * q > left))) {
    ARPA_REPORT("bad trie node counts P=%d Q=%d", p, q);
    return -1;
  }
  node.value.back_off = back_off;
  // With an unknown stream length the counts are unchecked, so nothing is reserved for them.
  node.value.probs = binary_map<int, float>(left >= 0 ? static_cast<std::uint32_t>(p) : 0);
  node.children = binary_map<int, LmTrie>(left >= 0 ? static_cast<std::uint32_t>(q) : 0);
  for (std::int32_t i = 0; i < p; ++i) {
    std::int32_t word = 0;
    float log_prob = 0.0f;
    if (!read_i32(in, word) || !read_f32(in, log_prob)) {
      ARPA_REPORT("truncated trie word list");
      return -1;
    }
    // Only a step down is refused; equal neighbours pass.
    if (i > 0 && word < (node.value.probs.end() - 1)->first) {
      ARPA_REPORT("trie words out of order");
      return -1;
    }
    node.value.probs.append({word, log_prob});
  }
  if (left >= 0) left -= 8LL * p;
  int order = depth + 1;
  for (std::int32_t i = 0; i < q; ++i) {
    std::int32_t key = 0;
    if (!read_i32(in, key)) {
      ARPA_REPORT("truncated trie child");
      return -1;
    }
    if (left >= 0) left -= 4;
    if (i > 0 && key < (node.children.end() - 1)->first) {
      ARPA_REPORT("trie children out of order");
      return -1;
    }
    // The child's address is used only until the next append, which may move the children.
    LmTrie* child = &node.children.append({key, LmTrie()})->second;
    const int below = read_node(in, *child, depth + 1, left);
    if (below < 0) return -1;
    if (below > order) order = below;
  }
  return order;
}

}  // namespace

// A node allocated here reaches the caller only on success, so a null pointer stays null on
// failure. A node the caller supplied is filled in place and may be left partly read.
int read_trie(std::istream& in, LmTrie*& node, int depth) {
  long long left = binary_io::bytes_left(in);
  std::unique_ptr<LmTrie> owned;
  if (node == nullptr) owned = std::make_unique<LmTrie>();
  LmTrie& target = node != nullptr ? *node : *owned;
  const int order = read_node(in, target, depth, left);
  if (order < 0) return -1;
  if (owned) node = owned.release();
  return order;
}

int write_trie(std::ostream& out, const LmTrie* node, int depth) {
  if (node == nullptr) return -1;
  binary_io::write_f32(out, node->value.back_off);
  binary_io::write_i32(out, static_cast<std::int32_t>(node->value.probs.size()));
  binary_io::write_i32(out, static_cast<std::int32_t>(node->children.size()));
  for (const auto& p : node->value.probs) {
    binary_io::write_i32(out, p.first);
    binary_io::write_f32(out, p.second);
  }
  for (const auto& c : node->children) {
    binary_io::write_i32(out, c.first);
    if (write_trie(out, &c.second, depth + 1) != 0) return -1;
  }
  // A failed stream stays failed, so one test after the node's fields and subtrees covers all its
  // writes.
  return out ? 0 : -1;
}

}  // namespace DX_SR

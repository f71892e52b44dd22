/*
 * Counts word sequences in a trie and prints them as ARPA text. add_sequence enters each word with
 * up to two followers as a path from the root; ngram_write then walks the trie once per order to
 * count the nodes and once to print them. Each node owns its children.
 */
#include "networks/text_to_grammar/ngram.h"

#include <cmath>
#include <vector>

#include "base/decimal.h"
#include "networks/text_to_grammar/mem_file.h"

NGram::Node::~Node() {
  for (auto& [word, child] : children) delete child;
}

void NGram::Node::add(std::pair<std::string, Node*> child) {
  // insert leaves an existing entry alone, so the rejected child is deleted here, or nobody would
  // own it.
  auto [it, inserted] = children.insert(child);
  if (!inserted) delete child.second;
}

int NGram::Node::node_count(int n, const Node* node) {
  if (n <= 1) return 1;
  int total = 0;
  for (const auto& [word, child] : node->children) total += node_count(n - 1, child);
  return total;
}

void NGram::Node::node_write(int n, const Node* node, DX_SR::MemFile& out, bool with_back_off, int parent_width,
                             const std::string& prefix) {
  --n;
  if (n == 0) {
    // A word seen twice under a parent with four different children gets log10(2 / 4), about
    // -0.301.
    const std::string value = base_tools::format_fixed(std::log10(static_cast<double>(node->count) / parent_width));
    if (with_back_off) {
      out.printf("%s\t%s\t-99\n", value.c_str(), prefix.c_str());
    } else {
      out.printf("%s\t%s\n", value.c_str(), prefix.c_str());
    }
    return;
  }
  const int width = static_cast<int>(node->children.size());
  for (const auto& [word, child] : node->children) {
    node_write(n, child, out, with_back_off, width, prefix + word + " ");
  }
}

void NGram::add_sequence(std::string sentence) {
  static const char* const kBlank = " \t\r\n\v\f";
  std::vector<std::string> words;
  std::size_t p = 0;
  while ((p = sentence.find_first_not_of(kBlank, p)) != std::string::npos) {
    std::size_t e = sentence.find_first_of(kBlank, p);
    if (e == std::string::npos) e = sentence.size();
    words.push_back(sentence.substr(p, e - p));
    p = e;
  }
  // Each position starts a new path, so "a b c" counts a, "a b", "a b c", b, "b c" and c.
  for (std::size_t i = 0; i < words.size(); ++i) {
    Node* node = &root_;
    for (std::size_t k = 0; k < 3 && i + k < words.size(); ++k) {
      auto it = node->children.find(words[i + k]);
      if (it != node->children.end()) {
        it->second->add_hit();
        node = it->second;
      } else {
        // A new node starts with count 1, which already covers this occurrence, so add_hit is not
        // called.
        Node* child = new Node;
        node->add({words[i + k], child});
        node = child;
      }
    }
  }
}

void NGram::ngram_write(std::string& out, int order) const {
  DX_SR::MemFile file;
  file.printf("\n\\data\\\n");
  // The root is level 1, so the k-grams lie at level k + 1.
  for (int k = 1; k <= order; ++k) file.printf("ngram %d=%d\n", k, Node::node_count(k + 1, &root_));
  const int width = static_cast<int>(root_.children.size());
  for (int k = 1; k <= order; ++k) {
    file.printf("\n\\%d-grams:\n", k);
    Node::node_write(k + 1, &root_, file, k < order, width, "");
  }
  file.printf("\n\\end\\\n");
  file.swap(out);
}

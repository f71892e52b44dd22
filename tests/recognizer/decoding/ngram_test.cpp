#include "recognizer/decoding/ngram.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace {

TEST(BinaryMap, InsertKeepsOrderAndGrowsByFive) {
  DX_SR::binary_map<int, float> m;
  EXPECT_EQ(m.capacity(), 0u);
  m.insert({5, 1.0f});
  EXPECT_EQ(m.capacity(), 5u);
  m.insert({3, 2.0f});
  m.insert({5, 3.0f});
  ASSERT_EQ(m.size(), 3u);
  EXPECT_EQ(m.begin()[0].first, 3);
  EXPECT_EQ(m.begin()[1].second, 3.0f);  // the new 5 goes before the old one
  EXPECT_EQ(m.begin()[2].second, 1.0f);
  for (int k = 10; k < 14; ++k) m.insert({k, 0.0f});
  EXPECT_EQ(m.capacity(), 10u);
  bool found = true;
  EXPECT_EQ(m.end_find(4, found), m.end());
  EXPECT_FALSE(found);
  EXPECT_EQ(m.end_find(13, found)->first, 13);
  EXPECT_TRUE(found);
  EXPECT_EQ(m.find(3)->second, 2.0f);
  EXPECT_EQ(m.find(99), m.end());
  DX_SR::binary_map<int, float> empty;
  EXPECT_EQ(empty.end_find(1, found), empty.begin());
  EXPECT_FALSE(found);
}

// Contexts: root holds unigrams 1 (-1), 2 (-2), 3 (-3); node [1] (most recent word 1)
// has back-off -0.5 and P(2|1) = -0.2; node [1,4] (4 before 1) has back-off -0.25 and
// P(3 | 4 1) = -0.1.
DX_SR::NGram* hand_model() {
  auto* root = new DX_SR::LmTrie;
  root->value.insert_prob(1, -1.0f);
  root->value.insert_prob(2, -2.0f);
  root->value.insert_prob(3, -3.0f);
  DX_SR::LmTrie* n1 = root->insert(1);
  n1->value.back_off = -0.5f;
  n1->value.insert_prob(2, -0.2f);
  DX_SR::LmTrie* n14 = n1->insert(4);
  n14->value.back_off = -0.25f;
  n14->value.insert_prob(3, -0.1f);
  return new DX_SR::NGram(root, nullptr, 3);
}

TEST(NGram, KatzBackOff) {
  std::unique_ptr<DX_SR::NGram> lm(hand_model());
  const struct {
    std::vector<int> history;
    int word;
    float expected;
  } cases[] = {
      {{}, 2, -2.0f},
      {{}, -1, 0.0f},
      {{}, 9, DX_SR::RESCORE_LOG_ZERO},
      {{1}, 2, -0.2f},
      {{1}, 3, -3.0f + -0.5f},
      {{1, 4}, 3, -0.1f},
      {{1, 4}, 1, -1.0f + -0.5f + -0.25f},  // unigram plus both back-offs
      {{1, 4}, 2, -0.2f + -0.25f},
      {{1, 7}, 3, -3.0f + -0.5f},  // no node for 7 before 1
      {{5, 1}, 3, -3.0f},          // no node for 5
  };
  for (const auto& c : cases) {
    EXPECT_FLOAT_EQ(lm->word_prob(c.history, c.word), c.expected) << c.word;
  }
}

TEST(NGram, TrieWriteReadRoundTrip) {
  std::unique_ptr<DX_SR::NGram> lm(hand_model());
  std::stringstream bin;
  ASSERT_EQ(DX_SR::write_trie(bin, lm->root(), 0), 0);
  DX_SR::LmTrie* root = nullptr;
  EXPECT_EQ(DX_SR::read_trie(bin, root, 0), 3);
  DX_SR::NGram back(root, nullptr, 3);
  for (const std::vector<int>& h : {std::vector<int>{}, {1}, {1, 4}, {4, 1}, {2}}) {
    for (int w = -1; w < 6; ++w) EXPECT_EQ(back.word_prob(h, w), lm->word_prob(h, w));
  }
  // A root without children is order 1.
  std::stringstream leaf;
  DX_SR::LmTrie single;
  DX_SR::write_trie(leaf, &single, 0);
  DX_SR::LmTrie* one = nullptr;
  EXPECT_EQ(DX_SR::read_trie(leaf, one, 0), 1);
  delete one;
}

// tiny3.trie, laid out by make_trie.py: the model of tiny3.arpa over the labels
// <s> 14, </s> 15, ab 16, cab 19, b 20. Values are log10 values times ln 10.
const std::string kTrie = std::string(YK_TEST_FIXTURES) + "/recognizer/tiny3.trie";
constexpr int kS = 14, kE = 15, kAb = 16, kCab = 19, kB = 20;

float ln(double log10_value) { return static_cast<float>(log10_value * std::log(10.0)); }

// Checks a node's back-off, words and child keys value by value.
void expect_node(const DX_SR::LmTrie& node, double back_off, const std::vector<std::pair<int, double>>& probs,
                 const std::vector<int>& keys) {
  EXPECT_EQ(node.value.back_off, ln(back_off));
  ASSERT_EQ(node.value.probs.size(), probs.size());
  std::size_t i = 0;
  for (const auto& p : node.value.probs) {
    EXPECT_EQ(p.first, probs[i].first) << i;
    EXPECT_EQ(p.second, ln(probs[i].second)) << i;
    ++i;
  }
  ASSERT_EQ(node.children.size(), keys.size());
  i = 0;
  for (const auto& c : node.children) EXPECT_EQ(c.first, keys[i++]);
}

DX_SR::LmTrie& child(DX_SR::LmTrie& node, int key) {
  auto* found = node.find(key);
  EXPECT_NE(found, node.end()) << key;
  return found->second;
}

TEST(NGram, ReadsAHandLaidTrieValueByValue) {
  std::ifstream in(kTrie, std::ios::binary);
  ASSERT_TRUE(in) << "missing fixture " << kTrie;
  DX_SR::LmTrie* root = nullptr;
  ASSERT_EQ(DX_SR::read_trie(in, root, 0), 3);
  DX_SR::NGram lm(root, nullptr, 3);
  EXPECT_EQ(in.peek(), std::char_traits<char>::eof()) << "the whole file is one root node";

  expect_node(*root, 0.0, {{kS, -1.0}, {kE, -0.7}, {kAb, -0.6}, {kCab, -0.9}, {kB, -1.2}}, {kS, kAb, kCab});
  expect_node(child(*root, kS), -0.5, {{kAb, -0.4}}, {});
  expect_node(child(*root, kAb), -0.3, {{kCab, -0.3}}, {kS});
  expect_node(child(child(*root, kAb), kS), -0.25, {{kCab, -0.1}}, {});
  expect_node(child(*root, kCab), -0.2, {{kB, -0.5}}, {kAb});
  expect_node(child(child(*root, kCab), kAb), -0.15, {{kB, -0.35}}, {});

  // Katz back-off over the file's values, worked out from the ARPA text.
  const double l10 = std::log(10.0);
  EXPECT_NEAR(lm.word_prob({kAb, kS}, kCab), -0.1 * l10, 1e-5);
  EXPECT_NEAR(lm.word_prob({kAb, kS}, kB), (-1.2 - 0.3 - 0.25) * l10, 1e-5);
  EXPECT_NEAR(lm.word_prob({kCab, kAb}, kB), -0.35 * l10, 1e-5);
  EXPECT_NEAR(lm.word_prob({kS}, kCab), (-0.9 - 0.5) * l10, 1e-5);

  // Our writer lays the same tree out as the generator did.
  std::ostringstream out;
  ASSERT_EQ(DX_SR::write_trie(out, root, 0), 0);
  std::ifstream again(kTrie, std::ios::binary);
  std::ostringstream bytes;
  bytes << again.rdbuf();
  EXPECT_EQ(out.str(), bytes.str());
}

}  // namespace

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "recognizer/decoding/ngram.h"
#include "recognizer/decoding/top_n_path.h"
#include "recognizer/frame/i_lattice.h"
#include "tests/support/array_lattice.h"
#include "tests/support/nbest_search.h"

namespace {

using DX_SR::ILattice;
using yk_test::build_array_lattice;
using yk_test::chains_of;
using yk_test::LatticeArc;

// <s> -> a -> </s> : ac -1 lm -2, then ac -1 lm 0     total -4
// <s> -> b -> </s> : ac -3 lm 0, then ac 0 lm -0.5    total -3.5
void diamond(ILattice& l, float version = 2.0f) {
  build_array_lattice(l, {"<s>", "a", "b", "</s>"},
                      {{0, 1, -1.0f, -2.0f, 0.9f, 3}, {0, 2, -3.0f, 0.0f, 1.6f, 2}, {1, 3, -1.0f, 0.0f}, {2, 3, 0.0f, -0.5f}},
                      version);
  std::strcpy(l.word_separator, " ");
}

TEST(LatticeNBest, DiamondIntoLatticeBestFirst) {
  ILattice l;
  diamond(l);
  l.lm_scale = 2.0f;  // a: -1 - 4 - 1 = -6; b: -3 - 1 = -4
  ILattice out;
  ASSERT_EQ(l.decode_n_best(out, 1, true, nullptr), 0);
  EXPECT_EQ(out.version, 1.5f);
  const auto chains = chains_of(out);
  ASSERT_EQ(chains.size(), 2u);
  EXPECT_EQ(chains[0].words, "<s> b </s>");
  EXPECT_FLOAT_EQ(chains[0].score, -4.0f);
  EXPECT_FLOAT_EQ(chains[0].ac, -3.0f);
  EXPECT_FLOAT_EQ(chains[0].lm, -1.0f);
  EXPECT_EQ(chains[1].words, "<s> a </s>");
  EXPECT_FLOAT_EQ(chains[1].score, -6.0f);
  // Root arc carries nothing; each chain arc the confidence of the arc into its source.
  const ILattice::Arc* root_arc = out.start->out_arcs;
  EXPECT_EQ(root_arc->score, 0.0f);
  EXPECT_EQ(root_arc->conf_count, 0);
  const ILattice::State* b = root_arc->to->out_arcs->to;
  EXPECT_STREQ(b->word, "b");
  EXPECT_EQ(root_arc->to->out_arcs->conf_count, 0);
  EXPECT_FLOAT_EQ(b->out_arcs->conf_sum, 1.6f);
  EXPECT_EQ(b->out_arcs->conf_count, 2);
  EXPECT_EQ(b->frame, 20);
  // Searching again replaces the old chains.
  ASSERT_EQ(l.decode_n_best(out, 1, true, nullptr), 0);
  EXPECT_EQ(chains_of(out).size(), 2u);
}

TEST(LatticeNBest, RecordsPairsAndStrings) {
  ILattice l;
  diamond(l);
  l.lm_scale = 5.0f;  // the record variant resets both scales to 1
  std::vector<DX_SR::DX_SR_RESULT> records;
  ASSERT_EQ(l.decode_n_best(records, 2, true, nullptr), 0);
  EXPECT_EQ(l.lm_scale, 1.0f);
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].text, "b");  // <s> and </s> are special
  EXPECT_FLOAT_EQ(records[0].score, -3.5f);
  EXPECT_FLOAT_EQ(records[0].ac_score, -3.0f);
  EXPECT_FLOAT_EQ(records[0].lm_score, -0.5f);
  EXPECT_FLOAT_EQ(records[0].conf, 0.8f);  // 1.6 / 2
  EXPECT_EQ(records[1].text, "a");
  EXPECT_FLOAT_EQ(records[1].conf, 0.3f);  // 0.9 / 3

  std::vector<std::pair<std::string, float>> pairs;
  ASSERT_EQ(l.decode_n_best(pairs, 1, true, nullptr), 0);
  ASSERT_EQ(pairs.size(), 1u);
  EXPECT_EQ(pairs[0].first, "b");
  EXPECT_FLOAT_EQ(pairs[0].second, 0.8f);

  std::vector<std::string> texts{"old"};
  ASSERT_EQ(l.decode_n_best(texts, 5, true, nullptr), 0);
  EXPECT_EQ(texts, (std::vector<std::string>{"b", "a"}));

  // A confidence bound drops the low chain.
  l.nbest_min_conf = 0.5f;
  records.clear();
  ASSERT_EQ(l.decode_n_best(records, 2, true, nullptr), 0);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].text, "b");
}

TEST(LatticeNBest, VersionsPerVariant) {
  struct Case {
    float version;
    int lattice;  // result of the search into a lattice
    int records;  // result of the record variant
  };
  for (const Case& c : {Case{2.0f, 0, 0}, Case{2.1f, 0, -1}, Case{1.9f, -1, -1}}) {
    SCOPED_TRACE(c.version);
    ILattice l;
    diamond(l, c.version);
    ILattice out;
    testing::internal::CaptureStderr();
    EXPECT_EQ(l.decode_n_best(out, 1, true, nullptr), c.lattice);
    const std::string err = testing::internal::GetCapturedStderr();
    if (c.lattice != 0) {
      EXPECT_NE(err.find("src/ilattice:457:lattice version error"), std::string::npos) << err;
      EXPECT_NE(err.find("src/ilattice:1015:there should be start or end indices in the lattice"), std::string::npos);
    }
    std::vector<DX_SR::DX_SR_RESULT> records;
    testing::internal::CaptureStderr();
    EXPECT_EQ(l.decode_n_best(records, 1, true, nullptr), c.records);
    testing::internal::GetCapturedStderr();
    std::vector<std::pair<std::string, float>> pairs;
    EXPECT_EQ(l.decode_n_best(pairs, 1, true, nullptr), c.records);
  }
  // An N-best lattice answers the pair and string variants without a search.
  ILattice l;
  diamond(l);
  ILattice nbest;
  ASSERT_EQ(l.decode_n_best(nbest, 1, true, nullptr), 0);
  std::strcpy(nbest.word_separator, "_");
  std::vector<std::pair<std::string, float>> pairs;
  ASSERT_EQ(nbest.decode_n_best(pairs, 1, true, nullptr), 0);
  ASSERT_EQ(pairs.size(), 2u);  // no count limit
  EXPECT_EQ(pairs[0].first, "b");
  EXPECT_FLOAT_EQ(pairs[0].second, -3.5f);
  EXPECT_FLOAT_EQ(pairs[1].second, -4.0f);
  std::vector<std::string> texts;
  ASSERT_EQ(nbest.decode_n_best(texts, 1, true, nullptr), 0);
  EXPECT_EQ(texts, (std::vector<std::string>{"b", "a"}));
  ILattice empty_nbest;
  empty_nbest.version = 1.5f;
  EXPECT_EQ(empty_nbest.decode_n_best(texts, 1, true, nullptr), -1);
}

TEST(LatticeNBest, ParallelArcsMergeWithCheckSame) {
  ILattice l;
  build_array_lattice(l, {"<s>", "a", "</s>"}, {{0, 1, -2.0f, 0.0f}, {0, 1, -1.0f, 0.0f}, {1, 2, -1.0f, 0.0f}});
  ILattice out;
  ASSERT_EQ(l.decode_n_best(out, 1, true, nullptr), 0);
  auto chains = chains_of(out);
  ASSERT_EQ(chains.size(), 1u);  // the final list merges paths of equal labels
  EXPECT_FLOAT_EQ(chains[0].score, -2.0f);

  // Two states of the same word also merge; different words do not.
  build_array_lattice(l, {"<s>", "a", "a", "c", "</s>"},
                      {{0, 1, -2.0f, 0.0f}, {0, 2, -1.0f, 0.0f}, {0, 3, -5.0f, 0.0f}, {1, 4, 0.0f, 0.0f},
                       {2, 4, 0.0f, 0.0f}, {3, 4, 0.0f, 0.0f}});
  ASSERT_EQ(l.decode_n_best(out, 1, true, nullptr), 0);
  chains = chains_of(out);
  ASSERT_EQ(chains.size(), 2u);
  EXPECT_EQ(chains[0].words, "<s> a </s>");
  EXPECT_FLOAT_EQ(chains[0].score, -1.0f);
  EXPECT_EQ(chains[1].words, "<s> c </s>");
}

TEST(LatticeNBest, DisabledArcIsNeverFollowed) {
  ILattice l;
  diamond(l);
  l.arcs[1].ac_score = -FLT_MAX;  // <s> -> b, as merge_arcs leaves it
  std::vector<std::string> texts;
  ASSERT_EQ(l.decode_n_best(texts, 3, true, nullptr), 0);
  EXPECT_EQ(texts, (std::vector<std::string>{"a"}));
}

TEST(LatticeNBest, CircleIsReportedAndSkipped) {
  ILattice l;
  // a -> b -> a is a circle; a -> a a self loop.
  build_array_lattice(l, {"<s>", "a", "b", "</s>"},
                      {{0, 1, -1.0f, 0.0f}, {1, 1, 0.0f, 0.0f}, {1, 2, -1.0f, 0.0f}, {2, 1, 0.0f, 0.0f}, {2, 3, -1.0f, 0.0f}});
  // The loop gives state 1 two in-arcs and state 0 stays the only start.
  ILattice out;
  testing::internal::CaptureStderr();
  ASSERT_EQ(l.decode_n_best(out, 1, true, nullptr), 0);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("src/ilattice:661:has circles\nsrc/ilattice:662:a:a\nsrc/ilattice:663:10:10\n"), std::string::npos)
      << err;
  EXPECT_NE(err.find("src/ilattice:662:b:a\nsrc/ilattice:663:20:10\n"), std::string::npos) << err;
  const auto chains = chains_of(out);
  ASSERT_EQ(chains.size(), 1u);
  EXPECT_EQ(chains[0].words, "<s> a b </s>");
  for (int i = 1; i < l.num_states; ++i) EXPECT_EQ(l.states[i].visit_mark, -1) << i;
}

TEST(LatticeNBest, TwentyChainsForNOne) {
  ILattice l;
  std::vector<std::string> words{"<s>"};
  std::vector<LatticeArc> arcs;
  const int kWords = 25;
  for (int k = 1; k <= kWords; ++k) {
    words.push_back("w" + std::to_string(k));
    arcs.push_back({0, k, -static_cast<float>(k), 0.0f});
    arcs.push_back({k, kWords + 1, 0.0f, 0.0f});
  }
  words.push_back("</s>");
  build_array_lattice(l, words, arcs);
  std::strcpy(l.word_separator, " ");
  ILattice out;
  ASSERT_EQ(l.decode_n_best(out, 1, true, nullptr), 0);
  const auto chains = chains_of(out);
  ASSERT_EQ(chains.size(), 20u);
  for (int k = 0; k < 20; ++k) EXPECT_FLOAT_EQ(chains[k].score, -static_cast<float>(k + 1));
  std::vector<DX_SR::DX_SR_RESULT> records;
  ASSERT_EQ(l.decode_n_best(records, 1, true, nullptr), 0);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].text, "w1");
}

// Labels <s> 1, a 2, b 3, </s> 4. Unigrams a -1, b -2, </s> -0.5; context <s>: back-off
// -0.4, P(a|<s>) -0.1; context a: P(</s>|a) -0.2; context b: back-off -0.3.
DX_SR::NGram* toy_bigram() {
  auto* root = new DX_SR::LmTrie;
  root->value.insert_prob(2, -1.0f);
  root->value.insert_prob(3, -2.0f);
  root->value.insert_prob(4, -0.5f);
  DX_SR::LmTrie* s = root->insert(1);
  s->value.back_off = -0.4f;
  s->value.insert_prob(2, -0.1f);
  DX_SR::LmTrie* a = root->insert(2);
  a->value.insert_prob(4, -0.2f);
  DX_SR::LmTrie* b = root->insert(3);
  b->value.back_off = -0.3f;
  return new DX_SR::NGram(root, nullptr, 2);
}

TEST(LatticeNBest, BigramTermsReplaceArcLm) {
  std::unique_ptr<DX_SR::NGram> lm(toy_bigram());
  ILattice l;
  diamond(l);
  l.lm_scale = 2.0f;
  ILattice out;
  ASSERT_EQ(l.decode_n_best(out, 1, true, lm.get()), 0);
  const auto chains = chains_of(out);
  ASSERT_EQ(chains.size(), 2u);
  // a: ac -2, lm 2 x (-0.1 - 0.2) = -0.6.  b: ac -3, lm 2 x ((-0.4 - 2) + (-0.3 - 0.5)) = -6.4.
  EXPECT_EQ(chains[0].words, "<s> a </s>");
  EXPECT_NEAR(chains[0].lm, -0.6f, 1e-5);
  EXPECT_NEAR(chains[0].ac, -2.0f, 1e-5);
  EXPECT_EQ(chains[1].words, "<s> b </s>");
  EXPECT_NEAR(chains[1].lm, -6.4f, 1e-5);
  EXPECT_NEAR(chains[1].score, -9.4f, 1e-5);
  // The lattice's default model is used when none is given.
  l.default_lm = lm.get();
  ASSERT_EQ(l.decode_n_best(out, 1, true, nullptr), 0);
  EXPECT_EQ(chains_of(out)[0].words, "<s> a </s>");
}

TEST(LatticeNBest, RandomAcyclicLatticesMatchEnumeration) {
  std::mt19937 rng(4512);
  std::uniform_real_distribution<float> score(-5.0f, 0.0f);
  for (int round = 0; round < 40; ++round) {
    SCOPED_TRACE(round);
    const int n_states = 4 + static_cast<int>(rng() % 8);
    std::vector<std::string> words;
    for (int i = 0; i < n_states; ++i) words.push_back("w" + std::to_string(i));
    std::vector<LatticeArc> arcs;
    std::vector<std::vector<bool>> has(n_states, std::vector<bool>(n_states, false));
    auto add = [&](int i, int j) {
      if (has[i][j]) return;
      has[i][j] = true;
      arcs.push_back({i, j, score(rng), score(rng)});
    };
    for (int j = 1; j < n_states; ++j) add(static_cast<int>(rng() % j), j);           // every state reachable
    for (int i = 0; i + 1 < n_states; ++i) add(i, i + 1 + static_cast<int>(rng() % (n_states - 1 - i)));
    for (int extra = 0; extra < n_states; ++extra) {
      const int i = static_cast<int>(rng() % (n_states - 1));
      add(i, i + 1 + static_cast<int>(rng() % (n_states - 1 - i)));
    }
    const float lm_scale = 0.5f + static_cast<float>(rng() % 4);
    // Every path from state 0 to the last state, scored as the search adds terms.
    std::vector<float> expected;
    std::function<void(int, float)> walk = [&](int s, float total) {
      if (s == n_states - 1) {
        expected.push_back(total);
        return;
      }
      for (const LatticeArc& a : arcs) {
        if (a.from == s) walk(a.to, total + a.lm * lm_scale + a.ac * 1.0f);
      }
    };
    walk(0, 0.0f);
    std::sort(expected.rbegin(), expected.rend());
    const int n = 1 + static_cast<int>(rng() % 3);
    const std::size_t keep = std::min<std::size_t>(expected.size(), 20u * static_cast<std::size_t>(n));
    ILattice l;
    build_array_lattice(l, words, arcs);
    l.lm_scale = lm_scale;
    ILattice out;
    ASSERT_EQ(l.decode_n_best(out, n, true, nullptr), 0);
    const auto chains = chains_of(out);
    ASSERT_EQ(chains.size(), keep);
    for (std::size_t k = 0; k < keep; ++k) EXPECT_NEAR(chains[k].score, expected[k], 1e-4) << k;
  }
}

// Random lattices whose states repeat four words, scored by a random trigram model: with
// state lists too big to prune, the N-best chains are the best label sequences of a full
// enumeration, each with its best path's score, where every word is scored after the up
// to two labels before it, most recent first.
TEST(LatticeNBest, TrigramScoresMatchEnumeration) {
  std::mt19937 rng(4514);
  std::uniform_real_distribution<float> score(-3.0f, 0.0f);
  int rounds = 0;
  for (int round = 0; round < 60; ++round) {
    SCOPED_TRACE(round);
    // Labels 1 .. 4; every word has a unigram, half the contexts have bigrams and trigrams.
    auto* root = new DX_SR::LmTrie;
    for (int w = 1; w <= 4; ++w) root->value.insert_prob(w, score(rng));
    for (int h1 = 1; h1 <= 4; ++h1) {
      if (rng() % 2 == 0) continue;
      DX_SR::LmTrie* c1 = root->insert(h1);
      c1->value.back_off = score(rng);
      for (int w = 1; w <= 4; ++w) {
        if (rng() % 2 == 0) c1->value.insert_prob(w, score(rng));
      }
      for (int h2 = 1; h2 <= 4; ++h2) {
        if (rng() % 2 == 0) continue;
        DX_SR::LmTrie* c2 = c1->insert(h2);
        c2->value.back_off = score(rng);
        for (int w = 1; w <= 4; ++w) {
          if (rng() % 2 == 0) c2->value.insert_prob(w, score(rng));
        }
      }
    }
    const std::unique_ptr<DX_SR::NGram> lm(new DX_SR::NGram(root, nullptr, 3));

    const int n_states = 3 + static_cast<int>(rng() % 6);
    std::vector<std::string> words;
    for (int i = 0; i < n_states; ++i) words.push_back("w" + std::to_string(1 + rng() % 4));
    std::vector<LatticeArc> arcs;
    std::vector<std::vector<bool>> has(n_states, std::vector<bool>(n_states, false));
    auto add = [&](int i, int j) {
      if (has[i][j]) return;
      has[i][j] = true;
      arcs.push_back({i, j, score(rng), score(rng)});
    };
    for (int j = 1; j < n_states; ++j) add(static_cast<int>(rng() % j), j);
    for (int i = 0; i + 1 < n_states; ++i) add(i, i + 1 + static_cast<int>(rng() % (n_states - 1 - i)));
    for (int extra = 0; extra < n_states; ++extra) {
      const int i = static_cast<int>(rng() % (n_states - 1));
      add(i, i + 1 + static_cast<int>(rng() % (n_states - 1 - i)));
    }
    const std::map<std::string, int> labels = {{"w1", 1}, {"w2", 2}, {"w3", 3}, {"w4", 4}};
    const float lm_scale = 0.5f + static_cast<float>(rng() % 4);
    const float ac_scale = 0.25f * static_cast<float>(1 + rng() % 4);

    std::map<std::vector<int>, double> best;  // label sequence -> best path score
    std::vector<int> into(static_cast<std::size_t>(n_states), 0);
    std::function<void(int, std::vector<int>&, double)> walk = [&](int s, std::vector<int>& seq, double total) {
      ++into[static_cast<std::size_t>(s)];
      if (s == n_states - 1) {
        auto it = best.find(seq);
        if (it == best.end() || total > it->second) best[seq] = total;
        return;
      }
      for (const LatticeArc& a : arcs) {
        if (a.from != s) continue;
        const int label = labels.at(words[static_cast<std::size_t>(a.to)]);
        std::vector<int> history;
        for (auto p = seq.rbegin(); p != seq.rend() && history.size() < 2; ++p) history.push_back(*p);
        seq.push_back(label);
        walk(a.to, seq, total + a.ac * ac_scale + lm_scale * lm->word_prob(history, label));
        seq.pop_back();
      }
    };
    std::vector<int> seq = {labels.at(words[0])};
    walk(0, seq, 0.0);
    const int n = 3;
    if (*std::max_element(into.begin(), into.end()) > 20 * n) continue;  // lists would prune
    ++rounds;
    std::vector<double> expected;
    for (const auto& [labels_seen, total] : best) expected.push_back(total);
    std::sort(expected.rbegin(), expected.rend());

    ILattice l;
    build_array_lattice(l, words, arcs, 2.0f, labels);
    l.lm_scale = lm_scale;
    l.ac_scale = ac_scale;
    ILattice out;
    ASSERT_EQ(l.decode_n_best(out, n, true, lm.get()), 0);
    const auto chains = chains_of(out);
    ASSERT_EQ(chains.size(), std::min<std::size_t>(expected.size(), 20u * n));
    for (std::size_t k = 0; k < chains.size(); ++k) EXPECT_NEAR(chains[k].score, expected[k], 1e-4) << k;
  }
  EXPECT_GT(rounds, 40);
}

// Dense random lattices with repeated words, tied scores, disabled arcs, extra final states
// and dead ends: the search that drops paths unable to enter the full global list keeps
// exactly the list of the search that follows every path its state lists let through.
TEST(LatticeNBest, CompletionBoundKeepsTheUnboundedList) {
  std::mt19937 rng(4513);
  long bounded_paths = 0, plain_paths = 0;
  int rounds_full = 0;
  for (int round = 0; round < 60; ++round) {
    SCOPED_TRACE(round);
    const int n_states = 8 + static_cast<int>(rng() % 9);
    const bool ties = round % 2 == 0;
    auto score = [&]() {
      return ties ? -0.5f * static_cast<float>(rng() % 7) : -std::ldexp(static_cast<float>(rng() % 100000), -12);
    };
    std::vector<std::string> words{"<s>"};
    for (int i = 1; i + 1 < n_states; ++i) words.push_back("w" + std::to_string(rng() % 3));
    words.push_back("</s>");
    std::vector<LatticeArc> arcs;
    for (int i = 0; i + 1 < n_states; ++i) {
      arcs.push_back({i, i + 1, score(), score()});
      for (int j = i + 2; j < n_states; ++j)
        if (rng() % 2 == 0) arcs.push_back({i, j, rng() % 11 == 0 ? -FLT_MAX : score(), score()});
    }
    // A second final state, and a dead end whose only arc is disabled.
    words.push_back("x");
    words.push_back("y");
    arcs.push_back({static_cast<int>(rng() % (n_states - 1)), n_states, score(), score()});
    arcs.push_back({static_cast<int>(rng() % (n_states - 1)), n_states + 1, score(), score()});
    arcs.push_back({n_states + 1, n_states - 1, -FLT_MAX, 0.0f});
    const int n = 1 + static_cast<int>(rng() % 2);
    ILattice l;
    build_array_lattice(l, words, arcs);
    l.lm_scale = 0.5f + static_cast<float>(rng() % 4);
    l.ac_scale = round % 3 == 0 ? 0.7f : 1.0f;
    const yk_test::NBestRun plain = yk_test::run_nbest(l, n, false);
    const yk_test::NBestRun bounded = yk_test::run_nbest(l, n, true);
    ASSERT_EQ(plain.status, 0);
    ASSERT_EQ(bounded.status, 0);
    ASSERT_EQ(bounded.kept.size(), plain.kept.size());
    for (std::size_t k = 0; k < plain.kept.size(); ++k) EXPECT_TRUE(bounded.kept[k] == plain.kept[k]) << k;
    EXPECT_LE(bounded.paths, plain.paths);
    bounded_paths += bounded.paths;
    plain_paths += plain.paths;
    if (plain.kept.size() == static_cast<std::size_t>(20 * n)) ++rounds_full;
  }
  // The lists did fill, so the bound had work to drop, and it dropped a good part of it.
  EXPECT_GT(rounds_full, 30);
  EXPECT_LT(bounded_paths * 4, plain_paths * 3);
}

// Start 0, words a (1) and b (2), end 3; arcs 0-1 -1, 0-2 -2, 1-3 -4, 2-3 -1, and a dead
// end 4 after a whose only arc is disabled. Best completions: from 1 -4, from 2 -1.
TEST(LatticeNBest, CompletionBoundFromTheBestRemainingArcs) {
  ILattice l;
  build_array_lattice(l, {"<s>", "a", "b", "</s>", "c"},
                      {{0, 1, -1.0f, 0.0f}, {0, 2, -2.0f, 0.0f}, {1, 3, -4.0f, 0.0f}, {2, 3, -1.0f, 0.0f},
                       {1, 4, -0.5f, 0.0f}, {4, 3, -FLT_MAX, 0.0f}});
  const DX_SR::completion_bound bound(l, 1.0f, 1.0f);
  ASSERT_TRUE(bound.usable());
  DX_SR::top_n_path top(1);
  EXPECT_TRUE(bound.cannot_enter(&l.states[4], 0.0f, top));   // reaches no final state
  EXPECT_FALSE(bound.cannot_enter(&l.states[1], -100.0f, top));  // list not full yet
  DX_SR::latt_path kept;
  kept.score = -3.0f;  // the path through b
  ASSERT_EQ(top.insert(&kept, false), 1);
  EXPECT_TRUE(bound.cannot_enter(&l.states[1], -1.0f, top));   // -1 - 4 = -5 < -3
  EXPECT_FALSE(bound.cannot_enter(&l.states[1], 1.0f, top));   // 1 - 4 = -3 ties: it would replace
  EXPECT_FALSE(bound.cannot_enter(&l.states[3], -3.0f, top));  // a final state at the kept score
  EXPECT_TRUE(bound.cannot_enter(&l.states[3], -3.01f, top));

  ILattice circle;
  build_array_lattice(circle, {"<s>", "a", "</s>"}, {{0, 1, -1.0f, 0.0f}, {1, 0, -1.0f, 0.0f}, {1, 2, 0.0f, 0.0f}});
  EXPECT_FALSE(DX_SR::completion_bound(circle, 1.0f, 1.0f).usable());
}

TEST(LatticeNBest, OneBestWithReference) {
  ILattice l;
  build_array_lattice(l, {"<s>", "ab", "a", "sil", "b", "c", "</s>"},
                      {{0, 1, -5.0f, 0.0f}, {0, 2, -1.0f, 0.0f}, {2, 3, -1.0f, 0.0f}, {3, 4, -1.0f, 0.0f},
                       {2, 5, 0.0f, 0.0f}, {1, 6, 0.0f, 0.0f}, {4, 6, 0.0f, 0.0f}, {5, 6, 0.0f, 0.0f}});
  // Without an alphabet no word is known; the search then follows every arc.
  std::string out;
  testing::internal::CaptureStderr();
  l.decode_one_best_withref(out, nullptr, "");
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(out, "ac");
  EXPECT_EQ(l.lm_scale, 12.0f);
}

TEST(LatticeNBest, TestDecodeNeedsModel) {
  ILattice l;
  diamond(l);
  std::vector<std::string> results{"x"};
  l.test_decode(results, 1, true, nullptr);
  EXPECT_TRUE(results.empty());
}

TEST(LatticeNBest, PrintNBestListsDistinctTexts) {
  ILattice l;
  diamond(l);
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  l.print_n_best(5, "utt1", "/", true, nullptr);
  const std::string err = testing::internal::GetCapturedStderr();
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(err.find("src/ilattice:1555:lm scale is1.000000 am_scale is:1.000000"), std::string::npos) << err;
  EXPECT_EQ(out, "b/\t-3.500000\t-3.000000\t-0.500000\tutt1\na/\t-4.000000\t-2.000000\t-2.000000\tutt1\n");
}

}  // namespace

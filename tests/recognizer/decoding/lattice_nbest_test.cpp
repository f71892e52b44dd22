#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "recognizer/decoding/alphabet.h"
#include "recognizer/decoding/ngram.h"
#include "recognizer/decoding/top_n_path.h"
#include "recognizer/frame/i_lattice.h"
#include "tests/support/array_lattice.h"
#include "tests/support/nbest_search.h"
#include "tests/support/small_stack.h"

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

// A count of 0 or below leaves no room in any list: nothing can be kept, so no variant
// walks the lattice. A ladder of 2^40 paths would otherwise be walked until the path
// pool of 20000000 paths runs dry.
TEST(LatticeNBest, CountOfZeroOrBelowKeepsNothingAndWalksNothing) {
  ILattice l;
  const int kSteps = 40;
  std::vector<std::string> words{"<s>"};
  std::vector<LatticeArc> arcs;
  for (int k = 0; k < kSteps; ++k) {
    words.push_back("a" + std::to_string(k));
    words.push_back("b" + std::to_string(k));
  }
  words.push_back("</s>");
  const int end = 2 * kSteps + 1;
  for (int k = 0; k < kSteps; ++k) {
    const int a = 1 + 2 * k;
    const int b = a + 1;
    const int from_a = k == 0 ? 0 : a - 2;
    const int from_b = k == 0 ? 0 : a - 1;
    arcs.push_back({from_a, a, -1.0f, 0.0f});
    arcs.push_back({from_a, b, -2.0f, 0.0f});
    if (k > 0) {
      arcs.push_back({from_b, a, -2.0f, 0.0f});
      arcs.push_back({from_b, b, -1.0f, 0.0f});
    }
  }
  arcs.push_back({end - 2, end, 0.0f, 0.0f});
  arcs.push_back({end - 1, end, 0.0f, 0.0f});
  build_array_lattice(l, words, arcs);
  for (int n : {0, -3}) {
    SCOPED_TRACE(n);
    ILattice out;
    testing::internal::CaptureStderr();
    EXPECT_EQ(l.decode_n_best(out, n, true, nullptr), -1);
    std::vector<DX_SR::DX_SR_RESULT> records;
    EXPECT_EQ(l.decode_n_best(records, n, true, nullptr), -1);
    std::vector<std::pair<std::string, float>> pairs;
    EXPECT_EQ(l.decode_n_best(pairs, n, true, nullptr), -1);
    std::vector<std::string> texts{"old"};
    EXPECT_EQ(l.decode_n_best(texts, n, true, nullptr), -1);
    testing::internal::CaptureStdout();
    l.print_n_best(n, "utt", " ", true, nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.find("create path"), std::string::npos) << err;
    EXPECT_EQ(out.start, nullptr);
    EXPECT_EQ(out.version, 1.5f);
    EXPECT_TRUE(records.empty());
    EXPECT_TRUE(pairs.empty());
    EXPECT_EQ(texts, std::vector<std::string>{"old"});
  }
  // The same ladder answers a count of 1 with its best paths.
  ILattice out;
  ASSERT_EQ(l.decode_n_best(out, 1, true, nullptr), 0);
  EXPECT_FLOAT_EQ(chains_of(out)[0].score, -static_cast<float>(kSteps));
}

// A lattice of 100000 states in a chain is searched on a thread with a small stack, as
// the SDK's worker threads run evaluations: every search variant and the N-best
// lattice's destruction keep their depth off the stack.
TEST(LatticeNBest, ChainOfAHundredThousandStatesOnASmallStack) {
  constexpr int kLong = 100000;
  std::vector<std::string> words(kLong, "w");
  words.front() = "<s>";
  words.back() = "</s>";
  std::vector<LatticeArc> arcs;
  for (int i = 0; i + 1 < kLong; ++i) arcs.push_back({i, i + 1, -1.0f, 0.0f});
  ILattice l;
  build_array_lattice(l, words, arcs);
  std::strcpy(l.word_separator, " ");
  int status = 1, record_status = 1;
  std::size_t chains = 0, first_words = 0;
  float best = 0.0f;
  std::vector<DX_SR::DX_SR_RESULT> records;
  std::string with_ref = "stale";
  std::string printed;
  bool ran = false;
  ASSERT_TRUE(yk_test::run_on_small_stack(
      [&] {
        {
          ILattice out;
          status = l.decode_n_best(out, 1, true, nullptr);
          const auto c = chains_of(out);
          chains = c.size();
          if (!c.empty()) best = c[0].score;
        }  // destroys the chains of 100000 states
        record_status = l.decode_n_best(records, 1, true, nullptr);
        if (!records.empty()) {
          const std::string& text = records[0].text;
          first_words = static_cast<std::size_t>(std::count(text.begin(), text.end(), 'w'));
        }
        testing::internal::CaptureStderr();
        l.decode_one_best_withref(with_ref, nullptr, "");
        testing::internal::CaptureStdout();
        l.print_n_best(1, "utt", "", true, nullptr);
        printed = testing::internal::GetCapturedStdout();
        testing::internal::GetCapturedStderr();
        ran = true;
      },
      256 * 1024));
  ASSERT_TRUE(ran);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(chains, 1u);
  EXPECT_FLOAT_EQ(best, -static_cast<float>(kLong - 1));
  EXPECT_EQ(record_status, 0);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(first_words, static_cast<std::size_t>(kLong - 2));
  EXPECT_EQ(with_ref.size(), static_cast<std::size_t>(kLong - 2));
  EXPECT_EQ(printed.substr(0, 4), "wwww");
}

// Without a state free of in-arcs, or of out-arcs, there is nothing to search from or to:
// every variant reports it and keeps no result.
TEST(LatticeNBest, NoStartOrNoEndIsReported) {
  struct Case {
    const char* name;
    std::vector<LatticeArc> arcs;
  };
  const std::vector<Case> cases = {
      {"no start", {{0, 1, -1.0f, 0.0f}, {1, 2, -1.0f, 0.0f}, {2, 0, -1.0f, 0.0f}, {1, 3, 0.0f, 0.0f}}},
      {"no end",
       {{0, 1, -1.0f, 0.0f}, {1, 2, -1.0f, 0.0f}, {2, 1, -1.0f, 0.0f}, {2, 3, 0.0f, 0.0f}, {3, 1, 0.0f, 0.0f}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ILattice l;
    build_array_lattice(l, {"<s>", "a", "b", "</s>"}, c.arcs);
    ILattice out;
    testing::internal::CaptureStderr();
    EXPECT_EQ(l.decode_n_best(out, 2, true, nullptr), -1);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "src/ilattice:1015:there should be start or end indices in the lattice\n");
    EXPECT_EQ(out.start, nullptr);
    std::vector<std::string> texts;
    testing::internal::CaptureStderr();
    EXPECT_EQ(l.decode_n_best(texts, 2, true, nullptr), -1);
    EXPECT_NE(testing::internal::GetCapturedStderr().find(":1015:"), std::string::npos);
    EXPECT_TRUE(texts.empty());
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    l.print_n_best(2, "utt", " ", true, nullptr);
    err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_NE(err.find("src/ilattice:1535:there should be start or end indices in the lattice\n"), std::string::npos)
        << err;
  }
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

// The search as its definition reads, written recursively over plain vectors: a bounded
// list in ascending score order (a new path goes after the equal ones; a full list
// refuses a path below its worst and otherwise recycles the worst), state lists without
// and the final list with the merging of equal label sequences.
struct RefPath {
  std::vector<long> states;
  std::vector<int> labels;
  float score = 0.0f, ac = 0.0f, lm = 0.0f;
  std::vector<const ILattice::Arc*> arcs;  // the arc into each state after the first
};

// The one-state path at state 0, the start of every lattice searched here.
RefPath root_of(const ILattice& l) {
  RefPath p;
  p.states = {0};
  p.labels = {l.states[0].label};
  return p;
}

struct RefList {
  int capacity;
  int count = 0;
  std::vector<RefPath> nodes;  // worst first

  float thresh() const { return !nodes.empty() && count >= capacity ? nodes.front().score : -FLT_MAX; }
  // Moves node i up past lower successors.
  void raise(std::size_t i) {
    for (; i + 1 < nodes.size() && nodes[i + 1].score < nodes[i].score; ++i) std::swap(nodes[i], nodes[i + 1]);
  }
  bool merged(const RefPath& p) {
    for (std::size_t i = 0; i < nodes.size(); ++i) {
      if (nodes[i].labels != p.labels) continue;
      if (p.score > nodes[i].score) {
        nodes[i] = p;
        raise(i);
      }
      return true;
    }
    return false;
  }
  void insert(const RefPath& p, bool check_same) {
    const bool room = count < capacity;
    ++count;
    std::size_t at = 0;  // the position after the last node not above p
    while (at < nodes.size() && nodes[at].score <= p.score) ++at;
    if (room) {
      if (check_same && merged(p)) {
        --count;
        return;
      }
      nodes.insert(nodes.begin() + static_cast<long>(at), p);
      return;
    }
    count = capacity;
    if (at == 0) return;
    if (check_same && merged(p)) return;
    nodes.erase(nodes.begin());
    nodes.insert(nodes.begin() + static_cast<long>(at) - 1, p);
  }
};

struct RefSearch {
  const ILattice& l;
  std::vector<RefList> lists;
  RefList top;
  std::vector<int> on_path;
  int pool_left;

  RefSearch(const ILattice& lattice, int capacity, int pool)
      : l(lattice), lists(static_cast<std::size_t>(lattice.num_states), RefList{capacity, 0, {}}),
        top{capacity, 0, {}}, on_path(static_cast<std::size_t>(lattice.num_states), 0), pool_left(pool - 1) {}

  void dfs(const RefPath& p) {
    const long s = p.states.back();
    on_path[static_cast<std::size_t>(s)] = 1;
    const ILattice::State& state = l.states[s];
    if (state.out_arcs == nullptr) {
      top.insert(p, true);
      return;
    }
    RefList& list = lists[static_cast<std::size_t>(s)];
    if (list.thresh() > p.score) return;
    list.insert(p, false);
    for (const ILattice::Arc* a = state.out_arcs; a != nullptr; a = a->next_out) {
      const long t = a->to - l.states;
      if (on_path[static_cast<std::size_t>(t)] != 0 || t == s || a->ac_score == -FLT_MAX) continue;
      if (pool_left-- <= 0) return;
      RefPath next = p;
      next.states.push_back(t);
      next.labels.push_back(a->to->label);
      const float lm = a->lm_score * l.lm_scale;
      const float ac = a->ac_score * l.ac_scale;
      next.score = p.score + lm + ac;
      next.lm = p.lm + lm;
      next.ac = p.ac + ac;
      next.arcs.push_back(a);
      on_path[static_cast<std::size_t>(t)] = 1;
      dfs(next);
      on_path[static_cast<std::size_t>(t)] = 0;
    }
    on_path[static_cast<std::size_t>(s)] = 0;
  }
};

// Dense lattice from state 0 to the last state, with a few repeated words and empty
// words, disabled arcs, and, when asked, circles and self loops (never back into state
// 0, which stays the start).
void random_dense_lattice(std::mt19937& rng, ILattice& l, bool circles, bool ties) {
  const int n_states = 5 + static_cast<int>(rng() % 10);
  auto score = [&]() {
    return ties ? -0.5f * static_cast<float>(rng() % 5) : -std::ldexp(static_cast<float>(rng() % 100000), -13);
  };
  std::vector<std::string> words{"<s>"};
  for (int i = 1; i + 1 < n_states; ++i) {
    const int w = static_cast<int>(rng() % 5);
    words.push_back(w == 0 ? std::string() : "w" + std::to_string(w));
  }
  words.push_back("</s>");
  std::vector<LatticeArc> arcs;
  for (int i = 0; i + 1 < n_states; ++i) {
    arcs.push_back({i, i + 1, score(), score()});
    for (int j = i + 1; j < n_states; ++j)
      if (rng() % 2 == 0) arcs.push_back({i, j, rng() % 13 == 0 ? -FLT_MAX : score(), score()});
    if (circles && i > 0 && rng() % 4 == 0) arcs.push_back({i, 1 + static_cast<int>(rng() % i), score(), score()});
  }
  std::shuffle(arcs.begin(), arcs.end(), rng);
  build_array_lattice(l, words, arcs);
  l.lm_scale = 0.5f + static_cast<float>(rng() % 4);
  l.ac_scale = rng() % 3 == 0 ? 0.7f : 1.0f;
}

// With lists small enough to prune (20 paths for n = 1), circles, ties and disabled arcs,
// the N-best chains are the final list of the recursive definition, best first, path
// for path; the same holds when the path pool runs dry part way.
TEST(LatticeNBest, SearchKeepsTheListOfTheRecursiveDefinition) {
  std::mt19937 rng(4520);
  int full = 0;
  for (int round = 0; round < 600; ++round) {
    SCOPED_TRACE(round);
    ILattice l;
    random_dense_lattice(rng, l, round % 3 == 0, round % 2 == 0);
    RefSearch ref(l, 20, DX_SR::path_pool::kMaxPaths);
    ref.dfs(root_of(l));
    ILattice out;
    testing::internal::CaptureStderr();  // circle reports
    ASSERT_EQ(l.decode_n_best(out, 1, true, nullptr), 0);
    testing::internal::GetCapturedStderr();
    std::vector<std::vector<long>> got;
    for (const ILattice::Arc* root = out.start->out_arcs; root != nullptr; root = root->next_out) {
      got.emplace_back();
      for (const ILattice::State* s = root->to; s != nullptr; s = s->out_arcs != nullptr ? s->out_arcs->to : nullptr)
        got.back().push_back(s->frame / 10);  // the fixture's frames are ten times the index
    }
    const auto chains = chains_of(out);
    ASSERT_EQ(got.size(), ref.top.nodes.size());
    full += got.size() == 20u ? 1 : 0;
    for (std::size_t k = 0; k < got.size(); ++k) {
      const RefPath& want = ref.top.nodes[ref.top.nodes.size() - 1 - k];
      EXPECT_EQ(got[k], want.states) << k;
      EXPECT_NEAR(chains[k].score, want.score, 1e-3) << k;
      EXPECT_NEAR(chains[k].ac, want.ac, 1e-3) << k;
    }

    const int pool = 2 + static_cast<int>(rng() % 60);
    RefSearch short_ref(l, 20, pool);
    short_ref.dfs(root_of(l));
    testing::internal::CaptureStderr();
    const yk_test::NBestRun run = yk_test::run_nbest(l, 1, false, pool);
    testing::internal::GetCapturedStderr();
    ASSERT_EQ(run.kept.size(), short_ref.top.nodes.size()) << pool;
    for (std::size_t k = 0; k < run.kept.size(); ++k) {
      EXPECT_EQ(run.kept[k].states, short_ref.top.nodes[k].states) << k;
      EXPECT_EQ(run.kept[k].score, short_ref.top.nodes[k].score) << k;
    }
    if (HasFailure()) return;
  }
  EXPECT_GT(full, 200);
}

// The record, pair and string variants against the final list of the recursive
// definition: each kept path, best first, becomes a record whose text joins the words of
// its states that are no sentence mark or empty word, whose scores are the path's, and
// whose confidence averages the arcs of the path but its last (the chain arc out of a
// state carries the arc into it); chains hanging from the lattice's own start come first;
// a confidence below the bound drops a chain; repeated texts and records past n go.
TEST(LatticeNBest, RecordsPairsAndStringsFollowTheKeptPaths) {
  std::mt19937 rng(4522);
  int dropped = 0, repeats = 0, none_left = 0;
  for (int round = 0; round < 400; ++round) {
    SCOPED_TRACE(round);
    ILattice l;
    random_dense_lattice(rng, l, false, round % 2 == 0);
    for (int k = 0; k < l.num_arcs; ++k) {
      l.arcs[k].conf_count = static_cast<int>(rng() % 3);
      l.arcs[k].conf_sum = 0.25f * static_cast<float>(rng() % 5) * static_cast<float>(l.arcs[k].conf_count);
    }
    std::strcpy(l.word_separator, round % 3 == 0 ? "_" : " ");
    const float bounds[] = {-1000.0f, 0.3f, 0.6f};
    l.nbest_min_conf = bounds[rng() % 3];
    l.chain_min_conf = bounds[rng() % 3];
    // Sometimes the lattice also holds a best path of its own (two chains: x y, then z).
    struct Own {
      std::string text, tagged;
      float score, ac, lm, conf_sum;
      int conf_count;
    };
    std::vector<Own> own;
    if (round % 4 == 1) {
      auto* root = new ILattice::State();
      root->is_special = 1;
      auto add_arc = [](ILattice::State* from, ILattice::State* to, float ac, float lm, float cs, int cc) {
        auto* a = new ILattice::Arc();
        a->from = from;
        a->to = to;
        a->ac_score = ac;
        a->lm_score = lm;
        a->score = ac + lm;
        a->conf_sum = cs;
        a->conf_count = cc;
        a->next_out = from->out_arcs;
        from->out_arcs = a;
        to->in_arcs = a;
      };
      auto word = [](const char* w, int tag) {
        auto* s = new ILattice::State();
        std::strcpy(s->word, w);
        s->tag = tag;
        return s;
      };
      ILattice::State* x = word("x", 1);
      ILattice::State* y = word("y", 0);
      ILattice::State* z = word("z", 2);
      add_arc(root, z, -9.0f, -1.0f, 0.4f, 1);  // first arc: its count is not counted
      add_arc(root, x, -1.0f, -2.0f, 0.9f, 1);
      add_arc(x, y, -3.0f, -0.5f, 1.0f, 2);
      l.start = root;
      const std::string sep = l.word_separator;
      own.push_back(Own{"x" + sep + "y", "x", -6.5f, -4.0f, -2.5f, 1.9f, 2});
      own.push_back(Own{"z", "z", -10.0f, -9.0f, -1.0f, 0.4f, 0});
    }
    const int n = 1 + static_cast<int>(rng() % 3);

    // The record variant searches with both scales at 1.
    l.lm_scale = 1.0f;
    l.ac_scale = 1.0f;
    ILattice::State* ignored_start = nullptr;
    ILattice::State* ignored_end = nullptr;
    DX_SR::adjust_latt(&l, nullptr, ignored_start, ignored_end);
    RefSearch ref(l, 20 * n, DX_SR::path_pool::kMaxPaths);
    ref.dfs(root_of(l));
    std::vector<DX_SR::DX_SR_RESULT> want;
    std::vector<int> counts;
    auto offer = [&](DX_SR::DX_SR_RESULT r, float conf_sum, int conf_count, float bound) {
      r.conf = conf_count > 0 ? conf_sum / static_cast<float>(conf_count) : conf_sum;
      if (conf_count > 0 && r.conf < bound) {
        ++dropped;
        return;
      }
      want.push_back(r);
    };
    for (const Own& o : own) {
      DX_SR::DX_SR_RESULT r;
      r.text = o.text;
      r.tagged_text = o.tagged;
      r.score = o.score;
      r.ac_score = o.ac;
      r.lm_score = o.lm;
      offer(r, o.conf_sum, o.conf_count, l.chain_min_conf);
    }
    for (auto it = ref.top.nodes.rbegin(); it != ref.top.nodes.rend(); ++it) {
      DX_SR::DX_SR_RESULT r;
      for (long s : it->states) {
        const std::string w = l.states[s].word;
        if (w.empty() || w == "<s>" || w == "</s>") continue;
        r.text += (r.text.empty() ? "" : l.word_separator) + w;
      }
      r.score = it->score;
      r.ac_score = it->ac;
      r.lm_score = it->lm;
      float conf_sum = 0.0f;
      int conf_count = 0;
      for (std::size_t k = 0; k + 1 < it->arcs.size(); ++k) {
        conf_sum += it->arcs[k]->conf_sum;
        conf_count += it->arcs[k]->conf_count;
      }
      offer(r, conf_sum, conf_count, l.nbest_min_conf);
    }
    std::vector<DX_SR::DX_SR_RESULT> distinct;
    for (const DX_SR::DX_SR_RESULT& r : want) {
      if (static_cast<int>(distinct.size()) >= n) break;
      bool seen = false;
      for (const DX_SR::DX_SR_RESULT& d : distinct) seen = seen || d.text == r.text;
      if (seen) ++repeats;
      if (!seen) distinct.push_back(r);
    }
    none_left += distinct.empty() ? 1 : 0;

    l.lm_scale = 0.5f;  // reset to 1 by the variant
    std::vector<DX_SR::DX_SR_RESULT> records;
    ASSERT_EQ(l.decode_n_best(records, n, round % 5 != 0, nullptr), 0);
    EXPECT_EQ(l.lm_scale, 1.0f);
    ASSERT_EQ(records.size(), distinct.size());
    for (std::size_t k = 0; k < records.size(); ++k) {
      SCOPED_TRACE(k);
      EXPECT_EQ(records[k].text, distinct[k].text);
      EXPECT_EQ(records[k].tagged_text, distinct[k].tagged_text);
      EXPECT_NEAR(records[k].score, distinct[k].score, 1e-3);
      EXPECT_NEAR(records[k].ac_score, distinct[k].ac_score, 1e-3);
      EXPECT_NEAR(records[k].lm_score, distinct[k].lm_score, 1e-3);
      EXPECT_NEAR(records[k].conf, distinct[k].conf, 1e-5);
    }
    std::vector<std::pair<std::string, float>> pairs;
    ASSERT_EQ(l.decode_n_best(pairs, n, true, nullptr), 0);
    ASSERT_EQ(pairs.size(), distinct.size());
    for (std::size_t k = 0; k < pairs.size(); ++k) {
      EXPECT_EQ(pairs[k].first, distinct[k].text) << k;
      EXPECT_NEAR(pairs[k].second, distinct[k].conf, 1e-5) << k;
    }
    std::vector<std::string> texts{"old"};
    EXPECT_EQ(l.decode_n_best(texts, n, true, nullptr), distinct.empty() ? -1 : 0);
    std::vector<std::string> want_texts{"old"};
    if (!distinct.empty()) {
      want_texts.clear();
      for (const DX_SR::DX_SR_RESULT& d : distinct) want_texts.push_back(d.text);
    }
    EXPECT_EQ(texts, want_texts);
    if (HasFailure()) return;
  }
  EXPECT_GT(dropped, 100);
  EXPECT_GT(repeats, 30);
  EXPECT_GT(none_left, 5);
}

// Labels: 1 sil, 2 sp, 3 aa, 4 bb, 5 cc (HMMs); words 6 <s>, 7 </s>, 8 hello, 9 world,
// 10 sil.
const char* const kWordAlphabet =
    "eps 0\nstart 6\nend 7\nshort_pause_symbol 2\nhmm_label_range 6\nmono_label_range 6\n"
    "word_label_range 11\nclass_label_range 11\ngrammar_label_range 11\nexpand_label_range 11\n"
    "entry_cnt 11\n<eps> <eps>\nsil sil\nsp sp\naa aa\nbb bb\ncc cc\n<s> <s>\n</s> </s>\n"
    "hello_0 hello\nworld_0 world\nsil_0 sil\n";
const std::map<std::string, int> kWordLabels = {{"<s>", 6}, {"</s>", 7}, {"hello", 8}, {"world", 9}, {"sil", 10}};

// Random acyclic lattice <s> ... </s> over hello, world and sil, without ties.
std::vector<LatticeArc> random_word_lattice(std::mt19937& rng, int n_states, std::vector<std::string>& words) {
  std::uniform_real_distribution<float> score(-3.0f, 0.0f);
  static const char* const kNames[] = {"hello", "world", "sil"};
  words = {"<s>"};
  for (int i = 1; i + 1 < n_states; ++i) words.push_back(kNames[rng() % 3]);
  words.push_back("</s>");
  std::vector<LatticeArc> arcs;
  for (int i = 0; i + 1 < n_states; ++i) {
    arcs.push_back({i, i + 1, score(rng), score(rng)});
    for (int j = i + 2; j < n_states; ++j)
      if (rng() % 2 == 0) arcs.push_back({i, j, score(rng), score(rng)});
  }
  std::shuffle(arcs.begin(), arcs.end(), rng);
  return arcs;
}

// A random bigram: the dynamic programming finds the best path of a full enumeration,
// where each word is scored after the label of the state before it, except that the word
// after the start state (whose label is the oldest of the history) takes its unigram.
TEST(LatticeNBest, TestDecodeFindsTheBestPathOfABigram) {
  DX_SR::Alphabet alphabet;
  std::istringstream in(kWordAlphabet);
  in >> alphabet;
  std::mt19937 rng(4521);
  std::uniform_real_distribution<float> score(-3.0f, 0.0f);
  for (int round = 0; round < 200; ++round) {
    SCOPED_TRACE(round);
    auto* root = new DX_SR::LmTrie;
    for (int w = 6; w <= 10; ++w) root->value.insert_prob(w, score(rng));
    for (int h = 6; h <= 10; ++h) {
      if (rng() % 2 == 0) continue;
      DX_SR::LmTrie* context = root->insert(h);
      context->value.back_off = score(rng);
      for (int w = 6; w <= 10; ++w)
        if (rng() % 2 == 0) context->value.insert_prob(w, score(rng));
    }
    const std::unique_ptr<DX_SR::NGram> lm(new DX_SR::NGram(root, &alphabet, 2));
    const int n_states = 3 + static_cast<int>(rng() % 8);
    std::vector<std::string> words;
    const std::vector<LatticeArc> arcs = random_word_lattice(rng, n_states, words);
    ILattice l;
    build_array_lattice(l, words, arcs, 2.0f, kWordLabels);
    l.lm_scale = 0.5f + static_cast<float>(rng() % 3);
    l.ac_scale = 0.5f + static_cast<float>(rng() % 2);
    l.onebest_penalty = -0.25f * static_cast<float>(rng() % 3);

    double best = -1e30;
    std::string best_text;
    std::function<void(int, double, const std::string&)> walk = [&](int s, double total, const std::string& text) {
      if (s == n_states - 1) {
        if (total > best) best = total, best_text = text;
        return;
      }
      for (const LatticeArc& a : arcs) {
        if (a.from != s) continue;
        std::vector<int> history;
        if (s != 0) history.push_back(kWordLabels.at(words[static_cast<std::size_t>(s)]));
        const int label = kWordLabels.at(words[static_cast<std::size_t>(a.to)]);
        const double lm_term = static_cast<double>(lm->word_prob(history, label));
        walk(a.to, total + lm_term * l.lm_scale + l.onebest_penalty + a.ac * l.ac_scale,
             a.to == n_states - 1 ? text : text + words[static_cast<std::size_t>(a.to)]);
      }
    };
    walk(0, 0.0, "");
    std::vector<std::string> results;
    l.test_decode(results, 1, true, lm.get());
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0], best_text);
    EXPECT_NEAR(l.states[n_states - 1].score, best, 1e-3);
  }
}

// With the lattice's alphabet, the reference search keeps the best path whose words, sil,
// <s> and </s> aside, each continue the reference where the previous one ended (a path
// may end before the reference does); no such path leaves the text empty.
TEST(LatticeNBest, OneBestWithReferenceIsTheBestSpellingPath) {
  DX_SR::Alphabet alphabet;
  std::istringstream in(kWordAlphabet);
  in >> alphabet;
  std::mt19937 rng(4522);
  // "sil" spelled in a reference still does not move the position.
  const std::string kRefs[] = {"helloworld", "worldhello", "hello", "hellohello", "hellosilworld", "xyz", ""};
  int rounds = 0, spelled = 0, none = 0;
  for (int round = 0; round < 600; ++round) {
    SCOPED_TRACE(round);
    const int n_states = 3 + static_cast<int>(rng() % 6);
    std::vector<std::string> words;
    const std::vector<LatticeArc> arcs = random_word_lattice(rng, n_states, words);
    const std::string& ref = kRefs[rng() % 7];
    std::vector<int> visits(static_cast<std::size_t>(n_states), 0);
    double best = -1e30;
    std::string best_text;
    bool tie = false;
    int paths = 0;
    std::function<void(int, double, std::size_t, const std::string&)> walk =
        [&](int s, double total, std::size_t pos, const std::string& text) {
          ++visits[static_cast<std::size_t>(s)];
          if (s == n_states - 1) {
            ++paths;
            tie = tie || std::fabs(total - best) < 1e-4;
            if (total > best) best = total, best_text = text;
            return;
          }
          for (const LatticeArc& a : arcs) {
            if (a.from != s) continue;
            const std::string& w = words[static_cast<std::size_t>(a.to)];
            const bool boundary = w == "<s>" || w == "</s>" || w == "sil";
            const bool continues = pos <= ref.size() && ref.compare(pos, w.size(), w) == 0;
            if (!ref.empty() && !continues && !boundary) continue;
            walk(a.to, total + a.ac + 12.0 * a.lm, !ref.empty() && !boundary ? pos + w.size() : pos,
                 w == "<s>" || w == "</s>" ? text : text + w);
          }
        };
    walk(0, 0.0, 0, "");
    // Lists of 10 paths: compare only where they cannot prune and the best is unique.
    if (*std::max_element(visits.begin(), visits.end()) > 10 || tie) continue;
    ++rounds;
    ILattice l;
    build_array_lattice(l, words, arcs, 2.0f, kWordLabels);
    l.alphabet = &alphabet;
    std::string out = "stale";
    testing::internal::CaptureStderr();
    l.decode_one_best_withref(out, nullptr, ref);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(out, paths > 0 ? best_text : std::string()) << ref;
    spelled += paths > 0 && !ref.empty() ? 1 : 0;
    none += paths == 0 ? 1 : 0;
  }
  EXPECT_GT(rounds, 400);
  EXPECT_GT(spelled, 200);
  EXPECT_GT(none, 20);

  // sil takes no part of the reference, even where the reference spells it.
  for (const auto& [ref, want] : std::vector<std::pair<std::string, std::string>>{
           {"helloworld", "hellosilworld"}, {"hellosilworld", ""}}) {
    ILattice l;
    build_array_lattice(l, {"<s>", "hello", "sil", "world", "</s>"},
                        {{0, 1, -1.0f, 0.0f}, {1, 2, -1.0f, 0.0f}, {2, 3, -1.0f, 0.0f}, {3, 4, -1.0f, 0.0f}}, 2.0f,
                        kWordLabels);
    l.alphabet = &alphabet;
    std::string out = "stale";
    testing::internal::CaptureStderr();
    l.decode_one_best_withref(out, nullptr, ref);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(out, want) << ref;
  }
}

}  // namespace

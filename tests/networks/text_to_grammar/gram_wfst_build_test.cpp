#include "networks/text_to_grammar/gram_wfst_build.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iomanip>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "networks/text_to_grammar/ngram.h"
#include "networks/text_to_grammar/ngram_gen.h"
#include "tests/networks/text_to_grammar/grammar_kit.h"
#include "tests/support/debian_data.h"
#include "tests/support/files.h"

namespace {

using grammar_kit::Sentence;

// Network text of the one-sentence model '<s> a </s>' over the kit's alphabet for
// {"a"} (LVCSR_0 1, <s> 2, </s> 3, a_0 4, #phi 5).
const std::string kExampleText =
    "0 2 1 1\n2 3 2 2\n5 4 3 3 1.098612\n3 5 5 5 227.955917\n6 5 5 5 227.955917\n5 6 4 4 1.098612\n"
    "7 6 5 5 227.955917\n3 7 4 4\n6 4 3 3\n7 4 3 3\n4 1 0 0\n1\n";

std::uint32_t u32_at(const std::string& b, std::size_t offset) {
  std::uint32_t v = 0;
  std::memcpy(&v, b.data() + offset, 4);
  return v;
}
float f32_at(const std::string& b, std::size_t offset) {
  float v = 0;
  std::memcpy(&v, b.data() + offset, 4);
  return v;
}

int build(const std::string& text, std::string& out, const std::vector<std::string>& words = {"a"}) {
  DX_SR::Alphabet alphabet = grammar_kit::alphabet_of(words);
  WFST_BUILD::GramWfstBuild builder;
  return builder.build(text, out, &alphabet, 9.0f, -5.0f);
}

TEST(GramWfstBuild, ExampleBodyFieldByField) {
  std::string body;
  ASSERT_EQ(build(kExampleText, body), 0);
  ASSERT_EQ(body.size(), 252u);  // 48 + 8 * 8 states + 8 * 1 final + 12 * 11 arcs
  EXPECT_EQ(u32_at(body, 0), 1u);
  EXPECT_EQ(f32_at(body, 4), 9.0f);
  EXPECT_EQ(f32_at(body, 8), -5.0f);
  EXPECT_EQ(u32_at(body, 12), 0u);  // initial state
  EXPECT_EQ(u32_at(body, 16), 7u);  // largest source state
  EXPECT_EQ(u32_at(body, 20), 8u);
  EXPECT_EQ(u32_at(body, 24), 8u);
  // Per state: first arc, then final indicator | out-arcs << 4. State 1 is the final.
  const std::uint32_t states[8][2] = {{0, 15 | 1 << 4}, {0, 0},           {1, 15 | 1 << 4}, {2, 15 | 2 << 4},
                                      {4, 15 | 1 << 4}, {5, 15 | 2 << 4}, {7, 15 | 2 << 4}, {9, 15 | 2 << 4}};
  for (std::size_t s = 0; s < 8; ++s) {
    EXPECT_EQ(u32_at(body, 28 + 8 * s), states[s][0]) << "state " << s;
    EXPECT_EQ(u32_at(body, 32 + 8 * s), states[s][1]) << "state " << s;
  }
  EXPECT_EQ(u32_at(body, 92), 1u);
  EXPECT_EQ(u32_at(body, 96), 1u);
  EXPECT_EQ(u32_at(body, 100), 1u);  // the final state
  EXPECT_EQ(f32_at(body, 104), 0.0f);
  EXPECT_EQ(u32_at(body, 108), 11u);
  EXPECT_EQ(u32_at(body, 112), 11u);
  // Word arcs carry 9 ln p - 5, back-off arcs 9 ln b with label 0; an arc without a
  // cost carries the penalty alone, as does the label-0 arc into the final state.
  const double unigram = 9 * std::log(1.0 / 3) - 5, back_off = 9 * -99 * std::log(10.0);
  struct Arc {
    std::uint32_t target, label;
    double weight;
  };
  const Arc arcs[11] = {{2, 1, -5},      {3, 2, -5},      {5, 0, back_off}, {7, 4, -5},
                        {1, 0, -5},      {4, 3, unigram}, {6, 4, unigram},  {5, 0, back_off},
                        {4, 3, -5},      {6, 0, back_off}, {4, 3, -5}};
  for (std::size_t i = 0; i < 11; ++i) {
    const std::size_t at = 116 + 12 * i;
    EXPECT_EQ(u32_at(body, at), arcs[i].target) << "arc " << i;
    EXPECT_NEAR(f32_at(body, at + 4), arcs[i].weight, 2e-3) << "arc " << i;
    EXPECT_EQ(u32_at(body, at + 8), arcs[i].label) << "arc " << i;
  }
  EXPECT_EQ(u32_at(body, 248), 2u);  // largest out-degree

  WFST_BUILD::GramWfstNetwork net;
  const DX_SR::Alphabet alphabet = grammar_kit::alphabet_of({"a"});
  EXPECT_EQ(net.read_from_buff(body, &alphabet), 0);
}

TEST(GramWfstBuild, BackOffArcComesFirstAndArcsKeepTextOrder) {
  // "#phi" (5) last in the text; two arcs with equal source and label.
  std::string body;
  ASSERT_EQ(build("0 1 4 4 1.5\n0 2 3 3\n0 1 3 3 0.5\n0 2 5 5 2.0\n1 2 4 4\n2 0 4 4\n2\n", body), 0);
  ASSERT_EQ(body.size(), 48u + 8 * 3 + 8 + 12 * 6);
  const std::size_t arcs = 28 + 8 * 3 + 24;  // behind the counts and the one final record
  const std::uint32_t targets[] = {2, 2, 1, 1, 2, 0}, labels[] = {0, 3, 3, 4, 4, 4};
  const float weights[] = {-18.0f, -5.0f, -9.5f, -18.5f, -5.0f, -5.0f};
  for (std::size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(u32_at(body, arcs + 12 * i), targets[i]) << i;
    EXPECT_FLOAT_EQ(f32_at(body, arcs + 12 * i + 4), weights[i]) << i;
    EXPECT_EQ(u32_at(body, arcs + 12 * i + 8), labels[i]) << i;
  }
  EXPECT_EQ(u32_at(body, 28 + 4), 15u | 4u << 4);
}

TEST(GramWfstBuild, ArcWithoutCostCarriesThePenalty) {
  std::string body;
  ASSERT_EQ(build("3 7 12 12\n7 3 12 12\n7\n", body), 0);
  // States 0 to 7, one final, two arcs; the arc of state 3 is the first in the table.
  ASSERT_EQ(body.size(), 48u + 64 + 8 + 24);
  EXPECT_EQ(u32_at(body, 12), 3u);
  EXPECT_EQ(f32_at(body, 28 + 64 + 24 + 4), -5.0f);
  EXPECT_EQ(u32_at(body, 28 + 64 + 24 + 8), 12u);
  EXPECT_EQ(u32_at(body, 28 + 8 * 7 + 4), 0u);  // state 7 is final; its arc is unreachable
  EXPECT_EQ(u32_at(body, 28 + 8 * 5 + 4), 0u);  // never a source: all zero
}

TEST(GramWfstBuild, RejectedTextsLeaveTheOutputAlone) {
  struct Case {
    const char* name;
    std::string text;
    std::string message;  // empty: no message
  };
  const Case cases[] = {
      {"empty", "", ""},
      {"only empty lines", "\n\n", "the text needs arc lines and exactly one final-state line"},
      {"no arc line", "1\n", "the text needs arc lines and exactly one final-state line"},
      {"no final line", "0 1 4 4\n", "the text needs arc lines and exactly one final-state line"},
      {"two final lines", "0 1 4 4\n1 0 4 4\n1\n0\n", "the text needs arc lines and exactly one final-state line"},
      {"final beyond the sources", "0 1 4 4\n1\n", "final state outside the state table"},
      {"target beyond the states", "0 9 4 4\n1 0 4 4\n1\n", "arc target outside the state table"},
      {"label missing", "0 1 4\n1\n", "malformed line: 0 1 4"},
      {"not a number", "0 1 a_0 4\n1\n", "malformed line"},
      {"negative state", "0 -1 4 4\n1\n", "malformed line"},
      {"state beyond 32 bits", "0 4294967296 4 4\n1\n", "malformed line"},
      {"junk after the cost", "0 1 4 4 1.0x\n1\n", "malformed line"},
      {"label that sorts as negative", "0 1 8388608 8388608\n1 0 4 4\n1\n", "label above 2^23 - 1: 8388608"},
      {"state far beyond the arcs", "4000000000 0 4 4\n0\n", "state number too large"},
      {"cost not a number", "0 1 4 4 nan\n1 0 4 4\n1\n", "arc weight not finite"},
      {"cost beyond float", "0 1 4 4 1e39\n1 0 4 4\n1\n", "arc weight not finite"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string out = "untouched";
    testing::internal::CaptureStderr();
    EXPECT_EQ(build(c.text, out), -1);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(out, "untouched");
    if (c.message.empty()) {
      EXPECT_EQ(err, "");
    } else {
      EXPECT_NE(err.find(c.message), std::string::npos) << err;
    }
  }
}

TEST(GramWfstBuild, ParseLineKinds) {
  WFST_BUILD::GramWfstBuild builder;
  unsigned source = 0, target = 0, label = 0;
  float weight = 1.0f;
  std::string line = "5 6 7 8 2.5";
  EXPECT_EQ(builder.parse_line(line, source, target, label, weight), 2);
  EXPECT_EQ(source, 5u);
  EXPECT_EQ(target, 6u);
  EXPECT_EQ(label, 8u);  // the output label
  EXPECT_EQ(weight, -2.5f);
  EXPECT_EQ(line, "");
  line = "9";
  EXPECT_EQ(builder.parse_line(line, source, target, label, weight), 1);
  EXPECT_EQ(source, 9u);
  EXPECT_EQ(weight, 0.0f);
  line = "1 2 3";
  EXPECT_EQ(builder.parse_line(line, source, target, label, weight), 0);
}

// Corpus -> counts -> ARPA text -> network text -> body, read by the recogniser's
// reader; walking a sentence from the state after "<s>" adds 9 ln p - 5 per word, p
// counted by brute force.
// ARPA text through the n-gram converter and the builder (LM scale 9, penalty -5), read
// back over `alphabet`; `after_bos` is the state after "LVCSR" and "<s>".
void build_from_arpa(const std::string& arpa, DX_SR::Alphabet& alphabet, WFST_BUILD::GramWfstNetwork& net,
                     std::uint32_t& after_bos) {
  DX_SR::NgramGen gen;
  ASSERT_EQ(gen.start(&alphabet), 0);
  testing::internal::CaptureStderr();
  const int converted = gen.ngram_2_wfst(arpa, "LVCSR", 0.0f);
  testing::internal::GetCapturedStderr();
  ASSERT_EQ(converted, 0);
  std::string text, body;
  gen.finish(text);
  WFST_BUILD::GramWfstBuild builder;
  ASSERT_EQ(builder.build(text, body, &alphabet, 9.0f, -5.0f), 0);
  testing::internal::CaptureStderr();
  const int read = net.read_from_buff(body, &alphabet);
  testing::internal::GetCapturedStderr();
  ASSERT_EQ(read, 0);
  std::uint32_t after_start = 0;
  float w = 0;
  ASSERT_TRUE(net.find_des_state_nobow(net.getInitState(), alphabet.word_start_index("LVCSR"), 0, &after_start, &w));
  ASSERT_TRUE(net.find_des_state_nobow(after_start, alphabet.start_symbol(), 0, &after_bos, &w));
}

void expect_body_walks(const std::vector<Sentence>& corpus) {
  NGram counter;
  for (const Sentence& s : corpus) counter.add_sequence(grammar_kit::marked(s));
  std::string arpa;
  counter.ngram_write(arpa, 3);
  DX_SR::Alphabet alphabet = grammar_kit::alphabet_of(grammar_kit::vocabulary(corpus));
  WFST_BUILD::GramWfstNetwork net;
  std::uint32_t after_bos = 0;
  build_from_arpa(arpa, alphabet, net, after_bos);
  if (testing::Test::HasFatalFailure()) return;
  ASSERT_EQ(net.verify(&alphabet), 0);
  ASSERT_EQ(net.nFinalStates, 1u);
  const grammar_kit::BruteCounter brute(corpus);
  const std::uint32_t phi = static_cast<std::uint32_t>(alphabet.expand_index("#phi"));
  for (const Sentence& s : corpus) {
    Sentence words{"<s>"};
    words.insert(words.end(), s.begin(), s.end());
    words.push_back("</s>");
    std::uint32_t state = after_bos;
    for (std::size_t i = 1; i < words.size(); ++i) {
      const std::size_t from = i >= 2 ? i - 2 : 0;
      const Sentence gram(words.begin() + static_cast<long>(from), words.begin() + static_cast<long>(i + 1));
      std::uint32_t next = 0;
      float added = 0;
      ASSERT_TRUE(net.find_des_state(state, alphabet.word_start_index(words[i]), phi, 0.0f, &next, &added))
          << grammar_kit::marked(s) << " at " << words[i];
      ASSERT_NEAR(added, 9 * std::log(brute.prob(gram)) - 5, 1e-4) << grammar_kit::marked(s) << " at " << words[i];
      state = next;
    }
  }
}

TEST(GramWfstBuild, RandomCorporaRoundTrip) {
  for (unsigned seed : {11u, 12u, 13u, 14u}) {
    SCOPED_TRACE(seed);
    expect_body_walks(grammar_kit::random_corpus(seed, 50, 5));
  }
}

TEST(GramWfstBuild, LicenceTextRoundTrip) {
  const std::string path = yk_test::kCommonLicenses + "/GPL-3";
  ASSERT_TRUE(yk_test::debian_data_present(path));
  const std::vector<Sentence> corpus = grammar_kit::english_sentences(yk_test::read_file(path));
  ASSERT_GT(corpus.size(), 100u);
  expect_body_walks(corpus);
}

// A listed n-gram's log10 probability, and log10 back-off (0 when none is written).
struct ArpaEntry {
  double prob, back_off;
};

// Builds the network of an ARPA model and walks random word sequences of up to `steps`
// words through it. Each word must have a path exactly when the textbook back-off rule
// over `model` reaches a listed n-gram, at the cost it gives: the n-gram's log10 value
// if listed, else the history's back-off plus the cost after the shorter history, as
// 9 ln p - 5 and 9 ln b. Adds the words scored to `scored`.
void expect_back_off_walks(const std::string& arpa, const std::map<Sentence, ArpaEntry>& model,
                           const std::vector<std::string>& vocabulary, int order, int steps, std::mt19937& rng,
                           int& scored) {
  const double ln10 = std::log(10.0);
  DX_SR::Alphabet alphabet = grammar_kit::alphabet_of(vocabulary);
  WFST_BUILD::GramWfstNetwork net;
  std::uint32_t after_bos = 0;
  build_from_arpa(arpa, alphabet, net, after_bos);
  if (testing::Test::HasFatalFailure()) return;
  const std::uint32_t phi = static_cast<std::uint32_t>(alphabet.expand_index("#phi"));
  std::vector<std::string> words = vocabulary;
  words.push_back("</s>");
  for (int sequence = 0; sequence < 40; ++sequence) {
    Sentence history{"<s>"};
    std::uint32_t state = after_bos;
    for (int k = 0; k < steps; ++k) {
      const std::string word = words[rng() % words.size()];
      Sentence h(history.end() - std::min<long>(order - 1, static_cast<long>(history.size())), history.end());
      double want = 0;
      bool listed = false;
      for (;;) {
        Sentence gram = h;
        gram.push_back(word);
        if (const auto it = model.find(gram); it != model.end()) {
          want += 9 * ln10 * it->second.prob - 5;
          listed = true;
          break;
        }
        if (h.empty()) break;
        if (const auto it = model.find(h); it != model.end()) want += 9 * ln10 * it->second.back_off;
        h.erase(h.begin());
      }
      std::uint32_t next = 0;
      float got = 0;
      ASSERT_EQ(net.find_des_state(state, alphabet.word_start_index(word), phi, 0.0f, &next, &got), listed)
          << grammar_kit::marked(history) << " then " << word << "\n" << arpa;
      if (!listed) break;
      ASSERT_NEAR(got, want, 1e-5 * std::fabs(want) + 1e-3)
          << grammar_kit::marked(history) << " then " << word << "\n" << arpa;
      ++scored;
      if (word == "</s>") break;
      history.push_back(word);
      state = next;
    }
  }
}

// Bigram and trigram models with real back-off weights, written as ARPA text by the
// test, some trigram suffixes left out as pruned models do: every word of a random
// sequence costs, in the built network, what the textbook back-off rule gives from the
// ARPA table (the n-gram's log10 value if listed, else the history's back-off, when the
// history is listed, plus the cost after the shorter history), as 9 ln p - 5 and 9 ln b.
TEST(GramWfstBuild, RandomBackOffModelsScoreAsTheArpaFormula) {
  std::mt19937 rng(5);
  int scored = 0;
  for (int trial = 0; trial < 150; ++trial) {
    SCOPED_TRACE(trial);
    const int order = 2 + trial % 2;
    std::vector<std::string> vocabulary;
    for (int i = 0, n = 2 + static_cast<int>(rng() % 4); i < n; ++i) vocabulary.push_back("w" + std::to_string(i));
    auto value = [&] { return -static_cast<double>(rng() % 4000) / 1000.0; };
    std::map<Sentence, std::pair<double, double>> model;  // n-gram -> (log10 p, log10 back-off)
    std::vector<std::string> all = vocabulary;
    all.push_back("<s>");
    all.push_back("</s>");
    for (const std::string& w : all) model[{w}] = {value(), value()};
    for (const std::string& a : all) {
      for (const std::string& b : all) {
        if (a == "</s>" || b == "<s>" || rng() % 2 == 0) continue;
        model[{a, b}] = {value(), order == 3 ? value() : 0.0};
        if (order < 3 || b == "</s>") continue;
        for (const std::string& c : all)
          if (c != "<s>" && rng() % 3 == 0) model[{a, b, c}] = {value(), 0.0};
      }
    }
    std::string arpa = "\n\\data\\\n";
    for (int k = 1; k <= order; ++k) {
      const auto n = std::count_if(model.begin(), model.end(),
                                   [k](const auto& e) { return e.first.size() == static_cast<std::size_t>(k); });
      arpa += "ngram " + std::to_string(k) + "=" + std::to_string(n) + "\n";
    }
    for (int k = 1; k <= order; ++k) {
      arpa += "\n\\" + std::to_string(k) + "-grams:\n";
      for (const auto& [gram, v] : model) {
        if (static_cast<int>(gram.size()) != k) continue;
        std::ostringstream line;
        line << std::fixed << std::setprecision(3) << v.first << '\t';
        for (const std::string& w : gram) line << w << ' ';
        if (k < order) line << '\t' << v.second;
        arpa += line.str() + "\n";
      }
    }
    arpa += "\n\\end\\\n";

    std::map<Sentence, ArpaEntry> entries;
    for (const auto& [gram, v] : model) entries[gram] = {v.first, v.second};
    expect_back_off_walks(arpa, entries, vocabulary, order, 6, rng, scored);
    if (HasFatalFailure()) return;
  }
  EXPECT_GT(scored, 10000);
}

// Models of orders 2 to 4 as pruned and mixed-vocabulary models come: some unigrams
// left out (and every n-gram above them), some lower-order lines without a back-off
// field, a word the alphabet lacks, blanks or tabs between the fields. The textbook
// rule over the n-grams that remain (none with the unknown word or a misplaced sentence
// mark; a missing back-off field counts as log10 1 = 0) gives each word's cost.
TEST(GramWfstBuild, PrunedModelsWithoutSomeBackOffsScoreAsTheArpaFormula) {
  struct Entry {
    double prob, back_off;  // log10
    bool has_back_off;
  };
  std::mt19937 rng(77);
  auto value = [&] { return -static_cast<double>(rng() % 4000) / 1000.0; };
  int scored = 0;
  for (int trial = 0; trial < 300; ++trial) {
    SCOPED_TRACE(trial);
    const int order = 2 + trial % 3;
    std::vector<std::string> vocabulary;
    for (int i = 0, n = 1 + static_cast<int>(rng() % 4); i < n; ++i) vocabulary.push_back("w" + std::to_string(i));
    std::vector<std::string> all = vocabulary;
    for (const char* extra : {"<s>", "</s>", "zz"}) all.push_back(extra);  // "zz" has no label
    // Every n-gram's history is listed, as in any ARPA model.
    std::map<Sentence, Entry> model;
    for (const std::string& w : all)
      if (w == "<s>" || w == "</s>" || rng() % 5 != 0) model[{w}] = {value(), value(), rng() % 3 != 0};
    for (int k = 2; k <= order; ++k) {
      std::vector<Sentence> histories;
      for (const auto& [gram, e] : model)
        if (static_cast<int>(gram.size()) == k - 1 && gram.back() != "</s>") histories.push_back(gram);
      for (const Sentence& h : histories) {
        for (const std::string& w : all) {
          if (w == "<s>" || rng() % 2 == 0) continue;
          Sentence gram = h;
          gram.push_back(w);
          model[gram] = {value(), k < order ? value() : 0.0, k < order && rng() % 3 != 0};
        }
      }
    }
    std::string arpa = "\\data\\\n";
    for (int k = 1; k <= order; ++k) {
      const auto n = std::count_if(model.begin(), model.end(),
                                   [k](const auto& e) { return e.first.size() == static_cast<std::size_t>(k); });
      arpa += "ngram " + std::to_string(k) + "=" + std::to_string(n) + "\n";
    }
    for (int k = 1; k <= order; ++k) {
      arpa += "\n\\" + std::to_string(k) + "-grams:\n";
      for (const auto& [gram, e] : model) {
        if (static_cast<int>(gram.size()) != k) continue;
        std::ostringstream line;
        line << std::fixed << std::setprecision(3) << e.prob << (rng() % 2 == 0 ? "\t" : " ");
        for (std::size_t i = 0; i < gram.size(); ++i) line << (i == 0 ? "" : " ") << gram[i];
        if (e.has_back_off) line << '\t' << e.back_off;
        arpa += line.str() + "\n";
      }
    }
    arpa += "\n\\end\\\n";
    std::map<Sentence, Entry> kept;
    for (const auto& [gram, e] : model) {
      bool usable = true;
      for (std::size_t i = 0; i < gram.size(); ++i) {
        usable = usable && gram[i] != "zz" && (gram[i] != "<s>" || i == 0) &&
                 (gram[i] != "</s>" || i + 1 == gram.size());
      }
      if (usable) kept[gram] = e;
    }

    std::map<Sentence, ArpaEntry> usable;
    for (const auto& [gram, e] : kept) usable[gram] = {e.prob, e.has_back_off ? e.back_off : 0.0};
    expect_back_off_walks(arpa, usable, vocabulary, order, 8, rng, scored);
    if (HasFatalFailure()) return;
  }
  EXPECT_GT(scored, 5000);
}

}  // namespace

// Name networks from the toy alphabet and lexicon: "<NAME>_0" is label 18, the parts
// are the words ab (12), ba (13) and cab (14); "<s>" and "</s>" are spoken "sil".
#include "recognizer/decoding/name_wfst_build.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <stdexcept>

#include "recognizer/decoding/alphabet.h"
#include "recognizer/decoding/lexicon_tree.h"
#include "tests/support/decoder_kit.h"

namespace {

using DX_SR::NameWfst;
using DX_SR::NameWfstBuild;

constexpr int kSil = 1, kA = 3, kB = 4, kC = 5, kAb = 12, kBa = 13, kCab = 14, kName = 18;

class NameBuild : public ::testing::Test {
 protected:
  void SetUp() override {
    texts.expand = "<NAME>_0 <NAME>_0\n";
    texts.lexicon += "<s> <s> sil\n</s> </s> sil\n";
    ASSERT_EQ(yk_test::toy_alphabet(alphabet, texts), 0);
    ASSERT_EQ(alphabet.index_of_pron("<NAME>_0", alphabet.whole_label_range()), kName);
    ASSERT_EQ(yk_test::toy_lexicon(lexicon, alphabet, texts), 0);
  }
  // Arcs leaving a state before determinisation.
  static int arcs_from(const NameWfst& w, int state) {
    return static_cast<int>(std::count_if(w.arcs().begin(), w.arcs().end(),
                                          [state](const NameWfst::Arc& a) { return a.from == state; }));
  }

  yk_test::ToyTexts texts;
  DX_SR::Alphabet alphabet;
  DX_SR::LexiconTree lexicon;
};

TEST_F(NameBuild, LabelsAndSegmentation) {
  NameWfstBuild b(&alphabet, &lexicon);
  EXPECT_EQ(b.labelID("<eps>"), 0);
  EXPECT_EQ(b.labelID("sil"), kSil);
  EXPECT_EQ(b.labelID("<NAME>_0"), kName);
  testing::internal::CaptureStderr();
  EXPECT_EQ(b.labelID("nope"), -1);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("./inc/NameWfstBuild:"), std::string::npos);
  testing::internal::CaptureStderr();
  b.labelID("nope");
  EXPECT_NE(testing::internal::GetCapturedStderr().find("error, invalid label: nope"), std::string::npos);

  const struct {
    const char* name;
    std::vector<std::string> segments;
  } cases[] = {
      {"abba", {"<s>", "ab", "ba", "</s>"}},
      {"xabcab", {"<s>", "ab", "cab", "</s>"}},  // x skipped; the longest known word first
      {"zzz", {"<s>", "</s>"}},
  };
  for (const auto& c : cases) {
    b.wordSegment(c.name);
    EXPECT_EQ(b.segments(), c.segments) << c.name;
  }
  b.wordSegment("abba");
  b.getWordRange();
  const std::vector<std::pair<int, int>> ranges = {{10, 11}, {kAb, kAb + 1}, {kBa, kBa + 1}, {11, 12}};
  EXPECT_EQ(b.ranges(), ranges);
}

TEST_F(NameBuild, NamesSortedDeduplicatedAndBounded) {
  NameWfstBuild b(&alphabet, &lexicon);
  std::ostringstream out;
  b.buildName({"ba", "ab", "ba", std::string(30, 'a') + "b"}, out);
  // The word arcs in insertion order show which names made chains, in which order.
  std::vector<int> words;
  for (const NameWfst::Arc& a : b.network().arcs())
    if (a.label >= kAb && a.label <= kCab) words.push_back(a.label);
  EXPECT_EQ(words, (std::vector<int>{kAb, kBa}));
  EXPECT_FALSE(out.str().empty());

  std::ostringstream none;
  b.buildName({"zzz"}, none);
  EXPECT_TRUE(none.str().empty());
  EXPECT_EQ(b.network().stateCount(), 5);
}

TEST_F(NameBuild, ThirdPartAddsOneEntryArc) {
  NameWfstBuild b(&alphabet, &lexicon);
  std::ostringstream two, three;
  b.buildName({"abba"}, two);
  EXPECT_EQ(arcs_from(b.network(), NameWfst::EPS_START_STATE), 1);
  b.buildName({"abbacab"}, three);
  EXPECT_EQ(arcs_from(b.network(), NameWfst::EPS_START_STATE), 2);
  // The extra arc enters the chain at the first phone of "ba" with "sil" as left context:
  // b (4) with the toy's untied models.
  int extra = 0;
  for (const NameWfst::Arc& a : b.network().arcs())
    if (a.from == NameWfst::EPS_START_STATE && a.to != 5) extra = a.label;
  EXPECT_EQ(extra, kB);
}

// Every label sequence from the start to the state without arcs in arc-line text.
std::set<std::vector<int>> paths(const std::string& text) {
  std::map<int, std::vector<std::pair<int, int>>> arcs;
  int final_state = -1;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream f(line);
    std::vector<int> v;
    int x;
    while (f >> x) v.push_back(x);
    if (v.size() == 1) final_state = v[0];
    if (v.size() == 4) arcs[v[0]].push_back({v[2], v[1]});
  }
  std::set<std::vector<int>> out;
  std::vector<int> path;
  std::function<void(int)> walk = [&](int s) {
    if (s == final_state) out.insert(path);
    for (const auto& [label, to] : arcs[s]) {
      path.push_back(label);
      walk(to);
      path.pop_back();
    }
  };
  walk(0);
  return out;
}

TEST_F(NameBuild, NetworkTextSpellsEveryPath) {
  NameWfstBuild b(&alphabet, &lexicon);
  std::ostringstream out;
  b.buildName({"ab"}, out);
  // Worked out by hand: <NAME>_0, optional sil, a, the word, b, optional sil.
  const std::set<std::vector<int>> want = {
      {kName, 0, kA, kAb, kB, 0},
      {kName, 0, kA, kAb, kB, kSil},
      {kName, kSil, kA, kAb, kB, 0},
      {kName, kSil, kA, kAb, kB, kSil},
  };
  EXPECT_EQ(paths(out.str()), want) << out.str();
  // The text builder takes it.
  EXPECT_NE(yk_test::toy_network(out.str(), alphabet), nullptr);
  (void)kC;
}

// A second part of one phone: entering the name there still spells that part once,
// with its word label, as the full chain does.
TEST(NameBuildEntry, OnePhoneSecondPartKeepsItsWordOnTheEntry) {
  yk_test::ToyTexts texts;
  texts.words += "c_0 c\n";
  texts.expand = "<NAME>_0 <NAME>_0\n";
  texts.lexicon += "c_0 c c\n<s> <s> sil\n</s> </s> sil\n";
  DX_SR::Alphabet alphabet;
  ASSERT_EQ(yk_test::toy_alphabet(alphabet, texts), 0);
  DX_SR::LexiconTree lexicon;
  ASSERT_EQ(yk_test::toy_lexicon(lexicon, alphabet, texts), 0);
  auto label = [&](const char* name) { return alphabet.index_of_pron(name, alphabet.whole_label_range()); };
  const int name = label("<NAME>_0"), ab = label("ab_0"), c = label("c_0"), ba = label("ba_0");

  NameWfstBuild b(&alphabet, &lexicon);
  std::ostringstream out;
  b.buildName({"abcba"}, out);  // ab, c, ba; phones a b | c | b a; the toy's models are untied
  // Worked out by hand: the whole chain, and the entry at "c" with silence before it.
  const std::vector<std::vector<int>> bodies = {
      {kA, ab, kB, c, kC, kB, ba, kA},
      {c, kC, kB, ba, kA},
  };
  std::set<std::vector<int>> want;
  for (const auto& body : bodies) {
    for (int before : {0, kSil}) {
      for (int after : {0, kSil}) {
        std::vector<int> path = {name, before};
        path.insert(path.end(), body.begin(), body.end());
        path.push_back(after);
        want.insert(path);
      }
    }
  }
  EXPECT_EQ(paths(out.str()), want) << out.str();
  EXPECT_NE(yk_test::toy_network(out.str(), alphabet), nullptr);
}

// Random lexicons with a model of its own for every triphone, so that each arc's left
// and right context shows, against the paths worked out from the names: "<NAME>_0",
// optional silence, each part's phones as triphones in the context of their neighbours
// (silence at both ends) with the part's word label before its last phone, optional
// silence; names of three parts or more may also start at their second part, with
// silence as its left context.
TEST(NameBuildRandom, PathsOfRandomNamesAgainstTheirSpelling) {
  const std::vector<std::string> monos = {"sil", "a", "b", "c"};
  const std::vector<std::string> words = {"x", "y", "xy", "yz", "z", "q"};
  std::mt19937 rng(5);
  for (int round = 0; round < 80; ++round) {
    yk_test::ToyTexts t;
    for (const auto& l : monos) {
      for (const auto& c : monos) {
        for (const auto& r : monos) {
          t.hmms += l + "-" + c + "+" + r + "\n";
          t.tiedlist += l + "-" + c + "+" + r + "\n";
        }
      }
    }
    t.words = "<s> <s>\n</s> </s>\n";
    t.lexicon = "<s> <s> sil\n</s> </s> sil\n";
    t.grammar.clear();
    t.expand = "<NAME>_0 <NAME>_0\n";
    std::map<std::string, std::vector<std::vector<int>>> prons;  // monophone indices
    for (const auto& w : words) {
      if (yk_test::pick(rng, 0, 5) == 0) continue;  // not every word is known
      for (int k = yk_test::pick(rng, 1, 2) - 1; k >= 0; --k) {
        const std::string pron = w + "_" + std::to_string(prons[w].size());
        std::vector<int> phones(static_cast<std::size_t>(yk_test::pick(rng, 1, 3)));
        t.words += pron + " " + w + "\n";
        t.lexicon += pron + " " + w;
        for (int& m : phones) t.lexicon += " " + monos[static_cast<std::size_t>(m = yk_test::pick(rng, 1, 3))];
        t.lexicon += "\n";
        prons[w].push_back(phones);
      }
    }
    DX_SR::Alphabet alphabet;
    ASSERT_EQ(yk_test::toy_alphabet(alphabet, t), 0);
    DX_SR::LexiconTree lexicon;
    ASSERT_EQ(yk_test::toy_lexicon(lexicon, alphabet, t), 0);
    auto tri = [&](int l, int c, int r) {
      return alphabet.hmm_index(monos[static_cast<std::size_t>(l)] + "-" + monos[static_cast<std::size_t>(c)] + "+" +
                                monos[static_cast<std::size_t>(r)]);
    };
    const int name_label = alphabet.index_of_pron("<NAME>_0", alphabet.whole_label_range());
    const int sil = alphabet.hmm_index("sil");

    std::vector<std::string> names;  // known words, "#" that no word starts with, repeats, too long
    for (int k = yk_test::pick(rng, 1, 3); k > 0; --k) {
      std::string n;
      for (int parts = yk_test::pick(rng, 0, 4); parts > 0; --parts)
        n += yk_test::pick(rng, 0, 5) == 0 ? "#" : words[static_cast<std::size_t>(yk_test::pick(rng, 0, 5))];
      names.push_back(n);
    }
    if (yk_test::pick(rng, 0, 3) == 0) names.push_back(std::string(NameWfstBuild::MAX_NAME_SIZE + 1, 'x'));
    std::set<std::vector<int>> want;
    for (const std::string& name : std::set<std::string>(names.begin(), names.end())) {
      if (name.size() > NameWfstBuild::MAX_NAME_SIZE) continue;
      std::vector<std::string> parts;  // longest known word at each byte
      for (std::size_t p = 0; p < name.size();) {
        std::size_t best = 0;
        for (std::size_t n = 1; p + n <= name.size(); ++n)
          if (prons.count(name.substr(p, n)) != 0) best = n;
        if (best == 0) {
          ++p;
        } else {
          parts.push_back(name.substr(p, best));
          p += best;
        }
      }
      if (parts.empty()) continue;
      std::vector<std::size_t> choice(parts.size(), 0);  // pronunciation of each part
      for (bool more = true; more;) {
        std::vector<int> phones = {0}, word_at = {-1};  // word label at each part's last phone
        std::size_t second = 0;
        for (std::size_t i = 0; i < parts.size(); ++i) {
          const std::vector<int>& p = prons[parts[i]][choice[i]];
          if (i == 1) second = phones.size();
          for (std::size_t j = 0; j < p.size(); ++j) {
            phones.push_back(p[j]);
            word_at.push_back(j + 1 < p.size() ? -1 : alphabet.word_start_index(parts[i]) + static_cast<int>(choice[i]));
          }
        }
        phones.push_back(0);
        word_at.push_back(-1);
        std::vector<std::size_t> starts = {1};
        if (parts.size() >= 3) starts.push_back(second);
        for (const std::size_t start : starts) {
          std::vector<int> body;
          for (std::size_t j = start; j + 1 < phones.size(); ++j) {
            if (word_at[j] != -1) body.push_back(word_at[j]);
            body.push_back(tri(j == start ? 0 : phones[j - 1], phones[j], phones[j + 1]));
          }
          for (int before : {0, sil}) {
            for (int after : {0, sil}) {
              std::vector<int> path = {name_label, before};
              path.insert(path.end(), body.begin(), body.end());
              path.push_back(after);
              want.insert(path);
            }
          }
        }
        std::size_t i = 0;
        while (i < parts.size() && ++choice[i] == prons[parts[i]].size()) choice[i++] = 0;
        more = i < parts.size();
      }
    }
    NameWfstBuild b(&alphabet, &lexicon);
    std::ostringstream out;
    b.buildName(names, out);
    std::string listed;
    for (const std::string& n : names) listed += "[" + n + "] ";
    if (want.empty()) {
      EXPECT_TRUE(out.str().empty()) << listed;
    } else {
      EXPECT_EQ(paths(out.str()), want) << listed << "\n" << t.lexicon;
    }
  }
}

TEST_F(NameBuild, SettingsWithoutLexiconTree) {
  DX_SR::DecoderConfigFactory::Decoder_config config;
  DX_SR::WFSTPairFactory::WFST_pair pair;
  pair.alphabet = std::make_unique<DX_SR::Alphabet>(alphabet);
  config.wfst_pairs[0] = &pair;
  config.wfst_pair_num = 1;
  try {
    NameWfstBuild b(config);
    ADD_FAILURE() << "built without a lexicon tree";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), " error, building the namelist need a lexicon_tree");
  }
  pair.lexicon_tree = std::make_unique<DX_SR::LexiconTree>(lexicon);
  NameWfstBuild b(config);
  EXPECT_EQ(b.labelID("<NAME>_0"), kName);
}

}  // namespace

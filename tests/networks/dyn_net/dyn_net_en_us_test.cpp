// Reference networks on real data: the alphabet and lexicon tree made from the
// pocketsphinx-en-us dictionary and model definition (list files of
// tests/fixtures/recognizer/en_us_resources.h plus the words "LVCSR_0", "<s>", "</s>"),
// for the transcripts of pocketsphinx-testdata. Expected paths are spelled from the
// dictionary and the tied list, not from the lexicon tree's map.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "networks/dyn_net/dyn_net_builder.h"
#include "recognizer/decoding/alphabet.h"
#include "recognizer/decoding/lexicon_tree.h"
#include "tests/fixtures/recognizer/en_us_resources.h"
#include "tests/networks/dyn_net/network_paths.h"
#include "tests/support/debian_data.h"

namespace {

using yk_asr_pronunciation_evaluate::word_t;
using Words = std::vector<word_t>;
using Phones = std::vector<std::string>;

constexpr unsigned kPathCap = 500;

struct EnUs {
  std::string dir, alphabet_path, lexicon_path;
  DX_SR::Alphabet alphabet;
  std::map<std::string, std::vector<Phones>> dictionary;  // word -> variants in order
  std::map<std::string, std::string> tied;                 // triphone -> model
  std::string error;
};

EnUs* g_en_us = nullptr;

// HMM label of a triphone from the tied list (untied triphones back off to the centre
// phone's own model, as the recogniser's tree does).
int model(const std::string& l, const std::string& c, const std::string& r) {
  const auto it = g_en_us->tied.find(l + "-" + c + "+" + r);
  return g_en_us->alphabet.hmm_index(it == g_en_us->tied.end() ? c : it->second);
}

class EnUsNetworks : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    g_en_us = new EnUs;
    EnUs& e = *g_en_us;
    e.dir = std::string(YK_TEST_BINARY_DIR) + "/dyn_net_en_us_" + std::to_string(::getpid());
    std::filesystem::create_directories(e.dir);
    if (!std::filesystem::exists(en_us_resources::kDictionary) ||
        !std::filesystem::exists(en_us_resources::kModelDefinition)) {
      e.error = "missing";
      return;
    }
    e.error = en_us_resources::make(e.dir);
    if (!e.error.empty()) return;
    std::ofstream(e.dir + "/en_us.words", std::ios::app) << "LVCSR_0 LVCSR_0\n<s> <s>\n</s> </s>\n";
    DX_SR::Alphabet a;
    DX_SR::LexiconTree tree;
    if (a.parse_resource(1, (e.dir + "/en_us.hmm").c_str(), (e.dir + "/en_us.mono").c_str(),
                         (e.dir + "/en_us.words").c_str(), nullptr, nullptr, nullptr, false) != 0 ||
        tree.parse_resource(&a, (e.dir + "/en_us.lexicon").c_str(), (e.dir + "/en_us.tiedlist").c_str()) != 0) {
      e.error = "cannot build the alphabet or the lexicon tree";
      return;
    }
    e.alphabet_path = e.dir + "/en_us.alphabet";
    e.lexicon_path = e.dir + "/en_us.lex";
    std::ofstream(e.alphabet_path, std::ios::binary) << a;
    std::ofstream lex(e.lexicon_path, std::ios::binary);
    tree.write_bin(lex);
    lex.close();
    std::ifstream in(e.alphabet_path, std::ios::binary);
    in >> e.alphabet;
    std::ifstream lexicon(e.dir + "/en_us.lexicon");
    std::string line;
    while (std::getline(lexicon, line)) {
      std::istringstream f(line);
      std::string pron, word, phone;
      f >> pron >> word;
      Phones phones;
      while (f >> phone) phones.push_back(phone);
      e.dictionary[word].push_back(phones);
    }
    std::ifstream tied(e.dir + "/en_us.tiedlist");
    while (std::getline(tied, line)) {
      std::istringstream f(line);
      std::string name, model;
      f >> name >> model;
      if (!model.empty()) e.tied[name] = model;
    }
  }
  static void TearDownTestSuite() {
    std::filesystem::remove_all(g_en_us->dir);
    delete g_en_us;
    g_en_us = nullptr;
  }
  void SetUp() override {
    ASSERT_TRUE(yk_test::debian_data_present(en_us_resources::kDictionary));
    ASSERT_TRUE(yk_test::debian_data_present(en_us_resources::kModelDefinition));
    ASSERT_EQ(g_en_us->error, "");
    ASSERT_EQ(builder.Init(g_en_us->alphabet_path.c_str(), g_en_us->lexicon_path.c_str()), 1);
  }

  yk_asr_wfst_dyn_net::DynNetBuilder builder;
};

// The reference words of a transcript line, with "<s>", "</s>" and "(id)" dropped.
std::vector<std::string> transcript_words(const std::string& line) {
  std::vector<std::string> out;
  std::istringstream f(line);
  std::string w;
  while (f >> w) {
    if (w == "<s>" || w == "</s>" || w.front() == '(') continue;
    out.push_back(w);
  }
  return out;
}

// Words with every dictionary variant while the path count stays within the cap; the
// words at positions 2, 7, 12, ... typed 101, 102, 104 in turn.
Words reference(const std::vector<std::string>& texts, bool typed) {
  Words out;
  unsigned paths = 1;
  const int types[] = {101, 102, 104};
  for (std::size_t i = 0; i < texts.size(); ++i) {
    word_t w;
    w.word = texts[i];
    w.type = typed && i % 5 == 2 ? types[(i / 5) % 3] : 100;
    const auto& variants = g_en_us->dictionary.at(texts[i]);
    const std::size_t keep = paths * variants.size() <= kPathCap ? variants.size() : 1;
    paths *= static_cast<unsigned>(keep);
    for (std::size_t v = 0; v < keep; ++v) {
      w.prons.emplace_back();
      for (const auto& p : variants[v]) {
        w.prons.back().phones.emplace_back();
        w.prons.back().phones.back().name = p;
      }
    }
    out.push_back(w);
  }
  return out;
}

// Every path without pauses or inner silences: "LVCSR_0", epsilon or silence, each
// word's phones as triphones over the whole sentence with the word label before its
// last phone, epsilon or silence.
dyn_net_paths::Paths expected_paths(const Words& words, const std::vector<int>& labels, int name, int sil) {
  dyn_net_paths::Paths out;
  std::vector<std::size_t> choice(words.size(), 0);
  while (true) {
    std::vector<std::string> phones = {"sil"};
    std::vector<int> word_after;  // per phone: word label to put before it, or -1
    word_after.push_back(-1);
    for (std::size_t i = 0; i < words.size(); ++i) {
      const auto& pron = words[i].prons[choice[i]].phones;
      for (std::size_t k = 0; k < pron.size(); ++k) {
        phones.push_back(pron[k].name);
        word_after.push_back(k + 1 == pron.size() ? labels[i] : -1);
      }
    }
    phones.push_back("sil");
    std::vector<int> body;
    for (std::size_t k = 1; k + 1 < phones.size(); ++k) {
      if (word_after[k] != -1) body.push_back(word_after[k]);
      body.push_back(model(phones[k - 1], phones[k], phones[k + 1]));
    }
    for (int head : {0, sil})
      for (int tail : {0, sil}) {
        std::vector<int> p = {name, head};
        p.insert(p.end(), body.begin(), body.end());
        p.push_back(tail);
        out.insert(p);
      }
    std::size_t i = 0;
    while (i < words.size() && ++choice[i] == words[i].prons.size()) choice[i++] = 0;
    if (i == words.size()) break;
  }
  return out;
}

// Labels of the reference words in the alphabet extended by the expand words. A text
// typed 101, 102 or 104 anywhere in the build carries its expand label everywhere.
std::vector<int> word_labels(const Words& words, const DX_SR::Alphabet& a) {
  std::vector<int> out;
  for (const word_t& w : words) {
    const int expand = a.index_of_pron(w.word, {a.expand_label_end(), a.entry_count()});
    out.push_back(expand != -1 ? expand : a.word_start_index(w.word));
  }
  return out;
}

TEST_F(EnUsNetworks, TranscriptsWithEveryVariant) {
  const std::string sources[] = {"cards/cards.transcription", "tidigits/tidigits.lsn", "librivox/transcription"};
  int built = 0;
  for (const std::string& source : sources) {
    const std::string path = yk_test::pocketsphinx_testdata(source);
    ASSERT_TRUE(yk_test::debian_data_present(path));
    std::ifstream in(path);
    std::string line;
    int n = 0;
    while (std::getline(in, line)) {
      if (transcript_words(line).empty()) continue;
      SCOPED_TRACE(line);
      // Every other line with typed words, so base and expand labels both show.
      const Words words = reference(transcript_words(line), ++n % 2 == 0);
      std::string net, expand;
      std::vector<std::string> special;
      ASSERT_EQ(builder.build_net(words, net, expand, special), 1);
      DX_SR::Alphabet a = g_en_us->alphabet;
      a.add_expand_words(expand);
      const auto network = dyn_net_paths::read_network(net, a);
      ASSERT_NE(network, nullptr);
      const std::vector<int> labels = word_labels(words, a);
      for (const int l : labels) ASSERT_NE(l, -1);
      const int sil = a.hmm_index("sil"), name = a.word_index("LVCSR_0");
      const auto got = dyn_net_paths::network_paths(
          *network, {a.hmm_index("sp"), a.expand_index("#phi"), true, sil});
      EXPECT_EQ(got, expected_paths(words, labels, name, sil));
      ++built;
    }
  }
  EXPECT_EQ(built, 5 + 31 + 5);
}

TEST_F(EnUsNetworks, CandidateListsShareATypedWord) {
  auto typed = [](Words words, const std::string& text) {
    for (word_t& w : words)
      if (w.word == text) w.type = 104;
    return words;
  };
  const Words first = typed(reference({"ten", "of", "clubs"}, false), "of");
  const Words second = typed(reference({"seven", "of", "hearts"}, false), "of");
  std::string net, expand;
  std::vector<std::string> special;
  ASSERT_EQ(builder.build_net(std::vector<Words>{first, second}, net, expand, special), 1);
  EXPECT_EQ(expand, "of");
  DX_SR::Alphabet a = g_en_us->alphabet;
  a.add_expand_words(expand);
  EXPECT_EQ(a.index_of_pron("of", {a.expand_label_end(), a.entry_count()}), builder.expand_start());
  const auto network = dyn_net_paths::read_network(net, a);
  ASSERT_NE(network, nullptr);
  const int sil = a.hmm_index("sil"), name = a.word_index("LVCSR_0");
  dyn_net_paths::Paths want = expected_paths(first, word_labels(first, a), name, sil);
  const dyn_net_paths::Paths more = expected_paths(second, word_labels(second, a), name, sil);
  want.insert(more.begin(), more.end());
  EXPECT_EQ(dyn_net_paths::network_paths(*network, {a.hmm_index("sp"), a.expand_index("#phi"), true, sil}), want);
}

}  // namespace

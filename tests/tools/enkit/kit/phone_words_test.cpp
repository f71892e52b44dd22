// The phone-word generator over the pocketsphinx-en-us dictionary entries of the card
// and one-phone-away words: the alphabet and lexicon tree load and fit each other, the
// word-to-pronunciation service gives every phone-word exactly its phone (and the
// vocabulary words their dictionary phones), the trigram reads back in both forms and
// prefers what the pronunciations hold, and the channel sections land in sr.conf.
//
// The HMM lists are the context-independent models of the words' phones ("sil", "sp"
// and one per phone), so every triphone falls back on its centre phone.
//
// The same on the default English kit (YK_EN_KIT_DIR, tools/enkit/build_kit), whose
// builder calls the generator over the kit's own alphabet: every phone of the kit's
// model resolves from its phone-word, the card words keep their dictionary phones, and
// the monophone channel's trigram reads over the kit's alphabet.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "base/resource_packer.h"
#include "kit_common.h"
#include "phone_words.h"
#include "recognizer/decoding/alphabet.h"
#include "recognizer/decoding/lexicon_tree.h"
#include "recognizer/decoding/lm_factory.h"
#include "tests/support/debian_data.h"
#include "tests/support/files.h"
#include "text/pron_evaluate_w2p.h"

namespace {

namespace fs = std::filesystem;
using yk_asr_pronunciation_evaluate::word_t;

const std::vector<std::string> kWords = {"one",   "two",   "three", "four", "five",   "six",   "seven",
                                         "eight", "nine",  "ten",   "of",   "clubs",  "hearts", "spades",
                                         "diamonds", "heaven", "fine", "tan", "door", "parts"};

// The pronunciations of `kWords` from the CMU dictionary of pocketsphinx-en-us.
::testing::AssertionResult read_card_words(enkit::CmuDictionary& cmu) {
  const std::string dict = yk_test::kPocketsphinxEnUs + "/cmudict-en-us.dict";
  if (const auto present = yk_test::debian_data_present(dict); !present) return present;
  std::string error;
  const std::set<std::string> wanted(kWords.begin(), kWords.end());
  if (enkit::read_cmu_dictionary(
          dict, [&](const std::string& w) { return wanted.count(w) != 0; }, {}, cmu, error) != 0)
    return ::testing::AssertionFailure() << error;
  return ::testing::AssertionSuccess();
}

struct Scratch {
  Scratch() {
    std::string pattern = (fs::temp_directory_path() / "yk_phone_words_XXXXXX").string();
    if (mkdtemp(pattern.data()) != nullptr) dir = pattern;
  }
  ~Scratch() {
    std::error_code ignored;
    if (!dir.empty()) fs::remove_all(dir, ignored);
  }
  std::string dir;
};

class PhoneWords : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(scratch.dir.empty());
    enkit::CmuDictionary cmu;
    ASSERT_TRUE(read_card_words(cmu));
    std::string error;
    ASSERT_EQ(enkit::lexicon_lines(cmu, kWords, set.lexicon, error), 0) << error;
    std::set<std::string> seen;
    for (const auto& w : kWords)
      for (const auto& p : cmu.prons.at(w))
        for (const auto& ph : p) seen.insert(ph);
    phones.assign(seen.begin(), seen.end());
    set.hmms = {"sil", "sp"};
    set.monos = {"sil"};
    set.tied = {"sil", "sp"};
    for (const auto& p : phones) {
      set.hmms.push_back(p);
      set.monos.push_back(p);
      set.tied.push_back(p);
    }
    prons = cmu.prons;
    ASSERT_EQ(enkit_phone_words::write_phone_word_set(scratch.dir, set, error), 0) << error;
    stem = scratch.dir + "/mono";
  }

  Scratch scratch;
  enkit_phone_words::PhoneWordSet set;
  std::vector<std::string> phones;
  std::map<std::string, std::vector<std::vector<std::string>>> prons;
  std::string stem;
};

// Reads the alphabet file `path` into `alphabet`; false when it does not read whole.
bool read_alphabet(const std::string& path, DX_SR::Alphabet& alphabet) {
  std::ifstream in(path, std::ios::binary);
  in >> alphabet;
  return static_cast<bool>(in);
}

// The binary trigram trie `path` over `alphabet`; null when it does not load.
std::unique_ptr<DX_SR::NGram> read_trie(const DX_SR::Alphabet& alphabet, const std::string& path) {
  return std::unique_ptr<DX_SR::NGram>(
      DX_SR::LmFactory::get_tree(&alphabet, path.c_str(), DX_SR::LmFactory::kTrieBinary));
}

TEST_F(PhoneWords, AlphabetAndTreeHoldOnePhoneRecordPerPhoneWord) {
  DX_SR::Alphabet alphabet;
  ASSERT_TRUE(read_alphabet(stem + ".alphabet", alphabet)) << "alphabet does not read";
  DX_SR::LexiconTree tree;
  {
    std::ifstream in(stem + ".lextree", std::ios::binary);
    ASSERT_EQ(tree.read_bin(in, &alphabet), 0);
  }
  for (const auto& p : phones) {
    const int label = alphabet.word_start_index("_" + p + "_");
    ASSERT_GE(label, 0) << p;
    EXPECT_EQ(alphabet.word_of_pron_index(label), "_" + p + "_");
    int n = 0;
    const DX_SR::LexiconTree::Phone* records = tree.get_word_Prons(label, &n);
    ASSERT_EQ(n, 1) << p;
    EXPECT_EQ(records[0].position, 0) << p;
    EXPECT_EQ(records[0].mono, alphabet.mono_index(p) - alphabet.mono_label_range().first) << p;
  }
  // The adaptation list names every word and phone-word once.
  const std::string list = yk_test::read_file(stem + "_words.txt");
  EXPECT_NE(list.find("seven\n"), std::string::npos);
  EXPECT_NE(list.find("_eh_\n"), std::string::npos);
}

// Resolves a phone-word per phone, then `kWords`, through `w2p`: each phone-word must come
// back with exactly its phone (and type `phone_word_type` unless it is -1), each word with
// the pronunciations `prons` gives it, in order.
void expect_phone_words_and_words(yk_asr_pronunciation_evaluate::pron_evaluate_w2p& w2p,
                                  const std::vector<std::string>& phones,
                                  const std::map<std::string, std::vector<std::vector<std::string>>>& prons,
                                  int phone_word_type) {
  std::vector<word_t> words;
  for (const auto& p : phones) {
    word_t w;
    w.word = "_" + p + "_";
    words.push_back(w);
  }
  for (const auto& text : kWords) {
    word_t w;
    w.word = text;
    words.push_back(w);
  }
  ASSERT_EQ(w2p.process(words), 0);
  for (std::size_t i = 0; i < phones.size(); ++i) {
    ASSERT_EQ(words[i].prons.size(), 1u) << words[i].word;
    ASSERT_EQ(words[i].prons[0].phones.size(), 1u) << words[i].word;
    EXPECT_EQ(words[i].prons[0].phones[0].name, phones[i]);
    if (phone_word_type != -1) {
      EXPECT_EQ(words[i].type, phone_word_type) << words[i].word;
    }
  }
  for (std::size_t k = 0; k < kWords.size(); ++k) {
    const word_t& w = words[phones.size() + k];
    const auto& expected = prons.at(kWords[k]);
    ASSERT_EQ(w.prons.size(), expected.size()) << w.word;
    for (std::size_t v = 0; v < expected.size(); ++v) {
      std::vector<std::string> got;
      for (const auto& ph : w.prons[v].phones) got.push_back(ph.name);
      EXPECT_EQ(got, expected[v]) << w.word;
    }
  }
}

TEST_F(PhoneWords, WordToPronunciationResolvesEachPhoneWordToItsPhone) {
  const std::string list = scratch.dir + "/res.list";
  yk_test::write_file(scratch.dir + "/none", "x x-x\n");
  yk_test::write_file(list, scratch.dir + "/none  none\n");
  const std::string package = scratch.dir + "/res.pack";
  ASSERT_TRUE(yk_asr_resource_packer::resource_packer::pack("phone_words", "tests", list, package));
  ASSERT_TRUE(yk_asr_resource_packer::resource_packer::instance().load_packer(package));
  yk_asr_pronunciation_evaluate::pron_evaluate_w2p w2p;
  ASSERT_TRUE(w2p.init(stem + ".alphabet", stem + ".lextree", "expand_en", stem + "_words.txt", "", 0));
  expect_phone_words_and_words(w2p, phones, prons, 100);
}

// After "_s_ _eh_" the pronunciations hold "_v_" (seven) and never "_t_".
TEST_F(PhoneWords, TrigramReadsBackAndFollowsThePronunciations) {
  DX_SR::Alphabet alphabet;
  ASSERT_TRUE(read_alphabet(stem + ".alphabet", alphabet));
  const std::string arpa = yk_test::read_file(stem + ".arpa");
  EXPECT_NE(arpa.find("ngram 3="), std::string::npos);
  EXPECT_NE(arpa.find("_s_ _eh_ _v_"), std::string::npos);
  std::unique_ptr<DX_SR::NGram> text(DX_SR::LmFactory::read_arpa(&alphabet, (stem + ".arpa").c_str()));
  std::unique_ptr<DX_SR::NGram> trie = read_trie(alphabet, stem + "_lm.bin");
  ASSERT_TRUE(text);
  ASSERT_TRUE(trie);
  EXPECT_EQ(trie->order(), 3);
  const int s = alphabet.word_start_index("_s_"), eh = alphabet.word_start_index("_eh_"),
            v = alphabet.word_start_index("_v_"), t = alphabet.word_start_index("_t_");
  ASSERT_TRUE(s >= 0 && eh >= 0 && v >= 0 && t >= 0);
  const std::vector<int> history = {eh, s};  // most recent first
  EXPECT_GT(trie->word_prob(history, v), trie->word_prob(history, t));
  EXPECT_EQ(trie->word_prob(history, v), text->word_prob(history, v));
  for (const char* f : {"_main.wfst", "_gram.bin", "_rgram.bin"})
    EXPECT_GT(fs::file_size(stem + f), 0u) << f;
}

// Over another set's alphabet the set writes only its networks and grammars, read with
// that alphabet; an alphabet without the phone-words is refused, naming the first one
// missing.
TEST_F(PhoneWords, SharedAlphabetServesASetOfNetworksOnly) {
  enkit_phone_words::PhoneWordSet shared = set;
  shared.prefix = "chan";
  shared.shared_stem = stem;
  std::string error;
  ASSERT_EQ(enkit_phone_words::write_phone_word_set(scratch.dir, shared, error), 0) << error;
  const std::string chan = scratch.dir + "/chan";
  for (const char* f : {".alphabet", ".lextree", ".words", "_words.txt"})
    EXPECT_FALSE(fs::exists(chan + f)) << f;
  for (const char* f : {"_main.wfst", "_lm.bin", "_gram.bin", "_rgram.bin"}) EXPECT_TRUE(fs::exists(chan + f)) << f;
  DX_SR::Alphabet alphabet;
  ASSERT_TRUE(read_alphabet(stem + ".alphabet", alphabet));
  std::unique_ptr<DX_SR::NGram> trie = read_trie(alphabet, chan + "_lm.bin");
  ASSERT_TRUE(trie);
  EXPECT_EQ(trie->order(), 3);

  // An alphabet holding the first phone's phone-word alone.
  enkit_phone_words::PhoneWordSet narrow = set;
  narrow.prefix = "narrow";
  narrow.phones = {phones.front()};
  ASSERT_EQ(enkit_phone_words::write_phone_word_set(scratch.dir, narrow, error), 0) << error;
  shared.prefix = "wide";
  shared.shared_stem = scratch.dir + "/narrow";
  EXPECT_EQ(enkit_phone_words::write_phone_word_set(scratch.dir, shared, error), -1);
  EXPECT_EQ(error, "the shared alphabet lacks the phone-word \"_" + phones[1] + "_\"");
  shared.shared_stem = scratch.dir + "/none";
  EXPECT_EQ(enkit_phone_words::write_phone_word_set(scratch.dir, shared, error), -1);
  EXPECT_EQ(error, "cannot open " + scratch.dir + "/none.alphabet");
}

const std::string kKit = YK_EN_KIT_DIR;

std::vector<std::string> kit_phones() {
  std::vector<std::string> out;
  std::ifstream in(kKit + "/en.mono");
  for (std::string line; std::getline(in, line);)
    if (!line.empty() && line != "sil") out.push_back(line);
  return out;
}

TEST(PhoneWordsOnTheKit, EveryPhoneWordResolvesToItsPhone) {
  enkit::CmuDictionary cmu;
  ASSERT_TRUE(read_card_words(cmu));
  ASSERT_TRUE(fs::exists(kKit + "/eval.cfg")) << "no kit at " << kKit << ": run scripts/setup";
  const std::vector<std::string> phones = kit_phones();
  // The kit's model keeps the teacher's phone set: 39 phones besides silence.
  ASSERT_EQ(phones.size(), 39u);
  ASSERT_TRUE(yk_asr_resource_packer::resource_packer::instance().load_packer(kKit + "/res.pack"));
  yk_asr_pronunciation_evaluate::pron_evaluate_w2p w2p;
  ASSERT_TRUE(w2p.init(kKit + "/en.alphabet", kKit + "/en.lextree", "expand_words", kKit + "/words.txt", "", 0));
  expect_phone_words_and_words(w2p, phones, cmu.prons, -1);
  // The adaptation list names every phone-word.
  const std::string list = yk_test::read_file(kKit + "/words.txt");
  for (const auto& p : phones) EXPECT_NE(list.find("\n_" + p + "_\n"), std::string::npos) << p;
}

// The channel's trigram reads over the kit's alphabet; after "_s_ _eh_" the dictionary
// holds "_v_" (55 pronunciations of pocketsphinx-en-us, seven among them) and never
// "_oy_".
TEST(PhoneWordsOnTheKit, ChannelTrigramReadsOverTheKitAlphabet) {
  ASSERT_TRUE(fs::exists(kKit + "/eval.cfg")) << "no kit at " << kKit << ": run scripts/setup";
  DX_SR::Alphabet alphabet;
  ASSERT_TRUE(read_alphabet(kKit + "/en.alphabet", alphabet));
  std::unique_ptr<DX_SR::NGram> trie = read_trie(alphabet, kKit + "/mono_lm.bin");
  ASSERT_TRUE(trie);
  EXPECT_EQ(trie->order(), 3);
  const int s = alphabet.word_start_index("_s_"), eh = alphabet.word_start_index("_eh_"),
            v = alphabet.word_start_index("_v_"), oy = alphabet.word_start_index("_oy_");
  ASSERT_TRUE(s >= 0 && eh >= 0 && v >= 0 && oy >= 0);
  // The dictionary words keep the labels before every phone-word.
  EXPECT_LT(alphabet.word_start_index("zebra"), std::min({s, eh, v, oy}));
  const std::vector<int> history = {eh, s};
  EXPECT_GT(trie->word_prob(history, v), trie->word_prob(history, oy));
  for (const char* f : {"mono_main.wfst", "mono_gram.bin", "mono_rgram.bin"})
    EXPECT_GT(fs::file_size(kKit + "/" + f), 0u) << f;
}

TEST(PhoneWordSections, AddedToBothSectionLists) {
  const std::string conf = "<DX_SR>\n<WfstNetwork>\n<en>\nbin_file en_main.wfst\n</en>\n</WfstNetwork>\n"
                           "<WfstDecoder>\n<en>\n</en>\n</WfstDecoder>\n</DX_SR>\n";
  const std::string out = enkit_phone_words::add_channel_sections(conf, "mono", "mono");
  const std::size_t net = out.find("<WfstNetwork>"), dec = out.find("<WfstDecoder>");
  ASSERT_NE(net, std::string::npos);
  ASSERT_NE(dec, std::string::npos);
  const std::size_t mono_net = out.find("<mono>\nmainBeam"), mono_dec = out.find("<mono>\nconfidence_thresh");
  EXPECT_GT(mono_net, net);
  EXPECT_LT(mono_net, dec);
  EXPECT_GT(mono_dec, dec);
  EXPECT_NE(out.find("big_lm mono_lm.bin\n"), std::string::npos);
  EXPECT_NE(out.find("bin_file mono_main.wfst\n"), std::string::npos);
  EXPECT_NE(out.find("0 mono\n"), std::string::npos);
  EXPECT_EQ(enkit_phone_words::add_channel_sections("<DX_SR>\n</DX_SR>\n", "mono", "mono"), "");
  // A model of its own goes into the model sections; without them there is nothing to add to.
  EXPECT_EQ(enkit_phone_words::add_channel_sections(conf, "mono", "mono", "mono.jmbi"), "");
  const std::string with_models = "<DX_SR>\n<Models>\n<en>\nhmm_file en.jmbi\n</en>\n</Models>\n" + conf.substr(8);
  const std::string modelled = enkit_phone_words::add_channel_sections(with_models, "mono", "mono", "mono.jmbi");
  const std::size_t model = modelled.find("<mono>\ntype gmm\ncalc_confidence 1\nhmm_file mono.jmbi\n</mono>\n");
  ASSERT_NE(model, std::string::npos) << modelled;
  EXPECT_LT(model, modelled.find("</Models>"));
  // On a shared alphabet the network names that set's alphabet and tree, and its own
  // networks and grammars.
  const std::string shared = enkit_phone_words::add_channel_sections(conf, "mono", "mono", "", "en");
  EXPECT_NE(shared.find("dict_file en.alphabet\n"), std::string::npos) << shared;
  EXPECT_NE(shared.find("lexicon_tree en.lextree\n"), std::string::npos) << shared;
  EXPECT_NE(shared.find("bin_file mono_main.wfst\n"), std::string::npos) << shared;
  EXPECT_EQ(shared.find("mono.alphabet"), std::string::npos) << shared;
}

}  // namespace

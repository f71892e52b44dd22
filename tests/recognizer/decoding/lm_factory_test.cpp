/*
 * Loads small language models from ARPA text and from binary tries, then checks the scores they
 * return. A fixture parses a tiny alphabet, and its word indices form both the histories and the
 * queried words. The expected scores are hand-worked values, and the two formats are also checked
 * against each other and against a trie file laid out separately. Malformed text, truncated or
 * inconsistent binaries and unknown format numbers must give a null model.
 */
#include "recognizer/decoding/lm_factory.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "recognizer/decoding/alphabet.h"

namespace {

const std::string kDir = std::string(YK_TEST_FIXTURES) + "/recognizer/";
// ARPA files hold base-10 logs while word_prob answers in natural logs, so expected values are
// scaled by this: -0.6 becomes about -1.3816.
const double kLn10 = std::log(10.0);

DX_SR::Alphabet tiny_alphabet() {
  DX_SR::Alphabet a;
  const std::string hmm = kDir + "tiny.hmm", mono = kDir + "tiny.mono", words = kDir + "tiny.words";
  // EXPECT rather than ASSERT, because gtest's ASSERT macros return without a value and so do not
  // compile in a function that returns one.
  EXPECT_EQ(a.parse_resource(1, hmm.c_str(), mono.c_str(), words.c_str(), nullptr, nullptr, nullptr, false), 0);
  return a;
}

// ctest runs every test in a process of its own, several at once: the process id keeps
// their files apart.
std::string temp_file(const std::string& name, const std::string& text) {
  const std::string path = std::string(YK_TEST_BINARY_DIR) + "/lm_factory_" + std::to_string(::getpid()) + "_" + name;
  // The unnamed stream closes at the end of this statement, so the text is on disk before a caller
  // opens the path. Binary mode keeps CR and LF exactly as given.
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

class LmFactoryTest : public testing::Test {
 protected:
  int w(const char* word) const { return a_.word_start_index(word); }
  // Models are built with a pointer to this alphabet. As a fixture member it outlives the models,
  // which are locals of the test bodies.
  DX_SR::Alphabet a_ = tiny_alphabet();
};

TEST_F(LmFactoryTest, ArpaTrigramAgainstHandValues) {
  testing::internal::CaptureStderr();
  // The last argument picks the format: 0 reads ARPA text, 1 a binary trie. The caller owns the
  // result.
  std::unique_ptr<DX_SR::NGram> lm(DX_SR::LmFactory::get_tree(&a_, (kDir + "tiny3.arpa").c_str(), 0));
  const std::string log = testing::internal::GetCapturedStderr();
  ASSERT_NE(lm, nullptr);
  EXPECT_EQ(lm->order(), 3);
  // Each rise of the announced order is reported.
  for (const char* line : {":max order:1\n", ":max order:2\n", ":max order:3\n"}) {
    EXPECT_NE(log.find(line), std::string::npos) << line << " in " << log;
  }
  const int s = w("<s>"), e = w("</s>"), ab = w("ab"), cab = w("cab"), b = w("b"), abc = w("abc");
  const struct {
    std::vector<int> history;  // most recent first
    int word;
    double log10_value;
  } cases[] = {
      {{}, ab, -0.6},
      {{}, e, -0.7},
      {{ab, s}, cab, -0.1},                   // trigram <s> ab cab
      {{cab, ab}, b, -0.35},                  // trigram ab cab b
      {{ab, s}, b, -1.2 - 0.3 - 0.25},        // unigram b + bo(ab) + bo(<s> ab)
      {{ab, s}, e, -0.7 - 0.3 - 0.25},
      {{ab}, cab, -0.3},                      // bigram
      {{cab, s}, b, -0.5},                    // bigram cab b; no context <s> cab
      {{b}, e, -0.7},                         // b has no back-off node
      {{s}, ab, -0.4},
      {{s}, cab, -0.9 - 0.5},
  };
  // A missing n-gram adds the back-off of each context it falls through: b after "<s> ab" gives
  // -1.2 - 0.3 - 0.25 = -1.75, or about -4.0295 in natural logs.
  for (const auto& c : cases) {
    EXPECT_NEAR(lm->word_prob(c.history, c.word), c.log10_value * kLn10, 1e-5) << c.word << " " << c.log10_value;
  }
  EXPECT_EQ(lm->word_prob({}, abc), DX_SR::RESCORE_LOG_ZERO);  // not in the model
  // A word index of -1 scores exactly 0, the log of one, so adding it leaves a total unchanged.
  EXPECT_EQ(lm->word_prob({ab}, -1), 0.0f);
}

TEST_F(LmFactoryTest, BinaryRoundTripGivesTheSameProbabilities) {
  std::unique_ptr<DX_SR::NGram> arpa(DX_SR::LmFactory::read_arpa(&a_, (kDir + "tiny3.arpa").c_str()));
  ASSERT_NE(arpa, nullptr);
  const std::string bin = std::string(YK_TEST_BINARY_DIR) + "/lm_factory_tiny3.bin";
  ASSERT_EQ(DX_SR::LmFactory::serialize_2_file(arpa->root(), bin.c_str()), 0);
  std::unique_ptr<DX_SR::NGram> back(DX_SR::LmFactory::get_tree(&a_, bin.c_str(), 1));
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->order(), 3);
  // -1 stands among the real indices so that absent words, in the history or as the query, are
  // compared too.
  std::vector<int> words{-1};
  for (const char* word : {"<s>", "</s>", "ab", "abc", "cab", "b"}) words.push_back(w(word));
  // Seven values in three places give 343 combinations, with histories up to the two words a
  // trigram can use. Equality is exact because storing a float must not change it.
  for (int h1 : words) {
    for (int h2 : words) {
      for (int x : words) {
        EXPECT_EQ(back->word_prob({}, x), arpa->word_prob({}, x));
        EXPECT_EQ(back->word_prob({h1}, x), arpa->word_prob({h1}, x));
        EXPECT_EQ(back->word_prob({h1, h2}, x), arpa->word_prob({h1, h2}, x));
      }
    }
  }
}

TEST_F(LmFactoryTest, ArpaTreeMatchesTheHandLaidTrie) {
  // tiny3.trie is laid out by make_trie.py from the same n-grams, not by our writer.
  std::ifstream in(kDir + "tiny3.trie", std::ios::binary);
  ASSERT_TRUE(in) << "missing fixture tiny3.trie";
  std::ostringstream expected;
  expected << in.rdbuf();
  testing::internal::CaptureStderr();
  std::unique_ptr<DX_SR::NGram> arpa(DX_SR::LmFactory::read_arpa(&a_, (kDir + "tiny3.arpa").c_str()));
  testing::internal::GetCapturedStderr();
  ASSERT_NE(arpa, nullptr);
  std::ostringstream out;
  ASSERT_EQ(DX_SR::write_trie(out, arpa->root(), 0), 0);
  // Comparing bytes pins the layout and the order of entries, which a round trip through our own
  // writer and reader could not do.
  EXPECT_EQ(out.str(), expected.str());
  testing::internal::CaptureStderr();
  std::unique_ptr<DX_SR::NGram> bin(DX_SR::LmFactory::get_tree(&a_, (kDir + "tiny3.trie").c_str(), 1));
  const std::string log = testing::internal::GetCapturedStderr();
  ASSERT_NE(bin, nullptr);
  EXPECT_EQ(bin->order(), 3);
  // The binary reader's message has no space in "maxorder", unlike the ARPA reader's lines.
  EXPECT_NE(log.find(":maxorder:3\n"), std::string::npos) << log;
}

TEST_F(LmFactoryTest, ArpaEdgeCases) {
  const std::string long_pad(3000, ' ');
  // Unknown word, a too-short line, a line longer than any fixed buffer, CRLF, and a
  // last line without a line feed.
  const std::string text = "junk before data\n\\data\\\r\nngram 1=3\nngram 2=2\n\n\\1-grams:\n-1.0 ab -0.5\n"
                           "-0.5\n-2.0 zzz\n-1.5 b" + long_pad + "\n-0.25 cab\r\n\\2-grams:\n-0.3 ab b\n-0.7 ab cab";
  // The short line and the unknown word are skipped without failing the load. The entries checked
  // below stand after them, so reading must also resume at the right place.
  std::unique_ptr<DX_SR::NGram> lm(DX_SR::LmFactory::read_arpa(&a_, temp_file("edge.arpa", text).c_str()));
  ASSERT_NE(lm, nullptr);
  EXPECT_EQ(lm->order(), 2);
  EXPECT_NEAR(lm->word_prob({}, w("b")), -1.5 * kLn10, 1e-5);
  EXPECT_NEAR(lm->word_prob({}, w("cab")), -0.25 * kLn10, 1e-5);
  EXPECT_NEAR(lm->word_prob({w("ab")}, w("cab")), -0.7 * kLn10, 1e-5);  // last line, no LF

  const struct {
    const char* label;
    std::string text;
  } rejected[] = {
      {"too many fields", "\\data\\\nngram 1=1\n\\1-grams:\n-1.0 ab -0.5 extra\n\\end\\\n"},
      {"section above the orders", "\\data\\\nngram 1=1\n\\2-grams:\n-1.0 ab b\n\\end\\\n"},
      {"later section above the orders", "\\data\\\nngram 1=1\n\\1-grams:\n-1 ab\n\\3-grams:\n\\end\\\n"},
      {"order above the limit", "\\data\\\nngram 11=1\n\\end\\\n"},
      {"negative count", "\\data\\\nngram 1=-4\n\\end\\\n"},
  };
  // Every case reuses one file name. That works because opening the stream truncates the file and
  // each text is read before the next is written.
  for (const auto& c : rejected) {
    EXPECT_EQ(DX_SR::LmFactory::read_arpa(&a_, temp_file("bad.arpa", c.text).c_str()), nullptr) << c.label;
  }
  EXPECT_EQ(DX_SR::LmFactory::read_arpa(&a_, "/nonexistent.arpa"), nullptr);
  // The same file loads as format 0, so the null here comes from the format number.
  EXPECT_EQ(DX_SR::LmFactory::get_tree(&a_, (kDir + "tiny3.arpa").c_str(), 2), nullptr);
  EXPECT_EQ(DX_SR::LmFactory::get_tree(&a_, (kDir + "tiny3.arpa").c_str(), 5), nullptr);
  EXPECT_EQ(DX_SR::LmFactory::read_bin(&a_, "/nonexistent.bin"), nullptr);
}

// Packs the values in the machine's own byte order, four bytes each. Zero has the same bits as an
// integer and as a float, so it can fill either kind of field.
std::string put(std::initializer_list<std::int32_t> values) {
  std::string s;
  for (std::int32_t v : values) s.append(reinterpret_cast<const char*>(&v), 4);
  return s;
}

TEST_F(LmFactoryTest, DamagedBinariesFailCleanly) {
  std::unique_ptr<DX_SR::NGram> arpa(DX_SR::LmFactory::read_arpa(&a_, (kDir + "tiny3.arpa").c_str()));
  ASSERT_NE(arpa, nullptr);
  std::stringstream bin;
  ASSERT_EQ(DX_SR::write_trie(bin, arpa->root(), 0), 0);
  const std::string good = bin.str();
  // Tries each proper prefix, the empty one included. A failed read must leave the root null, so
  // no partial tree reaches the caller.
  for (std::size_t len = 0; len < good.size(); ++len) {
    std::istringstream in(good.substr(0, len));
    DX_SR::LmTrie* root = nullptr;
    ASSERT_EQ(DX_SR::read_trie(in, root, 0), -1) << len;
    EXPECT_EQ(root, nullptr);
  }
  std::string deep;  // eleven nested contexts, one more than the highest order
  // Each round opens a node with no words and one child, keyed 7. The closing empty node completes
  // the data, leaving depth as the only reason to refuse it.
  for (int i = 0; i < 11; ++i) deep += put({0, 0, 1, 7});
  deep += put({0, 0, 0});
  // A node is a leading value, P and Q, then P pairs of word and value, then Q children, each a
  // word followed by its own node. Words must ascend within both lists, so 5 before 3 is refused.
  const struct {
    const char* label;
    std::string bytes;
  } cases[] = {
      {"huge P", put({0, 0x7fffffff, 0})},
      {"huge Q", put({0, 0, 0x7fffffff})},
      {"negative P", put({0, -1, 0})},
      {"words out of order", put({0, 2, 0, 5, 0, 3, 0})},
      {"children out of order", put({0, 0, 2, 5, 0, 0, 0, 3, 0, 0, 0})},
      {"too deep", deep},
  };
  for (const auto& c : cases) {
    std::istringstream in(c.bytes);
    DX_SR::LmTrie* root = nullptr;
    EXPECT_EQ(DX_SR::read_trie(in, root, 0), -1) << c.label;
    EXPECT_EQ(root, nullptr);
    EXPECT_EQ(DX_SR::LmFactory::read_bin(&a_, temp_file("bad.bin", c.bytes).c_str()), nullptr) << c.label;
  }
}

}  // namespace

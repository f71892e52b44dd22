/*
 * Checks the counter that turns marked sentences into ARPA text. Small inputs are compared with
 * exact text, which fixes the section layout, the order of the entries and the six decimals.
 * Larger corpora are written to a file, read by the recogniser's own ARPA reader and compared,
 * n-gram by n-gram, with a plain count. A value is the count divided by the number of distinct
 * followers of the history, not by the history's total, so it can be above 0.
 */
#include "networks/text_to_grammar/ngram.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "recognizer/decoding/lm_factory.h"
#include "tests/networks/text_to_grammar/grammar_kit.h"
#include "tests/support/debian_data.h"
#include "tests/support/files.h"

namespace {

using grammar_kit::Sentence;

std::string arpa_of(const std::vector<std::string>& sentences) {
  NGram counter;
  for (const std::string& s : sentences) counter.add_sequence(s);
  // The old content shows that ngram_write replaces the string rather than appending to it.
  std::string out = "stale";
  counter.ngram_write(out, 3);
  return out;
}

TEST(NGram, OneSentenceText) {
  EXPECT_EQ(arpa_of({"<s> a </s>"}),
            "\n\\data\\\nngram 1=3\nngram 2=2\nngram 3=1\n"
            "\n\\1-grams:\n-0.477121\t</s> \t-99\n-0.477121\t<s> \t-99\n-0.477121\ta \t-99\n"
            "\n\\2-grams:\n0.000000\t<s> a \t-99\n0.000000\ta </s> \t-99\n"
            "\n\\3-grams:\n0.000000\t<s> a </s> \n"
            "\n\\end\\\n");
}

TEST(NGram, EmptyModel) {
  EXPECT_EQ(arpa_of({}),
            "\n\\data\\\nngram 1=0\nngram 2=0\nngram 3=0\n\n\\1-grams:\n\n\\2-grams:\n\n\\3-grams:\n\n\\end\\\n");
}

TEST(NGram, ValuesDivideByDistinctFollowers) {
  // Two words follow "a": log10(1/2) each; "<s>" has one follower, seen twice.
  const std::string two = arpa_of({"<s> a b </s>", "<s> a c </s>"});
  // "<s> a" is seen twice and "<s>" has one distinct follower, so its value is log10(2/1) =
  // 0.301030.
  EXPECT_NE(two.find("\\2-grams:\n0.301030\t<s> a \t-99\n-0.301030\ta b \t-99\n-0.301030\ta c \t-99\n"),
            std::string::npos)
      << two;
  EXPECT_NE(two.find("ngram 1=5\nngram 2=5\nngram 3=4\n"), std::string::npos) << two;

  const std::string repeated = arpa_of({"<s> a a a </s>"});
  // Unigram "a": count 3 over 3 distinct words; "a" is followed by {a, </s>}.
  EXPECT_NE(repeated.find("\n0.000000\ta \t-99\n"), std::string::npos) << repeated;
  // "a a" occurs twice and "a" has two distinct followers, so log10(2/2) is 0; "a </s>" occurs
  // once, giving log10(1/2) = -0.301030.
  EXPECT_NE(repeated.find("\n0.000000\ta a \t-99\n"), std::string::npos) << repeated;
  EXPECT_NE(repeated.find("\n-0.301030\ta </s> \t-99\n"), std::string::npos) << repeated;

  const std::string thrice = arpa_of({"<s> x </s>", "<s> x </s>", "<s>  x\t</s>"});
  // The third sentence has two blanks and a tab between its words and still counts as the same
  // one: log10(3/1) = 0.477121.
  EXPECT_NE(thrice.find("\n0.477121\t<s> x \t-99\n"), std::string::npos) << thrice;
}

// The text read back by the recogniser's ARPA reader gives every n-gram the value of a
// plain count.
void expect_reader_agrees(const std::vector<Sentence>& corpus) {
  NGram counter;
  for (const Sentence& s : corpus) counter.add_sequence(grammar_kit::marked(s));
  std::string arpa;
  counter.ngram_write(arpa, 3);
  grammar_kit::ScratchDir dir;
  ASSERT_FALSE(dir.path().empty());
  const std::string path = (dir.path() / "lm.arpa").string();
  yk_test::write_file(path, arpa);
  const DX_SR::Alphabet alphabet = grammar_kit::alphabet_of(grammar_kit::vocabulary(corpus));
  std::unique_ptr<DX_SR::NGram> model(DX_SR::LmFactory::read_arpa(&alphabet, path.c_str()));
  ASSERT_NE(model, nullptr);
  EXPECT_EQ(model->order(), 3);

  const grammar_kit::BruteCounter brute(corpus);
  // An empty count would let the loop below pass without comparing anything.
  ASSERT_FALSE(brute.counts().empty());
  for (const auto& [gram, count] : brute.counts()) {
    // For the n-gram "<s> a b" the history is a, then "<s>", and the word asked for is b.
    std::vector<int> history;  // most recent first
    for (auto it = gram.rbegin() + 1; it != gram.rend(); ++it) history.push_back(alphabet.word_start_index(*it));
    const float got = model->word_prob(history, alphabet.word_start_index(gram.back()));
    // The reader answers in natural logs. Six printed decimals can be off by 0.0000005 in base 10,
    // about 0.0000012 after the change of base, which the tolerance covers.
    ASSERT_NEAR(got, std::log(brute.prob(gram)), 5e-6) << ::testing::PrintToString(gram) << " count " << count;
  }
}

TEST(NGram, RandomCorporaReadBackByTheArpaReader) {
  for (unsigned seed : {1u, 2u, 3u}) {
    SCOPED_TRACE(seed);
    expect_reader_agrees(grammar_kit::random_corpus(seed, 40, 6));
  }
}

TEST(NGram, LicenceTextReadBackByTheArpaReader) {
  const std::string path = yk_test::kCommonLicenses + "/GPL-3";
  ASSERT_TRUE(yk_test::debian_data_present(path));
  const std::vector<Sentence> corpus = grammar_kit::english_sentences(yk_test::read_file(path));
  ASSERT_GT(corpus.size(), 100u);
  expect_reader_agrees(corpus);
}

}  // namespace

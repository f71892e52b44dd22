/*
 * Turns small ARPA texts into network text and compares whole outputs, so state numbers, arc order
 * and the six printed decimals are all fixed here. A conversion runs start with an alphabet, then
 * ngram_2_wfst, then finish, which hands over the text. Weights are negated natural logs of the
 * ARPA's base-10 values. Bad input is reported in two ways, by a thrown runtime_error or by -1
 * with a message on stderr, and the tests tell them apart.
 */
#include "networks/text_to_grammar/ngram_gen.h"

#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>
#include <string>

#include "networks/text_to_grammar/ngram.h"
#include "tests/networks/text_to_grammar/grammar_kit.h"
#include "tests/support/host_locale.h"

namespace {

// Labels of the kit's alphabet over {"a"}: LVCSR_0 1, <s> 2, </s> 3, a_0 4, #phi 5.
const std::string kOneSentenceArpa =
    "\n\\data\\\nngram 1=3\nngram 2=2\nngram 3=1\n"
    "\n\\1-grams:\n-0.477121\t</s> \t-99\n-0.477121\t<s> \t-99\n-0.477121\ta \t-99\n"
    "\n\\2-grams:\n0.000000\t<s> a \t-99\n0.000000\ta </s> \t-99\n"
    "\n\\3-grams:\n0.000000\t<s> a </s> \n\n\\end\\\n";

struct Conversion {
  int status = 0;
  std::string text;
  std::string err;
};

// Runs one whole conversion on a fresh generator. The alphabet is a by-value parameter, so the
// pointer given to start stays good until finish. finish is called even after a status of -1,
// which lets a test look at the text a failed run leaves. A thrown error is not caught here, so
// tests that expect one drive the generator themselves.
Conversion convert(const std::string& arpa, DX_SR::Alphabet alphabet, float offset = 0.0f) {
  DX_SR::NgramGen gen;
  Conversion run;
  EXPECT_EQ(gen.start(&alphabet), 0);
  testing::internal::CaptureStderr();
  run.status = gen.ngram_2_wfst(arpa, "LVCSR", offset);
  run.err = testing::internal::GetCapturedStderr();
  gen.finish(run.text);
  return run;
}

TEST(NgramGen, OneSentenceModel) {
  const Conversion run = convert(kOneSentenceArpa, grammar_kit::alphabet_of({"a"}));
  EXPECT_EQ(run.status, 0);
  // An arc line is source, target, input label, output label and weight, with a zero weight left
  // off. State 5 is the unigram state, 3 follows "<s>", 6 is the history "a", 7 is "<s> a", and 4
  // collects the sentence ends before the final state 1. The value -0.477121 times ln 10, negated,
  // gives 1.098612, and the back-off -99 gives 227.955917 on the #phi arcs.
  EXPECT_EQ(run.text,
            "0 2 1 1\n"
            "2 3 2 2\n"
            "5 4 3 3 1.098612\n"
            "3 5 5 5 227.955917\n"
            "6 5 5 5 227.955917\n"
            "5 6 4 4 1.098612\n"
            "7 6 5 5 227.955917\n"
            "3 7 4 4\n"
            "6 4 3 3\n"
            "7 4 3 3\n"
            "4 1 0 0\n"
            "1\n");
  EXPECT_NE(run.err.find("uTrueStar: 5"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("ngram gen finish"), std::string::npos) << run.err;
}

// A host's decimal-comma locale leaves the texts that pass between the builder's stages
// as they are in the "C" locale: the counted model, and the network made from it.
TEST(NgramGen, TextsAreTheSameUnderTheHostLocale) {
  std::string arpa;
  Conversion run;
  {
    decimal_comma_locale host;
    // Without this check the test could pass with the comma locale never in force. Both the
    // counting and the conversion must run inside this block.
    ASSERT_TRUE(host.entered());
    NGram counter;
    counter.add_sequence("<s> a </s>");
    counter.ngram_write(arpa, 3);
    run = convert(arpa, grammar_kit::alphabet_of({"a"}));
  }
  EXPECT_EQ(arpa, kOneSentenceArpa);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.text,
            "0 2 1 1\n2 3 2 2\n5 4 3 3 1.098612\n3 5 5 5 227.955917\n6 5 5 5 227.955917\n5 6 4 4 1.098612\n"
            "7 6 5 5 227.955917\n3 7 4 4\n6 4 3 3\n7 4 3 3\n4 1 0 0\n1\n");
}

TEST(NgramGen, OffsetIsAddedToEveryValueRead) {
  const Conversion run = convert(kOneSentenceArpa, grammar_kit::alphabet_of({"a"}), 1.0f);
  EXPECT_EQ(run.status, 0);
  // The offset is added after the change to natural logs and before the sign is turned: -1.098612
  // + 1 prints as 0.098612, and 0 + 1 as -1.000000. Back-offs get it too, 227.955917 becoming
  // 226.955917, while the opening LVCSR and "<s>" arcs and the closing one stay without a weight.
  EXPECT_EQ(run.text,
            "0 2 1 1\n2 3 2 2\n5 4 3 3 0.098612\n3 5 5 5 226.955917\n6 5 5 5 226.955917\n"
            "5 6 4 4 0.098612\n7 6 5 5 226.955917\n3 7 4 4 -1.000000\n6 4 3 3 -1.000000\n"
            "7 4 3 3 -1.000000\n4 1 0 0\n1\n");
}

TEST(NgramGen, UnknownWordDropsItsNgrams) {
  NGram counter;
  counter.add_sequence("<s> a b </s>");
  std::string arpa;
  counter.ngram_write(arpa, 3);
  const Conversion run = convert(arpa, grammar_kit::alphabet_of({"a"}));
  EXPECT_EQ(run.status, 0);
  // Unigrams over four words: log10(1/4) -> 1.386294. Only "<s> a" survives above them.
  EXPECT_EQ(run.text,
            "0 2 1 1\n2 3 2 2\n5 4 3 3 1.386294\n3 5 5 5 227.955917\n6 5 5 5 227.955917\n"
            "5 6 4 4 1.386294\n7 6 5 5 227.955917\n3 7 4 4\n4 1 0 0\n1\n");
  // The expected message holds a file name and a number, so a change to either in the header has
  // to be made here as well.
  EXPECT_NE(run.err.find("ngram_gen.h: 247: Unfound word:b\n"), std::string::npos) << run.err;
}

TEST(NgramGen, MisplacedSentenceMarksAreIgnored) {
  const std::string arpa =
      "\\data\\\nngram 1=3\nngram 2=3\n\\1-grams:\n-0.5 </s>\n-0.5 <s> -99\n-0.5 a -99\n"
      "\\2-grams:\n-0.2 </s> a\n-0.2 a <s>\n-0.3 <s> a\n\\end\\\n";
  const Conversion run = convert(arpa, grammar_kit::alphabet_of({"a"}));
  EXPECT_EQ(run.status, 0);
  // The two -0.2 bigrams would print 0.460517, which appears nowhere: "</s>" may not come before a
  // word, nor "<s>" after one. The good bigram gives 0.3 * ln 10 = 0.690776, and since 2 is the
  // highest order its arc goes to state 6, the history "a", without a state for "<s> a".
  EXPECT_EQ(run.text,
            "0 2 1 1\n2 3 2 2\n5 4 3 3 1.151293\n3 5 5 5 227.955917\n6 5 5 5 227.955917\n"
            "5 6 4 4 1.151293\n3 6 4 4 0.690776\n4 1 0 0\n1\n");
}

TEST(NgramGen, MissingHistoryGetsAWeightZeroBackOff) {
  // The trigram's history "b a" was never a bigram: it is made with a weight-0
  // back-off arc to the history "a".
  const std::string arpa =
      "\\data\\\nngram 1=2\nngram 2=1\nngram 3=1\n\\1-grams:\n-0.3 a -1\n-0.3 b -1\n"
      "\\2-grams:\n-0.1 b b -2\n\\3-grams:\n-0.2 b a b\n";
  const Conversion run = convert(arpa, grammar_kit::alphabet_of({"a", "b"}));
  EXPECT_EQ(run.status, 0);
  // Labels: a 4, b 5, #phi 6. States: a 6, b 7, "b b" 8, then "b a" 9 and "a b" 10,
  // both made for the trigram.
  EXPECT_EQ(run.text,
            "0 2 1 1\n2 3 2 2\n6 5 6 6 2.302585\n5 6 4 4 0.690776\n7 5 6 6 2.302585\n5 7 5 5 0.690776\n"
            "8 7 6 6 4.605170\n7 8 5 5 0.230259\n"
            "9 6 6 6\n10 7 6 6\n9 10 5 5 0.460517\n4 1 0 0\n1\n");
}

TEST(NgramGen, FailuresOfTheText) {
  struct Case {
    const char* name;
    std::string arpa;
    std::string thrown;  // empty: -1 with the message below
    std::string message;
  };
  // A declared count is not proof that the lines exist: 2000000000 unigrams with one line present
  // must end in an error. Ten is the highest order accepted, so the eleventh count line is
  // refused.
  const Case cases[] = {
      {"no data mark", "ngram 1=1\n\\1-grams:\n-1 a\n", "error to find symbol:\\data\\", ""},
      {"no counts", "\\data\\\n\\1-grams:\n-1 a\n", "", "ngram_gen.h: 405:  error, no ngram valid\n"},
      {"order one", "\\data\\\nngram 1=1\n\\1-grams:\n-1 a\n\\end\\\n", "only unigram not supported",
       "ngram_gen.h: 505: only unigram not supported\n"},
      {"missing section", "\\data\\\nngram 1=1\nngram 2=1\n\\1-grams:\n-1 a -99\n\\end\\\n",
       "error to find symbol:\\2-grams:", ""},
      {"no first section", "\\data\\\nngram 1=1\nngram 2=1\n", "error to find symbol:ngram 3=", ""},
      {"count beyond the lines", "\\data\\\nngram 1=2000000000\nngram 2=1\n\\1-grams:\n-1 a -99\n\\2-grams:\n",
       "error to find symbol:\\2-grams:", ""},
      {"order above the limit",
       "\\data\\\nngram 1=1\nngram 2=1\nngram 3=1\nngram 4=1\nngram 5=1\nngram 6=1\nngram 7=1\nngram 8=1\n"
       "ngram 9=1\nngram 10=1\nngram 11=1\n\\1-grams:\n",
       "", "order 11 above 10"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DX_SR::Alphabet alphabet = grammar_kit::alphabet_of({"a"});
    DX_SR::NgramGen gen;
    gen.start(&alphabet);
    testing::internal::CaptureStderr();
    std::string thrown;
    int status = 0;
    try {
      status = gen.ngram_2_wfst(c.arpa, "LVCSR", 0.0f);
    } catch (const std::runtime_error& e) {
      thrown = e.what();
    }
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(thrown, c.thrown);
    // A throw skips the assignment to status, which then still holds 0, so it is compared only
    // when a return is expected.
    if (c.thrown.empty()) {
      EXPECT_EQ(status, -1);
    }
    // An empty message is found at position 0, so the cases that only throw pass this check.
    EXPECT_NE(err.find(c.message), std::string::npos) << err;
  }
}

TEST(NgramGen, AlphabetWithoutAFixedSymbolWritesNothing) {
  struct Case {
    std::string from, to;  // the alphabet line renamed
  };
  const Case cases[] = {{"LVCSR_0 LVCSR", "LVCSX_0 LVCSX"}, {"<s> <s>", "<t> <t>"},
                        {"</s> </s>", "</t> </t>"}, {"#phi #phi", "#phx #phx"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.from);
    std::string text = grammar_kit::alphabet_text({"a"});
    // If the kit's alphabet text no longer held the line, find would give npos and replace would
    // throw out_of_range, so a case cannot pass without its renaming. The number of labels stays
    // the same; only the look-up by name fails, and it fails in ngram_2_wfst, as start still
    // returns 0.
    text.replace(text.find(c.from), c.from.size(), c.to);
    DX_SR::Alphabet alphabet;
    std::istringstream in(text);
    in >> alphabet;
    const Conversion run = convert(kOneSentenceArpa, alphabet);
    EXPECT_EQ(run.status, -1);
    EXPECT_EQ(run.text, "1\n");
    EXPECT_NE(run.err.find("symbol missing from the alphabet:"), std::string::npos) << run.err;
  }
}

TEST(NgramGen, SecondStartBeginsAFreshConversion) {
  DX_SR::Alphabet alphabet = grammar_kit::alphabet_of({"a"});
  DX_SR::NgramGen gen;
  testing::internal::CaptureStderr();
  gen.start(&alphabet);
  ASSERT_EQ(gen.ngram_2_wfst(kOneSentenceArpa, "LVCSR", 0.0f), 0);
  // No finish stands between the two runs, so start itself has to drop the first network;
  // otherwise the text would hold both.
  gen.start(&alphabet);
  ASSERT_EQ(gen.ngram_2_wfst(kOneSentenceArpa, "LVCSR", 0.0f), 0);
  testing::internal::GetCapturedStderr();
  std::string again;
  gen.finish(again);
  EXPECT_EQ(again, convert(kOneSentenceArpa, alphabet).text);
  EXPECT_EQ(gen.start(nullptr), -1);
}

TEST(NgramGen, HistoryTrieLookUps) {
  DX_SR::Alphabet alphabet = grammar_kit::alphabet_of({"a", "b"});
  DX_SR::NgramGen gen;
  gen.start(&alphabet);  // states 0 and 1; the unigram state is still 0 here
  const std::vector<int> ab{4, 5};
  bool added = false;
  EXPECT_EQ(gen.query_add_symbol(ab.begin(), ab.end(), added), 3u);  // "a" 2, "a b" 3
  EXPECT_TRUE(added);
  EXPECT_EQ(gen.query_add_symbol(ab.begin(), ab.end(), added), 3u);
  EXPECT_FALSE(added);
  std::uint32_t state = 99;
  // The returned iterator marks how far the sequence was matched: the end when the whole history
  // is found. In the next look-up nothing begins with "b", so it stays at the beginning and the
  // state is left as it was.
  EXPECT_EQ(gen.query_symbol(ab.begin(), ab.end(), state), ab.end());
  EXPECT_EQ(state, 3u);
  const std::vector<int> ba{5, 4};
  state = 99;
  EXPECT_EQ(gen.query_symbol(ba.begin(), ba.end(), state), ba.begin());
  EXPECT_EQ(state, 99u);

  std::vector<int> seq{2, 4, 3};
  gen.check_seq(seq);
  EXPECT_EQ(seq.size(), 3u);
  // A sequence with a misplaced mark is emptied, not shortened: "</s>" before a word, "<s>" after
  // the first place, and "</s>" before the last place.
  for (std::vector<int> bad : {std::vector<int>{3, 4}, std::vector<int>{4, 2}, std::vector<int>{2, 3, 3}}) {
    gen.check_seq(bad);
    EXPECT_TRUE(bad.empty());
  }
}

}  // namespace

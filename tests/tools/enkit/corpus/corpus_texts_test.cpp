/*
 * Checks the text side of the corpus without any audio: cutting running text into sentences of
 * dictionary words, reading transcripts that must be held out, drawing seeded word sequences, and
 * loading the pronouncing dictionary. The sentence tests build small dictionaries in memory and
 * compare sentences as joined strings. The loading tests write dictionary files to a scratch
 * folder and read them back, including files whose variant numbers must be refused.
 */
#include "corpus_texts.h"

#include <gtest/gtest.h>

#include "../../../support/files.h"

namespace {

// Every word gets the same one-phone pronunciation, as the tests using this look only at which
// words are known.
enkit::PronouncingDictionary dictionary_of(const std::vector<std::string>& words) {
    enkit::PronouncingDictionary d;
    for (const auto& w : words) d.add(w, {"ah"});
    return d;
}

std::vector<std::string> joined(const std::vector<enkit::Sentence>& sentences) {
    std::vector<std::string> out;
    for (const auto& s : sentences) out.push_back(enkit::join_words(s));
    return out;
}

// "Or is it" has only known words and falls out for having three, under the minimum of four. A
// single line break does not end a sentence but a blank line does: without that, the unknown
// "zebra" would take the "don't" sentence down with it. The double dash does not cut either.
TEST(CorpusTexts, CutsSentencesOfKnownWords) {
    const auto dict = dictionary_of({"a", "day", "for", "firm", "decisions", "or", "is", "it", "don't", "the", "cat",
                                     "sat", "on", "mat", "we", "have", "cats"});
    const std::string text =
        "A day for firm decisions!!!!!  Or is it?\n%\n"
        "The cat sat on\nthe mat; we have 3 cats.\n"   // the digit drops the second piece
        "'Don't' the CAT sat -- on the mat\n\n"        // edge quotes dropped, case folded
        "the cat sat on the zebra mat.\n";             // unknown word: dropped
    EXPECT_EQ(joined(enkit::sentences_from_text(text, dict)),
              (std::vector<std::string>{"a day for firm decisions", "the cat sat on the mat",
                                        "don't the cat sat on the mat"}));
}

// A long piece is shared out evenly instead of being filled up to a limit, which could leave a
// rest too short to keep.
TEST(CorpusTexts, SplitsLongPiecesIntoEqualParts) {
    const auto dict = dictionary_of({"w"});
    std::string text;
    for (int i = 0; i < 45; ++i) text += "w ";
    const auto sentences = enkit::sentences_from_text(text + ".", dict);
    ASSERT_EQ(sentences.size(), 3u);  // 45 words: 15 + 15 + 15
    for (const auto& s : sentences) EXPECT_EQ(s.size(), 15u);
    EXPECT_TRUE(enkit::sentences_from_text("w w w.", dict).empty());  // under four words
}

// The sentence marks, the id in brackets and the blank line leave nothing behind. A held-out
// transcript counts when its words stand side by side in order, in the middle or as the whole
// sentence; "spades" between "of" and "clubs" breaks the run.
TEST(CorpusTexts, ReadsTranscriptionsAndFindsHeldOutRuns) {
    const auto heldout = enkit::read_transcription(
        "<s> he was not an ill disposed young man </s> (0880)\n<s> ten of clubs  </s> (001)\n\n");
    ASSERT_EQ(joined(heldout), (std::vector<std::string>{"he was not an ill disposed young man", "ten of clubs"}));
    EXPECT_TRUE(enkit::contains_any({"i", "said", "ten", "of", "clubs", "twice"}, heldout));
    EXPECT_TRUE(enkit::contains_any({"he", "was", "not", "an", "ill", "disposed", "young", "man"}, heldout));
    EXPECT_FALSE(enkit::contains_any({"ten", "of", "spades", "clubs"}, heldout));
}

// The same seed must repeat the sequences and another seed must change them.
TEST(CorpusTexts, DictionarySequencesAreSeededAndInRange) {
    auto dict = dictionary_of({"alpha", "beta", "gamma", "o'neil", "x-ray", "r2d2"});
    const auto a = enkit::dictionary_sentences(dict, 50, 7);
    EXPECT_EQ(joined(a), joined(enkit::dictionary_sentences(dict, 50, 7)));
    EXPECT_NE(joined(a), joined(enkit::dictionary_sentences(dict, 50, 8)));
    ASSERT_EQ(a.size(), 50u);
    for (const auto& s : a) {
        EXPECT_GE(s.size(), 4u);
        EXPECT_LE(s.size(), 12u);
        // Words with a hyphen or digit are not drawn, though an apostrophe is fine. At least 50
        // times 4, or 200, words are checked, so a wrongly admitted "x-ray" or "r2d2" would hardly
        // stay unseen.
        for (const auto& w : s) EXPECT_TRUE(w == "alpha" || w == "beta" || w == "gamma" || w == "o'neil") << w;
    }
}

// Phones are folded to lower case, text after "#" is dropped, and "the(2)" joins the variants of
// "the". A suffix that is no number and a word without phones are skipped without failing the
// load. The word list comes back sorted, not in file order.
TEST(CorpusTexts, DictionaryLoadsVariantsInOrder) {
    const std::string path = (yk_test::scratch_dir("enkit_dict") / "dict.txt").string();
    {
        std::FILE* f = std::fopen(path.c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fputs("the DH AH\nthe(2) DH IY\nread R EH D # past\nread(2) R IY D\nbad(x) B\nempty\n", f);
        // Closed before the load, so that buffered text has reached the file.
        std::fclose(f);
    }
    enkit::PronouncingDictionary d;
    std::string error;
    ASSERT_TRUE(d.load(path, error)) << error;
    EXPECT_EQ(d.variants("the"), (std::vector<std::vector<std::string>>{{"dh", "ah"}, {"dh", "iy"}}));
    EXPECT_EQ(d.variants("read"), (std::vector<std::vector<std::string>>{{"r", "eh", "d"}, {"r", "iy", "d"}}));
    EXPECT_FALSE(d.contains("bad"));
    EXPECT_FALSE(d.contains("empty"));
    EXPECT_EQ(d.words(), (std::vector<std::string>{"read", "the"}));
    enkit::PronouncingDictionary missing;
    EXPECT_FALSE(missing.load(path + ".none", error));
    EXPECT_NE(error.find("cannot read the pronouncing dictionary"), std::string::npos);
}

// The teacher names the variant it decoded ("read(3)"), and the phone pass takes its phones
// by that number: a dictionary whose numbers do not follow their file order is refused.
TEST(CorpusTexts, DictionaryRefusesVariantsOutOfOrder) {
    // A variant's number must be one more than the variants already stored, a bare word counting
    // as number 1. The line "read(2)" without phones stores nothing, so the read(3) after it is
    // refused as variant 2. The number between the colons is the line in the file.
    const std::string path = (yk_test::scratch_dir("enkit_dict") / "order.txt").string();
    const struct {
        const char* text;
        const char* error;  // empty: loads
    } cases[] = {
        {"read R EH D\nread(2) R IY D\nread(3) R EY D\n", ""},
        {"read R EH D\nread(3) R EY D\nread(2) R IY D\n", ":2: read(3) is not variant 2 of read"},
        {"read R EH D\nread(2)\nread(3) R EY D\n", ":3: read(3) is not variant 2 of read"},
        {"read(2) R IY D\nread R EH D\n", ":1: read(2) is not variant 1 of read"},
        {"read R EH D\nread R IY D\n", ":2: read is not variant 2 of read"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        {
            // Opening for writing empties the file, so each case starts without the text of the
            // last.
            std::FILE* f = std::fopen(path.c_str(), "w");
            ASSERT_NE(f, nullptr);
            std::fputs(c.text, f);
            std::fclose(f);
        }
        enkit::PronouncingDictionary d;
        std::string error;
        const bool loaded = d.load(path, error);
        if (*c.error == '\0') {
            ASSERT_TRUE(loaded) << error;
            EXPECT_EQ(d.variants("read").size(), 3u);
        } else {
            EXPECT_FALSE(loaded);
            // The whole message is compared, starting with the path of the file.
            EXPECT_EQ(error, path + c.error);
        }
    }
}

}  // namespace

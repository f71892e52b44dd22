/*
 * Runs English text through normalisation, tokenising and whole-sentence analysis over a small
 * data file built in memory, and checks both what comes out and where the scan stopped. analyse()
 * gives a sentence its own utterance, copies words and phones out, frees the utterance and then
 * clears the handle, so that the next sentence starts fresh. The stop pointer joins sentences
 * together: it goes back in as the start of the next one, so a wrong offset would lose or repeat
 * text.
 */
#include "g2p/english/en_pipeline.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "g2p/english/en_text_lib.h"
#include "tests/support/en_text_kit.h"

namespace {

struct pipeline : ::testing::Test {
    void SetUp() override {
        lib = TextLibInitialENGFromBytes(bytes);
        // A failure here skips the test body, but TearDown() still runs, then with both pointers
        // null.
        ASSERT_NE(lib, nullptr);
        handle = TextInitialENG(lib);
    }
    void TearDown() override {
        TextFreeENG(handle);
        TextLibFreeENG(lib);
    }
    // Normalised text and how many bytes the scan took.
    std::pair<std::string, size_t> normalize(const char* text, uint32_t kind = 1) {
        handle->text_kind = kind;
        std::string out;
        const char* stop = EnTextNormalize(handle, text, out);
        return {out, static_cast<size_t>(stop - text)};
    }
    // Words of the utterance and the end of the sentence.
    std::vector<std::string> analyse(const char* text, const char** next = nullptr) {
        TUTTERANCE* utt = AllocUtterance(nullptr);
        const char* after = TextAnalysisENG(handle, text, utt);
        if (next != nullptr) *next = after;
        std::vector<std::string> words;
        for (TELEMENT* w = utt->words; w != nullptr; w = w->next) words.push_back(w->text);
        phones.clear();
        for (TELEMENT* p = utt->phones; p != nullptr; p = p->next) phones += std::string(p->text) + " ";
        FreeUtterance(utt);
        ClearTextInfoENG(handle);
        return words;
    }
    std::vector<uint8_t> bytes = yk_test::tiny_en_text();
    EnTextLib* lib = nullptr;
    EnTextHandle* handle = nullptr;
    std::string phones;
};

TEST_F(pipeline, normalisation_cases) {
    struct row {
        const char* text;
        uint32_t kind;
        const char* out;
        // Offset just past what ended the scan. For "Dr. Smith is here." it is 18, so the full
        // stop counts as read though it is missing from out.
        size_t taken;
    };
    // A mark between digits does not end the sentence: the point of 3.5 stays, and the one after
    // kg stops the scan at 13. With kind 2 the scan stops before the first high byte, at 6; with
    // kind 1 the four high bytes are skipped and it runs to 6 + 4 + 6 = 16. A lead byte takes its
    // second byte along even when that is ASCII, so \x81\x41 leaves no A.
    const row rows[] = {
        {"Dr. Smith is here.", 1, "doctor  Smith is here", 18},
        {"dr. Smith", 1, "doctor  Smith", 9},
        {"DR. Smith", 1, "doctor  Smith", 9},
        {"e.g. cats", 1, "for example  cats", 9},
        {"It is 3.5 kg. Then, more", 1, "It is 3.5 kg", 13},
        {"I have 2 cats, 3 dogs.", 1, "I have 2 cats", 14},
        {"1,000 cats", 1, "1,000 cats", 10},
        {"10:30 now", 1, "10:30 now", 9},
        {"a: b", 1, "a", 2},
        {"a\tb", 1, "a|b", 3},
        {"a \tb", 1, "a b", 4},
        {"  a  b ", 1, "a b ", 7},
        {"a  ", 1, "a", 3},
        {"a\r\nb", 1, "ab", 4},
        {"Stop! Go", 1, "Stop", 5},
        {"Why? No", 1, "Why", 4},
        {"a; b", 1, "a", 2},
        {"hello \xC4\xE3\xBA\xC3 there", 2, "hello ", 6},
        {"hello \xC4\xE3\xBA\xC3 there", 1, "hello  there", 16},
        {"hello \xC4\xE3", 0, "hello ", 8},
        {"cat\x81\x41 dog", 1, "cat dog", 9},
        {"cat\x95\x5C" "dog", 0, "catdog", 8},
        {"a\x81|b", 1, "ab", 4},
        {"cat\x81", 1, "cat", 4},
        {"May. Go", 1, "May", 4},
        {"end.", 1, "end", 4},
    };
    for (const row& r : rows) {
        const auto [out, taken] = normalize(r.text, r.kind);
        EXPECT_EQ(out, r.out) << r.text;
        EXPECT_EQ(taken, r.taken) << r.text;
    }
}

// Plain letters give one output byte for one input byte, so the scan stops at 511 too and the
// remaining 1489 bytes can be read from there.
TEST_F(pipeline, normalised_text_stays_below_512_bytes) {
    const std::string text(2000, 'a');
    const auto [out, taken] = normalize(text.c_str());
    EXPECT_EQ(out.size(), 511u);
    EXPECT_EQ(taken, 511u);
}

TEST_F(pipeline, tokens_are_letters_and_blanks) {
    std::string out;
    EXPECT_EQ(EnTextTokenize(handle, "a|b", out), "a b");
    EXPECT_EQ(EnTextTokenize(handle, "it's 5% off!", out), "it is five  percent off");
    EXPECT_EQ(EnTextTokenize(handle, "x-y..", out), "x y");
    // ReRegular() works in place. The 1 turns into a blank beside the one already there, hence two
    // blanks after ab; the underscore turns into one, and the blanks at the end are dropped.
    std::string regular = "ab1 c_d  ";
    ReRegular(regular);
    EXPECT_EQ(regular, "ab  c d");
}

TEST_F(pipeline, doctor_sentence) {
    const char* text = "Dr. Smith is here. Next";
    const char* next = nullptr;
    EXPECT_EQ(analyse(text, &next), (std::vector<std::string>{"doctor", "Smith", "is", "here"}));
    EXPECT_EQ(next, text + 18);
    // doctor, smith and is from the lexicon; here, of four letters, spelled.
    EXPECT_EQ(phones, "d aa k t er s m ih th ih z ey ch iy aa r iy ");
}

TEST_F(pipeline, numbers_become_words) {
    EXPECT_EQ(analyse("The 2 cats cost $3."), (std::vector<std::string>{"The", "two", "cats", "cost", "three",
                                                                         "dollars"}));
}

TEST_F(pipeline, long_text_is_cut_at_a_blank) {
    std::string text;
    for (int i = 0; i < 75; ++i) text += "cat ";
    ASSERT_EQ(text.size(), 300u);
    const char* next = nullptr;
    const std::vector<std::string> first = analyse(text.c_str(), &next);
    // Blanks stand at 3, 7 and so on up to 251 and 255. The last one within the first 255 bytes is
    // at 251, which leaves 63 words before it and 75 - 63 = 12 after it; the next sentence starts
    // on the blank itself.
    EXPECT_EQ(first.size(), 63u);
    EXPECT_EQ(next, text.c_str() + 251);
    const char* end = nullptr;
    EXPECT_EQ(analyse(next, &end).size(), 12u);
    EXPECT_EQ(end, text.c_str() + text.size());
    // Without a blank the cut falls at byte 255.
    const std::string solid(300, 'b');
    analyse(solid.c_str(), &next);
    EXPECT_EQ(next, solid.c_str() + 255);
    // Nor inside a two-byte character, whose second byte would begin the next sentence.
    const std::string split = std::string(254, 'b') + "\x81\x41" "cat";
    // The pair fills bytes 254 and 255, so the cut moves back by one. Cut at 255, the rest would
    // read Acat.
    analyse(split.c_str(), &next);
    EXPECT_EQ(next, split.c_str() + 254);
    EXPECT_EQ(analyse(next), (std::vector<std::string>{"cat"}));
}

// 1234567 reads as 13 words (one million two hundred and thirty four thousand five hundred
// and sixty seven): 31 of them in 248 bytes make 403 words, more than one utterance holds.
// None may be lost: the sentence ends early and the rest comes in the next ones.
TEST_F(pipeline, numbers_read_out_beyond_255_words_are_all_kept) {
    const std::vector<std::string> one = {"one",  "million",  "two", "hundred", "and",   "thirty", "four",
                                          "thousand", "five", "hundred", "and",   "sixty",  "seven"};
    std::string text;
    std::vector<std::string> expected;
    for (int i = 0; i < 31; ++i) {
        text += "1234567 ";
        expected.insert(expected.end(), one.begin(), one.end());
    }
    ASSERT_EQ(text.size(), 248u);
    std::vector<std::string> words;
    int sentences = 0;
    for (const char* p = text.c_str(); *p != '\0' && sentences < 10; ++sentences) {
        const char* next = nullptr;
        const std::vector<std::string> part = analyse(p, &next);
        ASSERT_NE(next, nullptr);
        ASSERT_GT(next, p);
        EXPECT_LE(part.size(), 255u);
        words.insert(words.end(), part.begin(), part.end());
        p = next;
    }
    EXPECT_EQ(words.size(), 403u);
    // Comparing the words in order also catches a cut inside a number, since 123 and 4567 read
    // apart give other words.
    EXPECT_EQ(words, expected);
}

TEST_F(pipeline, edge_inputs) {
    const char* next = nullptr;
    const char high[] = "\xC4";
    EXPECT_TRUE(analyse(high, &next).empty());
    // A lead byte with nothing after it counts as one byte; taking two would step over the
    // terminating NUL.
    EXPECT_EQ(next, high + 1);
    EXPECT_TRUE(analyse("", &next).empty());
    EXPECT_EQ(next, nullptr);
    TUTTERANCE* utt = AllocUtterance(nullptr);
    EXPECT_EQ(TextAnalysisENG(nullptr, "a", utt), nullptr);
    EXPECT_EQ(TextAnalysisENG(handle, nullptr, utt), nullptr);
    FreeUtterance(utt);
    // No tokens: an utterance without words; the sentence end is still consumed.
    const char* text = "#@! cat";
    EXPECT_TRUE(analyse(text, &next).empty());
    EXPECT_EQ(next, text + 3);
    // Chinese after English with text kind 2 goes back to the caller.
    handle->text_kind = 2;
    const char* mixed = "cat \xC4\xE3";
    EXPECT_EQ(analyse(mixed, &next), (std::vector<std::string>{"cat"}));
    EXPECT_EQ(next, mixed + 4);
}

// Of 301 tokens the first 255 become words, and the handle gets as many tag slots. The sentence
// text has its own limit: 255 words of three bytes would need 765, and 524 are kept. A word of 40
// letters is shortened to 33.
TEST_F(pipeline, utterance_words_are_counted_and_capped) {
    TUTTERANCE* utt = AllocUtterance(nullptr);
    std::string tokens;
    for (int i = 0; i < 300; ++i) tokens += "ab ";
    tokens += std::string(40, 'z');
    EnTextToUtterance(tokens, utt, handle);
    EXPECT_EQ(utt->word_count, 255);
    EXPECT_EQ(handle->word_count, 255);
    EXPECT_EQ(handle->word_tags.size(), 255u);
    ASSERT_NE(utt->sentences, nullptr);
    EXPECT_EQ(std::strlen(utt->sentences->text), 524u);
    FreeUtterance(utt);
    utt = AllocUtterance(nullptr);
    EnTextToUtterance(std::string(40, 'z'), utt, handle);
    EXPECT_EQ(std::strlen(utt->words->text), 33u);
    FreeUtterance(utt);
}

// The special words are compared in lower case, so IBM as written is not found. WordAbbreviation()
// works on a whole text and does not stop at a full stop. The blank that ends an expansion joins
// the one in the text, which gives two blanks after doctor and versus.
TEST(en_pipeline, special_words_and_whole_text_abbreviations) {
    EXPECT_EQ(SpecWordTranslan("ibm"), 1);
    EXPECT_EQ(SpecWordTranslan("vtol"), 1);
    EXPECT_EQ(SpecWordTranslan("IBM"), 0);
    EXPECT_EQ(SpecWordTranslan("cat"), 0);
    EXPECT_EQ(SpecWordTranslan("tv2"), 1);  // the digit ends the compared text
    std::string out;
    bool flag = false;
    WordAbbreviation("see Dr. Who vs. May.", out, flag);
    EXPECT_TRUE(flag);
    EXPECT_EQ(out, "see doctor  Who versus  May ");
}

}  // namespace

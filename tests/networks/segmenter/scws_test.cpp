// Segmentation of mixed GBK/ASCII text over a five-line dictionary; expected words worked
// out by hand from the segmentation rules.
#include "networks/segmenter/scws.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "segmenter_test_kit.h"

namespace {

using namespace seg_test;

// Gives each test its own handle over the five-line dictionary. m_tmp is built before SetUp runs,
// so TMPDIR already names the private folder when the dictionary is loaded, and it is destroyed
// after TearDown has freed the handle. When an ASSERT in SetUp fails, the test body is skipped but
// TearDown still runs.
class ScwsTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_dict = m_tmp.dir() / "dict.txt";
        yk_test::write_file(m_dict, five_line_dictionary());
        m_s = scws_new();
        ASSERT_NE(m_s, nullptr);
        scws_set_charset(m_s, "gbk");
        ASSERT_EQ(scws_set_dict(m_s, m_dict.c_str(), DICT_OPEN_TEXT), 0);
    }
    void TearDown() override { scws_free(m_s); }

    scoped_tmpdir m_tmp;
    std::filesystem::path m_dict;
    scws_t m_s = nullptr;
};

// One row of the table: a text, the values for the three option setters, and the result as
// segment() renders it, with a blank between words of one list and " | " between the lists of
// successive scws_get_result calls.
struct seg_case {
    const char* name;
    std::string text;
    int ignore;
    int duality;
    int multi;
    std::string expected;
};

TEST_F(ScwsTest, SegmentsTheEdgeCases) {
    const std::string X = kZhong, Y = kGuo, Z = kRen;
    // The rows pin down list borders as well as words: "mp3" before Chinese text gives a list of
    // its own, while a single "3" shares the list of the characters after it and is tagged un
    // instead of en. Extra words may overlap: SEG_SPLIT_PAIRS adds a1, 1b and b2 after the whole
    // a1b2, and duality turns three single characters into the pairs at offsets 0 and 2.
    const std::vector<seg_case> cases = {
        {"letters then digits split", "abc123", 0, 0, 0, "abc/en 123/en"},
        {"one digit among letters stays whole", "mp3", 0, 0, 0, "mp3/en"},
        {"alternating letters and digits stay whole", "a1b2", 0, 0, 0, "a1b2/en"},
        {"decimal number", "3.14", 0, 0, 0, "3.14/en"},
        {"dotted digits split, dots are symbols", "1.2.3", 0, 0, 0, "1/en ./un 2/en ./un 3/en"},
        {"dotted digits without punctuation", "1.2.3", 1, 0, 0, "1/en 2/en 3/en"},
        {"a word ends the split dots: a later decimal stays whole", "1.2.x.3.4", 0, 0, 0,
         "1/en ./un 2/en ./un x/en ./un 3.4/en"},
        {"percent before a blank", "50% ", 0, 0, 0, "50%/en"},
        {"percent before a digit ends the number", "50%5", 0, 0, 0, "50/en %/un 5/en"},
        {"hyphen and apostrophe between letters join", "e-mail don't", 0, 0, 0,
         "e-mail/en | don't/en"},
        {"a hyphen before no letter ends the word", "a-", 0, 0, 0, "a/en -/un"},
        {"a letter after one digit joins, after two it does not", "2x-y 22x-y", 0, 0, 0,
         "2x-y/en | 22/en x-y/en"},
        {"a digit ends a word unless another digit follows", "ab1.c ab12-", 0, 0, 0,
         "ab1/en ./un c/en | ab/en 12/en -/un"},
        {"tokens stop at 33 bytes", std::string(40, 'a'), 0, 0, 0,
         std::string(33, 'a') + "/en " + std::string(7, 'a') + "/en"},
        {"abbreviation", "U.S.A", 0, 0, 0, "U.S.A/nz"},
        {"abbreviation with a final dot", "U.S.A.", 0, 0, 0, "U.S.A./nz"},
        {"skipped punctuation and unknown character, kept line feed", "(" + kWo + "\n", 1, 0, 0, "\n/un"},
        {"punctuation and unknown character kept", "(" + kWo + "\n", 0, 0, 0,
         "(/un | " + kWo + "/un | \n/un"},
        {"line breaks are words of their own", "a\r\nb", 0, 0, 0, "a/en | \r/un | \n/un | b/en"},
        {"cut last GBK character is dropped", X + Y + "\xD6", 0, 0, 0, X + Y + "/ns"},
        {"a lone cut character gives nothing", "\xD6", 0, 0, 0, ""},
        {"the word that spans the zone", X + Y + Z, 0, 0, 0, X + Y + Z + "/n"},
        {"two zones", kWo + kMen + X + Y + Z, 1, 0, 0, kWo + kMen + "/r " + X + Y + Z + "/n"},
        {"three ASCII characters end the run", "mp3" + X + Y, 0, 0, 0, "mp3/en | " + X + Y + "/ns"},
        {"one digit joins the Chinese run", "3" + X + Y, 1, 0, 0, "3/un " + X + Y + "/ns"},
        {"short sub-words of a long word", X + Y + Z, 0, 0, SEG_SPLIT_SHORT, X + Y + Z + "/n " + X + Y + "/ns"},
        {"alnum pairs", "a1b2", 0, 0, SEG_SPLIT_PAIRS, "a1b2/en a1/en 1b/en b2/en"},
        {"single characters in pairs", Z + Z + Z, 0, 1, 0, Z + Z + "/n " + Z + Z + "/n"},
        {"a pending single character is output at the run's end", Z, 0, 1, 0, Z + "/n"},
    };
    for (const seg_case& c : cases) {
        SCOPED_TRACE(c.name);
        // All rows share one handle and options persist in it, so each row sets all three, zeros
        // included; otherwise the previous row's mode would leak into this one.
        scws_set_ignore(m_s, c.ignore);
        scws_set_duality(m_s, c.duality);
        scws_set_multi(m_s, c.multi);
        EXPECT_EQ(segment(m_s, c.text), c.expected);
    }
}

// The blank splits the text into two lists, so each call returns one word. Both lists belong to
// the caller and stay readable after the handle has run out of text, until scws_free_result
// releases them.
TEST_F(ScwsTest, ReportsWeightsOfAsciiWords) {
    const std::string text = "ab U.S.A";
    scws_send_text(m_s, text.data(), static_cast<int>(text.size()));
    scws_res_t ab = scws_get_result(m_s);
    ASSERT_NE(ab, nullptr);
    EXPECT_NEAR(ab->idf, 1.732868, 1e-6);  // 2.5 x ln 2
    scws_res_t usa = scws_get_result(m_s);
    ASSERT_NE(usa, nullptr);
    EXPECT_FLOAT_EQ(usa->idf, 7.5f);
    EXPECT_EQ(scws_get_result(m_s), nullptr);
    EXPECT_EQ(scws_get_result(m_s), nullptr);  // stays exhausted
    scws_free_result(ab);
    scws_free_result(usa);
}

// The text is 5 bytes long: two whole characters and the first byte of a third. The returned word
// covers only bytes 0 to 3, yet the offset must be 5, so that the next call finds the end instead
// of trying the lone byte again.
TEST_F(ScwsTest, CutCharacterMovesTheOffsetToTheEnd) {
    const std::string text = kZhong + kGuo + "\xD6";
    scws_send_text(m_s, text.data(), static_cast<int>(text.size()));
    scws_res_t r = scws_get_result(m_s);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(m_s->off, static_cast<int>(text.size()));
    scws_free_result(r);
}

// The dictionary holds this character alone but no word that doubles it, so each one comes out as
// its own two-byte word. 200 characters are cut into 127 + 73.
TEST_F(ScwsTest, CutsLongRunsAt127Characters) {
    std::string text;
    for (int i = 0; i < 200; ++i) text += kRen;
    scws_send_text(m_s, text.data(), static_cast<int>(text.size()));
    std::vector<int> run_sizes;
    int expected_off = 0;
    while (scws_res_t r = scws_get_result(m_s)) {
        int words = 0;
        for (scws_res_t w = r; w != nullptr; w = w->next, ++words) {
            // Offsets count from the start of the whole text, not of the run: the second run
            // begins at 127 x 2 = 254.
            EXPECT_EQ(w->off, expected_off);
            EXPECT_EQ(w->len, 2);
            expected_off += 2;
        }
        run_sizes.push_back(words);
        scws_free_result(r);
    }
    EXPECT_EQ(run_sizes, (std::vector<int>{127, 73}));
}

// The frequency is kept as text because it is pasted straight into a dictionary line.
struct path_case {
    const char* yz_tf;
    std::string expected;
};

TEST(ScwsPathScore, PicksTheHeavierPath) {
    // Units X Y Z with words XY (tf 2) and YZ; Z is a known single character (tf 1), X an
    // unknown one (tf 0.5). Path XY+Z weighs 2 x 1 / 2^5; path X+YZ weighs 0.5 x tf(YZ) / 2^5.
    const std::vector<path_case> cases = {
        {"1", kZhong + kGuo + "/ns " + kRen + "/n"},   // 2 > 0.5
        {"10", kZhong + "/un " + kGuo + kRen + "/n"},  // 5 > 2
    };
    for (const path_case& c : cases) {
        SCOPED_TRACE(c.yz_tf);
        scoped_tmpdir tmp;
        const auto dict = tmp.dir() / "d.txt";
        // Fields of a line are word, tf, idf and attribute. X has no line of its own, which is why
        // it comes out tagged un when the path X+YZ wins: with tf 10 that path weighs 0.5 x 10 /
        // 32 = 0.156 against 2 x 1 / 32 = 0.0625.
        yk_test::write_file(dict, kZhong + kGuo + " 2 2 ns\n" + kGuo + kRen + " " + c.yz_tf + " 1 n\n" + kRen + " 1 1 n\n");
        scws_t s = scws_new();
        ASSERT_EQ(scws_set_dict(s, dict.c_str(), DICT_OPEN_TEXT), 0);
        EXPECT_EQ(segment(s, kZhong + kGuo + kRen), c.expected);
        scws_free(s);
    }
}

TEST(ScwsDictionary, MissingDictionaryFailsAndLeavesNone) {
    scoped_tmpdir tmp;
    scws_t s = scws_new();
    // Both calls report a missing file with -1. The handle stays usable afterwards, as the
    // segmentation below shows.
    EXPECT_EQ(scws_set_dict(s, (tmp.dir() / "absent.txt").c_str(), DICT_OPEN_TEXT), -1);
    EXPECT_EQ(s->d, nullptr);
    EXPECT_EQ(scws_add_dict(s, (tmp.dir() / "absent.txt").c_str(), DICT_OPEN_TEXT), -1);
    // Without a dictionary every Chinese character is unknown and dropped with punctuation.
    scws_set_ignore(s, 1);
    EXPECT_EQ(segment(s, kZhong + kGuo), "");
    scws_free(s);
}

TEST(ScwsDictionary, AddedDictionariesAreSearchedNewestFirst) {
    scoped_tmpdir tmp;
    // Both files hold the same word under different attributes, so the tag in the output tells
    // which dictionary answered.
    const auto older = tmp.dir() / "older.txt", newer = tmp.dir() / "newer.txt";
    yk_test::write_file(older, kZhong + kGuo + " 1 1 ns\n");
    yk_test::write_file(newer, kZhong + kGuo + " 1 1 nt\n");
    scws_t s = scws_new();
    ASSERT_EQ(scws_add_dict(s, older.c_str(), DICT_OPEN_TEXT), 0);
    ASSERT_EQ(scws_add_dict(s, newer.c_str(), DICT_OPEN_TEXT), 0);
    EXPECT_EQ(segment(s, kZhong + kGuo), kZhong + kGuo + "/nt");
    // DICT_REPLACE drops the two dictionaries already chained before adding this one, which leaves
    // a chain of one and brings the tag back to ns.
    ASSERT_EQ(scws_add_dict(s, older.c_str(), DICT_OPEN_TEXT | DICT_REPLACE), 0);
    EXPECT_EQ(segment(s, kZhong + kGuo), kZhong + kGuo + "/ns");
    EXPECT_EQ(s->d->next, nullptr);
    scws_free(s);
}

// The mode is one word of flags. Ignore and duality together make 0x11 and debug adds 0x08, giving
// 0x19; clearing debug gives 0x11 again. SEG_SPLIT_SHORT and the stray 0x4 raise it to 0x1015. The
// last call clears 0x1000, but 0x4 survives because it lies outside the multi bits.
TEST(ScwsOptions, SettersChangeOnlyTheirBits) {
    scws_t s = scws_new();
    scws_set_ignore(s, 1);
    scws_set_debug(s, 1);
    scws_set_duality(s, 1);
    EXPECT_EQ(s->mode, 0x0019u);
    scws_set_debug(s, 7);  // neither 0 nor 1: no change
    EXPECT_EQ(s->mode, 0x0019u);
    scws_set_debug(s, 0);
    EXPECT_EQ(s->mode, 0x0011u);
    scws_set_multi(s, SEG_SPLIT_SHORT | 0x4);  // the whole argument is ORed in
    EXPECT_EQ(s->mode, 0x1015u);
    scws_set_multi(s, 0x4);  // no multi bits: multi bits cleared only
    EXPECT_EQ(s->mode, 0x0015u);
    // A charset table maps a character's first byte to its length in bytes: 0xE4 opens a
    // three-byte UTF-8 character. Both spellings of the UTF-8 name are accepted, and an unknown
    // name still yields a table, not a null pointer.
    EXPECT_EQ(charset_table_get("UTF-8")[0xE4], 3);
    EXPECT_EQ(charset_table_get("utf8")[0xFC], 6);
    EXPECT_EQ(charset_table_get("BIG5")[0x81], 2);
    EXPECT_EQ(charset_table_get(nullptr)[0x80], 1);
    EXPECT_EQ(charset_table_get("latin1")[0xFE], 2);
    scws_free(s);
}

TEST(ScwsFork, ForkedObjectsShareTheDictionaryAcrossThreads) {
    scoped_tmpdir tmp;
    const auto dict = tmp.dir() / "d.txt";
    yk_test::write_file(dict, five_line_dictionary());
    scws_t parent = scws_new();
    ASSERT_EQ(scws_set_dict(parent, dict.c_str(), DICT_OPEN_TEXT), 0);
    // Set before forking because each fork takes over the parent's mode, which is checked at the
    // end.
    scws_set_ignore(parent, 1);
    std::vector<scws_t> forks;
    for (int i = 0; i < 4; ++i) forks.push_back(scws_fork(parent));
    scws_free(parent);  // the forks keep the dictionary alive
    const std::string text = kWo + kMen + kZhong + kGuo + kRen;
    const std::string expected = kWo + kMen + "/r " + kZhong + kGuo + kRen + "/n";
    std::vector<std::string> got(forks.size());
    std::vector<std::thread> threads;
    // Each thread works on its own fork, since a handle carries its text position and cannot be
    // shared, and writes only its own element of got. That vector has its full size before the
    // first thread starts, so no element moves. The index is captured by value because the loop
    // variable changes while threads run.
    for (std::size_t i = 0; i < forks.size(); ++i)
        threads.emplace_back([&, i] {
            for (int k = 0; k < 200; ++k) got[i] = segment(forks[i], text);
        });
    // Joining comes first: only then may got be read and the forks be freed.
    for (auto& t : threads) t.join();
    for (std::size_t i = 0; i < forks.size(); ++i) {
        EXPECT_EQ(got[i], expected);
        EXPECT_EQ(forks[i]->mode, static_cast<unsigned>(SEG_SKIP_PUNCT));
        scws_free(forks[i]);
    }
}

TEST(ScwsStatistics, CountsAndFiltersWords) {
    scoped_tmpdir tmp;
    const auto dict = tmp.dir() / "d.txt";
    yk_test::write_file(dict, five_line_dictionary());
    scws_t s = scws_new();
    ASSERT_EQ(scws_set_dict(s, dict.c_str(), DICT_OPEN_TEXT), 0);
    // A null attribute filter admits words of every attribute.
    EXPECT_EQ(scws_get_tops(s, 0, nullptr), nullptr);  // no text yet
    // XY (idf 2) twice, "wo men" (idf 2, r) once, "ab" (idf 1.73, en) once.
    const std::string text = kZhong + kGuo + " " + kWo + kMen + " ab " + kZhong + kGuo;
    scws_send_text(s, text.data(), static_cast<int>(text.size()));
    // The limit of 2 keeps the heaviest words. A weight adds up the idf of each occurrence: XY has
    // 2 x 2 = 4, "wo men" 2, and "ab" with 1.73 falls off the list.
    scws_top_t tops = scws_get_tops(s, 2, nullptr);
    ASSERT_NE(tops, nullptr);
    EXPECT_EQ(std::string(tops->word), kZhong + kGuo);
    EXPECT_FLOAT_EQ(tops->weight, 4.0f);
    EXPECT_EQ(tops->times, 2);
    EXPECT_STREQ(tops->attr, "ns");
    ASSERT_NE(tops->next, nullptr);
    EXPECT_EQ(std::string(tops->next->word), kWo + kMen);
    EXPECT_EQ(tops->next->next, nullptr);
    scws_free_tops(tops);
    // A leading ~ turns the filter round: every attribute except those listed, so XY is left out
    // and the other two words remain.
    scws_top_t words = scws_get_words(s, "~ns");
    ASSERT_NE(words, nullptr);
    EXPECT_EQ(std::string(words->word), kWo + kMen);
    ASSERT_NE(words->next, nullptr);
    EXPECT_STREQ(words->next->word, "ab");
    EXPECT_EQ(words->next->next, nullptr);
    scws_free_tops(words);
    // The filter may name several attributes separated by commas; the answer is 1 when the text
    // has a word with one of them. Here "ab" supplies en, and nothing is tagged v or nr.
    EXPECT_EQ(scws_has_word(s, "en"), 1);
    EXPECT_EQ(scws_has_word(s, "v,nr"), 0);
    EXPECT_EQ(scws_has_word(s, ""), 0);
    EXPECT_EQ(s->off, 0);  // restored
    scws_free(s);
}

TEST(ScwsRandom, EveryKnownCharacterComesOutOnceAndTheCacheAgrees) {
    // Random dictionaries over six characters (words of one to four characters, some with
    // "ab" inside, some tagged "nr" or "!") and random texts mixing them with letters and
    // blanks. With every tf above 0 each zone outputs a whole path, so whatever the
    // weights: output words are dictionary words or single characters, nothing overlaps,
    // every character the dictionary holds alone comes out exactly once, every letter
    // once. The second load of each dictionary reads the cache and must say the same.
    scoped_tmpdir tmp;
    const std::string chars[] = {kZhong, kGuo, kRen, kWo, kMen, "\xB0\xA1"};
    const char* attrs[] = {"n", "v", "nr", "@", "!"};
    // A fixed seed makes every run draw the same dictionaries and texts, so a failure can be
    // repeated. Adding or moving a draw changes all cases after it.
    std::mt19937 rng(11);
    for (int round = 0; round < 150; ++round) {
        std::map<std::string, std::string> dict;  // word -> attribute
        std::string lines;
        const int words = 1 + static_cast<int>(rng() % 10);
        for (int k = 0; k < words; ++k) {
            std::string w;
            for (int n = 1 + static_cast<int>(rng() % 4); n > 0; --n) w += chars[rng() % 6];
            if (rng() % 8 == 0) w += "ab";
            const std::string attr = attrs[rng() % 5];
            // A word drawn twice keeps its first attribute and gets no second line, so the map and
            // the file always describe the same dictionary.
            if (!dict.emplace(w, attr).second) continue;
            lines += w + " " + std::to_string(1 + rng() % 5) + " 1 " + attr + "\n";
        }
        // A new name for each round keeps its cache apart from those of earlier rounds, which stay
        // in the same folder.
        const auto path = tmp.dir() / ("random" + std::to_string(round) + ".txt");
        yk_test::write_file(path, lines);
        scws_t tree = scws_new();
        scws_t cache = scws_new();
        // The tree handle must load first: its load parses the text and writes the cache that the
        // second handle is then required to open.
        ASSERT_EQ(scws_set_dict(tree, path.c_str(), DICT_OPEN_TEXT), 0);
        ASSERT_EQ(scws_set_dict(cache, path.c_str(), DICT_OPEN_TEXT), 0);
        ASSERT_EQ(cache->d->xmode, SCWS_XDICT_XDB);
        scws_set_ignore(tree, 1);
        scws_set_ignore(cache, 1);
        for (int t = 0; t < 10; ++t) {
            std::string text;
            for (int n = 1 + static_cast<int>(rng() % 25); n > 0; --n) {
                const unsigned kind = rng() % 10;
                // Of ten draws, one gives a letter, one a blank and eight a Chinese character, so
                // most texts contain runs long enough for words to compete.
                text += kind == 0 ? "a" : (kind == 1 ? " " : chars[rng() % 6]);
            }
            SCOPED_TRACE(segment(tree, text));
            // Counts for each byte how many output words cover it; 0 means dropped, 2 or more
            // means output twice.
            std::vector<int> cover(text.size(), 0);
            int last_end = 0;
            for (const auto& [off, len] : spans(tree, text)) {
                EXPECT_GE(off, last_end) << "words overlap or go back";
                last_end = off + len;
                for (int b = off; b < off + len; ++b) ++cover[static_cast<std::size_t>(b)];
                const std::string word = text.substr(static_cast<std::size_t>(off), static_cast<std::size_t>(len));
                // Only Chinese words longer than one character must be in the dictionary; a single
                // character may come out unknown. An entry tagged "!" counts as absent, so seeing
                // it as a word is an error.
                if (static_cast<unsigned char>(word[0]) >= 0x80 && word.size() > 2) {
                    const auto found = dict.find(word);
                    EXPECT_TRUE(found != dict.end() && found->second != "!") << "not a usable word";
                }
            }
            // Steps by whole characters, two bytes from 0x80 up and one below, so the second byte
            // of a pair is never taken for a character of its own.
            for (std::size_t b = 0; b < text.size();) {
                if (static_cast<unsigned char>(text[b]) >= 0x80) {
                    EXPECT_LE(cover[b], 1) << "character at " << b << " output twice";
                    // A character without an entry of its own may be dropped or output once. One
                    // with an entry must come out exactly once, even if that entry is tagged "!",
                    // since the attribute is not looked at here.
                    if (dict.count(text.substr(b, 2)) != 0) {
                        EXPECT_EQ(cover[b], 1) << "character at " << b << " lost";
                    }
                    b += 2;
                } else {
                    if (text[b] != ' ') {
                        EXPECT_EQ(cover[b], 1) << "letter at " << b;
                    }
                    ++b;
                }
            }
            // Compares the rendered text, so attributes and list borders must agree too, not just
            // offsets and lengths.
            EXPECT_EQ(segment(cache, text), segment(tree, text));
        }
        scws_free(tree);
        scws_free(cache);
    }
}

}  // namespace

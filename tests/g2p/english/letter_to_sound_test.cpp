/*
 * Checks how a written word becomes phones: matching letter contexts, applying rules, splitting
 * phones into syllables, and choosing between lexicon, rules and spelling for the words of an
 * utterance. The lower functions are called on their own with tables of cases. The fixture then
 * runs EnTextToUtterance() and LetterToSyPh() and reads the result back through parent pointers,
 * with PostLts() as a later pass that changes phones in place. The last test measures the trained
 * rules against a pronouncing dictionary.
 */
#include "g2p/english/letter_to_sound.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <string>
#include <vector>

#include "en_text_writer.h"
#include "g2p/english/en_pipeline.h"
#include "g2p/english/en_text_lib.h"
#include "tests/support/debian_data.h"
#include "tests/support/en_text_kit.h"
#include "tests/support/token_distance.h"

namespace {

std::vector<en_text_writer::Rule> writer_rules() { return yk_test::tiny_rules(); }

// Packs the rules into file bytes and reads them back with LTSPInit(), so that rules made up in a
// test also have to pass that parser.
std::vector<LtsRule> as_rules(const std::vector<en_text_writer::Rule>& rules) {
    const std::vector<uint8_t> bytes = en_text_writer::rule_bytes(rules);
    uint32_t size = static_cast<uint32_t>(bytes.size());
    std::vector<LtsRule> out;
    EXPECT_TRUE(LTSPInit(bytes.data(), bytes.size(), 0, size, out));
    return out;
}

// The pattern has to match at the start of the text, and what follows is ignored: a matches abc, b
// does not. In these rows A takes a, e, i and o, B takes b, c and k, and neither takes #. A star
// accepts no letter at all, so b*a matches a, while b+a needs at least one b.
TEST(letter_to_sound, context_match_cases) {
    struct row {
        const char* text;
        const char* pattern;
        bool match;
    };
    const row rows[] = {
        {"anything", "", true},  {"abc", "a", true},       {"abc", "b", false},     {"ab", "abc", false},
        {"eat", "A", true},      {"bat", "A", false},      {"bat", "B", true},      {"#x", "#", true},
        {"a", "#", false},       {"#", "A", false},        {"#", "B", false},       {"yes", "D", true},
        {"ga", "G", true},       {"bbba", "b*a", true},    {"a", "b*a", true},      {"c", "b*a", false},
        {"bbbc#", "B*#", true},  {"bbbca#", "B*#", false}, {"a", "b+a", false},     {"ba", "b+a", true},
        {"bbba", "b+a", true},   {"ka#", "B+A#", true},    {"eio#", "A+#", true},   {"#", "A+#", false},
        {"ts", "F*", true},      {"", "A*", true},         {"", "A+", false},       {"sy", "Ks", false},
    };
    for (const row& r : rows) EXPECT_EQ(context_match(r.text, r.pattern), r.match) << r.text << " / " << r.pattern;
}

// The vowels here and el score 5, l 4, the nasals 3, and b, z, r, w and y 2. An unknown name gets
// 1 like p or s, so the result does not tell it from a real phone.
TEST(letter_to_sound, sonority_of_phones) {
    const std::pair<const char*, int> rows[] = {{"iy", 5}, {"er", 5}, {"el", 5}, {"l", 4},  {"m", 3},
                                                {"ng", 3}, {"b", 2},  {"z", 2},  {"r", 2},  {"w", 2},
                                                {"y", 2},  {"p", 1},  {"s", 1},  {"hh", 1}, {"pau", 1},
                                                {"dx", 1}, {"xyz", 1}, {"", 1}};
    for (const auto& [phone, sonority] : rows) EXPECT_EQ(ph_sonority_c(phone), sonority) << phone;
}

// In these rows a break follows a phone when the syllable already has a vowel and sonority does
// not fall over the next two phones. For ae s t r ah the values are 5 1 1 2 5, so the break
// follows s; t r ah stays whole because no vowel precedes its rise. Where no such place is found,
// the break comes just before the next vowel.
TEST(letter_to_sound, syllabification_cases) {
    // One call takes up to 99 phones. The hundredth makes the result "()", and so does a phone
    // name of 11 letters.
    std::string b99, b100;
    for (int i = 0; i < 99; ++i) b99 += "b ";
    b100 = b99 + "b ";
    std::string b99_out = b99 + "1";
    const std::pair<std::string, std::string> rows[] = {
        {"k ae t ", "k ae t 1"},
        {"ae p ah l ", "ae p 1,ah l 0"},                   // a break before every vowel
        {"eh l ah f ah n t ", "eh l 1,ah f 0,ah n t 0"},   // later syllables unstressed
        {"s t r iy t ", "s t r iy t 1"},                   // one vowel, one syllable
        {"ae n d r uw ", "ae n d 1,r uw 0"},               // d <= r <= uw rises: break after d
        {"ae s t r ah ", "ae s 1,t r ah 0"},               // s <= t <= r: break after s
        {"m ih l k ah ", "m ih l k 1,ah 0"},               // l k falls: no break before k
        {"", ""},
        {b99, b99_out},
        {b100, "()"},
        {"ae abcdefghijk ", "()"},
    };
    for (const auto& [in, expected] : rows) {
        std::string out;
        lex_syllabify_c(in, out);
        EXPECT_EQ(out, expected) << in;
    }
}

// The word is lowered, turned into phones by the rules and then syllabified. In cake the final e
// is silent; in cakes the s after it keeps it from being final, so it sounds and makes a second
// syllable.
TEST(letter_to_sound, rules_convert_and_syllabify) {
    const std::vector<LtsRule> rules = as_rules(writer_rules());
    const std::pair<const char*, const char*> rows[] = {
        {"cake", "k ae k 1"},        // silent final e after consonant and vowel
        {"CAKE", "k ae k 1"},        // lowered first
        {"cell", "s eh l l 1"},      // c before e
        {"phone", "f aa n 1"},       // two-letter rule
        {"sheep", "sh iy p 1"},
        {"cakes", "k ae k 1,eh s 0"},
        {"box", "b aa k s 1"},       // one letter, two phones
    };
    for (const auto& [word, expected] : rows) {
        std::string out;
        ASSERT_NE(LetterToSP(rules, word, out), nullptr) << word;
        EXPECT_EQ(out, expected) << word;
    }
    std::string out = "junk";
    EXPECT_EQ(LetterToSP(rules, "ca1e", out), nullptr);
    EXPECT_EQ(out, "");
    // A word of 300 letters is accepted and one of 301 is not.
    EXPECT_EQ(LetterToSP(rules, std::string(301, 'a').c_str(), out), nullptr);
    EXPECT_NE(LetterToSP(rules, std::string(300, 'a').c_str(), out), nullptr);
}

TEST(letter_to_sound, a_position_no_rule_matches_gives_no_pronunciation) {
    // The right context is looked at but not used up: in ba, b finds its a, and that a still gives
    // ae. In ab, b stands at the end and no rule fits. One letter without a rule fails the whole
    // word, so aq gives nothing although its a has a rule.
    const std::vector<LtsRule> rules = as_rules({{"", "a", "", "ae "}, {"", "b", "a", "b "}});
    std::string out = "junk";
    EXPECT_EQ(LetterToSP(rules, "aq", out), nullptr);
    EXPECT_EQ(out, "");
    EXPECT_EQ(LetterToSP(rules, "ab", out), nullptr);  // b only before a
    EXPECT_STREQ(LetterToSP(rules, "ba", out), "b ae 1");
}

TEST(letter_to_sound, repeated_letters) {
    const std::pair<const char*, int> rows[] = {{"aa", 1}, {"aA", 1}, {"bbbbb", 1}, {"a", 0},
                                                {"", 0},   {"ab", 0}, {"aab", 0}};
    for (const auto& [word, result] : rows) EXPECT_EQ(containSameCharacter(word), result) << word;
}

// The analysed words as "phones stress|phones stress" per word.
struct tiny_pipeline : ::testing::Test {
    void SetUp() override {
        lib = TextLibInitialENGFromBytes(bytes);
        ASSERT_NE(lib, nullptr);
        handle = TextInitialENG(lib);
        utt = AllocUtterance(nullptr);
    }
    void TearDown() override {
        FreeUtterance(utt);
        TextFreeENG(handle);
        TextLibFreeENG(lib);
    }
    std::vector<std::string> convert(const std::string& tokens) {
        EnTextToUtterance(tokens, utt, handle);
        EXPECT_EQ(LetterToSyPh(lib, utt), 1);
        return words();
    }
    std::vector<std::string> words() const {
        std::vector<std::string> out;
        for (TELEMENT* w = utt->words; w != nullptr; w = w->next) {
            std::string text;
            int syllables = 0;
            // The utterance keeps one list of syllables and one of phones for the whole sentence,
            // so the parts of a word are found by comparing parents and not by position.
            for (TELEMENT* s = utt->syllables; s != nullptr; s = s->next) {
                if (s->parent != w) continue;
                ++syllables;
                if (!text.empty()) text += "|";
                for (TELEMENT* p = utt->phones; p != nullptr; p = p->next) {
                    if (p->parent != s) continue;
                    text += std::string(p->text) + " ";
                    EXPECT_STREQ(static_cast<TPHONEATTR*>(p->attributes)->name, p->text);
                }
                text += static_cast<TSYLLABLEATTR*>(s->attributes)->stress ? "1" : "0";
            }
            EXPECT_EQ(w->child_count, syllables);
            out.push_back(text);
        }
        return out;
    }
    std::vector<uint8_t> bytes = yk_test::tiny_en_text();
    EnTextLib* lib = nullptr;
    EnTextHandle* handle = nullptr;
    TUTTERANCE* utt = nullptr;
};

// LetterToSyPh() finds words in the lexicon whatever their case. A missing word that repeats one
// letter is spelled, in capitals too: AAAAA gives ah five times, not its letter names. Missing
// words of four letters are spelled as well. The words of five letters show the other two ways:
// capitals get letter names and lower case goes through the rules. The word a alone takes ey,
// while A inside ABCD keeps ah. A word with a digit keeps its place but has no syllables.
TEST_F(tiny_pipeline, each_word_takes_the_right_source) {
    const std::vector<std::string> got =
        convert("the a zyxw bbbbbb cakes phone XYZZY ABCD Apple AAAAA ab1cdef");
    const std::vector<std::string> expected = {
        "dh ah 0",                                              // lexicon
        "ey 0",                                                 // "a": first phone ey
        "z iy 1|w ay 1|eh k s 1|d ah 1|b ah l 0|y uw 0",       // 4 letters: spelled from the lexicon
        "b iy 1|b iy 1|b iy 1|b iy 1|b iy 1|b iy 1",            // one repeated letter: spelled
        "k ae k 1|eh s 0",                                      // 5 lower-case letters: the rules
        "f aa n 1",
        "eh k s 1|w ay 1|z iy 1|z iy 1|w ay 1",                 // capitals: letter names
        "ah 0|b iy 1|s iy 1|d iy 1",                            // 4 capitals: the lexicon's letters
        "ae 1|p ah l 0",                                        // found case-free
        "ah 0|ah 0|ah 0|ah 0|ah 0",                             // repeated capitals spelled
        "",                                                     // not letters: no pronunciation
    };
    EXPECT_EQ(got, expected);
}

TEST_F(tiny_pipeline, the_before_a_vowel_takes_iy) {
    const std::vector<std::string> got = convert("the apple the cat The egg the");
    EXPECT_EQ(got, (std::vector<std::string>{"dh ah 0", "ae 1|p ah l 0", "dh ah 0", "k ae t 1", "dh ah 0",
                                             "eh g 1", "dh ah 0"}));
    // PostLts() changes ah to iy in the existing phones when the next word starts with a vowel.
    // The word is compared as written, so The before egg keeps its ah, and the last the has no
    // next word.
    EXPECT_EQ(PostLts(utt), 1);
    EXPECT_EQ(words(), (std::vector<std::string>{"dh iy 0", "ae 1|p ah l 0", "dh ah 0", "k ae t 1", "dh ah 0",
                                                 "eh g 1", "dh ah 0"}));
}

TEST(letter_to_sound_post_rule, a_one_phone_the_and_a_word_without_phones_are_left_alone) {
    en_text_writer::Contents c = yk_test::tiny_contents();
    for (auto& w : c.words)
        if (w.word == "the") w.codes = yk_test::en_codes("dh 1");
    const std::vector<uint8_t> bytes = en_text_writer::file_bytes(c);
    EnTextLib* lib = TextLibInitialENGFromBytes(bytes);
    ASSERT_NE(lib, nullptr);
    for (const char* tokens : {"the apple", "the"}) {
        TUTTERANCE* utt = AllocUtterance(nullptr);
        EnTextToUtterance(tokens, utt, nullptr);
        LetterToSyPh(lib, utt);
        PostLts(utt);
        // The phones of both words lie in one list. Taking the phone after dh without looking at
        // its word would change the ae of apple, so that phone is checked as well.
        EXPECT_STREQ(utt->phones->text, "dh") << tokens;
        EXPECT_EQ(utt->phones->next == nullptr ? std::string() : utt->phones->next->text,
                  std::string(tokens) == "the" ? "" : "ae");
        FreeUtterance(utt);
    }
    TextLibFreeENG(lib);
}

TEST(letter_to_sound_spelling, a_word_whose_rules_give_no_phone_is_spelled) {
    en_text_writer::Contents c = yk_test::tiny_contents();
    // Put in front, these rules are tried before the others and turn h and g into nothing.
    c.rules.insert(c.rules.begin(), {{"", "h", "", ""}, {"", "g", "", ""}});
    const std::vector<uint8_t> bytes = en_text_writer::file_bytes(c);
    EnTextLib* lib = TextLibInitialENGFromBytes(bytes);
    ASSERT_NE(lib, nullptr);
    TUTTERANCE* utt = AllocUtterance(nullptr);
    EnTextToUtterance("hghgh", utt, nullptr);
    LetterToSyPh(lib, utt);
    std::string phones;
    for (TELEMENT* p = utt->phones; p != nullptr; p = p->next) phones += std::string(p->text) + " ";
    // The rules accept hghgh but give no phones, so its letters are spelled instead: ey ch for h
    // and jh iy for g, one syllable per letter.
    EXPECT_EQ(phones, "ey ch jh iy ey ch jh iy ey ch ");
    EXPECT_EQ(utt->syllable_count, 5);
    FreeUtterance(utt);
    TextLibFreeENG(lib);
}

// GetPhoneSetFeat() can give the character '0' as a value, which is not the number 0 it returns
// for dx or for index 8. ax has no lexicon code, yet PhoneIsVowel() knows it, so a code of -1 does
// not mean that a phone is no vowel.
TEST(letter_to_sound, phone_tables) {
    EXPECT_EQ(GetLexiconPhoneCode("aa"), 0);
    EXPECT_EQ(GetLexiconPhoneCode("ah"), 2);
    EXPECT_EQ(GetLexiconPhoneCode("ey"), 13);
    EXPECT_EQ(GetLexiconPhoneCode("zh"), 39);
    EXPECT_EQ(GetLexiconPhoneCode("ax"), -1);
    EXPECT_EQ(GetPhoneSetFeat("er", 6), '0');
    EXPECT_EQ(GetPhoneSetFeat("er", 5), 'r');
    EXPECT_EQ(GetPhoneSetFeat("ch", 5), 'a');
    EXPECT_EQ(GetPhoneSetFeat("dx", 0), 0);
    EXPECT_EQ(GetPhoneSetFeat("ch", 8), 0);
    EXPECT_EQ(PhoneIsVowel("ax"), 1);
    EXPECT_EQ(PhoneIsVowel("el"), 1);
    EXPECT_EQ(PhoneIsVowel("dx"), 0);
    EXPECT_EQ(PhoneIsVowel("y"), 0);
    std::string out;
    strreverse("abc#", out);
    EXPECT_EQ(out, "#cba");
}

// Phone names of a syllabified string.
std::vector<std::string> phones_of(const std::string& syllabified) {
    std::vector<std::string> phones;
    std::string piece;
    // The blank added at the end closes the last piece. The string k ae k 1,eh s 0 gives k, ae, k,
    // eh and s; the stress digits are dropped.
    for (char c : syllabified + " ") {
        if (c == ' ' || c == ',') {
            if (!piece.empty() && piece != "0" && piece != "1") phones.push_back(piece);
            piece.clear();
        } else {
            piece += c;
        }
    }
    return phones;
}

TEST(letter_to_sound_real, held_out_words_get_phones_from_the_trained_rules) {
    ASSERT_TRUE(yk_test::debian_data_present(yk_test::kFestlexCmu));
    const std::string dir = std::string(YK_TEST_BINARY_DIR) + "/g2p_data";
    // Owned by a smart pointer because a failing ASSERT leaves the function early; the library is
    // freed on that way out too.
    std::unique_ptr<EnTextLib, void (*)(EnTextLib*)> owned(TextLibInitialENG(dir.c_str()), TextLibFreeENG);
    EnTextLib* lib = owned.get();
    ASSERT_NE(lib, nullptr) << "build the target g2p_data";
    size_t words = 0, phones = 0, errors = 0, silent = 0;
    for (const auto& w : en_text_writer::read_festlex(yk_test::kFestlexCmu)) {
        std::string word = w.word;
        for (char& c : word) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (!en_text_writer::held_out(word) ||
            !std::all_of(word.begin(), word.end(), [](char c) { return c >= 'a' && c <= 'z'; }))
            continue;
        std::vector<std::string> expected = en_text_writer::code_phones(w.codes);
        std::string out;
        ASSERT_NE(LetterToSP(lib->rules, word.c_str(), out, &lib->rule_index), nullptr) << word;
        if (words % 25 == 0) {  // the index tries the rules that can match, in file order
            std::string linear;
            LetterToSP(lib->rules, word.c_str(), linear);
            ASSERT_EQ(out, linear) << word;
        }
        const std::vector<std::string> got = phones_of(out);
        if (got.empty()) ++silent;  // all letters silent by their rules, as in "hgh"
        ++words;
        phones += expected.size();
        errors += yk_test::edit_distance(expected, got);
    }
    // With few or no words the two ratios below would mean nothing.
    EXPECT_GT(words, 9000u);
    EXPECT_LT(silent, words / 500);
    // The trained rules reach about 90% of phones right on these words; a broken trainer
    // falls far below.
    EXPECT_GT(1.0 - static_cast<double>(errors) / phones, 0.8);
}

}  // namespace

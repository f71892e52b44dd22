#include "g2p/tts_api.h"

#include <dirent.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "en_text_writer.h"
#include "g2p/chinese/text_handle_chs.h"
#include "g2p/english/en_text_lib.h"
#include "tests/support/debian_data.h"
#include "tests/support/iconv_text.h"
#include "tests/support/token_distance.h"
#include "tests/support/tts_data_kit.h"

namespace {

using pairs = tts_pairs;

// A front end over a directory, closed at the end of the scope.
struct front_end {
    explicit front_end(const std::string& dir) { ok = ttsInitialByLibPath(dir.c_str(), &handle) == 1; }
    ~front_end() {
        if (handle != 0) ttsClose(handle);
    }
    front_end(const front_end&) = delete;
    front_end& operator=(const front_end&) = delete;
    long long handle = 0;
    bool ok = false;
};

// ttsPrepare's result, pairs and standard output.
struct prepared {
    int result;
    pairs out;
    std::string printed;
};
prepared prepare(long long handle, const std::string& text, int encoding) {
    prepared p;
    ::testing::internal::CaptureStdout();
    p.result = ttsPrepare(handle, text.c_str(), encoding, p.out);
    p.printed = ::testing::internal::GetCapturedStdout();
    return p;
}

std::string repeat(const std::string& unit, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += unit;
    return s;
}

class tts_tiny : public ::testing::Test {
protected:
    yk_test::tts_data_kit kit;
};

// The edge cases of the entry on the tiny directory; English phones are worked by hand
// from the kit's lexicon ("cat" k ae t, the letter names for words of four letters or
// fewer) and its rules (ph f, a ae, l l, i ih, o aa, m m, c k, r r, n n).
TEST_F(tts_tiny, edge_cases) {
    front_end fe(kit.dir());
    ASSERT_TRUE(fe.ok);
    struct row {
        const char* name;
        std::string text;
        int encoding;
        int result;
        pairs out;
        const char* printed;  // a part of standard output, or ""
    };
    const std::vector<row> rows = {
        {"empty text", "", 2, 1, {}, ""},
        {"control bytes and 0x80 with its next byte are dropped", "\x01\x02\x7f\x80" "c", 2, 1, {}, ""},
        {"a lone non-ASCII byte at the end is dropped", "cat\xB0", 2, 1, {{'E', "k ae t "}}, ""},
        {"a control byte keeps the letter after it", "\x0a" "cat", 2, 1, {{'E', "k ae t "}}, ""},
        {"a two-byte character's letter trail stays out of the word", "cat\x81\x41", 1, 1, {{'E', "k ae t "}}, ""},
        {"alpha is spelled", "\xA6\xC1", 2, 1, {{'E', "ae l f ae "}}, ""},
        {"iota is spelled iota (short words are spelled)", "\xA6\xC9", 2, 1, {{'E', "ay ow t iy ah "}}, ""},
        {"sixteen omicrons fit", repeat("\xA6\xCF", 16), 2, 1,
         pairs(16, {'E', "aa m ih k r aa n "}), ""},
        {"seventeen omicrons do not", repeat("\xA6\xCF", 17), 2, 0, {}, "too many greek letter!\n"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        const prepared p = prepare(fe.handle, r.text, r.encoding);
        EXPECT_EQ(p.result, r.result);
        EXPECT_EQ(p.out, r.out);
        EXPECT_NE(p.printed.find(r.printed), std::string::npos) << p.printed;
    }
    // A null handle fails after the filter: the Greek limit is reported first.
    prepared p = prepare(0, "cat", 2);
    EXPECT_EQ(p.result, 0);
    EXPECT_EQ(p.printed, "Error! Handle of TTS is NULL!\n");
    p = prepare(0, repeat("\xA6\xCF", 17), 2);
    EXPECT_EQ(p.printed, "too many greek letter!\n");
}

std::string big5_bytes(const char* utf8) { return yk_test::iconv_text(utf8, "UTF-8", "BIG5"); }

TEST(tts_filter, commas_greek_letters_and_dropped_units) {
    const std::string hanzi = "\xD6\xD0";     // 中
    const std::string comma = "\xA3\xAC";     // ，
    const std::string stop = "\xA1\xA3";      // 。
    const std::string colon = "\xA3\xBA";     // ：
    struct row {
        const char* name;
        std::string text;
        std::string filtered;
        int encoding = 1;
    };
    const std::vector<row> rows = {
        {"24 characters before a comma make it a full stop", repeat(hanzi, 24) + comma + hanzi,
         repeat(hanzi, 24) + stop + hanzi},
        {"23 characters keep the comma", repeat(hanzi, 23) + comma, repeat(hanzi, 23) + comma},
        {"ASCII does not count", repeat(hanzi, 23) + "abcdef" + comma, repeat(hanzi, 23) + "abcdef" + comma},
        {"an ASCII comma is never replaced", repeat(hanzi, 30) + ",", repeat(hanzi, 30) + ","},
        {"a sentence mark restarts the count", repeat(hanzi, 20) + colon + repeat(hanzi, 4) + comma,
         repeat(hanzi, 20) + colon + repeat(hanzi, 4) + comma},
        {"the count restarts after a replaced comma",
         repeat(hanzi, 24) + comma + repeat(hanzi, 23) + comma,
         repeat(hanzi, 24) + stop + repeat(hanzi, 23) + comma},
        {"lower-case Greek letters", "\xA6\xC1\xA6\xC9\xA6\xD8", "alpha iota omega "},
        {"upper-case Greek letters stay", "\xA6\xA1", "\xA6\xA1"},
        {"units outside the table are dropped", "a\xA2\x41" "b\xFF\x41" "c\xAA\xA1" "d", "abcd"},
        {"a lead before the end of the text is dropped", "ab\xB0", "ab"},
        // Big5 text (encoding 3) keeps every Big5 character: 人 (A4 48) and 們 (AD CC)
        // are not GBK units; its comma (A1 41), full stop (A1 43) and Greek α (A3 5C).
        {"Big5 characters", big5_bytes("人們"), big5_bytes("人們"), 3},
        {"the same bytes read as GBK are dropped", big5_bytes("人們"), "", 1},
        {"a Big5 comma after 24 characters", repeat(big5_bytes("中"), 24) + big5_bytes("，"),
         repeat(big5_bytes("中"), 24) + big5_bytes("。"), 3},
        {"Big5 Greek letters", big5_bytes("αω"), "alpha omega ", 3},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        std::string out;
        EXPECT_TRUE(tts_filter_text(r.text.c_str(), r.encoding, out));
        EXPECT_EQ(out, r.filtered);
    }
}

// Every unit with a lead of 0x80 or above, put after 23 characters and before a
// full-width comma: the unit stays when it lies in one of the GBK areas (GBK/1 to GBK/5,
// the user-defined areas excluded), a lower-case Greek letter is spelled, and the comma
// becomes a full stop unless the unit is a sentence mark, since every other unit, kept
// or dropped, is the 24th character of the clause.
TEST(tts_filter, every_two_byte_unit_by_its_gbk_area) {
    struct area {
        unsigned lead_low, lead_high, trail_low, trail_high;
    };
    const area gbk[] = {{0xA1, 0xA9, 0xA1, 0xFE},   // GBK/1 symbols
                        {0xB0, 0xF7, 0xA1, 0xFE},   // GBK/2 GB2312 characters
                        {0x81, 0xA0, 0x40, 0xFE},   // GBK/3
                        {0xAA, 0xFE, 0x40, 0xA0},   // GBK/4
                        {0xA8, 0xA9, 0x40, 0xA0}};  // GBK/5
    const std::set<unsigned> marks = {0xA1A3, 0xA3A1, 0xA3BF, 0xA1A2, 0xA3BA, 0xA3BB};  // 。！？、：；
    const char* const greek[24] = {"alpha", "beta", "gamma", "delta",   "epsilon", "zeta", "eta",     "theta",
                                   "iota",  "kappa", "lambda", "mu",   "nu",      "xi",   "omicron", "pi",
                                   "rho",   "sigma", "tau",    "upsilon", "phi",   "chi",  "psi",     "omega"};
    const std::string clause = repeat("\xD6\xD0", 23);  // 中 x 23
    const std::string comma = "\xA3\xAC", stop = "\xA1\xA3";
    int wrong = 0;
    for (unsigned lead = 0x80; lead <= 0xFF; ++lead) {
        for (unsigned trail = 0x01; trail <= 0xFF; ++trail) {
            const unsigned code = lead << 8 | trail;
            const std::string unit{static_cast<char>(lead), static_cast<char>(trail)};
            const bool kept = std::any_of(std::begin(gbk), std::end(gbk), [&](const area& a) {
                return lead >= a.lead_low && lead <= a.lead_high && trail >= a.trail_low && trail <= a.trail_high;
            });
            std::string expected = clause;
            if (code >= 0xA6C1 && code <= 0xA6D8) expected += std::string(greek[code - 0xA6C1]) + " ";
            else if (kept) expected += unit;
            // The unit is a comma itself: the 24th character does not reach the limit, the next comma does.
            if (code == 0xA3AC) expected += stop;
            else expected += marks.count(code) != 0 ? comma : stop;
            std::string out;
            EXPECT_TRUE(tts_filter_text((clause + unit + comma).c_str(), 1, out));
            if (out != expected && ++wrong <= 5) ADD_FAILURE() << std::hex << "unit " << code;
        }
    }
    EXPECT_EQ(wrong, 0);
}

// What the word-to-pronunciation service relies on: one "E" pair for an English word,
// its phones each followed by one blank, every one a phone of the 40 names.
TEST_F(tts_tiny, an_english_word_gives_one_pair_of_blank_terminated_phones) {
    front_end fe(kit.dir());
    ASSERT_TRUE(fe.ok);
    const std::set<std::string> names(std::begin(en_text_writer::kPhones), std::end(en_text_writer::kPhones));
    for (const char* word : {"cat", "elephant", "smith", "shed", "phoebe"}) {
        SCOPED_TRACE(word);
        const prepared p = prepare(fe.handle, word, 2);
        ASSERT_EQ(p.result, 1);
        ASSERT_EQ(p.out.size(), 1u);
        EXPECT_EQ(p.out[0].first, 'E');
        const std::string& phones = p.out[0].second;
        ASSERT_FALSE(phones.empty());
        EXPECT_EQ(phones.back(), ' ');
        EXPECT_EQ(phones.find("  "), std::string::npos);
        std::istringstream in(phones);
        std::string phone;
        while (in >> phone) EXPECT_EQ(names.count(phone), 1u) << phone;
    }
    EXPECT_EQ(prepare(fe.handle, "cat", 2).out, (pairs{{'E', "k ae t "}}));
    EXPECT_EQ(prepare(fe.handle, "elephant", 2).out, (pairs{{'E', "eh l ah f ah n t "}}));
    // Pairs are appended to what the vector holds.
    pairs out = {{'C', "x"}};
    ASSERT_EQ(ttsPrepare(fe.handle, "cat dog", 2, out), 1);
    EXPECT_EQ(out, (pairs{{'C', "x"}, {'E', "k ae t "}, {'E', "d ao g "}}));
}

TEST(tts_open, directory_checks) {
    long long handle = 12345;
    EXPECT_EQ(ttsInitialByLibPath(nullptr, &handle), 0);
    EXPECT_EQ(handle, 12345);  // untouched
    // 256 bytes do not fit the directory field: refused, never cut.
    const std::string long_dir = "/" + std::string(255, 'd');
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(ttsInitialByLibPath(long_dir.c_str(), &handle), 0);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Error! Library path is too long!\n");
    EXPECT_EQ(handle, 0);
    // 255 bytes fit; the folder does not exist, so the dictionary fails.
    handle = 7;
    const std::string fitting = "/" + std::string(254, 'd');
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(ttsInitialByLibPath(fitting.c_str(), &handle), 0);
    const std::string printed = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(printed.find("Error! Initialization of emorna segment library is failed! " + fitting + "/word_data.dat\n"),
              std::string::npos)
        << printed;
    EXPECT_NE(printed.find("Error! Initialization of text library is failed!\n"), std::string::npos) << printed;
    EXPECT_EQ(handle, 0);
}

// Every failing step names the file it could not use.
TEST(tts_open, a_missing_file_fails_with_its_step) {
    struct row {
        const char* file;
        const char* message;
    };
    for (const row& r : {row{"EnText.dat", "Error! Loading English text library failed! "},
                         row{"word_data.dat", "Error! Initialization of emorna segment library is failed! "},
                         row{"polyphoneRules.txt", "Error! Initialization of polyphone rules is failed! "},
                         row{"Conv1.dat", "Cannot open code convertion table "},
                         row{"Conv2.dat", "Cannot open code convertion table "}}) {
        SCOPED_TRACE(r.file);
        yk_test::tts_data_kit kit;
        const std::string missing = (std::filesystem::path(kit.dir()) / r.file).string();
        ASSERT_TRUE(std::filesystem::remove(missing));
        long long handle = 1;
        ::testing::internal::CaptureStdout();
        EXPECT_EQ(ttsInitialByLibPath(kit.dir().c_str(), &handle), 0);
        const std::string printed = ::testing::internal::GetCapturedStdout();
        EXPECT_NE(printed.find(r.message + missing), std::string::npos) << printed;
        EXPECT_NE(printed.find("Error! Initialization of text library is failed!\n"), std::string::npos);
        EXPECT_EQ(handle, 0);
    }
}

TEST_F(tts_tiny, handles_hold_their_records_and_engines) {
    front_end fe(kit.dir());
    ASSERT_TRUE(fe.ok);
    const auto* h = reinterpret_cast<const TTSHANDLE*>(fe.handle);
    ASSERT_NE(h->resource, nullptr);
    EXPECT_STREQ(h->resource->directory, kit.dir().c_str());
    EXPECT_EQ(h->language_mode, 3u);
    EXPECT_EQ(h->state, 2);
    EXPECT_EQ(h->detect_language, 1u);
    EXPECT_NE(h->chinese[0], nullptr);
    EXPECT_EQ(h->chinese[1], nullptr);
    EXPECT_NE(h->english, nullptr);
    EXPECT_NE(h->resource->big5_table, nullptr);
    EXPECT_NE(h->resource->gbk_table, nullptr);
    // One engine record per language with a selected voice: Mandarin and English.
    ASSERT_NE(h->engines[0], nullptr);
    EXPECT_EQ(h->engines[1], nullptr);
    ASSERT_NE(h->engines[2], nullptr);
    EXPECT_EQ(h->engines[0]->language, 0);
    EXPECT_EQ(h->engines[2]->language, 2);
    EXPECT_EQ(h->engines[2]->voice_index, 0);
    EXPECT_EQ(h->engines[2]->voice, nullptr);
    for (float f : h->engines[0]->factors) EXPECT_EQ(f, 1.0f);
}

TEST_F(tts_tiny, language_modes) {
    front_end fe(kit.dir());
    ASSERT_TRUE(fe.ok);
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(ttsSetLangMode(fe.handle, -1), 0);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Error! Wrong language mode!\n");
    EXPECT_EQ(ttsSetLangMode(fe.handle, 1), 0);  // Cantonese is not available
    EXPECT_EQ(ttsSetLangMode(fe.handle, 4), 0);
    const auto* h = reinterpret_cast<const TTSHANDLE*>(fe.handle);
    EXPECT_EQ(h->language_mode, 3u);
    EXPECT_EQ(ttsSetLangMode(fe.handle, 2), 1);
    EXPECT_EQ(h->language_mode, 2u);
    EXPECT_EQ(prepare(fe.handle, "cat", 1).out, (pairs{{'E', "k ae t "}}));
    EXPECT_EQ(ttsSetLangMode(fe.handle, 3), 1);
}

TEST(tts_null, every_entry_refuses_a_null_handle) {
    struct row {
        const char* name;
        int (*call)();
        const char* message;
    };
    const std::vector<row> rows = {
        {"TextLibInitial", [] { return TextLibInitial(0); }, "Error! Handle of TTS Resouce is NULL!\n"},
        {"TextLibFree", [] { return TextLibFree(0); }, "Error! Handle of TTS Resouce is NULL!\n"},
        {"ttsCloseResource", [] { return ttsCloseResource(0); }, "Error! Handle of TTS resource is NULL!\n"},
        {"ttsHandleAlloc", [] { return static_cast<int>(ttsHandleAlloc(0)); }, "Error! Handle of TTS resource is NULL!\n"},
        {"TextInitial", [] { return TextInitial(0); }, "Error! Handle of TTS is NULL!\n"},
        {"HtsInitial", [] { return HtsInitial(0); }, "Error! Handle of TTS is NULL!\n"},
        {"TextFree", [] { return TextFree(0); }, "Error! Handle of TTS is NULL!\n"},
        {"ttsHandleFree", [] { return ttsHandleFree(0); }, "Error! Handle of TTS is NULL!\n"},
        {"ttsClose", [] { return ttsClose(0); }, "Error! Handle of TTS is NULL!\n"},
        {"HtsFree", [] { return HtsFree(0); }, "Error! Handle of TTS is NULL!\n"},
        {"HtsLibFree", [] { return HtsLibFree(0); }, "\nError! Pointer of TTS Handle is NULL!"},
        {"ClearTextInfo", [] { return ClearTextInfo(0, nullptr); }, "Error! Handle of TTS is NULL!\n"},
        {"TextAnalysis", [] { return TextAnalysis(0, "a", nullptr) != nullptr ? 1 : 0; },
         "Error! Handle of TTS is NULL!\n"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        ::testing::internal::CaptureStdout();
        EXPECT_EQ(r.call(), 0);
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), r.message);
    }
}

// An utterance built by hand: words over syllables over phones.
struct hand_utterance {
    TUTTERANCE* utt = AllocUtterance(nullptr);
    ~hand_utterance() { FreeUtterance(utt); }
    TELEMENT* word(int syllables) {
        TELEMENT* w = NewElement(kElementWord, 8);
        w->child_count = static_cast<uint16_t>(syllables);
        AddElementToUtterance(utt, w);
        current = w;
        return w;
    }
    TELEMENT* syllable(uint16_t code, const std::vector<const char*>& phones = {}) {
        TELEMENT* s = NewElement(kElementSyllable, 8);
        static_cast<TSYLLABLEATTR*>(s->attributes)->code = code;
        s->parent = current;
        if (current->first_child == nullptr) current->first_child = s;
        AddElementToUtterance(utt, s);
        for (const char* name : phones) {
            TELEMENT* p = NewElement(kElementPhone, 8);
            std::strcpy(p->text, name);
            p->parent = s;
            if (s->first_child == nullptr) s->first_child = p;
            AddElementToUtterance(utt, p);
        }
        return s;
    }
    TELEMENT* current = nullptr;
};

TEST(tts_read_out, words_become_pinyin_or_phones) {
    // Syllable indexes of the 460-syllable table: zhong 399, wen 347; codes are
    // index * 10 + tone.
    ASSERT_STREQ(Mandarinpinyinarray[399], "zhong");
    ASSERT_STREQ(Mandarinpinyinarray[347], "wen");
    hand_utterance h;
    h.word(2);
    h.syllable(3991, {"zh", "ong"});
    h.syllable(3472, {"w", "en"});
    h.word(0);
    h.word(1);
    h.syllable(0, {"k", "ae", "t"});
    h.word(2);
    h.syllable(65535);  // a failed look-up names no syllable
    h.syllable(3475);
    pairs out;
    ASSERT_EQ(GenLabel(h.utt, out), 1);
    EXPECT_EQ(out, (pairs{{'C', "zhong1 wen2 "}, {'C', ""}, {'E', "k ae t "}, {'C', "wen5 "}}));
}

TEST(tts_read_out, a_short_syllable_chain_fails) {
    hand_utterance h;
    h.word(1);
    h.syllable(3991);
    h.word(3);
    h.syllable(3472);
    pairs out;
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(GenLabel(h.utt, out), 0);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "GenLabel fail: pSyl NULL: 1\n");
    EXPECT_EQ(out, (pairs{{'C', "zhong1 "}}));
}

std::string gb(const char* utf8) { return yk_test::gbk(utf8); }
std::string big5(const char* utf8) { return yk_test::iconv_text(utf8, "UTF-8", "BIG5"); }

// Chinese on the tiny directory: readings from its dictionary, worked by hand.
TEST_F(tts_tiny, chinese_words_give_their_pinyin) {
    front_end fe(kit.dir());
    ASSERT_TRUE(fe.ok);
    struct row {
        const char* name;
        std::string text;
        int encoding;
        pairs out;
    };
    const std::vector<row> rows = {
        {"a GB word", gb("中文"), 1, {{'C', "zhong1 wen2 "}}},
        // 你好: third-tone sandhi makes the first of two third tones a second.
        {"two words", gb("你好中文"), 1, {{'C', "ni2 hao3 "}, {'C', "zhong1 wen2 "}}},
        {"traditional GBK", gb("華人語言"), 2, {{'C', "hua2 ren2 "}, {'C', "yu3 yan2 "}}},
        {"Big5", big5("華人語言"), 3, {{'C', "hua2 ren2 "}, {'C', "yu3 yan2 "}}},
        {"Big5 characters that are not GBK units", big5("我們"), 3, {{'C', "wo3 "}, {'C', "men5 "}}},
        {"the polyphone rule", gb("行业"), 1, {{'C', "hang2 "}, {'C', "ye4 "}}},
        {"without the rule's context", gb("行"), 1, {{'C', "xing2 "}}},
        {"mixed text, English first", "cat " + gb("中文"), 1, {{'E', "k ae t "}, {'C', "zhong1 wen2 "}}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        const prepared p = prepare(fe.handle, r.text, r.encoding);
        EXPECT_EQ(p.result, 1) << p.printed;
        EXPECT_EQ(p.out, r.out);
    }
}

size_t count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

TEST_F(tts_tiny, the_encoding_trial_reports_once_and_goes_on_with_the_rest) {
    front_end fe(kit.dir());
    ASSERT_TRUE(fe.ok);
    // Big5 text: as GB or GBK its bytes hold no Chinese characters, converted from Big5 it
    // does. The rest of the text is converted with the first sentence and not tried again.
    prepared p = prepare(fe.handle, big5("中文") + "\xA1\xA3" + big5("語言"), 0);
    EXPECT_EQ(p.result, 1);
    EXPECT_EQ(p.out, (pairs{{'C', "zhong1 wen2 "}, {'C', "yu3 yan2 "}}));
    EXPECT_EQ(count(p.printed, "Encoding type: "), 1u) << p.printed;
    EXPECT_NE(p.printed.find("Encoding type: 3\n\n"), std::string::npos);
    // GB text: the first encoding with the fewest words wins.
    p = prepare(fe.handle, gb("中文"), 4);
    EXPECT_EQ(p.out, (pairs{{'C', "zhong1 wen2 "}}));
    EXPECT_NE(p.printed.find("Encoding type: 1\n\n"), std::string::npos) << p.printed;
    EXPECT_EQ(count(p.printed, "Encoding type: "), 1u);
    // A sentence that no encoding gives syllables is skipped; the text goes on.
    p = prepare(fe.handle, gb("ａ。中文"), 0);
    EXPECT_EQ(p.result, 1);
    EXPECT_EQ(p.out, (pairs{{'C', "zhong1 wen2 "}}));
    EXPECT_NE(p.printed.find("Encoding type: 1\n\n"), std::string::npos) << p.printed;
    EXPECT_EQ(count(p.printed, "Encoding type: "), 1u);
}

// Open descriptors of the process.
size_t open_fds() {
    size_t n = 0;
    if (DIR* d = opendir("/proc/self/fd")) {
        while (readdir(d) != nullptr) ++n;
        closedir(d);
    }
    return n;
}

TEST_F(tts_tiny, data_is_loaded_once_and_open_close_cycles_keep_descriptors) {
    const int loads = tts_shared_data_load_count();
    front_end first(kit.dir());
    ASSERT_TRUE(first.ok);
    EXPECT_EQ(tts_shared_data_load_count(), loads + 1);
    const size_t fds = open_fds();
    for (int i = 0; i < 1000; ++i) {
        long long h = 0;
        ASSERT_EQ(ttsInitialByLibPath(kit.dir().c_str(), &h), 1);
        if (i % 100 == 0) {
            const prepared p = prepare(h, "cat", 2);
            ASSERT_EQ(p.out, (pairs{{'E', "k ae t "}}));
        }
        ASSERT_EQ(ttsClose(h), 1);
    }
    EXPECT_EQ(open_fds(), fds);
    EXPECT_EQ(tts_shared_data_load_count(), loads + 1);
}

TEST(tts_shared, one_directory_at_a_time_and_released_with_its_last_user) {
    yk_test::tts_data_kit a, b;
    const int loads = tts_shared_data_load_count();
    {
        front_end fa(a.dir());
        ASSERT_TRUE(fa.ok);
        front_end fa2(a.dir());
        ASSERT_TRUE(fa2.ok);
        EXPECT_EQ(tts_shared_data_load_count(), loads + 1);
        long long h = 5;
        ::testing::internal::CaptureStdout();
        EXPECT_EQ(ttsInitialByLibPath(b.dir().c_str(), &h), 0);
        const std::string printed = ::testing::internal::GetCapturedStdout();
        EXPECT_NE(printed.find("Error! Text library of another directory (" + a.dir() + ") is in use!\n"),
                  std::string::npos)
            << printed;
        EXPECT_EQ(h, 0);
    }
    // Both closed: the data went with them, so b loads.
    front_end fb(b.dir());
    ASSERT_TRUE(fb.ok);
    EXPECT_EQ(tts_shared_data_load_count(), loads + 2);
    EXPECT_EQ(prepare(fb.handle, "cat", 2).out, (pairs{{'E', "k ae t "}}));
}

// Real data: words of pocketsphinx-en-us's dictionary that festlex-cmu (the source of
// the lexicon and the rules) lacks come from the letter-to-sound rules.
std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::vector<std::string> split(const std::string& s) {
    std::vector<std::string> out;
    std::istringstream in(s);
    std::string t;
    while (in >> t) out.push_back(t);
    return out;
}

TEST(tts_real, words_missing_from_the_lexicon_get_rule_phones) {
    const std::string ps_dict = yk_test::pocketsphinx_en_us("cmudict-en-us.dict");
    ASSERT_TRUE(yk_test::debian_data_present(ps_dict));
    ASSERT_TRUE(yk_test::debian_data_present(yk_test::kFestlexCmu));
    std::set<std::string> festlex;
    for (const auto& w : en_text_writer::read_festlex(yk_test::kFestlexCmu)) festlex.insert(lower(w.word));
    ASSERT_GT(festlex.size(), 100000u);
    std::vector<std::pair<std::string, std::vector<std::string>>> words;
    std::ifstream in(ps_dict);
    std::string line;
    while (words.size() < 500 && std::getline(in, line)) {
        std::istringstream fields(line);
        std::string word;
        fields >> word;
        if (word.size() < 5 || !std::all_of(word.begin(), word.end(), [](char c) { return c >= 'a' && c <= 'z'; }) ||
            festlex.count(word) != 0)
            continue;
        std::vector<std::string> phones;
        std::string p;
        while (fields >> p) phones.push_back(lower(p));
        words.emplace_back(word, phones);
    }
    ASSERT_EQ(words.size(), 500u);
    front_end fe(std::string(YK_TEST_BINARY_DIR) + "/g2p_data");
    ASSERT_TRUE(fe.ok) << "build the target g2p_data";
    size_t phones = 0, errors = 0;
    for (const auto& [word, expected] : words) {
        pairs out;
        ASSERT_EQ(ttsPrepare(fe.handle, word.c_str(), 2, out), 1) << word;
        ASSERT_EQ(out.size(), 1u) << word;
        ASSERT_EQ(out[0].first, 'E') << word;
        ASSERT_FALSE(out[0].second.empty()) << word;
        std::vector<std::string> got = split(out[0].second);
        std::vector<std::string> want = expected;
        for (std::string& ph : want)
            if (ph == "ax") ph = "ah";
        phones += want.size();
        errors += yk_test::edit_distance(want, got);
    }
    const double accuracy = 1.0 - static_cast<double>(errors) / phones;
    std::printf("phone accuracy on %zu words: %.3f\n", words.size(), accuracy);
    // The floor the README states for these words.
    EXPECT_GE(accuracy, 0.80);
}

TEST(tts_real, chinese_sentences_in_gb_gbk_and_big5_read_alike) {
    front_end fe(std::string(YK_TEST_BINARY_DIR) + "/g2p_data");
    ASSERT_TRUE(fe.ok) << "build the target g2p_data";
    // Citation tones, worked by hand; 和 reads he2 in 共和国.
    const std::string expected = "zhong1 hua2 ren2 min2 gong4 he2 guo2 cheng2 li4 ";
    struct row {
        const char* name;
        std::string text;
        int encoding;
    };
    const std::vector<row> rows = {
        {"GB", gb("中华人民共和国成立。"), 1},
        {"traditional GBK", gb("中華人民共和國成立。"), 2},
        {"Big5", big5("中華人民共和國成立。"), 3},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        const prepared p = prepare(fe.handle, r.text, r.encoding);
        ASSERT_EQ(p.result, 1) << p.printed;
        std::string pinyin;
        for (const auto& [kind, s] : p.out) {
            EXPECT_EQ(kind, 'C');
            pinyin += s;
        }
        EXPECT_EQ(pinyin, expected);
    }
}

// Traditional text reads as the same text in simplified characters whichever way it comes:
// converted (traditional GBK, Big5) or left as it stands in GB text, where each
// traditional character reads alone as the current standard reads its simplified form
// (績 jì, not the older jī). Readings worked by hand.
TEST(tts_real, traditional_text_reads_as_its_simplified_text) {
    front_end fe(std::string(YK_TEST_BINARY_DIR) + "/g2p_data");
    ASSERT_TRUE(fe.ok) << "build the target g2p_data";
    struct row {
        const char* name;
        std::string text;
        int encoding;
        const char* pinyin;
    };
    const std::vector<row> rows = {
        {"simplified GB", gb("他的成绩很好。"), 1, "ta1 de5 cheng2 ji4 hen2 hao3 "},
        {"traditional characters in GB text", gb("他的成績很好。"), 1, "ta1 de5 cheng2 ji4 hen2 hao3 "},
        {"traditional GBK", gb("他的成績很好。"), 2, "ta1 de5 cheng2 ji4 hen2 hao3 "},
        {"Big5", big5("他的成績很好。"), 3, "ta1 de5 cheng2 ji4 hen2 hao3 "},
        {"simplified GB", gb("名胜古迹"), 1, "ming2 sheng4 gu3 ji4 "},
        {"traditional characters in GB text", gb("名勝古跡"), 1, "ming2 sheng4 gu3 ji4 "},
        {"traditional GBK", gb("名勝古跡"), 2, "ming2 sheng4 gu3 ji4 "},
        {"Big5", big5("名勝古跡"), 3, "ming2 sheng4 gu3 ji4 "},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(std::string(r.name) + " " + r.pinyin);
        const prepared p = prepare(fe.handle, r.text, r.encoding);
        ASSERT_EQ(p.result, 1) << p.printed;
        std::string pinyin;
        for (const auto& [kind, s] : p.out) {
            EXPECT_EQ(kind, 'C');
            pinyin += s;
        }
        EXPECT_EQ(pinyin, r.pinyin);
    }
}

}  // namespace

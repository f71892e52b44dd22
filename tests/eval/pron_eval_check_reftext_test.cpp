// Reference checks through MINGW_YK_VOICE_ASR_PronEval_CheckReferenceText over the engine
// fakes (word-to-pronunciation dictionary scripted per test) and the tokeniser loaded by
// Init from the generated package.
#include "eval/pron_eval_check_reftext.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "eval/yk_asr_pron_eval.h"
#include "tests/support/eval_host_rig.h"
#include "tests/support/log_capture.h"
#include "tests/support/pinyin_rig.h"
#include "tests/support/sentence_rig.h"

namespace {

using yk_asr_pronunciation_evaluate::pron_eval_check_reftext;
using yk_test::host_rig;

int code() {
    return MINGW_YK_VOICE_ASR_PronEval_ErrorCode();
}

struct check_case {
    const char* what;
    int mode;
    std::string text;
    int tag;
    std::vector<std::pair<std::string, int>> words;  // UTF-8 text, tag
};

// The document of a check, or {"failed": code} when the call fails.
nlohmann::json check(void* h, int mode, const std::string& text) {
    EXPECT_EQ(MINGW_YK_VOICE_ASR_PronEval_SetParam(h, mode, nullptr), 0);
    const char* json = nullptr;
    std::uint64_t len = 0;
    if (MINGW_YK_VOICE_ASR_PronEval_CheckReferenceText(h, text.data(), text.size(), &json, &len) !=
        0)
        return nlohmann::json{{"failed", code()}};
    EXPECT_NE(json, nullptr);
    return nlohmann::json::parse(std::string(json, len));
}

nlohmann::json expected(const check_case& c) {
    nlohmann::json doc{{"tag", c.tag}, {"words", nullptr}};
    for (const auto& [word, tag] : c.words) doc["words"].push_back({{"tag", tag}, {"word", word}});
    return doc;
}

std::string words(int n, const std::string& word) {
    std::string text;
    for (int i = 0; i < n; ++i) text += (i > 0 ? " " : "") + word;
    return text;
}

std::vector<std::pair<std::string, int>> usable(int n, const std::string& word) {
    return std::vector<std::pair<std::string, int>>(static_cast<std::size_t>(n), {word, 0});
}

TEST(CheckReftext, EnglishVerdicts) {
    host_rig rig(0);
    ASSERT_EQ(rig.init(), 0);
    rig.fakes.w2p.dict = {{"hello", {"hh ax l ow"}}, {"world", {"w er l d"}}, {"cat", {"k ae t"}}};
    void* h = rig.open();
    ASSERT_NE(h, nullptr);
    const std::vector<check_case> cases = {
        {"free talk takes anything", 5, "\x81\x7F", 0, {}},
        {"bad trail byte", 3, "hello \x81\x7F", 1, {}},
        {"lead byte last", 3, "hello\x81", 1, {}},
        {"byte 0x80", 3, "hello \x80 world", 1, {}},
        {"15 words: the default limit", 3, words(15, "hello"), 0, usable(15, "hello")},
        {"16 words in a sentence", 3, words(16, "hello"), 4, {}},
        {"16 words in multi-sentence", 7, words(16, "hello"), 4, {}},
        {"two words in word mode", 0, "hello world", 4, {}},
        {"two words in debug word mode", 1, "hello world", 4, {}},
        {"two candidates of one word", 2, "hello#world", 0, {{"hello", 0}, {"world", 0}}},
        {"two candidates, one of two words", 2, "hello|cat world", 4, {}},
        {"16 words in a dialogue: no limit", 6, words(16, "cat"), 0, usable(16, "cat")},
        {"no word", 3, ", .", 2, {}},
        {"empty text", 3, "", 2, {}},
        {"three known words",
         3,
         "hello cat world",
         0,
         {{"hello", 0}, {"cat", 0}, {"world", 0}}},
    };
    for (const check_case& c : cases) EXPECT_EQ(check(h, c.mode, c.text), expected(c)) << c.what;

    // A word the lexicons lack: only that word is tagged 3.
    rig.fakes.w2p.dict.erase("world");
    const check_case oov{"oov", 3, "hello world cat", 3, {{"hello", 0}, {"world", 3}, {"cat", 0}}};
    log_capture log;
    EXPECT_EQ(check(h, oov.mode, oov.text), expected(oov));
    EXPECT_TRUE(log.contains("check_reference_text, reftxt w2p oov check filed"));
}

TEST(CheckReftext, LanguageRefusalsAndFailures) {
    {
        host_rig rig(0);
        ASSERT_EQ(rig.init(), 0);
        void* h = rig.open();
        ASSERT_NE(h, nullptr);
        log_capture log;
        EXPECT_EQ(check(h, 8, "hello"), (nlohmann::json{{"failed", 100108}}));
        EXPECT_TRUE(
            log.contains("check_reference_text failed, function not support wrong pron_mode"));
        // A pronunciation service failure is a failed check, with the generic code.
        rig.fakes.w2p.failure = 200501;
        EXPECT_EQ(check(h, 3, "hello"), (nlohmann::json{{"failed", 300000}}));
        // A text the tokeniser cannot read keeps its code.
        EXPECT_EQ(check(h, 3, "{::cmd hello"), (nlohmann::json{{"failed", 100109}}));
    }
    host_rig rig(1);
    ASSERT_EQ(rig.init(), 0);
    void* h = rig.open();
    ASSERT_NE(h, nullptr);
    for (int mode : {1, 6})
        EXPECT_EQ(check(h, mode, "\xD6\xD0"), (nlohmann::json{{"failed", 100108}})) << mode;
}

TEST(CheckReftext, ChineseWordsComeBackAsUtf8) {
    host_rig rig(1);
    ASSERT_EQ(rig.init(), 0);
    rig.fakes.w2p.dict = {{"\xD6\xD0", {"zh ong1"}}, {"\xB9\xFA", {"g uo2"}}};
    rig.fakes.w2p.pinyin = rig.fakes.w2p.dict;
    void* h = rig.open();
    ASSERT_NE(h, nullptr);
    const check_case c{
        "two characters", 3, "\xD6\xD0\xB9\xFA", 0, {{"\xE4\xB8\xAD", 0}, {"\xE5\x9B\xBD", 0}}};
    EXPECT_EQ(check(h, c.mode, c.text), expected(c));
    // Pinyin takes characters with tone detection.
    const check_case pinyin{
        "pinyin mode", 8, "{::cmd{f_tdet=true}}\xD6\xD0", 0, {{"\xE4\xB8\xAD", 0}}};
    EXPECT_EQ(check(h, pinyin.mode, pinyin.text), expected(pinyin));
}

// GBK 0x96 0x7C (the traditional character for "east") has the byte of '|' as its trail
// byte. In the modes whose references hold several pieces it is a character like any
// other, not a separator that cuts it in two.
TEST(CheckReftext, SeparatorBytesInsideDoubleByteCharactersDoNotSplit) {
    host_rig rig(1);
    ASSERT_EQ(rig.init(), 0);
    rig.fakes.w2p.dict = {{"\xC4\xE3", {"n i3"}}, {"\x96\x7C", {"d ong1"}}, {"\xBA\xC3", {"h ao3"}}};
    rig.fakes.w2p.pinyin = rig.fakes.w2p.dict;
    void* h = rig.open();
    ASSERT_NE(h, nullptr);
    const std::string you = "\xE4\xBD\xA0", east = "\xE6\x9D\xB1", good = "\xE5\xA5\xBD";  // UTF-8
    const check_case cases[] = {
        {"one candidate of three characters", 7, "\xC4\xE3\x96\x7C\xBA\xC3", 0, {{you, 0}, {east, 0}, {good, 0}}},
        {"the character alone", 7, "\x96\x7C", 0, {{east, 0}}},
        {"two candidates", 7, "\x96\x7C|\xC4\xE3", 0, {{east, 0}, {you, 0}}},
    };
    for (const check_case& c : cases) EXPECT_EQ(check(h, c.mode, c.text), expected(c)) << c.what;
}

// What a check says about a text is what SetReferenceText then does with it, mode by mode:
// a usable text is taken, a refused one fails with the code that names the same problem.
// Limits: 15 words a sentence, 3 a paragraph sentence, 4 answers (or pronunciations).
struct agreement_case {
    const char* what;
    int mode;
    std::string text;
    nlohmann::json check;  // the check document, or {"failed": code}
    int set_code;          // 0: taken
};

nlohmann::json verdict(int tag, const std::vector<std::string>& words = {}) {
    nlohmann::json doc{{"tag", tag}, {"words", nullptr}};
    for (const std::string& w : words) doc["words"].push_back({{"tag", 0}, {"word", w}});
    return doc;
}

std::string repeated(int n, const std::string& piece) {
    std::string text;
    for (int i = 0; i < n; ++i) text += piece;
    return text;
}

// Check, then SetReferenceText, of each case on a pinyin engine of its own.
template <std::size_t N>
void expect_pinyin_agreement(const agreement_case (&cases)[N]) {
    for (const agreement_case& c : cases) {
        yk_test::pinyin_rig s;
        ASSERT_TRUE(s.initialised);
        s.h = s.rig.open();
        ASSERT_NE(s.h, nullptr);
        EXPECT_EQ(check(s.h, c.mode, c.text), c.check) << c.what;
        ASSERT_EQ(MINGW_YK_VOICE_ASR_PronEval_BeginSession(s.h), 0);
        const int set = s.set_reference(c.text);
        EXPECT_EQ(set == 0 ? 0 : code(), c.set_code) << c.what;
    }
}

TEST(CheckReftext, AgreesWithSetReferenceText) {
    yk_test::sentence_rig s(false);
    s.rig.kit.keys["paragrapha.max_words_num"] = "3";
    s.rig.kit.keys["dyn_net.max_dyn_net_pron_num"] = "4";
    ASSERT_EQ(s.rig.init(), 0);
    const agreement_case cases[] = {
        {"sentence", 3, "hello cat", verdict(0, {"hello", "cat"}), 0},
        {"two words for one", 0, "hello cat", verdict(4), 100015},
        {"a word no lexicon has", 3, "hello zebra",
         nlohmann::json::parse(
             R"({"tag":3,"words":[{"tag":0,"word":"hello"},{"tag":3,"word":"zebra"}]})"),
         100004},
        {"paragraph of two sentences", 4, "hello world|cat",
         verdict(0, {"hello", "world", "cat"}), 0},
        {"paragraph sentences at the limit", 4, "hello world cat#big dog",
         verdict(0, {"hello", "world", "cat", "big", "dog"}), 0},
        {"paragraph sentence over the limit", 4, "cat|hello world cat big", verdict(4), 100015},
        {"paragraph of one sentence over the limit", 4, "hello world cat big", verdict(4), 100015},
        {"paragraph of punctuation between separators", 4, "|, .|", verdict(2), 100003},
        {"200 sentences", 7, repeated(200, "cat|"),
         verdict(0, std::vector<std::string>(200, "cat")), 0},
        {"201 sentences", 7, repeated(201, "cat|"), verdict(4), 100015},
        {"200 sentences and two pieces without a word", 7, repeated(200, "cat|") + ", |; #",
         verdict(0, std::vector<std::string>(200, "cat")), 0},
        {"paragraph of 201 sentences", 4, repeated(201, "#cat"), verdict(4), 100015},
        {"dialogue answers with a placeholder", 6, "@@{::words{big,cat},{dog}} hello|the dog",
         verdict(0, {"big", "cat", "dog", "hello", "the", "dog"}), 0},
        {"dialogue of four answers", 6, "@@{::words{big},{cat}} hello|dog#the dog",
         verdict(0, {"big", "cat", "hello", "dog", "the", "dog"}), 0},
        {"dialogue of five answers", 6, "@@{::words{big},{cat},{the}} hello|dog#the dog",
         verdict(4), 100111},
        {"candidate words", 2, "cat#dog", verdict(0, {"cat", "dog"}), 0},
        {"a blank after the last candidate", 2, "cat | ", verdict(0, {"cat"}), 0},
        {"punctuation between candidates", 2, "cat#,#dog", verdict(0, {"cat", "dog"}), 0},
        {"no candidate", 2, "", verdict(2), 100003},
        {"separators only", 2, "#|", verdict(2), 100003},
        {"blank candidates only", 2, " | ", verdict(2), 100003},
    };
    for (const agreement_case& c : cases) {
        ASSERT_NE(s.begin_session(c.mode), nullptr) << c.what;
        EXPECT_EQ(check(s.h, c.mode, c.text), c.check) << c.what;
        const int set = s.set_reference(c.text);
        EXPECT_EQ(set == 0 ? 0 : code(), c.set_code) << c.what;
    }
}

// The words of a dialogue placeholder's alternatives are checked like the other words.
TEST(CheckReftext, DialoguePlaceholderWordsAreLookedUp) {
    yk_test::sentence_rig s;
    ASSERT_TRUE(s.initialised);
    void* h = s.rig.open();
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(check(h, 6, "hello @@{::words{the,zebra},{dog}}"),
              nlohmann::json::parse(R"({"tag":3,"words":[{"tag":0,"word":"hello"},)"
                                    R"({"tag":0,"word":"the"},{"tag":3,"word":"zebra"},)"
                                    R"({"tag":0,"word":"dog"}]})"));
}

// A Chinese paragraph holds one sentence: a second one fails the check as it fails
// SetReferenceText, while separators around the one sentence are no reason to refuse it.
TEST(CheckReftext, ChineseParagraphOfOneSentence) {
    yk_test::host_rig rig(1, false);
    ASSERT_EQ(rig.init(), 0);
    rig.fakes.w2p.dict = {{"\xC4\xE3", {"n i3"}}, {"\xBA\xC3", {"h ao3"}}};
    void* h = rig.open();
    ASSERT_NE(h, nullptr);
    const std::string you = "\xC4\xE3", good = "\xBA\xC3";
    EXPECT_EQ(check(h, 4, "|" + you + good + "#"), verdict(0, {"\xE4\xBD\xA0", "\xE5\xA5\xBD"}));
    EXPECT_EQ(check(h, 4, you + "|" + good), (nlohmann::json{{"failed", 100109}}));
    ASSERT_EQ(MINGW_YK_VOICE_ASR_PronEval_BeginSession(h), 0);
    EXPECT_EQ(yk_test::set_reference_on(h, "|" + you + good + "#", nullptr), 0) << code();
    EXPECT_EQ(yk_test::set_reference_on(h, you + "|" + good, nullptr), 1);
    EXPECT_EQ(code(), 100109);
}

// Tone detection, which the pinyin text's command block asks for, takes four syllables
// at most (the default) instead of the sentence's fifteen.
TEST(CheckReftext, PinyinToneDetectionLimit) {
    const std::string tone = "{::cmd{f_tdet=true}}";
    const agreement_case cases[] = {
        {"four syllables", 8, tone + "ni3 hao3 wo3 ta1",
         verdict(0, {"ni3", "hao3", "wo3", "ta1"}), 0},
        {"five syllables", 8, tone + "ni3 hao3 wo3 ta1 ma1", verdict(4), 100015},
        {"five syllables without tone detection", 8, "ni3 hao3 wo3 ta1 ma1",
         verdict(0, {"ni3", "hao3", "wo3", "ta1", "ma1"}), 0},
        {"only \"true\" asks for it", 8, "{::cmd{f_tdet=false}}ni3 hao3 wo3 ta1 ma1",
         verdict(0, {"ni3", "hao3", "wo3", "ta1", "ma1"}), 0},
    };
    expect_pinyin_agreement(cases);
}

// Pinyin takes characters, whose syllables it reads itself, only with tone detection, and
// never mixed with syllables.
TEST(CheckReftext, PinyinCharacters) {
    const std::string tone = "{::cmd{f_tdet=true}}";
    const std::string zhong = "\xD6\xD0", guo = "\xB9\xFA";  // GBK
    const agreement_case cases[] = {
        {"characters with tone detection", 8, tone + zhong + guo,
         verdict(0, {"\xE4\xB8\xAD", "\xE5\x9B\xBD"}), 0},
        {"characters without", 8, zhong + guo, nlohmann::json{{"failed", 100109}}, 100109},
        {"characters and syllables", 8, tone + zhong + " ni3", nlohmann::json{{"failed", 100109}},
         100109},
    };
    expect_pinyin_agreement(cases);
}

TEST(CheckReftext, GbkValidation) {
    struct row {
        std::string text;
        bool valid;
    };
    const row rows[] = {
        {"", true},          {"abc", true},       {"\xD6\xD0", true},  {"\x81\x40", true},
        {"\xFE\xFE", true},  {"\x81\x7F", false}, {"\x81", false},     {"a\x81", false},
        {"\x80\x40", false}, {"\xFF\x40", false}, {"\x81\x3F", false}, {"\x81\xFF", false},
    };
    for (const row& r : rows)
        EXPECT_EQ(pron_eval_check_reftext::check_reftxt_encoding(r.text), r.valid) << r.text;
}

}  // namespace

#include "g2p/chinese/text_normalize.h"

#include <gtest/gtest.h>

#include <cstring>

#include <random>
#include <string>
#include <vector>

#include "tests/support/iconv_text.h"

namespace {

using yk_test::gbk;

std::string utf8(const std::string& g) { return yk_test::iconv_text(g, "GBK", "UTF-8"); }

struct norm_case {
    std::string source;    // UTF-8
    std::string expected;  // UTF-8 of the normalised sentence
    std::string rest;      // UTF-8 of the text after the returned position
    int text_kind = 0;
    int read_punctuation = 0;
};

class Normalize : public ::testing::Test {
protected:
    void SetUp() override { handle = TextInitialCHS(nullptr, 0); }
    void TearDown() override { TextFreeCHS(handle); }
    // Normalises the first sentence of UTF-8 text; returns it in UTF-8 and the rest.
    std::string run(const std::string& text, std::string* rest = nullptr, size_t capacity = kNormalizeTargetSize) {
        source = gbk(text);
        std::vector<char> target(capacity, '\0');
        const char* next = TextNormalize(handle, source.c_str(), target.data(), capacity);
        EXPECT_NE(next, nullptr);
        if (rest != nullptr && next != nullptr) *rest = utf8(next);
        return utf8(target.data());
    }
    TTEXTHANDLECHS* handle = nullptr;
    std::string source;
};

// Expected outputs worked by hand from the normalisation rules.
TEST_F(Normalize, EdgeCases) {
    const std::vector<norm_case> cases = {
        {"1，000元", "1,000元", ""},
        {"好，的", "好#<punc=dou>的", ""},
        {"好,的", "好", "的"},
        {"3.14", "3.14", ""},
        {"www.abc好.中", "www点abc好点中", ""},
        {"www.1.2", "www点1.2", ""},
        {"好.好", "好#好", ""},
        {"50%", "百分之50", ""},
        {"10-20%", "百分之10到百分之20", ""},
        {"5%1%", "5%百分之1", ""},    // a second "%" ahead: the first is copied
        {"5%%", "5%%", ""},
        {"1/2", "\\dig=digital\\2分之\\dig=digital\\1", ""},
        {"31/12", "31#12", ""},
        {"时间:31/12", "时间#31/12", ""},
        {"12/5", "12/5", ""},
        {"10/20", "10/20", ""},
        {"a=1+2", "a等于1加上2", ""},
        {"①", "一|", ""},
        {"⒚", "十九|", ""},
        {"⑽", "十|", ""},
        {"1～2", "1~2", ""},
        {"好～～", "好%", ""},
        {"好～～的1～2", "好%的1~2", ""},
        {"你好\n\r\n再见", "你好", "再见"},
        {"你好。” 再见", "你好<punc=ju>", " 再见"},
        {"你好。\" \n”再见", "你好<punc=ju>", "再见"},
        {"中文abc", "中文", "abc", 2},
        {"中文abc", "中文abc", "", 1},
        {"中文a", "中文a", "", 2},
        {"ＡＢ１２", "AB12", ""},
        {"好！再见", "好<punc=tan>", "再见"},
        {"好!再见", "好", "再见"},
        {"好、的", "好#<punc=dun>的", ""},
        {"好、的", "好#<punc=dun> 顿号的", "", 0, 1},
        {"8：30", "8:30", ""},
        {"注意：好", "注意#<punc=mao>好", ""},
        {"《书》", "|<punc=zuoshu>书|<punc=youshu>", ""},
        {"a\tb", "a|b", ""},
        {"a  b", "a b", ""},
        {"x>y", "x大于y", ""},
        {"<<书>>", "<punc=zuoshu>书<punc=youshu>", ""},
        {"x<y", "x小于y", ""},
        {"<num=tel>110</num>", "\\dig=telegram\\110", ""},
        {"<num=dig>12</num>", "\\dig=digital\\12", ""},
        {"<token=abc>x</token>", "abc", ""},
        {"<py=zhong4>重</py>", "<py=zhong4>重</py>", ""},
        {"齄", "渣", ""},
        {"○", "零", ""},
        {"￥100", "\\dig=digital\\100元", ""},
        {"￥100美元", "\\dig=digital\\100美元", ""},
        {"A4-5", "A4 5", ""},
        {"3--4", "3 4", ""},
        {"比赛中国-巴西", "比赛中国对巴西", ""},
        {"(010)12345678", "\\dig=telegram\\010\\dig=telegram\\12345678", ""},
        {"(a)", "|a|", ""},
        {"+86-10", "\\dig=telegram\\86 10", ""},
        {"Ｘ", "*", ""},
        {"1=2Ｘ3", "1等于2乘以3", ""},
        {"x@y", "x@y", ""},
        {"1@", "1艾特", ""},
    };
    for (const auto& c : cases) {
        handle->text_kind = c.text_kind;
        handle->read_punctuation = static_cast<uint8_t>(c.read_punctuation);
        std::string rest;
        EXPECT_EQ(run(c.source, &rest), c.expected) << c.source;
        EXPECT_EQ(rest, c.rest) << c.source;
    }
}

// GBK bytes laid out by hand: the second byte of a double-byte character may be an ASCII
// letter (0xAD 0x69 is one character; 0x69 is "i"), which must not count as a letter
// before "@" or as part of the next word.
TEST_F(Normalize, AtAfterDoubleByteCharacterWithLetterSecondByte) {
    struct bytes_case {
        const char* source;
        const char* expected;
    };
    const bytes_case cases[] = {
        {"\xAD\x69@b", "\xAD\x69\xB0\xAC\xCC\xD8" "b"},  // the character, "艾特", "b"
        {"i@b", "i@b"},                                   // a real letter before it: copied
        {"\xAD\x69i@b", "\xAD\x69i@b"},
        {"\xB0\xA1@", "\xB0\xA1\xB0\xAC\xCC\xD8"},
    };
    for (const auto& c : cases) {
        std::vector<char> target(kNormalizeTargetSize, '\0');
        const char* next = TextNormalize(handle, c.source, target.data(), target.size());
        ASSERT_NE(next, nullptr) << c.source;
        EXPECT_STREQ(target.data(), c.expected) << utf8(c.source);
        EXPECT_STREQ(next, "") << utf8(c.source);
    }
}

// The second byte of a double-byte character may be an ASCII letter or "|" (說 is D5 66,
// "f"; 亅 is 81 7C, "|"): the steps that look at what was written last must see the whole
// character, as they do for 说 (CB B5).
TEST_F(Normalize, LastWrittenCharacterIsReadWhole) {
    const std::vector<norm_case> cases = {
        {"說.好", "說#好", ""},         // a point between two Chinese characters
        {"說.x", "說", "x"},            // ends the sentence
        {"说.x", "说", "x"},
        {"說4-5", "說4-5", ""},         // digits after a letter ("A4-5") are not
        {"A4-5", "A4 5", ""},
        {"說+1", "說+1", ""},           // after a Chinese character a digit next keeps "+"
        {"说+1", "说+1", ""},
        {"說12/34", "說12/34", ""},     // no letter before the digits
        {"亅10-20%", "亅百分之10到百分之20", ""},
    };
    for (const auto& c : cases) {
        std::string rest;
        EXPECT_EQ(run(c.source, &rest), c.expected) << c.source;
        EXPECT_EQ(rest, c.rest) << c.source;
    }
}

TEST_F(Normalize, LineBreakWithoutReturnIsEndIsDropped) {
    SetReturnIsEndCHS(handle, 0);
    std::string rest;
    EXPECT_EQ(run("你好\n再见", &rest), "你好再见");
    EXPECT_EQ(rest, "");
}

TEST_F(Normalize, CutsAfterAtMost254SourceBytes) {
    const std::string text(300, '1');
    std::string rest;
    EXPECT_EQ(run(text, &rest), std::string(254, '1'));
    EXPECT_EQ(rest.size(), 46u);
}

TEST_F(Normalize, SmallTargetEndsTheSentenceWhereRoomRunsOut) {
    // Each "=" becomes two characters (four bytes); ten bytes hold two of them.
    std::string rest;
    EXPECT_EQ(run("=====", &rest, 10), "等于等于");
    EXPECT_EQ(rest, "===");
    const std::string big = "①①①①";
    EXPECT_EQ(run(big, &rest, 4), "一|");
    EXPECT_EQ(rest, "①①①");
}

// Steps that rewrite the number already written ("%", a fraction) must leave the target as
// it was when their output does not fit: no digits lost, no half character at the end.
TEST_F(Normalize, SmallTargetKeepsTheNumberARewritingStepWouldMove) {
    const struct {
        std::string source;
        size_t capacity;
        std::string expected, rest;
    } cases[] = {
        {"好5%", 6, "好5", "%"},          // "好百分之5" needs 10 bytes
        {"好1-2%", 10, "好1-2", "%"},     // "好百分之1到百分之2" needs 22
        {"好1/2", 12, "好1", "/2"},       // the fraction needs 34
    };
    for (const auto& c : cases) {
        // Compared as GBK bytes: a cut character would not convert.
        const std::string source = gbk(c.source);
        std::vector<char> target(c.capacity, '\0');
        const char* next = TextNormalize(handle, source.c_str(), target.data(), c.capacity);
        ASSERT_NE(next, nullptr) << c.source;
        EXPECT_EQ(std::string(target.data()), gbk(c.expected)) << c.source;
        EXPECT_EQ(std::string(next), gbk(c.rest)) << c.source;
    }
}

TEST_F(Normalize, NullArgumentsPrintAndFail) {
    char target[16];
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(TextNormalize(nullptr, "a", target), nullptr);
    EXPECT_EQ(TextNormalize(handle, nullptr, target), nullptr);
    EXPECT_EQ(TextNormalize(handle, "a", nullptr), nullptr);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "\nError! Text handle is NULL!\nError! Pointer of source text is NULL!"
              "\nError! Pointer of target text is NULL!");
}

TEST(NormalizeHelpers, IsDigitBack) {
    EXPECT_TRUE(IsDigitBack(",123"));
    EXPECT_TRUE(IsDigitBack((std::string(",") + gbk("１２") + "3").c_str()));
    EXPECT_FALSE(IsDigitBack(",12a"));
    EXPECT_FALSE(IsDigitBack(",12"));
    EXPECT_FALSE(IsDigitBack(nullptr));
}

TEST(WordDisambig, Rules) {
    struct c {
        std::string in, out;
    };
    const std::vector<c> cases = {
        {"看一看", "看&一&看"},
        {"看一看说一说", "看&一&看说一说"},
        {"每当他来", "每当 他来"},
        {"中国Vs巴西", "中国对巴西"},
        {"A Vs B", "A Vs B"},
        {"发e-mail或E-mail", "发email或email"},
        {"中过头彩", "中过 头彩"},
        {"过头彩", "过头彩"},
        {"东里", "东&里"},
        {"地下起来", "地|下起来"},
        {"拨打电话", "拨打 电话"},
        {"赛上将", "赛上 将"},
        {"上将会", "上 将会"},
        {"地点了", "地 点了"},
        {"地点在点", "地 点在点"},
        {"铺着", " 铺着"},
        {"面积3hm2", "面积3平方米"},
        {"没有规则的句子", "没有规则的句子"},
    };
    for (const auto& k : cases) {
        std::string s = gbk(k.in);
        EXPECT_EQ(TextWordDisambig(s), 1);
        EXPECT_EQ(utf8(s), k.out) << k.in;
    }
}

// GBK bytes laid out by hand: a word's bytes that straddle two characters (the second byte
// of one and the first of the next) are no occurrence of it; changing them would cut
// characters or drop text.
TEST(WordDisambig, BytesAcrossCharactersAreNoWord) {
    const char* const cases[] = {
        "\xB0\xC6\xCC\xD7\xC5\xB0",          // B0C6 CCD7 C5B0: "铺着"
        "\x81\x68m2",                        // 8168 "m2": "hm2"
        "\x81\x65-mail",                     // 8165 "-mail": "e-mail"
        "\xD6\xD0\x81Vs\xB9\xFA",            // 中 8156 "s" 国: "Vs"
        "\xB0\xB0\xB0\xD2\xBB\xB0\xB0\xB0",  // B0B0 B0D2 BBB0 B0B0: "一", same around
    };
    for (const char* c : cases) {
        std::string s = c;
        EXPECT_EQ(TextWordDisambig(s), 1);
        EXPECT_EQ(s, std::string(c));
    }
}

TEST(WordDisambig, BoundedBuffer) {
    std::string g = gbk("看一看");
    char buffer[16] = {};
    std::memcpy(buffer, g.c_str(), g.size() + 1);
    EXPECT_EQ(TextWordDisambig(buffer, sizeof buffer), 1);
    EXPECT_EQ(utf8(buffer), "看&一&看");
    char tight[7] = {};
    std::memcpy(tight, g.c_str(), g.size() + 1);
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(TextWordDisambig(tight, sizeof tight), 0);
    ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(std::string(tight), g);
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(TextWordDisambig(nullptr, 4), 0);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "\nError! Pointer of source text is NULL!");
}

}  // namespace

namespace {

TEST(NormalizeSteps, GuardedEntriesCheckEveryPointer) {
    TTEXTHANDLECHS* handle = TextInitialCHS(nullptr, 0);
    const std::string text = "a=3" + gbk("Ｘ") + "2";
    const char* cur = text.c_str() + 3;
    std::string target = "a等于3";
    target = gbk(target);
    uint8_t stop = 0;
    ASSERT_EQ(ProcessChahaoCHN(handle, text.c_str(), &cur, &target, &stop), 1);
    EXPECT_EQ(utf8(target), "a等于3乘以");  // formula mode: "=" before the clause end
    EXPECT_EQ(cur, text.c_str() + 5);

    const std::string pct = "50%";
    cur = pct.c_str() + 2;
    target = "50";
    ASSERT_EQ(ProcessPresentage(handle, pct.c_str(), &cur, &target, &stop), 1);
    EXPECT_EQ(utf8(target), "百分之50");

    const std::string end = "ab.";
    cur = end.c_str() + 2;
    target = "ab";
    ASSERT_EQ(ProcessPointENG(handle, end.c_str(), &cur, &target, &stop), 1);
    EXPECT_EQ(stop, 1);

    const std::string minus = gbk("－") + "5";
    cur = minus.c_str();
    target.clear();
    stop = 0;
    ASSERT_EQ(ProcessMinus(handle, minus.c_str(), &cur, &target, &stop), 1);
    EXPECT_EQ(target, "-");
    EXPECT_EQ(cur, minus.c_str() + 2);

    // A character that is no operator is copied whole, both bytes of a double-byte one.
    const std::string other = gbk("中") + "1";
    for (size_t at : {size_t{0}, size_t{2}}) {
        cur = other.c_str() + at;
        target = "x";
        ASSERT_EQ(ProcessOperatorCHN(handle, other.c_str(), &cur, &target, &stop), 1);
        EXPECT_EQ(target, "x" + other.substr(at, at == 0 ? 2 : 1));
        EXPECT_EQ(cur, other.c_str() + (at == 0 ? 2 : 3));
    }

    ::testing::internal::CaptureStdout();
    EXPECT_EQ(ProcessOperatorCHN(handle, nullptr, &cur, &target, &stop), 0);
    EXPECT_EQ(ProcessOperatorCHN(handle, minus.c_str(), &cur, nullptr, &stop), 0);
    EXPECT_EQ(ProcessOperatorCHN(handle, minus.c_str(), &cur, &target, nullptr), 0);
    EXPECT_EQ(ProcessOperatorCHN(handle, minus.c_str(), nullptr, &target, &stop), 0);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "\nError! Pointer of source text is NULL!\nError! Pointer of target string is NULL!"
              "\nError! Pointer of stop-flag is NULL!"
              "\nError! pointer of pointer of current character to be processed is NULL!");
    TextFreeCHS(handle);
}

}  // namespace

namespace {

// Whole GBK: every byte of 0x80 or more starts a character with a second byte.
bool whole_gbk(const std::string& s) {
    for (size_t i = 0; i < s.size(); ++i) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) continue;
        if (c == 0x80 || c == 0xFF || i + 1 == s.size()) return false;
        const auto t = static_cast<unsigned char>(s[++i]);
        if (t < 0x40 || t == 0x7F || t == 0xFF) return false;
    }
    return true;
}

// The characters whose first byte is 0x81 to 0x9B, which no rule reads or writes.
std::string untouched(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c < 0x80 || i + 1 == s.size()) continue;
        if (c <= 0x9B) out.append(s, i, 2);
        ++i;
    }
    return out;
}

std::string random_character(std::mt19937& rng, unsigned first_low, unsigned first_high) {
    std::string c(1, static_cast<char>(first_low + rng() % (first_high - first_low + 1)));
    unsigned second = 0x40 + rng() % 0xBF;  // 0x40 to 0xFE: may be an ASCII letter or sign
    if (second == 0x7F) second = 0x80;
    return c + static_cast<char>(second);
}

// Random texts of table characters, signs, digits and double-byte characters whose second
// byte may be ASCII, normalised sentence by sentence into roomy and tight targets: every
// sentence is whole GBK, every returned position is a character start, and the characters
// no rule touches come out once each and in order.
TEST(NormalizeRandom, TextsStayWholeGbkAndKeepTheirCharacters) {
    std::vector<std::string> pieces;
    for (const char* u : {"。", "；", "：", "、", "，", "％", "～", "＋", "－", "＝", "×", "／", "±", "·", "—",
                          "…", "“", "”", "（", "）", "《", "》", "＃", "☆", "○", "①", "⒚", "￥", "０", "９",
                          "．", "Ａ", "Ｘ", "比赛", "中国", "键", "个", "元"})
        pieces.push_back(gbk(u));
    for (const char* a : {"0", "1", "2", "5", "9", ".", ",", "-", "+", "/", "%", "(", ")", ":", "<", ">",
                          "=", "@", "|", "\"", "'", " ", "\t", "\n", "!", "x", "A", "www", "\\", "5%",
                          "1-2%", "1/2", "(010)"})
        pieces.push_back(a);
    std::mt19937 rng(12345);
    TTEXTHANDLECHS* handle = TextInitialCHS(nullptr, 0);
    for (int n = 0; n < 6000; ++n) {
        std::string text;
        const int count = static_cast<int>(rng() % (n % 25 == 0 ? 300 : 30)) + 1;
        for (int k = 0; k < count; ++k) {
            const unsigned r = rng() % 10;
            if (r < 6) text += pieces[rng() % pieces.size()];
            else if (r < 9) text += random_character(rng, 0x81, 0x9B);
            else text += static_cast<char>('0' + rng() % 10);
        }
        handle->return_is_end = static_cast<uint8_t>(rng() % 2);
        handle->read_punctuation = static_cast<uint8_t>(rng() % 2);
        const size_t capacity = rng() % 3 == 0 ? 16 + rng() % 64 : kNormalizeTargetSize;
        std::vector<char> target(capacity);
        std::string all;
        const char* p = text.c_str();
        while (*p != '\0') {
            std::fill(target.begin(), target.end(), '\0');
            const char* next = TextNormalize(handle, p, target.data(), capacity);
            ASSERT_NE(next, nullptr);
            ASSERT_GE(next, p);
            ASSERT_LE(next, text.c_str() + text.size());
            const std::string sentence = target.data();
            ASSERT_TRUE(whole_gbk(sentence)) << n;
            const char* q = text.c_str();
            while (q < next) q += static_cast<unsigned char>(*q) >= 0x80 && q[1] != '\0' ? 2 : 1;
            ASSERT_EQ(q, next) << n;
            all += sentence;
            if (next == p) break;  // the next character's output alone does not fit
            p = next;
        }
        if (*p == '\0') {
            EXPECT_EQ(untouched(all), untouched(text)) << n;
        }
    }
    TextFreeCHS(handle);
}

// Random texts built from the bytes of the words the rules look for, so that a word's bytes
// often straddle two characters: every rewritten sentence is whole GBK and the characters
// no rule touches stay.
TEST(WordDisambigRandom, TextsStayWholeGbkAndKeepTheirCharacters) {
    // Every byte of these words is 0x81 to 0xFE and can stand first or second in a character.
    const std::string bytes = gbk("一没不里过头当整地门将铺着地点打电话想不到北京");
    const std::string ascii = "Vshme-ail2 E";
    std::mt19937 rng(54321);
    for (int n = 0; n < 20000; ++n) {
        std::string text;
        const int count = static_cast<int>(rng() % 12) + 1;
        for (int k = 0; k < count; ++k) {
            const unsigned r = rng() % 5;
            const char word_byte = bytes[rng() % bytes.size()];
            if (r == 0) {
                text += ascii[rng() % ascii.size()];
            } else if (r == 1) {
                text += word_byte;
                text += ascii[rng() % 5];  // second byte V, s, h, m or e
            } else {
                // A character no rule touches, or one of two word bytes.
                text += r == 2 ? static_cast<char>(0x81 + rng() % 27) : bytes[rng() % bytes.size()];
                text += word_byte;
            }
        }
        std::string rewritten = text;
        ASSERT_EQ(TextWordDisambig(rewritten), 1);
        ASSERT_TRUE(whole_gbk(rewritten)) << n;
        EXPECT_EQ(untouched(rewritten), untouched(text)) << n;
    }
}

}  // namespace

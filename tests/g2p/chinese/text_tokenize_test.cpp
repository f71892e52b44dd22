/*
 * Checks the passes that turn labelled Chinese text into speakable text: grouping of digits,
 * replacement of letters and symbols, replacement of the tilde, and all of them chained in
 * TextTokenize. The passes work on GBK bytes, so the helpers convert the UTF-8 literals on the way
 * in and the results on the way out. Two of the passes are tested both in a string form and in a
 * buffer form that is told the target's size. Errors are reported by a return value of 0 and a
 * message on stdout, which is why stdout is captured around the failing calls.
 */
#include "g2p/chinese/text_tokenize.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "g2p/pinyin.h"
#include "tests/support/iconv_text.h"

namespace {

using yk_test::gbk;

std::string utf8(const std::string& text) { return yk_test::iconv_text(text, "GBK", "UTF-8"); }

// The letter tag of a run, UTF-8, from the letter readings of the common layer.
std::string letter_tag(std::string run) {
    // run is taken by value, so run.data() is a writable private copy. The EXPECT in here does not
    // end the calling test, since a helper that returns a value cannot use ASSERT.
    std::string tag;
    EXPECT_EQ(LetterToChinese(run.data(), tag), 1);
    return utf8(tag);
}

std::string post(const std::string& source_utf8) {
    std::string out;
    EXPECT_EQ(DigitalPhrasePostProcess(gbk(source_utf8).c_str(), &out), 1);
    return utf8(out);
}

TEST(DigitalPhrasePostProcess, TelegramGroups) {
    // The grouping depends on the number of digits: 11 are cut 3-4-4 with bars, 18 are cut
    // 3-3-4-4-4 with '#', and 8 or 12 go in fours with blanks. A label with no digits behind it
    // still gets its opening and closing marks, and the character that follows stays outside them.
    const std::pair<const char*, const char*> cases[] = {
        {"\\dig=telegram\\13812345678", "#\\dig=telegram\\<silratio=130>138|1234|5678#<silratio=130>"},
        {"\\dig=telegram\\110101199003071234",
         "#\\dig=telegram\\<silratio=130>110#101#1990#0307#1234##<silratio=130>"},
        {"\\dig=telegram\\110", "#\\dig=telegram\\<silratio=130>110|<silratio=130>"},
        {"\\dig=telegram\\12345678", "#\\dig=telegram\\<silratio=130>1234 5678 |<silratio=130>"},
        {"\\dig=telegram\\123456789012", "#\\dig=telegram\\<silratio=130>1234 5678 9012 #<silratio=130>"},
        {"\\dig=telegram\\号", "#\\dig=telegram\\<silratio=130>|<silratio=130>号"},
    };
    for (const auto& [source, target] : cases) EXPECT_EQ(post(source), target) << source;
}

TEST(DigitalPhrasePostProcess, YearsNumbersUnitsAndStrings) {
    // A telyear stretch stays open while a digital label follows, so in the second case the
    // closing mark comes after 5月 and not after 2011年. Between digital labels the joint depends on
    // the units: 月 before a 日 number and 点 before a 分 number take a blank, a unit followed by a
    // bare number takes a bar, and 比 is set between two bars. Backslashes that belong to no label
    // are removed, as in the last case.
    const std::pair<const char*, const char*> cases[] = {
        {"\\dig=telyear\\2011年", "#\\dig=telyear\\<silratio=130>2011年#<silratio=130>"},
        {"\\dig=telyear\\2011年\\dig=digital\\5月",
         "#\\dig=telyear\\<silratio=130>2011年|\\dig=digital\\5月#<silratio=130>"},
        {"\\dig=telyear\\2011", "#\\dig=telyear\\<silratio=130>2011#<silratio=130>"},
        {"\\dig=digital\\1 2 3个", "\\dig=digital\\123个"},                     // single blanks between digits go
        {"\\dig=digital\\1  2", "\\dig=digital\\1  2"},                          // a double blank stays
        {"\\dig=digital\\5月\\dig=digital\\1日", "\\dig=digital\\5月 \\dig=digital\\1日#<silratio=130>"},
        {"\\dig=digital\\1日\\dig=digital\\2", "\\dig=digital\\1日|\\dig=digital\\2"},
        {"\\dig=digital\\3点零5分", "\\dig=digital\\3点 零5分"},
        {"\\dig=digital\\3点\\dig=digital\\5分钟", "\\dig=digital\\3点 \\dig=digital\\5分钟#<silratio=130>"},
        {"\\dig=digital\\2小时\\dig=digital\\3", "\\dig=digital\\2小时|\\dig=digital\\3"},
        {"\\dig=digital\\3比\\dig=digital\\1", "\\dig=digital\\3|比|\\dig=digital\\1"},
        {"\\dig=digital\\3.5元", "\\dig=digital\\3.5元"},
        {"\\dig=digstr\\12/3-4x", "\\dig=digstr\\12/3-4x"},
        {"a\\b中", "ab中"},
    };
    for (const auto& [source, target] : cases) EXPECT_EQ(post(source), target) << source;
}

TEST(DigitalPhrasePostProcess, BufferFormAndNullSource) {
    std::string source = "\\dig=telegram\\110";
    // The buffer is filled with 'x', so the string comparison below also proves that the call
    // writes its own terminator.
    std::vector<char> target(64, 'x');
    ASSERT_EQ(DigitalPhrasePostProcess(source.data(), target.data(), target.size()), 1);
    EXPECT_STREQ(target.data(), "#\\dig=telegram\\<silratio=130>110|<silratio=130>");
    // The buffer form empties its source, so a caller that still needs the text has to copy it
    // first.
    EXPECT_EQ(source[0], '\0');
    ::testing::internal::CaptureStdout();
    // The target still holds the result of the first call here, so the check for an empty string
    // below shows that a refused call clears it.
    EXPECT_EQ(DigitalPhrasePostProcess(nullptr, target.data(), target.size()), 0);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "\nError! Pointer of source text is NULL!");
    EXPECT_EQ(target[0], '\0');
}

TEST(ReplaceLetterWord, LettersTagsAndLeftovers) {
    // target is a std::string because parts of it are built at run time by letter_tag; letters is
    // what the pass collects apart from the text.
    struct letter_case {
        std::string source;
        std::string target;
        const char* letters;
    };
    // '<' is read as 小于 when no '>' balances it, and as the start of a tag otherwise. If the trail
    // byte 5C of 乗 were taken for a backslash, "\乗" would count as a span and vanish, leaving only
    // 好. In the last case the blank, '#', '|' and '*' survive, while '&', ',', '.' and '!' are
    // dropped.
    const letter_case cases[] = {
        {"用IBM电脑", "用" + letter_tag("IBM") + "电脑", "IBM"},
        {"a<b", letter_tag("a") + "小于" + letter_tag("b"), "ab"},
        {"1<2", "小于", ""},                                   // digits left over are dropped
        {"<py=hao3>好</py>", "<py=hao3>好</py>", ""},          // balanced tags copied whole
        {"<a<b>c>好", "<a<b>c>好", ""},                        // nesting counted
        {"\\dig=x\\好\\", "好", ""},                        // spans between backslashes dropped, a lone one too
        // 乗 (81 5C) and 癨 (B0 5C) end in the byte of a backslash but are no backslash.
        {"\\乗好", "乗好", ""},
        {"\\x癨\\好\\y\\中", "好中", ""},
        {"好 #|*&,.!", "好 #|*", ""},
    };
    for (const auto& c : cases) {
        std::string out, letters;
        ASSERT_EQ(ReplaceLetterWord(gbk(c.source).c_str(), &out, &letters), 1) << c.source;
        EXPECT_EQ(utf8(out), c.target) << c.source;
        EXPECT_EQ(letters, c.letters) << c.source;
    }
}

TEST(ReplaceLetterWord, LongRunsAreSplitInto255Letters) {
    // 300 letters make one tag of 255 and one of 45, while the collected letters stay in one
    // piece.
    const std::string run(300, 'a');
    std::string out, letters;
    ASSERT_EQ(ReplaceLetterWord(run.c_str(), &out, &letters), 1);
    EXPECT_EQ(letters, run);
    size_t tags = 0;
    for (size_t at = out.find("<letter>"); at != std::string::npos; at = out.find("<letter>", at + 1)) ++tags;
    EXPECT_EQ(tags, 2u);
    // 诶 (DA C0) once per letter across both tags.
    size_t readings = 0;
    // The search runs over raw GBK bytes and steps two bytes after a hit, the width of one
    // character. The total of 300 is 255 + 45, so no letter is lost or read twice at the split.
    for (size_t at = out.find("\xDA\xC0"); at != std::string::npos; at = out.find("\xDA\xC0", at + 2)) ++readings;
    EXPECT_EQ(readings, 300u);
}

TEST(ReplaceLetterWord, BufferFormAppendsLettersAndRefusesOverflow) {
    std::vector<char> target(128), letters(16, '\0');
    // The letters buffer is appended to, not overwritten: 'Q' stands for what an earlier call
    // left. It therefore has to hold a valid string before the first call.
    letters[0] = 'Q';
    ASSERT_EQ(ReplaceLetterWord("AB", target.data(), letters.data(), target.size()), 1);
    EXPECT_STREQ(letters.data(), "QAB");
    std::vector<char> small(8);
    ::testing::internal::CaptureStdout();
    // A refusal must leave the caller's letters as they were, so "AB" may not be appended a second
    // time.
    EXPECT_EQ(ReplaceLetterWord("AB", small.data(), letters.data(), small.size()), 0);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "\nError! The tokenised sentence does not fit its buffer!");
    EXPECT_STREQ(letters.data(), "QAB");
    EXPECT_EQ(small[0], '\0');
}

TEST(SpecStrCovert, TildeBecomesDao) {
    // The target needs more room than the source: 到 takes two bytes in GBK, so three characters
    // become four bytes plus the NUL.
    std::string source = "1~2";
    std::vector<char> target(16);
    ASSERT_EQ(SpecStrCovert(source.data(), target.data(), target.size()), 1);
    EXPECT_EQ(utf8(target.data()), "1到2");
    EXPECT_EQ(source[0], '\0');
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(SpecStrCovert(nullptr, target.data()), 0);
    // source is an empty string by now, and the null target is still reported.
    EXPECT_EQ(SpecStrCovert(source.data(), nullptr), 0);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "\nError! Pointer of source text is NULL!\nError! Pointer of target text is NULL!");
}

TEST(TextTokenize, AllPassesOverOneSentence) {
    TTEXTHANDLECHS* handle = TextInitialCHS(nullptr, 0);
    std::string source = gbk("电话13812345678，用IBM");
    // TextTokenize is given no sizes, so the source, the target and the letters are all made
    // kSentenceBufferSize bytes long.
    source.resize(kSentenceBufferSize, '\0');
    std::vector<char> target(kSentenceBufferSize), letters(kSentenceBufferSize, '\0');
    ::testing::internal::CaptureStdout();
    ASSERT_EQ(TextTokenize(handle, source.data(), target.data(), letters.data()), 1);
    ::testing::internal::GetCapturedStdout();
    const std::string out = utf8(target.data());
    // The phone number passes through two steps: it is grouped as 138|1234|5678, then each digit
    // is replaced by its reading, with 1 read as 幺.
    EXPECT_NE(out.find("#<silratio=130>幺三八|幺二三四|五六七八#<silratio=130>"), std::string::npos) << out;
    EXPECT_NE(out.find(letter_tag("IBM")), std::string::npos) << out;
    EXPECT_EQ(out.find('\\'), std::string::npos) << out;  // no label is left
    EXPECT_STREQ(letters.data(), "IBM");
    ::testing::internal::CaptureStdout();
    // Each call has just one null argument, so the three messages show that each is checked by
    // itself.
    EXPECT_EQ(TextTokenize(nullptr, source.data(), target.data(), letters.data()), 0);
    EXPECT_EQ(TextTokenize(handle, nullptr, target.data(), letters.data()), 0);
    EXPECT_EQ(TextTokenize(handle, source.data(), nullptr, letters.data()), 0);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "\nError! Text handle is NULL!\nError! Pointer of source text is NULL!\nError! Pointer of target text "
              "is NULL!");
    TextFreeCHS(handle);
}

}  // namespace

/*
 * Checks how Chinese characters with several readings get the right one, first by rules parsed
 * from a text file, then by fixed tone rules for 一, 不 and 地. RuleFile writes a rule file,
 * InitPolyphoneRules loads it into a table shared by the whole process, and utterance builds the
 * words and syllables that PolyphoneProcess and processYiAndBu rewrite in place. Loading appends
 * to the table, so a test that loads rules clears it first. Results are read back both as pinyin
 * text and as numeric syllable codes, because a rule can change one without the other.
 */
#include "g2p/chinese/polyphone_rules.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "g2p/pinyin.h"
#include "tests/support/iconv_text.h"

namespace {

using yk_test::gbk;

// The five-line rule file, written in GBK by the test:
//   行 with bc1 银/商 -> hang2; 长 in the word 长大 -> zhang3; a second rule for 行 that
//   also holds after 银 (must lose to the first); 乐 before 器 -> yue0 (repaired to yue5);
//   a line with a reading but no condition.
const char* const kRuleLines[] = {
    "行 hang2 bc1:银/商\r",
    "长 zhang3 aw0:长大",
    "行 heng2 bc1:银",
    "乐 yue0 ac1:器",
    "好 hao4",
};

// Owns a temporary directory for as long as it lives. The loader is handed the directory, not a
// file, so the name used in write() must be the one it looks for. Until write() is called the
// directory is empty, which gives the missing-file case.
class RuleFile {
public:
    RuleFile() {
        // mkdtemp replaces the six X in the buffer itself, so it needs a writable string, and
        // pattern holds the real name afterwards. If it fails, dir stays empty and the destructor
        // has nothing to remove.
        std::string pattern = (std::filesystem::temp_directory_path() / "yk_poly_XXXXXX").string();
        if (mkdtemp(pattern.data()) != nullptr) dir = pattern;
    }
    ~RuleFile() {
        // The overload with an error code reports a failed removal without throwing, since an
        // exception leaving a destructor would end the whole test run.
        std::error_code ignored;
        if (!dir.empty()) std::filesystem::remove_all(dir, ignored);
    }
    // Replaces any earlier file, as an ofstream truncates by default. Binary mode keeps the bytes
    // as given, so the first rule line really ends in "\r\n". The stream closes on return, which
    // puts the rules on disk before the loader opens the file.
    void write(const std::vector<std::string>& lines_utf8) const {
        std::ofstream out(dir / "polyphoneRules.txt", std::ios::binary);
        for (const auto& l : lines_utf8) out << gbk(l) << "\n";
    }
    std::filesystem::path dir;
};

// An utterance of words (UTF-8, one syllable per character) with the readings given,
// their word elements and per-character records.
struct utterance {
    TTEXTHANDLECHS* handle = TextInitialCHS(nullptr, 0);
    TUTTERANCE* utt = AllocUtterance(nullptr);

    // The readings are counted through the whole utterance, not per word, so pinyin needs an entry
    // for each character of the words: {"银", "行"} takes pinyin[0] for 银 and pinyin[1] for 行.
    utterance(const std::vector<std::string>& words, const std::vector<std::string>& pinyin) {
        size_t k = 0;
        for (const auto& w : words) {
            const std::string g = gbk(w);
            TELEMENT* word = NewElement(kElementWord, g.size() + 1);
            std::strcpy(word->text, g.c_str());
            AddElementToUtterance(utt, word);
            // A Chinese character takes two bytes in GBK, so i steps by two inside the word while
            // k runs on across words. For 长大, g.size() is 4 and i takes the values 0 and 2.
            for (size_t i = 0; i + 1 < g.size(); i += 2, ++k) {
                TELEMENT* s = NewElement(kElementSyllable, 10);
                std::memcpy(s->text, g.data() + i, 2);
                s->parent = word;
                // The word points at its first syllable alone; the rest follow through the next
                // chain, and child_count says how many belong to it.
                if (i == 0) word->first_child = s;
                ++word->child_count;
                auto* a = static_cast<TSYLLABLEATTR*>(s->attributes);
                std::strcpy(a->pinyin, pinyin[k].c_str());
                a->code = static_cast<uint16_t>(GetiCodeMandarin(pinyin[k].c_str()));
                AddElementToUtterance(utt, s);
            }
        }
        handle->char_count = static_cast<uint16_t>(k);
        // Zeroed records mean that no character starts out tagged. There must be as many as
        // char_count says, and they come from calloc because one test below releases them with
        // std::free.
        handle->chars = static_cast<TCHARINFOCHS*>(std::calloc(k, sizeof(TCHARINFOCHS)));
    }
    ~utterance() {
        FreeUtterance(utt);
        TextFreeCHS(handle);
    }
    std::vector<std::string> pinyin() const {
        std::vector<std::string> out;
        for (const TELEMENT* s = utt->syllables; s != nullptr; s = s->next)
            out.emplace_back(static_cast<const TSYLLABLEATTR*>(s->attributes)->pinyin);
        return out;
    }
    // Read separately from the pinyin, because the text does not show what a fixed rule did: with
    // variety 1, 一 before 个 gets the code of yi2 while its text still says yi1.
    std::vector<int> codes() const {
        std::vector<int> out;
        for (const TELEMENT* s = utt->syllables; s != nullptr; s = s->next)
            out.push_back(static_cast<const TSYLLABLEATTR*>(s->attributes)->code);
        return out;
    }
};

using strings = std::vector<std::string>;

class PolyphoneRulesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Rules left by another test would stand ahead of these for the same character, and the
        // first rule that holds wins.
        clearPolyphoneRules();
        file.write(std::vector<std::string>(std::begin(kRuleLines), std::end(kRuleLines)));
        // A fatal failure here makes GoogleTest skip the test body, so no test runs against a
        // table that did not load.
        ASSERT_EQ(InitPolyphoneRules(file.dir.c_str()), 1);
    }
    void TearDown() override { clearPolyphoneRules(); }
    RuleFile file;
};

// The table is keyed by the GBK bytes of the character, and the rules of one character stay in
// file order, which is what puts hang2 ahead of heng2.
TEST_F(PolyphoneRulesTest, FileReadsIntoRulesPerCharacter) {
    const auto rules = PolyphoneRules();
    ASSERT_EQ(rules->size(), 3u);  // 好 has no condition and gives no rule
    const auto& hang = rules->at(gbk("行"));
    ASSERT_EQ(hang.size(), 2u);
    EXPECT_EQ(hang[0].pinyin, "hang2");  // the "\r" is gone
    ASSERT_EQ(hang[0].conditions.size(), 1u);
    EXPECT_EQ(hang[0].conditions[0].type, PhoneticRule::kBeforeChar);
    EXPECT_EQ(hang[0].conditions[0].distance, 1);
    // The rule line ends in 银/商 and a carriage return, so one left in place would show up here as
    // part of the last value.
    EXPECT_EQ(hang[0].conditions[0].values, (std::set<std::string>{gbk("银"), gbk("商")}));
    EXPECT_EQ(hang[1].pinyin, "heng2");
    EXPECT_EQ(rules->at(gbk("长"))[0].conditions[0].type, PhoneticRule::kAfterWord);
}

TEST_F(PolyphoneRulesTest, RulesChooseReadings) {
    struct rule_case {
        const char* name;
        strings words, before, after;
    };
    // A bc1 condition looks at the previous character across word borders: 银|行 as two words
    // matches just as 商行 does as one. An aw0 condition depends on the segmentation instead, so 长大
    // as one word gives zhang3 while 长|大 keeps chang2.
    const rule_case cases[] = {
        {"bc1 first value", {"银", "行"}, {"yin2", "xing2"}, {"yin2", "hang2"}},  // first rule wins over heng2
        {"bc1 second value", {"商行"}, {"shang1", "xing2"}, {"shang1", "hang2"}},
        {"bc1 other character", {"步行"}, {"bu4", "xing2"}, {"bu4", "xing2"}},
        {"bc1 at the sentence start", {"行"}, {"xing2"}, {"xing2"}},
        {"aw0 in its word", {"长大"}, {"chang2", "da4"}, {"zhang3", "da4"}},
        {"aw0 in another word", {"长", "大"}, {"chang2", "da4"}, {"chang2", "da4"}},
        {"reading ending in 0", {"乐器"}, {"le4", "qi4"}, {"yue5", "qi4"}},
        {"condition-less line", {"好", "人"}, {"hao3", "ren2"}, {"hao3", "ren2"}},
    };
    for (const auto& c : cases) {
        utterance u(c.words, c.before);
        ASSERT_EQ(PolyphoneProcess(u.handle, u.utt), 1) << c.name;
        EXPECT_EQ(u.pinyin(), c.after) << c.name;
        std::vector<int> codes;
        // The expected codes come from the expected pinyin, so text and code must have changed
        // together. For 乐器 that means the code of yue5, not of the yue0 written in the rule.
        for (const auto& p : c.after) codes.push_back(GetiCodeMandarin(p.c_str()));
        EXPECT_EQ(u.codes(), codes) << c.name;
    }
}

TEST_F(PolyphoneRulesTest, TaggedCharacterIsNeverChanged) {
    utterance u({"银行"}, {"yin2", "xing2"});
    // Records are indexed by character, so 1 is 行. Without the tag the bc1 rule would turn it into
    // hang2.
    u.handle->chars[1].tagged = 1;
    ASSERT_EQ(PolyphoneProcess(u.handle, u.utt), 1);
    EXPECT_EQ(u.pinyin(), (strings{"yin2", "xing2"}));
}

TEST_F(PolyphoneRulesTest, CantoneseVarietyRunsOnlyTheFixedRules) {
    // Each word here would change under another variety or rule: 银行 matches the bc1 rule and le0
    // ends in the 0 that is otherwise repaired to 5. Their staying as they are shows that these
    // steps were skipped.
    utterance u({"银行", "一", "个", "乐"}, {"yin2", "xing2", "yi1", "ge4", "le0"});
    u.handle->variety = 1;
    ASSERT_EQ(PolyphoneProcess(u.handle, u.utt), 1);
    EXPECT_EQ(u.pinyin(), (strings{"yin2", "xing2", "yi1", "ge4", "le0"}));  // no rule, no repair
    EXPECT_EQ(u.codes()[2], GetiCodeMandarin("yi2"));                      // the code of 一 changed
}

TEST_F(PolyphoneRulesTest, ArgumentsAndMissingRecords) {
    utterance u({"行"}, {"xing2"});
    EXPECT_EQ(PolyphoneProcess(nullptr, u.utt), 0);
    EXPECT_EQ(PolyphoneProcess(u.handle, nullptr), 0);
    std::free(u.handle->chars);
    // char_count still says 1, so the null pointer alone has to make both calls return 0.
    u.handle->chars = nullptr;
    EXPECT_EQ(PolyphoneProcess(u.handle, u.utt), 0);
    EXPECT_EQ(processYiAndBu(u.handle, u.utt), 0);
}

TEST(PolyphoneRuleFile, MissingFileLoadsNothingAndLoadingTwiceAppends) {
    clearPolyphoneRules();
    RuleFile file;
    // The directory exists but holds no rule file yet.
    EXPECT_EQ(InitPolyphoneRules(file.dir.c_str()), 0);
    EXPECT_EQ(InitPolyphoneRules(nullptr), 0);
    EXPECT_TRUE(PolyphoneRules()->empty());
    file.write({"行 hang2 bc1:银"});
    ASSERT_EQ(InitPolyphoneRules(file.dir.c_str()), 1);
    ASSERT_EQ(InitPolyphoneRules(file.dir.c_str()), 1);
    // The same line loaded twice gives two equal rules, as nothing removes duplicates.
    EXPECT_EQ(PolyphoneRules()->at(gbk("行")).size(), 2u);
    clearPolyphoneRules();
    EXPECT_TRUE(PolyphoneRules()->empty());
}

TEST(PolyphoneRuleFile, ShortLinesAndUnusableReadingsGiveNoRule) {
    clearPolyphoneRules();
    RuleFile file;
    file.write({"行 a", "行 zzz9 bc1:银", "行 hangzhou1 bc1:银"});
    ::testing::internal::CaptureStdout();
    // Unusable lines do not fail the load, which still returns 1. Three lines give two messages,
    // so one of them is dropped in silence.
    ASSERT_EQ(InitPolyphoneRules(file.dir.c_str()), 1);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "err in read polyphone rules!!\nerr in read polyphone rules!!\n");
    EXPECT_TRUE(PolyphoneRules()->empty());
}

TEST(PhoneticRule, MalformedConditions) {
    struct condition_case {
        const char* text;
        size_t conditions;  // kept
        int messages;
    };
    const condition_case cases[] = {
        {"hang2 bc1", 0, 1},                  // no ":"
        {"hang2 bc1:", 0, 1},                 // empty value list
        {"hang2 bc:A", 0, 1},                 // key of two bytes
        {"hang2 bx1:A ac1:B", 0, 1},          // bad second letter ends the line
        {"hang2 ac1:B bx1:A ac2:C", 1, 1},    // ... keeping what came before
        {"hang2 bc21:A ac1:B", 1, 1},         // distance above 20 skipped, next read
        {"hang2 bc-1:A", 0, 1},               // negative distance
        {"hang2 bc20:A", 1, 0},
        {"hang2 zz3:A", 1, 0},                // another first letter: kept, never holds
        {"hang2   bc1:A//B   ac1:C", 2, 0},   // runs of blanks and empty values dropped
    };
    for (const auto& c : cases) {
        ::testing::internal::CaptureStdout();
        // The constructor takes a rule line without its leading character and does all the
        // parsing, so the capture has to surround it for each row.
        PhoneticRule rule(c.text);
        const std::string out = ::testing::internal::GetCapturedStdout();
        // The reading is kept whatever happens to the conditions behind it.
        EXPECT_EQ(rule.pinyin, "hang2") << c.text;
        EXPECT_EQ(rule.conditions.size(), c.conditions) << c.text;
        std::string expected;
        for (int i = 0; i < c.messages; ++i) expected += "err in read polyphone rules!!\n";
        EXPECT_EQ(out, expected) << c.text;
    }
    // The key bcx has the three bytes that the rejected bc lacks, so it is accepted although its
    // distance is no number.
    PhoneticRule odd("hang2 zz3:A bcx:B/C//");
    ASSERT_EQ(odd.conditions.size(), 2u);
    EXPECT_EQ(odd.conditions[0].type, PhoneticRule::kNeverHolds);
    EXPECT_EQ(odd.conditions[0].distance, 3);
    EXPECT_EQ(odd.conditions[1].type, PhoneticRule::kBeforeChar);
    EXPECT_EQ(odd.conditions[1].distance, 0);  // no digits read as 0
    EXPECT_EQ(odd.conditions[1].values, (std::set<std::string>{"B", "C"}));
}

TEST(PolyphoneNeverHolds, ConditionOfAnotherKindBlocksItsRule) {
    clearPolyphoneRules();
    RuleFile file;
    // A rule needs all its conditions. 银 does stand before 行, so bc1 alone would give hang2, but
    // zz0 cannot hold and blocks the rule.
    file.write({"行 hang2 zz0:行 bc1:银"});
    ASSERT_EQ(InitPolyphoneRules(file.dir.c_str()), 1);
    utterance u({"银行"}, {"yin2", "xing2"});
    ASSERT_EQ(PolyphoneProcess(u.handle, u.utt), 1);
    EXPECT_EQ(u.pinyin(), (strings{"yin2", "xing2"}));
    clearPolyphoneRules();
}

TEST(Split, PiecesBetweenDelimiters) {
    EXPECT_EQ(split("", "/"), strings{});
    EXPECT_EQ(split("//a//b/", "/"), (strings{"a", "b"}));
    // The second argument is a set of single characters, not one separator string: a blank or a
    // colon each end a piece.
    EXPECT_EQ(split("a b:c", " :"), (strings{"a", "b", "c"}));
}

// The fixed rules; readings as the codes stand afterwards.
TEST(ProcessYiAndBu, FixedToneRules) {
    struct fixed_case {
        const char* name;
        strings words, before, after_codes;
        int punctuation_after = -1;  // syllable followed by punctuation
    };
    // The order of the checks shows in 看一看. Its 一 is followed by punctuation, which in the row
    // above keeps yi1, yet it becomes yi5, so equal neighbours are tested before punctuation. They
    // also outrank the fourth tone of the next 看, which would give yi2. For 地 both sides count: it
    // must be a word of its own, and 慢慢悠悠 before it is long enough while 慢慢 is not.
    const fixed_case cases[] = {
        {"yi before tone 4", {"一", "个"}, {"yi1", "ge4"}, {"yi2", "ge4"}},
        {"yi before tone 1", {"一", "天"}, {"yi1", "tian1"}, {"yi4", "tian1"}},
        {"yi before tone 5", {"一", "的"}, {"yi1", "de5"}, {"yi1", "de5"}},
        {"yi last", {"第", "一"}, {"di4", "yi1"}, {"di4", "yi1"}},
        {"yi before punctuation", {"一", "个"}, {"yi1", "ge4"}, {"yi1", "ge4"}, 0},
        {"yi between equals", {"看", "一", "看"}, {"kan4", "yi1", "kan4"}, {"kan4", "yi5", "kan4"}, 1},
        {"bu before tone 4", {"不", "是"}, {"bu4", "shi4"}, {"bu2", "shi4"}},
        {"bu before tone 2", {"不", "行"}, {"bu4", "xing2"}, {"bu4", "xing2"}},
        {"bu neutral", {"不", "是"}, {"bu5", "shi4"}, {"bu5", "shi4"}},
        {"bu before punctuation", {"不", "是"}, {"bu4", "shi4"}, {"bu4", "shi4"}, 0},
        {"de after a long word", {"慢慢悠悠", "地"}, {"man4", "man4", "you1", "you1", "di4"},
         {"man4", "man4", "you1", "you1", "de5"}},
        {"de after a short word", {"慢慢", "地"}, {"man4", "man4", "di4"}, {"man4", "man4", "di4"}},
        {"de inside a word", {"慢慢悠悠", "地方"}, {"man4", "man4", "you1", "you1", "di4", "fang1"},
         {"man4", "man4", "you1", "you1", "di4", "fang1"}},
    };
    for (const auto& c : cases) {
        utterance u(c.words, c.before);
        if (c.punctuation_after >= 0) {
            TELEMENT* s = u.utt->syllables;
            for (int k = 0; k < c.punctuation_after; ++k) s = s->next;
            // The mark belongs to the syllable it follows, so index 0 puts it between 一 and 个.
            static_cast<TSYLLABLEATTR*>(s->attributes)->first_punctuation = 4;
        }
        ASSERT_EQ(processYiAndBu(u.handle, u.utt), 1) << c.name;
        std::vector<int> codes;
        for (const auto& p : c.after_codes) codes.push_back(GetiCodeMandarin(p.c_str()));
        EXPECT_EQ(u.codes(), codes) << c.name;
    }
}

// 一 of a weekday keeps yī whatever follows (星期一早上 xīngqīyī zǎoshang, 周一上午, 礼拜|一下午, 每周一 "every Monday"); a
// count keeps the sandhi (每周一次 yí cì, 周|一次, 一星期|一次, 每周一|节课, 学期|一开始, 这周|一直). Readings from the
// Xiandai Hanyu Cidian.
TEST(ProcessYiAndBu, WeekdayKeepsFirstTone) {
    struct weekday_case {
        strings words, before, after;
    };
    // The word borders alone do not settle the reading. 每周一 keeps yi1 before 上午 but takes yi4
    // before 节课, so what follows decides. In 一周一次 the two 一 differ: the first stands before a
    // first tone and gives yi4, the second before a fourth tone and gives yi2.
    const weekday_case cases[] = {
        {{"星期一", "早上"}, {"xing1", "qi1", "yi1", "zao3", "shang5"}, {"xing1", "qi1", "yi1", "zao3", "shang5"}},
        {{"星期一早上"}, {"xing1", "qi1", "yi1", "zao3", "shang5"}, {"xing1", "qi1", "yi1", "zao3", "shang5"}},
        {{"周一上午"}, {"zhou1", "yi1", "shang4", "wu3"}, {"zhou1", "yi1", "shang4", "wu3"}},
        {{"礼拜", "一下午"}, {"li3", "bai4", "yi1", "xia4", "wu3"}, {"li3", "bai4", "yi1", "xia4", "wu3"}},
        {{"礼拜一", "我们"}, {"li3", "bai4", "yi1", "wo3", "men5"}, {"li3", "bai4", "yi1", "wo3", "men5"}},
        {{"每周一", "上午"}, {"mei3", "zhou1", "yi1", "shang4", "wu3"}, {"mei3", "zhou1", "yi1", "shang4", "wu3"}},
        {{"下周一", "我们"}, {"xia4", "zhou1", "yi1", "wo3", "men5"}, {"xia4", "zhou1", "yi1", "wo3", "men5"}},
        // Guards: counts.
        {{"每周一次"}, {"mei3", "zhou1", "yi1", "ci4"}, {"mei3", "zhou1", "yi2", "ci4"}},
        {{"一周一次"}, {"yi1", "zhou1", "yi1", "ci4"}, {"yi4", "zhou1", "yi2", "ci4"}},
        {{"周", "一次"}, {"zhou1", "yi1", "ci4"}, {"zhou1", "yi2", "ci4"}},
        {{"每周一", "节课"}, {"mei3", "zhou1", "yi1", "jie2", "ke4"}, {"mei3", "zhou1", "yi4", "jie2", "ke4"}},
        {{"这星期", "一个人"}, {"zhe4", "xing1", "qi1", "yi1", "ge4", "ren2"},
         {"zhe4", "xing1", "qi1", "yi2", "ge4", "ren2"}},
        {{"一星期", "一次"}, {"yi1", "xing1", "qi1", "yi1", "ci4"}, {"yi4", "xing1", "qi1", "yi2", "ci4"}},
        {{"学期", "一开始"}, {"xue2", "qi1", "yi1", "kai1", "shi3"}, {"xue2", "qi1", "yi4", "kai1", "shi3"}},
        {{"这个星期", "一直"}, {"zhe4", "ge4", "xing1", "qi1", "yi1", "zhi2"},
         {"zhe4", "ge4", "xing1", "qi1", "yi4", "zhi2"}},
        {{"这周", "一直"}, {"zhe4", "zhou1", "yi1", "zhi2"}, {"zhe4", "zhou1", "yi4", "zhi2"}},
    };
    for (const auto& c : cases) {
        utterance u(c.words, c.before);
        ASSERT_EQ(processYiAndBu(u.handle, u.utt), 1);
        std::vector<int> codes;
        for (const auto& p : c.after) codes.push_back(GetiCodeMandarin(p.c_str()));
        std::string text;
        // The bars show in a failure message how the sentence was split, as in 礼拜|一下午|.
        for (const auto& w : c.words) text += w + "|";
        EXPECT_EQ(u.codes(), codes) << text;
    }
}

TEST(ProcessYiAndBu, TaggedAndUnknownCodesStay) {
    utterance u({"一", "个", "不", "是"}, {"yi1", "ge4", "bu4", "shi4"});
    u.handle->chars[0].tagged = 1;
    TELEMENT* bu = u.utt->syllables->next->next;
    // Before shi4 this 不 would become bu2; with a code that stands for no syllable it must be left
    // alone.
    static_cast<TSYLLABLEATTR*>(bu->attributes)->code = 0xFFFF;
    ASSERT_EQ(processYiAndBu(u.handle, u.utt), 1);
    EXPECT_EQ(u.codes(), (std::vector<int>{GetiCodeMandarin("yi1"), GetiCodeMandarin("ge4"), 0xFFFF,
                                           GetiCodeMandarin("shi4")}));
    utterance w({"一", "个"}, {"yi1", "ge4"});
    // The last digit of a code is its tone, so 4604 taken as an ordinary syllable would count as a
    // fourth tone and turn 一 into yi2. It has to be recognised as lying outside the Mandarin
    // syllables first.
    static_cast<TSYLLABLEATTR*>(w.utt->syllables->next->attributes)->code = 4604;  // a letter syllable
    ASSERT_EQ(processYiAndBu(w.handle, w.utt), 1);
    EXPECT_EQ(w.codes()[0], GetiCodeMandarin("yi1"));
}

}  // namespace

#include "g2p/chinese/text_analysis_chs.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "g2p/chinese/emorna_segment_api.h"
#include "g2p/chinese/polyphone_rules.h"
#include "g2p/chinese/text_tokenize.h"
#include "g2p/pinyin.h"
#include "tests/support/iconv_text.h"

namespace {

using yk_test::gbk;

std::string utf8(const std::string& text) { return yk_test::iconv_text(text, "GBK", "UTF-8"); }

struct syl_view {
    std::string text;  // UTF-8
    int boundary;
    bool operator==(const syl_view&) const = default;
};

class TextToUtteranceTest : public ::testing::Test {
protected:
    void TearDown() override {
        FreeUtterance(utt);
        TextFreeCHS(handle);
    }
    int run(const std::string& sentence_utf8, const std::string& letters = "") {
        return TextToUtterance(gbk(sentence_utf8).c_str(), utt, handle, letters.c_str());
    }
    std::vector<syl_view> syllables() const {
        std::vector<syl_view> out;
        for (const TELEMENT* s = utt->syllables; s != nullptr; s = s->next)
            out.push_back({utf8(s->text), static_cast<const TSYLLABLEATTR*>(s->attributes)->boundary});
        return out;
    }
    TSYLLABLEATTR* attr(int k) const {
        TELEMENT* e = utt->syllables;
        while (k-- > 0) e = e->next;
        return static_cast<TSYLLABLEATTR*>(e->attributes);
    }
    TTEXTHANDLECHS* handle = TextInitialCHS(nullptr, 0);
    TUTTERANCE* utt = AllocUtterance(nullptr);
};

using views = std::vector<syl_view>;

TEST_F(TextToUtteranceTest, ShortStarSentenceIsSaidWithoutBreaks) {
    ASSERT_EQ(run("*你好吗"), 1);
    EXPECT_EQ(syllables(), (views{{"你", 5}, {"好", 5}, {"吗", 4}}));
}

TEST_F(TextToUtteranceTest, LongStarSentenceOnlyLosesTheStar) {
    ASSERT_EQ(run("*我们今天一起去公园"), 1);  // 19 bytes with the star
    EXPECT_EQ(syllables().size(), 9u);
    EXPECT_EQ(attr(0)->boundary, 0);
    EXPECT_EQ(attr(8)->boundary, 4);
}

TEST_F(TextToUtteranceTest, SeparatorRunsTakeTheStrongestMark) {
    const std::pair<const char*, int> cases[] = {{"你& |#好", 3}, {"你& |好", 7}, {"你& 好", 6}, {"你&好", 5}, {"你好", 0}};
    for (const auto& [text, code] : cases) {
        TearDown();
        handle = TextInitialCHS(nullptr, 0);
        utt = AllocUtterance(nullptr);
        ASSERT_EQ(run(text), 1) << text;
        EXPECT_EQ(syllables(), (views{{"你", code}, {"好", 4}})) << text;
    }
}

TEST_F(TextToUtteranceTest, LevelTagsFillTheirSlots) {
    ASSERT_EQ(run("<pitchlvl=high/low>你好</pitchlvl><emphlvl=strong/odd>是的</emphlvl><durval=120/-5>对吗</durval>"), 1);
    EXPECT_EQ(attr(0)->pitch_level, 1);
    EXPECT_EQ(attr(1)->pitch_level, -1);
    EXPECT_EQ(attr(2)->emphasis, 2);
    EXPECT_EQ(attr(3)->emphasis, 0);  // "odd" is no level
    EXPECT_EQ(attr(4)->duration_value, 120);
    EXPECT_EQ(attr(5)->duration_value, 5);  // the copy keeps no "-"
}

TEST_F(TextToUtteranceTest, PunctuationBeforeAndAfterCharacters) {
    ASSERT_EQ(run("<punc=dou>你<punc=ju><punc=wen>好"), 1);
    EXPECT_EQ(handle->leading_punc_count, 1);
    EXPECT_EQ(handle->leading_punc[0], PuncCodeOfName("dou"));
    ASSERT_EQ(handle->char_count, 2);
    EXPECT_EQ(handle->chars[0].following_punc_count, 2);
    EXPECT_EQ(handle->chars[0].following_punc[0], PuncCodeOfName("ju"));
    EXPECT_EQ(handle->chars[0].following_punc[1], PuncCodeOfName("wen"));
    EXPECT_EQ(attr(0)->first_punctuation, PuncCodeOfName("ju"));
    EXPECT_EQ(attr(1)->first_punctuation, 0);
}

TEST_F(TextToUtteranceTest, UnknownOrOverlongTagNamesAreNoTags) {
    ASSERT_EQ(run("<foo=1>你</foo>好"), 1);
    EXPECT_EQ(syllables(), (views{{"你", 0}, {"好", 4}}));
    TearDown();
    handle = TextInitialCHS(nullptr, 0);
    utt = AllocUtterance(nullptr);
    ASSERT_EQ(run("<" + std::string(50, 'p') + "=x>你</py>"), 1);
    EXPECT_EQ(syllables(), (views{{"你", 4}}));
    EXPECT_EQ(handle->chars[0].tagged, 0);
}

TEST_F(TextToUtteranceTest, AsciiOnlySentenceGivesNothing) {
    EXPECT_EQ(run("hello world"), 0);
    EXPECT_EQ(run("*"), 0);
    EXPECT_EQ(run(""), 0);
    EXPECT_EQ(utt->syllable_count, 0);
    EXPECT_EQ(TextToUtterance(nullptr, utt, handle, ""), 0);
}

TEST_F(TextToUtteranceTest, WordAndPosTagsMarkTheirWords) {
    ASSERT_EQ(run("我<pos=" + std::string(30, 'n') + ">你好</pos>们<word>的</word>"), 1);
    EXPECT_EQ(syllables(), (views{{"我", 1}, {"你", -2}, {"好", 1}, {"们", 1}, {"的", 4}}));
    EXPECT_EQ(std::string(handle->chars[1].pos), std::string(23, 'n'));  // cut to the record's 23 bytes
    EXPECT_EQ(std::string(handle->chars[2].pos), std::string(23, 'n'));
}

TEST_F(TextToUtteranceTest, PinyinTagsFixReadingsWithinTheirBounds) {
    ASSERT_EQ(run("<py=hao4/zhuangzz1/xx9>好好好</py>好"), 1);
    EXPECT_EQ(handle->chars[0].tagged, 1);
    EXPECT_STREQ(handle->chars[0].pinyin, "hao4");
    EXPECT_EQ(handle->chars[0].code, GetiCodeMandarin("hao4"));
    EXPECT_EQ(handle->chars[1].tagged, 0);  // 9 bytes: ignored, the dictionary reading stays
    EXPECT_EQ(handle->chars[2].tagged, 1);  // unknown reading: kept with an unusable code
    EXPECT_EQ(handle->chars[2].code, 0xFFFF);
    EXPECT_EQ(handle->chars[3].tagged, 0);
}

TEST_F(TextToUtteranceTest, SlotsBeyondTheLimitAreDropped) {
    std::string value, content;
    for (int i = 0; i < 800; ++i) {
        value += i ? "/hao3" : "hao3";
        content += "好";
    }
    ASSERT_EQ(run("<py=" + value + ">" + content + "</py>"), 1);
    ASSERT_EQ(handle->char_count, 800);
    EXPECT_EQ(handle->chars[kTagValueSlots - 1].tagged, 1);
    EXPECT_EQ(handle->chars[kTagValueSlots].tagged, 0);
}

TEST_F(TextToUtteranceTest, PunctuationBeyondFiftyIsDropped) {
    std::string marks;
    for (int i = 0; i < 60; ++i) marks += "<punc=dou>";
    ASSERT_EQ(run(marks + "你" + marks + "好"), 1);
    EXPECT_EQ(handle->leading_punc_count, kPunctuationSlots);
    EXPECT_EQ(handle->chars[0].following_punc_count, kPunctuationSlots);
}

TEST_F(TextToUtteranceTest, LetterTagsSpellTheirLetters) {
    ASSERT_EQ(run("|<letter><py=ai4/ai2/mu4>爱皑目</py></letter>|好|<letter><py=bi1>逼</py></letter>|", "IMB"), 1);
    const char expected[] = {'I', 'M', 'M', '\0', 'B'};
    for (int k = 0; k < 5; ++k) EXPECT_EQ(attr(k)->letter, expected[k]) << k;
    EXPECT_EQ(handle->chars[0].tagged, 1);
    EXPECT_STREQ(handle->chars[1].pinyin, "ai2");
    EXPECT_EQ(handle->chars[3].tagged, 0);
}

TEST_F(TextToUtteranceTest, LetterTagWithoutItsEndIsNoTag) {
    ASSERT_EQ(run("<letter><py=ai4>爱</py>", "I"), 1);
    EXPECT_EQ(syllables(), (views{{"爱", 4}}));
    EXPECT_EQ(attr(0)->letter, '\0');
}

TEST_F(TextToUtteranceTest, IntonationAndEmotionGoToTheHandle) {
    ASSERT_EQ(run("<intonation=question>你好</intonation><emotion=angry>吗</emotion>"), 1);
    EXPECT_EQ(handle->intonation, 1);
    EXPECT_EQ(handle->emotion, 3);
    EXPECT_EQ(syllables().size(), 3u);
}

TEST(TextTokenizeBounds, SentencesThatOutgrowTheBufferFail) {
    TTEXTHANDLECHS* handle = TextInitialCHS(nullptr, 0);
    std::string text = "WWWW";
    std::vector<char> source(text.begin(), text.end()), target(32), letters(32, '\0');
    source.push_back('\0');
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(TextTokenize(handle, source.data(), target.data(), letters.data(), 32), 0);
    EXPECT_NE(::testing::internal::GetCapturedStdout().find("\nError! The tokenised sentence does not fit its buffer!"),
              std::string::npos);
    EXPECT_EQ(target[0], '\0');
    EXPECT_EQ(letters[0], '\0');
    TextFreeCHS(handle);
}

TEST(TextAnalysisCHS, ArgumentsAndShortInputs) {
    TTEXTHANDLECHS* handle = TextInitialCHS(nullptr, 0);
    TUTTERANCE* utt = AllocUtterance(nullptr);
    EXPECT_EQ(TextAnalysisCHS(handle, nullptr, utt), nullptr);
    EXPECT_EQ(TextAnalysisCHS(handle, "", utt), nullptr);
    EXPECT_EQ(TextAnalysisCHS(nullptr, "a", utt), nullptr);
    EXPECT_EQ(TextAnalysisCHS(handle, "a", nullptr), nullptr);
    const char lone[] = "\xC4";
    EXPECT_EQ(TextAnalysisCHS(handle, lone, utt), lone + 1);
    EXPECT_EQ(utt->syllable_count, 0);
    const char ascii[] = "(:;) \"\"";
    const char* next = TextAnalysisCHS(handle, ascii, utt);
    ASSERT_NE(next, nullptr);
    EXPECT_GT(next, ascii);
    EXPECT_EQ(utt->syllable_count, 0);
    FreeUtterance(utt);
    TextFreeCHS(handle);
}

// A hand-built utterance: one phrase of the words 中国 (ns) and 人 (n), with readings,
// and the boundary codes given per syllable.
struct readout_rig {
    TUTTERANCE* utt = AllocUtterance(nullptr);
    readout_rig(const std::vector<int>& boundaries) {
        TELEMENT* phrase = NewElement(kElementPhrase, 1);
        AddElementToUtterance(utt, phrase);
        const char* words[] = {"中国", "人"};
        const char* pos[] = {"ns", "n"};
        const char* pinyin[] = {"zhong1", "guo2", "ren2"};
        size_t k = 0;
        for (int w = 0; w < 2; ++w) {
            const std::string text = gbk(words[w]);
            TELEMENT* word = NewElement(kElementWord, text.size() + 1);
            std::strcpy(word->text, text.c_str());
            std::strcpy(static_cast<TWORDATTR*>(word->attributes)->pos, pos[w]);
            word->parent = phrase;
            if (w == 0) phrase->first_child = word;
            ++phrase->child_count;
            AddElementToUtterance(utt, word);
            for (size_t i = 0; i < text.size(); i += 2, ++k) {
                TELEMENT* s = NewElement(kElementSyllable, 10);
                std::memcpy(s->text, text.data() + i, 2);
                auto* a = static_cast<TSYLLABLEATTR*>(s->attributes);
                std::strcpy(a->pinyin, pinyin[k]);
                a->boundary = static_cast<int8_t>(boundaries[k]);
                s->parent = word;
                if (i == 0) word->first_child = s;
                ++word->child_count;
                AddElementToUtterance(utt, s);
            }
        }
    }
    ~readout_rig() { FreeUtterance(utt); }
};

TEST(ReadOuts, UtteranceToTextListsPhrasesWordsAndPinyin) {
    readout_rig r({0, 1, 4});
    std::string words, pinyin, third;
    ASSERT_EQ(UtteranceToText(r.utt, &words, &pinyin, &third), 1);
    EXPECT_EQ(utf8(words), "|中国(ns) 人(n)|");
    EXPECT_EQ(pinyin, "zhong1 guo2 ren2 ");
    EXPECT_EQ(third, "  ");
    EXPECT_EQ(UtteranceToText(nullptr, &words, &pinyin, &third), 0);
}

TEST(ReadOuts, Putout0MarksBoundariesAndListsWords) {
    readout_rig r({2, 3, 1});
    std::string out1, out2;
    ASSERT_EQ(putout0(r.utt, &out1, &out2), 1);
    EXPECT_EQ(utf8(out1), "中|国$人 ");
    EXPECT_EQ(utf8(out2), "中国/ns 人/n ");
    TUTTERANCE* empty = AllocUtterance(nullptr);
    EXPECT_EQ(putout0(empty, &out1, &out2), 0);
    FreeUtterance(empty);
}

TEST(ReadOuts, PrintPyPrintsEveryReading) {
    readout_rig r({0, 1, 4});
    TTEXTHANDLECHS* handle = TextInitialCHS(nullptr, 0);
    ::testing::internal::CaptureStdout();
    PrintPy(handle, r.utt);
    handle->variety = 1;
    PrintPy(handle, r.utt);
    PrintPy(nullptr, r.utt);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "zhong1 guo2 ren2 \n");
    TextFreeCHS(handle);
}

TEST(ReadOuts, SyllableCountRunsTheFrontStepsOnShortTexts) {
    TTEXTHANDLECHS* handle = TextInitialCHS(nullptr, 0);
    TUTTERANCE* utt = AllocUtterance(nullptr);
    const std::string text = gbk("你好");
    ::testing::internal::CaptureStdout();
    const char* next = TextAnalysis_SylCountCHS(handle, text.c_str(), utt);
    ::testing::internal::GetCapturedStdout();
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(*next, '\0');
    ASSERT_EQ(utt->syllable_count, 2);
    EXPECT_EQ(static_cast<const TSYLLABLEATTR*>(utt->syllables->next->attributes)->boundary, 4);
    EXPECT_EQ(static_cast<const TSYLLABLEATTR*>(utt->syllables->attributes)->code, 0);  // not segmented
    const std::string longer(256, 'a');
    EXPECT_EQ(TextAnalysis_SylCountCHS(handle, longer.c_str(), utt), nullptr);
    FreeUtterance(utt);
    TextFreeCHS(handle);
}

// The generated data of the build: word_data.dat and our polyphone rules.
class GeneratedData : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        const std::string dir = std::string(YK_TEST_BINARY_DIR) + "/g2p_data";
        ::testing::internal::CaptureStdout();
        segmenter_ok = emorna_segment_init_res(dir.c_str()) == 1;
        clearPolyphoneRules();
        rules_ok = InitPolyphoneRules(dir.c_str()) == 1;
        ::testing::internal::GetCapturedStdout();
    }
    static void TearDownTestSuite() {
        emorna_segment_uninit_res();
        clearPolyphoneRules();
    }
    void SetUp() override {
        ASSERT_TRUE(segmenter_ok) << "build the target g2p_data (word_data.dat)";
        ASSERT_TRUE(rules_ok) << "build the target g2p_data (polyphoneRules.txt)";
    }

    // Pinyin of every sentence of the text, blank-separated, sentences joined by " / ".
    static std::string pinyin_of(const std::string& text_utf8) {
        const std::string text = gbk(text_utf8);
        TTEXTHANDLECHS* handle = TextInitialCHS(nullptr, 0);
        std::string out;
        ::testing::internal::CaptureStdout();
        for (const char* p = text.c_str(); p != nullptr && *p != '\0';) {
            TUTTERANCE* utt = AllocUtterance(nullptr);
            const char* next = TextAnalysisCHS(handle, p, utt);
            for (const TELEMENT* s = utt->syllables; s != nullptr; s = s->next) {
                if (!out.empty() && out.back() != ' ') out += ' ';
                out += static_cast<const TSYLLABLEATTR*>(s->attributes)->pinyin;
            }
            FreeUtterance(utt);
            ClearTextInfoCHS(handle);
            if (next == p) break;
            p = next;
        }
        ::testing::internal::GetCapturedStdout();
        TextFreeCHS(handle);
        return out;
    }

    struct sentence {
        const char* text;
        const char* pinyin;
    };

    static bool segmenter_ok, rules_ok;
};
bool GeneratedData::segmenter_ok = false;
bool GeneratedData::rules_ok = false;

TEST_F(GeneratedData, HandWorkedPinyin) {
    const sentence cases[] = {
        {"你好", "ni2 hao3"},                   // third tone before third tone
        {"一个", "yi2 ge4"},                    // 一 before a fourth tone
        {"一天", "yi4 tian1"},                  // 一 before a first tone
        {"看一看", "kan4 yi5 kan4"},            // 一 between equal characters
        {"不是", "bu2 shi4"},                   // 不 before a fourth tone
        {"展览馆", "zhan2 lan2 guan3"},         // three third tones
        {"银行", "yin2 hang2"},
        {"行走", "xing2 zou3"},
        {"长大", "zhang3 da4"},
        {"很长", "hen3 chang2"},
        {"他在种地", "ta1 zai4 zhong4 di4"},    // a rule of our file: 种 before 地
        {"这种地方", "zhe4 zhong3 di4 fang5"},  // an earlier rule keeps 这种
        {"我还钱", "wo3 huan2 qian2"},          // 还 before 钱
        // Letters keep the letter syllables their tag gives (I, B, M); M's reading has a
        // second character without a slot, which takes its dictionary reading.
        {"IBM", "il1 bl1 ml4 mu4"},
        {"2024年", "er4 ling2 er4 si4 nian2"},  // year digits one by one
        {"我的电话是13812345678",               // telephone digits, 1 as yao, in groups 3-4-4
         "wo3 de5 dian4 hua4 shi4 yao1 san1 ba1 yao1 er4 san1 si4 wu3 liu4 qi1 ba1"},
        {"增长了50%", "zeng1 zhang3 le5 bai3 fen1 zhi1 wu3 shi2"},
        {"他有2个苹果", "ta1 you2 liang3 ge4 ping2 guo3"},  // 两 before a measure word
        {"第2名", "di4 er4 ming2"},
        {"<py=hang2>行</py>走", "hang2 zou3"},  // the tag's reading outranks the dictionary's
        {"<py=bu4>不</py>是", "bu4 shi4"},      // and no tone rule touches it
        {"<py=ni3>你</py>好", "ni3 hao3"},      // nor the third-tone rule
        // A symbol the segmenter has no word for is dropped; the tags after it still hold.
        {"┃<py=ni3>你</py>好", "ni3 hao3"},
        {"㈱┃<py=bu4>不</py>是", "bu4 shi4"},
        {"┃你好", "ni2 hao3"},
    };
    for (const auto& c : cases) EXPECT_EQ(pinyin_of(c.text), c.pinyin) << c.text;
}

// Characters the segmenter leaves alone read with their full tone (Unihan kMandarin, a
// dictionary); particles and neutral-tone words (行李, 东西) keep the neutral tone, other
// syllables inside words their full tone (姓李, 服务) in the current standard (成绩 ji4).
// Third tones before third tones are the second tones of the sandhi rule.
TEST_F(GeneratedData, LoneCharactersReadWithTheirFullTone) {
    const sentence cases[] = {
        {"李", "li3"},
        {"子", "zi3"},
        {"头", "tou2"},
        {"西", "xi1"},
        {"姐", "jie3"},
        {"的", "de5"},
        {"了", "le5"},
        {"吗", "ma5"},
        {"呢", "ne5"},
        {"吧", "ba5"},
        {"着", "zhe5"},
        {"么", "me5"},
        {"啊", "a5"},
        {"他是李老师的儿子", "ta1 shi4 li2 lao3 shi1 de5 er2 zi5"},
        {"这是我的东西", "zhe4 shi4 wo3 de5 dong1 xi5"},
        {"我的朋友", "wo3 de5 peng2 you5"},
        {"孩子们", "hai2 zi5 men5"},
        {"你好吗", "ni2 hao3 ma5"},
        {"走吧", "zou3 ba5"},
        {"他看着我", "ta1 kan4 zhe5 wo3"},
        {"我姓李", "wo3 xing4 li3"},
        {"小李的行李", "xiao2 li3 de5 xing2 li5"},
        {"他的成绩很好", "ta1 de5 cheng2 ji4 hen2 hao3"},
        {"我们在服务中心", "wo3 men5 zai4 fu2 wu4 zhong1 xin1"},
    };
    for (const auto& c : cases) EXPECT_EQ(pinyin_of(c.text), c.pinyin) << c.text;
}

// 得: dei3 where it means "must", de2 as "to obtain", de5 before a complement; 中: zhong4
// as "to hit, to be hit by", zhong1 for "middle, in". Readings from a dictionary.
TEST_F(GeneratedData, PolyphonesDeAndZhong) {
    const sentence cases[] = {
        {"我得走了", "wo2 dei2 zou3 le5"},  // three third tones in a row
        {"你得去", "ni2 dei3 qu4"},
        {"他得去", "ta1 dei3 qu4"},
        {"得赶快", "dei2 gan3 kuai4"},
        {"大家都得去", "da4 jia1 dou1 dei3 qu4"},
        {"这得看情况", "zhe4 dei3 kan4 qing2 kuang4"},
        {"他得到了", "ta1 de2 dao4 le5"},
        {"他获得了冠军", "ta1 huo4 de2 le5 guan4 jun1"},
        {"他得了冠军", "ta1 de2 le5 guan4 jun1"},
        {"他取得了胜利", "ta1 qu3 de2 le5 sheng4 li4"},
        {"不得不", "bu4 de2 bu4"},
        {"学习心得", "xue2 xi2 xin1 de2"},
        {"他跑得快", "ta1 pao3 de5 kuai4"},
        {"他跑得很快", "ta1 pao3 de5 hen3 kuai4"},
        {"他伤心得哭了", "ta1 shang1 xin1 de5 ku1 le5"},
        {"舍不得", "she3 bu4 de5"},
        {"我觉得很好", "wo3 jue2 de5 hen2 hao3"},
        {"他得过奖", "ta1 de2 guo4 jiang3"},  // 得过 before a prize or an illness: had won, had had
        {"他得过病", "ta1 de2 guo4 bing4"},
        {"他得过第一", "ta1 de2 guo4 di4 yi1"},
        {"他曾经得过金牌", "ta1 ceng2 jing1 de2 guo4 jin1 pai2"},
        {"我得过去", "wo2 dei3 guo4 qu4"},  // but "must go over"
        {"我们得过河", "wo3 men5 dei3 guo4 he2"},
        // The prize or illness after a demonstrative, a number and a measure word or an
        // adjective: had won, had had; other things after them leave "must cross".
        {"我也得过这种病", "wo2 ye3 de2 guo4 zhe4 zhong3 bing4"},
        {"他得过一次奖", "ta1 de2 guo4 yi2 ci4 jiang3"},
        {"他得过一场大病", "ta1 de2 guo4 yi4 chang2 da4 bing4"},
        {"他得过好几次奖", "ta1 de2 guo4 hao2 ji3 ci4 jiang3"},
        {"她得过很多奖", "ta1 de2 guo4 hen3 duo1 jiang3"},
        {"他得过大奖", "ta1 de2 guo4 da4 jiang3"},
        {"他得过且过", "ta1 de2 guo4 qie3 guo4"},
        {"我们得过这条河", "wo3 men5 dei3 guo4 zhe4 tiao2 he2"},
        {"我得过这座桥", "wo2 dei3 guo4 zhe4 zuo4 qiao2"},
        {"你得过这种生活", "ni2 dei3 guo4 zhe4 zhong3 sheng1 huo2"},
        {"他比得过冠军", "ta1 bi3 de5 guo4 guan4 jun1"},  // "can beat"
        {"他中奖了", "ta1 zhong4 jiang3 le5"},
        {"他中毒了", "ta1 zhong4 du2 le5"},
        {"打中了", "da3 zhong4 le5"},
        {"他射中了靶子", "ta1 she4 zhong4 le5 ba3 zi5"},
        {"我看中了这本书", "wo3 kan4 zhong4 le5 zhe4 ben3 shu1"},
        {"命中目标", "ming4 zhong4 mu4 biao1"},
        {"他考中了", "ta1 kao3 zhong4 le5"},
        {"他中选了", "ta1 zhong4 xuan3 le5"},
        {"这次他中了头奖", "zhe4 ci4 ta1 zhong4 le5 tou2 jiang3"},
        {"中国", "zhong1 guo2"},
        {"中间", "zhong1 jian1"},
        {"中心", "zhong1 xin1"},
        {"他在看中国队比赛", "ta1 zai4 kan4 zhong1 guo2 dui4 bi3 sai4"},
        {"发射中心", "fa1 she4 zhong1 xin1"},
        {"在生命中", "zai4 sheng1 ming4 zhong1"},
        {"命中注定", "ming4 zhong1 zhu4 ding4"},
        {"在高考中", "zai4 gao1 kao3 zhong1"},
        {"高中选修课", "gao1 zhong1 xuan3 xiu1 ke4"},
        {"他们从中选出", "ta1 men5 cong2 zhong1 xuan3 chu1"},
    };
    for (const auto& c : cases) EXPECT_EQ(pinyin_of(c.text), c.pinyin) << c.text;
}

// A character with two full tones on one syllable reads as its word does: 冠 guàn in 冠军
// and 夺冠 but guān in 皇冠 and 衣冠, 为 wéi in 评为 and 较为 but wèi in 为了 and 因为, 好 hào
// in 同好, 应 yìng in 应用 but yīng in 应该, 当 dàng in 勾当 but dāng in 当时.
// Readings from a dictionary, third tones before a third tone read as second.
TEST_F(GeneratedData, PolyphonesReadAsTheirWords) {
    const sentence cases[] = {
        {"他是卫冕冠军", "ta1 shi4 wei4 mian3 guan4 jun1"},
        {"我们队夺冠了", "wo3 men5 dui4 duo2 guan4 le5"},
        {"士大夫阶层", "shi4 da4 fu1 jie1 ceng2"},
        {"他被评为先进", "ta1 bei4 ping2 wei2 xian1 jin4"},
        {"我较为满意", "wo3 jiao4 wei2 man3 yi4"},
        {"他们是同好", "ta1 men5 shi4 tong2 hao4"},
        {"他很兴奋", "ta1 hen3 xing1 fen4"},
        {"应用软件", "ying4 yong4 ruan3 jian4"},
        {"他们的勾当", "ta1 men5 de5 gou4 dang4"},
        {"数码相机", "shu4 ma3 xiang4 ji1"},
        {"参与讨论", "can1 yu4 tao3 lun4"},
        {"及时处理问题", "ji2 shi2 chu2 li3 wen4 ti2"},
        {"这个要求很高", "zhe4 ge4 yao1 qiu2 hen3 gao1"},
        // The commoner tone where the word reads it.
        {"他戴着皇冠", "ta1 dai4 zhe5 huang2 guan1"},
        {"衣冠整齐", "yi1 guan1 zheng3 qi2"},
        {"为了你", "wei4 le5 ni3"},
        {"因为下雨", "yin1 wei4 xia4 yu3"},
        {"你应该去", "ni3 ying1 gai1 qu4"},
        {"当时我在家", "dang1 shi2 wo3 zai4 jia1"},
        {"教育孩子", "jiao4 yu4 hai2 zi5"},
        {"他是大夫", "ta1 shi4 dai4 fu5"},
        {"免费下载", "mian3 fei4 xia4 zai4"},
        {"在生命中", "zai4 sheng1 ming4 zhong1"},
    };
    for (const auto& c : cases) EXPECT_EQ(pinyin_of(c.text), c.pinyin) << c.text;
}

// 东西 is dōngxi "thing" where it stands as that word and dōngxī "east and west" beside
// another direction or a word of side or extent; 任务 is rèn·wu (Xiandai Hanyu Cidian).
// Traditional characters that GB text holds read alone as the current standard reads
// their simplified forms (績 jì, 跡 jì). Readings from a dictionary.
TEST_F(GeneratedData, NeutralWordsWhereTheyStandAndTraditionalCharacters) {
    const sentence cases[] = {
        {"中国东西部", "zhong1 guo2 dong1 xi1 bu4"},
        {"东西部差距", "dong1 xi1 bu4 cha1 ju4"},
        {"东西方文化交流", "dong1 xi1 fang1 wen2 hua4 jiao1 liu2"},
        {"东西方向", "dong1 xi1 fang1 xiang4"},
        {"东西两头", "dong1 xi1 liang3 tou2"},
        {"他们各奔东西", "ta1 men5 ge4 ben1 dong1 xi1"},
        {"中东西部", "zhong1 dong1 xi1 bu4"},
        {"我买了很多东西", "wo2 mai3 le5 hen3 duo1 dong1 xi5"},
        {"这个东西", "zhe4 ge4 dong1 xi5"},
        {"买东西方便", "mai3 dong1 xi5 fang1 bian4"},
        {"这东西两块钱", "zhe4 dong1 xi5 liang3 kuai4 qian2"},
        {"完成任务", "wan2 cheng2 ren4 wu5"},
        {"他的成績很好", "ta1 de5 cheng2 ji4 hen2 hao3"},
        {"古跡", "gu3 ji4"},
        {"一幀", "yi4 zhen1"},
    };
    for (const auto& c : cases) EXPECT_EQ(pinyin_of(c.text), c.pinyin) << c.text;
}

// Readings of common words that Unihan and the word readings alone get wrong: neutral-tone
// words whose character Unihan gives no neutral reading (答应 dā·ying), 华 huà of 华山 and the
// surname (huá in 中华, 豪华 before 山 too), 发 fà "hair", 只 zhī the measure word;
// traditional characters in GB text meet the words of their simplified forms (銀行 yínháng,
// 東西 dōngxi), not only their own readings one by one.
// Readings from a dictionary, third tones before a third tone read as second.
TEST_F(GeneratedData, CommonWordsAndTraditionalWords) {
    const sentence cases[] = {
        {"他答应了", "ta1 da1 ying5 le5"},
        {"我答应你", "wo3 da1 ying5 ni3"},
        {"你明白吗", "ni3 ming2 bai5 ma5"},
        {"没关系", "mei2 guan1 xi5"},
        {"我们去爬华山", "wo3 men5 qu4 pa2 hua4 shan1"},
        {"华山很险", "hua4 shan1 hen2 xian3"},
        {"在华山上", "zai4 hua4 shan1 shang4"},  // 华|山上 splits the mountain's name
        {"他姓华", "ta1 xing4 hua4"},
        {"中华民族", "zhong1 hua2 min2 zu2"},
        {"中华山河", "zhong1 hua2 shan1 he2"},
        {"豪华山庄", "hao2 hua2 shan1 zhuang1"},
        {"他去理发", "ta1 qu4 li3 fa4"},
        {"她的头发很长", "ta1 de5 tou2 fa5 hen3 chang2"},  // tóu·fa
        {"他出发了", "ta1 chu1 fa1 le5"},
        {"一只猫", "yi4 zhi1 mao1"},
        {"这只是开始", "zhe4 zhi3 shi4 kai1 shi3"},
        {"他的成績單", "ta1 de5 cheng2 ji4 dan1"},
        {"我去銀行", "wo3 qu4 yin2 hang2"},
        {"買東西", "mai3 dong1 xi5"},
        {"我的電腦", "wo3 de5 dian4 nao3"},
        {"一隻貓", "yi4 zhi1 mao1"},
        // Rare entries whose split pieces hold a slip, Taiwan's tone or another word.
        {"这房子背山面水", "zhe4 fang2 zi5 bei4 shan1 mian4 shui3"},
        {"实验室的蒸馏水器", "shi2 yan4 shi4 de5 zheng1 liu2 shui3 qi4"},
        {"他去了哈巴河县", "ta1 qu4 le5 ha1 ba1 he2 xian4"},
        {"孩子们吵吵闹闹", "hai2 zi5 men5 chao2 chao3 nao4 nao4"},
        // Texts whose readings the phrase tables tie.
        {"这是一个重大问题", "zhe4 shi4 yi2 ge4 zhong4 da4 wen4 ti2"},
        {"他长得很高", "ta1 zhang3 de5 hen3 gao1"},
        {"他很熟悉这里", "ta1 hen3 shu2 xi1 zhe4 li3"},
        {"生活中的问题", "sheng1 huo2 zhong1 de5 wen4 ti2"},
        {"我们都会去", "wo3 men5 dou1 hui4 qu4"},
        {"他穿着大衣", "ta1 chuan1 zhe5 da4 yi1"},
        // Words the word readings write with variant characters (乾淨, 爲).
        {"房间很干净", "fang2 jian1 hen3 gan1 jing4"},
        {"坚持以人为本", "jian1 chi2 yi3 ren2 wei2 ben3"},
        {"他能为中国争光", "ta1 neng2 wei4 zhong1 guo2 zheng1 guang1"},
        // Words of the second sweep of frequent words: 舒服 shū·fu, 分量 fèn·liang, 明了
        // míngliǎo, but the particle after a word ending in 明 (说明了), 哎呀 āiyā, 薄膜 bómó.
        {"他身体不舒服", "ta1 shen1 ti3 bu4 shu1 fu5"},
        {"这句话很有分量", "zhe4 ju4 hua4 hen2 you3 fen4 liang5"},
        {"内容简单明了", "nei4 rong2 jian3 dan1 ming2 liao3"},
        {"这说明了问题", "zhe4 shuo1 ming2 le5 wen4 ti2"},
        {"他证明了自己", "ta1 zheng4 ming2 le5 zi4 ji3"},
        {"他失明了", "ta1 shi1 ming2 le5"},
        {"他对此不甚明了", "ta1 dui4 ci3 bu2 shen4 ming2 liao3"},
        {"哎呀你来了", "ai1 ya1 ni3 lai2 le5"},
        {"你在干吗", "ni3 zai4 gan4 ma2"},
        {"一层塑料薄膜", "yi4 ceng2 su4 liao4 bo2 mo2"},
        // 地 the adverbial particle de after a word, di "ground, place" in words.
        {"他仔细地看着我", "ta1 zi3 xi4 de5 kan4 zhe5 wo3"},
        {"他认真地学习", "ta1 ren4 zhen1 de5 xue2 xi2"},
        {"老师耐心地告诉我们", "lao3 shi1 nai4 xin1 de5 gao4 su5 wo3 men5"},
        {"问题简单地解决了", "wen4 ti2 jian3 dan1 de5 jie3 jue2 le5"},
        {"她很认真地", "ta1 hen3 ren4 zhen1 de5"},
        {"我们终于到达了目的地", "wo3 men5 zhong1 yu2 dao4 da2 le5 mu4 di4 di4"},
        {"这是一片玉米地", "zhe4 shi4 yi2 pian4 yu4 mi3 di4"},
        {"老人倒在地上", "lao3 ren2 dao3 zai4 di4 shang4"},
        // Words of the third sweep: reduplicated words with a neutral second syllable (吵吵
        // chāo·chao), direction words of 边 and 头, the doctor 大夫 dài·fu, 倒 dǎo "to fall"
        // after a verb.
        {"你们别吵吵", "ni3 men5 bie2 chao1 chao5"},
        {"我们出去转转", "wo3 men5 chu1 qu4 zhuan4 zhuan5"},
        {"你尝尝", "ni3 chang2 chang5"},
        {"让我看看", "rang4 wo3 kan4 kan5"},
        {"你们听听", "ni3 men5 ting1 ting5"},
        {"他在外边", "ta1 zai4 wai4 bian5"},
        {"好戏还在后头", "hao3 xi4 hai2 zai4 hou4 tou5"},
        {"白大夫说", "bai2 dai4 fu5 shuo1"},
        {"他躺倒在床上", "ta1 tang2 dao3 zai4 chuang2 shang4"},
        {"他低下头", "ta1 di1 xia4 tou2"},  // guard: 低下|头
        // Words of the fourth sweep: hand-checked words in longer entries (dé "to get", 教子
        // jiàozǐ, 船只 chuánzhī, 中计 zhòngjì).
        {"心得体会", "xin1 de2 ti3 hui4"},
        {"他洋洋自得", "ta1 yang2 yang2 zi4 de2"},
        {"彼得堡", "bi3 de2 bao3"},
        {"相夫教子", "xiang1 fu1 jiao4 zi3"},
        {"过往船只", "guo4 wang3 chuan2 zhi1"},
        {"他中计了", "ta1 zhong4 ji4 le5"},
        {"我看得见", "wo3 kan4 de5 jian4"},  // guard: the particle before a complement
        // Syllables the phrase tables miss (了望 liàowàng, 爪子 zhuǎ·zi, 藏经 zàngjīng).
        {"他站在了望台上", "ta1 zhan4 zai4 liao4 wang4 tai2 shang4"},
        {"猫的爪子", "mao1 de5 zhua3 zi5"},
        {"山上有座藏经阁", "shan1 shang4 you3 zuo4 zang4 jing1 ge2"},
        {"他回头望了望", "ta1 hui2 tou2 wang4 le5 wang4"},  // guard: the particle after a verb
        // 啦 lā of sounds, 么 ma of questions.
        {"河水哗啦啦地流", "he2 shui3 hua1 la1 la1 de5 liu2"},
        {"她玩呼啦圈", "ta1 wan2 hu1 la1 quan1"},
        {"你知道么", "ni3 zhi1 dao4 ma5"},
        {"他要什么", "ta1 yao4 shen2 me5"},  // guard: 什么
        {"他应付了事", "ta1 ying4 fu4 liao3 shi4"},  // 了 liǎo beginning 了事
        // 吧 bā of a bar, 甚么 shénme, 藏獒 zàng'áo, 看头 kàn·tou.
        {"我们去酒吧", "wo3 men5 qu4 jiu3 ba1"},
        {"他在网吧里上网", "ta1 zai4 wang3 ba1 li3 shang4 wang3"},
        {"我们走吧", "wo3 men5 zou3 ba5"},  // guard: the particle
        {"你说甚么", "ni3 shuo1 shen2 me5"},
        {"他养了一只藏獒", "ta1 yang3 le5 yi4 zhi1 zang4 ao2"},
        {"这本书很有看头", "zhe4 ben3 shu1 hen2 you3 kan4 tou5"},
        {"我看头发", "wo3 kan4 tou2 fa5"},  // guard: 看|头发
        // 跟头 gēn·tou, 岁数 suì·shu, 先到先得 dé, 一着 yī zhāo "a move".
        {"他摔了一个跟头", "ta1 shuai1 le5 yi2 ge4 gen1 tou5"},
        {"您多大岁数", "nin2 duo1 da4 sui4 shu5"},
        {"名额先到先得", "ming2 e2 xian1 dao4 xian1 de2"},
        {"一着不慎满盘皆输", "yi4 zhao1 bu2 shen4 man3 pan2 jie1 shu1"},
        {"他一着急就忘了", "ta1 yi4 zhao2 ji2 jiu4 wang4 le5"},  // guard: 一|着急
    };
    for (const auto& c : cases) EXPECT_EQ(pinyin_of(c.text), c.pinyin) << c.text;
}

// Random GB2312 text with ASCII and full-width punctuation, short sentences and lines far
// longer than one call reads: every character comes out as one syllable, in text order,
// with a syllable code whose tone is 1 to 5 and the pinyin of that code.
TEST_F(GeneratedData, EveryCharacterOfRandomTextBecomesOneSyllable) {
    std::mt19937 rng(20261215);
    const char* const ascii[] = {",", ".", "!", "?", ";", ":", " "};
    const char* const wide[] = {"，", "。", "！", "？", "、", "；", "：", "　"};
    for (int it = 0; it < 300; ++it) {
        std::string text;
        std::vector<std::string> characters;
        const int length =
            it % 25 == 0 ? 1000 + static_cast<int>(rng() % 3000) : 1 + static_cast<int>(rng() % 30);
        for (int i = 0; i < length; ++i) {
            const unsigned r = rng() % 10;
            if (r < 7) {
                // Not the unassigned codes, nor 齄, which normalisation respells as 渣.
                unsigned lead, trail;
                do {
                    lead = 0xB0 + rng() % (0xF7 - 0xB0 + 1);
                    trail = 0xA1 + rng() % 94;
                } while ((lead == 0xD7 && trail > 0xF9) || (lead == 0xF7 && trail == 0xFE));
                const std::string c{static_cast<char>(lead), static_cast<char>(trail)};
                text += c;
                characters.push_back(c);
            } else if (r < 9) {
                text += ascii[rng() % std::size(ascii)];
            } else {
                text += gbk(wide[rng() % std::size(wide)]);
            }
        }
        TTEXTHANDLECHS* handle = TextInitialCHS(nullptr, 0);
        std::vector<std::string> out;
        bool codes_ok = true, moved = true;
        ::testing::internal::CaptureStdout();
        for (const char* p = text.c_str(); p != nullptr && *p != '\0' && moved;) {
            TUTTERANCE* utt = AllocUtterance(nullptr);
            const char* next = TextAnalysisCHS(handle, p, utt);
            for (const TELEMENT* s = utt->syllables; s != nullptr; s = s->next) {
                out.push_back(s->text);
                const auto* a = static_cast<const TSYLLABLEATTR*>(s->attributes);
                const int code = a->code, tone = code % 10;
                const bool valid = code < kMaxSyllableCode && tone >= 1 && tone <= 5;
                codes_ok = codes_ok && valid &&
                           std::string(a->pinyin, strnlen(a->pinyin, sizeof a->pinyin)) ==
                               std::string(Mandarinpinyinarray[code / 10]) + char('0' + tone);
            }
            FreeUtterance(utt);
            ClearTextInfoCHS(handle);
            moved = next != p;
            p = next;
        }
        TextFreeCHS(handle);
        ::testing::internal::GetCapturedStdout();
        ASSERT_TRUE(moved) << utf8(text);
        ASSERT_EQ(out, characters) << utf8(text);
        ASSERT_TRUE(codes_ok) << utf8(text);
    }
}

// 地方 dìfang "place" in sentences, dìfāng "local" before a word of local rule or beside 中央; 藏
// zàng of Tibet.
TEST_F(GeneratedData, PlaceAndTibet) {
    const sentence cases[] = {
        {"这是什么地方", "zhe4 shi4 shen2 me5 di4 fang5"},
        {"我们在老地方见", "wo3 men5 zai4 lao3 di4 fang5 jian4"},
        {"这个地方很美", "zhe4 ge4 di4 fang5 hen2 mei3"},
        {"地方政府负责", "di4 fang1 zheng4 fu3 fu4 ze2"},  // guard: local
        {"中央与地方", "zhong1 yang1 yu3 di4 fang1"},      // guard: local
        // 藏 zàng of Tibet, cáng "to hide".
        {"他们坐火车进藏", "ta1 men5 zuo4 huo3 che1 jin4 zang4"},
        {"一群可爱的藏羚羊", "yi4 qun2 ke3 ai4 de5 zang4 ling2 yang2"},
        {"他买了一把藏刀", "ta1 mai3 le5 yi4 ba3 zang4 dao1"},
        {"他把钱藏在床下", "ta1 ba3 qian2 cang2 zai4 chuang2 xia4"},  // guard
    };
    for (const auto& c : cases) EXPECT_EQ(pinyin_of(c.text), c.pinyin) << c.text;
}

// Words of frequency ranks 75,001 to 85,000 in sentences: 得意 déyì and 得主 dézhǔ after another
// word, 唾沫 tuò·mo, 甜头 tián·tou, 富余 fù·yu, 处子 chǔzǐ.
TEST_F(GeneratedData, WordsOfRanksTo85000InSentences) {
    const sentence cases[] = {
        {"他洋洋得意地笑了", "ta1 yang2 yang2 de2 yi4 de5 xiao4 le5"},
        {"她是诺贝尔奖得主", "ta1 shi4 nuo4 bei4 er2 jiang3 de2 zhu3"},
        {"他吐了一口唾沫", "ta1 tu3 le5 yi4 kou3 tuo4 mo5"},
        {"他们尝到了甜头", "ta1 men5 chang2 dao4 le5 tian2 tou5"},
        {"农村富余劳动力", "nong2 cun1 fu4 yu5 lao2 dong4 li4"},
        {"这是他的处子秀", "zhe4 shi4 ta1 de5 chu2 zi3 xiu4"},
        {"他觉得意外", "ta1 jue2 de5 yi4 wai4"},  // guard: 觉得|意外
        {"他说和你一起去", "ta1 shuo1 he2 ni3 yi4 qi3 qu4"},  // guard: 说|和
    };
    for (const auto& c : cases) EXPECT_EQ(pinyin_of(c.text), c.pinyin) << c.text;
}

// 着 ·zhe of 怎么着 and 这么着, 玩好 wán hǎo "to have fun".
TEST_F(GeneratedData, ZheOfZenmezheAndWanhao) {
    const sentence cases[] = {
        {"你猜怎么着", "ni3 cai1 zen3 me5 zhe5"},
        {"那就这么着", "na4 jiu4 zhe4 me5 zhe5"},
        {"祝你们玩好", "zhu4 ni3 men5 wan2 hao3"},
        {"你别这么着急", "ni3 bie2 zhe4 me5 zhao2 ji2"},  // guard: 着急
    };
    for (const auto& c : cases) EXPECT_EQ(pinyin_of(c.text), c.pinyin) << c.text;
}

// Words of frequency ranks 85,001 to 95,000 in sentences: 踏实 tā·shi, 累赘 léi·zhui, 死胡同
// sǐhútòng, 心安理得 dé, 圣彼得堡 dé.
TEST_F(GeneratedData, WordsOfRanksTo95000InSentences) {
    const sentence cases[] = {
        {"他工作很踏实", "ta1 gong1 zuo4 hen3 ta1 shi5"},
        {"我们要踏踏实实地干", "wo3 men5 yao4 ta1 ta1 shi2 shi2 de5 gan4"},
        {"这成了一种累赘", "zhe4 cheng2 le5 yi4 zhong3 lei2 zhui5"},
        {"他走进了死胡同", "ta1 zou3 jin4 le5 si3 hu2 tong4"},
        {"他心安理得地收下了", "ta1 xin1 an1 li3 de2 de5 shou1 xia4 le5"},
        {"他去了圣彼得堡", "ta1 qu4 le5 sheng4 bi3 de2 bao3"},
        {"我们要脚踏实地", "wo3 men5 yao4 jiao3 ta4 shi2 di4"},  // guard: tà of 脚踏实地
    };
    for (const auto& c : cases) EXPECT_EQ(pinyin_of(c.text), c.pinyin) << c.text;
}

// Words of frequency ranks 95,001 to 105,000 in sentences: 适得其反 dé, 一举两得 dé, 出风头 fēng·tou,
// 牢靠 láo·kao, 邋遢 lā·ta, 稀里糊涂 xī·lihútú.
TEST_F(GeneratedData, WordsOfRanksTo105000InSentences) {
    const sentence cases[] = {
        {"这样做会适得其反", "zhe4 yang4 zuo4 hui4 shi4 de2 qi2 fan3"},
        {"这真是一举两得", "zhe4 zhen1 shi4 yi4 ju2 liang3 de2"},
        {"他很爱出风头", "ta1 hen3 ai4 chu1 feng1 tou5"},
        {"这个办法不牢靠", "zhe4 ge4 ban4 fa3 bu4 lao2 kao5"},
        {"他的房间很邋遢", "ta1 de5 fang2 jian1 hen3 la1 ta5"},
        {"他稀里糊涂地签了字", "ta1 xi1 li5 hu2 tu2 de5 qian1 le5 zi4"},
        {"他在家里家外忙个不停", "ta1 zai4 jia1 li3 jia1 wai4 mang2 ge4 bu4 ting2"},  // guard: 里 "inside"
    };
    for (const auto& c : cases) EXPECT_EQ(pinyin_of(c.text), c.pinyin) << c.text;
}

// 场 cháng of the course of an event (一场大雨, 大哭一场, 一场误会), chǎng of shows and matches.
TEST_F(GeneratedData, MeasureWordChang) {
    const sentence cases[] = {
        {"昨天下了一场大雨", "zuo2 tian1 xia4 le5 yi4 chang2 da4 yu3"},
        {"他大哭一场", "ta1 da4 ku1 yi4 chang2"},
        {"这是一场误会", "zhe4 shi4 yi4 chang2 wu4 hui4"},
        {"我们看了一场电影", "wo3 men5 kan4 le5 yi4 chang3 dian4 ying3"},  // guard
        {"这场戏很精彩", "zhe4 chang3 xi4 hen3 jing1 cai3"},              // guard
        {"他们在操场上跑步", "ta1 men5 zai4 cao1 chang3 shang4 pao3 bu4"},  // guard
        // Where no entry holds the event's word, the characters beside 场 tell.
        {"这场大雪下了三天", "zhe4 chang2 da4 xue3 xia4 le5 san1 tian1"},
        {"昨晚下了一场透雨", "zuo2 wan3 xia4 le5 yi4 chang2 tou4 yu3"},
        {"下了两场雨", "xia4 le5 liang3 chang2 yu3"},
        {"那场车祸很可怕", "na4 chang2 che1 huo4 hen2 ke3 pa4"},
        {"一场秋雨一场寒", "yi4 chang2 qiu1 yu3 yi4 chang2 han2"},
        {"这场大赛很精彩", "zhe4 chang3 da4 sai4 hen3 jing1 cai3"},  // guard
        {"他们看了一场大戏", "ta1 men5 kan4 le5 yi4 chang3 da4 xi4"},  // guard
    };
    for (const auto& c : cases) EXPECT_EQ(pinyin_of(c.text), c.pinyin) << c.text;
}

// Words of frequency ranks 105,001 to 115,000 in sentences: 老婆 lǎo·po, 大乘 dàshèng, 昏迷不省 xǐng.
TEST_F(GeneratedData, WordsOfRanksTo115000InSentences) {
    const sentence cases[] = {
        {"我老婆在家做饭", "wo2 lao3 po5 zai4 jia1 zuo4 fan4"},
        {"这是大乘佛教的经典", "zhe4 shi4 da4 sheng4 fo2 jiao4 de5 jing1 dian3"},
        {"他昏迷不省", "ta1 hun1 mi2 bu4 xing3"},
        {"一位老婆婆走过来", "yi2 wei4 lao3 po2 po5 zou3 guo4 lai2"},  // guard: the old woman's lǎopó
    };
    for (const auto& c : cases) EXPECT_EQ(pinyin_of(c.text), c.pinyin) << c.text;
}

// 尽 jìn in sentences (尽力, 尽头, 无尽的), jǐn of 尽快 and 尽量.
TEST_F(GeneratedData, JinOfUsingUpInSentences) {
    const sentence cases[] = {
        {"我会尽力的", "wo3 hui4 jin4 li4 de5"},
        {"路的尽头是大海", "lu4 de5 jin4 tou2 shi4 da4 hai3"},
        {"他给了我无尽的力量", "ta1 gei3 le5 wo3 wu2 jin4 de5 li4 liang5"},
        {"请尽快回复", "qing2 jin3 kuai4 hui2 fu4"},  // guard: jǐn "as soon as may be"
        {"我们要尽量节约", "wo3 men5 yao4 jin3 liang4 jie2 yue1"},
    };
    for (const auto& c : cases) EXPECT_EQ(pinyin_of(c.text), c.pinyin) << c.text;
}

// 的 dī of a taxi and the particle before 士兵 in sentences.
TEST_F(GeneratedData, TaxiDiInSentences) {
    const sentence cases[] = {
        {"我们坐的士去机场", "wo3 men5 zuo4 di1 shi4 qu4 ji1 chang3"},
        {"受伤的士兵被送走了", "shou4 shang1 de5 shi4 bing1 bei4 song4 zou3 le5"},  // guard: 的|士兵
    };
    for (const auto& c : cases) EXPECT_EQ(pinyin_of(c.text), c.pinyin) << c.text;
}

// 着 ·zhe after a verb it keeps going (看着水), zháo of 睡着, zhuó of 着陆.
TEST_F(GeneratedData, DurativeZhe) {
    const sentence cases[] = {
        {"他看着水发呆", "ta1 kan4 zhe5 shui3 fa1 dai1"},
        {"她手里拿着笔", "ta1 shou2 li3 na2 zhe5 bi3"},
        {"孩子睡着了", "hai2 zi5 shui4 zhao2 le5"},  // guard
        // The particle before words of 迷 and 火 (迷人, 火车), zhuó of 着陆, zháo of 着迷, 着火 and 着急.
        {"他看着火车", "ta1 kan4 zhe5 huo3 che1"},
        {"花园里散发着迷人的香气", "hua1 yuan2 li3 san4 fa1 zhe5 mi2 ren2 de5 xiang1 qi4"},
        {"飞机安全着陆", "fei1 ji1 an1 quan2 zhuo2 lu4"},
        {"房子着火了", "fang2 zi5 zhao2 huo3 le5"},              // guard
        {"他对音乐很着迷", "ta1 dui4 yin1 yue4 hen3 zhao2 mi2"},  // guard
        {"你别着急", "ni3 bie2 zhao2 ji2"},                      // guard
    };
    for (const auto& c : cases) EXPECT_EQ(pinyin_of(c.text), c.pinyin) << c.text;
}

// 得 dé "to get" inside a word read so (患得患失, 如鱼得水, 不得入内, 拔得头筹); the particle after a verb
// before its complement (看得见, 变得安静) and in words of the neutral ·de (懒得, 巴不得, 记得).
TEST_F(GeneratedData, VerbDeInsideWords) {
    const sentence cases[] = {
        {"他在比赛中患得患失", "ta1 zai4 bi3 sai4 zhong1 huan4 de2 huan4 shi1"},
        {"他在新公司如鱼得水", "ta1 zai4 xin1 gong1 si1 ru2 yu2 de2 shui3"},
        {"闲人不得入内", "xian2 ren2 bu4 de2 ru4 nei4"},
        {"他拔得头筹", "ta1 ba2 de2 tou2 chou2"},
        {"他终于得到了回报", "ta1 zhong1 yu2 de2 dao4 le5 hui2 bao4"},  // guard: dé
        {"你看得见吗", "ni3 kan4 de5 jian4 ma5"},                       // guard: the particle
        {"房间变得安静了", "fang2 jian1 bian4 de5 an1 jing4 le5"},      // guard
        {"他懒得动", "ta1 lan3 de5 dong4"},                            // guard
        {"我巴不得他走", "wo3 ba1 bu4 de5 ta1 zou3"},                   // guard
        {"我记得你", "wo3 ji4 de5 ni3"},                               // guard
    };
    for (const auto& c : cases) EXPECT_EQ(pinyin_of(c.text), c.pinyin) << c.text;
}

// Words of frequency ranks 115,001 to 125,000 in sentences: 客气 kè·qi, 运气 yùn·qi, 耷拉 dā·la, 钻机 zuànjī.
TEST_F(GeneratedData, WordsOfRanksTo125000InSentences) {
    const sentence cases[] = {
        {"你别客气", "ni3 bie2 ke4 qi5"},
        {"我想碰碰运气", "wo2 xiang3 peng4 peng4 yun4 qi5"},
        {"他耷拉着脑袋", "ta1 da1 la5 zhe5 nao3 dai5"},
        {"这台钻机很贵", "zhe4 tai2 zuan4 ji1 hen3 gui4"},
        {"他刻苦钻研技术", "ta1 ke4 ku3 zuan1 yan2 ji4 shu4"},  // guard: the verb zuān
    };
    for (const auto& c : cases) EXPECT_EQ(pinyin_of(c.text), c.pinyin) << c.text;
}

// Words of frequency ranks 125,001 to 135,000 in sentences: 馄饨 hún·tun, 巴结 bā·jie, 利落 lì·luo.
TEST_F(GeneratedData, WordsOfRanksTo135000InSentences) {
    const sentence cases[] = {
        {"我们去吃馄饨吧", "wo3 men5 qu4 chi1 hun2 tun5 ba5"},
        {"他很会巴结领导", "ta1 hen3 hui4 ba1 jie5 ling2 dao3"},
        {"她做事干净利落", "ta1 zuo4 shi4 gan1 jing4 li4 luo5"},
        {"他的淋巴结肿大了", "ta1 de5 lin2 ba1 jie2 zhong3 da4 le5"},  // guard: the lymph node's jié
    };
    for (const auto& c : cases) EXPECT_EQ(pinyin_of(c.text), c.pinyin) << c.text;
}

// 钻 zuàn of the drill and zuān "to pierce" in sentences.
TEST_F(GeneratedData, DrillZuanInSentences) {
    const sentence cases[] = {
        {"他买了一把电钻", "ta1 mai3 le5 yi4 ba3 dian4 zuan4"},
        {"一阵钻心的疼痛", "yi2 zhen4 zuan1 xin1 de5 teng2 tong4"},
    };
    for (const auto& c : cases) EXPECT_EQ(pinyin_of(c.text), c.pinyin) << c.text;
}

// 中 zhōng "good, fit" in sentences.
TEST_F(GeneratedData, FitZhongInSentences) {
    const sentence cases[] = {
        {"这件衣服中看不中用", "zhe4 jian4 yi1 fu5 zhong1 kan4 bu4 zhong1 yong4"},
        {"这话不中听", "zhe4 hua4 bu4 zhong1 ting1"},
        {"他中奖了", "ta1 zhong4 jiang3 le5"},  // guard: zhòng "to hit"
    };
    for (const auto& c : cases) EXPECT_EQ(pinyin_of(c.text), c.pinyin) << c.text;
}

// Words of frequency ranks 135,001 to 145,000 in sentences: 故事 gù·shi, 冒失 mào·shi, 老爷爷 lǎoyé·ye.
TEST_F(GeneratedData, WordsOfRanksTo145000InSentences) {
    const sentence cases[] = {
        {"爷爷给我们讲故事", "ye2 ye5 gei2 wo3 men5 jiang3 gu4 shi5"},
        {"他做事太冒失了", "ta1 zuo4 shi4 tai4 mao4 shi5 le5"},
        {"这个老爷爷很和蔼", "zhe4 ge4 lao3 ye2 ye5 hen3 he2 ai3"},
        {"她是府里的丫鬟", "ta1 shi4 fu2 li3 de5 ya1 huan5"},
    };
    for (const auto& c : cases) EXPECT_EQ(pinyin_of(c.text), c.pinyin) << c.text;
}

// 得 of a potential complement, ·de, after a verb before 到 (做得到, 听得到, 看得到) where the segmenter cuts
// the word 得到 dédào off; dédào after a word of wanting (很想得到, 真想); ·de of 巴不得 and 舍不得 and bù dé
// "must not" before 马上 and 马虎, not děi "must"; the guards keep 得到 dédào "to get", and after a noun.
TEST_F(GeneratedData, PotentialComplementDe) {
    const sentence cases[] = {
        {"你做得到吗", "ni3 zuo4 de5 dao4 ma5"},
        {"我听得到", "wo3 ting1 de5 dao4"},
        {"你看得到吗", "ni3 kan4 de5 dao4 ma5"},
        {"这本书哪里买得到", "zhe4 ben3 shu1 na2 li2 mai3 de5 dao4"},
        {"这件事我办得到", "zhe4 jian4 shi4 wo3 ban4 de5 dao4"},  // guard: the entry 办得到 holds it
        {"我真想得到这个奖", "wo3 zhen1 xiang3 de2 dao4 zhe4 ge4 jiang3"},
        {"我巴不得马上走", "wo3 ba1 bu4 de5 ma3 shang4 zou3"},
        {"他恨不得马上飞回家", "ta1 hen4 bu4 de5 ma3 shang4 fei1 hui2 jia1"},
        {"员工不得马上离职", "yuan2 gong1 bu4 de2 ma3 shang4 li2 zhi2"},
        {"这件事容不得马虎", "zhe4 jian4 shi4 rong2 bu4 de5 ma3 hu5"},
        {"工作中不得马虎", "gong1 zuo4 zhong1 bu4 de2 ma3 hu5"},
        {"他得到了一本书", "ta1 de2 dao4 le5 yi4 ben3 shu1"},          // guard: dédào
        {"他没有得到", "ta1 mei2 you3 de2 dao4"},                      // guard
        {"他得到一本书", "ta1 de2 dao4 yi4 ben3 shu1"},                // guard
        {"我很想得到它", "wo2 hen2 xiang3 de2 dao4 ta1"},              // guard
        {"通过购买得到的商品", "tong1 guo4 gou4 mai3 de2 dao4 de5 shang1 pin3"},  // guard
        {"他什么都想得到", "ta1 shen2 me5 dou1 xiang3 de5 dao4"},      // guard: "can think of"
        {"他得马上走", "ta1 dei2 ma3 shang4 zou3"},                    // guard: děi
        {"我们的意见得到了重视", "wo3 men5 de5 yi4 jian4 de2 dao4 le5 zhong4 shi4"},  // guard: a noun, dédào
        {"他的口吃得到了改善", "ta1 de5 kou3 chi1 de2 dao4 le5 gai3 shan4"},           // guard
    };
    for (const auto& c : cases) EXPECT_EQ(pinyin_of(c.text), c.pinyin) << c.text;
}

// Words of frequency ranks 145,001 to 155,000 in sentences: 老实 lǎo·shi, 掂量 diān·liang, 南无 nāmó.
TEST_F(GeneratedData, WordsOfRanksTo155000InSentences) {
    const sentence cases[] = {
        {"说老实话我不喜欢他", "shuo1 lao3 shi5 hua4 wo3 bu4 xi3 huan5 ta1"},
        {"你自己掂量一下", "ni3 zi4 ji3 dian1 liang5 yi2 xia4"},
        {"南无阿弥陀佛", "na1 mo2 a1 mi2 tuo2 fo2"},
    };
    for (const auto& c : cases) EXPECT_EQ(pinyin_of(c.text), c.pinyin) << c.text;
}

// Readings left by the sweeps, in sentences: 着 ·zhe after a verb of looking before 陆地 and 陆续, not zhuó of
// 着陆; 不得 after an adverb or a person; 乍得 Zhàdé, 了不得 liǎo·bu·dé, 动弹不得; 钻 zuàn of a diamond;
// 糊里糊涂 hú·lihútú.
TEST_F(GeneratedData, LeftoverReadingsInSentences) {
    const sentence cases[] = {
        {"他看着陆地", "ta1 kan4 zhe5 lu4 di4"},
        {"他朝着陆地游去", "ta1 chao2 zhe5 lu4 di4 you2 qu4"},
        {"他看着陆续到来的客人", "ta1 kan4 zhe5 lu4 xu4 dao4 lai2 de5 ke4 ren2"},
        {"这个问题让人百思不得其解", "zhe4 ge4 wen4 ti2 rang4 ren2 bai3 si1 bu4 de2 qi2 jie3"},
        {"他去了乍得", "ta1 qu4 le5 zha4 de2"},
        {"这真了不得", "zhe4 zhen1 liao3 bu4 de2"},
        {"他动弹不得", "ta1 dong4 tan5 bu4 de5"},
        {"他送她的黄钻", "ta1 song4 ta1 de5 huang2 zuan4"},
        {"他糊里糊涂的", "ta1 hu2 li5 hu2 tu2 de5"},
        {"飞机着陆地点", "fei1 ji1 zhuo2 lu4 di4 dian3"},   // guard: zhuó of landing
        {"飞机安全着陆", "fei1 ji1 an1 quan2 zhuo2 lu4"},   // guard
        {"我舍不得他", "wo2 she3 bu4 de5 ta1"},             // guard: ·bu·de
        {"他很糊涂", "ta1 hen3 hu2 tu5"},                    // guard: hú·tu
    };
    for (const auto& c : cases) EXPECT_EQ(pinyin_of(c.text), c.pinyin) << c.text;
}

// Words of frequency ranks 155,001 to 165,000 in sentences: 媒人 méi·ren, 石榴 shí·liu, 淋病 lìnbìng.
TEST_F(GeneratedData, WordsOfRanksTo165000InSentences) {
    const sentence cases[] = {
        {"她是我们的媒人", "ta1 shi4 wo3 men5 de5 mei2 ren5"},
        {"我喜欢吃石榴", "wo2 xi3 huan5 chi1 shi2 liu5"},
        {"他得了淋病", "ta1 de2 le5 lin4 bing4"},
        {"淋巴结肿大", "lin2 ba1 jie2 zhong3 da4"},  // guard: lín of 淋巴
    };
    for (const auto& c : cases) EXPECT_EQ(pinyin_of(c.text), c.pinyin) << c.text;
}

// Words of frequency ranks 165,001 to 175,000 in sentences: 分寸 fēn·cun, 冷颤 lěng·zhan.
TEST_F(GeneratedData, WordsOfRanksTo175000InSentences) {
    const sentence cases[] = {
        {"他说话很有分寸", "ta1 shuo1 hua4 hen2 you3 fen1 cun5"},
        {"她打了个冷颤", "ta1 da3 le5 ge4 leng3 zhan5"},
        {"他的手在颤抖", "ta1 de5 shou3 zai4 chan4 dou3"},  // guard: chàn of 颤抖
    };
    for (const auto& c : cases) EXPECT_EQ(pinyin_of(c.text), c.pinyin) << c.text;
}

// Words of frequency ranks 175,001 to 185,000 in sentences: 月亮 yuè·liang, 死对头 sǐduì·tou, 消停 xiāo·ting,
// 不正经 bù zhèng·jing, 什刹海 Shíchà Hǎi.
TEST_F(GeneratedData, WordsOfRanksTo185000InSentences) {
    const sentence cases[] = {
        {"今晚的月亮很圆", "jin1 wan3 de5 yue4 liang5 hen3 yuan2"},
        {"他们是死对头", "ta1 men5 shi4 si3 dui4 tou5"},
        {"你就消停一会儿吧", "ni3 jiu4 xiao1 ting5 yi2 hui4 er2 ba5"},
        {"他这人不正经", "ta1 zhe4 ren2 bu2 zheng4 jing5"},
        {"我们去什刹海划船", "wo3 men5 qu4 shi2 cha4 hai3 hua2 chuan2"},
        {"新车将在九月亮相", "xin1 che1 jiang1 zai4 jiu3 yue4 liang4 xiang4"},  // guard: 九月|亮相
    };
    for (const auto& c : cases) EXPECT_EQ(pinyin_of(c.text), c.pinyin) << c.text;
}

// Words of frequency ranks 185,001 to 195,000 in sentences: 馒头 mán·tou, 葡萄 pú·tao, 溜达 liū·da, 兆头 zhào·tou,
// 划 huá of 划船 and 划算, 挣 zhèng of 挣来, 吃相 chīxiàng.
TEST_F(GeneratedData, WordsOfRanksTo195000InSentences) {
    const sentence cases[] = {
        {"我想吃馒头", "wo2 xiang3 chi1 man2 tou5"},
        {"他喜欢喝红葡萄酒", "ta1 xi3 huan5 he1 hong2 pu2 tao5 jiu3"},
        {"我们出去溜达溜达", "wo3 men5 chu1 qu4 liu1 da5 liu1 da5"},
        {"这是个好兆头", "zhe4 shi4 ge4 hao3 zhao4 tou5"},
        {"我们去公园划船", "wo3 men5 qu4 gong1 yuan2 hua2 chuan2"},
        {"这么买不划算", "zhe4 me5 mai3 bu4 hua2 suan4"},
        {"这是他辛苦挣来的钱", "zhe4 shi4 ta1 xin1 ku3 zheng4 lai2 de5 qian2"},
        {"他的吃相很难看", "ta1 de5 chi1 xiang4 hen3 nan2 kan4"},
        {"这是一个五年计划", "zhe4 shi4 yi2 ge4 wu3 nian2 ji4 hua4"},  // guard: huà of 计划
        {"他拼命挣扎", "ta1 pin1 ming4 zheng1 zha2"},                     // guard: zhēng of 挣扎
        {"他会说葡萄牙语", "ta1 hui4 shuo1 pu2 tao2 ya2 yu3"},  // guard: Pútáoyá
        {"工人在井下作业", "gong1 ren2 zai4 jing3 xia4 zuo4 ye4"},  // guard: 下|作业
    };
    for (const auto& c : cases) EXPECT_EQ(pinyin_of(c.text), c.pinyin) << c.text;
}

// Readings outside the frequency sweeps in sentences: 好处 hǎo·chu, 星星 xīng·xing, 刹 chà of 名刹, 落 luò of 落在.
TEST_F(GeneratedData, ReadingsOutsideTheSweepsInSentences) {
    const sentence cases[] = {
        {"这样做的好处很多", "zhe4 yang4 zuo4 de5 hao3 chu5 hen3 duo1"},
        {"天上的星星在闪烁", "tian1 shang4 de5 xing1 xing5 zai4 shan3 shuo4"},
        {"这是一座千年名刹", "zhe4 shi4 yi2 zuo4 qian1 nian2 ming2 cha4"},
        {"眼泪落在脸上", "yan3 lei4 luo4 zai4 lian3 shang4"},
        {"雪花落在地上", "xue3 hua1 luo4 zai4 di4 shang4"},
        {"他的分寸拿捏得恰到好处", "ta1 de5 fen1 cun5 na2 nie5 de5 qia4 dao4 hao3 chu4"},  // guard: the place's hǎochù
        {"星星之火可以燎原", "xing1 xing1 zhi1 huo2 ke2 yi3 liao2 yuan2"},  // guard: the spots' xīngxīng
        {"司机紧急刹车", "si1 ji1 jin3 ji2 sha1 che1"},                      // guard: the brake's shā
        {"他总是丢三落四的", "ta1 zong3 shi4 diu1 san1 la4 si4 de5"},        // guard: là "to leave out"
        {"他总是落在后面", "ta1 zong3 shi4 la4 zai4 hou4 mian4"},            // guard: là "to fall behind"
    };
    for (const auto& c : cases) EXPECT_EQ(pinyin_of(c.text), c.pinyin) << c.text;
}

TEST_F(GeneratedData, StonesFallsAndNeutralSyllablesInSentences) {
    const sentence cases[] = {
        {"他从不投井下石", "ta1 cong2 bu4 tou2 jing3 xia4 shi2"},
        {"博物馆里的画像石", "bo2 wu4 guan2 li3 de5 hua4 xiang4 shi2"},
        {"眼泪缓缓落下", "yan3 lei4 huan2 huan3 luo4 xia4"},
        {"太阳落下的时候", "tai4 yang2 luo4 xia4 de5 shi2 hou5"},
        {"多读书有益处", "duo1 du2 shu1 you3 yi4 chu5"},
        {"这样做没有坏处", "zhe4 yang4 zuo4 mei2 you3 huai4 chu5"},
        {"他用刀划开了绳子", "ta1 yong4 dao1 hua2 kai1 le5 sheng2 zi5"},
        {"你在这里看着家", "ni3 zai4 zhe4 li3 kan1 zhe5 jia1"},
        {"一石米", "yi2 dan4 mi3"},                            // guard: the unit's dàn
        {"别落下我", "bie2 la4 xia4 wo3"},                     // guard: là "to leave behind"
        {"两国陷入冷战", "liang3 guo2 xian4 ru4 leng3 zhan4"},  // guard: zhàn of the cold war
    };
    for (const auto& c : cases) EXPECT_EQ(pinyin_of(c.text), c.pinyin) << c.text;
}

// Words of frequency ranks 195,001 to 205,000 in sentences: 本事 běn·shi, 心思 xīn·si, 情面 qíng·mian, 拾级 shèjí,
// 扁担 biǎn·dan, 骨碌 gū·lu, 哄 hǒng "to coax", 铺 pū "to spread", 种瓜 zhòng guā.
TEST_F(GeneratedData, WordsOfRanksTo205000InSentences) {
    const sentence cases[] = {
        {"他没本事", "ta1 mei2 ben3 shi5"},
        {"他一门心思扑在工作上", "ta1 yi4 men2 xin1 si5 pu1 zai4 gong1 zuo4 shang4"},
        {"他说话不留情面", "ta1 shuo1 hua4 bu4 liu2 qing2 mian5"},
        {"我们拾级而上", "wo3 men5 she4 ji2 er2 shang4"},
        {"他挑着扁担", "ta1 tiao1 zhe5 bian3 dan5"},
        {"他一骨碌爬了起来", "ta1 yi4 gu1 lu5 pa2 le5 qi3 lai2"},
        {"妈妈哄着孩子睡觉", "ma1 ma5 hong3 zhe5 hai2 zi5 shui4 jiao4"},
        {"地上铺了一层雪", "di4 shang4 pu1 le5 yi4 ceng2 xue3"},
        {"他在院子里种瓜", "ta1 zai4 yuan4 zi5 li3 zhong4 gua1"},
        {"这是文章的中心思想", "zhe4 shi4 wen2 zhang1 de5 zhong1 xin1 si1 xiang3"},  // guard: 中心|思想
        {"他在床铺上睡觉", "ta1 zai4 chuang2 pu4 shang4 shui4 jiao4"},              // guard: the bed's pù
        {"大家跟着起哄", "da4 jia1 gen1 zhe5 qi3 hong4"},                           // guard: 起哄 qǐhòng
    };
    for (const auto& c : cases) EXPECT_EQ(pinyin_of(c.text), c.pinyin) << c.text;
}

// Words of frequency ranks 205,001 to 215,000 in sentences: 哈欠 hā·qian, 公道话 gōng·dao huà, 赚头 zhuàn·tou, 干红
// gānhóng, 孟子 Mèngzǐ, 洪洞 Hóngtóng, 曲 qǔ "a song" of 钢琴曲 and 金曲奖.
TEST_F(GeneratedData, WordsOfRanksTo215000InSentences) {
    const sentence cases[] = {
        {"他打了个哈欠", "ta1 da3 le5 ge4 ha1 qian5"},
        {"我来说句公道话", "wo3 lai2 shuo1 ju4 gong1 dao5 hua4"},
        {"这笔生意没什么赚头", "zhe4 bi3 sheng1 yi5 mei2 shen2 me5 zhuan4 tou5"},
        {"他喝了一杯干红", "ta1 he1 le5 yi4 bei1 gan1 hong2"},
        {"他在读孟子", "ta1 zai4 du2 meng4 zi3"},
        {"他是山西洪洞人", "ta1 shi4 shan1 xi1 hong2 tong2 ren2"},
        {"他很能干", "ta1 hen3 neng2 gan4"},  // guard: gàn of 能干
        {"她弹了一首钢琴曲", "ta1 tan2 le5 yi4 shou3 gang1 qin2 qu3"},
        {"这首歌获得了金曲奖", "zhe4 shou3 ge1 huo4 de2 le5 jin1 qu2 jiang3"},
        {"这条路弯弯曲曲的", "zhe4 tiao2 lu4 wan1 wan1 qu1 qu1 de5"},  // guard: the bends' qū
    };
    for (const auto& c : cases) EXPECT_EQ(pinyin_of(c.text), c.pinyin) << c.text;
}

// Words of frequency ranks 215,001 to 225,000 in sentences: 结 jiē of 结实, 暴喝 bàohè, 种茶 zhòng chá.
TEST_F(GeneratedData, WordsOfRanksTo225000InSentences) {
    const sentence cases[] = {
        {"这张桌子很结实", "zhe4 zhang1 zhuo1 zi5 hen3 jie1 shi2"},
        {"他暴喝一声", "ta1 bao4 he4 yi4 sheng1"},
        {"他在山上种茶", "ta1 zai4 shan1 shang4 zhong4 cha2"},
        {"这种茶很香", "zhe4 zhong3 cha2 hen3 xiang1"},  // guard: the kind's zhǒng
        {"他在小说中写道", "ta1 zai4 xiao3 shuo1 zhong1 xie3 dao4"},  // guard: zhōng "in"
    };
    for (const auto& c : cases) EXPECT_EQ(pinyin_of(c.text), c.pinyin) << c.text;
}

// Words of frequency ranks 225,001 to 235,000 in sentences: 福分 fú·fen, 多重人格 duōchóng.
TEST_F(GeneratedData, WordsOfRanksTo235000InSentences) {
    const sentence cases[] = {
        {"这是他的福分", "zhe4 shi4 ta1 de5 fu2 fen5"},
        {"他患有多重人格", "ta1 huan4 you3 duo1 chong2 ren2 ge2"},
        {"这件事有多重要", "zhe4 jian4 shi4 you3 duo1 zhong4 yao4"},  // guard: 多|重要
    };
    for (const auto& c : cases) EXPECT_EQ(pinyin_of(c.text), c.pinyin) << c.text;
}

// 著 written for 着 in sentences: the particle ·zhe (看著, 等著, 笑著说), zháo (睡著, 著急), zhuó (执著), beside the
// zhù of 著名 and 著作; 正经 zhèng·jing "decent" and 哄 hǒng "to coax" of 会哄 and 哄哄她, beside 一本正经 and 起哄.
TEST_F(GeneratedData, ZhuWrittenForZheInSentences) {
    const sentence cases[] = {
        {"他一直看著我", "ta1 yi4 zhi2 kan4 zhe5 wo3"},
        {"我一直等著你", "wo3 yi4 zhi2 deng3 zhe5 ni3"},
        {"她笑著说", "ta1 xiao4 zhe5 shuo1"},
        {"孩子睡著了", "hai2 zi5 shui4 zhao2 le5"},
        {"你别著急", "ni3 bie2 zhao2 ji2"},
        {"他对工作很执著", "ta1 dui4 gong1 zuo4 hen3 zhi2 zhuo2"},
        {"他是个很正经的人", "ta1 shi4 ge4 hen3 zheng4 jing5 de5 ren2"},
        {"他真会哄", "ta1 zhen1 hui4 hong3"},
        {"你要哄哄她", "ni3 yao4 hong3 hong5 ta1"},
        {"这是一部著名的著作", "zhe4 shi4 yi2 bu4 zhu4 ming2 de5 zhu4 zuo4"},  // guard: 著 zhù
        {"他一本正经地说", "ta1 yi4 ben3 zheng4 jing1 de5 shuo1"},              // guard: the classics' jīng
        {"大家跟着起哄", "da4 jia1 gen1 zhe5 qi3 hong4"},                       // guard: 起哄
    };
    for (const auto& c : cases) EXPECT_EQ(pinyin_of(c.text), c.pinyin) << c.text;
}


// 起哄 qǐhòng and 一哄而散 yīhòng'érsàn beside the hōng of 哄堂大笑; 媳妇 xí·fu, 菱角 líng·jiao and 死性 sǐ·xing; 为 wéi after
// verbs of naming, rendering and ranking (命名为, 翻译为, 当选为, 改编为) and after a measure (时间为, 面积为), beside the
// wèi of 为什么; the old texts' unit 石 shí of 二千石; 落下 là "to leave behind" of 落下我 stays.
TEST_F(GeneratedData, HongNeutralSyllablesOldUnitsAndBecomingWeiInSentences) {
    const sentence cases[] = {
        {"大家跟着瞎起哄", "da4 jia1 gen1 zhe5 xia1 qi3 hong4"},
        {"人群一哄而散", "ren2 qun2 yi2 hong4 er2 san4"},
        {"他要娶媳妇了", "ta1 yao4 qu3 xi2 fu5 le5"},
        {"她爱吃菱角", "ta1 ai4 chi1 ling2 jiao5"},
        {"这个人太死性", "zhe4 ge4 ren2 tai4 si3 xing5"},
        {"这个文件被命名为新的", "zhe4 ge4 wen2 jian4 bei4 ming4 ming2 wei2 xin1 de5"},
        {"这本书翻译为英文", "zhe4 ben3 shu1 fan1 yi4 wei2 ying1 wen2"},
        {"他当选为主席", "ta1 dang1 xuan3 wei2 zhu3 xi2"},
        {"这部小说被改编为电影", "zhe4 bu4 xiao3 shuo1 bei4 gai3 bian1 wei2 dian4 ying3"},
        {"郡守秩二千石", "jun4 shou3 zhi4 er4 qian1 shi2"},
        {"考试时间为上午", "kao3 shi4 shi2 jian1 wei2 shang4 wu3"},
        {"房子的建筑面积为一百平米", "fang2 zi5 de5 jian4 zhu4 mian4 ji1 wei2 yi4 bai3 ping2 mi3"},
        {"全场哄堂大笑", "quan2 chang3 hong1 tang2 da4 xiao4"},  // guard: 哄堂 hōng
        {"你别落下我", "ni3 bie2 la4 xia4 wo3"},                 // guard: là "to leave behind"
        {"他问为什么", "ta1 wen4 wei4 shen2 me5"},               // guard: wèi
    };
    for (const auto& c : cases) EXPECT_EQ(pinyin_of(c.text), c.pinyin) << c.text;
}

// Words of frequency ranks 245,001 to 255,000 in sentences: 漂亮 piào·liang, 打哈哈 dǎ hā·ha, 六合区 Lùhé, 处在 chǔzài,
// 仆人 púrén, 焉得虎子 yāndé hǔzǐ, 会稽 Kuàijī, beside the place of 之处 and the pū of 前仆后继.
TEST_F(GeneratedData, WordsOfRanksTo255000InSentences) {
    const sentence cases[] = {
        {"她长得很漂亮", "ta1 zhang3 de5 hen3 piao4 liang5"},
        {"他总是打哈哈", "ta1 zong3 shi4 da3 ha1 ha5"},
        {"他家住在南京六合区", "ta1 jia1 zhu4 zai4 nan2 jing1 lu4 he2 qu1"},
        {"我们正处在关键时期", "wo3 men5 zheng4 chu3 zai4 guan1 jian4 shi2 qi1"},
        {"他是个忠实的仆人", "ta1 shi4 ge4 zhong1 shi2 de5 pu2 ren2"},
        {"不入虎穴焉得虎子", "bu2 ru4 hu3 xue2 yan1 de2 hu2 zi3"},  // 不 before a fourth tone, 虎 before a third
        {"他是会稽人", "ta1 shi4 kuai4 ji1 ren2"},
        {"不同之处在于颜色", "bu4 tong2 zhi1 chu4 zai4 yu2 yan2 se4"},  // guard: the place's chù
        {"战士们前仆后继", "zhan4 shi4 men5 qian2 pu1 hou4 ji4"},      // guard: pū "to fall forward"
    };
    for (const auto& c : cases) EXPECT_EQ(pinyin_of(c.text), c.pinyin) << c.text;
}

// Words of frequency ranks 235,001 to 240,000 in sentences: 为 wéi of 封为 and 以…为原型, beside the wèi of 愿意为你 and
// 为了; 间作 jiànzuò; 教坏 jiāohuài; 宝宝 bǎo·bao; 炎黄子孙 zǐsūn; 散货船 sǎnhuòchuán.
TEST_F(GeneratedData, WordsOfRanksTo240000InSentences) {
    const sentence cases[] = {
        {"他被封为大将军", "ta1 bei4 feng1 wei2 da4 jiang1 jun1"},
        {"小说以他为原型", "xiao3 shuo1 yi3 ta1 wei2 yuan2 xing2"},
        {"他们在地里间作大豆", "ta1 men5 zai4 di4 li3 jian4 zuo4 da4 dou4"},
        {"孩子被他教坏了", "hai2 zi5 bei4 ta1 jiao1 huai4 le5"},
        {"宝宝睡着了", "bao3 bao5 shui4 zhao2 le5"},
        {"我们都是炎黄子孙", "wo3 men5 dou1 shi4 yan2 huang2 zi3 sun1"},
        {"这是一艘散货船", "zhe4 shi4 yi4 sou1 san3 huo4 chuan2"},
        {"我愿意为你付出一切", "wo3 yuan4 yi4 wei4 ni3 fu4 chu1 yi2 qie4"},  // guard: wèi "for"
        {"他为了孩子", "ta1 wei4 le5 hai2 zi5"},                                // guard: 为了 wèile
    };
    for (const auto& c : cases) EXPECT_EQ(pinyin_of(c.text), c.pinyin) << c.text;
}

// Words of frequency ranks 240,001 to 245,000 in sentences: 底下 dǐ·xia, 节骨眼 jiē·guyǎn, 字帖 zìtiè, 招供 and 供认不讳
// gòng, 长的很帅 and 长的像 zhǎng, 调降 tiáo, 老佛爷 lǎofó·ye, beside the tiē of 服帖 and the gōng of 提供.
TEST_F(GeneratedData, WordsOfRanksTo245000InSentences) {
    const sentence cases[] = {
        {"钥匙就在桌子底下", "yao4 shi5 jiu4 zai4 zhuo1 zi5 di3 xia5"},
        {"在这个节骨眼上", "zai4 zhe4 ge4 jie1 gu5 yan3 shang4"},
        {"他每天临字帖", "ta1 mei3 tian1 lin2 zi4 tie4"},
        {"他终于招供了", "ta1 zhong1 yu2 zhao1 gong4 le5"},
        {"他对罪行供认不讳", "ta1 dui4 zui4 xing2 gong4 ren4 bu2 hui4"},
        {"他长的很帅", "ta1 zhang3 de5 hen3 shuai4"},
        {"这孩子长的像他爸", "zhe4 hai2 zi5 zhang3 de5 xiang4 ta1 ba4"},
        {"央行调降利率", "yang1 hang2 tiao2 jiang4 li4 lv4"},
        {"老佛爷发话了", "lao3 fo2 ye5 fa1 hua4 le5"},
        {"他的态度很服帖", "ta1 de5 tai4 du4 hen3 fu2 tie1"},  // guard: tiē
        {"公司提供午餐", "gong1 si1 ti2 gong1 wu3 can1"},     // guard: gōng
    };
    for (const auto& c : cases) EXPECT_EQ(pinyin_of(c.text), c.pinyin) << c.text;
}

// 中 zhòng "to hit, to get right" after a verb of hitting, choosing or guessing in sentences (枪击中, 投中了, 被选中的,
// 相中了), beside the zhōng of 中国, 中心 and of 高考中 "during the exam".
TEST_F(GeneratedData, HitZhongInSentences) {
    const sentence cases[] = {
        {"士兵被枪击中", "shi4 bing1 bei4 qiang1 ji1 zhong4"},
        {"他投中了三分球", "ta1 tou2 zhong4 le5 san1 fen1 qiu2"},
        {"她被选中的机会很大", "ta1 bei4 xuan3 zhong4 de5 ji1 hui4 hen3 da4"},
        {"她相中了这套房子", "ta1 xiang1 zhong4 le5 zhe4 tao4 fang2 zi5"},
        {"相中的姑娘", "xiang1 zhong4 de5 gu1 niang5"},
        {"他一定要考中", "ta1 yi2 ding4 yao4 kao3 zhong4"},
        {"他在看中国新闻", "ta1 zai4 kan4 zhong1 guo2 xin1 wen2"},              // guard: 中国
        {"卫星发射中心在西昌", "wei4 xing1 fa1 she4 zhong1 xin1 zai4 xi1 chang1"},  // guard: 中心
        {"他在高考中发挥出色", "ta1 zai4 gao1 kao3 zhong1 fa1 hui1 chu1 se4"},     // guard: "during"
    };
    for (const auto& c : cases) EXPECT_EQ(pinyin_of(c.text), c.pinyin) << c.text;
}

// 塞 sài of the frontier (塞外的, 塞翁之马) and of the name 德莱塞 in sentences, beside the sè of 堵塞.
TEST_F(GeneratedData, FrontierAndNameSaiInSentences) {
    const sentence cases[] = {
        {"她向往塞外的", "ta1 xiang4 wang3 sai4 wai4 de5"},
        {"这真是塞翁之马", "zhe4 zhen1 shi4 sai4 weng1 zhi1 ma3"},
        {"德莱塞是美国作家", "de2 lai2 sai4 shi4 mei3 guo2 zuo4 jia1"},
        {"交通堵塞很严重", "jiao1 tong1 du3 se4 hen3 yan2 zhong4"},  // guard: sè
        {"他去过巴塞罗那", "ta1 qu4 guo4 ba1 sai4 luo2 na4"},        // guard: the name's sài
    };
    for (const auto& c : cases) EXPECT_EQ(pinyin_of(c.text), c.pinyin) << c.text;
}

// Words of frequency ranks 265,001 to 270,000 in sentences: 巷弄 xiànglòng, 长发 fà, 第九卷, 第二卷 and 上卷 juàn, 数不尽
// shǔ, 为僧 wéi, 干鲜果品 gān, 公平地 with the particle de, 无为之治 wúwéi, beside the fā of 生长发育 and the dì of 平地.
TEST_F(GeneratedData, WordsOfRanksTo270000InSentences) {
    const sentence cases[] = {
        {"她住在巷弄深处", "ta1 zhu4 zai4 xiang4 long4 shen1 chu4"},
        {"第九卷讲什么", "di4 jiu3 juan4 jiang3 shen2 me5"},
        {"她有一头长发", "ta1 you3 yi4 tou2 chang2 fa4"},
        {"这是第二卷", "zhe4 shi4 di4 er4 juan4"},
        {"这套书的上卷", "zhe4 tao4 shu1 de5 shang4 juan4"},
        {"他出家为僧", "ta1 chu1 jia1 wei2 seng1"},
        {"这是干鲜果品店", "zhe4 shi4 gan1 xian1 guo2 pin3 dian4"},  // 果 before a third tone
        {"天上的星星数不尽", "tian1 shang4 de5 xing1 xing5 shu3 bu2 jin4"},  // 不 before a fourth tone
        {"他公平地对待每个人", "ta1 gong1 ping2 de5 dui4 dai4 mei3 ge4 ren2"},
        {"道家主张无为之治", "dao4 jia1 zhu3 zhang1 wu2 wei2 zhi1 zhi4"},
        {"孩子生长发育很快", "hai2 zi5 sheng1 zhang3 fa1 yu4 hen3 kuai4"},  // guard: fā
        {"这里是一片平地", "zhe4 li3 shi4 yi2 pian4 ping2 di4"},             // guard: dì
    };
    for (const auto& c : cases) EXPECT_EQ(pinyin_of(c.text), c.pinyin) << c.text;
}

// Words of frequency ranks 255,001 to 260,000 in sentences: 臭皮匠 pí·jiang, 兴头上 xìng·tou, 估摸着 gū·mo, 站有站相
// xiàng, the role's jué of 主角 and 角色, 奇 qí of 阿帕奇, 败将 jiàng, 测试卷 juàn, beside the jiǎo of 角度, the odd jī
// of 奇数 and the jiāng of 将军.
TEST_F(GeneratedData, WordsOfRanksTo260000InSentences) {
    const sentence cases[] = {
        {"他是个臭皮匠", "ta1 shi4 ge4 chou4 pi2 jiang5"},
        {"他正在兴头上", "ta1 zheng4 zai4 xing4 tou5 shang4"},
        {"我估摸着差不多了", "wo3 gu1 mo5 zhe5 cha4 bu4 duo1 le5"},
        {"孩子要站有站相", "hai2 zi5 yao4 zhan4 you3 zhan4 xiang4"},
        {"她是这部电影的主角", "ta1 shi4 zhe4 bu4 dian4 ying3 de5 zhu3 jue2"},
        {"他扮演了一个重要角色", "ta1 ban4 yan3 le5 yi2 ge4 zhong4 yao4 jue2 se4"},
        {"阿帕奇直升机", "a1 pa4 qi2 zhi2 sheng1 ji1"},
        {"从这个角度看", "cong2 zhe4 ge4 jiao3 du4 kan4"},   // guard: the angle's jiǎo
        {"他是我的手下败将", "ta1 shi4 wo3 de5 shou3 xia4 bai4 jiang4"},
        {"这是一份测试卷", "zhe4 shi4 yi2 fen4 ce4 shi4 juan4"},
        {"七是奇数", "qi1 shi4 ji1 shu4"},                   // guard: the odd jī
        {"他是一位将军", "ta1 shi4 yi2 wei4 jiang1 jun1"},   // guard: 将军 jiāngjūn
    };
    for (const auto& c : cases) EXPECT_EQ(pinyin_of(c.text), c.pinyin) << c.text;
}

// Readings of running text: 为 wéi after 设置, 配置, 重置, 扩展 and 大小 whatever word the segmenter puts it in (参数设置|为零,
// 重置|为, 扩展|为一个), after 概括 and 一般, and before 零 or 空; 行 háng "a line" standing alone after 的 (匹配的|行,
// 这个值|的行); 地 dì of 更多地区 and 关键地位; 当 dàng of 把我当个; the particle ·de of 得也不错. Beside them the wèi of
// 为何 and 因为, the xíng of 行为 and 行人, the particle of 更好地理解, the dāng of 当场 and the dé of 得也好 keep theirs.
TEST_F(GeneratedData, ReadingsOfRunningTextInSentences) {
    const sentence cases[] = {
        {"请把参数设置为零", "qing2 ba3 can1 shu4 she4 zhi4 wei2 ling2"},
        {"程序被重置为初始状态", "cheng2 xu4 bei4 chong2 zhi4 wei2 chu1 shi3 zhuang4 tai4"},
        {"服务可以配置为自动启动", "fu2 wu4 ke2 yi3 pei4 zhi4 wei2 zi4 dong4 qi3 dong4"},
        {"如果扩展为一个数字", "ru2 guo3 kuo4 zhan3 wei2 yi2 ge4 shu4 zi4"},
        {"文件大小为零", "wen2 jian4 da4 xiao3 wei2 ling2"},
        {"它的功能可以概括为三点", "ta1 de5 gong1 neng2 ke2 yi3 gai4 kuo4 wei2 san1 dian3"},
        {"这里一般为两个人", "zhe4 li3 yi4 ban1 wei2 liang3 ge4 ren2"},
        {"密码不能为空", "mi4 ma3 bu4 neng2 wei2 kong1"},
        {"删除文件中匹配的行", "shan1 chu2 wen2 jian4 zhong1 pi3 pei4 de5 hang2"},
        {"不超过这个值的行", "bu4 chao1 guo4 zhe4 ge4 zhi2 de5 hang2"},
        {"这是更多地区的选择", "zhe4 shi4 geng4 duo1 di4 qu1 de5 xuan3 ze2"},
        {"他处于关键地位", "ta1 chu3 yu2 guan1 jian4 di4 wei4"},
        {"你别把我当个孩子", "ni3 bie2 ba2 wo3 dang4 ge4 hai2 zi5"},
        {"他做得也不错", "ta1 zuo4 de5 ye3 bu2 cuo4"},
        {"他的设置为何失效", "ta1 de5 she4 zhi4 wei4 he2 shi1 xiao4"},  // guard: 为何 wèihé
        {"因为空间不够", "yin1 wei4 kong1 jian1 bu2 gou4"},            // guard: 因为
        {"他的行为很好", "ta1 de5 xing2 wei2 hen2 hao3"},               // guard: 行为
        {"路上的行人很多", "lu4 shang4 de5 xing2 ren2 hen3 duo1"},      // guard: 行人
        {"我们要更好地理解它", "wo3 men5 yao4 geng4 hao3 de5 li2 jie3 ta1"},  // guard: the particle
        {"他勇敢地面对困难", "ta1 yong2 gan3 de5 mian4 dui4 kun4 nan5"},      // guard: the particle
        {"他把它当场烧掉", "ta1 ba3 ta1 dang1 chang3 shao1 diao4"},           // guard: 当场
        {"得也好失也好", "de2 ye2 hao3 shi1 ye2 hao3"},                       // guard: dé
    };
    for (const auto& c : cases) EXPECT_EQ(pinyin_of(c.text), c.pinyin) << c.text;
}

// Words of frequency ranks 270,001 to 275,000 in sentences: 搞头 gǎo·tou, 烧卖 shāo·mai, 山地自行车 shāndì, 处以 chǔyǐ,
// 喝干 hēgān, 数星星 shǔ, 投篮不中 zhòng, 大咧咧 dàliēliē, 发箍 and 洗发水 fà, beside the de of 开门见山地说, the zhōng of
// 中看不中用 and the liě of 咧嘴.
TEST_F(GeneratedData, WordsOfRanksTo275000InSentences) {
    const sentence cases[] = {
        {"这事没什么搞头", "zhe4 shi4 mei2 shen2 me5 gao3 tou5"},
        {"早餐吃烧卖", "zao3 can1 chi1 shao1 mai5"},
        {"他骑山地自行车上学", "ta1 qi2 shan1 di4 zi4 xing2 che1 shang4 xue2"},
        {"他被处以罚款", "ta1 bei4 chu2 yi3 fa2 kuan3"},  // 处 before a third tone
        {"他一口喝干了", "ta1 yi4 kou3 he1 gan1 le5"},
        {"孩子们在数星星", "hai2 zi5 men5 zai4 shu3 xing1 xing5"},
        {"他投篮不中", "ta1 tou2 lan2 bu2 zhong4"},  // 不 before a fourth tone
        {"他说话大咧咧的", "ta1 shuo1 hua4 da4 lie1 lie1 de5"},
        {"这个发箍很好看", "zhe4 ge4 fa4 gu1 hen2 hao3 kan4"},  // 很 before a third tone
        {"她用洗发水洗头", "ta1 yong4 xi3 fa4 shui2 xi3 tou2"},  // 水 before a third tone
        {"我就开门见山地说", "wo3 jiu4 kai1 men2 jian4 shan1 de5 shuo1"},   // guard: the particle
        {"这东西中看不中用", "zhe4 dong1 xi5 zhong1 kan4 bu4 zhong1 yong4"},  // guard: zhōng
        {"他咧嘴一笑", "ta1 lie2 zui3 yi2 xiao4"},  // guard: liě, before a third tone
    };
    for (const auto& c : cases) EXPECT_EQ(pinyin_of(c.text), c.pinyin) << c.text;
}

// 一 keeps its first tone as an ordinal, at the end of a number and at the end of the words
// that end in it, whatever tone follows; elsewhere it changes before the next tone as always.
TEST_F(GeneratedData, YiKeepsItsFirstToneAsOrdinalNumberEndAndWordEnd) {
    const sentence cases[] = {
        {"这是我第一次来", "zhe4 shi4 wo3 di4 yi1 ci4 lai2"},
        {"他得了第一名", "ta1 de2 le5 di4 yi1 ming2"},
        {"现在是十一点", "xian4 zai4 shi4 shi2 yi1 dian3"},
        {"我们要统一思想", "wo3 men5 yao4 tong3 yi1 si1 xiang3"},
        {"他是唯一幸存者", "ta1 shi4 wei2 yi1 xing4 cun2 zhe3"},
        {"万一下雨怎么办", "wan4 yi1 xia4 yu2 zen3 me5 ban4"},  // 雨 before a third tone
        {"原因之一是天气", "yuan2 yin1 zhi1 yi1 shi4 tian1 qi4"},
        {"初一那天", "chu1 yi1 na4 tian1"},
        {"这一天", "zhe4 yi4 tian1"},            // guard: a numeral before its measure word
        {"每一次", "mei3 yi2 ci4"},              // guard
        {"同一个世界", "tong2 yi2 ge4 shi4 jie4"},  // guard
        {"一万一千", "yi2 wan4 yi4 qian1"},      // guard: 一 of a number's thousands
    };
    for (const auto& c : cases) EXPECT_EQ(pinyin_of(c.text), c.pinyin) << c.text;
}

// 数 shǔ "to count" in 数一数, 数一下 and 数得着, beside the shù of 整数, 人数 and 分数 before 一 or 得.
TEST_F(GeneratedData, CountingShuInSentences) {
    const sentence cases[] = {
        {"你数一数有几个", "ni2 shu3 yi5 shu2 you2 ji3 ge4"},
        {"这里应该写一个整数一个小数", "zhe4 li3 ying1 gai1 xie3 yi2 ge4 zheng3 shu4 yi2 ge4 xiao3 shu4"},
        {"参加的人数一多就乱", "can1 jia1 de5 ren2 shu4 yi4 duo1 jiu4 luan4"},
        {"他的分数得到了提高", "ta1 de5 fen1 shu4 de2 dao4 le5 ti2 gao1"},
        {"他是数得着的好手", "ta1 shi4 shu3 de5 zhao2 de5 hao2 shou3"},  // guard: shǔ
        {"请你数一下人数", "qing2 ni2 shu3 yi2 xia4 ren2 shu4"},        // guard: shǔ
    };
    for (const auto& c : cases) EXPECT_EQ(pinyin_of(c.text), c.pinyin) << c.text;
}

// Words of frequency ranks 260,001 to 265,000 in sentences: 兴起 xīngqǐ, 防长 fángzhǎng, 散淡 sǎndàn, 曲阳路 Qūyáng Lù,
// 行商 xíngshāng, 老将 jiàng, 什么 shén·me, 一模一样 and 模具 mú, beside the xìng of 高兴起来, the xíng of 进行商谈 and
// the mó of 规模.
TEST_F(GeneratedData, WordsOfRanksTo265000InSentences) {
    const sentence cases[] = {
        {"网络文学逐渐兴起", "wang3 luo4 wen2 xue2 zhu2 jian4 xing1 qi3"},
        {"防长在会上发言", "fang2 zhang3 zai4 hui4 shang4 fa1 yan2"},
        {"他过着散淡的生活", "ta1 guo4 zhe5 san3 dan4 de5 sheng1 huo2"},
        {"他在曲阳路上班", "ta1 zai4 qu1 yang2 lu4 shang4 ban1"},
        {"他是个行商", "ta1 shi4 ge4 xing2 shang1"},
        {"他是球队的老将", "ta1 shi4 qiu2 dui4 de5 lao3 jiang4"},
        {"这到底是什么", "zhe4 dao4 di3 shi4 shen2 me5"},
        {"这两张照片一模一样", "zhe4 liang3 zhang1 zhao4 pian4 yi4 mu2 yi2 yang4"},
        {"这家工厂生产模具", "zhe4 jia1 gong1 chang3 sheng1 chan3 mu2 ju4"},
        {"公司规模很大", "gong1 si1 gui1 mo2 hen3 da4"},  // guard: the mó of 规模
        {"他高兴起来", "ta1 gao1 xing4 qi3 lai2"},                  // guard: xìng of 高兴
        {"双方进行商谈", "shuang1 fang1 jin4 xing2 shang1 tan2"},  // guard: 进行
    };
    for (const auto& c : cases) EXPECT_EQ(pinyin_of(c.text), c.pinyin) << c.text;
}

// Words of frequency ranks 275,001 to 285,000 in sentences: the neutral yi of 主意, shi of 支使 and dang of 顺当; 朝歌
// Zhāogē; 为 wéi of 以人为镜 and 立为皇后; 好恶 hàowù; 兴庆 xīng; 相学 xiàng; 数 shǔ of 就数你; 教 jiāo of 没教过; 一行
// yīxíng "a party" and yīháng "in a row"; 新兴 xīnxīng; 同行 tóngxíng "to go together"; 强撑 qiǎng; 干硬 gān; 时间长 cháng;
// beside the full yì of 民主意识, the xiāng of 互相学习, the trade's tóngháng and the line's yīháng of 第一行.
TEST_F(GeneratedData, WordsOfRanksTo285000InSentences) {
    const sentence cases[] = {
        {"你来拿主意吧", "ni3 lai2 na2 zhu3 yi5 ba5"},
        {"这个主意不错", "zhe4 ge4 zhu3 yi5 bu2 cuo4"},
        {"他总是支使别人", "ta1 zong3 shi4 zhi1 shi5 bie2 ren2"},
        {"事情办得很顺当", "shi4 qing5 ban4 de5 hen3 shun4 dang5"},
        {"商纣王定都朝歌", "shang1 zhou4 wang2 ding4 du1 zhao1 ge1"},
        {"我们要以人为镜", "wo3 men5 yao4 yi3 ren2 wei2 jing4"},
        {"她被立为皇后", "ta1 bei4 li4 wei2 huang2 hou4"},
        {"这要看读者的好恶", "zhe4 yao4 kan4 du2 zhe3 de5 hao4 wu4"},
        {"我们参观了兴庆宫", "wo3 men5 can1 guan1 le5 xing1 qing4 gong1"},
        {"他研究相学多年", "ta1 yan2 jiu1 xiang4 xue2 duo1 nian2"},
        {"全班就数你最高", "quan2 ban1 jiu4 shu2 ni3 zui4 gao1"},  // 数 before a third tone
        {"老师没教过这个", "lao3 shi1 mei2 jiao1 guo4 zhe4 ge4"},
        {"考察团一行五人抵达北京", "kao3 cha2 tuan2 yi4 xing2 wu3 ren2 di3 da2 bei3 jing1"},  // 一 before a second tone
        {"这是一门新兴学科", "zhe4 shi4 yi4 men2 xin1 xing1 xue2 ke1"},
        {"我们一路同行", "wo3 men5 yi2 lu4 tong2 xing2"},
        {"他强撑着站起来", "ta1 qiang3 cheng1 zhe5 zhan4 qi3 lai2"},
        {"面包放久了变得干硬", "mian4 bao1 fang4 jiu3 le5 bian4 de5 gan1 ying4"},
        {"会议持续时间长", "hui4 yi4 chi2 xu4 shi2 jian1 chang2"},
        {"大家排成一行", "da4 jia1 pai2 cheng2 yi4 hang2"},
        {"要增强民主意识", "yao4 zeng1 qiang2 min2 zhu3 yi4 shi2"},  // guard: 民主|意识
        {"大家要互相学习", "da4 jia1 yao4 hu4 xiang1 xue2 xi2"},    // guard: 互相|学习
        {"他是我的同行", "ta1 shi4 wo3 de5 tong2 hang2"},           // guard: the trade's tóngháng
        {"请看第一行", "qing3 kan4 di4 yi1 hang2"},                  // guard: the line's háng
    };
    for (const auto& c : cases) EXPECT_EQ(pinyin_of(c.text), c.pinyin) << c.text;
}

// Readings of help-text prose: 中 zhōng before 选择 (列表中选择 is no 中选 "to be elected") and zhòng of 选中 before 文字,
// 文本 or 部分 and of 选|中的; 为 wéi after 显示, 导出, 舍入, 粘贴, 识别, 安装, 首端, 格式 and 数字; 行 háng of 行或列, 行和列 and
// 标题行; 藏 cáng of 隐藏文本 and 收藏文物, not 藏文 "Tibetan"; 长 cháng of 长整数; 方差 fāngchā across the segmenter's 的方;
// the particle after 图标, 光标, 下标 and 条目, and 标的 biāodì alone; 将 jiāng of 表单|中将|显示, not the general 中将;
// 查看|得到 dé; 相对应 duìyìng; 子 zǐ after 此, 的, 其 and of 多个|子模块, not the suffix of 个子 "height"; wéi of
// 以…为单位 and 以…为中心, not after 所以; the particle of 为了|解决, 改变了|结构 and 说明了|如何, not 了却 or 了解|决策;
// 差值 chāzhí, not 出差 chūchāi; 朝鲜 Cháoxiǎn; 卷名 juàn "a volume"; 按其 qí.
// Readings from the Xiandai Hanyu Cidian.
TEST_F(GeneratedData, ReadingsOfHelpTextInSentences) {
    const sentence cases[] = {
        {"请从列表中选择一个颜色", "qing3 cong2 lie4 biao3 zhong1 xuan3 ze2 yi2 ge4 yan2 se4"},
        {"他在对话框中选择了字体", "ta1 zai4 dui4 hua4 kuang4 zhong1 xuan3 ze2 le5 zi4 ti3"},
        {"他在考试中选择了第一题", "ta1 zai4 kao3 shi4 zhong1 xuan3 ze2 le5 di4 yi1 ti2"},
        {"选中文字后按删除键", "xuan3 zhong4 wen2 zi4 hou4 an4 shan1 chu2 jian4"},
        {"请将选中文本设置为粗体", "qing3 jiang1 xuan3 zhong4 wen2 ben3 she4 zhi4 wei2 cu1 ti3"},
        {"把选中部分复制下来", "ba2 xuan3 zhong4 bu4 fen4 fu4 zhi4 xia4 lai2"},  // 把 before a third tone
        {"在选中的单元格里输入数字", "zai4 xuan3 zhong4 de5 dan1 yuan2 ge2 li3 shu1 ru4 shu4 zi4"},
        {"结果显示为红色", "jie2 guo2 xian3 shi4 wei2 hong2 se4"},  // 果 before a third tone
        {"把文件导出为图片", "ba3 wen2 jian4 dao3 chu1 wei2 tu2 pian4"},
        {"这个数舍入为整数", "zhe4 ge4 shu4 she3 ru4 wei2 zheng3 shu4"},
        {"内容被粘贴为纯文本", "nei4 rong2 bei4 zhan1 tie1 wei2 chun2 wen2 ben3"},
        {"数据将被识别为文字", "shu4 ju4 jiang1 bei4 shi2 bie2 wei2 wen2 zi4"},
        {"插件被安装为扩展", "cha1 jian4 bei4 an1 zhuang1 wei2 kuo4 zhan3"},
        {"线条首端为箭头", "xian4 tiao2 shou3 duan1 wei2 jian4 tou2"},
        {"日期格式为年月日", "ri4 qi1 ge2 shi4 wei2 nian2 yue4 ri4"},
        {"数字为负数时显示红色", "shu4 zi4 wei2 fu4 shu4 shi2 xian3 shi4 hong2 se4"},
        {"打印中将显示为空白", "da3 yin4 zhong1 jiang1 xian3 shi4 wei2 kong4 bai2"},
        {"点击行或列的标题", "dian3 ji1 hang2 huo4 lie4 de5 biao1 ti2"},
        {"你可以插入行和列", "ni2 ke2 yi3 cha1 ru4 hang2 he2 lie4"},
        {"表格的标题行", "biao3 ge2 de5 biao1 ti2 hang2"},
        {"显示或隐藏文本", "xian3 shi4 huo4 yin3 cang2 wen2 ben3"},
        {"他收藏文物", "ta1 shou1 cang2 wen2 wu4"},
        {"变量是长整数", "bian4 liang4 shi4 chang2 zheng3 shu4"},
        {"求样本的方差", "qiu2 yang4 ben3 de5 fang1 cha1"},
        {"打开图标的子菜单", "da3 kai1 tu2 biao1 de5 zi3 cai4 dan1"},
        {"编辑该条目的属性", "bian1 ji2 gai1 tiao2 mu4 de5 shu3 xing4"},
        {"这是交易的标的", "zhe4 shi4 jiao1 yi4 de5 biao1 di4"},
        {"此时表单中将显示选项", "ci3 shi2 biao3 dan1 zhong1 jiang1 xian3 shi4 xuan3 xiang4"},
        {"查看得到的结果", "cha2 kan4 de2 dao4 de5 jie2 guo3"},
        {"两列数据相对应", "liang3 lie4 shu4 ju4 xiang1 dui4 ying4"},
        {"此子类型绘制点和线", "ci2 zi3 lei4 xing2 hui4 zhi4 dian3 he2 xian4"},  // 此 before a third tone
        {"请创建新的子表单", "qing3 chuang4 jian4 xin1 de5 zi2 biao3 dan1"},
        {"这里有多个子模块可用", "zhe4 li2 you3 duo1 ge4 zi3 mo2 kuai4 ke3 yong4"},
        {"有其父必有其子", "you3 qi2 fu4 bi4 you3 qi2 zi3"},
        {"以米为单位计算长度", "yi2 mi3 wei2 dan1 wei4 ji4 suan4 chang2 du4"},  // 以 before a third tone
        {"他以学校为中心开展工作", "ta1 yi3 xue2 xiao4 wei2 zhong1 xin1 kai1 zhan3 gong1 zuo4"},
        {"为了解决这个问题", "wei4 le5 jie3 jue2 zhe4 ge4 wen4 ti2"},
        {"这改变了结构", "zhe4 gai3 bian4 le5 jie2 gou4"},
        {"他说明了如何做", "ta1 shuo1 ming2 le5 ru2 he2 zuo4"},
        {"计算出差值后再转换", "ji4 suan4 chu1 cha1 zhi2 hou4 zai4 zhuan3 huan4"},
        {"他来自朝鲜", "ta1 lai2 zi4 chao2 xian3"},
        {"请输入卷名", "qing3 shu1 ru4 juan4 ming2"},
        {"您可以按其作用域筛选", "nin2 ke2 yi3 an4 qi2 zuo4 yong4 yu4 shai1 xuan3"},
        {"在文档中光标的当前位置", "zai4 wen2 dang4 zhong1 guang1 biao1 de5 dang1 qian2 wei4 zhi4"},  // guard: 光|标的
        {"作为上标或下标的字符", "zuo4 wei2 shang4 biao1 huo4 xia4 biao1 de5 zi4 fu2"},          // guard: 下|标的
        {"他这次中选了", "ta1 zhe4 ci4 zhong4 xuan3 le5"},               // guard: 中选 zhòngxuǎn
        {"候选中的人", "hou4 xuan3 zhong1 de5 ren2"},                    // guard: among the candidates
        {"他选中了这个", "ta1 xuan3 zhong4 le5 zhe4 ge4"},               // guard: 选中
        {"从中选择一个", "cong2 zhong1 xuan3 ze2 yi2 ge4"},              // guard: 从中
        {"电脑显示为什么不亮", "dian4 nao2 xian3 shi4 wei4 shen2 me5 bu2 liang4"},  // guard: 为什么
        {"我来为你显示", "wo3 lai2 wei4 ni2 xian3 shi4"},                // guard: for you
        {"显示为选中字段指定的名称", "xian3 shi4 wei4 xuan3 zhong4 zi4 duan4 zhi3 ding4 de5 ming2 cheng1"},  // guard: for
        {"执行和列出文件", "zhi2 xing2 he2 lie4 chu1 wen2 jian4"},       // guard: 执行
        {"他步行或骑车", "ta1 bu4 xing2 huo4 qi2 che1"},                 // guard: 步行
        {"西藏文化", "xi1 zang4 wen2 hua4"},                             // guard: Tibet
        {"他在学习藏文", "ta1 zai4 xue2 xi2 zang4 wen2"},                // guard: Tibetan
        {"队长整天很忙", "dui4 zhang2 zheng3 tian1 hen3 mang2"},         // guard: 队长, before a third tone
        {"主要目的是学习", "zhu3 yao4 mu4 di4 shi4 xue2 xi2"},           // guard: 目的
        {"他是一名中将", "ta1 shi4 yi4 ming2 zhong1 jiang4"},            // guard: the general
        {"我看得到他", "wo3 kan4 de5 dao4 ta1"},                         // guard: can see
        {"我们绝对应该去", "wo3 men5 jue2 dui4 ying1 gai1 qu4"},         // guard: 应该
        {"他个子很高", "ta1 ge4 zi5 hen3 gao1"},                          // guard: 个子 "height"
        {"这个孩子很乖", "zhe4 ge4 hai2 zi5 hen3 guai1"},                 // guard: the suffix
        {"我们为单位争光", "wo3 men5 wei4 dan1 wei4 zheng1 guang1"},      // guard: for the employer
        {"所以我为目标努力", "suo2 yi2 wo3 wei4 mu4 biao1 nu3 li4"},      // guard: 所以
        {"他却了却心愿", "ta1 que4 liao3 que4 xin1 yuan4"},              // guard: 了却
        {"我要了解决策过程", "wo3 yao4 liao2 jie3 jue2 ce4 guo4 cheng2"},  // guard: 了解|决策
        {"他了如指掌", "ta1 liao3 ru2 zhi2 zhang3"},                      // guard: 了如指掌
        {"这次出差值得", "zhe4 ci4 chu1 chai1 zhi2 de2"},                 // guard: 出差
        {"他卷起袖子", "ta1 juan2 qi3 xiu4 zi5"},                         // guard: to roll up
    };
    for (const auto& c : cases) EXPECT_EQ(pinyin_of(c.text), c.pinyin) << c.text;
}

// Words of frequency ranks 285,001 to 295,000 in sentences: 国子监 zǐ; 当行本色 dāngháng; 当 dàng of 不当行为; 中 zhòng
// of 挑中; 倒 dǎo of 倒下了; 脏 zāng of 脏乱差; 恶心 ě·xin; 名相 xiàng; beside the è of 面恶心善, the dàng of 典当行 and
// the zhèng of 挣脱. Readings from the Xiandai Hanyu Cidian.
TEST_F(GeneratedData, WordsOfRanksTo295000InSentences) {
    const sentence cases[] = {
        {"他曾在国子监读书", "ta1 ceng2 zai4 guo2 zi3 jian4 du2 shu1"},
        {"这才是当行本色", "zhe4 cai2 shi4 dang1 hang2 ben3 se4"},
        {"要制止不当行为", "yao4 zhi4 zhi3 bu2 dang4 xing2 wei2"},
        {"他终于被挑中", "ta1 zhong1 yu2 bei4 tiao1 zhong4"},
        {"他终于倒下了", "ta1 zhong1 yu2 dao3 xia4 le5"},
        {"要整治脏乱差", "yao4 zheng3 zhi4 zang1 luan4 cha4"},
        {"我闻了觉得恶心", "wo3 wen2 le5 jue2 de5 e3 xin5"},
        {"这味道真恶心", "zhe4 wei4 dao4 zhen1 e3 xin5"},
        {"他是一代名相", "ta1 shi4 yi2 dai4 ming2 xiang4"},  // 一 before a fourth tone
        {"他面恶心善", "ta1 mian4 e4 xin1 shan4"},            // guard: 面恶|心善
        {"这家典当行很大", "zhe4 jia1 dian3 dang4 hang2 hen3 da4"},  // guard: 典当行
        {"他挣脱了绳子", "ta1 zheng4 tuo1 le5 sheng2 zi5"},    // guard: 挣脱 zhèngtuō
    };
    for (const auto& c : cases) EXPECT_EQ(pinyin_of(c.text), c.pinyin) << c.text;
}

// Words of frequency ranks 295,001 to 305,000 in sentences, and the classes mended with them: 心急火燎 liǎo; 卖相
// màixiàng; 高差 gāochā; 遣将 jiàng; 抹平 mǒ; 把式 bǎ·shi; 冲 chòng "towards" (冲着我, 冲我) and of 冲劲; 当 dàng of
// 使用不当 and 不当回事; 行为 xíngwéi of 错误行为; 累着了 zháo; 故事情节 qíngjié; 背着 bēi "carrying"; 干布 gān; 转山
// zhuànshān; 脱模剂 mú; 觉 jiào "sleep" of 一觉也; 狂吐 tù; 连累 liánlěi; 挨打 ái; 切菜 qiē; beside the jiàng of 倔强,
// the liáo of 燎原, the mā of 抹布, the mò of 拐弯抹角, the dāng of 悔不当初, the chōng of 冲动, the jué of 觉得 and the
// qiè of 亲切. Readings from the Xiandai Hanyu Cidian.
TEST_F(GeneratedData, WordsOfRanksTo305000InSentences) {
    const sentence cases[] = {
        {"他做事总是心急火燎的", "ta1 zuo4 shi4 zong3 shi4 xin1 ji2 huo2 liao3 de5"},  // 火 before a third tone
        {"这道菜卖相很好", "zhe4 dao4 cai4 mai4 xiang4 hen2 hao3"},
        {"两地的高差很大", "liang3 di4 de5 gao1 cha1 hen3 da4"},
        {"他忙着遣将调兵", "ta1 mang2 zhe5 qian3 jiang4 diao4 bing1"},
        {"用刮板把墙面抹平", "yong4 gua1 ban2 ba3 qiang2 mian4 mo3 ping2"},  // 板 before a third tone
        {"他是个赶车的好把式", "ta1 shi4 ge4 gan3 che1 de5 hao2 ba3 shi5"},  // 好 before a third tone
        {"他总是冲着我笑", "ta1 zong3 shi4 chong4 zhe5 wo3 xiao4"},
        {"他冲我", "ta1 chong4 wo3"},
        {"他年轻有冲劲", "ta1 nian2 qing1 you3 chong4 jin4"},
        {"这是使用不当造成的", "zhe4 shi4 shi3 yong4 bu2 dang4 zao4 cheng2 de5"},  // 不 before a fourth tone
        {"他根本不当回事", "ta1 gen1 ben3 bu2 dang4 hui2 shi4"},
        {"这是一种错误行为", "zhe4 shi4 yi4 zhong3 cuo4 wu4 xing2 wei2"},
        {"他累着了", "ta1 lei4 zhao2 le5"},
        {"这部电影的故事情节很动人", "zhe4 bu4 dian4 ying3 de5 gu4 shi5 qing2 jie2 hen3 dong4 ren2"},
        {"他身上背着一个", "ta1 shen1 shang4 bei1 zhe5 yi2 ge4"},
        {"请用干布擦拭", "qing3 yong4 gan1 bu4 ca1 shi4"},
        {"拿一块干布", "na2 yi2 kuai4 gan1 bu4"},
        {"他们去转山", "ta1 men5 qu4 zhuan4 shan1"},
        {"这种脱模剂很好用", "zhe4 zhong3 tuo1 mu2 ji4 hen2 hao3 yong4"},
        {"他一觉也没睡", "ta1 yi2 jiao4 ye3 mei2 shui4"},
        {"他喝醉后狂吐不止", "ta1 he1 zui4 hou4 kuang2 tu4 bu4 zhi3"},
        {"是我连累了你", "shi4 wo3 lian2 lei3 le5 ni3"},
        {"他小时候常挨打", "ta1 xiao3 shi2 hou5 chang2 ai2 da3"},
        {"妈妈在厨房切菜", "ma1 ma5 zai4 chu2 fang2 qie1 cai4"},
        {"他待人很亲切", "ta1 dai4 ren2 hen3 qin1 qie4"},                   // guard: 亲切
        {"他的脾气很倔强", "ta1 de5 pi2 qi5 hen3 jue2 jiang4"},          // guard: 倔强
        {"这是星火燎原之势", "zhe4 shi4 xing1 huo3 liao2 yuan2 zhi1 shi4"},  // guard: 燎原
        {"用抹布擦桌子", "yong4 ma1 bu4 ca1 zhuo1 zi5"},                  // guard: 抹布
        {"他说话拐弯抹角", "ta1 shuo1 hua4 guai3 wan1 mo4 jiao3"},        // guard: 拐弯抹角
        {"他现在悔不当初", "ta1 xian4 zai4 hui3 bu4 dang1 chu1"},         // guard: 悔不当初
        {"年轻人容易冲动", "nian2 qing1 ren2 rong2 yi4 chong1 dong4"},     // guard: 冲动
        {"他在屋里调兵遣将", "ta1 zai4 wu1 li3 diao4 bing1 qian3 jiang4"},  // guard: 调兵遣将
        {"他觉得很累", "ta1 jue2 de5 hen3 lei4"},                          // guard: 觉得
    };
    for (const auto& c : cases) EXPECT_EQ(pinyin_of(c.text), c.pinyin) << c.text;
}

// Words of frequency ranks 305,001 to 315,000 in sentences: 无着 zhuó; 甲壳素 qiào; 的 dì of 巴尔的摩 and 强的松; 缺血
// xuè; the particle de of 忍不住地 and 旁若无人地; 干笑 gān; 嚼 jiáo; 撒 sǎ "to scatter"; 会计 kuài; 还 hái of 怎么还; 系 jì
// of 系安全带; 莎 shā of 阿加莎 and 梅丽莎; 强 qiáng of 强磁场 and 强直; 模特 mó; beside the jiàng of 倔强, the sā of 撒谎
// and 撒手, the xiāng of 面面相觑 and the xiàng of 他的|面相 and zhī of 两只|可爱 that the sentences' words already gave.
// Readings from the Xiandai Hanyu Cidian.
TEST_F(GeneratedData, WordsOfRanksTo315000InSentences) {
    const sentence cases[] = {
        {"他的生活无着", "ta1 de5 sheng1 huo2 wu2 zhuo2"},
        {"甲壳素是一种多糖", "jia3 qiao4 su4 shi4 yi4 zhong3 duo1 tang2"},  // 一 before a third tone
        {"他住在巴尔的摩", "ta1 zhu4 zai4 ba1 er3 di4 mo2"},
        {"医生给他开了强的松", "yi1 sheng1 gei3 ta1 kai1 le5 qiang2 di4 song1"},
        {"他患有心肌缺血", "ta1 huan4 you3 xin1 ji1 que1 xue4"},
        {"她忍不住地哭了起来", "ta1 ren3 bu2 zhu4 de5 ku1 le5 qi3 lai2"},
        {"他旁若无人地唱着歌", "ta1 pang2 ruo4 wu2 ren2 de5 chang4 zhe5 ge1"},
        {"她干笑了两声", "ta1 gan1 xiao4 le5 liang3 sheng1"},
        {"他在嚼口香糖", "ta1 zai4 jiao2 kou3 xiang1 tang2"},
        {"老牛慢慢嚼草", "lao3 niu2 man4 man4 jiao2 cao3"},
        {"地上撒满了花瓣", "di4 shang4 sa2 man3 le5 hua1 ban4"},  // sǎ before a third tone
        {"别在伤口上撒盐", "bie2 zai4 shang1 kou3 shang4 sa3 yan2"},
        {"他参加全国会计考试", "ta1 can1 jia1 quan2 guo2 kuai4 ji4 kao3 shi4"},
        {"你怎么还哭", "ni2 zen3 me5 hai2 ku1"},  // 你 before a third tone
        {"开车要系安全带", "kai1 che1 yao4 ji4 an1 quan2 dai4"},
        {"他爱读阿加莎的小说", "ta1 ai4 du2 a1 jia1 sha1 de5 xiao3 shuo1"},
        {"她叫梅丽莎", "ta1 jiao4 mei2 li4 sha1"},
        {"附近有强磁场", "fu4 jin4 you3 qiang2 ci2 chang3"},
        {"他是服装模特", "ta1 shi4 fu2 zhuang1 mo2 te4"},
        {"他的肌肉出现强直", "ta1 de5 ji1 rou4 chu1 xian4 qiang2 zhi2"},
        {"他性格倔强", "ta1 xing4 ge2 jue2 jiang4"},  // guard: 倔强
        {"他总是撒谎", "ta1 zong3 shi4 sa1 huang3"},        // guard: 撒谎
        {"他撒手不管了", "ta1 sa1 shou3 bu4 guan3 le5"},    // guard: 撒手
        {"大家面面相觑", "da4 jia1 mian4 mian4 xiang1 qu4"},  // guard: 面面相觑
        {"算命先生看了他的面相", "suan4 ming4 xian1 sheng5 kan4 le5 ta1 de5 mian4 xiang4"},  // guard: 他的|面相
        {"她养了两只可爱的小猫", "ta1 yang3 le5 liang3 zhi1 ke3 ai4 de5 xiao3 mao1"},        // guard: 两只|可爱
    };
    for (const auto& c : cases) EXPECT_EQ(pinyin_of(c.text), c.pinyin) << c.text;
}

// Classes of words across all ranks in sentences: the neutral xin of 恶心 ě·xin and shang of 和尚 hé·shang; 教 jiāo "to
// teach" before the one taught; 塞 sài of 塞尔维亚; the neutral zhi of 戒指 and hu of 招呼; beside the jiào of 请教,
// 宗教|教派, 佛教|教育 and 直教人 "to make one", 面恶心善's è xīn, the wù of 厌恶|心理 and the shàng "still" of 缓和|尚需.
TEST_F(GeneratedData, NeutralWordsAndTaughtJiaoOfAllRanksInSentences) {
    const sentence cases[] = {
        {"这种东西真恶心", "zhe4 zhong3 dong1 xi5 zhen1 e3 xin5"},
        {"这味道让人觉得恶心", "zhe4 wei4 dao4 rang4 ren2 jue2 de5 e3 xin5"},
        {"山上有个老和尚", "shan1 shang4 you3 ge4 lao3 he2 shang5"},
        {"小和尚在念经", "xiao3 he2 shang5 zai4 nian4 jing1"},
        {"老师教我们唱歌", "lao3 shi1 jiao1 wo3 men5 chang4 ge1"},
        {"他教大家跳舞", "ta1 jiao1 da4 jia1 tiao4 wu3"},
        {"他去过塞尔维亚", "ta1 qu4 guo4 sai4 er3 wei2 ya4"},
        {"她戴着一枚结婚戒指", "ta1 dai4 zhe5 yi4 mei2 jie2 hun1 jie4 zhi5"},  // 一 before a second tone
        {"他跟大家打招呼", "ta1 gen1 da4 jia1 da3 zhao1 hu5"},
        {"她耐心地教孩子认字", "ta1 nai4 xin1 de5 jiao1 hai2 zi5 ren4 zi4"},
        {"有问题就去请教老师", "you3 wen4 ti2 jiu4 qu4 qing3 jiao4 lao3 shi1"},    // guard: 请教
        {"他研究宗教教派", "ta1 yan2 jiu1 zong1 jiao4 jiao4 pai4"},              // guard: 宗教|教派
        {"他从事佛教教育工作", "ta1 cong2 shi4 fo2 jiao4 jiao4 yu4 gong1 zuo4"},  // guard: 佛教|教育
        {"直教人生死相许", "zhi2 jiao4 ren2 sheng1 si3 xiang1 xu3"},              // guard: to make one
        {"这个人面恶心善", "zhe4 ge4 ren2 mian4 e4 xin1 shan4"},                  // guard: 面恶|心善
        {"他有厌恶心理", "ta1 you3 yan4 wu4 xin1 li3"},                           // guard: 厌恶|心理
        {"局势的缓和尚需时日", "ju2 shi4 de5 huan3 he2 shang4 xu1 shi2 ri4"},     // guard: 缓和|尚需
    };
    for (const auto& c : cases) EXPECT_EQ(pinyin_of(c.text), c.pinyin) << c.text;
}

// Readings of polyphones in running prose: 中 zhōng "in" before 选中 and 选定 (视图中|选中); 为 wèi "for" after 可以 before
// whom it serves (可以为每个, 可以为您, 可以为所有者), not the wéi of 可以为空 or 为我所用; 重 chóng of 重做 apart from 做出
// (能重|做出), and zhòng of 注重 and 尊重 before 新 (注重|新技术); 长 cháng after 足够; 得 ·de of 使得 before a word 得 begins
// (这就使|得想); 行 háng of 所在行 and 该行 before 将 (该|行将), not 行政 or 该行为; 卷 juàn "a volume" beside 挂载; 脏 zāng
// "dirty" (脏话, 很脏), not the zàng of 心脏 and 内脏; 得 dé of 兼得 and 购得; 要 yāo of 要求 before whom it asks (或要|求您),
// not after 需 (需要|求你); 弹 tán of 回弹键 (后回|弹键), not 弹药; 为 wéi after 合并 (合并|为一个), not before 什么. Readings
// from the Xiandai Hanyu Cidian.
TEST_F(GeneratedData, PolyphonesOfRunningProseInSentences) {
    const sentence cases[] = {
        {"在视图中选中文件", "zai4 shi4 tu2 zhong1 xuan3 zhong4 wen2 jian4"},
        {"从列表中选定一项", "cong2 lie4 biao3 zhong1 xuan3 ding4 yi2 xiang4"},
        {"可以为每个用户设置", "ke2 yi3 wei4 mei3 ge4 yong4 hu4 she4 zhi4"},
        {"您可以为所有者设置权限", "nin2 ke2 yi3 wei4 suo2 you2 zhe3 she4 zhi4 quan2 xian4"},
        {"我们可以为你提供帮助", "wo3 men5 ke2 yi3 wei4 ni3 ti2 gong1 bang1 zhu4"},
        {"他才能重做出这个文件", "ta1 cai2 neng2 chong2 zuo4 chu1 zhe4 ge4 wen2 jian4"},
        {"我们要注重新技术的应用", "wo3 men5 yao4 zhu4 zhong4 xin1 ji4 shu4 de5 ying4 yong4"},
        {"要尊重新来的同事", "yao4 zun1 zhong4 xin1 lai2 de5 tong2 shi4"},
        {"绳子足够长了", "sheng2 zi5 zu2 gou4 chang2 le5"},
        {"这就使得想猜出密码的人", "zhe4 jiu4 shi3 de5 xiang3 cai1 chu1 mi4 ma3 de5 ren2"},
        {"光标所在行的下一行", "guang1 biao1 suo3 zai4 hang2 de5 xia4 yi4 hang2"},
        {"那么该行将被删除", "na4 me5 gai1 hang2 jiang1 bei4 shan1 chu2"},
        {"请将卷挂载到计算机", "qing3 jiang1 juan4 gua4 zai4 dao4 ji4 suan4 ji1"},
        {"已被挂载的卷", "yi3 bei4 gua4 zai4 de5 juan4"},
        {"他总是说脏话", "ta1 zong3 shi4 shuo1 zang1 hua4"},
        {"这件衣服很脏", "zhe4 jian4 yi1 fu5 hen3 zang1"},
        {"桌子上脏得很", "zhuo1 zi5 shang4 zang1 de5 hen3"},
        {"二者是不可兼得的", "er4 zhe3 shi4 bu4 ke3 jian1 de2 de5"},
        {"他终于购得一套房子", "ta1 zhong1 yu2 gou4 de2 yi2 tao4 fang2 zi5"},  // 一 before a fourth tone
        {"连接或要求您更改设置", "lian2 jie1 huo4 yao1 qiu2 nin2 geng1 gai3 she4 zhi4"},
        {"按键后回弹键等待多久", "an4 jian4 hou4 hui2 tan2 jian4 deng3 dai4 duo1 jiu3"},
        {"把两个表格合并为一个表格", "ba2 liang3 ge4 biao3 ge2 he2 bing4 wei2 yi2 ge4 biao3 ge2"},
        {"他中选了", "ta1 zhong4 xuan3 le5"},                                // guard: 中选 zhòngxuǎn
        {"值可以为空", "zhi2 ke2 yi3 wei2 kong1"},                           // guard: to be empty
        {"它可以为我所用", "ta1 ke2 yi3 wei2 wo2 suo3 yong4"},               // guard: 为我所用
        {"你别以为你能赢", "ni3 bie2 yi3 wei2 ni3 neng2 ying2"},             // guard: 以为
        {"身体重新恢复", "shen1 ti3 chong2 xin1 hui1 fu4"},                  // guard: 身体|重新
        {"能够长出新叶", "neng2 gou4 zhang3 chu1 xin1 ye4"},                 // guard: to grow
        {"他所在行政区", "ta1 suo3 zai4 xing2 zheng4 qu1"},                  // guard: 行政
        {"该行为是错误的", "gai1 xing2 wei2 shi4 cuo4 wu4 de5"},             // guard: 行为
        {"这使得到达时间变长", "zhe4 shi3 de5 dao4 da2 shi2 jian1 bian4 chang2"},  // guard: 使得
        {"把地图卷起来", "ba3 di4 tu2 juan2 qi3 lai2"},                      // guard: to roll up, before a third tone
        {"他的心脏很好", "ta1 de5 xin1 zang4 hen2 hao3"},                    // guard: an organ
        {"他取出了内脏", "ta1 qu3 chu1 le5 nei4 zang4"},                     // guard: an organ
        {"这是一举两得的事", "zhe4 shi4 yi4 ju2 liang3 de2 de5 shi4"},       // guard: 一举两得
        {"我需要求你一件事", "wo3 xu1 yao4 qiu2 ni3 yi2 jian4 shi4"},         // guard: 需要|求你
        {"合并为什么不行", "he2 bing4 wei4 shen2 me5 bu4 xing2"},             // guard: 为什么
        {"打回弹药库", "da3 hui2 dan4 yao4 ku4"},                             // guard: 弹药
    };
    for (const auto& c : cases) EXPECT_EQ(pinyin_of(c.text), c.pinyin) << c.text;
}

// 中 zhòng before 了 and what hit (他中了埋伏, 我们中了圈套, 他中了一枪), beside the zhōng of 高中 and 集中; the particle
// before 解释 and 解放军 after a verb (进行了解释, 看到了|解放军), beside 了解 liǎojiě; 晕 yùn of 晕车 and 晕船 (我晕|船), beside
// 晕倒; 为 wéi of 加为好友; 一 of a weekday yī (星期一早上, 周一上午, 礼拜一下午), beside the counted 每周一次. Readings
// from the Xiandai Hanyu Cidian, third tones before a third tone read as second.
TEST_F(GeneratedData, HitZhongParticleLeMotionSicknessAndWeekdaysInSentences) {
    const sentence cases[] = {
        {"他中了毒", "ta1 zhong4 le5 du2"},
        {"他中了埋伏", "ta1 zhong4 le5 mai2 fu2"},
        {"我们中了圈套", "wo3 men5 zhong4 le5 quan1 tao4"},
        {"他中了一枪", "ta1 zhong4 le5 yi4 qiang1"},
        {"他中了他的圈套", "ta1 zhong4 le5 ta1 de5 quan1 tao4"},
        {"他们进行了解释", "ta1 men5 jin4 xing2 le5 jie3 shi4"},
        {"我看到了解放军", "wo3 kan4 dao4 le5 jie3 fang4 jun1"},
        {"我晕船", "wo3 yun4 chuan2"},
        {"她晕车很厉害", "ta1 yun4 che1 hen3 li4 hai4"},
        {"请把我加为好友", "qing2 ba2 wo3 jia1 wei2 hao2 you3"},
        {"他的手在流血", "ta1 de5 shou3 zai4 liu2 xue4"},
        {"星期一早上", "xing1 qi1 yi1 zao3 shang5"},
        {"周一上午开会", "zhou1 yi1 shang4 wu3 kai1 hui4"},
        {"礼拜一下午", "li3 bai4 yi1 xia4 wu3"},
        {"下周一我们去", "xia4 zhou1 yi1 wo3 men5 qu4"},
        {"他上高中了", "ta1 shang4 gao1 zhong1 le5"},                                // guard: 高中
        {"集中了大量兵力", "ji2 zhong1 le5 da4 liang4 bing1 li4"},                   // guard: 集中
        {"其中了解情况的人", "qi2 zhong1 liao2 jie3 qing2 kuang4 de5 ren2"},         // guard: 了解
        {"为了解决这个问题", "wei4 le5 jie3 jue2 zhe4 ge4 wen4 ti2"},                // guard: 为了
        {"他晕倒了", "ta1 yun1 dao3 le5"},                                           // guard: 晕倒
        {"每周一次", "mei3 zhou1 yi2 ci4"},                                          // guard: a count
        {"每周一节课", "mei3 zhou1 yi4 jie2 ke4"},                                   // guard: a count
        {"学期一开始", "xue2 qi1 yi4 kai1 shi3"},                                    // guard: 一开始
        {"这个星期一直下雨", "zhe4 ge4 xing1 qi1 yi4 zhi2 xia4 yu3"},                // guard: 一直
    };
    for (const auto& c : cases) EXPECT_EQ(pinyin_of(c.text), c.pinyin) << c.text;
}

// 为 wéi "as, to be" after a verb of naming and its object (称他为, 视他为) and after a word that states what something is
// or becomes (称赞为, 成长为, 距离为), in 传为佳话 and 不愧为, and of 华为 Huáwéi; wèi "for" beside them (他为你, 共同为).
// Readings from the Xiandai Hanyu Cidian, third tones before a third tone read as second.
TEST_F(GeneratedData, WeiAsAfterNamingAndStatingWordsInSentences) {
    const sentence cases[] = {
        {"大家都称他为老师", "da4 jia1 dou1 cheng1 ta1 wei2 lao3 shi1"},
        {"我们视他为英雄", "wo3 men5 shi4 ta1 wei2 ying1 xiong2"},
        {"这件事传为佳话", "zhe4 jian4 shi4 chuan2 wei2 jia1 hua4"},
        {"他不愧为一代宗师", "ta1 bu2 kui4 wei2 yi2 dai4 zong1 shi1"},
        {"华为公司发布了新手机", "hua2 wei2 gong1 si1 fa1 bu4 le5 xin1 shou3 ji1"},
        {"他成长为一名优秀的医生", "ta1 cheng2 zhang3 wei2 yi4 ming2 you1 xiu4 de5 yi1 sheng1"},
        {"他被称赞为天才", "ta1 bei4 cheng1 zan4 wei2 tian1 cai2"},
        {"两地的距离为五公里", "liang3 di4 de5 ju4 li2 wei2 wu3 gong1 li3"},
        {"他为你做了很多", "ta1 wei4 ni3 zuo4 le5 hen3 duo1"},                                  // guard: "for"
        {"我们共同为这个目标努力", "wo3 men5 gong4 tong2 wei4 zhe4 ge4 mu4 biao1 nu3 li4"},      // guard: "for"
    };
    for (const auto& c : cases) EXPECT_EQ(pinyin_of(c.text), c.pinyin) << c.text;
}

}  // namespace

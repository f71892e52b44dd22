// The dictionary that mkworddata writes from pinyin-database and Unihan (target
// g2p_data), checked with readings worked out by hand.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "g2p/chinese/emorna_segment.h"
#include "g2p/pinyin.h"
#include "g2p/word_data_dic.h"
#include "tests/support/debian_data.h"
#include "tests/support/iconv_text.h"

namespace {

using DOZUvodure::eMornaWordDataDic;
using yk_test::gbk;

const std::string kDataDir = std::string(YK_TEST_BINARY_DIR) + "/g2p_data";

class GeneratedDictionary : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        ::testing::internal::CaptureStdout();
        loaded = eMornaWordDataDic::sharedInstance().initRes(kDataDir) == 1;
        ::testing::internal::GetCapturedStdout();
    }
    static void TearDownTestSuite() { eMornaWordDataDic::sharedInstance().unInitRes(); }
    void SetUp() override {
        ASSERT_TRUE(yk_test::debian_data_present(yk_test::kPinyinDatabase));
        ASSERT_TRUE(loaded) << "build the target g2p_data (" << kDataDir << "/word_data.dat)";
    }
    static bool loaded;
};
bool GeneratedDictionary::loaded = false;

// Pinyin of a word's variety-0 codes, blank-separated; empty when the word is missing.
std::string readings(const std::string& utf8) {
    const std::string g = gbk(utf8);
    const auto item = eMornaWordDataDic::sharedInstance().searchByPrefix(g.substr(0, 2).c_str());
    if (!item) return "";
    const auto info = item->searchWordInfo(g.c_str());
    if (!info) return "";
    std::string out;
    for (int k = 0; k < info->length; ++k) {
        char py[8] = {};
        GetPinyin(info->codes[k], py, 0);
        if (!out.empty()) out += ' ';
        out += py;
    }
    return out;
}

TEST_F(GeneratedDictionary, WordsCarryTheirPhraseReadings) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"银行", "yin2 hang2"},  {"行走", "xing2 zou3"}, {"重要", "zhong4 yao4"}, {"重复", "chong2 fu4"},
        {"中国", "zhong1 guo2"}, {"长大", "zhang3 da4"}, {"长城", "chang2 cheng2"}, {"音乐", "yin1 yue4"},
        {"快乐", "kuai4 le4"},   {"女儿", "nv3 er2"},    {"行", "xing2"},        {"中华人民共和国", "zhong1 hua2 ren2 min2 gong4 he2 guo2"},
    };
    for (const auto& [word, expected] : cases) EXPECT_EQ(readings(word), expected) << word;
}

// A word's first syllable takes a full tone even where the character's commonest
// reading is neutral (de in dedao, xi in xifang); later syllables keep the neutral tone
// of words such as dongxi and pengyou.
TEST_F(GeneratedDictionary, FirstSyllablesAreNeverNeutral) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"得到", "de2 dao4"}, {"西方", "xi1 fang1"},  {"友好", "you3 hao3"},  {"子女", "zi3 nv3"},
        {"识别", "shi2 bie2"}, {"巴西", "ba1 xi5"},   {"东西", "dong1 xi5"},  {"朋友", "peng2 you5"},
        {"孩子", "hai2 zi5"},
    };
    for (const auto& [word, expected] : cases) EXPECT_EQ(readings(word), expected) << word;
}

// Words of the largest prefix items (一 begins about 16,000 words, 不 about 13,000), some
// deep inside their blocks: the citation readings, before any tone sandhi.
TEST_F(GeneratedDictionary, WordsOfTheLargestItems) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"一", "yi1"},
        {"一定", "yi1 ding4"},
        {"一样", "yi1 yang4"},
        {"一心一意", "yi1 xin1 yi1 yi4"},
        {"一路平安", "yi1 lu4 ping2 an1"},
        {"不", "bu4"},
        {"不过", "bu4 guo4"},
        {"不是", "bu4 shi4"},
        {"不知不觉", "bu4 zhi1 bu4 jue2"},
    };
    for (const auto& [word, expected] : cases) EXPECT_EQ(readings(word), expected) << word;
}

TEST_F(GeneratedDictionary, HeaderAndPartOfSpeech) {
    const auto& dic = eMornaWordDataDic::sharedInstance();
    const EMORNA_WORDDIC_HEADER h = dic.header();
    EXPECT_EQ(h.prefix_count, kWordDataPrefixes);
    EXPECT_GT(h.total_frequency, 1000000u);
    EXPECT_LT(h.default_weight, -10.0);  // the rarest word against a total of billions
    EXPECT_EQ(dic.getPosIndex("n"), 0);
    EXPECT_EQ(dic.getPosByIndex(0), "n");
}

TEST_F(GeneratedDictionary, RareCharactersHaveReadings) {
    // 丂 (8140, U+4E02) is read kao3 in Unihan.
    EMORNA_GBK34_INFO info;
    ASSERT_TRUE(eMornaWordDataDic::sharedInstance().findGBK34Pinyin("\x81\x40", info));
    char py[8] = {};
    GetPinyin(info.code, py, 0);
    EXPECT_STREQ(py, "kao3");
}

TEST_F(GeneratedDictionary, SegmentsRealText) {
    // The phrase tables come from an input method and hold many phrases ("我去", "很重要"),
    // so only the words below are checked: each must lie inside one segment.
    struct c {
        std::string text;
        std::vector<std::string> whole;
    };
    const std::vector<c> cases = {
        {"中华人民共和国", {"中华人民共和国"}},
        {"我去银行取钱", {"银行"}},
        {"这个问题很重要", {"问题", "重要"}},
        {"他在路上行走", {"行走"}},
    };
    for (const auto& k : cases) {
        DOZUvodure::eMornaSegResult result;
        const std::string g = gbk(k.text);
        ASSERT_TRUE(DOZUvodure::eMornaSegment().segment(g, result));
        std::vector<std::string> got;
        int covered = 0;
        for (const auto& [range, info] : result) {
            EXPECT_EQ(range.begin, covered);
            covered += range.length;
            got.push_back(yk_test::iconv_text(g.substr(2 * static_cast<size_t>(range.begin),
                                                       2 * static_cast<size_t>(range.length)),
                                              "GBK", "UTF-8"));
        }
        EXPECT_EQ(covered * 2, static_cast<int>(g.size()));
        for (const std::string& word : k.whole) {
            bool inside = false;
            for (const std::string& seg : got) inside = inside || seg.find(word) != std::string::npos;
            EXPECT_TRUE(inside) << word << " split in " << k.text;
        }
    }
    DOZUvodure::eMornaSegResult one;
    ASSERT_TRUE(DOZUvodure::eMornaSegment().segment(gbk("中华人民共和国"), one));
    EXPECT_EQ(one.size(), 1u);
}

}  // namespace

// The dictionary that mkworddata writes from pinyin-database and Unihan (target
// g2p_data), checked with readings worked out by hand.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "g2p/chinese/emorna_segment.h"
#include "g2p/pinyin.h"
#include "g2p/word_data_dic.h"
#include "tests/support/debian_data.h"
#include "tests/support/iconv_text.h"
#include "tests/support/unihan_pinyin.h"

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
        {"识别", "shi2 bie2"}, {"巴西", "ba1 xi1"},   {"东西", "dong1 xi5"},  {"朋友", "peng2 you5"},
        {"孩子", "hai2 zi5"},
    };
    for (const auto& [word, expected] : cases) EXPECT_EQ(readings(word), expected) << word;
}

// A character read on its own has its full tone even where Unihan's frequencies make its
// commonest reading neutral (li in xingli, zi in haizi); readings from Unihan's kMandarin
// and a dictionary. Particles and suffixes stay neutral; inside words the neutral tone stays.
TEST_F(GeneratedDictionary, LoneCharactersTakeTheirFullTone) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"李", "li3"},   {"子", "zi3"},     {"头", "tou2"},   {"西", "xi1"},   {"友", "you3"},   {"姐", "jie3"},
        {"欢", "huan1"}, {"识", "shi2"},    {"务", "wu4"},    {"候", "hou4"},  {"夫", "fu1"},    {"卜", "bu3"},
        {"儿", "er2"},   {"中", "zhong1"},  {"的", "de5"},    {"了", "le5"},   {"吗", "ma5"},    {"呢", "ne5"},
        {"吧", "ba5"},   {"着", "zhe5"},    {"么", "me5"},    {"啊", "a5"},    {"呀", "ya5"},    {"们", "men5"},
        {"得", "de5"},   {"行李", "xing2 li5"}, {"李子", "li3 zi5"}, {"孩子", "hai2 zi5"}, {"东西", "dong1 xi5"},
    };
    for (const auto& [word, expected] : cases) EXPECT_EQ(readings(word), expected) << word;
    // GBK/3 and GBK/4 characters: traditional forms read like their simplified ones.
    const std::vector<std::pair<std::string, std::string>> extension = {
        {"裡", "li3"}, {"歡", "huan1"}, {"識", "shi2"}, {"嗎", "ma5"}, {"們", "men5"},
    };
    for (const auto& [character, expected] : extension) {
        EMORNA_GBK34_INFO info;
        ASSERT_TRUE(eMornaWordDataDic::sharedInstance().findGBK34Pinyin(gbk(character).c_str(), info)) << character;
        char py[8] = {};
        GetPinyin(info.code, py, 0);
        EXPECT_STREQ(py, expected.c_str()) << character;
    }
}

// Every GB2312 character whose readings in the current standard (Unihan's kTGHZ2013) all
// carry a tone takes one of them alone, and one the standard lacks takes one of its
// kMandarin readings if they all carry a tone; kMandarin and the frequencies keep
// superseded readings (绩 jī for jì, 帧 zhèng for zhēn).
TEST_F(GeneratedDictionary, LoneCharactersAgreeWithUnihan) {
    ASSERT_TRUE(yk_test::debian_data_present(yk_test::kUnihanReadings));
    auto unihan = yk_test::unihan_gbk_readings(yk_test::kUnihanReadings, "kTGHZ2013");
    const auto mandarin_only = yk_test::unihan_gbk_readings(yk_test::kUnihanReadings);
    std::set<std::string> in_standard;
    yk_test::visit_unihan_gbk_mandarin(
        yk_test::kUnihanReadings, [&](const std::string& g, const std::string&) { in_standard.insert(g); },
        "kTGHZ2013");
    for (const auto& [g, mandarin] : mandarin_only)
        if (in_standard.count(g) == 0) unihan.emplace(g, mandarin);
    std::set<std::string> others;
    size_t checked = 0;
    for (const auto& [g, mandarin] : unihan) {
        if (eMornaWordDataDic::getPrefixIndex(g.c_str()) >= kWordDataPrefixes) continue;
        const std::string utf8 = yk_test::iconv_text(g, "GBK", "UTF-8");
        const std::string got = readings(utf8);
        ++checked;
        bool listed = false;
        for (const auto& r : mandarin) listed = listed || r.syllable == got;
        if (!listed) others.insert(utf8 + " " + got);
    }
    EXPECT_GT(checked, 6700u);
    EXPECT_EQ(others, std::set<std::string>{});
}

// Readings of the current standard where the frequencies and older dictionaries keep
// superseded ones (绩 jī, 迹 jī, 脊 jí, 框 kuāng, 甚 shén, 帧 zhèng, 肋 lē); readings
// worked out from a current dictionary.
TEST_F(GeneratedDictionary, ReadingsOfTheCurrentStandard) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"成绩", "cheng2 ji4"}, {"业绩", "ye4 ji4"},     {"迹象", "ji4 xiang4"},  {"古迹", "gu3 ji4"},
        {"脊梁", "ji3 liang2"}, {"框架", "kuang4 jia4"}, {"甚至", "shen4 zhi4"}, {"卓越", "zhuo2 yue4"},
        {"萎缩", "wei3 suo1"},  {"哮喘", "xiao4 chuan3"}, {"驯服", "xun4 fu2"},  {"澎湃", "peng2 pai4"},
        {"俄罗斯", "e2 luo2 si1"}, {"绩", "ji4"},        {"迹", "ji4"},         {"框", "kuang4"},
        {"帧", "zhen1"},        {"肋", "lei4"},          {"啥", "sha2"},        {"椎", "zhui1"},
        {"星期", "xing1 qi1"},  {"危险", "wei1 xian3"},  {"质量", "zhi4 liang4"},
    };
    for (const auto& [word, expected] : cases) EXPECT_EQ(readings(word), expected) << word;
}

// Inside words the neutral tone is kept for particles, the suffix 子 and words whose
// neutral syllable is known (行李, 东西, 朋友, and words holding them); elsewhere the
// character takes its full tone (姓李, 小姐, 服务, 信息). Readings from a dictionary.
TEST_F(GeneratedDictionary, NeutralTonesBelongToWords) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"姓李", "xing4 li3"},   {"小李", "xiao3 li3"},   {"桃李", "tao2 li3"},     {"小姐", "xiao3 jie3"},
        {"服务", "fu2 wu4"},     {"信息", "xin4 xi1"},    {"意识", "yi4 shi2"},     {"问候", "wen4 hou4"},
        {"培训", "pei2 xun4"},   {"清晨", "qing1 chen2"}, {"起诉", "qi3 su4"},      {"入伍", "ru4 wu3"},
        {"行李", "xing2 li5"},   {"行李箱", "xing2 li5 xiang1"}, {"东西", "dong1 xi5"}, {"朋友", "peng2 you5"},
        {"好朋友", "hao3 peng2 you5"}, {"时候", "shi2 hou5"}, {"认识", "ren4 shi5"}, {"姐姐", "jie3 jie5"},
        {"告诉", "gao4 su5"},    {"暖和", "nuan3 huo5"},  {"孩子", "hai2 zi5"},     {"桌子", "zhuo1 zi5"},
        {"我们", "wo3 men5"},    {"觉得", "jue2 de5"},    {"电子", "dian4 zi3"},    {"男子", "nan2 zi3"},
        {"孔子", "kong3 zi3"},   {"瓜子", "gua1 zi3"},    {"电子邮件", "dian4 zi3 you2 jian4"},
        {"儿子", "er2 zi5"},     {"日子", "ri4 zi5"},     {"种子", "zhong3 zi5"},
    };
    for (const auto& [word, expected] : cases) EXPECT_EQ(readings(word), expected) << word;
}

// A neutral word inside a longer entry keeps its neutral syllable only where it stands as
// that word: not 东西 "east and west" beside another direction or a word of side or
// extent, nor 便宜 biànyí (the phrase tables give 便 its syllable bian there). 任务 is
// rèn·wu (Xiandai Hanyu Cidian). Readings from a dictionary.
TEST_F(GeneratedDictionary, NeutralWordsOnlyWhereTheyStand) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"东西部", "dong1 xi1 bu4"},          {"东西方", "dong1 xi1 fang1"},
        {"东西向", "dong1 xi1 xiang4"},       {"东西南北", "dong1 xi1 nan2 bei3"},
        {"东西走向", "dong1 xi1 zou3 xiang4"}, {"东西方文化", "dong1 xi1 fang1 wen2 hua4"},
        {"东西两侧", "dong1 xi1 liang3 ce4"},  {"南北东西", "nan2 bei3 dong1 xi1"},
        {"各奔东西", "ge4 ben1 dong1 xi1"},    {"横贯东西", "heng2 guan4 dong1 xi1"},
        {"便宜行事", "bian4 yi2 xing2 shi4"},  {"任务", "ren4 wu5"},
        {"学习任务", "xue2 xi2 ren4 wu5"},
        // The words themselves, and where they stand inside longer entries.
        {"东西", "dong1 xi5"},                {"买东西", "mai3 dong1 xi5"},
        {"这个东西", "zhe4 ge4 dong1 xi5"},    {"吃东西的", "chi1 dong1 xi5 de5"},
        {"东西很多", "dong1 xi5 hen3 duo1"},   {"好东西", "hao3 dong1 xi5"},
        {"便宜", "pian2 yi5"},                {"服务", "fu2 wu4"},
        {"行李箱", "xing2 li5 xiang1"},        {"好朋友", "hao3 peng2 you5"},
    };
    for (const auto& [word, expected] : cases) EXPECT_EQ(readings(word), expected) << word;
}

// Neutral-tone words whose neutral syllable Unihan gives its character no neutral reading
// for (应, 白, 同, 系, 量 ...) read neutral too, where they stand inside longer entries as
// well; a word the phrase tables lack reaches no longer entry (柔软和 holds no 软和), and a
// word's AABB form reads in full. Readings from the Xiandai Hanyu Cidian.
TEST_F(GeneratedDictionary, NeutralWordsWithoutANeutralReadingOfTheirCharacter) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"答应", "da1 ying5"},     {"答应了", "da1 ying5 le5"}, {"明白", "ming2 bai5"},   {"合同", "he2 tong5"},
        {"关系", "guan1 xi5"},     {"没关系", "mei2 guan1 xi5"}, {"先生", "xian1 sheng5"}, {"事情", "shi4 qing5"},
        {"力量", "li4 liang5"},    {"谢谢", "xie4 xie5"},     {"衣服", "yi1 fu5"},      {"意思", "yi4 si5"},
        {"不好意思", "bu4 hao3 yi4 si5"}, {"晚上", "wan3 shang5"}, {"头发", "tou2 fa5"},  {"搀和", "chan1 huo5"},
        {"生意", "sheng1 yi5"},    {"讲究", "jiang3 jiu5"},   {"讲究卫生", "jiang3 jiu5 wei4 sheng1"},
        // Guards: full tones that must stay.
        {"柔软和", "rou2 ruan3 he2"}, {"清清楚楚", "qing1 qing1 chu3 chu3"}, {"明明白白", "ming2 ming2 bai2 bai2"},
        {"应用", "ying4 yong4"},   {"同学", "tong2 xue2"},    {"系统", "xi4 tong3"},    {"明天", "ming2 tian1"},
    };
    for (const auto& [word, expected] : cases) EXPECT_EQ(readings(word), expected) << word;
}

// 华 is huà as a mountain and a surname (华山), huá in 中华 and 华丽; 发 "hair" is fà (理发,
// 白发; Taiwan's fǎ), 发 "to send" fā; 得 "to get" is dé after the first place too (不得 "must
// not", 所得税), the particle de after a verb (觉得); 子 "son" zǐ in 长子; 只 is the measure
// word zhī after a number or a demonstrative (一只, 这只狗, 船只), zhǐ "only" elsewhere and
// before a verb (这只是). Readings from a current dictionary.
TEST_F(GeneratedDictionary, FrequentWordsOfTheSweep) {
    ASSERT_TRUE(yk_test::debian_data_present(yk_test::kTerraPinyin));
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"华山", "hua4 shan1"},    {"中华", "zhong1 hua2"},   {"华丽", "hua2 li4"},      {"华人", "hua2 ren2"},
        {"理发", "li3 fa4"},       {"白发", "bai2 fa4"},      {"发型", "fa4 xing2"},     {"美发", "mei3 fa4"},
        {"理发店", "li3 fa4 dian4"}, {"千钧一发", "qian1 jun1 yi1 fa4"},
        {"发展", "fa1 zhan3"},     {"发现", "fa1 xian4"},     {"出发", "chu1 fa1"},      {"一发", "yi1 fa1"},
        {"总发电量", "zong3 fa1 dian4 liang4"},
        {"不得", "bu4 de2"},       {"只得", "zhi3 de2"},      {"不得了", "bu4 de2 liao3"},
        {"所得税", "suo3 de2 shui4"}, {"哭笑不得", "ku1 xiao4 bu4 de2"}, {"不得而知", "bu4 de2 er2 zhi1"},
        {"难得一见", "nan2 de2 yi1 jian4"}, {"懒得", "lan3 de5"}, {"看得见", "kan4 de5 jian4"},
        {"觉得", "jue2 de5"},      {"记得", "ji4 de5"},       {"长子", "zhang3 zi3"},    {"儿子", "er2 zi5"},
        {"一只", "yi1 zhi1"},      {"两只", "liang3 zhi1"},   {"这只狗", "zhe4 zhi1 gou3"}, {"船只", "chuan2 zhi1"},
        {"一只手", "yi1 zhi1 shou3"}, {"只是", "zhi3 shi4"},  {"只有", "zhi3 you3"},     {"这只是", "zhe4 zhi3 shi4"},
        {"这只能", "zhe4 zhi3 neng2"}, {"弱水三千只取一瓢", "ruo4 shui3 san1 qian1 zhi3 qu3 yi1 piao2"},
    };
    for (const auto& [word, expected] : cases) EXPECT_EQ(readings(word), expected) << word;
}

// The phrase tables list some texts' readings in rows of equal frequency, the wrong one
// first (重大 chóngdà, 成熟 chéngshóu, 长得 cháng, 立锥之地 de); the one the word readings
// hold is the word's. Yet two characters read as a word and a particle or 都 dōu (中的,
// 穿着, 都会) keep that reading, and a slip of the word readings none (弄堂 lòngtáng); words
// whose rows the word readings cannot settle are corrected by hand (落下 luòxià, 伺服 sìfú,
// 明了 míngliǎo, 大夫 alone the doctor dài·fu). Readings from the Xiandai Hanyu Cidian.
TEST_F(GeneratedDictionary, TiedRowsReadAsTheWordReadingsHoldThem) {
    ASSERT_TRUE(yk_test::debian_data_present(yk_test::kTerraPinyin));
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"重大", "zhong4 da4"},    {"成熟", "cheng2 shu2"},   {"熟悉", "shu2 xi1"},      {"长得", "zhang3 de5"},
        {"着手", "zhuo2 shou3"},   {"着想", "zhuo2 xiang3"},  {"弹出", "tan2 chu1"},     {"模样", "mu2 yang4"},
        {"受不了", "shou4 bu4 liao3"}, {"不了", "bu4 liao3"}, {"还给", "huan2 gei3"},    {"补给", "bu3 ji3"},
        {"一朝", "yi1 zhao1"},     {"拌和", "ban4 huo4"},     {"立锥之地", "li4 zhui1 zhi1 di4"},
        {"斯堪的纳维亚", "si1 kan1 di4 na4 wei2 ya4"}, {"卿大夫", "qing1 da4 fu1"}, {"落下", "luo4 xia4"},
        {"伺服", "si4 fu2"},       {"伺服电机", "si4 fu2 dian4 ji1"},
        {"明了", "ming2 liao3"},   {"临了", "lin2 liao3"},    {"了了", "liao3 liao3"},   {"大夫", "dai4 fu5"},
        // Guards.
        {"中的", "zhong1 de5"},    {"穿着", "chuan1 zhe5"},   {"性地", "xing4 de5"},     {"都会", "dou1 hui4"},
        {"天都", "tian1 dou1"},    {"首都", "shou3 du1"},     {"弄堂", "long4 tang2"},   {"咖哩", "ga1 li2"},
        {"家乐", "jia1 le4"},      {"极了", "ji2 le5"},       {"当了", "dang1 le5"},     {"说明了", "shuo1 ming2 le5"},
        {"简单明了", "jian3 dan1 ming2 liao3"}, {"士大夫", "shi4 da4 fu1"},
    };
    for (const auto& [word, expected] : cases) EXPECT_EQ(readings(word), expected) << word;
}

// Words the word readings write with a variant character whose simplified form Unihan
// gives only through another variant (乾淨 for 干净, 爲 for 为) read as those words do;
// their slips stay out (證監會 jiàn, 炸醬麪 zhà), and 为 is wèi "for" where a word that
// reads wéi stands before whom it serves (能为中国, 舍己为人). Readings from the Xiandai
// Hanyu Cidian.
TEST_F(GeneratedDictionary, WordReadingsOfVariantCharacters) {
    ASSERT_TRUE(yk_test::debian_data_present(yk_test::kTerraPinyin));
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"干净", "gan1 jing4"},    {"干干净净", "gan1 gan1 jing4 jing4"}, {"洗干净", "xi3 gan1 jing4"},
        {"以人为本", "yi3 ren2 wei2 ben3"}, {"见义勇为", "jian4 yi4 yong3 wei2"}, {"叹为观止", "tan4 wei2 guan1 zhi3"},
        {"颇为", "po1 wei2"},      {"哗众取宠", "hua2 zhong4 qu3 chong3"},
        // Guards.
        {"能为中国", "neng2 wei4 zhong1 guo2"}, {"将为大家", "jiang1 wei4 da4 jia1"},
        {"舍己为人", "she3 ji3 wei4 ren2"}, {"证监会", "zheng4 jian1 hui4"}, {"炸酱面", "zha2 jiang4 mian4"},
        {"面包片", "mian4 bao1 pian4"}, {"婚前性行为", "hun1 qian2 xing4 xing2 wei2"}, {"为了", "wei4 le5"},
    };
    for (const auto& [word, expected] : cases) EXPECT_EQ(readings(word), expected) << word;
}

// Pinyin of a GBK/3 or GBK/4 character's reading, "" when it has none.
std::string gbk34_reading(const std::string& gbk_character) {
    EMORNA_GBK34_INFO info;
    if (!eMornaWordDataDic::sharedInstance().findGBK34Pinyin(gbk_character.c_str(), info)) return "";
    char py[8] = {};
    GetPinyin(info.code, py, 0);
    return py;
}

// Traditional characters, which the current standard does not list, read alone as the
// standard reads their simplified forms (績 jì as 绩, not the older jī; 幀 zhēn as 帧), yet
// keep a reading of their own that it lists for the simplified form (隻 zhī of 只's zhī
// and zhǐ, 髮 fà of 发's fā and fà). Readings from a current dictionary.
TEST_F(GeneratedDictionary, TraditionalCharactersReadAsTheirSimplifiedForms) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"績", "ji4"},   {"跡", "ji4"},  {"幀", "zhen1"}, {"馴", "xun4"}, {"築", "zhu4"}, {"鯽", "ji4"},
        {"匱", "kui4"},  {"閡", "he2"},  {"齦", "yin2"},  {"鍶", "si1"},  {"綏", "sui2"}, {"隻", "zhi1"},
        {"髮", "fa4"},   {"麵", "mian4"}, {"務", "wu4"},   {"東", "dong1"}, {"質", "zhi4"},
    };
    for (const auto& [character, expected] : cases) EXPECT_EQ(gbk34_reading(gbk(character)), expected) << character;
}

// Every GBK/3 or GBK/4 character without readings of its own in the standard (Unihan's
// kTGHZ2013) whose simplified form (kSimplifiedVariant, as the conversion tables take it)
// has them, all toned, reads one of them alone.
TEST_F(GeneratedDictionary, TraditionalCharactersAgreeWithTheStandardOfTheirSimplifiedForms) {
    ASSERT_TRUE(yk_test::debian_data_present(yk_test::kUnihanReadings));
    ASSERT_TRUE(yk_test::debian_data_present(yk_test::kUnihanVariants));
    const auto standard = yk_test::unihan_gbk_readings(yk_test::kUnihanReadings, "kTGHZ2013");
    std::set<std::string> in_standard;
    yk_test::visit_unihan_gbk_mandarin(
        yk_test::kUnihanReadings, [&](const std::string& g, const std::string&) { in_standard.insert(g); },
        "kTGHZ2013");
    // Traditional GBK character -> GBK simplified form: the first variant that is not the
    // character itself.
    std::map<std::string, std::string> simplified;
    std::istringstream lines(yk_test::read_bz2_text(yk_test::kUnihanVariants));
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        std::string cp, key, value;
        if (line.rfind("U+", 0) != 0 || !(fields >> cp >> key) || key != "kSimplifiedVariant") continue;
        std::string from;
        try {
            from = gbk(yk_test::utf8_of_code_point(std::stoul(cp.substr(2), nullptr, 16)));
        } catch (const std::exception&) {
            continue;
        }
        while (fields >> value) {
            if (value == cp) continue;
            try {
                simplified.emplace(from, gbk(yk_test::utf8_of_code_point(std::stoul(value.substr(2), nullptr, 16))));
            } catch (const std::exception&) {
            }
            break;
        }
    }
    std::set<std::string> others;
    size_t checked = 0;
    for (const auto& [traditional, simple] : simplified) {
        if (traditional.size() != 2 || in_standard.count(traditional) != 0) continue;
        if (eMornaWordDataDic::getPrefixIndex(traditional.c_str()) < kWordDataPrefixes) continue;  // GB2312
        const auto it = standard.find(simple);
        if (it == standard.end()) continue;
        const std::string got = gbk34_reading(traditional);
        ++checked;
        bool listed = false;
        for (const auto& r : it->second) listed = listed || r.syllable == got;
        if (!listed) others.insert(yk_test::iconv_text(traditional, "GBK", "UTF-8") + " " + got);
    }
    EXPECT_GT(checked, 2400u);
    EXPECT_EQ(others, std::set<std::string>{});
}

// The database has no tones: words whose 得 or 中 takes its rarer reading come from the
// generator's corrections, the others keep the phrase reading.
TEST_F(GeneratedDictionary, PolyphonesOfCorrectedWords) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"获得", "huo4 de2"},     {"取得", "qu3 de2"},       {"难得", "nan2 de2"},      {"心得", "xin1 de2"},
        {"不得不", "bu4 de2 bu4"}, {"得到", "de2 dao4"},     {"觉得", "jue2 de5"},      {"记得", "ji4 de5"},
        {"中奖", "zhong4 jiang3"}, {"中毒", "zhong4 du2"},   {"打中", "da3 zhong4"},    {"射中", "she4 zhong4"},
        {"看中", "kan4 zhong4"},   {"命中", "ming4 zhong4"}, {"考中", "kao3 zhong4"},   {"中选", "zhong4 xuan3"},
        {"中国", "zhong1 guo2"},   {"中间", "zhong1 jian1"}, {"中心", "zhong1 xin1"},   {"其中", "qi2 zhong1"},
        {"几乎", "ji1 hu1"},       {"茶几", "cha2 ji1"},     {"几何", "ji3 he2"},
    };
    for (const auto& [word, expected] : cases) EXPECT_EQ(readings(word), expected) << word;
}

// Where a character has two full tones on one syllable, a word takes its own (冠军 guàn,
// 爱好 hào, 作为 wéi, 处理 chǔ), not the character's commoner one; so do the longer
// entries split into such words (卫冕|冠军, 被|评为). Readings from a current dictionary.
TEST_F(GeneratedDictionary, PolyphonesTakeTheirWordsTones) {
    ASSERT_TRUE(yk_test::debian_data_present(yk_test::kTerraPinyin));
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"冠军", "guan4 jun1"},   {"夺冠", "duo2 guan4"},    {"卫冕冠军", "wei4 mian3 guan4 jun1"},
        {"冠名", "guan4 ming2"},  {"士大夫", "shi4 da4 fu1"}, {"爱好", "ai4 hao4"},   {"好奇", "hao4 qi2"},
        {"作为", "zuo4 wei2"},    {"成为", "cheng2 wei2"},   {"认为", "ren4 wei2"},  {"以为", "yi3 wei2"},
        {"被评为", "bei4 ping2 wei2"}, {"应用", "ying4 yong4"}, {"反应", "fan3 ying4"}, {"供应", "gong1 ying4"},
        {"当作", "dang4 zuo4"},   {"上当", "shang4 dang4"},  {"适当", "shi4 dang4"}, {"教书", "jiao1 shu1"},
        {"处理", "chu3 li3"},     {"部分", "bu4 fen4"},      {"要求", "yao1 qiu2"},  {"相机", "xiang4 ji1"},
        {"更新", "geng1 xin1"},   {"干扰", "gan1 rao3"},     {"差距", "cha1 ju4"},   {"少年", "shao4 nian2"},
        {"歌曲", "ge1 qu3"},      {"帖子", "tie3 zi5"},      {"假期", "jia4 qi1"},   {"参与", "can1 yu4"},
        {"的确", "di2 que4"},     {"挑战", "tiao3 zhan4"},   {"兴奋", "xing1 fen4"}, {"勉强", "mian3 qiang3"},
        {"宿舍", "su4 she4"},     {"积累", "ji1 lei3"},      {"灾难", "zai1 nan4"},  {"麻将", "ma2 jiang4"},
        // Entries whose split pieces the word readings lack take those of the pieces' own
        // splits (他答应|了 with 他|答应, 严格要求|自己 with 严格|要求).
        {"他答应了", "ta1 da1 ying5 le5"}, {"严格要求自己", "yan2 ge2 yao1 qiu2 zi4 ji3"},
        {"我原本以为", "wo3 yuan2 ben3 yi3 wei2"},
        // An AABB form reads as its word AB (懒散 lǎnsǎn, 干脆 gāncuì, 的确 díquè); without
        // one, as its full-toned AA and BB (济济 jǐjǐ, 答答 dādā).
        {"懒懒散散", "lan3 lan3 san3 san3"}, {"干干脆脆", "gan1 gan1 cui4 cui4"}, {"的的确确", "di2 di2 que4 que4"},
        {"彬彬济济", "bin1 bin1 ji3 ji3"},   {"羞羞答答", "xiu1 xiu1 da1 da1"},
    };
    for (const auto& [word, expected] : cases) EXPECT_EQ(readings(word), expected) << word;
}

// The commoner tone stays where the word reads it (皇冠 guān, 为了 wèi, 应该 yīng), where
// the word readings hold Taiwan's tone or a slip (下载 xiàzài, 市场 chǎng, 夹克 jiā, 细菌
// jūn, 不予 yǔ, 合作伙伴 zuò), and where a word of them would cross the entry's own
// split (生命|中, not 命中; 责任|公司, not 任公). Readings from a current dictionary.
TEST_F(GeneratedDictionary, WordsKeepTheCommonerToneTheyRead) {
    ASSERT_TRUE(yk_test::debian_data_present(yk_test::kTerraPinyin));
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"皇冠", "huang2 guan1"},   {"衣冠", "yi1 guan1"},     {"鸡冠", "ji1 guan1"},     {"冠状", "guan1 zhuang4"},
        {"大夫", "dai4 fu5"},       {"好吃", "hao3 chi1"},     {"为了", "wei4 le5"},      {"因为", "yin1 wei4"},
        {"为什么", "wei4 shen2 me5"}, {"应该", "ying1 gai1"},   {"应当", "ying1 dang1"},   {"当时", "dang1 shi2"},
        {"教育", "jiao4 yu4"},      {"下载", "xia4 zai4"},     {"市场", "shi4 chang3"},   {"夹克", "jia1 ke4"},
        {"批发市场", "pi1 fa1 shi4 chang3"}, {"细菌", "xi4 jun1"}, {"生命中", "sheng1 ming4 zhong1"},
        {"责任公司", "ze2 ren4 gong1 si1"},  {"合作伙伴", "he2 zuo4 huo3 ban4"}, {"症状", "zheng4 zhuang4"},
        {"不予", "bu4 yu3"},        {"睡不着", "shui4 bu4 zhao2"}, {"星期", "xing1 qi1"},   {"企业", "qi3 ye4"},
        // Word readings that part on one syllable do not settle the other's neutral one.
        {"悄悄话", "qiao1 qiao1 hua4"}, {"曲阜", "qu1 fu4"},
        // Nor where longer entries meet a slip (背山 bēi), Taiwan's 馏 liù, or the word of
        // another sense in their split: 哈巴 hǎba of the dog in a place name, the colloquial
        // 吵吵 chāo·chao in the AABB form of 吵闹 chǎonào.
        {"背山面水", "bei4 shan1 mian4 shui3"}, {"断背山", "duan4 bei4 shan1"}, {"背包", "bei1 bao1"},
        {"蒸馏", "zheng1 liu2"},    {"蒸馏水器", "zheng1 liu2 shui3 qi4"}, {"精馏塔", "jing1 liu2 ta3"},
        {"哈巴河县", "ha1 ba1 he2 xian4"}, {"哈巴雪山", "ha1 ba1 xue3 shan1"}, {"哈密", "ha1 mi4"},
        {"吵吵闹闹", "chao3 chao3 nao4 nao4"}, {"吵吵闹闹的", "chao3 chao3 nao4 nao4 de5"},
    };
    for (const auto& [word, expected] : cases) EXPECT_EQ(readings(word), expected) << word;
}

// Words of ranks 10,001 to 20,000 by frequency that the rules above read wrongly: 舒服
// shū·fu, neutral where it stands in longer entries too; 分量 fèn·liang, which the word
// readings give fēn and fèn; 长物 chángwù, not the older zhàng; 薄 bó of 薄膜 in every entry
// holding it, not the rows' báo; 呀 yā, the interjection, after another at the start of an
// entry (哎呀 āiyā, 啊呀 āyā), the particle ya elsewhere; 吗 má "what" of 干吗 gànmá wherever
// it stands, not after a character that makes 干 another word (能干|吗); 倒 dǎo of 倒在
// "fallen onto" (倒在地上, 拜倒在). Readings from the Xiandai Hanyu Cidian.
TEST_F(GeneratedDictionary, WordsOfTheSecondSweep) {
    ASSERT_TRUE(yk_test::debian_data_present(yk_test::kTerraPinyin));
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"舒服", "shu1 fu5"},           {"不舒服", "bu4 shu1 fu5"},         {"身体不舒服", "shen1 ti3 bu4 shu1 fu5"},
        {"分量", "fen4 liang5"},        {"有分量", "you3 fen4 liang5"},     {"别无长物", "bie2 wu2 chang2 wu4"},
        {"一无长物", "yi1 wu2 chang2 wu4"}, {"薄膜", "bo2 mo2"},            {"薄膜开关", "bo2 mo2 kai1 guan1"},
        {"塑料薄膜", "su4 liao4 bo2 mo2"},
        {"哎呀", "ai1 ya1"},            {"啊呀", "a1 ya1"},                 {"唉呀", "ai1 ya1"},
        {"哎呀哎呀", "ai1 ya1 ai1 ya1"}, {"哎呀妈呀", "ai1 ya1 ma1 ya5"},
        {"干吗", "gan4 ma2"},           {"你在干吗", "ni3 zai4 gan4 ma2"},  {"干吗要", "gan4 ma2 yao4"},
        {"倒在地上", "dao3 zai4 di4 shang4"}, {"拜倒在", "bai4 dao3 zai4"}, {"倒在血泊中", "dao3 zai4 xue4 po1 zhong1"},
        // Guards.
        {"衣服", "yi1 fu5"},            {"服务", "fu2 wu4"},                {"份量", "fen4 liang5"},
        {"重量", "zhong4 liang4"},      {"分钟", "fen1 zhong1"},            {"身无长物", "shen1 wu2 chang2 wu4"},
        {"长物", "chang2 wu4"},         {"薄饼", "bao2 bing3"},             {"薄弱", "bo2 ruo4"},
        {"薄荷", "bo4 he5"},            {"爱你呀", "ai4 ni3 ya5"},          {"爸爸呀", "ba4 ba5 ya5"},
        {"哎哟", "ai1 yo1"},            {"能干吗", "neng2 gan4 ma5"},       {"好吗", "hao3 ma5"},
        {"干嘛", "gan4 ma5"},  // the standard gives 嘛 only ma
        {"倒在其次", "dao4 zai4 qi2 ci4"}, {"倒是", "dao4 shi4"},       {"跌倒", "die1 dao3"},
    };
    for (const auto& [word, expected] : cases) EXPECT_EQ(readings(word), expected) << word;
}

// Words of ranks 20,001 to 35,000 by frequency that the rules above read wrongly: a
// reduplicated word with a neutral second syllable (吵吵 chāo·chao, 转转 zhuàn·zhuan, 婶婶
// shěn·shen) and a reduplicated verb (看看 kàn·kan, 听听), also as a piece of a longer entry
// (让我|想想), but in neither three alike nor an AABB form, nor 格格不入 gégé, 等等 "and so
// on", 吃吃 of laughter, 碰碰车 or 数数 shǔ shù "to count"; direction words of 边 and 头 (上边 shàng·bian, 里头 lǐ·tou),
// but not where 边 or 头 begins another word (云南|边境, 低下|头) and 旁边 pángbiān; 忽悠
// hū·you; 大夫 the doctor dài·fu after a surname (白大夫), the official dàfū of a title
// (御史大夫); 倒 dǎo "to fall" after a verb (按倒, 躺倒, 打不倒), the adverb dào elsewhere
// (反倒); 般若 bōrě; 了无 liǎowú (了无痕, not 走了|无数); 总得 zǒngděi. Readings from the
// Xiandai Hanyu Cidian.
TEST_F(GeneratedDictionary, WordsOfTheThirdSweep) {
    ASSERT_TRUE(yk_test::debian_data_present(yk_test::kTerraPinyin));
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"吵吵", "chao1 chao5"},        {"转转", "zhuan4 zhuan5"},          {"瞧瞧", "qiao2 qiao5"},
        {"想想", "xiang3 xiang5"},      {"试试", "shi4 shi5"},              {"尝尝", "chang2 chang5"},
        {"婶婶", "shen3 shen5"},        {"嫂嫂", "sao3 sao5"},              {"娘娘", "niang2 niang5"},
        {"痒痒", "yang3 yang5"},        {"蝈蝈", "guo1 guo5"},              {"饽饽", "bo1 bo5"},
        {"想想办法", "xiang3 xiang5 ban4 fa3"}, {"让我想想", "rang4 wo3 xiang3 xiang5"},
        {"出去转转", "chu1 qu4 zhuan4 zhuan5"}, {"试试看", "shi4 shi5 kan4"},
        {"看看", "kan4 kan5"},          {"听听", "ting1 ting5"},            {"问问", "wen4 wen5"},
        {"谈谈", "tan2 tan5"},          {"找找看", "zhao3 zhao5 kan4"},     {"看看你", "kan4 kan5 ni3"},
        {"上边", "shang4 bian5"},       {"后边", "hou4 bian5"},             {"左边", "zuo3 bian5"},
        {"里头", "li3 tou5"},           {"外头", "wai4 tou5"},              {"前头", "qian2 tou5"},
        {"在前头", "zai4 qian2 tou5"},  {"心里头", "xin1 li3 tou5"},        {"忽悠", "hu1 you5"},
        {"白大夫", "bai2 dai4 fu5"},    {"张大夫", "zhang1 dai4 fu5"},      {"大夫说", "dai4 fu5 shuo1"},
        {"御史大夫", "yu4 shi3 da4 fu1"},
        {"按倒", "an4 dao3"},           {"躺倒", "tang3 dao3"},             {"撞倒", "zhuang4 dao3"},
        {"砍倒", "kan3 dao3"},          {"难倒", "nan2 dao3"},              {"卧倒在地", "wo4 dao3 zai4 di4"},
        {"打不倒", "da3 bu4 dao3"},     {"般若", "bo1 re3"},                {"般若经", "bo1 re3 jing1"},
        {"了无", "liao3 wu2"},          {"了无痕", "liao3 wu2 hen2"},       {"总得", "zong3 dei3"},
        // Guards.
        {"旁边", "pang2 bian1"},        {"边境", "bian1 jing4"},            {"上边缘", "shang4 bian1 yuan2"},
        {"云南边境", "yun2 nan2 bian1 jing4"}, {"低下头", "di1 xia4 tou2"}, {"后头部", "hou4 tou2 bu4"},
        {"头发", "tou2 fa5"},           {"格格不入", "ge2 ge2 bu4 ru4"},    {"回回", "hui2 hui2"},
        {"刚刚", "gang1 gang1"},        {"说说笑笑", "shuo1 shuo1 xiao4 xiao4"},
        {"老老实实", "lao3 lao3 shi2 shi2"}, {"反倒", "fan3 dao4"},         {"给我倒", "gei3 wo3 dao4"},
        {"跌倒", "die1 dao3"},          {"了无数", "le5 wu2 shu4"},         {"士大夫", "shi4 da4 fu1"},
        {"等等", "deng3 deng3"},        {"吃吃地笑", "chi1 chi1 de5 xiao4"}, {"碰碰车", "peng4 peng4 che1"},
        {"笑笑生", "xiao4 xiao4 sheng1"}, {"天天", "tian1 tian1"},          {"慢慢", "man4 man4"},
        {"比比", "bi3 bi3"},            {"数数", "shu3 shu4"},              {"走走走", "zou3 zou3 zou3"},
    };
    for (const auto& [word, expected] : cases) EXPECT_EQ(readings(word), expected) << word;
}

// Words of ranks 35,001 to 50,000 by frequency that the rules above read wrongly: the
// hand-checked words reach the longer entries split into them, dé "to get" (能|获得,
// 取得|成功, 企业|所得税, 心得|体会, 百年|难得|一见, 迫|不得已), 教子 jiàozǐ, 茶几 chájī, 船只
// chuánzhī and 中计 zhòngjì; but 不得 after a verb is "cannot" with the neutral de (巴不得
// bā·bu·de, 吃不得), as are 看得见 and 听得到, 分得清 and 乐得 before a verb's complement, and
// fate's 命中注定 mìngzhōng. Readings from the Xiandai Hanyu Cidian.
TEST_F(GeneratedDictionary, WordsOfTheFourthSweep) {
    ASSERT_TRUE(yk_test::debian_data_present(yk_test::kTerraPinyin));
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"能获得", "neng2 huo4 de2"},   {"获得了", "huo4 de2 le5"},          {"取得成功", "qu3 de2 cheng2 gong1"},
        {"企业所得税", "qi3 ye4 suo3 de2 shui4"}, {"心得体会", "xin1 de2 ti3 hui4"},
        {"百年难得一见", "bai3 nian2 nan2 de2 yi1 jian4"}, {"迫不得已", "po4 bu4 de2 yi3"},
        {"洋洋自得", "yang2 yang2 zi4 de2"}, {"不得不承认", "bu4 de2 bu4 cheng2 ren4"},
        {"我哭笑不得", "wo3 ku1 xiao4 bu4 de2"}, {"相夫教子", "xiang1 fu1 jiao4 zi3"},
        {"玻璃茶几", "bo1 li5 cha2 ji1"}, {"过往船只", "guo4 wang3 chuan2 zhi1"}, {"中计了", "zhong4 ji4 le5"},
        // Guards.
        {"巴不得", "ba1 bu4 de5"},      {"吃不得", "chi1 bu4 de5"},          {"看得见", "kan4 de5 jian4"},
        {"听得到", "ting1 de5 dao4"},   {"分得清", "fen1 de5 qing1"},        {"乐得合不拢嘴", "le4 de5 he2 bu4 long3 zui3"},
        {"命中注定", "ming4 zhong1 zhu4 ding4"}, {"命中率", "ming4 zhong4 lv4"}, {"生命中", "sheng1 ming4 zhong1"},
        {"表明了", "biao3 ming2 le5"},  {"获得者", "huo4 de2 zhe3"},
    };
    for (const auto& [word, expected] : cases) EXPECT_EQ(readings(word), expected) << word;
}

// Syllables that the phrase tables get wrong, wherever an entry holds the word: 藏经 zàngjīng
// "the Buddhist canon" (藏经阁), 爪子 zhuǎ·zi (鸡爪子), 了望 liàowàng "to keep watch" (了望台),
// the singer 李玟 Lǐ Wén; but not 望了望 "looked around", 收藏 shōucáng or 爪牙 zhǎoyá.
// Readings from the Xiandai Hanyu Cidian.
TEST_F(GeneratedDictionary, SyllablesTheTablesMiss) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"藏经", "zang4 jing1"},        {"藏经阁", "zang4 jing1 ge2"},       {"爪子", "zhua3 zi5"},
        {"鸡爪子", "ji1 zhua3 zi5"},    {"了望", "liao4 wang4"},             {"了望台", "liao4 wang4 tai2"},
        {"了望塔", "liao4 wang4 ta3"},  {"李玟", "li3 wen2"},
        // Guards.
        {"望了望", "wang4 le5 wang4"},  {"我望了望", "wo3 wang4 le5 wang4"}, {"大藏经", "da4 zang4 jing1"},
        {"收藏", "shou1 cang2"},        {"典藏", "dian3 cang2"},             {"爪牙", "zhao3 ya2"},
        {"张牙舞爪", "zhang1 ya2 wu3 zhao3"},
    };
    for (const auto& [word, expected] : cases) EXPECT_EQ(readings(word), expected) << word;
}

// 啦 lā of a sound after another (哗啦 huālā, 哗啦啦, 呼啦圈, 噼里啪啦, 叽里呱啦) and of 啦啦队
// lālāduì, the particle's la elsewhere (好啦, 哩哩啦啦) and in 啪啦 pā·la; 么 ending an entry after a predicate or
// its object is the question particle ma, as 吗 (你好么, 是么, 知道么, 你爱我么), the me of
// 什么, 这么, 怎么, 多么 and 要么 and of a topic's pause (这个么) elsewhere. Readings from the
// Xiandai Hanyu Cidian.
TEST_F(GeneratedDictionary, SoundLaAndQuestionMa) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"哗啦", "hua1 la1"},           {"哗啦啦", "hua1 la1 la1"},          {"呼啦圈", "hu1 la1 quan1"},
        {"噼里啪啦", "pi1 li5 pa1 la1"}, {"叽里呱啦", "ji1 li5 gua1 la1"},    {"啦啦队", "la1 la1 dui4"},
        {"啦啦队长", "la1 la1 dui4 zhang3"},
        {"你好么", "ni3 hao3 ma5"},     {"是么", "shi4 ma5"},                {"知道么", "zhi1 dao4 ma5"},
        {"你爱我么", "ni3 ai4 wo3 ma5"}, {"是真的么", "shi4 zhen1 de5 ma5"},  {"好了么", "hao3 le5 ma5"},
        // Guards.
        {"好啦", "hao3 la5"},           {"来啦", "lai2 la5"},                {"哩哩啦啦", "li1 li1 la5 la5"},
        {"啪啦", "pa1 la5"},
        {"什么", "shen2 me5"},          {"为什么", "wei4 shen2 me5"},        {"这么", "zhe4 me5"},
        {"怎么", "zen3 me5"},           {"多么", "duo1 me5"},                {"要么", "yao4 me5"},
        {"这个么", "zhe4 ge4 me5"},
    };
    for (const auto& [word, expected] : cases) EXPECT_EQ(readings(word), expected) << word;
}

// 了 after a verb and 不 is liǎo "to manage", the potential complement (帮不了 bāng bu liǎo,
// 开不了口, 用不了多久, 动不了了 with the particle after it), where the rows give the particle's
// le; 不了解 and 不了了之 keep liǎo, 除了 and 好了 the particle. Readings from the Xiandai
// Hanyu Cidian.
TEST_F(GeneratedDictionary, LiaoAfterVerbAndBu) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"帮不了", "bang1 bu4 liao3"},  {"解决不了问题", "jie3 jue2 bu4 liao3 wen4 ti2"},
        {"过不了关", "guo4 bu4 liao3 guan1"}, {"开不了口", "kai1 bu4 liao3 kou3"},
        {"用不了多久", "yong4 bu4 liao3 duo1 jiu3"}, {"动不了了", "dong4 bu4 liao3 le5"},
        {"吃不了兜着走", "chi1 bu4 liao3 dou1 zhe5 zou3"},
        // Guards.
        {"不了解", "bu4 liao3 jie3"},   {"不了了之", "bu4 liao3 liao3 zhi1"}, {"受不了", "shou4 bu4 liao3"},
        {"除了", "chu2 le5"},           {"好了", "hao3 le5"},
    };
    for (const auto& [word, expected] : cases) EXPECT_EQ(readings(word), expected) << word;
}

// 了 beginning a word read liǎo is liǎo where the rows give the particle's le (彻底|了解
// liǎojiě, 就此|了结, 应付|了事); the particle before a word of 解, 结 or 手 stays (进行了|解读,
// 为了|解决, 了|结果, 分了|手). Readings from the Xiandai Hanyu Cidian.
TEST_F(GeneratedDictionary, LiaoBeginningAWord) {
    ASSERT_TRUE(yk_test::debian_data_present(yk_test::kTerraPinyin));
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"彻底了解", "che4 di3 liao3 jie3"}, {"完全了解", "wan2 quan2 liao3 jie3"},
        {"开始了解", "kai1 shi3 liao3 jie3"}, {"了解和", "liao3 jie3 he2"},
        {"就此了结", "jiu4 ci3 liao3 jie2"}, {"应付了事", "ying4 fu4 liao3 shi4"},
        // Guards.
        {"进行了解读", "jin4 xing2 le5 jie3 du2"}, {"为了解决", "wei4 le5 jie3 jue2"},
        {"得到了解决", "de2 dao4 le5 jie3 jue2"}, {"了结果", "le5 jie2 guo3"}, {"分了手", "fen1 le5 shou3"},
    };
    for (const auto& [word, expected] : cases) EXPECT_EQ(readings(word), expected) << word;
}

// 吧 bā "bar" of 酒吧 jiǔbā, 网吧, 贴吧, 氧吧, 迪吧 and 陶吧 and of 泡吧 "to hang out in bars",
// alone, before more of the entry (网吧里, 在网吧里) and as the last piece of its split (去酒吧, 天然|氧吧);
// the particle ba after other words (好吧, 算了吧, 泡泡|吧) and 吧 beginning a word (吧台). Readings
// from the Xiandai Hanyu Cidian (网吧 wǎngbā, which the word readings give the particle's ba).
TEST_F(GeneratedDictionary, BaOfABar) {
    ASSERT_TRUE(yk_test::debian_data_present(yk_test::kTerraPinyin));
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"酒吧", "jiu3 ba1"},           {"网吧", "wang3 ba1"},               {"贴吧", "tie1 ba1"},
        {"迪吧", "di2 ba1"},            {"陶吧", "tao2 ba1"},                {"泡吧", "pao4 ba1"},
        {"去泡吧", "qu4 pao4 ba1"},     {"在网吧里", "zai4 wang3 ba1 li3"},  {"天然氧吧", "tian1 ran2 yang3 ba1"},
        {"百度贴吧", "bai3 du4 tie1 ba1"},
        // Guards.
        {"好吧", "hao3 ba5"},           {"走吧", "zou3 ba5"},                {"算了吧", "suan4 le5 ba5"},
        {"泡泡吧", "pao4 pao4 ba5"},    {"吧台", "ba1 tai2"},
    };
    for (const auto& [word, expected] : cases) EXPECT_EQ(readings(word), expected) << word;
}

// Words of frequency ranks 50,001 to 65,000 that the rows or Unihan's commoner readings get wrong:
// 甚么 shénme as 什么, 藏獒 zàng'áo, 粘连 niánlián, 重覆 chóngfù, 给与 jǐyǔ, 卡哇伊 kǎwāyī, 必得
// bìděi "must" but dé of 志在必得, 考究 kǎo·jiu and 看头 kàn·tou with neutral second syllables,
// 子 zǐ after 少 (少子 "minority carrier"). Readings from the Xiandai Hanyu Cidian.
TEST_F(GeneratedDictionary, WordsOfRanksTo65000) {
    ASSERT_TRUE(yk_test::debian_data_present(yk_test::kTerraPinyin));
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"甚么", "shen2 me5"},          {"为甚么", "wei4 shen2 me5"},        {"藏獒", "zang4 ao2"},
        {"的藏獒", "de5 zang4 ao2"},    {"粘连", "nian2 lian2"},             {"肠粘连", "chang2 nian2 lian2"},
        {"重覆", "chong2 fu4"},         {"给与", "ji3 yu3"},                 {"卡哇伊", "ka3 wa1 yi1"},
        {"必得", "bi4 dei3"},           {"志在必得", "zhi4 zai4 bi4 de2"},   {"势在必得", "shi4 zai4 bi4 de2"},
        {"考究", "kao3 jiu5"},          {"看头", "kan4 tou5"},               {"有看头", "you3 kan4 tou5"},
        {"少子", "shao4 zi3"},
        // Guards.
        {"甚至", "shen4 zhi4"},         {"藏身", "cang2 shen1"},             {"粘贴", "zhan1 tie1"},
        {"粘液", "nian2 ye4"},          {"重复", "chong2 fu4"},              {"重要", "zhong4 yao4"},
        {"给我", "gei3 wo3"},           {"哇哇", "wa1 wa5"},                 {"觉得", "jue2 de5"},
        {"研究", "yan2 jiu1"},          {"追究", "zhui1 jiu1"},              {"念头", "nian4 tou5"},
        {"嫂子", "sao3 zi5"},           {"孩子", "hai2 zi5"},
    };
    for (const auto& [word, expected] : cases) EXPECT_EQ(readings(word), expected) << word;
}

// Words of frequency ranks 65,001 to 75,000: 跟头 gēn·tou, 王爷 wáng·ye, 泥鳅 ní·qiu, 岁数
// suì·shu, 硬朗 yìng·lang and 枇杷 pí·pa with neutral second syllables; 得 dé "to get" of 相得益彰
// and 先到先得, not the particle; 着 zhāo, a move at chess, of 一着 and 棋高一着, not zháo or zhe;
// 马马虎虎 mǎ·mahūhū. Readings from the Xiandai Hanyu Cidian.
TEST_F(GeneratedDictionary, WordsOfRanksTo75000) {
    ASSERT_TRUE(yk_test::debian_data_present(yk_test::kTerraPinyin));
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"跟头", "gen1 tou5"},          {"栽跟头", "zai1 gen1 tou5"},        {"王爷", "wang2 ye5"},
        {"阎王爷", "yan2 wang2 ye5"},   {"泥鳅", "ni2 qiu5"},                {"岁数", "sui4 shu5"},
        {"多大岁数", "duo1 da4 sui4 shu5"}, {"硬朗", "ying4 lang5"},         {"枇杷", "pi2 pa5"},
        {"枇杷膏", "pi2 pa5 gao1"},     {"相得益彰", "xiang1 de2 yi4 zhang1"}, {"相得甚欢", "xiang1 de2 shen4 huan1"},
        {"先到先得", "xian1 dao4 xian1 de2"}, {"捷足先得", "jie2 zu2 xian1 de2"},
        {"近水楼台先得月", "jin4 shui3 lou2 tai2 xian1 de2 yue4"},        {"一着", "yi1 zhao1"},
        {"棋高一着", "qi2 gao1 yi1 zhao1"}, {"一着不慎", "yi1 zhao1 bu4 shen4"}, {"妙着", "miao4 zhao1"},
        {"着数", "zhao1 shu4"},         {"一着不慎满盘皆输", "yi1 zhao1 bu4 shen4 man3 pan2 jie1 shu1"},
        {"马马虎虎", "ma3 ma5 hu1 hu1"}, {"马马虎虎的", "ma3 ma5 hu1 hu1 de5"},
        // Guards.
        {"一着急", "yi1 zhao2 ji2"},    {"统一着装", "tong3 yi1 zhuo2 zhuang1"}, {"着急", "zhao2 ji2"},
        {"着想", "zhuo2 xiang3"},       {"相信", "xiang1 xin4"},             {"觉得", "jue2 de5"},
        {"爷爷", "ye2 ye5"},            {"头发", "tou2 fa5"},                {"琵琶", "pi2 pa5"},
        {"马虎", "ma3 hu5"},
    };
    for (const auto& [word, expected] : cases) EXPECT_EQ(readings(word), expected) << word;
}

// 地 after a word is the adverbial particle de (认真地, 简单地, 仔细地看), and before a word
// at the start of an entry (地学习 of 认真地学习), which the phrase tables give the syllable
// di, also where a word of the word readings would cross the word before it (耐心地, not
// 心地 xīndì); 地 "ground, place" stays di in words (目的地, 脚踏实地, 地空导弹), after a
// number or measure word (一块地), in places and fields (出发地, 玉米地) and fallen to
// (倒在地). Readings from the Xiandai Hanyu Cidian.
TEST_F(GeneratedDictionary, AdverbialDeAfterWords) {
    ASSERT_TRUE(yk_test::debian_data_present(yk_test::kTerraPinyin));
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"认真地", "ren4 zhen1 de5"},     {"简单地", "jian3 dan1 de5"},       {"仔细地看", "zi3 xi4 de5 kan4"},
        {"舒服地躺", "shu1 fu5 de5 tang3"}, {"一个一个地", "yi1 ge4 yi1 ge4 de5"}, {"薄薄地", "bao2 bao2 de5"},
        {"脚踏实地地", "jiao3 ta4 shi2 di4 de5"}, {"毫不犹豫地", "hao2 bu4 you2 yu4 de5"},
        {"地学习", "de5 xue2 xi2"},       {"地告诉我们", "de5 gao4 su5 wo3 men5"},
        {"耐心地", "nai4 xin1 de5"},      {"诚实地", "cheng2 shi2 de5"},     {"严重地", "yan2 zhong4 de5"},
        // Guards.
        {"慢慢地", "man4 man4 de5"},      {"目的地", "mu4 di4 di4"},          {"根据地", "gen1 ju4 di4"},
        {"殖民地", "zhi2 min2 di4"},      {"出发地", "chu1 fa1 di4"},         {"玉米地", "yu4 mi3 di4"},
        {"一块地", "yi1 kuai4 di4"},      {"广州三地", "guang3 zhou1 san1 di4"}, {"人多地少", "ren2 duo1 di4 shao3"},
        {"倒在地", "dao3 zai4 di4"},      {"天罗地网", "tian1 luo2 di4 wang3"}, {"天与地之间", "tian1 yu3 di4 zhi1 jian1"},
        {"翻天覆地", "fan1 tian1 fu4 di4"}, {"地方", "di4 fang5"},          {"地下室", "di4 xia4 shi4"},
        {"地空导弹", "di4 kong1 dao3 dan4"}, {"地矿局", "di4 kuang4 ju2"},   {"地对地", "di4 dui4 di4"},
        {"心地", "xin1 di4"},             {"实地", "shi2 di4"},               {"的心地", "de5 xin1 di4"},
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
        // Traditional characters in GBK text meet the words of their simplified forms.
        {"他的成績單", {"成績單"}},
        {"我的電腦壞了", {"電腦"}},
        {"我去銀行取錢", {"銀行"}},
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

// 地方 dìfang "place, part" (什么地方, 这个地方, 好地方, 的地方, 地方不对, 占地方), and dìfāng
// "local" as against central in words of local rule and of the localities (地方政府, 地方性, 地方戏,
// 地方病, 地方志, 地方上, 中央与地方, 由地方, 西藏地方); 天圆地方 is the square earth. Readings from
// the Xiandai Hanyu Cidian. 藏 zàng of Tibet (进藏 "to enter Tibet", 滇藏, 藏独, 藏密, 藏羚羊), of a
// Buddhist treasury (法藏) and of the organs (五藏六府, as 五脏六腑), cáng "to hide" (隐藏文字, 深深地藏).
TEST_F(GeneratedDictionary, PlaceAndTibet) {
    ASSERT_TRUE(yk_test::debian_data_present(yk_test::kTerraPinyin));
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"地方", "di4 fang5"},          {"的地方", "de5 di4 fang5"},         {"什么地方", "shen2 me5 di4 fang5"},
        {"这个地方", "zhe4 ge4 di4 fang5"}, {"好地方", "hao3 di4 fang5"},    {"老地方", "lao3 di4 fang5"},
        {"地方不对", "di4 fang5 bu4 dui4"}, {"地方都", "di4 fang5 dou1"},    {"没地方", "mei2 di4 fang5"},
        {"占地方", "zhan4 di4 fang5"},  {"各地方", "ge4 di4 fang5"},         {"很多地方", "hen3 duo1 di4 fang5"},
        {"不足的地方", "bu4 zu2 de5 di4 fang5"}, {"地方停留", "di4 fang5 ting2 liu2"},
        // Guards: the local sense.
        {"地方政府", "di4 fang1 zheng4 fu3"}, {"的地方政府", "de5 di4 fang1 zheng4 fu3"},
        {"地方性", "di4 fang1 xing4"},  {"地方官", "di4 fang1 guan1"},       {"地方戏", "di4 fang1 xi4"},
        {"地方病", "di4 fang1 bing4"},  {"地方志", "di4 fang1 zhi4"},        {"地方上", "di4 fang1 shang4"},
        {"地方财政", "di4 fang1 cai2 zheng4"}, {"地方保护主义", "di4 fang1 bao3 hu4 zhu3 yi4"},
        {"地方法院", "di4 fang1 fa3 yuan4"}, {"中央地方", "zhong1 yang1 di4 fang1"},
        {"中央与地方", "zhong1 yang1 yu3 di4 fang1"}, {"由地方", "you2 di4 fang1"},
        {"西藏地方", "xi1 zang4 di4 fang1"}, {"天圆地方", "tian1 yuan2 di4 fang1"},
        // 藏 zàng of Tibet, a Buddhist treasury and the organs; cáng "to hide".
        {"进藏", "jin4 zang4"},         {"进藏的", "jin4 zang4 de5"},         {"滇藏", "dian1 zang4"},
        {"藏独", "zang4 du2"},          {"藏服", "zang4 fu2"},                {"藏密", "zang4 mi4"},
        {"藏刀", "zang4 dao1"},         {"的藏羚羊", "de5 zang4 ling2 yang2"}, {"武藏", "wu3 zang4"},
        {"法藏", "fa3 zang4"},          {"五藏六府", "wu3 zang4 liu4 fu3"},   {"隐藏文字", "yin3 cang2 wen2 zi4"},
        {"深深地藏", "shen1 shen1 de5 cang2"}, {"地藏在", "de5 cang2 zai4"},
        // Guards.
        {"西藏", "xi1 zang4"},          {"藏族", "zang4 zu2"},                {"藏区", "zang4 qu1"},
        {"藏语", "zang4 yu3"},          {"援藏", "yuan2 zang4"},              {"入藏", "ru4 zang4"},
        {"藏传佛教", "zang4 chuan2 fo2 jiao4"}, {"藏民", "zang4 min2"},       {"川藏线", "chuan1 zang4 xian4"},
        {"青藏高原", "qing1 zang4 gao1 yuan2"}, {"藏北", "zang4 bei3"},       {"藏羚羊", "zang4 ling2 yang2"},
        {"地藏", "di4 zang4"},          {"宫本武藏", "gong1 ben3 wu3 zang4"}, {"收藏", "shou1 cang2"},
        {"隐藏", "yin3 cang2"},         {"躲藏", "duo3 cang2"},               {"藏身", "cang2 shen1"},
        {"笑里藏刀", "xiao4 li3 cang2 dao1"}, {"藏入", "cang2 ru4"},          {"冷藏", "leng3 cang2"},
    };
    for (const auto& [word, expected] : cases) EXPECT_EQ(readings(word), expected) << word;
}

// Words of frequency ranks 75,001 to 85,000: 富余 fù·yu, 服侍 fú·shi, 唾沫 tuò·mo, 白净 bái·jing, 甜头
// tián·tou, 嘟囔 dū·nang, 山药 shān·yao and 说和 shuō·he with neutral second syllables; 处子 chǔzǐ
// "maiden" with a full zǐ; 得 dé of 得意 and 得主 after another word (洋洋得意, 奖得主), not the
// particle; 了清 liǎoqīng, 暗地 àndì, 给付 jǐfù and 咖哩 gālí as 咖喱, whose rows give le, de, gěi and
// lī, and the particle de of 暗暗地. Readings from the Xiandai Hanyu Cidian.
TEST_F(GeneratedDictionary, WordsOfRanksTo85000) {
    ASSERT_TRUE(yk_test::debian_data_present(yk_test::kTerraPinyin));
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"富余", "fu4 yu5"},            {"富余劳动力", "fu4 yu5 lao2 dong4 li4"}, {"服侍", "fu2 shi5"},
        {"唾沫", "tuo4 mo5"},           {"吐唾沫", "tu3 tuo4 mo5"},          {"白净", "bai2 jing5"},
        {"皮肤白净", "pi2 fu1 bai2 jing5"}, {"甜头", "tian2 tou5"},          {"尝到甜头", "chang2 dao4 tian2 tou5"},
        {"嘟囔", "du1 nang5"},          {"小声嘟囔", "xiao3 sheng1 du1 nang5"}, {"山药", "shan1 yao5"},
        {"山药蛋", "shan1 yao5 dan4"},  {"说和", "shuo1 he5"},               {"处子", "chu3 zi3"},
        {"静若处子", "jing4 ruo4 chu3 zi3"}, {"处子秀", "chu3 zi3 xiu4"},    {"洋洋得意", "yang2 yang2 de2 yi4"},
        {"春风得意", "chun1 feng1 de2 yi4"}, {"很得意", "hen3 de2 yi4"},     {"不得意", "bu4 de2 yi4"},
        {"奖得主", "jiang3 de2 zhu3"},  {"诺贝尔奖得主", "nuo4 bei4 er3 jiang3 de2 zhu3"},
        {"金牌得主", "jin1 pai2 de2 zhu3"}, {"了清", "liao3 qing1"},         {"暗地", "an4 di4"},
        {"给付", "ji3 fu4"},            {"给付保险金", "ji3 fu4 bao3 xian3 jin1"},
        {"咖哩", "ga1 li2"},            {"咖哩粉", "ga1 li2 fen3"},          {"咖哩鸡", "ga1 li2 ji1"},
        {"暗暗地", "an4 an4 de5"},
        // Guards.
        {"他说和", "ta1 shuo1 he2"},    {"小说和", "xiao3 shuo1 he2"},       {"白白净净", "bai2 bai2 jing4 jing4"},
        {"头发", "tou2 fa5"},           {"孩子", "hai2 zi5"},                {"到处", "dao4 chu4"},
        {"觉得意外", "jue2 de5 yi4 wai4"}, {"觉得", "jue2 de5"},             {"得意洋洋", "de2 yi4 yang2 yang2"},
        {"进行了清理", "jin4 xing2 le5 qing1 li3"}, {"清了清", "qing1 le5 qing1"}, {"暗地里", "an4 di4 li3"},
        {"给予", "ji3 yu3"},            {"给我", "gei3 wo3"},                {"交给", "jiao1 gei3"},
        {"咖喱", "ga1 li2"},            {"哩哩啦啦", "li1 li1 la5 la5"},     {"又暗地", "you4 an4 di4"},
    };
    for (const auto& [word, expected] : cases) EXPECT_EQ(readings(word), expected) << word;
}

// 着 ·zhe of 怎么着, 这么着 and 那么着 (你猜怎么着, 就这么着吧, 怎么着也得), not zháo, but of 着急
// after them (这么着急); 玩好 wán hǎo "to have fun", not wánhào "playthings". Readings from the Xiandai
// Hanyu Cidian (怎么着 zěn·me·zhe, 这么着 zhè·me·zhe).
TEST_F(GeneratedDictionary, ZheOfZenmezheAndWanhao) {
    ASSERT_TRUE(yk_test::debian_data_present(yk_test::kTerraPinyin));
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"怎么着", "zen3 me5 zhe5"},    {"你猜怎么着", "ni3 cai1 zen3 me5 zhe5"}, {"怎么着吧", "zen3 me5 zhe5 ba5"},
        {"怎么着也得", "zen3 me5 zhe5 ye3 de5"}, {"想怎么着", "xiang3 zen3 me5 zhe5"},
        {"这么着", "zhe4 me5 zhe5"},    {"就这么着", "jiu4 zhe4 me5 zhe5"},     {"这么着吧", "zhe4 me5 zhe5 ba5"},
        {"玩好", "wan2 hao3"},
        // Guards.
        {"这么着急", "zhe4 me5 zhao2 ji2"}, {"那么着急", "na4 me5 zhao2 ji2"}, {"那么着", "na4 me5 zhe5"},
        {"再怎么着", "zai4 zen3 me5 zhe5"}, {"玩好了", "wan2 hao3 le5"},       {"爱好", "ai4 hao4"},
    };
    for (const auto& [word, expected] : cases) EXPECT_EQ(readings(word), expected) << word;
}

// Words of frequency ranks 85,001 to 95,000: 累赘 léi·zhui, 转悠 zhuàn·you, 行头 xíng·tou, 公家
// gōng·jia and 踏实 tā·shi with neutral second syllables (踏踏实实 tātāshíshí, yet 脚踏实地 tà); 道行
// dào·heng; 颤栗 zhànlì as 战栗; 爪哇 Zhǎowā; 得 dé of 彼得 in 圣彼得堡 and of 心安理得; 同 tòng of 死胡同.
// Readings from the Xiandai Hanyu Cidian.
TEST_F(GeneratedDictionary, WordsOfRanksTo95000) {
    ASSERT_TRUE(yk_test::debian_data_present(yk_test::kTerraPinyin));
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"累赘", "lei2 zhui5"},         {"一种累赘", "yi1 zhong3 lei2 zhui5"}, {"转悠", "zhuan4 you5"},
        {"瞎转悠", "xia1 zhuan4 you5"}, {"行头", "xing2 tou5"},              {"公家", "gong1 jia5"},
        {"公家机关", "gong1 jia5 ji1 guan1"}, {"踏实", "ta1 shi5"},          {"心里踏实", "xin1 li3 ta1 shi5"},
        {"踏实肯干", "ta1 shi5 ken3 gan4"}, {"踏踏实实", "ta1 ta1 shi2 shi2"}, {"踏踏实实地", "ta1 ta1 shi2 shi2 de5"},
        {"道行", "dao4 heng5"},         {"颤栗", "zhan4 li4"},               {"的颤栗", "de5 zhan4 li4"},
        {"爪哇", "zhao3 wa1"},          {"爪哇岛", "zhao3 wa1 dao3"},        {"圣彼得堡", "sheng4 bi3 de2 bao3"},
        {"圣彼得大教堂", "sheng4 bi3 de2 da4 jiao4 tang2"}, {"心安理得", "xin1 an1 li3 de2"},
        {"心安理得地", "xin1 an1 li3 de2 de5"}, {"死胡同", "si3 hu2 tong4"}, {"一条死胡同", "yi1 tiao2 si3 hu2 tong4"},
        // Guards.
        {"脚踏实地", "jiao3 ta4 shi2 di4"}, {"足踏实地", "zu2 ta4 shi2 di4"}, {"踏步", "ta4 bu4"},
        {"宛转悠扬", "wan3 zhuan3 you1 yang2"}, {"办公家具", "ban4 gong1 jia1 ju4"}, {"外公家", "wai4 gong1 jia1"},
        {"车道行驶", "che1 dao4 xing2 shi3"}, {"银行", "yin2 hang2"},         {"颤抖", "chan4 dou3"},
        {"爪子", "zhua3 zi5"},          {"彼得", "bi3 de2"},                 {"胡同", "hu2 tong4"},
        {"头发", "tou2 fa5"},           {"累计", "lei3 ji4"},
    };
    for (const auto& [word, expected] : cases) EXPECT_EQ(readings(word), expected) << word;
}

// Words of frequency ranks 95,001 to 105,000: 来头 lái·tou, 抬举 tái·ju, 行当 háng·dang, 牢靠 láo·kao,
// 透亮 tòu·liang, 严实 yán·shi, 花哨 huā·shao, 糊弄 hù·nong, 杂碎 zá·sui, 邋遢 lā·ta and 黄历 huáng·li with
// neutral second syllables (严严实实 yányánshíshí in full); 得 dé of 适得其反 and 一举两得; 风头 fēng·tou of
// showing off (出风头, 抢风头, 出尽风头 with 尽 jìn), yet the wind's fēngtóu of 避风头; 道地 dàodì, yet
// the particle after 霸道; 摩的 módī, yet the particle after 按摩. Readings from the Xiandai Hanyu Cidian.
TEST_F(GeneratedDictionary, WordsOfRanksTo105000) {
    ASSERT_TRUE(yk_test::debian_data_present(yk_test::kTerraPinyin));
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"来头", "lai2 tou5"},          {"有来头", "you3 lai2 tou5"},        {"来头不小", "lai2 tou5 bu4 xiao3"},
        {"抬举", "tai2 ju5"},           {"不识抬举", "bu4 shi2 tai2 ju5"},   {"行当", "hang2 dang5"},
        {"这个行当", "zhe4 ge4 hang2 dang5"}, {"牢靠", "lao2 kao5"},         {"不牢靠", "bu4 lao2 kao5"},
        {"透亮", "tou4 liang5"},        {"晶莹透亮", "jing1 ying2 tou4 liang5"}, {"严实", "yan2 shi5"},
        {"花哨", "hua1 shao5"},         {"糊弄", "hu4 nong5"},               {"糊弄人", "hu4 nong5 ren2"},
        {"杂碎", "za2 sui5"},           {"邋遢", "la1 ta5"},                 {"很邋遢", "hen3 la1 ta5"},
        {"黄历", "huang2 li5"},         {"老黄历", "lao3 huang2 li5"},       {"适得其反", "shi4 de2 qi2 fan3"},
        {"往往适得其反", "wang3 wang3 shi4 de2 qi2 fan3"}, {"一举两得", "yi1 ju3 liang3 de2"},
        {"可谓一举两得", "ke3 wei4 yi1 ju3 liang3 de2"}, {"出风头", "chu1 feng1 tou5"},
        {"大出风头", "da4 chu1 feng1 tou5"}, {"抢风头", "qiang3 feng1 tou5"}, {"出尽风头", "chu1 jin4 feng1 tou5"},
        {"道地", "dao4 di4"},           {"霸道地", "ba4 dao4 de5"},          {"摩的", "mo2 di1"},
        // Guards.
        {"进行当中", "jin4 xing2 dang1 zhong1"}, {"严严实实", "yan2 yan2 shi2 shi2"}, {"按摩的", "an4 mo2 de5"},
        {"徐志摩的", "xu2 zhi4 mo2 de5"}, {"避风头", "bi4 feng1 tou2"},     {"风头", "feng1 tou2"},
        {"地道", "di4 dao4"},           {"抬头", "tai2 tou2"},               {"头发", "tou2 fa5"},
    };
    for (const auto& [word, expected] : cases) EXPECT_EQ(readings(word), expected) << word;
}

// 场 cháng counting the course of an event after a number or a demonstrative (一场大雨, 一场大战,
// 一场病, 一场空, 一场春梦, 一场误会, 一场虚惊, 这场战争), and ending an entry after a verb or a noun
// whose spell it counts (大哭一场, 闹了一场, 白忙一场, 朋友一场, 虚惊一场, 爆发了一场); chǎng of shows,
// matches and their parts (一场电影, 三场比赛, 一场演出, 第二场, 一场戏, 一场考试) and in words of 场
// "place" (会场, 场合). Readings from the Xiandai Hanyu Cidian.
TEST_F(GeneratedDictionary, MeasureWordChang) {
    ASSERT_TRUE(yk_test::debian_data_present(yk_test::kTerraPinyin));
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"一场大雨", "yi1 chang2 da4 yu3"}, {"一场雨", "yi1 chang2 yu3"},      {"一场大战", "yi1 chang2 da4 zhan4"},
        {"一场病", "yi1 chang2 bing4"}, {"一场大病", "yi1 chang2 da4 bing4"}, {"一场空", "yi1 chang2 kong1"},
        {"竹篮打水一场空", "zhu2 lan2 da3 shui3 yi1 chang2 kong1"}, {"一场春梦", "yi1 chang2 chun1 meng4"},
        {"一场误会", "yi1 chang2 wu4 hui4"}, {"一场虚惊", "yi1 chang2 xu1 jing1"}, {"一场风波", "yi1 chang2 feng1 bo1"},
        {"一场灾难", "yi1 chang2 zai1 nan4"}, {"这场战争", "zhe4 chang2 zhan4 zheng1"}, {"那场雪", "na4 chang2 xue3"},
        {"两场战争", "liang3 chang2 zhan4 zheng1"}, {"第一场雪", "di4 yi1 chang2 xue3"},
        {"做了一场梦", "zuo4 le5 yi1 chang2 meng4"}, {"一场寒", "yi1 chang2 han2"},  // 一场秋雨一场寒
        {"大哭一场", "da4 ku1 yi1 chang2"}, {"哭了一场", "ku1 le5 yi1 chang2"}, {"大闹一场", "da4 nao4 yi1 chang2"},
        {"白忙一场", "bai2 mang2 yi1 chang2"}, {"虚惊一场", "xu1 jing1 yi1 chang2"},
        {"朋友一场", "peng2 you5 yi1 chang2"}, {"爆发了一场", "bao4 fa1 le5 yi1 chang2"},
        {"经历了一场", "jing1 li4 le5 yi1 chang2"},
        {"一场游戏一场梦", "yi1 chang3 you2 xi4 yi1 chang2 meng4"},  // a game, then a dream
        // Guards: shows, matches, their parts, and 场 "place".
        {"一场电影", "yi1 chang3 dian4 ying3"}, {"看一场电影", "kan4 yi1 chang3 dian4 ying3"},
        {"一场比赛", "yi1 chang3 bi3 sai4"}, {"三场比赛", "san1 chang3 bi3 sai4"}, {"这场比赛", "zhe4 chang3 bi3 sai4"},
        {"下一场比赛", "xia4 yi1 chang3 bi3 sai4"}, {"一场球赛", "yi1 chang3 qiu2 sai4"},
        {"一场演出", "yi1 chang3 yan3 chu1"}, {"一场戏", "yi1 chang3 xi4"},       {"一场考试", "yi1 chang3 kao3 shi4"},
        {"第二场", "di4 er4 chang3"},   {"赢一场", "ying2 yi1 chang3"},     {"这一场景", "zhe4 yi1 chang3 jing3"},
        {"场地", "chang3 di4"},         {"会场", "hui4 chang3"},             {"操场", "cao1 chang3"},
        {"场合", "chang3 he2"},         {"现场", "xian4 chang3"},            {"广场", "guang3 chang3"},
        {"上半场", "shang4 ban4 chang3"}, {"下场", "xia4 chang3"},           {"上场", "shang4 chang3"},
    };
    for (const auto& [word, expected] : cases) EXPECT_EQ(readings(word), expected) << word;
}

// 里 of a lively form is the neutral li: between a character and that character again (糊里糊涂
// hú·lihútú, 怪里怪气 guài·liguàiqì, 邋里邋遢 lā·lilātā) and after a sound (稀里糊涂 xī·lihútú, 稀里哗啦
// xī·lihuālā, 噼里啪啦 pī·lipālā, 叽里咕噜 jī·ligūlū); 里 "inside" keeps its tone before 外 (家里家外,
// 忙里忙外), and so do 乡里 of 乡里乡亲 and 哪里 of 哪里哪里. Readings from the Xiandai Hanyu Cidian.
TEST_F(GeneratedDictionary, LivelyInfixLi) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"稀里糊涂", "xi1 li5 hu2 tu2"}, {"稀里糊涂地", "xi1 li5 hu2 tu2 de5"}, {"稀里哗啦", "xi1 li5 hua1 la1"},
        {"哭得稀里哗啦", "ku1 de5 xi1 li5 hua1 la1"}, {"糊里糊涂", "hu2 li5 hu2 tu2"},
        {"怪里怪气", "guai4 li5 guai4 qi4"}, {"土里土气", "tu3 li5 tu3 qi4"}, {"傻里傻气的", "sha3 li5 sha3 qi4 de5"},
        {"慌里慌张", "huang1 li5 huang1 zhang1"}, {"古里古怪", "gu3 li5 gu3 guai4"},
        {"邋里邋遢", "la1 li5 la1 ta1"}, {"叽里咕噜", "ji1 li5 gu1 lu1"},   {"噼里啪啦", "pi1 li5 pa1 la1"},
        // Guards.
        {"家里家外", "jia1 li3 jia1 wai4"}, {"忙里忙外", "mang2 li3 mang2 wai4"},
        {"乡里乡亲", "xiang1 li3 xiang1 qin1"}, {"哪里哪里", "na3 li3 na3 li3"}, {"斯特里特", "si1 te4 li3 te4"},
        {"心里", "xin1 li3"},
    };
    for (const auto& [word, expected] : cases) EXPECT_EQ(readings(word), expected) << word;
}

// Words of frequency ranks 105,001 to 115,000: 老婆 lǎo·po "wife" (小老婆, 老婆孩子), yet the old woman's
// lǎopó of 老婆婆, 老婆子, 老婆儿 and 老婆当军; 乘 shèng of 大乘 and 小乘, not chéng of 乘客 or 上乘; 都 dū of
// 南都; 得 dé of 偶得; 省 xǐng of 昏迷不省; 怎地 zěn·de. Readings from the Xiandai Hanyu Cidian.
TEST_F(GeneratedDictionary, WordsOfRanksTo115000) {
    ASSERT_TRUE(yk_test::debian_data_present(yk_test::kTerraPinyin));
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"老婆", "lao3 po5"},           {"小老婆", "xiao3 lao3 po5"},        {"老婆孩子", "lao3 po5 hai2 zi5"},
        {"怕老婆的", "pa4 lao3 po5 de5"}, {"大乘", "da4 sheng4"},            {"小乘", "xiao3 sheng4"},
        {"大乘佛教", "da4 sheng4 fo2 jiao4"}, {"南都", "nan2 du1"},          {"偶得", "ou3 de2"},
        {"妙手偶得", "miao4 shou3 ou3 de2"}, {"昏迷不省", "hun1 mi2 bu4 xing3"}, {"怎地", "zen3 de5"},
        // Guards.
        {"老婆婆", "lao3 po2 po5"},     {"老婆子", "lao3 po2 zi5"},          {"老婆儿", "lao3 po2 er2"},
        {"老婆当军", "lao3 po2 dang1 jun1"}, {"广大乘客", "guang3 da4 cheng2 ke4"}, {"上乘", "shang4 cheng2"},
        {"乘客", "cheng2 ke4"},         {"不省人事", "bu4 xing3 ren2 shi4"}, {"不知怎地", "bu4 zhi1 zen3 de5"},
        {"首都", "shou3 du1"},          {"都是", "dou1 shi4"},
    };
    for (const auto& [word, expected] : cases) EXPECT_EQ(readings(word), expected) << word;
}

// 着 ·zhe after a verb of looking, holding or bearing that it keeps going (看着水, 望着地, 拿着笔, 穿着
// 裙子), where the rows gave zháo or zhuó; zháo and zhuó stay in words of their own after such verbs
// (等着了) and elsewhere (睡着了, 点着烟, 着陆), and 穿着 "attire" keeps zhuó (穿着打扮). Readings from
// the Xiandai Hanyu Cidian.
TEST_F(GeneratedDictionary, DurativeZhe) {
    ASSERT_TRUE(yk_test::debian_data_present(yk_test::kTerraPinyin));
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"看着水", "kan4 zhe5 shui3"},  {"望着水", "wang4 zhe5 shui3"},      {"看着地", "kan4 zhe5 di4"},
        {"望着地", "wang4 zhe5 di4"},   {"拿着笔", "na2 zhe5 bi3"},          {"带着人", "dai4 zhe5 ren2"},
        {"看着人", "kan4 zhe5 ren2"},   {"看着床", "kan4 zhe5 chuang2"},     {"看着火车", "kan4 zhe5 huo3 che1"},
        {"穿着裙子", "chuan1 zhe5 qun2 zi5"}, {"她穿着一件", "ta1 chuan1 zhe5 yi1 jian4"},
        // Guards.
        {"等着了", "deng3 zhao2 le5"},  {"穿着打扮", "chuan1 zhuo2 da3 ban5"}, {"穿着入时", "chuan1 zhuo2 ru4 shi2"},
        {"穿着者", "chuan1 zhuo2 zhe3"}, {"滴着水", "di1 zhe5 shui3"},       {"看着", "kan4 zhe5"},
        {"睡着了", "shui4 zhao2 le5"},  {"见着你", "jian4 zhao2 ni3"},       {"点着烟", "dian3 zhao2 yan1"},
        {"逮着机会", "dai3 zhao2 ji1 hui4"}, {"令人着迷", "ling4 ren2 zhao2 mi2"}, {"不着急", "bu4 zhao2 ji2"},
        {"着陆", "zhuo2 lu4"},          {"沉着冷静", "chen2 zhuo2 leng3 jing4"}, {"衣着朴素", "yi1 zhuo2 pu3 su4"},
    };
    for (const auto& [word, expected] : cases) EXPECT_EQ(readings(word), expected) << word;
}

// 尽 jìn "to use up, to the utmost, all" (无尽, 尽力, 尽情, 尽头, 详尽, 用尽, 竭尽全力, 尽善尽美, 尽是, 尽数,
// 尽自己), and jǐn "as far as may be" only where it begins 尽管, 尽快, 尽量, 尽早, 尽可能, 尽着 or 尽速.
// Readings from the Xiandai Hanyu Cidian.
TEST_F(GeneratedDictionary, JinOfUsingUp) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"无尽", "wu2 jin4"},           {"无尽的", "wu2 jin4 de5"},          {"尽力", "jin4 li4"},
        {"会尽力", "hui4 jin4 li4"},    {"尽情", "jin4 qing2"},              {"尽头", "jin4 tou2"},
        {"到尽头", "dao4 jin4 tou2"},   {"详尽", "xiang2 jin4"},             {"用尽", "yong4 jin4"},
        {"耗尽", "hao4 jin4"},          {"殆尽", "dai4 jin4"},               {"不尽", "bu4 jin4"},
        {"竭尽全力", "jie2 jin4 quan2 li4"}, {"尽心尽力", "jin4 xin1 jin4 li4"}, {"尽善尽美", "jin4 shan4 jin4 mei3"},
        {"尽是", "jin4 shi4"},          {"尽数", "jin4 shu4"},               {"尽兴", "jin4 xing4"},
        {"绞尽脑汁", "jiao3 jin4 nao3 zhi1"}, {"前功尽弃", "qian2 gong1 jin4 qi4"}, {"尽自己", "jin4 zi4 ji3"},
        {"吃尽了", "chi1 jin4 le5"},
        // Guards.
        {"尽管", "jin3 guan3"},         {"但尽管如此", "dan4 jin3 guan3 ru2 ci3"}, {"尽快", "jin3 kuai4"},
        {"会尽快", "hui4 jin3 kuai4"},  {"尽量", "jin3 liang4"},             {"尽早", "jin3 zao3"},
        {"尽可能", "jin3 ke3 neng2"},   {"尽着", "jin3 zhe5"},               {"尽速", "jin3 su4"},
        {"一网打尽", "yi1 wang3 da3 jin4"},
    };
    for (const auto& [word, expected] : cases) EXPECT_EQ(readings(word), expected) << word;
}

// 的 dī of a taxi (的士 dīshì, 的士司机, 一辆的士, 的哥 dīgē), not Taiwan's dí; the particle de before a word
// (的|士兵, 的|当家, 的|当儿 dāngr, 的|哥特, 的|的士), and dí of 的的确确. Readings from the Xiandai Hanyu
// Cidian.
TEST_F(GeneratedDictionary, TaxiDiAndParticleDe) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"的士", "di1 shi4"},           {"的士司机", "di1 shi4 si1 ji1"},    {"一辆的士", "yi1 liang4 di1 shi4"},
        {"的哥", "di1 ge1"},            {"的士兵", "de5 shi4 bing1"},        {"的士兵不", "de5 shi4 bing1 bu4"},
        {"的当家", "de5 dang1 jia1"},   {"的当家球星", "de5 dang1 jia1 qiu2 xing1"}, {"的当儿", "de5 dang1 er2"},
        {"的哥特", "de5 ge1 te4"},      {"的的士", "de5 di1 shi4"},          {"的的确确是", "di2 di2 que4 que4 shi4"},
        {"坐的士", "zuo4 di1 shi4"},
        // Guards.
        {"打的士", "da3 di1 shi4"},     {"的确", "di2 que4"},                {"的的确确", "di2 di2 que4 que4"},
        {"目的", "mu4 di4"},            {"的卢", "di4 lu2"},                 {"士兵", "shi4 bing1"},
        {"当家", "dang1 jia1"},         {"的士气", "de5 shi4 qi4"},
    };
    for (const auto& [word, expected] : cases) EXPECT_EQ(readings(word), expected) << word;
}

// 藏 zàng of a treasury in 正法眼藏 "the treasury of the true Dharma eye", as of 宝藏 and 法藏, where the
// rows give cáng "to hide"; the Xiandai Hanyu Cidian reads 藏 of a store of scriptures zàng (大藏经).
TEST_F(GeneratedDictionary, TreasuryZang) {
    ASSERT_TRUE(yk_test::debian_data_present(yk_test::kTerraPinyin));
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"正法眼藏", "zheng4 fa3 yan3 zang4"},
        // Guards.
        {"法藏", "fa3 zang4"},          {"宝藏", "bao3 zang4"},              {"大藏经", "da4 zang4 jing1"},
        {"隐藏", "yin3 cang2"},         {"收藏", "shou1 cang2"},
    };
    for (const auto& [word, expected] : cases) EXPECT_EQ(readings(word), expected) << word;
}

// 得 beginning an entry cut after a verb: the complement particle ·de before a word of degree or
// result (说得|很好, 跑得|太快, 累得|要死), or děi "must" before a word of haste or care (我得|赶紧, 你得|小心);
// the verb dé where it begins a word (得到, 得体, 得不偿失) or before what one gains (得高分, 得冠军), and
// where 值得 or 记得 may have stood before (得注意, 得告诉). Readings from the Xiandai Hanyu Cidian.
TEST_F(GeneratedDictionary, ParticleDeAndMustDei) {
    ASSERT_TRUE(yk_test::debian_data_present(yk_test::kTerraPinyin));
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"得很", "de5 hen3"},           {"得很好", "de5 hen3 hao3"},         {"得太快", "de5 tai4 kuai4"},
        {"得不行", "de5 bu4 xing2"},     {"得越来越", "de5 yue4 lai2 yue4"},  {"得非常", "de5 fei1 chang2"},
        {"得严严实实", "de5 yan2 yan2 shi2 shi2"}, {"得要死", "de5 yao4 si3"}, {"得多", "de5 duo1"},
        {"得目瞪口呆", "de5 mu4 deng4 kou3 dai1"}, {"得更好", "de5 geng4 hao3"}, {"得过于", "de5 guo4 yu2"},
        {"得像", "de5 xiang4"},         {"得一清二楚", "de5 yi1 qing1 er4 chu3"}, {"得令人", "de5 ling4 ren2"},
        {"得赶紧", "dei3 gan3 jin3"},    {"得小心", "dei3 xiao3 xin1"},       {"得准备", "dei3 zhun3 bei4"},
        {"得走了", "dei3 zou3 le5"},     {"得马上", "dei3 ma3 shang4"},       {"得想办法", "dei3 xiang3 ban4 fa3"},
        // Guards: dé.
        {"得到", "de2 dao4"},           {"得意", "de2 yi4"},                 {"得体", "de2 ti3"},
        {"得分", "de2 fen1"},           {"得令", "de2 ling4"},               {"得不偿失", "de2 bu4 chang2 shi1"},
        {"得天独厚", "de2 tian1 du2 hou4"}, {"得过且过", "de2 guo4 qie3 guo4"}, {"得心应手", "de2 xin1 ying4 shou3"},
        {"得高分", "de2 gao1 fen1"},     {"得冠军", "de2 guan4 jun1"},        {"得人心", "de2 ren2 xin1"},
        {"得好成绩", "de2 hao3 cheng2 ji4"}, {"得注意", "de2 zhu4 yi4"},      {"得珍惜", "de2 zhen1 xi1"},
    };
    for (const auto& [word, expected] : cases) EXPECT_EQ(readings(word), expected) << word;
}

// 得 dé "to get" inside an entry, in a word read so (必须|得到, 比赛|得分, 便|获得了, 患得患失, 如鱼得水,
// 不得入内), not the particle's neutral de; the particle stays after a verb before its complement (看得到,
// 猜得出, 受得了, 比得过, 看得见, 变得安静, 办得更好, 比得上), in words of the neutral ·de (懒得, 记得, 觉得,
// 不见得, 来得容易) and in 不得 after a verb (巴不得, 吃不得, 由不得你). Readings from the Xiandai Hanyu Cidian.
TEST_F(GeneratedDictionary, VerbDeInsideEntries) {
    ASSERT_TRUE(yk_test::debian_data_present(yk_test::kTerraPinyin));
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"便获得了", "bian4 huo4 de2 le5"},  {"必须得到", "bi4 xu1 de2 dao4"},      {"便可得到", "bian4 ke3 de2 dao4"},
        {"我得到了", "wo3 de2 dao4 le5"},    {"要得到", "yao4 de2 dao4"},           {"比赛得分", "bi3 sai4 de2 fen1"},
        {"拔得头筹", "ba2 de2 tou2 chou2"},  {"拔十得五", "ba2 shi2 de2 wu3"},      {"班师得胜", "ban1 shi1 de2 sheng4"},
        {"傲睨得志", "ao4 ni4 de2 zhi4"},    {"患得患失", "huan4 de2 huan4 shi1"},  {"如鱼得水", "ru2 yu2 de2 shui3"},
        {"更加得心应手", "geng4 jia1 de2 xin1 ying4 shou3"}, {"求之不得", "qiu2 zhi1 bu4 de2"},
        {"唾手可得", "tuo4 shou3 ke3 de2"},  {"不得入内", "bu4 de2 ru4 nei4"},      {"不得志", "bu4 de2 zhi4"},
        {"从而得出", "cong2 er2 de2 chu1"},  {"才得以", "cai2 de2 yi3"},            {"权衡得失", "quan2 heng2 de2 shi1"},
        {"处理得当", "chu3 li3 de2 dang4"},  {"当得知", "dang1 de2 zhi1"},          {"因此得名", "yin1 ci3 de2 ming2"},
        {"怕得罪人", "pa4 de2 zui4 ren2"},   {"他得意地", "ta1 de2 yi4 de5"},       {"最难得的", "zui4 nan2 de2 de5"},
        // Guards: the particle.
        {"看得到", "kan4 de5 dao4"},         {"你做得到", "ni3 zuo4 de5 dao4"},     {"感觉得到", "gan3 jue2 de5 dao4"},
        {"猜得出", "cai1 de5 chu1"},         {"受得了", "shou4 de5 liao3"},         {"比得过", "bi3 de5 guo4"},
        {"摸得着", "mo1 de5 zhao2"},         {"看得见", "kan4 de5 jian4"},          {"行得通", "xing2 de5 tong1"},
        {"差得多", "cha4 de5 duo1"},         {"变得安静", "bian4 de5 an1 jing4"},   {"办得更好", "ban4 de5 geng4 hao3"},
        {"爱得深沉", "ai4 de5 shen1 chen2"}, {"比得上", "bi3 de5 shang4"},          {"过得不好", "guo4 de5 bu4 hao3"},
        {"争得面红耳赤", "zheng1 de5 mian4 hong2 er3 chi4"}, {"吓得发抖", "xia4 de5 fa1 dou3"},
        {"美得令", "mei3 de5 ling4"},        {"懒得", "lan3 de5"},                  {"记得", "ji4 de5"},
        {"觉得", "jue2 de5"},                {"懂得", "dong3 de5"},                 {"晓得", "xiao3 de5"},
        {"舍得", "she3 de5"},                {"显得", "xian3 de5"},                 {"使得", "shi3 de5"},
        {"免得", "mian3 de5"},               {"认得", "ren4 de5"},                  {"见得", "jian4 de5"},
        {"也不见得", "ye3 bu4 jian4 de5"},   {"来得容易", "lai2 de5 rong2 yi4"},    {"巴不得", "ba1 bu4 de5"},
        {"舍不得", "she3 bu4 de5"},          {"怪不得", "guai4 bu4 de5"},           {"吃不得", "chi1 bu4 de5"},
        {"不得你", "bu4 de5 ni3"},
    };
    for (const auto& [word, expected] : cases) EXPECT_EQ(readings(word), expected) << word;
}

// Words of frequency ranks 115,001 to 125,000: the neutral last syllables of 柴火 chái·huo, 耷拉 dā·la, 咕哝
// gū·nong, 差事 chāi·shi, 塌实 tā·shi, 稳当 wěn·dang, 客气 kè·qi and 运气 yùn·qi "luck" (碰运气, 别客气), yet
// 柴 before 火焰 (众人拾柴|火焰高); 钻 zuàn of the drill (钻机, 钻床, 钻头), not the verb's zuān of 钻头觅缝;
// 个 gě of 自个儿; 整地 zhěngdì "to prepare the soil", and the particle after 完整 (完整地). Readings from
// the Xiandai Hanyu Cidian.
TEST_F(GeneratedDictionary, WordsOfRanksTo125000) {
    ASSERT_TRUE(yk_test::debian_data_present(yk_test::kTerraPinyin));
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"柴火", "chai2 huo5"},         {"耷拉", "da1 la5"},                 {"耷拉着脑袋", "da1 la5 zhe5 nao3 dai5"},
        {"咕哝", "gu1 nong5"},          {"咕哝着说", "gu1 nong5 zhe5 shuo1"}, {"差事", "chai1 shi5"},
        {"苦差事", "ku3 chai1 shi5"},    {"塌实", "ta1 shi5"},                {"心里塌实", "xin1 li3 ta1 shi5"},
        {"稳当", "wen3 dang5"},         {"客气", "ke4 qi5"},                 {"别客气", "bie2 ke4 qi5"},
        {"毫不客气地", "hao2 bu4 ke4 qi5 de5"}, {"运气", "yun4 qi5"},         {"碰运气", "peng4 yun4 qi5"},
        {"运气好", "yun4 qi5 hao3"},     {"钻机", "zuan4 ji1"},               {"旋挖钻机", "xuan2 wa1 zuan4 ji1"},
        {"钻床", "zuan4 chuang2"},      {"钻头", "zuan4 tou2"},              {"牙轮钻头", "ya2 lun2 zuan4 tou2"},
        {"自个儿", "zi4 ge3 er2"},       {"自个儿的", "zi4 ge3 er2 de5"},      {"自个的", "zi4 ge3 de5"},
        {"整地", "zheng3 di4"},         {"完整地", "wan2 zheng3 de5"},       {"完完整整地", "wan2 wan2 zheng3 zheng3 de5"},
        // Guards.
        {"众人拾柴火焰高", "zhong4 ren2 shi2 chai2 huo3 yan4 gao1"}, {"火柴", "huo3 chai2"}, {"出差", "chu1 chai1"},
        {"力气", "li4 qi5"},            {"乘客", "cheng2 ke4"},              {"运动", "yun4 dong4"},
        {"钻头觅缝", "zuan1 tou2 mi4 feng4"}, {"钻头就锁", "zuan1 tou2 jiu4 suo3"}, {"钻研", "zuan1 yan2"},
        {"钻石", "zuan4 shi2"},         {"钻戒", "zuan4 jie4"},              {"个儿", "ge4 er2"},
        {"自己", "zi4 ji3"},            {"完整", "wan2 zheng3"},             {"认真地", "ren4 zhen1 de5"},
        {"目的地", "mu4 di4 di4"},
    };
    for (const auto& [word, expected] : cases) EXPECT_EQ(readings(word), expected) << word;
}

// 值得 zhídé "to be worth" with the full dé wherever an entry holds it (不值得, 很值得, 值得一提, 值不值得),
// not the neutral de the word readings give. Readings from the Xiandai Hanyu Cidian.
TEST_F(GeneratedDictionary, WorthZhide) {
    ASSERT_TRUE(yk_test::debian_data_present(yk_test::kTerraPinyin));
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"值得", "zhi2 de2"},             {"不值得", "bu4 zhi2 de2"},          {"很值得", "hen3 zhi2 de2"},
        {"非常值得", "fei1 chang2 zhi2 de2"}, {"值得一提", "zhi2 de2 yi1 ti2"}, {"值得注意", "zhi2 de2 zhu4 yi4"},
        {"值得信赖", "zhi2 de2 xin4 lai4"}, {"值得我们", "zhi2 de2 wo3 men5"},   {"值得注意的是", "zhi2 de2 zhu4 yi4 de5 shi4"},
        {"最值得纪念", "zui4 zhi2 de2 ji4 nian4"}, {"值不值得", "zhi2 bu4 zhi2 de2"}, {"不值得你", "bu4 zhi2 de2 ni3"},
    };
    for (const auto& [word, expected] : cases) EXPECT_EQ(readings(word), expected) << word;
}

// Words of frequency ranks 125,001 to 135,000: the neutral last syllables of 馄饨 hún·tun, 巴结 bā·jie, 拿捏
// ná·nie, 泼辣 pō·la, 芋头 yù·tou and 利落 lì·luo (also 俐落, 干净利落, and the particle of 利落地), yet the
// lymph node's jié of 淋巴结; 塞 sè of 栓塞 (肺栓塞) as of 堵塞; 若 rě of 兰若 as of 般若. Readings from the
// Xiandai Hanyu Cidian.
TEST_F(GeneratedDictionary, WordsOfRanksTo135000) {
    ASSERT_TRUE(yk_test::debian_data_present(yk_test::kTerraPinyin));
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"馄饨", "hun2 tun5"},          {"小馄饨", "xiao3 hun2 tun5"},       {"馄饨面", "hun2 tun5 mian4"},
        {"巴结", "ba1 jie5"},           {"拿捏", "na2 nie5"},                {"泼辣", "po1 la5"},
        {"泼辣的", "po1 la5 de5"},       {"芋头", "yu4 tou5"},                {"芋头饼", "yu4 tou5 bing3"},
        {"利落", "li4 luo5"},           {"干净利落", "gan1 jing4 li4 luo5"}, {"利落地", "li4 luo5 de5"},
        {"俐落", "li4 luo5"},           {"手脚俐落", "shou3 jiao3 li4 luo5"}, {"栓塞", "shuan1 se4"},
        {"肺栓塞", "fei4 shuan1 se4"},   {"脑栓塞", "nao3 shuan1 se4"},        {"兰若", "lan2 re3"},
        // Guards.
        {"淋巴结", "lin2 ba1 jie2"},     {"颈淋巴结", "jing3 lin2 ba1 jie2"}, {"结巴", "jie1 ba5"},
        {"落地", "luo4 di4"},           {"塞车", "sai1 che1"},               {"堵塞", "du3 se4"},
        {"般若", "bo1 re3"},            {"若是", "ruo4 shi4"},               {"辣椒", "la4 jiao1"},
    };
    for (const auto& [word, expected] : cases) EXPECT_EQ(readings(word), expected) << word;
}

// 钻 zuàn of the drill and the diamond (电钻, 风钻, 镶钻, 黄钻, 钻杆), zuān "to drill, to pierce" of 钻井 and
// 钻心, where the word readings lack the word or read it the other way; the verb of 钻研 and 钻进 and the
// nouns 钻石 and 水钻 stay. Readings from the Xiandai Hanyu Cidian.
TEST_F(GeneratedDictionary, DrillZuanAndPiercingZuan) {
    ASSERT_TRUE(yk_test::debian_data_present(yk_test::kTerraPinyin));
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"电钻", "dian4 zuan4"},        {"风钻", "feng1 zuan4"},             {"冲击钻", "chong1 ji1 zuan4"},
        {"镶钻", "xiang1 zuan4"},       {"碎钻", "sui4 zuan4"},              {"黄钻", "huang2 zuan4"},
        {"开通黄钻", "kai1 tong1 huang2 zuan4"}, {"钻杆", "zuan4 gan1"},     {"钻饰", "zuan4 shi4"},
        {"钻井", "zuan1 jing3"},        {"钻井队", "zuan1 jing3 dui4"},      {"钻心", "zuan1 xin1"},
        {"钻心刺骨", "zuan1 xin1 ci4 gu3"}, {"一阵钻心", "yi1 zhen4 zuan1 xin1"},
        // Guards.
        {"钻研", "zuan1 yan2"},         {"钻进", "zuan1 jin4"},              {"钻孔", "zuan1 kong3"},
        {"钻探", "zuan1 tan4"},         {"刁钻", "diao1 zuan1"},             {"无孔不钻", "wu2 kong3 bu4 zuan1"},
        {"见缝就钻", "jian4 feng4 jiu4 zuan1"}, {"钻井平台", "zuan1 jing3 ping2 tai2"}, {"钻心虫", "zuan1 xin1 chong2"},
        {"钻石", "zuan4 shi2"},         {"水钻", "shui3 zuan4"},             {"金刚钻", "jin1 gang1 zuan4"},
        {"钻子", "zuan4 zi5"},
    };
    for (const auto& [word, expected] : cases) EXPECT_EQ(readings(word), expected) << word;
}

// 中 zhōng "good, fit" of 中用, 中看 and 中听 (不中用, 中看不中用, 不中听), not zhòng "to hit" of 中奖 and 看中;
// 洋为中用 yáng wéi Zhōng yòng as 古为今用. Readings from the Xiandai Hanyu Cidian.
TEST_F(GeneratedDictionary, FitZhong) {
    ASSERT_TRUE(yk_test::debian_data_present(yk_test::kTerraPinyin));
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"中用", "zhong1 yong4"},       {"不中用", "bu4 zhong1 yong4"},      {"中看", "zhong1 kan4"},
        {"中看不中用", "zhong1 kan4 bu4 zhong1 yong4"}, {"中听", "zhong1 ting1"}, {"不中听", "bu4 zhong1 ting1"},
        {"中听的话", "zhong1 ting1 de5 hua4"}, {"洋为中用", "yang2 wei2 zhong1 yong4"},
        // Guards.
        {"中奖", "zhong4 jiang3"},      {"看中", "kan4 zhong4"},             {"击中", "ji1 zhong4"},
        {"中毒", "zhong4 du2"},         {"其中用于", "qi2 zhong1 yong4 yu2"}, {"古为今用", "gu3 wei2 jin1 yong4"},
    };
    for (const auto& [word, expected] : cases) EXPECT_EQ(readings(word), expected) << word;
}

// Words of frequency ranks 135,001 to 145,000: the neutral last syllables of 故事 gù·shi "a story" (民间故事,
// 讲故事), 丫鬟 yā·huan, 花销 huā·xiao, 冒失 mào·shi, 烙铁 lào·tie and 生养 shēng·yang, yet the gùshì "old
// practice" of 奉行故事; 老爷爷 lǎoyé·ye, an old man, beside the neutral 老爷 lǎo·ye; 干将 gànjiàng "an able
// man" beside the sword's Gānjiāng; 拉巴 lā·ba "to bring up" beside the names' lā bā; 重山 chóngshān
// "range upon range of hills". Readings from the Xiandai Hanyu Cidian.
TEST_F(GeneratedDictionary, WordsOfRanksTo145000) {
    ASSERT_TRUE(yk_test::debian_data_present(yk_test::kTerraPinyin));
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"故事", "gu4 shi5"},           {"民间故事", "min2 jian1 gu4 shi5"}, {"讲故事", "jiang3 gu4 shi5"},
        {"故事会", "gu4 shi5 hui4"},     {"丫鬟", "ya1 huan5"},               {"丫环", "ya1 huan5"},
        {"的丫鬟", "de5 ya1 huan5"},     {"花销", "hua1 xiao5"},              {"冒失", "mao4 shi5"},
        {"冒失鬼", "mao4 shi5 gui3"},    {"烙铁", "lao4 tie5"},               {"电烙铁", "dian4 lao4 tie5"},
        {"生养", "sheng1 yang5"},        {"老爷爷", "lao3 ye2 ye5"},          {"的老爷爷", "de5 lao3 ye2 ye5"},
        {"干将", "gan4 jiang4"},         {"得力干将", "de2 li4 gan4 jiang4"}, {"拉巴", "la1 ba5"},
        {"重山", "chong2 shan1"},        {"重山峻岭", "chong2 shan1 jun4 ling3"},
        // Guards.
        {"奉行故事", "feng4 xing2 gu4 shi4"}, {"事故", "shi4 gu4"},          {"老爷", "lao3 ye5"},
        {"老爷们", "lao3 ye5 men5"},     {"爷爷", "ye2 ye5"},                 {"干将莫邪", "gan1 jiang1 mo4 ye2"},
        {"拉巴斯", "la1 ba1 si1"},       {"阿拉巴马州", "a1 la1 ba1 ma3 zhou1"}, {"万重山", "wan4 chong2 shan1"},
        {"重要", "zhong4 yao4"},         {"养生", "yang3 sheng1"},            {"销售", "xiao1 shou4"},
    };
    for (const auto& [word, expected] : cases) EXPECT_EQ(readings(word), expected) << word;
}

// 不得 bù dé "must not, cannot get" after a person, a body or an adverb (我不得, 企业不得, 也不得, 一律不得) and
// before 不 or 其 (我不得不发, 百思不得其解), yet ·bu·de after a verb (舍不得, 记不得, 马虎不得, 由不得你); 想
// dédào "to want to get" after a word of wanting (很想得到, 要想得到, 不想得到), yet xiǎng·de dào "can think of"
// (想得到, 料想得到). Readings from the Xiandai Hanyu Cidian.
TEST_F(GeneratedDictionary, BudeAfterNonVerbsAndWantingXiang) {
    ASSERT_TRUE(yk_test::debian_data_present(yk_test::kTerraPinyin));
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"也不得", "ye3 bu4 de2"},            {"一律不得", "yi1 lv4 bu4 de2"},      {"企业不得", "qi3 ye4 bu4 de2"},
        {"我不得", "wo3 bu4 de2"},            {"任何人都不得", "ren4 he2 ren2 dou1 bu4 de2"},
        {"我不得不发", "wo3 bu4 de2 bu4 fa1"}, {"百思不得其解", "bai3 si1 bu4 de2 qi2 jie3"},
        {"试用期不得超过", "shi4 yong4 qi1 bu4 de2 chao1 guo4"}, {"比例不得", "bi3 li4 bu4 de2"},
        {"很想得到", "hen3 xiang3 de2 dao4"}, {"要想得到", "yao4 xiang3 de2 dao4"}, {"不想得到", "bu4 xiang3 de2 dao4"},
        {"最想得到", "zui4 xiang3 de2 dao4"},
        // Guards.
        {"舍不得", "she3 bu4 de5"},           {"顾不得了", "gu4 bu4 de5 le5"},      {"记不得", "ji4 bu4 de5"},
        {"强求不得", "qiang3 qiu2 bu4 de5"},  {"马虎不得", "ma3 hu5 bu4 de5"},      {"由不得你", "you2 bu4 de5 ni3"},
        {"老虎屁股摸不得", "lao3 hu3 pi4 gu5 mo1 bu4 de5"}, {"哭笑不得", "ku1 xiao4 bu4 de2"},
        {"不得不", "bu4 de2 bu4"},            {"不得了", "bu4 de2 liao3"},          {"想得到", "xiang3 de5 dao4"},
        {"料想得到", "liao4 xiang3 de5 dao4"}, {"做得到", "zuo4 de5 dao4"},
    };
    for (const auto& [word, expected] : cases) EXPECT_EQ(readings(word), expected) << word;
}

// Words of frequency ranks 145,001 to 155,000: the neutral last syllables of 老实 lǎo·shi (老实话, 老实人,
// 说老实话), 锄头 chú·tou, 勾搭 gōu·da and 掂量 diān·liang; 长歌 chánggē as of 长歌当哭; 塞 sè of 鼻塞 as
// of 堵塞; 南无 nāmó of the Buddhists (南无阿弥陀佛). Readings from the Xiandai Hanyu Cidian.
TEST_F(GeneratedDictionary, WordsOfRanksTo155000) {
    ASSERT_TRUE(yk_test::debian_data_present(yk_test::kTerraPinyin));
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"老实", "lao3 shi5"},           {"老实话", "lao3 shi5 hua4"},        {"说老实话", "shuo1 lao3 shi5 hua4"},
        {"老实人", "lao3 shi5 ren2"},    {"老实巴交", "lao3 shi5 ba1 jiao1"}, {"忠厚老实", "zhong1 hou4 lao3 shi5"},
        {"锄头", "chu2 tou5"},           {"勾搭", "gou1 da5"},                {"勾搭上", "gou1 da5 shang4"},
        {"掂量", "dian1 liang5"},        {"掂量一下", "dian1 liang5 yi1 xia4"}, {"长歌", "chang2 ge1"},
        {"鼻塞", "bi2 se4"},             {"南无", "na1 mo2"},                 {"南无阿弥陀佛", "na1 mo2 a1 mi2 tuo2 fo2"},
        // Guards.
        {"诚实", "cheng2 shi2"},         {"实话", "shi2 hua4"},               {"头发", "tou2 fa5"},
        {"量词", "liang4 ci2"},          {"长歌当哭", "chang2 ge1 dang4 ku1"}, {"长大", "zhang3 da4"},
        {"塞车", "sai1 che1"},           {"南方", "nan2 fang1"},              {"无论", "wu2 lun4"},
    };
    for (const auto& [word, expected] : cases) EXPECT_EQ(readings(word), expected) << word;
}

// Readings left by the sweeps: dé of 乍得 Zhàdé (Chad), 喜得, 幸得 and 拾得, liǎo·bu·dé of 了不得 and bùdéliǎo of
// 得不得了, ·bu·de of 动弹不得 and 行不得也哥哥 "cannot move, cannot go"; 钻 zuàn of the diamond (星钻, 晶钻,
// 的黄钻); the full tú ending 糊里糊涂 (hú·lihútú) beside 糊涂 hú·tu; 贵子 guìzǐ "your son". Readings from the
// Xiandai Hanyu Cidian; 动弹不得 and 行不得也哥哥 as its 要不得 yào·bu·de and 使不得.
TEST_F(GeneratedDictionary, LeftoverReadings) {
    ASSERT_TRUE(yk_test::debian_data_present(yk_test::kTerraPinyin));
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"乍得", "zha4 de2"},                 {"喜得", "xi3 de2"},                  {"喜得贵子", "xi3 de2 gui4 zi3"},
        {"幸得", "xing4 de2"},                {"拾得", "shi2 de2"},                 {"贵子", "gui4 zi3"},
        {"早生贵子", "zao3 sheng1 gui4 zi3"}, {"了不得", "liao3 bu4 de2"},          {"了不得的", "liao3 bu4 de2 de5"},
        {"得不得了", "de5 bu4 de2 liao3"},    {"动弹不得", "dong4 tan5 bu4 de5"},
        {"行不得也哥哥", "xing2 bu4 de5 ye3 ge1 ge5"}, {"亦不得", "yi4 bu4 de2"},   {"苦笑不得", "ku3 xiao4 bu4 de2"},
        {"原则上不得", "yuan2 ze2 shang4 bu4 de2"}, {"最高不得超过", "zui4 gao1 bu4 de2 chao1 guo4"},
        {"不入虎穴不得虎子", "bu4 ru4 hu3 xue2 bu4 de2 hu3 zi3"},
        {"星钻", "xing1 zuan4"},              {"晶钻", "jing1 zuan4"},              {"的黄钻", "de5 huang2 zuan4"},
        {"的钻", "de5 zuan4"},                {"糊里糊涂", "hu2 li5 hu2 tu2"},      {"糊里糊涂地", "hu2 li5 hu2 tu2 de5"},
        {"稀里糊涂的", "xi1 li5 hu2 tu2 de5"},
        // Guards.
        {"了不起", "liao3 bu4 qi3"},          {"孩子", "hai2 zi5"},                 {"公子", "gong1 zi3"},
        {"糊涂", "hu2 tu5"},                  {"钻研", "zuan1 yan2"},               {"怀里钻", "huai2 li3 zuan1"},
        {"争得面红耳赤", "zheng1 de5 mian4 hong2 er3 chi4"}, {"懒得", "lan3 de5"},
    };
    for (const auto& [word, expected] : cases) EXPECT_EQ(readings(word), expected) << word;
}

// Words of frequency ranks 155,001 to 165,000: the neutral last syllables of 媒人 méi·ren, 约莫 and 约摸
// yuē·mo and 石榴 shí·liu (石榴裙, 石榴石, 番石榴), not 传媒|人; 热和 rè·huo; 哈巴 hǎ·ba "bandy-legged" and
// 哈巴狗 hǎ·bagǒu, not the places 哈巴河 and 白哈巴; 婆婆妈妈 pó·pomāmā; 那知 nǎzhī "who knew"; 淋 lìn of
// gonorrhoea (淋病, 淋菌, 淋球菌), not the lín of 淋巴. Readings from the Xiandai Hanyu Cidian.
TEST_F(GeneratedDictionary, WordsOfRanksTo165000) {
    ASSERT_TRUE(yk_test::debian_data_present(yk_test::kTerraPinyin));
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"媒人", "mei2 ren5"},          {"约莫", "yue1 mo5"},               {"约摸", "yue1 mo5"},
        {"石榴", "shi2 liu5"},          {"石榴裙", "shi2 liu5 qun2"},       {"石榴石", "shi2 liu5 shi2"},
        {"番石榴", "fan1 shi2 liu5"},   {"热和", "re4 huo5"},               {"哈巴", "ha3 ba5"},
        {"哈巴狗", "ha3 ba5 gou3"},     {"婆婆妈妈", "po2 po5 ma1 ma1"},    {"婆婆妈妈的", "po2 po5 ma1 ma1 de5"},
        {"那知", "na3 zhi1"},           {"淋病", "lin4 bing4"},             {"淋菌", "lin4 jun1"},
        {"淋球菌", "lin4 qiu2 jun1"},   {"非淋菌性", "fei1 lin4 jun1 xing4"},
        // Guards.
        {"传媒人", "chuan2 mei2 ren2"}, {"媒体", "mei2 ti3"},               {"做媒", "zuo4 mei2"},
        {"约定", "yue1 ding4"},         {"莫非", "mo4 fei1"},               {"捉摸", "zhuo1 mo1"},
        {"榴莲", "liu2 lian2"},         {"石油", "shi2 you2"},              {"狂热和", "kuang2 re4 he2"},
        {"和平", "he2 ping2"},          {"哈巴河", "ha1 ba1 he2"},          {"白哈巴", "bai2 ha1 ba1"},
        {"婆婆", "po2 po5"},            {"妈妈", "ma1 ma5"},                {"那个", "na4 ge4"},
        {"知道", "zhi1 dao4"},          {"淋巴", "lin2 ba1"},               {"淋巴结", "lin2 ba1 jie2"},
        {"淋雨", "lin2 yu3"},           {"病菌", "bing4 jun1"},
    };
    for (const auto& [word, expected] : cases) EXPECT_EQ(readings(word), expected) << word;
}

// Words of frequency ranks 165,001 to 175,000: the neutral last syllable of 分寸 fēn·cun "a sense of measure"
// (有分寸, 掌握分寸), not the units of 铢两分寸 and 分寸之末; 颤 ·zhan "a shiver" of 冷颤 as of 冷战 lěng·zhan; 了案
// liǎo'àn "to close a case", not the particle of 报了案. Readings from the Xiandai Hanyu Cidian.
TEST_F(GeneratedDictionary, WordsOfRanksTo175000) {
    ASSERT_TRUE(yk_test::debian_data_present(yk_test::kTerraPinyin));
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"分寸", "fen1 cun5"},              {"有分寸", "you3 fen1 cun5"},         {"很有分寸", "hen3 you3 fen1 cun5"},
        {"掌握分寸", "zhang3 wo4 fen1 cun5"}, {"冷颤", "leng3 zhan5"},            {"一个冷颤", "yi1 ge4 leng3 zhan5"},
        {"打了个冷颤", "da3 le5 ge4 leng3 zhan5"}, {"了案", "liao3 an4"},
        // Guards.
        {"铢两分寸", "zhu1 liang3 fen1 cun4"}, {"分寸之末", "fen1 cun4 zhi1 mo4"}, {"尺寸", "chi3 cun4"},
        {"分析", "fen1 xi1"},               {"冷战", "leng3 zhan4"},              {"颤抖", "chan4 dou3"},
        {"颤动", "chan4 dong4"},            {"报了案", "bao4 le5 an4"},           {"立案", "li4 an4"},
    };
    for (const auto& [word, expected] : cases) EXPECT_EQ(readings(word), expected) << word;
}

// Words of frequency ranks 175,001 to 185,000: the neutral last syllables of 月亮 yuè·liang (蓝月亮, 月亮女神) and
// 消停 xiāo·ting; 正经 zhèng·jing "decent" of 不正经, not the classics' zhèngjīng; 死对头 sǐduì·tou "a sworn enemy",
// not duìtóu "right"; 刹 chà of 刹时 and 什刹海, not the brake's shā; 挣 zhèng "to earn" of 要挣. Readings from the
// Xiandai Hanyu Cidian.
TEST_F(GeneratedDictionary, WordsOfRanksTo185000) {
    ASSERT_TRUE(yk_test::debian_data_present(yk_test::kTerraPinyin));
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"月亮", "yue4 liang5"},            {"蓝月亮", "lan2 yue4 liang5"},       {"看月亮", "kan4 yue4 liang5"},
        {"月亮女神", "yue4 liang5 nv3 shen2"}, {"月亮门儿", "yue4 liang5 men2 er2"}, {"消停", "xiao1 ting5"},
        {"不正经", "bu4 zheng4 jing5"},     {"不正经的", "bu4 zheng4 jing5 de5"}, {"死对头", "si3 dui4 tou5"},
        {"的死对头", "de5 si3 dui4 tou5"},  {"刹时", "cha4 shi2"},                {"什刹海", "shi2 cha4 hai3"},
        {"要挣", "yao4 zheng4"},
        // Guards.
        {"月光", "yue4 guang1"},            {"明亮", "ming2 liang4"},             {"亮相", "liang4 xiang4"},
        {"取消", "qu3 xiao1"},              {"停止", "ting2 zhi3"},               {"一本正经", "yi1 ben3 zheng4 jing1"},
        {"对头", "dui4 tou2"},              {"刹那", "cha4 na4"},                 {"刹时间", "cha4 shi2 jian1"},
        {"刹车", "sha1 che1"},              {"刹住", "sha1 zhu4"},
    };
    for (const auto& [word, expected] : cases) EXPECT_EQ(readings(word), expected) << word;
}

// Words of frequency ranks 185,001 to 195,000: the neutral last syllables of 葡萄 pú·tao (红葡萄酒, 葡萄糖), not
// Pútáoyá (葡萄牙); 馒头 mán·tou (一个馒头), 兆头 zhào·tou, 溜达 liū·da and 闹腾 nào·teng; 作料 zuó·liao
// "seasoning"; 下作 xià·zuo "vile", not 下|作业; 划 huá "to row, to pay, to scratch" of 划艇 and its kin, not the
// huà of 计划 and 划分; 挣 zhèng "to earn, to break free" of 挣来 and 挣开, not the zhēng of 挣扎; 吃相 chīxiàng.
// Readings from the Xiandai Hanyu Cidian.
TEST_F(GeneratedDictionary, WordsOfRanksTo195000) {
    ASSERT_TRUE(yk_test::debian_data_present(yk_test::kTerraPinyin));
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"葡萄", "pu2 tao5"},               {"红葡萄酒", "hong2 pu2 tao5 jiu3"},  {"葡萄糖", "pu2 tao5 tang2"},
        {"葡萄干", "pu2 tao5 gan1"},        {"酸葡萄", "suan1 pu2 tao5"},         {"馒头", "man2 tou5"},
        {"一个馒头", "yi1 ge4 man2 tou5"},  {"蒸馒头", "zheng1 man2 tou5"},       {"兆头", "zhao4 tou5"},
        {"好兆头", "hao3 zhao4 tou5"},      {"溜达", "liu1 da5"},                 {"溜达溜达", "liu1 da5 liu1 da5"},
        {"出去溜达", "chu1 qu4 liu1 da5"},  {"闹腾", "nao4 teng5"},               {"作料", "zuo2 liao5"},
        {"下作", "xia4 zuo5"},              {"划艇", "hua2 ting3"},               {"皮划艇", "pi2 hua2 ting3"},
        {"划船", "hua2 chuan2"},            {"划桨", "hua2 jiang3"},              {"划水", "hua2 shui3"},
        {"划拳", "hua2 quan2"},             {"划算", "hua2 suan4"},               {"不划算", "bu4 hua2 suan4"},
        {"划破", "hua2 po4"},               {"划破长空", "hua2 po4 chang2 kong1"}, {"划断", "hua2 duan4"},
        {"挣来", "zheng4 lai2"},            {"挣来的钱", "zheng4 lai2 de5 qian2"}, {"挣开", "zheng4 kai1"},
        {"挣脱", "zheng4 tuo1"},            {"吃相", "chi1 xiang4"},              {"的吃相", "de5 chi1 xiang4"},
        // Guards.
        {"葡萄牙", "pu2 tao2 ya2"},         {"葡萄牙语", "pu2 tao2 ya2 yu3"},     {"的葡萄牙", "de5 pu2 tao2 ya2"},
        {"预兆", "yu4 zhao4"},              {"头发", "tou2 fa5"},                 {"到达", "dao4 da2"},
        {"热闹", "re4 nao5"},               {"折腾", "zhe1 teng5"},               {"材料", "cai2 liao4"},
        {"作用", "zuo4 yong4"},             {"下作业", "xia4 zuo4 ye4"},          {"井下作业", "jing3 xia4 zuo4 ye4"},
        {"计划", "ji4 hua4"},               {"划分", "hua4 fen1"},                {"划时代", "hua4 shi2 dai4"},
        {"计划书", "ji4 hua4 shu1"},        {"挣扎", "zheng1 zha2"},              {"挣扎着", "zheng1 zha2 zhe5"},
        {"挣钱", "zheng4 qian2"},           {"相信", "xiang1 xin4"},
    };
    for (const auto& [word, expected] : cases) EXPECT_EQ(readings(word), expected) << word;
}

// Readings found outside the frequency sweeps: the neutral last syllables of 好处 hǎo·chu "benefit" and 星星
// xīng·xing "a star", not the place's hǎochù of 恰到好处 nor the spots' xīngxīng of 星星之火; 刹 chà of 名刹, 罗刹女 and
// 刹帝利, not the brake's shā; 落 luò "to fall" of 落在 and of sayings (不落人后), not the là of 丢三落四 nor 落在后面
// "to fall behind", which keeps its là. Readings from the Xiandai Hanyu Cidian.
TEST_F(GeneratedDictionary, ReadingsOutsideTheSweeps) {
    ASSERT_TRUE(yk_test::debian_data_present(yk_test::kTerraPinyin));
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"好处", "hao3 chu5"},              {"有好处", "you3 hao3 chu5"},         {"的好处", "de5 hao3 chu5"},
        {"好处是", "hao3 chu5 shi4"},       {"好处费", "hao3 chu5 fei4"},         {"星星", "xing1 xing5"},
        {"看星星", "kan4 xing1 xing5"},     {"小星星", "xiao3 xing1 xing5"},      {"星星们", "xing1 xing5 men5"},
        {"名刹", "ming2 cha4"},             {"罗刹女", "luo2 cha4 nv3"},          {"刹帝利", "cha4 di4 li4"},
        {"落在", "luo4 zai4"},              {"落在脸上", "luo4 zai4 lian3 shang4"}, {"落在地上", "luo4 zai4 di4 shang4"},
        {"雪落在", "xue3 luo4 zai4"},       {"目光落在", "mu4 guang1 luo4 zai4"}, {"不落人后", "bu4 luo4 ren2 hou4"},
        {"落人口实", "luo4 ren2 kou3 shi2"}, {"果熟蒂落", "guo3 shou2 di4 luo4"},
        // Guards.
        {"恰到好处", "qia4 dao4 hao3 chu4"}, {"恰到好处的", "qia4 dao4 hao3 chu4 de5"}, {"倒好处", "dao4 hao3 chu4"},
        {"好好处理", "hao3 hao3 chu3 li3"}, {"正好处于", "zheng4 hao3 chu3 yu2"}, {"处理", "chu3 li3"},
        {"星星之火", "xing1 xing1 zhi1 huo3"}, {"星星点点", "xing1 xing1 dian3 dian3"},
        {"零零星星", "ling2 ling2 xing1 xing1"}, {"金星星座", "jin1 xing1 xing1 zuo4"}, {"星星落落", "xing1 xing1 luo4 luo4"},
        {"古刹", "gu3 cha4"},               {"罗刹", "luo2 cha4"},                {"刹那", "cha4 na4"},
        {"刹车", "sha1 che1"},              {"急刹车", "ji2 sha1 che1"},          {"刹住", "sha1 zhu4"},
        {"丢三落四", "diu1 san1 la4 si4"},  {"落下", "luo4 xia4"},                {"坐落", "zuo4 luo4"},
        {"落后", "luo4 hou4"},              {"落在后面", "la4 zai4 hou4 mian4"},
    };
    for (const auto& [word, expected] : cases) EXPECT_EQ(readings(word), expected) << word;
}

// 石 shí where the rows read the unit's dàn, 儋 dàn of 儋石, 落下 luòxià where it plainly falls, the neutral chu of
// 益处 and 坏处, huá of 划开 and kān of 看着家 (冷颤 lěng·zhan is among the words of ranks to 175000).
TEST_F(GeneratedDictionary, StonesFallsAndNeutralSyllablesLeftAsFound) {
    ASSERT_TRUE(yk_test::debian_data_present(yk_test::kTerraPinyin));
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"石楠", "shi2 nan2"},               {"画像石", "hua4 xiang4 shi2"},       {"投井下石", "tou2 jing3 xia4 shi2"},
        {"矢石", "shi3 shi2"},               {"五日一石", "wu3 ri4 yi1 shi2"},     {"五石六鹢", "wu3 shi2 liu4 yi4"},
        {"家无儋石", "jia1 wu2 dan4 shi2"},
        {"眼泪落下", "yan3 lei4 luo4 xia4"}, {"缓缓落下", "huan3 huan3 luo4 xia4"}, {"终于落下", "zhong1 yu2 luo4 xia4"},
        {"落下来的", "luo4 xia4 lai2 de5"},  {"落下泪来", "luo4 xia4 lei4 lai2"},
        {"落下的时候", "luo4 xia4 de5 shi2 hou5"},
        {"益处", "yi4 chu5"},                {"有益处", "you3 yi4 chu5"},          {"坏处", "huai4 chu5"},
        {"没有坏处", "mei2 you3 huai4 chu5"}, {"划开", "hua2 kai1"},             {"看着家", "kan1 zhe5 jia1"},
        // Guards.
        {"一石", "yi1 dan4"},                {"二千石", "er4 qian1 shi2"},         {"以升量石", "yi3 sheng1 liang2 shi2"},
        {"一石二鸟", "yi1 shi2 er4 niao3"},  {"落下我", "la4 xia4 wo3"},           {"没落下", "mei2 la4 xia4"},
        {"落下你", "la4 xia4 ni3"},          {"落下", "luo4 xia4"},                {"划分", "hua4 fen1"},
        {"看着", "kan4 zhe5"},
    };
    for (const auto& [word, expected] : cases) EXPECT_EQ(readings(word), expected) << word;
}

// Words of frequency ranks 195,001 to 205,000: the neutral last syllables of 本事 běn·shi "ability" (没本事, 看家本事),
// 心思 xīn·si (一门心思), 情面 qíng·mian (不留情面), 窝棚, 扁担 and 吐沫, not 基本|事实, 中心|思想 nor 爱情|面前; 拾 shè
// of 拾级; 塞维利亚 Sàiwéilìyà; 骨 gū of 骨碌 gū·lu and 花骨朵; 哄 hǒng "to coax" and 铺 pū "to spread" before their
// complements, not 起哄 nor 店铺; 钉 dìng "to nail"; 一边倒 yībiāndǎo; 貌相 màoxiàng; 种 zhòng of 种瓜; 供 gòng "to
// confess" of 供出, not 提供|出; 为 wéi "to be, as" after 比喻, 尊, 区分 and of 为恶 and 占为(己有); 相国 xiàngguó.
// Readings from the Xiandai Hanyu Cidian.
TEST_F(GeneratedDictionary, WordsOfRanksTo205000) {
    ASSERT_TRUE(yk_test::debian_data_present(yk_test::kTerraPinyin));
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"本事", "ben3 shi5"},              {"没本事", "mei2 ben3 shi5"},         {"有本事", "you3 ben3 shi5"},
        {"看家本事", "kan1 jia1 ben3 shi5"}, {"心思", "xin1 si5"},                {"一门心思", "yi1 men2 xin1 si5"},
        {"情面", "qing2 mian5"},            {"不留情面", "bu4 liu2 qing2 mian5"}, {"窝棚", "wo1 peng5"},
        {"扁担", "bian3 dan5"},             {"吐沫", "tu4 mo5"},                  {"拾级", "she4 ji2"},
        {"拾级而上", "she4 ji2 er2 shang4"}, {"塞维利亚", "sai4 wei2 li4 ya4"},   {"骨碌", "gu1 lu5"},
        {"一骨碌", "yi1 gu1 lu5"},          {"骨碌碌", "gu1 lu1 lu1"},            {"花骨朵", "hua1 gu1 duo5"},
        {"哄着", "hong3 zhe5"},             {"哄着我", "hong3 zhe5 wo3"},         {"铺了", "pu1 le5"},
        {"铺在地上", "pu1 zai4 di4 shang4"}, {"被钉在", "bei4 ding4 zai4"},       {"一边倒", "yi1 bian1 dao3"},
        {"貌相", "mao4 xiang4"},            {"种瓜", "zhong4 gua1"},              {"供出", "gong4 chu1"},
        {"占为", "zhan4 wei2"},             {"比喻为", "bi3 yu4 wei2"},           {"尊为", "zun1 wei2"},
        {"区分为", "qu1 fen1 wei2"},        {"为恶", "wei2 e4"},                  {"相国寺", "xiang4 guo2 si4"},
        // Guards.
        {"基本事实", "ji1 ben3 shi4 shi2"}, {"笔记本事业部", "bi3 ji4 ben3 shi4 ye4 bu4"},
        {"中心思想", "zhong1 xin1 si1 xiang3"}, {"人心思", "ren2 xin1 si1"},     {"爱情面前", "ai4 qing2 mian4 qian2"},
        {"的心情面对", "de5 xin1 qing2 mian4 dui4"}, {"收拾", "shou1 shi5"},     {"骨干", "gu3 gan4"},
        {"起哄", "qi3 hong4"},              {"哄堂大笑", "hong1 tang2 da4 xiao4"}, {"店铺", "dian4 pu4"},
        {"床铺上", "chuang2 pu4 shang4"},   {"螺丝钉", "luo2 si1 ding1"},         {"这种", "zhe4 zhong3"},
        {"种子", "zhong3 zi5"},             {"提供出", "ti2 gong1 chu1"},         {"供出租", "gong1 chu1 zu1"},
        {"互相", "hu4 xiang1"},             {"为了", "wei4 le5"},
    };
    for (const auto& [word, expected] : cases) EXPECT_EQ(readings(word), expected) << word;
}

// Words of frequency ranks 205,001 to 215,000: 呢 ní "woollen cloth" of 花呢; 洞 tóng of 洪洞; the neutral last
// syllables of 哈欠 hā·qian, 奸细, 盘缠, 趔趄, 赚头 and of 公道 gōng·dao "fair" in 公道话; 子 zǐ of the philosophers
// (曾子, 孟子, 荀子, 墨子, 列子), not the suffix of 孩子; 干 gān "dry" of 干红 and 干白, not 能干; 得 dé of 但得; 教 jiāo
// of 教得; the neutral jing of 正经事, not 一本正经 nor 正|经历; 扇 shān "to slap"; 处 chǔ of 同处 and 独处; 灰分
// huīfèn; 数 shǔ of 当数, not 相当|数量; 调 diào of 调升; 为 wéi of 为怀, 为奴, 为蓝本, 稍为 and after 恢复, 描述,
// 引, 喻 and 鉴定; 称量 chēngliáng; 曲 qǔ "a song" of 金曲, 钢琴曲, 一曲 and 思乡曲, not the bends of 扭曲, 千里一曲 and
// 武断乡曲 nor 曲线; 卡地亚 Kǎdìyà; 长 cháng of 长留; 降魔 xiángmó; 半载 bànzǎi; 强笑 qiǎngxiào; 克重 kèzhòng; 几无 jīwú;
// and, found beside them, 弹出 tánchū "to pop up" (会弹出, 自动弹出), not the bullet of 子弹 nor 动弹 dòng·tan.
// Readings from the Xiandai Hanyu Cidian.
TEST_F(GeneratedDictionary, WordsOfRanksTo215000) {
    ASSERT_TRUE(yk_test::debian_data_present(yk_test::kTerraPinyin));
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"花呢", "hua1 ni2"},               {"洪洞", "hong2 tong2"},              {"洪洞县", "hong2 tong2 xian4"},
        {"哈欠", "ha1 qian5"},              {"打哈欠", "da3 ha1 qian5"},          {"奸细", "jian1 xi5"},
        {"盘缠", "pan2 chan5"},             {"趔趄", "lie4 qie5"},                {"一个趔趄", "yi1 ge4 lie4 qie5"},
        {"赚头", "zhuan4 tou5"},            {"有赚头", "you3 zhuan4 tou5"},       {"公道话", "gong1 dao5 hua4"},
        {"说句公道话", "shuo1 ju4 gong1 dao5 hua4"}, {"曾子", "zeng1 zi3"},       {"孟子", "meng4 zi3"},
        {"荀子", "xun2 zi3"},               {"墨子", "mo4 zi3"},                  {"列子", "lie4 zi3"},
        {"干红", "gan1 hong2"},             {"干红葡萄酒", "gan1 hong2 pu2 tao5 jiu3"}, {"干白", "gan1 bai2"},
        {"但得", "dan4 de2"},               {"教得", "jiao1 de5"},                {"正经事", "zheng4 jing5 shi4"},
        {"扇了", "shan1 le5"},              {"同处", "tong2 chu3"},               {"独处的", "du2 chu3 de5"},
        {"灰分", "hui1 fen4"},              {"当数", "dang1 shu3"},               {"调升", "diao4 sheng1"},
        {"铺成", "pu1 cheng2"},             {"铺好", "pu1 hao3"},                 {"种出来", "zhong4 chu1 lai2"},
        {"哄她", "hong3 ta1"},              {"为怀", "wei2 huai2"},               {"为奴", "wei2 nu2"},
        {"为蓝本", "wei2 lan2 ben3"},       {"稍为", "shao1 wei2"},               {"恢复为", "hui1 fu4 wei2"},
        {"描述为", "miao2 shu4 wei2"},      {"引为", "yin3 wei2"},                {"被喻为", "bei4 yu4 wei2"},
        {"鉴定为", "jian4 ding4 wei2"},     {"称量", "cheng1 liang2"},            {"费尽心思", "fei4 jin4 xin1 si5"},
        {"金曲", "jin1 qu3"},               {"金曲奖", "jin1 qu3 jiang3"},        {"片尾曲", "pian4 wei3 qu3"},
        {"钢琴曲", "gang1 qin2 qu3"},       {"一曲", "yi1 qu3"},                  {"高歌一曲", "gao1 ge1 yi1 qu3"},
        {"首部曲", "shou3 bu4 qu3"},        {"夜想曲", "ye4 xiang3 qu3"},         {"思乡曲", "si1 xiang1 qu3"},
        {"昆曲", "kun1 qu3"},               {"卡地亚", "ka3 di4 ya4"},            {"长留", "chang2 liu2"},
        {"长段", "chang2 duan4"},           {"降魔", "xiang2 mo2"},               {"半载", "ban4 zai3"},
        {"强笑", "qiang3 xiao4"},           {"克重", "ke4 zhong4"},               {"几无", "ji1 wu2"},
        {"会弹出", "hui4 tan2 chu1"},       {"自动弹出", "zi4 dong4 tan2 chu1"},  {"弹出的", "tan2 chu1 de5"},
        // Guards.
        {"呢子", "ni2 zi5"},                {"山洞", "shan1 dong4"},              {"孩子", "hai2 zi5"},
        {"公道", "gong1 dao4"},             {"能干", "neng2 gan4"},               {"但得到", "dan4 de2 dao4"},
        {"宗教", "zong1 jiao4"},            {"一本正经", "yi1 ben3 zheng4 jing1"}, {"正经历", "zheng4 jing1 li4"},
        {"电扇", "dian4 shan4"},            {"相当数量", "xiang1 dang1 shu4 liang4"}, {"调查", "diao4 cha2"},
        {"慈悲为怀", "ci2 bei1 wei2 huai2"}, {"独处", "du2 chu3"},                {"赚钱", "zhuan4 qian2"},
        {"头发", "tou2 fa5"},               {"弯曲", "wan1 qu1"},                 {"扭曲", "niu3 qu1"},
        {"曲线", "qu1 xian4"},              {"曲折", "qu1 zhe2"},                 {"千里一曲", "qian1 li3 yi1 qu1"},
        {"武断乡曲", "wu3 duan4 xiang1 qu1"}, {"部曲", "bu4 qu1"},                {"那曲", "na4 qu1"},
        {"酒曲", "jiu3 qu1"},               {"心曲", "xin1 qu1"},                 {"歌曲", "ge1 qu3"},
        {"伊拉克重建", "yi1 la1 ke4 chong2 jian4"}, {"投降", "tou2 xiang2"},      {"下降", "xia4 jiang4"},
        {"勉强", "mian3 qiang3"},           {"子弹", "zi3 dan4"},                 {"动弹", "dong4 tan5"},
    };
    for (const auto& [word, expected] : cases) EXPECT_EQ(readings(word), expected) << word;
}

// Words of frequency ranks 215,001 to 225,000: 结 jiē of 结实 (very sturdy), for the rows' Taiwan jié, not 团结 nor 总结;
// 为 wéi "to become, to be" after 还原, 化身, 转型, 顺序 and 其值 and of 为怪 and 为轴; 暴喝 bàohè; 转 zhuàn "to turn" of
// 打着转 and 转经; 分切 fēnqiē; 种茶 zhòng; 中 zhòng "to hit" of 刺中了 and 说中了; 教出 jiāo; 侍应 shìyìng; 应得的 yīngdé.
// Readings from the Xiandai Hanyu Cidian.
TEST_F(GeneratedDictionary, WordsOfRanksTo225000) {
    ASSERT_TRUE(yk_test::debian_data_present(yk_test::kTerraPinyin));
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"结实", "jie1 shi2"},              {"很结实", "hen3 jie1 shi2"},         {"结实耐用", "jie1 shi2 nai4 yong4"},
        {"结结实实", "jie1 jie1 shi2 shi2"}, {"结结实实地", "jie1 jie1 shi2 shi2 de5"}, {"还原为", "huan2 yuan2 wei2"},
        {"化身为", "hua4 shen1 wei2"},      {"转型为", "zhuan3 xing2 wei2"},      {"顺序为", "shun4 xu4 wei2"},
        {"其值为", "qi2 zhi2 wei2"},        {"为怪", "wei2 guai4"},               {"为轴", "wei2 zhou2"},
        {"暴喝", "bao4 he4"},               {"打着转", "da3 zhe5 zhuan4"},        {"转经", "zhuan4 jing1"},
        {"转经轮", "zhuan4 jing1 lun2"},    {"分切", "fen1 qie1"},                {"分切机", "fen1 qie1 ji1"},
        {"种茶", "zhong4 cha2"},            {"刺中了", "ci4 zhong4 le5"},         {"说中了", "shuo1 zhong4 le5"},
        {"教出", "jiao1 chu1"},             {"侍应", "shi4 ying4"},               {"应得的", "ying1 de2 de5"},
        // Guards.
        {"这种茶", "zhe4 zhong3 cha2"},     {"不足为怪", "bu4 zu2 wei2 guai4"},   {"侍应生", "shi4 ying4 sheng1"},
        {"打转", "da3 zhuan4"},             {"说中", "shuo1 zhong1"},             {"结巴", "jie1 ba5"},
        {"团结", "tuan2 jie2"},             {"总结", "zong3 jie2"},               {"转型", "zhuan3 xing2"},
    };
    for (const auto& [word, expected] : cases) EXPECT_EQ(readings(word), expected) << word;
}

// 著 written for 着, as Taiwan's usage has it: the particle ·zhe after a verb (看著, 跟著, 笑著说, and 望著我 and
// 笑著流泪, whose 着 forms the tables lack), zháo (睡著, 著急, 著火, 著迷), zhuó (执著, 衣著, 沉著, 著想); it keeps zhù
// alone and in the words of writing and of being marked (著名, 著作, 显著, 卓著, 土著, 昭著, 有|著名, 鸿篇巨著).
// Readings from the Xiandai Hanyu Cidian.
TEST_F(GeneratedDictionary, ZhuWrittenForZhe) {
    ASSERT_TRUE(yk_test::debian_data_present(yk_test::kTerraPinyin));
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"看著", "kan4 zhe5"},              {"跟著", "gen1 zhe5"},                {"等著", "deng3 zhe5"},
        {"拿著", "na2 zhe5"},               {"意味著", "yi4 wei4 zhe5"},          {"笑著说", "xiao4 zhe5 shuo1"},
        {"望著我", "wang4 zhe5 wo3"},       {"笑著流泪", "xiao4 zhe5 liu2 lei4"}, {"著我", "zhe5 wo3"},
        {"睡著", "shui4 zhao2"},            {"著急", "zhao2 ji2"},                {"著火", "zhao2 huo3"},
        {"著迷", "zhao2 mi2"},              {"执著", "zhi2 zhuo2"},               {"衣著", "yi1 zhuo2"},
        {"沉著", "chen2 zhuo2"},            {"著想", "zhuo2 xiang3"},             {"按著", "an4 zhe5"},
        {"按着", "an4 zhe5"},
        // Guards.
        {"著", "zhu4"},                     {"著名", "zhu4 ming2"},               {"著作", "zhu4 zuo4"},
        {"著称", "zhu4 cheng1"},            {"显著", "xian3 zhu4"},               {"卓著", "zhuo2 zhu4"},
        {"土著", "tu3 zhu4"},               {"名著", "ming2 zhu4"},               {"昭著", "zhao1 zhu4"},
        {"编著", "bian1 zhu4"},             {"有著名的", "you3 zhu4 ming2 de5"},  {"等著名", "deng3 zhu4 ming2"},
        {"鸿篇巨著", "hong2 pian1 ju4 zhu4"}, {"以微知著", "yi3 wei1 zhi1 zhu4"}, {"看着", "kan4 zhe5"},
        {"睡着", "shui4 zhao2"},
    };
    for (const auto& [word, expected] : cases) EXPECT_EQ(readings(word), expected) << word;
}

// Words of frequency ranks 225,001 to 235,000: the neutral fen of 福分; 做甚 zuò shén; 多重人格 duōchóng, not 多|重要;
// 脑卒中 cùzhòng; 乍暖还寒 huán; 教课 jiāo; 共处的 chǔ; 斥为 and 编为 wéi; 转数 zhuàn. Readings from the Xiandai Hanyu Cidian.
TEST_F(GeneratedDictionary, WordsOfRanksTo235000) {
    ASSERT_TRUE(yk_test::debian_data_present(yk_test::kTerraPinyin));
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"福分", "fu2 fen5"},               {"的福分", "de5 fu2 fen5"},           {"做甚", "zuo4 shen2"},
        {"多重人格", "duo1 chong2 ren2 ge2"}, {"脑卒中", "nao3 cu4 zhong4"},      {"乍暖还寒", "zha4 nuan3 huan2 han2"},
        {"教课", "jiao1 ke4"},              {"共处的", "gong4 chu3 de5"},         {"斥为", "chi4 wei2"},
        {"编为", "bian1 wei2"},             {"转数", "zhuan4 shu4"},
        // Guards.
        {"福气", "fu2 qi4"},                {"做甚么", "zuo4 shen2 me5"},         {"多重", "duo1 chong2"},
        {"多重要", "duo1 zhong4 yao4"},     {"卒中", "cu4 zhong4"},               {"乐都", "le4 dou1"},
        {"共处", "gong4 chu3"},             {"和平共处", "he2 ping2 gong4 chu3"}, {"改编为", "gai3 bian1 wei2"},
    };
    for (const auto& [word, expected] : cases) EXPECT_EQ(readings(word), expected) << word;
}

// 正经 zhèng·jing "decent, serious" (很正经, 没正经, 正经八百), not the classics' jīng of 一本正经 nor 正|经历; 哄 hǒng "to
// coax" after a pronoun or a verb of will (会哄, 怎么哄) and in 哄哄她, not the hòng of 起哄 nor the hōng of 乱哄哄 and 哄笑; 铺 pù
// "a berth" of 上铺的 and pū "to pave" of 摊铺机; 弹 tán "to play" of 弹一曲, not the bullet of 子弹. Readings from the
// Xiandai Hanyu Cidian.
TEST_F(GeneratedDictionary, DecentCoaxBerthAndPlay) {
    ASSERT_TRUE(yk_test::debian_data_present(yk_test::kTerraPinyin));
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"正经", "zheng4 jing5"},           {"很正经", "hen3 zheng4 jing5"},      {"没正经", "mei2 zheng4 jing5"},
        {"假正经", "jia3 zheng4 jing5"},    {"正经的", "zheng4 jing5 de5"},       {"正经八百", "zheng4 jing5 ba1 bai3"},
        {"会哄", "hui4 hong3"},             {"怎么哄", "zen3 me5 hong3"},         {"他哄", "ta1 hong3"},
        {"哄哄她", "hong3 hong5 ta1"},      {"哄好", "hong3 hao3"},               {"上铺的", "shang4 pu4 de5"},
        {"摊铺", "tan1 pu1"},               {"摊铺机", "tan1 pu1 ji1"},           {"弹一曲", "tan2 yi1 qu3"},
        // Guards.
        {"一本正经", "yi1 ben3 zheng4 jing1"}, {"正经历", "zheng4 jing1 li4"},  {"正经事", "zheng4 jing5 shi4"},
        {"起哄", "qi3 hong4"},              {"乱哄哄", "luan4 hong1 hong1"},      {"哄笑", "hong1 xiao4"},
        {"哄抢", "hong1 qiang3"},           {"上铺", "shang4 pu4"},               {"床铺", "chuang2 pu4"},
        {"子弹", "zi3 dan4"},
    };
    for (const auto& [word, expected] : cases) EXPECT_EQ(readings(word), expected) << word;
}


// 哄 hòng "to make a row" of 起哄, 一哄而散 and 内哄, beside the hōng of 哄堂 and 乱哄哄 and the hǒng of 哄骗; the neutral
// last syllables of 菱角 líng·jiao, 劈柴 pǐ·chai, 死性 sǐ·xing and 媳妇 xí·fu (娶媳妇, 媳妇儿 xí·fur), not 死性不改 nor
// 劈柴沟; 落下 luòxià after 的 and 地; 石 shí, the old texts' unit (二千石, 衡石程书, 儋石之储), beside the modern unit's
// dàn of 一石; 为 wéi "to become, as" after verbs of turning into, naming and rendering (转化为, 命名为, 翻译为, 化为了)
// and "to be" after a measure given its value (增长率为, 面积为, 分别为, 不足为惧), not wèi "for" before a question word or
// a person (理解为什么, 改变为你) nor after 第一时间; 转 zhuàn of 转经筒, 教 jiāo of 教出来的, 都 dū
// of 都中纸贵, 处 chǔ of 位处; 著 zhuó "to attach" of 枝附叶著 and 魂不著体 and zhāo "a move" of 棋输先著. Readings from
// the Xiandai Hanyu Cidian.
TEST_F(GeneratedDictionary, HongNeutralSyllablesOldUnitsAndBecomingWei) {
    ASSERT_TRUE(yk_test::debian_data_present(yk_test::kTerraPinyin));
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"瞎起哄", "xia1 qi3 hong4"},       {"起哄声", "qi3 hong4 sheng1"},       {"一哄而散", "yi1 hong4 er2 san4"},
        {"一哄而起", "yi1 hong4 er2 qi3"},  {"内哄", "nei4 hong4"},               {"菱角", "ling2 jiao5"},
        {"劈柴", "pi3 chai5"},              {"死性", "si3 xing5"},                {"媳妇", "xi2 fu5"},
        {"娶媳妇", "qu3 xi2 fu5"},          {"儿媳妇", "er2 xi2 fu5"},            {"媳妇儿", "xi2 fu5 er2"},
        {"的落下", "de5 luo4 xia4"},        {"地落下", "de5 luo4 xia4"},          {"二千石", "er4 qian1 shi2"},
        {"衡石程书", "heng2 shi2 cheng2 shu1"}, {"儋石之储", "dan4 shi2 zhi1 chu3"}, {"悬驼就石", "xuan2 tuo2 jiu4 shi2"},
        {"转化为", "zhuan3 hua4 wei2"},     {"命名为", "ming4 ming2 wei2"},       {"翻译为", "fan1 yi4 wei2"},
        {"当选为", "dang1 xuan3 wei2"},     {"简称为", "jian3 cheng1 wei2"},      {"化为了", "hua4 wei2 le5"},
        {"被封为", "bei4 feng1 wei2"},      {"会变为", "hui4 bian4 wei2"},        {"设为首页", "she4 wei2 shou3 ye4"},
        {"一分为三", "yi1 fen1 wei2 san1"}, {"转经筒", "zhuan4 jing1 tong3"},     {"教出来的", "jiao1 chu1 lai2 de5"},
        {"都中纸贵", "du1 zhong1 zhi3 gui4"}, {"位处", "wei4 chu3"},              {"枝附叶著", "zhi1 fu4 ye4 zhuo2"},
        {"魂不著体", "hun2 bu4 zhuo2 ti3"}, {"棋输先著", "qi2 shu1 xian1 zhao1"},
        {"增长率为", "zeng1 zhang3 lv4 wei2"}, {"建筑面积为", "jian4 zhu4 mian4 ji1 wei2"},
        {"价格分别为", "jia4 ge2 fen1 bie2 wei2"}, {"主要表现为", "zhu3 yao4 biao3 xian4 wei2"},
        {"不足为惧", "bu4 zu2 wei2 ju4"},    {"考试时间为", "kao3 shi4 shi2 jian1 wei2"},
        // Guards.
        {"哄堂大笑", "hong1 tang2 da4 xiao4"}, {"乱哄哄", "luan4 hong1 hong1"},   {"闹哄哄", "nao4 hong1 hong1"},
        {"哄骗", "hong3 pian4"},            {"哄着", "hong3 zhe5"},               {"死性不改", "si3 xing4 bu4 gai3"},
        {"劈柴沟", "pi3 chai2 gou1"},       {"落下我", "la4 xia4 wo3"},           {"没有落下", "mei2 you3 la4 xia4"},
        {"一石", "yi1 dan4"},               {"一石二鸟", "yi1 shi2 er4 niao3"},   {"理解为什么", "li3 jie3 wei4 shen2 me5"},
        {"解释为何", "jie3 shi4 wei4 he2"}, {"改变为你", "gai3 bian4 wei4 ni3"},  {"为了", "wei4 le5"},
        {"认为", "ren4 wei2"},              {"调教出来", "tiao2 jiao4 chu1 lai2"}, {"佛头著粪", "fo2 tou2 zhuo2 fen4"},
        {"著名", "zhu4 ming2"},             {"说中了", "shuo1 zhong4 le5"},     {"第一时间为", "di4 yi1 shi2 jian1 wei4"},
        {"时间为什么", "shi2 jian1 wei4 shen2 me5"},
    };
    for (const auto& [word, expected] : cases) EXPECT_EQ(readings(word), expected) << word;
}

// Words of frequency ranks 235,001 to 240,000: 为 wéi after a verb that makes or names and a word of amount (减为, 立为,
// 封为, 结为夫妻, 另存为, 约为) and of 以…为原型 and 为主角, not the wèi of 为了, 愿意|为你 and 解释|为什么; 间 jiàn of
// 间作 and 间种; 中 zhòng of 中了我; 教 jiāo of 教坏 and 教好; 散 sǎn of 散货; 数 shǔ of 数风流; the neutral bao of 宝宝;
// 合 hé where the rows give the unit's gě (信合, 暗合, 道合志同), not in 朝升暮合; 子 zǐ beginning 子女, 子孙 and 子弟
// after another word, not the suffix of 儿子|女儿; 少卿 shào, 不留行 xíng, 长株 cháng. Readings from the Xiandai
// Hanyu Cidian.
TEST_F(GeneratedDictionary, WordsOfRanksTo240000) {
    ASSERT_TRUE(yk_test::debian_data_present(yk_test::kTerraPinyin));
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"减为", "jian3 wei2"},             {"立为", "li4 wei2"},                 {"乃为", "nai3 wei2"},
        {"封为", "feng1 wei2"},             {"降为", "jiang4 wei2"},              {"结为夫妻", "jie2 wei2 fu1 qi1"},
        {"约为", "yue1 wei2"},              {"另存为", "ling4 cun2 wei2"},        {"意为", "yi4 wei2"},
        {"诊断为", "zhen3 duan4 wei2"},     {"为主角", "wei2 zhu3 jue2"},         {"为原型", "wei2 yuan2 xing2"},
        {"为帝", "wei2 di4"},               {"间作", "jian4 zuo4"},               {"间种", "jian4 zhong4"},
        {"中了我", "zhong4 le5 wo3"},       {"教坏", "jiao1 huai4"},              {"教好", "jiao1 hao3"},
        {"散货", "san3 huo4"},              {"散货船", "san3 huo4 chuan2"},       {"数风流", "shu3 feng1 liu2"},
        {"宝宝", "bao3 bao5"},              {"小宝宝", "xiao3 bao3 bao5"},        {"兔宝宝", "tu4 bao3 bao5"},
        {"猪宝宝", "zhu1 bao3 bao5"},       {"信合", "xin4 he2"},                 {"暗合", "an4 he2"},
        {"道合志同", "dao4 he2 zhi4 tong2"}, {"信口开合", "xin4 kou3 kai1 he2"},  {"和子女", "he2 zi3 nv3"},
        {"的子女", "de5 zi3 nv3"},          {"炎黄子孙", "yan2 huang2 zi3 sun1"}, {"纨绔子弟", "wan2 ku4 zi3 di4"},
        {"少卿", "shao4 qing1"},            {"不留行", "bu4 liu2 xing2"},         {"长株", "chang2 zhu1"},
        // Guards.
        {"为了", "wei4 le5"},               {"因为", "yin1 wei4"},                {"愿意为你", "yuan4 yi4 wei4 ni3"},
        {"不断为", "bu4 duan4 wei4"},       {"解释为什么", "jie3 shi4 wei4 shen2 me5"}, {"分为", "fen1 wei2"},
        {"皆为利", "jie1 wei4 li4"},        {"宝贝", "bao3 bei4"},                {"宝宝贝贝", "bao3 bao3 bei4 bei4"},
        {"儿子女儿", "er2 zi5 nv3 er2"},    {"孩子", "hai2 zi5"},                 {"子弹", "zi3 dan4"},
        {"朝升暮合", "zhao1 sheng1 mu4 ge3"}, {"王不留行", "wang2 bu4 liu2 xing2"}, {"解散", "jie3 san4"},
    };
    for (const auto& [word, expected] : cases) EXPECT_EQ(readings(word), expected) << word;
}

// Words of frequency ranks 245,001 to 250,000: the neutral second syllables of 漂亮 piào·liang (爱漂亮, 很漂亮), 打哈哈 dǎ
// hā·ha, 富态 fù·tai, 榔头 láng·tou, 酒钱 jiǔ·qian and 花里胡哨 huā·lihúshào, not the AABB 漂漂亮亮 nor the laughter 哈哈;
// 六合区 Lùhé, not the universe's liùhé; 倾倒 qīngdǎo "to be overwhelmed with admiration" (为之倾倒), not qīngdào "to
// dump"; 处 chǔ of 处在 and after 仍 and 尚, not the place of 之处 and 好处; 中 zhòng "to hit" of 砸中 and 踢中; 难为
// nán·wei (难为你), not the wéi of 难为情; 强装 qiǎngzhuāng "to put on" (强装笑脸). Readings from the Xiandai Hanyu
// Cidian.
TEST_F(GeneratedDictionary, WordsOfRanksTo250000) {
    ASSERT_TRUE(yk_test::debian_data_present(yk_test::kTerraPinyin));
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"漂亮", "piao4 liang5"},           {"爱漂亮", "ai4 piao4 liang5"},       {"打哈哈", "da3 ha1 ha5"},
        {"打着哈哈", "da3 zhe5 ha1 ha5"},   {"富态", "fu4 tai5"},                 {"榔头", "lang2 tou5"},
        {"铁榔头", "tie3 lang2 tou5"},      {"酒钱", "jiu3 qian5"},               {"花里胡哨", "hua1 li5 hu2 shao4"},
        {"花里胡哨的", "hua1 li5 hu2 shao4 de5"}, {"六合区", "lu4 he2 qu1"},     {"之倾倒", "zhi1 qing1 dao3"},
        {"倾倒众生", "qing1 dao3 zhong4 sheng1"}, {"处在", "chu3 zai4"},         {"正处在", "zheng4 chu3 zai4"},
        {"尚处", "shang4 chu3"},            {"仍处在", "reng2 chu3 zai4"},        {"砸中", "za2 zhong4"},
        {"踢中", "ti1 zhong4"},             {"难为", "nan2 wei5"},                {"难为你", "nan2 wei5 ni3"},
        {"强装", "qiang3 zhuang1"},         {"强装着", "qiang3 zhuang1 zhe5"},
        // Guards.
        {"漂漂亮亮", "piao4 piao4 liang4 liang4"}, {"哈哈", "ha1 ha1"},          {"哈哈大笑", "ha1 ha1 da4 xiao4"},
        {"六合", "liu4 he2"},               {"六合之内", "liu4 he2 zhi1 nei4"},   {"六合县", "lu4 he2 xian4"},
        {"倾倒垃圾", "qing1 dao4 la1 ji1"}, {"仍处于", "reng2 chu3 yu2"},         {"到处在", "dao4 chu4 zai4"},
        {"不同之处在于", "bu4 tong2 zhi1 chu4 zai4 yu2"}, {"好处在于", "hao3 chu5 zai4 yu2"},
        {"难为情", "nan2 wei2 qing2"},      {"曾经沧海难为水", "ceng2 jing1 cang1 hai3 nan2 wei2 shui3"},
    };
    for (const auto& [word, expected] : cases) EXPECT_EQ(readings(word), expected) << word;
}

// Words of frequency ranks 250,001 to 255,000: 仆 pú "a servant" (仆人, 仆从, 公仆, 风尘仆仆, 仆射 púyè), not the pū
// "to fall forward" of 前仆后继 and 仆倒; 焉得 yāndé and 虎子 hǔzǐ of 焉得虎子 and 将门虎子; 扑腾 pū·teng; 长平
// Chángpíng; 会稽 Kuàijī; 全兴 Quánxīng; 载 zǎi "a year" after a number (五载, 千秋万载), not the county 万载.
// Readings from the Xiandai Hanyu Cidian.
TEST_F(GeneratedDictionary, WordsOfRanksTo255000) {
    ASSERT_TRUE(yk_test::debian_data_present(yk_test::kTerraPinyin));
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"仆从", "pu2 cong2"},              {"仆人", "pu2 ren2"},                 {"公仆", "gong1 pu2"},
        {"女仆", "nv3 pu2"},                {"风尘仆仆", "feng1 chen2 pu2 pu2"},  {"风尘仆仆地", "feng1 chen2 pu2 pu2 de5"},
        {"仆射", "pu2 ye4"},
        {"焉得", "yan1 de2"},               {"焉得虎子", "yan1 de2 hu3 zi3"},     {"将门虎子", "jiang4 men2 hu3 zi3"},
        {"扑腾", "pu1 teng5"},              {"扑腾着", "pu1 teng5 zhe5"},         {"长平", "chang2 ping2"},
        {"会稽", "kuai4 ji1"},              {"会稽山", "kuai4 ji1 shan1"},        {"全兴", "quan2 xing1"},
        {"五载", "wu3 zai3"},               {"十载", "shi2 zai3"},                {"数载", "shu4 zai3"},
        {"千秋万载", "qian1 qiu1 wan4 zai3"},
        // Guards.
        {"前仆后继", "qian2 pu1 hou4 ji4"}, {"仆倒", "pu1 dao3"},                 {"颠仆流离", "dian1 pu1 liu2 li2"},
        {"僮仆", "tong2 pu2"},              {"不入虎穴不得虎子", "bu4 ru4 hu3 xue2 bu4 de2 hu3 zi3"},
        {"万载县", "wan4 zai4 xian4"},      {"万载", "wan4 zai4"},                {"千载难逢", "qian1 zai3 nan2 feng2"},
    };
    for (const auto& [word, expected] : cases) EXPECT_EQ(readings(word), expected) << word;
}

// Words of frequency ranks 240,001 to 245,000: the neutral xia of 底下 (脚底下, 私底下) and ye of 佛爷; 节骨眼 jiē·guyǎn;
// 辟易 bì; 调降 tiáo; 帖 tiè of 字帖 and tiě of posts (跟帖, 本帖), not the tiē of 妥帖, 服帖 and 俯首帖耳; 供 gòng of
// confessing (招供, 口供, 逼供, 供词, 供认不讳), not the gōng of 提供 and 供应; 细分为 wéi; 不还是 hái; 长 zhǎng of 长的
// written for 长得 (长的像, 长的帅), not the cháng of 长的时间; 落下 luò after the adverbial particle. Readings from the
// Xiandai Hanyu Cidian.
TEST_F(GeneratedDictionary, WordsOfRanksTo245000) {
    ASSERT_TRUE(yk_test::debian_data_present(yk_test::kTerraPinyin));
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"底下", "di3 xia5"},               {"脚底下", "jiao3 di3 xia5"},         {"私底下", "si1 di3 xia5"},
        {"桌子底下", "zhuo1 zi5 di3 xia5"}, {"天底下", "tian1 di3 xia5"},         {"佛爷", "fo2 ye5"},
        {"老佛爷", "lao3 fo2 ye5"},         {"节骨眼", "jie1 gu5 yan3"},          {"节骨眼上", "jie1 gu5 yan3 shang4"},
        {"辟易", "bi4 yi4"},                {"调降", "tiao2 jiang4"},             {"字帖", "zi4 tie4"},
        {"跟帖", "gen1 tie3"},              {"本帖", "ben3 tie3"},                {"招供", "zhao1 gong4"},
        {"口供", "kou3 gong4"},             {"逼供", "bi1 gong4"},                {"翻供", "fan1 gong4"},
        {"供词", "gong4 ci2"},              {"供认不讳", "gong4 ren4 bu4 hui4"},  {"细分为", "xi4 fen1 wei2"},
        {"不还是", "bu4 hai2 shi4"},        {"长的像", "zhang3 de5 xiang4"},      {"长的帅", "zhang3 de5 shuai4"},
        {"长的很像", "zhang3 de5 hen3 xiang4"}, {"地落下", "de5 luo4 xia4"},
        // Guards.
        {"妥帖", "tuo3 tie1"},              {"服帖", "fu2 tie1"},                 {"俯首帖耳", "fu3 shou3 tie1 er3"},
        {"碑帖", "bei1 tie4"},              {"请帖", "qing3 tie3"},               {"发帖", "fa1 tie3"},
        {"提供", "ti2 gong1"},              {"供应", "gong1 ying4"},              {"供奉", "gong4 feng4"},
        {"关节", "guan1 jie2"},             {"调高", "tiao2 gao1"},               {"长的时间", "chang2 de5 shi2 jian1"},
        {"较长的时间", "jiao4 chang2 de5 shi2 jian1"}, {"落下", "luo4 xia4"},
    };
    for (const auto& [word, expected] : cases) EXPECT_EQ(readings(word), expected) << word;
}

// 中 zhòng "to hit, to get right" after a verb of hitting, choosing or guessing, ending the row or before 了 and 的
// (射中了, 被击中的, 看中的, 相中 xiāngzhòng); not the zhōng of 中 "in, during" after a longer word ending in the verb
// (攻击中, 高考中, 竞选中) nor of a word 中 begins (打|中国, 打|中锋, 发射|中心). Readings from the Xiandai Hanyu Cidian.
TEST_F(GeneratedDictionary, HitZhongAfterVerbs) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"射中了", "she4 zhong4 le5"},      {"射中的", "she4 zhong4 de5"},        {"箭射中", "jian4 she4 zhong4"},
        {"被击中的", "bei4 ji1 zhong4 de5"}, {"被枪击中", "bei4 qiang1 ji1 zhong4"}, {"打中了", "da3 zhong4 le5"},
        {"猜中了", "cai1 zhong4 le5"},      {"我猜中", "wo3 cai1 zhong4"},        {"被选中的", "bei4 xuan3 zhong4 de5"},
        {"要考中", "yao4 kao3 zhong4"},     {"看中的", "kan4 zhong4 de5"},        {"他看中了", "ta1 kan4 zhong4 le5"},
        {"相中", "xiang1 zhong4"},          {"相中了", "xiang1 zhong4 le5"},      {"相中的", "xiang1 zhong4 de5"},
        {"投中了", "tou2 zhong4 le5"},
        // Guards.
        {"击中", "ji1 zhong4"},             {"命中注定", "ming4 zhong1 zhu4 ding4"}, {"生命中的", "sheng1 ming4 zhong1 de5"},
        {"攻击中", "gong1 ji1 zhong1"},     {"打击中", "da3 ji1 zhong1"},         {"发射中", "fa1 she4 zhong1"},
        {"高考中", "gao1 kao3 zhong1"},     {"在思考中", "zai4 si1 kao3 zhong1"}, {"竞选中", "jing4 xuan3 zhong1"},
        {"评选中", "ping2 xuan3 zhong1"},   {"打中国", "da3 zhong1 guo2"},        {"看中国", "kan4 zhong1 guo2"},
        {"打中锋", "da3 zhong1 feng1"},     {"攻击中国", "gong1 ji1 zhong1 guo2"}, {"发射中心", "fa1 she4 zhong1 xin1"},
    };
    for (const auto& [word, expected] : cases) EXPECT_EQ(readings(word), expected) << word;
}

// 塞 sài of the frontier in 塞外 and 塞翁 (塞外的, 塞翁之马) and of the name 德莱塞 (Dreiser) as of 布鲁塞尔; not the sè
// of 堵塞 and 茅塞 nor the sāi "to stuff" of 塞进 and 活塞. Readings from the Xiandai Hanyu Cidian.
TEST_F(GeneratedDictionary, FrontierAndNameSai) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"塞外的", "sai4 wai4 de5"},        {"塞翁之马", "sai4 weng1 zhi1 ma3"},  {"失马塞翁", "shi1 ma3 sai4 weng1"},
        {"德莱塞", "de2 lai2 sai4"},
        // Guards.
        {"塞外", "sai4 wai4"},              {"塞翁失马", "sai4 weng1 shi1 ma3"},  {"布鲁塞尔", "bu4 lu3 sai4 er3"},
        {"巴塞罗那", "ba1 sai4 luo2 na4"},  {"堵塞", "du3 se4"},                  {"茅塞顿开", "mao2 se4 dun4 kai1"},
        {"塞进", "sai1 jin4"},              {"活塞", "huo2 sai1"},
    };
    for (const auto& [word, expected] : cases) EXPECT_EQ(readings(word), expected) << word;
}

// Words of frequency ranks 265,001 to 270,000: 弄 lòng "lane" of 巷弄; 着 zhuó of 土着 (土著); 无为 wúwéi; 种豆 zhòng; 为
// wéi after 扩大 and 合计 and of 为僧 and 为底; 数 shǔ "to count" before 得 and 不 (数得着 shǔ·dezháo, 数不尽); 相对地
// "relatively" with the particle de, as 公平地, 亲热地 and 狂热地; 录相 lùxiàng; 发 fà "hair" of 金发 and 长发, not the fā of
// 生长发育 or 基金发行; 干 gān "dried" of 干鲜果; 卷 juàn "a volume" (第九卷, 上卷, 全三卷), not the juǎn of 一卷卷 and 卷起;
// 曲 qǔ of 曲库; 长 zhǎng "head" after 所 (派出所所长), not the cháng of 各有所长; 差 chā of 差压. Readings from the
// Xiandai Hanyu Cidian.
TEST_F(GeneratedDictionary, WordsOfRanksTo270000) {
    ASSERT_TRUE(yk_test::debian_data_present(yk_test::kTerraPinyin));
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"巷弄", "xiang4 long4"}, {"土着", "tu3 zhuo2"}, {"无为的", "wu2 wei2 de5"}, {"无为之治", "wu2 wei2 zhi1 zhi4"},
        {"种豆", "zhong4 dou4"}, {"扩大为", "kuo4 da4 wei2"}, {"比分扩大为", "bi3 fen1 kuo4 da4 wei2"}, {"合计为", "he2 ji4 wei2"},
        {"数得", "shu3 de5"}, {"数得着", "shu3 de5 zhao2"}, {"数得上", "shu3 de5 shang4"}, {"数不尽", "shu3 bu4 jin4"},
        {"为僧", "wei2 seng1"}, {"为底", "wei2 di3"}, {"相对地", "xiang1 dui4 de5"}, {"录相", "lu4 xiang4"},
        {"录相带", "lu4 xiang4 dai4"}, {"金发碧眼", "jin1 fa4 bi4 yan3"}, {"金发", "jin1 fa4"}, {"一头金发", "yi1 tou2 jin1 fa4"},
        {"长发", "chang2 fa4"}, {"留着长发", "liu2 zhe5 chang2 fa4"}, {"干鲜果", "gan1 xian1 guo3"},
        {"干鲜果品", "gan1 xian1 guo3 pin3"}, {"公平地", "gong1 ping2 de5"}, {"亲热地", "qin1 re4 de5"},
        {"狂热地", "kuang2 re4 de5"}, {"第九卷", "di4 jiu3 juan4"}, {"第一卷", "di4 yi1 juan4"}, {"第十二卷", "di4 shi2 er4 juan4"},
        {"上卷", "shang4 juan4"}, {"全三卷", "quan2 san1 juan4"}, {"曲库", "qu3 ku4"},
        {"派出所所长", "pai4 chu1 suo3 suo3 zhang3"}, {"研究所所长", "yan2 jiu1 suo3 suo3 zhang3"},
        {"税务所长", "shui4 wu4 suo3 zhang3"}, {"差压变送器", "cha1 ya1 bian4 song4 qi4"}, {"差压", "cha1 ya1"},
        // Guards.
        {"无为", "wu2 wei2"}, {"无为而治", "wu2 wei2 er2 zhi4"}, {"种豆得豆", "zhong4 dou4 de2 dou4"},
        {"削发为僧", "xue1 fa4 wei2 seng1"}, {"相对地址", "xiang1 dui4 di4 zhi3"}, {"票数得票率", "piao4 shu4 de2 piao4 lv4"},
        {"数不清", "shu3 bu4 qing1"}, {"生长发育", "sheng1 zhang3 fa1 yu4"}, {"基金发行", "ji1 jin1 fa1 xing2"},
        {"奖金发放", "jiang3 jin1 fa1 fang4"}, {"平地", "ping2 di4"}, {"天平地成", "tian1 ping2 di4 cheng2"},
        {"如履平地", "ru2 lv3 ping2 di4"}, {"愤愤不平地说", "fen4 fen4 bu4 ping2 de5 shuo1"},
        {"一卷卷", "yi1 juan3 juan3"}, {"卷起", "juan3 qi3"}, {"歌曲", "ge1 qu3"},
        {"各有所长", "ge4 you3 suo3 chang2"}, {"发挥所长", "fa1 hui1 suo3 chang2"},
    };
    for (const auto& [word, expected] : cases) EXPECT_EQ(readings(word), expected) << word;
}

// Readings of running text: 地 dì of a noun of place or standing ending the entry (更多地区, 关键地位, 交通地图) where the
// rows give the particle; 当 dàng "to treat as" after 把 and a person (把它当, 把我当个); 为 wéi after 大小, 一般 and 概括
// and before 零 or 空 ending the entry (几乎为零, 不为空); the particle ·de of 得也不错; not the particle before a verb
// (更好地|理解, 勇敢地|面对), the dāng of 当场, the wèi of 因为 and 为了, nor the dé of 得也好. Readings from the Xiandai
// Hanyu Cidian.
TEST_F(GeneratedDictionary, ReadingsOfRunningText) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"更多地区", "geng4 duo1 di4 qu1"},    {"关键地位", "guan1 jian4 di4 wei4"},  {"交通地图", "jiao1 tong1 di4 tu2"},
        {"有效地址", "you3 xiao4 di4 zhi3"},   {"危险地带", "wei1 xian3 di4 dai4"},   {"把它当", "ba3 ta1 dang4"},
        {"把我当个", "ba3 wo3 dang4 ge4"},     {"把自己当", "ba3 zi4 ji3 dang4"},     {"一直把你当", "yi1 zhi2 ba3 ni3 dang4"},
        {"大小为", "da4 xiao3 wei2"},          {"一般为", "yi1 ban1 wei2"},           {"概括为", "gai4 kuo4 wei2"},
        {"为零", "wei2 ling2"},                {"为空", "wei2 kong1"},                {"几乎为零", "ji1 hu1 wei2 ling2"},
        {"密码为空", "mi4 ma3 wei2 kong1"},    {"不为空", "bu4 wei2 kong1"},          {"得也不错", "de5 ye3 bu4 cuo4"},
        {"得也快", "de5 ye3 kuai4"},           {"得也太", "de5 ye3 tai4"},
        // Guards.
        {"地区", "di4 qu1"},                   {"更好地理解", "geng4 hao3 de5 li3 jie3"},
        {"勇敢地面对", "yong3 gan3 de5 mian4 dui4"}, {"无奈地表示", "wu2 nai4 de5 biao3 shi4"},
        {"认真地说", "ren4 zhen1 de5 shuo1"},  {"把它当成", "ba3 ta1 dang4 cheng2"},  {"把我当回事", "ba3 wo3 dang4 hui2 shi4"},
        {"当场", "dang1 chang3"},              {"因为空间", "yin1 wei4 kong1 jian1"}, {"化整为零", "hua4 zheng3 wei2 ling2"},
        {"为了", "wei4 le5"},                  {"得也好", "de2 ye3 hao3"},
    };
    for (const auto& [word, expected] : cases) EXPECT_EQ(readings(word), expected) << word;
}

// Words of frequency ranks 270,001 to 275,000: the neutral second syllables of 搞头 gǎo·tou, 烧卖 shāo·mai, 米汤 mǐ·tang
// (not 玉米汤) and 磨菇 mó·gu; 强子 qiángzǐ "hadron"; 咧咧 liē·lie and 大咧咧 dàliēliē, not the liě of 咧嘴; 地 dì of 山地
// (山地自行车), not the particle of 开门见山地说; 处 chǔ of 处以; 干 gān of 喝干; 切 qiē of 切分, not 一切|分裂; 数 shǔ of
// 数星星; 中 zhòng of a miss (打不中, 投篮不中), not the zhōng of 不中用; 为祸 wéi; 发 fà of 发箍, 发式, 洗发, 护发, 发色,
// 发套 and of 黑发 and 理发 beside a particle (的黑发, 理发了), not the fā of 启发式, 维护发展, 心理发展 and 沙发套; 卷 juàn
// of 卷七; 长痛 and 长卷发 cháng. Readings from the Xiandai Hanyu Cidian.
TEST_F(GeneratedDictionary, WordsOfRanksTo275000) {
    ASSERT_TRUE(yk_test::debian_data_present(yk_test::kTerraPinyin));
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"搞头", "gao3 tou5"}, {"强子", "qiang2 zi3"}, {"咧咧", "lie1 lie5"}, {"大咧咧", "da4 lie1 lie1"}, {"烧卖", "shao1 mai5"},
        {"米汤", "mi3 tang5"}, {"磨菇", "mo2 gu5"}, {"山地自行车", "shan1 di4 zi4 xing2 che1"}, {"被处以", "bei4 chu3 yi3"},
        {"处以", "chu3 yi3"}, {"处以罚款", "chu3 yi3 fa2 kuan3"}, {"喝干", "he1 gan1"}, {"一口喝干", "yi1 kou3 he1 gan1"},
        {"切分", "qie1 fen1"}, {"数星星", "shu3 xing1 xing5"}, {"打不中", "da3 bu4 zhong4"}, {"猜不中", "cai1 bu4 zhong4"},
        {"投篮不中", "tou2 lan2 bu4 zhong4"}, {"罚不中", "fa2 bu4 zhong4"}, {"为祸", "wei2 huo4"}, {"发箍", "fa4 gu1"},
        {"发式", "fa4 shi4"}, {"洗发水", "xi3 fa4 shui3"}, {"护发素", "hu4 fa4 su4"}, {"发梢", "fa4 shao1"}, {"卷七", "juan4 qi1"},
        {"卷一", "juan4 yi1"}, {"长痛", "chang2 tong4"}, {"发色", "fa4 se4"}, {"发质", "fa4 zhi4"},
        {"受损发质", "shou4 sun3 fa4 zhi4"}, {"梳发", "shu1 fa4"}, {"发套", "fa4 tao4"}, {"长卷发", "chang2 juan3 fa4"},
        {"的黑发", "de5 hei1 fa4"}, {"短发的", "duan3 fa4 de5"}, {"理发了", "li3 fa4 le5"}, {"发型的", "fa4 xing2 de5"},
        // Guards.
        {"大大咧咧", "da4 da4 lie1 lie1"}, {"骂骂咧咧", "ma4 ma4 lie1 lie1"}, {"咧嘴", "lie3 zui3"}, {"玉米汤", "yu4 mi3 tang1"},
        {"山地", "shan1 di4"}, {"开门见山地说", "kai1 men2 jian4 shan1 de5 shuo1"}, {"火山地震", "huo3 shan1 di4 zhen4"},
        {"一切分裂", "yi1 qie4 fen1 lie4"}, {"切分法", "qie1 fen1 fa3"}, {"不中用", "bu4 zhong1 yong4"},
        {"不中听", "bu4 zhong1 ting1"}, {"中看不中用", "zhong1 kan4 bu4 zhong1 yong4"}, {"中不中", "zhong1 bu4 zhong1"},
        {"长痛不如短痛", "chang2 tong4 bu4 ru2 duan3 tong4"}, {"福为祸始", "fu2 wei2 huo4 shi3"}, {"启发式", "qi3 fa1 shi4"},
        {"头发式样", "tou2 fa5 shi4 yang4"}, {"维护发展中国家", "wei2 hu4 fa1 zhan3 zhong1 guo2 jia1"},
        {"攻击中", "gong1 ji1 zhong1"}, {"沙发套", "sha1 fa1 tao4"}, {"心理发展", "xin1 li3 fa1 zhan3"},
        {"代理发行", "dai4 li3 fa1 xing2"},
    };
    for (const auto& [word, expected] : cases) EXPECT_EQ(readings(word), expected) << word;
}

// 数 shǔ "to count" of 数一数, 数一下 and 数得着 (shǔ·dezháo), beside the shǔ of 数一数二 and the shù of 整数 and 数一.
// Readings from the Xiandai Hanyu Cidian.
TEST_F(GeneratedDictionary, CountingShu) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"数一数", "shu3 yi1 shu3"},     {"数一下", "shu3 yi1 xia4"},       {"数得着", "shu3 de5 zhao2"},
        {"数得上", "shu3 de5 shang4"},
        // Guards.
        {"数一数二", "shu3 yi1 shu3 er4"}, {"整数", "zheng3 shu4"},
    };
    for (const auto& [word, expected] : cases) EXPECT_EQ(readings(word), expected) << word;
}

// Words of frequency ranks 255,001 to 260,000: the neutral jiang of 皮匠 (三个臭皮匠) as of 木匠, mo of 估摸 and tou of
// 兴头; 站相 and 坐相 xiàng; 角 jué "a role" of 角色, 主角, 配角 and 选角, not the jiǎo of 角度 and 口角; 奇 qí of
// foreign names and of the strange (罗奇, 阿帕奇, 争奇, 有奇怪的), not the odd jī of 奇数, 奇偶性 and 有奇; 马扎 mǎzhá,
// not the zhā of 乞力马扎罗山; 国兴 xīng; 了 liǎo of a row 不了 begins (不了它的, 不了多久), not 不了 alone or before a
// particle; 将 jiàng of 败将 and 守将, not the jiāng of 将军; 测试卷 juàn; 车行至 xíng; 受难的 shòunàn, not 享受|难得;
// 斗室 dǒu; 皆得 dé; 干 gān of 干辣椒 and 干一杯; 赵子龙 zǐ; 樟木头 tóu, not the neutral tou of 木头; 的得与失 dé; 子 zǐ
// "a son" of 私生子, 独生子女, 浪子 and 次子, not the neutral zi of 儿子.
// Readings from the Xiandai Hanyu Cidian.
TEST_F(GeneratedDictionary, WordsOfRanksTo260000) {
    ASSERT_TRUE(yk_test::debian_data_present(yk_test::kTerraPinyin));
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"皮匠", "pi2 jiang5"}, {"三个臭皮匠", "san1 ge4 chou4 pi2 jiang5"}, {"臭皮匠", "chou4 pi2 jiang5"},
        {"兴头", "xing4 tou5"}, {"兴头上", "xing4 tou5 shang4"}, {"估摸", "gu1 mo5"},
        {"估摸着", "gu1 mo5 zhe5"}, {"站相", "zhan4 xiang4"}, {"站有站相", "zhan4 you3 zhan4 xiang4"},
        {"坐相", "zuo4 xiang4"}, {"选角", "xuan3 jue2"}, {"选角色", "xuan3 jue2 se4"},
        {"角色", "jue2 se4"}, {"你的角色", "ni3 de5 jue2 se4"}, {"人物角色", "ren2 wu4 jue2 se4"},
        {"主角", "zhu3 jue2"}, {"女主角", "nv3 zhu3 jue2"}, {"为主角", "wei2 zhu3 jue2"},
        {"成为主角", "cheng2 wei2 zhu3 jue2"}, {"配角", "pei4 jue2"}, {"罗奇", "luo2 qi2"},
        {"克劳奇", "ke4 lao2 qi2"}, {"阿帕奇", "a1 pa4 qi2"}, {"曼奇尼", "man4 qi2 ni2"},
        {"争奇", "zheng1 qi2"}, {"碌碌无奇", "lu4 lu4 wu2 qi2"}, {"有奇怪的", "you3 qi2 guai4 de5"},
        {"马扎", "ma3 zha2"}, {"国兴", "guo2 xing1"}, {"李国兴", "li3 guo2 xing1"},
        {"不了它的", "bu4 liao3 ta1 de5"}, {"不了我们", "bu4 liao3 wo3 men5"}, {"不了多久", "bu4 liao3 duo1 jiu3"},
        {"败将", "bai4 jiang4"}, {"手下败将", "shou3 xia4 bai4 jiang4"}, {"守将", "shou3 jiang4"},
        {"测试卷", "ce4 shi4 juan4"}, {"车行至", "che1 xing2 zhi4"}, {"受难的", "shou4 nan4 de5"},
        {"斗室", "dou3 shi4"}, {"皆得", "jie1 de2"}, {"干辣椒", "gan1 la4 jiao1"},
        {"赵子龙", "zhao4 zi3 long2"}, {"樟木头", "zhang1 mu4 tou2"}, {"干一杯", "gan1 yi1 bei1"},
        {"的得与失", "de5 de2 yu3 shi1"}, {"的私生子", "de5 si1 sheng1 zi3"}, {"独生子女", "du2 sheng1 zi3 nv3"},
        {"浪子", "lang4 zi3"}, {"次子", "ci4 zi3"},
        // Guards.
        {"木匠", "mu4 jiang5"}, {"工匠", "gong1 jiang4"}, {"鞋匠", "xie2 jiang4"},
        {"睡相", "shui4 xiang4"}, {"吃相", "chi1 xiang4"}, {"丑角", "chou3 jue2"},
        {"角度", "jiao3 du4"}, {"口角", "kou3 jiao3"}, {"名角", "ming2 jue2"},
        {"奇数", "ji1 shu4"}, {"奇偶性", "ji1 ou3 xing4"}, {"奇函数", "ji1 han2 shu4"},
        {"有奇", "you3 ji1"}, {"飞将数奇", "fei1 jiang4 shu4 ji1"}, {"操奇计赢", "cao1 ji1 ji4 ying2"},
        {"神奇", "shen2 qi2"}, {"乞力马扎罗山", "qi3 li4 ma3 zha1 luo2 shan1"}, {"高兴", "gao1 xing4"},
        {"复兴", "fu4 xing1"}, {"不了", "bu4 liao3"}, {"不了吧", "bu4 le5 ba5"},
        {"不了了之", "bu4 liao3 liao3 zhi1"}, {"将军", "jiang1 jun1"}, {"大将军", "da4 jiang1 jun1"},
        {"干将莫邪", "gan1 jiang1 mo4 ye2"}, {"试卷", "shi4 juan4"}, {"席卷一空", "xi2 juan3 yi1 kong1"},
        {"车行", "che1 hang2"}, {"受难", "shou4 nan4"}, {"享受难得", "xiang3 shou4 nan2 de2"},
        {"难受难受", "nan2 shou4 nan2 shou4"}, {"获得", "huo4 de2"}, {"木头", "mu4 tou5"},
        {"子龙", "zi3 long2"}, {"干杯", "gan1 bei1"}, {"得与失", "de2 yu3 shi1"},
        {"儿子", "er2 zi5"}, {"海浪", "hai3 lang4"},
    };
    for (const auto& [word, expected] : cases) EXPECT_EQ(readings(word), expected) << word;
}

// Words of frequency ranks 260,001 to 265,000: 长 zhǎng of 防长 and 郡长; 散淡 sǎndàn; 兴起 xīngqǐ "to rise", not the
// xìng of 高兴起来 and 一时兴起; 行商 xíngshāng, not 进行|商谈; 曲阳 Qūyáng, not the song of 一曲阳关; the role's jué of
// 角色 in longer entries; 将 jiàng of 的将士, 的老将 and 将才, not the jiāng of 老将军 and 今天将; 卷 juàn of volumes and
// exam papers (卷六, 全国卷), not the juǎn of 卷发; 什么 shén·me where the rows give shí; 不了的是 and 不了而了 liǎo;
// 模 mú of 模样, 一模一样 and 模具, not the mó of 规模 and 模范; 音乐 yīnyuè, not the lè of 快乐; 干眼泪 gān; 长 cháng
// of 的时间长了 and 很长了, not the zhǎng of 增长了; the adverbial de of 砰地, not the ground of 扑地; 义子 yìzǐ; 硬地
// dì; 欲得 dé; 干烧 gān; 松子 sōngzǐ (杜松子); 能耐 néng·nai.
// Readings from the Xiandai Hanyu Cidian.
TEST_F(GeneratedDictionary, WordsOfRanksTo265000) {
    ASSERT_TRUE(yk_test::debian_data_present(yk_test::kTerraPinyin));
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"防长", "fang2 zhang3"}, {"郡长", "jun4 zhang3"}, {"散淡", "san3 dan4"},
        {"散淡的", "san3 dan4 de5"}, {"兴起", "xing1 qi3"}, {"兴起了", "xing1 qi3 le5"},
        {"逐渐兴起", "zhu2 jian4 xing1 qi3"}, {"的兴起", "de5 xing1 qi3"}, {"行商", "xing2 shang1"},
        {"曲阳", "qu1 yang2"}, {"曲阳县", "qu1 yang2 xian4"}, {"曲阳路", "qu1 yang2 lu4"},
        {"和角色", "he2 jue2 se4"}, {"新的角色", "xin1 de5 jue2 se4"}, {"女性角色", "nv3 xing4 jue2 se4"},
        {"配角奖", "pei4 jue2 jiang3"}, {"的老将", "de5 lao3 jiang4"}, {"的将士", "de5 jiang4 shi4"},
        {"的将领", "de5 jiang4 ling3"}, {"将才", "jiang4 cai2"}, {"卷六", "juan4 liu4"},
        {"卷一", "juan4 yi1"}, {"全国卷", "quan2 guo2 juan4"}, {"长卷发", "chang2 juan3 fa4"},
        {"这到底是什么", "zhe4 dao4 di3 shi4 shen2 me5"}, {"到底是什么", "dao4 di3 shi4 shen2 me5"},
        {"不了的是", "bu4 liao3 de5 shi4"}, {"不了而了", "bu4 liao3 er2 liao3"}, {"的音乐了", "de5 yin1 yue4 le5"},
        {"音乐谷", "yin1 yue4 gu3"}, {"得一模一样", "de5 yi1 mu2 yi1 yang4"}, {"一模一样", "yi1 mu2 yi1 yang4"},
        {"模具", "mu2 ju4"}, {"注塑模具", "zhu4 su4 mu2 ju4"}, {"时的模样", "shi2 de5 mu2 yang4"},
        {"干眼泪", "gan1 yan3 lei4"}, {"的时间长了", "de5 shi2 jian1 chang2 le5"}, {"很长了", "hen3 chang2 le5"},
        {"砰地", "peng1 de5"}, {"义子", "yi4 zi3"}, {"硬地", "ying4 di4"},
        {"欲得", "yu4 de2"}, {"干烧", "gan1 shao1"}, {"杜松子", "du4 song1 zi3"},
        {"松子", "song1 zi3"}, {"有能耐", "you3 neng2 nai5"}, {"能耐", "neng2 nai5"},
        // Guards.
        {"部长", "bu4 zhang3"}, {"外长", "wai4 zhang3"}, {"分散", "fen1 san4"},
        {"高兴起来", "gao1 xing4 qi3 lai2"}, {"时兴起", "shi2 xing4 qi3"}, {"发行商", "fa1 xing2 shang1"},
        {"进行商谈", "jin4 xing2 shang1 tan2"}, {"银行", "yin2 hang2"}, {"一曲阳关", "yi1 qu3 yang2 guan1"},
        {"曲阜", "qu1 fu4"}, {"角落", "jiao3 luo4"}, {"将领", "jiang4 ling3"},
        {"老将军", "lao3 jiang1 jun1"}, {"今天将", "jin1 tian1 jiang1"}, {"卷发", "juan3 fa4"},
        {"卷烟", "juan3 yan1"}, {"什么", "shen2 me5"}, {"模样", "mu2 yang4"},
        {"规模", "gui1 mo2"}, {"模范", "mo2 fan4"}, {"楷模", "kai3 mo2"},
        {"快乐", "kuai4 le4"}, {"音乐", "yin1 yue4"}, {"擦干眼泪", "ca1 gan1 yan3 lei4"},
        {"时间长了", "shi2 jian1 chang2 le5"}, {"增长了", "zeng1 zhang3 le5"}, {"成长了", "cheng2 zhang3 le5"},
        {"扑地", "pu1 di4"}, {"砰的一声", "peng1 de5 yi1 sheng1"}, {"养子", "yang3 zi3"},
        {"僵硬地", "jiang1 ying4 de5"}, {"放松", "fang4 song1"}, {"可能", "ke3 neng2"},
    };
    for (const auto& [word, expected] : cases) EXPECT_EQ(readings(word), expected) << word;
}

// Words of frequency ranks 275,001 to 280,000: the neutral second syllables of 支使 zhī·shi and 顺当 shùn·dang, not in
// the AABB 顺顺当当; 教 jiāo "to teach" of 没教, 没教过 and 教下我, not the jiào of 没教养 and 请教; 为 wéi of 以…为镜;
// 家当 jiā·dàng of 的家当, not 出家|当, 人家|当 or 家|当地; 冻干 dònggān, as 冷冻干燥; 同行 tóngxíng "to go together"
// of 一路同行, not the trade's tóngháng; 还 hái of 怎么还不; 新兴 xīnxīng; 长 cháng of 持续时间长, as of 时间长度; 给
// jǐ of 给料机 and 城市给水, as of 给水; 哪得 dé.
// Readings from the Xiandai Hanyu Cidian.
TEST_F(GeneratedDictionary, WordsOfRanksTo280000) {
    ASSERT_TRUE(yk_test::debian_data_present(yk_test::kTerraPinyin));
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"支使", "zhi1 shi5"}, {"顺当", "shun4 dang5"}, {"没教", "mei2 jiao1"},
        {"没教过", "mei2 jiao1 guo4"}, {"教下我", "jiao1 xia4 wo3"}, {"为镜", "wei2 jing4"},
        {"以人为镜", "yi3 ren2 wei2 jing4"}, {"以史为镜", "yi3 shi3 wei2 jing4"},
        {"的家当", "de5 jia1 dang4"}, {"出家当", "chu1 jia1 dang1"}, {"冻干", "dong4 gan1"},
        {"冻干机", "dong4 gan1 ji1"}, {"一路同行", "yi1 lu4 tong2 xing2"}, {"风雨同行", "feng1 yu3 tong2 xing2"},
        {"怎么还不", "zen3 me5 hai2 bu4"}, {"怎么还没有", "zen3 me5 hai2 mei2 you3"}, {"新兴学科", "xin1 xing1 xue2 ke1"},
        {"新兴", "xin1 xing1"}, {"新兴市场", "xin1 xing1 shi4 chang3"}, {"持续时间长", "chi2 xu4 shi2 jian1 chang2"},
        {"的时间长", "de5 shi2 jian1 chang2"}, {"给料机", "ji3 liao4 ji1"}, {"振动给料机", "zhen4 dong4 ji3 liao4 ji1"},
        {"城市给水", "cheng2 shi4 ji3 shui3"}, {"哪得", "na3 de2"},
        // Guards.
        {"顺顺当当", "shun4 shun4 dang1 dang1"}, {"稳当", "wen3 dang5"}, {"开支", "kai1 zhi1"},
        {"没教养", "mei2 jiao4 yang3"}, {"请教下", "qing3 jiao4 xia4"}, {"调教下", "tiao2 jiao4 xia4"},
        {"家当", "jia1 dang4"},
        {"人家当", "ren2 jia1 dang1"}, {"家当地", "jia1 dang1 di4"}, {"玩家当中", "wan2 jia1 dang1 zhong1"},
        {"冷冻干燥", "leng3 dong4 gan1 zao4"}, {"同行", "tong2 hang2"}, {"同行业", "tong2 hang2 ye4"},
        {"怎么还是", "zen3 me5 hai2 shi4"}, {"新兴县", "xin1 xing1 xian4"}, {"时间长度", "shi2 jian1 chang2 du4"},
        {"给水", "ji3 shui3"}, {"给予", "ji3 yu3"},
    };
    for (const auto& [word, expected] : cases) EXPECT_EQ(readings(word), expected) << word;
}

// Words of frequency ranks 280,001 to 285,000: the neutral yi of 主意 zhǔ·yi wherever it stands (拿主意, 好主意), not
// 主 of 民主 or 自主 before 意识; 朝歌 Zhāogē and the zhāo of 朝歌夜弦; 为 wéi of 为纲, 为皇后 and 为最佳, as of 成为最佳;
// 中 zhòng of 中了你; 数 shǔ of 数你 and 就数; 好恶 hàowù of 的好恶; 兴 xīng of 兴庆; 相 xiàng of 相学, not 互相|学习;
// 一行 yīxíng "a party" of 考察团一行 and 一行五人, not the line's yīháng of 第一行 and 一行代码, and yīháng of 排成一行;
// 强 qiǎng of 强撑; 长 cháng of 长的路 and 长实, not the zhǎng of 成长的路; 增长空间 zēngzhǎng; 干硬 gān; 朝早 zhāo;
// the neutral wei of 腻味 nì·wei, not in 细腻|味道, and shi of 苦差使 chāi·shi.
// Readings from the Xiandai Hanyu Cidian.
TEST_F(GeneratedDictionary, WordsOfRanksTo285000) {
    ASSERT_TRUE(yk_test::debian_data_present(yk_test::kTerraPinyin));
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"主意", "zhu3 yi5"}, {"拿主意", "na2 zhu3 yi5"}, {"好主意", "hao3 zhu3 yi5"},
        {"鬼主意", "gui3 zhu3 yi5"}, {"改变了主意", "gai3 bian4 le5 zhu3 yi5"}, {"主意不错", "zhu3 yi5 bu4 cuo4"},
        {"朝歌", "zhao1 ge1"}, {"朝歌夜弦", "zhao1 ge1 ye4 xian2"}, {"朝歌暮弦", "zhao1 ge1 mu4 xian2"},
        {"为纲", "wei2 gang1"}, {"为皇后", "wei2 huang2 hou4"}, {"为最佳", "wei2 zui4 jia1"},
        {"中了你", "zhong4 le5 ni3"}, {"数你", "shu3 ni3"}, {"就数", "jiu4 shu3"}, {"的好恶", "de5 hao4 wu4"},
        {"兴庆", "xing1 qing4"}, {"相学", "xiang4 xue2"}, {"考察团一行", "kao3 cha2 tuan2 yi1 xing2"},
        {"代表团一行", "dai4 biao3 tuan2 yi1 xing2"}, {"记者一行", "ji4 zhe3 yi1 xing2"}, {"我们一行", "wo3 men5 yi1 xing2"},
        {"一行五人", "yi1 xing2 wu3 ren2"}, {"一行抵达", "yi1 xing2 di3 da2"}, {"排成一行", "pai2 cheng2 yi1 hang2"},
        {"强撑", "qiang3 cheng1"}, {"强撑着", "qiang3 cheng1 zhe5"}, {"长的路", "chang2 de5 lu4"},
        {"长实", "chang2 shi2"}, {"增长空间", "zeng1 zhang3 kong1 jian1"}, {"干硬", "gan1 ying4"},
        {"朝早", "zhao1 zao3"}, {"腻味", "ni4 wei5"}, {"腻味了", "ni4 wei5 le5"},
        {"苦差使", "ku3 chai1 shi5"},
        // Guards.
        {"民主意识", "min2 zhu3 yi4 shi2"}, {"自主意识", "zi4 zhu3 yi4 shi2"}, {"成为最佳", "cheng2 wei2 zui4 jia1"},
        {"因为后来", "yin1 wei4 hou4 lai2"}, {"中了我", "zhong4 le5 wo3"}, {"好恶", "hao4 wu4"},
        {"兴庆区", "xing1 qing4 qu1"}, {"互相学习", "hu4 xiang1 xue2 xi2"},
        {"星相学", "xing1 xiang4 xue2"}, {"第一行", "di4 yi1 hang2"}, {"下一行", "xia4 yi1 hang2"},
        {"一行代码", "yi1 hang2 dai4 ma3"}, {"一行人", "yi1 xing2 ren2"}, {"强大", "qiang2 da4"},
        {"成长的路", "cheng2 zhang3 de5 lu4"}, {"干燥", "gan1 zao4"}, {"细腻", "xi4 ni4"},
        {"味道", "wei4 dao4"}, {"差使", "chai1 shi3"},
    };
    for (const auto& [word, expected] : cases) EXPECT_EQ(readings(word), expected) << word;
}

// Entries of help-text prose: 对应 duìyìng inside 相对应, not the yīng of 绝对|应该; 标的 biāodì "a target", but the particle
// after the words 商标, 图标, 指标 and 目标; 为 wéi after 格式, 数字 and 显示, not in 为什么 or 为了; 子 zǐ after a particle, a
// pronoun, a conjunction, 有, 无, 幼, 世 or 非 (的子公司, 其子, 与子偕老, 幼子, 韩非子), not the suffix of 孩子 or 个子; 其 qí
// of 按其; 差值 chāzhí; 朝鲜 Cháoxiǎn wherever it stands. Readings from the Xiandai Hanyu Cidian.
TEST_F(GeneratedDictionary, EntriesOfHelpText) {
    ASSERT_TRUE(yk_test::debian_data_present(yk_test::kTerraPinyin));
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"相对应", "xiang1 dui4 ying4"}, {"相对应的", "xiang1 dui4 ying4 de5"}, {"与之相对应", "yu3 zhi1 xiang1 dui4 ying4"},
        {"此相对应", "ci3 xiang1 dui4 ying4"}, {"标的", "biao1 di4"}, {"诉讼标的", "su4 song4 biao1 di4"},
        {"标的股票", "biao1 di4 gu3 piao4"}, {"商标的", "shang1 biao1 de5"}, {"注册商标的", "zhu4 ce4 shang1 biao1 de5"},
        {"图标的", "tu2 biao1 de5"}, {"指标的", "zhi3 biao1 de5"}, {"无目标的", "wu2 mu4 biao1 de5"},
        {"格式为", "ge2 shi4 wei2"}, {"其格式为", "qi2 ge2 shi4 wei2"}, {"数字为", "shu4 zi4 wei2"},
        {"显示为", "xian3 shi4 wei2"}, {"此子", "ci3 zi3"}, {"的子公司", "de5 zi3 gong1 si1"},
        {"之子", "zhi1 zi3"}, {"与子偕老", "yu3 zi3 xie2 lao3"}, {"其子", "qi2 zi3"},
        {"韩非子", "han2 fei1 zi3"}, {"各子系统", "ge4 zi3 xi4 tong3"}, {"幼子", "you4 zi3"},
        {"按其", "an4 qi2"}, {"屏蔽其", "ping2 bi4 qi2"}, {"差值", "cha1 zhi2"},
        {"朝鲜", "chao2 xian3"}, {"朝鲜语", "chao2 xian3 yu3"}, {"延边朝鲜族", "yan2 bian1 chao2 xian3 zu2"},
        // Guards.
        {"对应", "dui4 ying4"}, {"绝对应该", "jue2 dui4 ying1 gai1"}, {"应该", "ying1 gai1"},
        {"标的物", "biao1 di4 wu4"}, {"拍卖标的", "pai1 mai4 biao1 di4"}, {"目标的", "mu4 biao1 de5"},
        {"鼠标的", "shu3 biao1 de5"}, {"目的", "mu4 di4"}, {"为什么", "wei4 shen2 me5"},
        {"为了", "wei4 le5"}, {"格式", "ge2 shi4"}, {"显示", "xian3 shi4"},
        {"孩子", "hai2 zi5"}, {"个子", "ge4 zi5"}, {"本子", "ben3 zi5"},
        {"妻子", "qi1 zi5"}, {"桌子", "zhuo1 zi5"},
        {"其他", "qi2 ta1"}, {"出差", "chu1 chai1"}, {"差别", "cha1 bie2"},
        {"鲜花", "xian1 hua1"}, {"朝代", "chao2 dai4"},
    };
    for (const auto& [word, expected] : cases) EXPECT_EQ(readings(word), expected) << word;
}

// Words of frequency ranks 285,001 to 290,000: 好 hào "to be fond of" of 好色 and 好胜 wherever they stand (不好色, 是好色的,
// 好胜的); the particle de of 肺地 (撕心裂肺地); beside the readings that stay: 挣脱 zhèngtuō, 唯唯 wéiwéi, 企望 qǐwàng,
// 纵贯 zòngguàn and 好恶 hàowù.
// Readings from the Xiandai Hanyu Cidian.
TEST_F(GeneratedDictionary, WordsOfRanksTo290000) {
    ASSERT_TRUE(yk_test::debian_data_present(yk_test::kTerraPinyin));
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"不好色", "bu4 hao4 se4"}, {"好色的", "hao4 se4 de5"}, {"的好色", "de5 hao4 se4"},
        {"是好色的", "shi4 hao4 se4 de5"}, {"好胜的", "hao4 sheng4 de5"}, {"肺地", "fei4 de5"},
        // Guards.
        {"好色", "hao4 se4"}, {"好色之徒", "hao4 se4 zhi1 tu2"}, {"好胜", "hao4 sheng4"},
        {"好胜心强", "hao4 sheng4 xin1 qiang2"}, {"好恶", "hao4 wu4"}, {"挣脱", "zheng4 tuo1"},
        {"挣脱的", "zheng4 tuo1 de5"}, {"唯唯", "wei2 wei2"}, {"企望", "qi3 wang4"},
        {"纵贯", "zong4 guan4"}, {"撕心裂肺地", "si1 xin1 lie4 fei4 de5"}, {"建设工地", "jian4 she4 gong1 di4"},
    };
    for (const auto& [word, expected] : cases) EXPECT_EQ(readings(word), expected) << word;
}

// Words of frequency ranks 290,001 to 295,000: 国子监 guózǐjiàn; 当行 dāngháng "expert" (当行本色), and dàng "proper" of
// 不当行为 and 正当行为; 中 zhòng of 挑中; 倒 dǎo of 倒下 wherever it stands (倒下了, 倒下去, 我倒下); 脏 zāng of 脏乱;
// 恶心 ě·xin "sick, disgusting" wherever it stands (真恶心, 觉得恶心), not 面恶|心善; 名相 míngxiàng; 塑料模 mú;
// 天使长 zhǎng; 大只 zhī "burly"; 得 dé of 该得 and 尽得; 官了 le. Readings from the Xiandai Hanyu Cidian.
TEST_F(GeneratedDictionary, WordsOfRanksTo295000) {
    ASSERT_TRUE(yk_test::debian_data_present(yk_test::kTerraPinyin));
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"国子监", "guo2 zi3 jian4"}, {"当行", "dang1 hang2"}, {"当行本色", "dang1 hang2 ben3 se4"},
        {"不当行为", "bu4 dang4 xing2 wei2"}, {"正当行为", "zheng4 dang4 xing2 wei2"}, {"挑中", "tiao1 zhong4"},
        {"倒下了", "dao3 xia4 le5"}, {"倒下去", "dao3 xia4 qu4"}, {"倒下的", "dao3 xia4 de5"},
        {"我倒下", "wo3 dao3 xia4"}, {"脏乱", "zang1 luan4"}, {"脏乱差", "zang1 luan4 cha4"},
        {"恶心", "e3 xin5"}, {"真恶心", "zhen1 e3 xin5"}, {"觉得恶心", "jue2 de5 e3 xin5"},
        {"好恶心", "hao3 e3 xin5"}, {"恶心呕吐", "e3 xin5 ou3 tu4"}, {"名相", "ming2 xiang4"},
        {"塑料模", "su4 liao4 mu2"}, {"天使长", "tian1 shi3 zhang3"}, {"大只", "da4 zhi1"},
        {"大只佬", "da4 zhi1 lao3"}, {"该得", "gai1 de2"}, {"尽得", "jin4 de2"},
        {"官了", "guan1 le5"},
        // Guards.
        {"面恶心善", "mian4 e4 xin1 shan4"}, {"恶化", "e4 hua4"}, {"恶意", "e4 yi4"},
        {"典当行", "dian3 dang4 hang2"}, {"当行出色", "dang1 hang2 chu1 se4"}, {"行为", "xing2 wei2"},
        {"失当", "shi1 dang4"}, {"倒下", "dao3 xia4"}, {"反倒", "fan3 dao4"},
        {"挑选", "tiao1 xuan3"}, {"相中", "xiang1 zhong4"}, {"心脏", "xin1 zang4"},
        {"肮脏", "ang1 zang1"}, {"著名相声", "zhu4 ming2 xiang4 sheng1"}, {"塑料模具", "su4 liao4 mu2 ju4"},
        {"天使", "tian1 shi3"}, {"中国", "zhong1 guo2"}, {"只能", "zhi3 neng2"},
        {"该得到", "gai1 de2 dao4"},
    };
    for (const auto& [word, expected] : cases) EXPECT_EQ(readings(word), expected) << word;
}

// Words of frequency ranks 295,001 to 300,000: 将 jiàng "a general" of 兵将 and 遣将; 兴 xīng of the names 裕兴, 同兴 and
// 兴源; 觉 jiào "sleep" of 觉也 and 觉都; 卖相 màixiàng; 当 dàng of 方法不当; 转山 zhuànshān; 行为 xíngwéi of 错误行为;
// 狂吐 tù; 抹平 mǒ; 没没 mòmò; 自供 gòng; 高差 gāochā; 为 wéi of 公有制为主体; 仔裤 zǎi as 牛仔裤; 强打精神 qiǎng;
// 知识分子 fènzǐ; 嚓嚓 cācā; 相声 xiàng after the particle; 心急火燎 liǎo; 冲你 chòng; 黑糊糊的 hūhū; 连累 liánlěi; the
// particle de of 得不敢 and 得特 (吓得不敢, 长得特帅), not the dé of 得到; 挨 ái of 挨骂了. Readings from the Xiandai
// Hanyu Cidian.
TEST_F(GeneratedDictionary, WordsOfRanksTo300000) {
    ASSERT_TRUE(yk_test::debian_data_present(yk_test::kTerraPinyin));
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"兵将", "bing1 jiang4"}, {"遣将", "qian3 jiang4"}, {"裕兴", "yu4 xing1"},
        {"同兴", "tong2 xing1"}, {"兴源", "xing1 yuan2"}, {"觉也", "jiao4 ye3"},
        {"觉都", "jiao4 dou1"}, {"卖相", "mai4 xiang4"}, {"方法不当", "fang1 fa3 bu4 dang4"},
        {"转山", "zhuan4 shan1"}, {"错误行为", "cuo4 wu4 xing2 wei2"}, {"狂吐", "kuang2 tu4"},
        {"抹平", "mo3 ping2"}, {"没没", "mo4 mo4"}, {"自供", "zi4 gong4"},
        {"高差", "gao1 cha1"}, {"公有制为主体", "gong1 you3 zhi4 wei2 zhu3 ti3"}, {"仔裤", "zai3 ku4"},
        {"强打精神", "qiang3 da3 jing1 shen2"}, {"的知识分子", "de5 zhi1 shi5 fen4 zi3"}, {"嚓嚓", "ca1 ca1"},
        {"的相声", "de5 xiang4 sheng1"}, {"心急火燎", "xin1 ji2 huo3 liao3"}, {"冲你", "chong4 ni3"},
        {"黑糊糊的", "hei1 hu1 hu1 de5"}, {"连累了", "lian2 lei3 le5"}, {"得不敢", "de5 bu4 gan3"},
        {"得特", "de5 te4"}, {"挨骂了", "ai2 ma4 le5"},
        // Guards.
        {"得到", "de2 dao4"}, {"得意", "de2 yi4"}, {"劳累", "lao2 lei4"},
        {"调兵遣将", "diao4 bing1 qian3 jiang4"}, {"将军", "jiang1 jun1"}, {"感觉", "gan3 jue2"},
        {"觉得", "jue2 de5"}, {"长相", "zhang3 xiang4"}, {"悔不当初", "hui3 bu4 dang1 chu1"},
        {"转身", "zhuan3 shen1"}, {"行为", "xing2 wei2"}, {"该行为", "gai1 xing2 wei2"},
        {"吐露", "tu3 lu4"}, {"抹布", "ma1 bu4"}, {"抹桌子", "ma1 zhuo1 zi5"},
        {"提供", "ti2 gong1"}, {"差距", "cha1 ju4"}, {"牛仔裤", "niu2 zai3 ku4"},
        {"分子", "fen1 zi3"}, {"知识分子", "zhi1 shi5 fen4 zi3"}, {"相声", "xiang4 sheng1"},
        {"星火燎原", "xing1 huo3 liao2 yuan2"}, {"如火燎原", "ru2 huo3 liao2 yuan2"}, {"冲动", "chong1 dong4"},
        {"黑糊糊", "hei1 hu1 hu1"}, {"糊糊", "hu2 hu2"}, {"糊糊涂涂", "hu2 hu2 tu2 tu2"},
    };
    for (const auto& [word, expected] : cases) EXPECT_EQ(readings(word), expected) << word;
}

// Words of frequency ranks 300,001 to 305,000: 模 mú "a mould" of 开模 and 脱模剂; 兴 xīng of the names 兴镇 and 正兴;
// 冲劲 chòngjìn; 干 gān "dry" of 干水分 and 干布; 当一回事 dàng; 数起 shǔ "to count"; 背 bēi "to carry" of 背着一个;
// 怔忡 zhēngchōng; 中风 zhòngfēng; 情节 qíngjié of 故事情节; 把式 bǎ·shi; 累着了 zháo; 只手遮天 zhī; 强热带 qiáng; the
// particle de of 得眼泪 and 得美丽 (笑得眼泪直流, 变得美丽), not the dé of 得奖; 挨 ái of 挨宰 and 挨打; 旺仔 zǎi;
// 切丁 qiē; the particle after 节目 (电视节目的), not the dì of 目的.
// Readings from the Xiandai Hanyu Cidian.
TEST_F(GeneratedDictionary, WordsOfRanksTo305000) {
    ASSERT_TRUE(yk_test::debian_data_present(yk_test::kTerraPinyin));
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"开模", "kai1 mu2"}, {"脱模剂", "tuo1 mu2 ji4"}, {"兴镇", "xing1 zhen4"},
        {"正兴", "zheng4 xing1"}, {"的冲劲", "de5 chong4 jin4"}, {"干水分", "gan1 shui3 fen4"},
        {"干布", "gan1 bu4"}, {"当一回事", "dang4 yi1 hui2 shi4"}, {"数起", "shu3 qi3"},
        {"背着一个", "bei1 zhe5 yi1 ge4"}, {"怔忡", "zheng1 chong1"}, {"中风的", "zhong4 feng1 de5"},
        {"的故事情节", "de5 gu4 shi5 qing2 jie2"}, {"把式", "ba3 shi5"}, {"累着了", "lei4 zhao2 le5"},
        {"只手遮天", "zhi1 shou3 zhe1 tian1"}, {"强热带", "qiang2 re4 dai4"}, {"得眼泪", "de5 yan3 lei4"},
        {"得美丽", "de5 mei3 li4"}, {"挨宰", "ai2 zai3"}, {"就要挨打", "jiu4 yao4 ai2 da3"},
        {"旺仔", "wang4 zai3"}, {"切丁", "qie1 ding1"}, {"电视节目的", "dian4 shi4 jie2 mu4 de5"},
        // Guards.
        {"节目", "jie2 mu4"}, {"目的", "mu4 di4"}, {"一切", "yi1 qie4"},
        {"得奖名单", "de2 jiang3 ming2 dan1"}, {"得分", "de2 fen1"},
        {"模具", "mu2 ju4"}, {"模式", "mo2 shi4"}, {"双模手机", "shuang1 mo2 shou3 ji1"},
        {"冲刺", "chong1 ci4"}, {"干部", "gan4 bu4"}, {"干燥", "gan1 zao4"},
        {"当回事", "dang4 hui2 shi4"}, {"数学", "shu4 xue2"}, {"发生数起", "fa1 sheng1 shu4 qi3"},
        {"背着", "bei4 zhe5"}, {"怔住", "zheng4 zhu4"}, {"发怔", "fa1 zheng4"},
        {"中风", "zhong4 feng1"}, {"睡着了", "shui4 zhao2 le5"}, {"把手", "ba3 shou3"},
        {"一把", "yi1 ba3"}, {"强烈", "qiang2 lie4"},
    };
    for (const auto& [word, expected] : cases) EXPECT_EQ(readings(word), expected) << word;
}

// Classes of words across all ranks: 强 qiáng "strong" where the rows give jiàng (强直, 强直性, 强磁场, 强氧化剂, 谁更强,
// 以强胜弱, 张子强), qiǎng of 强聒不舍 and 强打, and zhì of 博闻强识, not the jiàng "stubborn" of 倔强, 倔头强脑, 强嘴 and
// 舌强; 当 dàng "proper" of 不当 after what was done amiss (处理不当, 使用不当, 不当之处, 不当得利) and "to take as" (不当
// 回事), not the dāng of 悔不当初, 罚不当罪, 万夫不当 or 不当心; 冲 chòng "towards" (冲着, 冲我, 冲着我) and of 冲劲, not
// the chōng of 冲动; 燎 liǎo of 火燎 (火烧火燎, 火急火燎), not the liáo of 燎原; 行为 xíngwéi (投资行为, 改行为善), not the
// line of 每行为一个; 为 wéi of 为主体; 模 mú of 脱模, 压模 and 注塑模; 抹 mǒ of 抹脸 and 淡妆轻抹, not the mā of 抹布; 把式
// bǎ·shi (车把式); 糊 hū of 血糊糊 and 粘糊糊的; 遣将调兵 jiàng; 没没无闻 mòmò; 啪嚓 pāchā; 连累 liánlěi "to implicate"
// (连累你), as 累计 and 积累 lěi; the particle de of 得哭了 (吓得哭了). Readings from the Xiandai Hanyu Cidian.
TEST_F(GeneratedDictionary, StrongQiangImproperDangAndFacingChongOfAllRanks) {
    ASSERT_TRUE(yk_test::debian_data_present(yk_test::kTerraPinyin));
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"强直", "qiang2 zhi2"}, {"强直性", "qiang2 zhi2 xing4"}, {"强磁场", "qiang2 ci2 chang3"},
        {"强氧化剂", "qiang2 yang3 hua4 ji4"}, {"谁更强", "shui2 geng4 qiang2"}, {"以强胜弱", "yi3 qiang2 sheng4 ruo4"},
        {"张子强", "zhang1 zi3 qiang2"}, {"强聒不舍", "qiang3 guo1 bu4 she3"}, {"强打", "qiang3 da3"},
        {"博闻强识", "bo2 wen2 qiang2 zhi4"}, {"处理不当", "chu3 li3 bu4 dang4"}, {"使用不当", "shi3 yong4 bu4 dang4"},
        {"不当之处", "bu4 dang4 zhi1 chu4"}, {"不当得利", "bu4 dang4 de2 li4"}, {"不当回事", "bu4 dang4 hui2 shi4"},
        {"不当的", "bu4 dang4 de5"}, {"冲着", "chong4 zhe5"}, {"冲我", "chong4 wo3"},
        {"冲着我", "chong4 zhe5 wo3"}, {"就是冲着", "jiu4 shi4 chong4 zhe5"}, {"有冲劲", "you3 chong4 jin4"},
        {"火燎", "huo3 liao3"}, {"火烧火燎", "huo3 shao1 huo3 liao3"}, {"火急火燎", "huo3 ji2 huo3 liao3"},
        {"投资行为", "tou2 zi1 xing2 wei2"}, {"改行为善", "gai3 xing2 wei2 shan4"}, {"每行为一个", "mei3 hang2 wei2 yi1 ge4"},
        {"为主体", "wei2 zhu3 ti3"}, {"以企业为主体", "yi3 qi3 ye4 wei2 zhu3 ti3"}, {"脱模", "tuo1 mu2"},
        {"压模", "ya1 mu2"}, {"注塑模", "zhu4 su4 mu2"}, {"抹脸", "mo3 lian3"},
        {"淡妆轻抹", "dan4 zhuang1 qing1 mo3"}, {"车把式", "che1 ba3 shi5"}, {"血糊糊", "xie3 hu1 hu1"},
        {"粘糊糊的", "nian2 hu1 hu1 de5"}, {"遣将调兵", "qian3 jiang4 diao4 bing1"}, {"没没无闻", "mo4 mo4 wu2 wen2"},
        {"啪嚓", "pa1 cha1"}, {"连累", "lian2 lei3"}, {"连累你", "lian2 lei3 ni3"},
        {"得哭了", "de5 ku1 le5"},
        // Guards.
        {"累计", "lei3 ji4"}, {"积累", "ji1 lei3"},
        {"倔强", "jue2 jiang4"}, {"倔强的", "jue2 jiang4 de5"}, {"倔头强脑", "jue2 tou2 jiang4 nao3"},
        {"强嘴拗舌", "jiang4 zui3 ao4 she2"}, {"目瞪舌强", "mu4 deng4 she2 jiang4"}, {"强大", "qiang2 da4"},
        {"强迫", "qiang3 po4"}, {"勉强", "mian3 qiang3"}, {"强词夺理", "qiang3 ci2 duo2 li3"},
        {"强打者", "qiang2 da3 zhe3"}, {"避强打弱", "bi4 qiang2 da3 ruo4"}, {"罚不当罪", "fa2 bu4 dang1 zui4"},
        {"万夫不当", "wan4 fu1 bu4 dang1"}, {"不当心", "bu4 dang1 xin1"}, {"不当兵", "bu4 dang1 bing1"},
        {"适当", "shi4 dang4"}, {"冲锋", "chong1 feng1"}, {"冲击", "chong1 ji1"},
        {"燎原", "liao2 yuan2"}, {"行为不端", "xing2 wei2 bu4 duan1"}, {"规模", "gui1 mo2"},
        {"塑料模具", "su4 liao4 mu2 ju4"}, {"涂抹", "tu2 mo3"}, {"拐弯抹角", "guai3 wan1 mo4 jiao3"},
        {"抹不开", "mo4 bu4 kai1"}, {"车把", "che1 ba3"}, {"喀嚓", "ka1 cha1"},
    };
    for (const auto& [word, expected] : cases) EXPECT_EQ(readings(word), expected) << word;
}

// 挨 ái "to suffer" before what is suffered (挨打, 挨饿, 挨了一顿, 挨千刀的), not the āi "next to, in turn" of 挨着, 挨个,
// 挨近 and 挨家挨户; 切 qiē "to cut" (切菜, 切开, 切肉, 切口, 切成薄片, 模切机, 内切圆), not the qiè of 一切, 亲切, 切实,
// 切记, 咬牙切齿, 迫切 and 反切; the particle after 节目 (节目的时候), not the dì of 目的. Readings from the Xiandai Hanyu
// Cidian.
TEST_F(GeneratedDictionary, SufferedAiAndCutQieOfAllRanks) {
    ASSERT_TRUE(yk_test::debian_data_present(yk_test::kTerraPinyin));
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"挨打", "ai2 da3"}, {"挨饿", "ai2 e4"}, {"挨了一顿", "ai2 le5 yi1 dun4"},
        {"挨千刀的", "ai2 qian1 dao1 de5"}, {"挨着", "ai1 zhe5"}, {"切菜", "qie1 cai4"},
        {"切开", "qie1 kai1"}, {"切肉", "qie1 rou4"}, {"切口", "qie1 kou3"},
        {"切成薄片", "qie1 cheng2 bao2 pian4"}, {"模切机", "mo2 qie1 ji1"}, {"内切圆", "nei4 qie1 yuan2"},
        {"节目的时候", "jie2 mu4 de5 shi2 hou5"},
        // Guards.
        {"挨个", "ai1 ge4"}, {"挨近", "ai1 jin4"}, {"挨家挨户", "ai1 jia1 ai1 hu4"},
        {"紧挨着", "jin3 ai1 zhe5"}, {"一切都", "yi1 qie4 dou1"}, {"亲切地", "qin1 qie4 de5"},
        {"切实", "qie4 shi2"}, {"切记", "qie4 ji4"}, {"咬牙切齿", "yao3 ya2 qie4 chi3"},
        {"迫切", "po4 qie4"}, {"反切", "fan3 qie4"}, {"切中要害", "qie4 zhong4 yao4 hai4"},
        {"切片", "qie1 pian4"}, {"的目的", "de5 mu4 di4"},
    };
    for (const auto& [word, expected] : cases) EXPECT_EQ(readings(word), expected) << word;
}

// Words of frequency ranks 305,001 to 315,000: 有朝 yǒuzhāo; 无着 wúzhuó "without means" (生活无着); 甲壳素 jiǎqiàosù;
// 的 dì of the transliterated 巴尔的摩 and 强的松, and dí of 的确良; 缺血 quēxuè (脑缺血, 心肌缺血); the particle de of 不住地
// (忍不住地), 孤立地 and 旁若无人地; 南地 dì; 运行 yùnxíng; 干笑 gānxiào; 嚼 jiáo "to chew" alone and in 嚼口香糖, 嚼了
// and 嚼头 jiáo·tou, not the jué of 咀嚼 and 大嚼; 撒 sǎ "to scatter" (撒满了, 撒在地上, 撒盐, 播撒), not the sā of 撒谎,
// 撒手 and 撒网; 会计 kuàijì of 全国会计; 还 hái of 怎么还; 系 jì "to fasten" of 系安全带 and 系鞋带; 莎 shā of the
// transliterated names (阿加莎, 梅丽莎, 燕莎), not the suō of 莎草; 强 qiáng of 强磁场; 面相 miànxiàng; 模特 mótè; 只 zhī
// of 两只可爱; 将台 jiàngtái; 强 qiáng "strong" of 强直, 强热带, 强氧化剂, 强县, 强本弱末, 博闻强志, 谁更强 and 孙强, and
// qiǎng of 强聒不舍, not the jiàng of 倔强. Readings from the Xiandai Hanyu Cidian.
TEST_F(GeneratedDictionary, WordsOfRanksTo315000) {
    ASSERT_TRUE(yk_test::debian_data_present(yk_test::kTerraPinyin));
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"有朝", "you3 zhao1"}, {"无着", "wu2 zhuo2"}, {"城市生活无着", "cheng2 shi4 sheng1 huo2 wu2 zhuo2"},
        {"甲壳素", "jia3 qiao4 su4"}, {"巴尔的摩", "ba1 er3 di4 mo2"}, {"强的松", "qiang2 di4 song1"},
        {"强的松龙", "qiang2 di4 song1 long2"}, {"棉的确良", "mian2 di2 que4 liang2"},
        {"将军的士兵", "jiang1 jun1 de5 shi4 bing1"}, {"缺血", "que1 xue4"}, {"脑缺血", "nao3 que1 xue4"},
        {"心肌缺血", "xin1 ji1 que1 xue4"}, {"不住地", "bu4 zhu4 de5"}, {"忍不住地", "ren3 bu4 zhu4 de5"},
        {"控制不住地", "kong4 zhi4 bu4 zhu4 de5"}, {"孤立地", "gu1 li4 de5"}, {"旁若无人地", "pang2 ruo4 wu2 ren2 de5"},
        {"南地", "nan2 di4"}, {"运行参数", "yun4 xing2 can1 shu4"}, {"干笑了", "gan1 xiao4 le5"},
        {"嚼", "jiao2"}, {"嚼口香糖", "jiao2 kou3 xiang1 tang2"}, {"嚼了", "jiao2 le5"}, {"嚼头", "jiao2 tou5"},
        {"撒满了", "sa3 man3 le5"}, {"撒落在", "sa3 luo4 zai4"}, {"撒在地上", "sa3 zai4 di4 shang4"},
        {"撒盐", "sa3 yan2"}, {"撒上", "sa3 shang4"}, {"播撒", "bo1 sa3"}, {"全国会计", "quan2 guo2 kuai4 ji4"},
        {"怎么还", "zen3 me5 hai2"}, {"你怎么还", "ni3 zen3 me5 hai2"}, {"系安全带", "ji4 an1 quan2 dai4"},
        {"我系鞋带", "wo3 ji4 xie2 dai4"}, {"阿加莎", "a1 jia1 sha1"}, {"梅丽莎", "mei2 li4 sha1"}, {"燕莎", "yan4 sha1"},
        {"强磁场", "qiang2 ci2 chang3"},
        {"的面相", "de5 mian4 xiang4"}, {"服装模特", "fu2 zhuang1 mo2 te4"}, {"两只可爱", "liang3 zhi1 ke3 ai4"},
        {"将台路", "jiang4 tai2 lu4"}, {"强直", "qiang2 zhi2"}, {"强直性", "qiang2 zhi2 xing4"},
        {"强热带", "qiang2 re4 dai4"}, {"强氧化剂", "qiang2 yang3 hua4 ji4"}, {"强县", "qiang2 xian4"},
        {"强本弱末", "qiang2 ben3 ruo4 mo4"}, {"博闻强志", "bo2 wen2 qiang2 zhi4"}, {"谁更强", "shui2 geng4 qiang2"},
        {"孙强", "sun1 qiang2"}, {"强聒不舍", "qiang3 guo1 bu4 she3"},
        // Guards.
        {"有朝一日", "you3 zhao1 yi1 ri4"}, {"有朝气", "you3 zhao1 qi4"}, {"无着落", "wu2 zhuo2 luo4"},
        {"甲壳质", "jia3 qiao4 zhi4"}, {"可的松", "ke3 di4 song1"}, {"的摩托", "de5 mo2 tuo1"}, {"的士", "di1 shi4"},
        {"的确良", "di2 que4 liang2"}, {"的士兵", "de5 shi4 bing1"}, {"缺血性", "que1 xue4 xing4"},
        {"天南地北", "tian1 nan2 di4 bei3"}, {"运行费用", "yun4 xing2 fei4 yong4"}, {"咀嚼", "ju3 jue2"},
        {"大嚼", "da4 jue2"}, {"细嚼慢咽", "xi4 jiao2 man4 yan4"}, {"撒谎", "sa1 huang3"}, {"撒娇", "sa1 jiao1"},
        {"撒手", "sa1 shou3"}, {"撒网", "sa1 wang3"}, {"撒落", "sa3 luo4"}, {"撒哈拉", "sa1 ha1 la1"},
        {"会计公司", "kuai4 ji4 gong1 si1"}, {"怎么还不", "zen3 me5 hai2 bu4"}, {"系领导", "xi4 ling3 dao3"},
        {"莎草", "suo1 cao3"}, {"纸莎草", "zhi3 suo1 cao3"}, {"莎士比亚", "sha1 shi4 bi3 ya4"},
        {"伊丽莎白", "yi1 li4 sha1 bai2"}, {"强磁性", "qiang2 ci2 xing4"}, {"面面相觑", "mian4 mian4 xiang1 qu4"},
        {"面相", "mian4 xiang4"}, {"模特", "mo2 te4"}, {"点将台", "dian3 jiang4 tai2"}, {"倔强", "jue2 jiang4"},
        {"倔强的", "jue2 jiang4 de5"}, {"强直性脊柱炎", "qiang2 zhi2 xing4 ji3 zhu4 yan2"},
        {"强热带风暴", "qiang2 re4 dai4 feng1 bao4"}, {"百强县", "bai3 qiang2 xian4"}, {"强本弱枝", "qiang2 ben3 ruo4 zhi1"},
        {"强词夺理", "qiang3 ci2 duo2 li3"}, {"强迫", "qiang3 po4"},
    };
    for (const auto& [word, expected] : cases) EXPECT_EQ(readings(word), expected) << word;
}

// Classes of words across all ranks: 恶心 ě·xin "nauseating" wherever it stands (好恶心, 令人恶心, 恶心呕吐), not the
// è xīn of 面恶心善; 和尚 hé·shang "a monk" (小和尚, 丈二和尚); 教 jiāo "to teach" before the one taught or 给 (教我,
// 手把手教你, 教你如何, 老师教我们, 教给学生) and the reduplicated jiāo·jiao (教教我), not the jiào of 请教你, 宗教|教派,
// 佛教|教育, 直教人 "to make one", 教育 or 教师; 塞 sài of the transliterated 塞尔 (塞尔维亚 Sài'ěrwéiyà); the neutral
// second syllables of 招呼 zhāo·hu, 打量 dǎ·liang, 戒指 jiè·zhi and 情形 qíng·xing. Readings from the Xiandai Hanyu Cidian.
TEST_F(GeneratedDictionary, NeutralWordsAndTaughtJiaoOfAllRanks) {
    ASSERT_TRUE(yk_test::debian_data_present(yk_test::kTerraPinyin));
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"恶心", "e3 xin5"}, {"好恶心", "hao3 e3 xin5"}, {"令人恶心", "ling4 ren2 e3 xin5"},
        {"恶心呕吐", "e3 xin5 ou3 tu4"}, {"恶心的人", "e3 xin5 de5 ren2"}, {"太恶心了", "tai4 e3 xin5 le5"},
        {"和尚", "he2 shang5"}, {"小和尚", "xiao3 he2 shang5"}, {"丈二和尚", "zhang4 er4 he2 shang5"},
        {"和尚们", "he2 shang5 men5"}, {"三个和尚没水喝", "san1 ge4 he2 shang5 mei2 shui3 he1"},
        {"跑了和尚跑不了庙", "pao3 le5 he2 shang5 pao3 bu4 liao3 miao4"},
        {"教我", "jiao1 wo3"}, {"教你如何", "jiao1 ni3 ru2 he2"}, {"手把手教你", "shou3 ba3 shou3 jiao1 ni3"},
        {"老师教我们", "lao3 shi1 jiao1 wo3 men5"}, {"你教我的", "ni3 jiao1 wo3 de5"}, {"教他们", "jiao1 ta1 men5"},
        {"教大家", "jiao1 da4 jia1"}, {"教孩子", "jiao1 hai2 zi5"}, {"教给学生", "jiao1 gei3 xue2 sheng1"},
        {"教人如何", "jiao1 ren2 ru2 he2"}, {"教教", "jiao1 jiao5"}, {"能教教我", "neng2 jiao1 jiao5 wo3"},
        {"塞尔维亚", "sai4 er3 wei2 ya4"}, {"巴塞尔", "ba1 sai4 er3"}, {"森海塞尔", "sen1 hai3 sai4 er3"},
        {"打招呼", "da3 zhao1 hu5"}, {"上下打量", "shang4 xia4 da3 liang5"}, {"结婚戒指", "jie2 hun1 jie4 zhi5"},
        {"这种情形下", "zhe4 zhong3 qing2 xing5 xia4"},
        // Guards.
        {"面恶心善", "mian4 e4 xin1 shan4"}, {"请教你", "qing3 jiao4 ni3"}, {"领教", "ling3 jiao4"}, {"求教", "qiu2 jiao4"},
        {"多多指教", "duo1 duo1 zhi3 jiao4"}, {"讨教", "tao3 jiao4"}, {"宗教教派", "zong1 jiao4 jiao4 pai4"},
        {"佛教教育", "fo2 jiao4 jiao4 yu4"},
        {"直教人", "zhi2 jiao4 ren2"}, {"教人生死相许", "jiao4 ren2 sheng1 si3 xiang1 xu3"}, {"教育", "jiao4 yu4"},
        {"教师", "jiao4 shi1"}, {"宗教", "zong1 jiao4"}, {"教会的", "jiao4 hui4 de5"},
    };
    for (const auto& [word, expected] : cases) EXPECT_EQ(readings(word), expected) << word;
}

// 脏 zāng "dirty" alone and in its words (脏话, 说脏话, 很脏, 脏衣服, 脏兮兮, 太脏了), and for 赃 "loot" (坐地分脏), not the
// zàng of the words of organs (心脏, 内脏, 五脏六腑, 脏腑, 脏器, 心脏病); 得 dé "to get" of 兼得, 两得, 各得, 复得, 适得,
// 独得, 购得, 筹得, 觅得, 谋得 and 颇得, not the particle of 觉得, 懒得, 使得 and 变得. Readings from the Xiandai Hanyu
// Cidian.
TEST_F(GeneratedDictionary, DirtyZangAndWordsOfGettingDe) {
    ASSERT_TRUE(yk_test::debian_data_present(yk_test::kTerraPinyin));
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"脏", "zang1"}, {"脏话", "zang1 hua4"}, {"说脏话", "shuo1 zang1 hua4"}, {"很脏", "hen3 zang1"},
        {"脏衣服", "zang1 yi1 fu5"}, {"脏兮兮", "zang1 xi1 xi1"}, {"太脏了", "tai4 zang1 le5"}, {"脏水", "zang1 shui3"},
        {"坐地分脏", "zuo4 di4 fen1 zang1"}, {"兼得", "jian1 de2"}, {"不可兼得", "bu4 ke3 jian1 de2"},
        {"两得", "liang3 de2"}, {"各得", "ge4 de2"}, {"复得", "fu4 de2"}, {"适得", "shi4 de2"}, {"独得", "du2 de2"},
        {"购得", "gou4 de2"}, {"筹得", "chou2 de2"}, {"觅得", "mi4 de2"}, {"谋得", "mou2 de2"}, {"颇得", "po1 de2"},
        // Guards.
        {"心脏", "xin1 zang4"}, {"内脏", "nei4 zang4"}, {"五脏六腑", "wu3 zang4 liu4 fu3"}, {"脏腑", "zang4 fu3"},
        {"脏器", "zang4 qi4"}, {"心脏病", "xin1 zang4 bing4"}, {"肝脏", "gan1 zang4"}, {"肮脏", "ang1 zang1"},
        {"弄脏", "nong4 zang1"}, {"一举两得", "yi1 ju3 liang3 de2"}, {"失而复得", "shi1 er2 fu4 de2"},
        {"觉得", "jue2 de5"}, {"懒得", "lan3 de5"}, {"使得", "shi3 de5"}, {"变得", "bian4 de5"},
    };
    for (const auto& [word, expected] : cases) EXPECT_EQ(readings(word), expected) << word;
}

// 中 zhòng "to be hit by, to suffer, to win" before 了 and what hit or was won (中了毒, 中了邪, 中了大奖, 我中了大奖,
// 彩票中了, 言中了, 抽中了), not the zhōng of 其中, 高中 or 集中 before 了 nor of 中 before 了解 (从中|了解); 了解 liǎojiě
// "to understand" after 的, a person or an adverb and before 到 (我了解到, 的了解和, 中了解到), not the particle of
// 为了|解决 or 进行了|解释; 还 hái "still, also" (怎么还, 过得还, 说起来还, 就还是, 还有待, 还了解到), not the huán of
// 偿还, 还给我 or 欠债还钱. Readings from the Xiandai Hanyu Cidian.
TEST_F(GeneratedDictionary, ZhongBeforeWhatHitUnderstoodLiaoAndStillHai) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"中了毒", "zhong4 le5 du2"}, {"中了邪", "zhong4 le5 xie2"}, {"中了奖", "zhong4 le5 jiang3"},
        {"中了大奖", "zhong4 le5 da4 jiang3"}, {"中了病毒", "zhong4 le5 bing4 du2"}, {"中了木马", "zhong4 le5 mu4 ma3"},
        {"中了他", "zhong4 le5 ta1"}, {"中了什么", "zhong4 le5 shen2 me5"}, {"我中了大奖", "wo3 zhong4 le5 da4 jiang3"},
        {"彩票中了", "cai3 piao4 zhong4 le5"}, {"言中了", "yan2 zhong4 le5"}, {"抽中了", "chou1 zhong4 le5"},
        {"我了解到", "wo3 liao3 jie3 dao4"}, {"他了解到", "ta1 liao3 jie3 dao4"}, {"我了解了", "wo3 liao3 jie3 le5"},
        {"中了解到", "zhong1 liao3 jie3 dao4"}, {"的了解和", "de5 liao3 jie3 he2"},
        {"还了解到", "hai2 liao3 jie3 dao4"}, {"怎么还", "zen3 me5 hai2"}, {"你怎么还", "ni3 zen3 me5 hai2"},
        {"过得还", "guo4 de5 hai2"}, {"说起来还", "shuo1 qi3 lai2 hai2"}, {"就还是", "jiu4 hai2 shi4"},
        {"还有待", "hai2 you3 dai4"},
        // Guards.
        {"中了", "zhong1 le5"}, {"高中了", "gao1 zhong1 le5"}, {"其中了", "qi2 zhong1 le5"}, {"集中了", "ji2 zhong1 le5"},
        {"当中了", "dang1 zhong1 le5"}, {"中了解", "zhong1 liao3 jie3"}, {"为了解决", "wei4 le5 jie3 jue2"},
        {"进行了解释", "jin4 xing2 le5 jie3 shi4"}, {"得到了解脱", "de2 dao4 le5 jie3 tuo1"}, {"偿还", "chang2 huan2"},
        {"还给我", "huan2 gei3 wo3"}, {"欠债还钱", "qian4 zhai4 huan2 qian2"}, {"退还给", "tui4 huan2 gei3"},
        {"还原", "huan2 yuan2"}, {"生还", "sheng1 huan2"}, {"还是", "hai2 shi4"},
    };
    for (const auto& [word, expected] : cases) EXPECT_EQ(readings(word), expected) << word;
}

// 晕 yùn of motion sickness (晕车, 会晕车, 晕船, 不晕船, 晕机), not the yūn of 晕倒 or 头晕; 血 xuè of the words 流血,
// 出血 and 献血 (流血不止, 脑出血, 无偿献血), not the spoken xiě of 血 alone after a verb's complement (咬出血, 出血来);
// 为 wéi "as" of 加为好友 "to add as a friend", 默认为, 确认为 and 见义当为 "to do", not the wèi of 因为 or 为了.
// Readings from the Xiandai Hanyu Cidian.
TEST_F(GeneratedDictionary, MotionSicknessYunBloodXueAndWeiAs) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"晕车", "yun4 che1"}, {"会晕车", "hui4 yun4 che1"}, {"晕车药", "yun4 che1 yao4"}, {"晕船", "yun4 chuan2"},
        {"不晕船", "bu4 yun4 chuan2"}, {"晕机", "yun4 ji1"}, {"流血", "liu2 xue4"}, {"流血不止", "liu2 xue4 bu4 zhi3"},
        {"不流血", "bu4 liu2 xue4"}, {"七孔流血", "qi1 kong3 liu2 xue4"}, {"出血", "chu1 xue4"},
        {"脑出血", "nao3 chu1 xue4"}, {"内出血", "nei4 chu1 xue4"}, {"献血", "xian4 xue4"},
        {"无偿献血", "wu2 chang2 xian4 xue4"}, {"加为好友", "jia1 wei2 hao3 you3"}, {"加为", "jia1 wei2"},
        {"默认为", "mo4 ren4 wei2"}, {"确认为", "que4 ren4 wei2"}, {"见义当为", "jian4 yi4 dang1 wei2"},
        // Guards.
        {"晕倒", "yun1 dao3"}, {"头晕", "tou2 yun1"}, {"晕头转向", "yun1 tou2 zhuan4 xiang4"},
        {"流血冲突", "liu2 xue4 chong1 tu1"}, {"验血", "yan4 xue4"}, {"咬出血", "yao3 chu1 xie3"},
        {"出血来", "chu1 xie3 lai2"}, {"作为", "zuo4 wei2"}, {"认为", "ren4 wei2"}, {"因为", "yin1 wei4"},
        {"为了", "wei4 le5"},
    };
    for (const auto& [word, expected] : cases) EXPECT_EQ(readings(word), expected) << word;
}

// 为 wéi "as, to be" after a verb of naming or regarding and its object (称他为, 视其为, 斥之为, 拜他为师, 加我为), after a
// word that states what something is or becomes (定义为, 距离为, 成长为, 标记为, 升华为) and in 传为, 亦为, 仍为, 不愧为 and
// 贵为; 华为 Huáwéi, the company. Not the wèi "for" of 伪装为了你, 因为 or 为了. Readings from the Xiandai Hanyu Cidian.
TEST_F(GeneratedDictionary, WeiAsAfterNamingAndStatingWords) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"称他为", "cheng1 ta1 wei2"}, {"称自己为", "cheng1 zi4 ji3 wei2"}, {"称呼她为", "cheng1 hu1 ta1 wei2"},
        {"视其为", "shi4 qi2 wei2"}, {"视之为", "shi4 zhi1 wei2"}, {"斥之为", "chi4 zhi1 wei2"},
        {"拜他为师", "bai4 ta1 wei2 shi1"}, {"加我为", "jia1 wo3 wei2"}, {"定义为", "ding4 yi4 wei2"},
        {"距离为", "ju4 li2 wei2"}, {"成长为一个", "cheng2 zhang3 wei2 yi1 ge4"}, {"标记为", "biao1 ji4 wei2"},
        {"升华为", "sheng1 hua2 wei2"}, {"内容为王", "nei4 rong2 wei2 wang2"}, {"传为佳话", "chuan2 wei2 jia1 hua4"},
        {"亦为鬼雄", "yi4 wei2 gui3 xiong2"}, {"仍为", "reng2 wei2"}, {"不愧为", "bu4 kui4 wei2"}, {"贵为", "gui4 wei2"},
        {"华为", "hua2 wei2"}, {"华为公司", "hua2 wei2 gong1 si1"},
        // Guards.
        {"伪装为了你", "wei3 zhuang1 wei4 le5 ni3"}, {"为了", "wei4 le5"}, {"因为", "yin1 wei4"},
        {"称为", "cheng1 wei2"}, {"你为什么", "ni3 wei4 shen2 me5"}, {"让他为", "rang4 ta1 wei4"},
    };
    for (const auto& [word, expected] : cases) EXPECT_EQ(readings(word), expected) << word;
}

}  // namespace

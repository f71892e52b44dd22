/*
 * Checks the reader of word_data.dat against files built by the writer, and a single item against
 * bytes laid out by hand. A lookup takes two steps: searchByPrefix turns the first GB2312
 * character of a word into an index and gives the item of that character, whose searchWordInfo
 * then picks the word by its length and remaining bytes. The fixture's tests share one dictionary
 * object, so each starts and ends with it unloaded. Further tests use random dictionaries, several
 * threads and damaged files.
 */
#include "g2p/word_data_dic.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/iconv_text.h"
#include "word_data_writer.h"

namespace {

namespace fs = std::filesystem;
using DOZUvodure::eMornaWordDataDic;
using yk_test::gbk;

eMornaWordDataDic& dic() { return eMornaWordDataDic::sharedInstance(); }

// A folder of its own per test, removed afterwards; the dictionary is unloaded.
class WordDataDic : public ::testing::Test {
protected:
    void SetUp() override {
        // initRes keeps a dictionary that is already loaded, so without this a test could go on
        // reading the words of an earlier one.
        dic().unInitRes();
        std::string pattern = (fs::temp_directory_path() / "yk_word_data_XXXXXX").string();
        // mkdtemp writes the real name over the six X characters in place, so it needs the
        // string's own buffer, and pattern holds the folder's name afterwards.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_dir = pattern;
    }
    void TearDown() override {
        dic().unInitRes();
        fs::remove_all(m_dir);
    }
    // Returns the folder and not the file, because initRes is given a folder and finds
    // word_data.dat in it.
    std::string write(const std::string& bytes) {
        yk_test::write_file(m_dir / "word_data.dat", bytes);
        return m_dir.string();
    }
    // Gives the result of initRes, 1 for loaded and 0 for refused, and on request what it printed.
    // GoogleTest allows one stdout capture at a time, so this must not be called while a test has
    // its own capture open.
    int load(const std::string& bytes, std::string* printed = nullptr) {
        const std::string dir = write(bytes);
        ::testing::internal::CaptureStdout();
        const int r = dic().initRes(dir);
        const std::string out = ::testing::internal::GetCapturedStdout();
        if (printed != nullptr) *printed = out;
        return r;
    }
    fs::path m_dir;
};

// Five prefixes with words of 1, 2, 7 and 8 characters; GBK/3 and GBK/4 codes.
word_data::dictionary small_dictionary() {
    word_data::dictionary d;
    d.pos_names = {"n", "v", "ns"};
    // Each row is text, codes of the first variety, codes of the second, part of speech as an
    // index into pos_names, and frequency. An empty second list means no codes there. The rows are
    // not in the order of the prefix index: 中 stands before 啊, which has index 0.
    d.words = {
        {gbk("中"), {3991}, {}, 0, 500},
        {gbk("中国"), {3991, 1122}, {3991, 1123}, 2, 900},
        {gbk("中间"), {3991, 1361}, {}, 0, 300},
        {gbk("中华人民共和国"), {3991, 1272, 2772, 2072, 1034, 1182, 1122}, {}, 2, 80},
        {gbk("中华人民共和国国"), {3991, 1272, 2772, 2072, 1034, 1182, 1122, 1122}, {}, 2, 8},
        {gbk("啊"), {1}, {}, 0, 10},
        {gbk("啊呀"), {1, 3651}, {}, 1, 20},
        {gbk("座位"), {4164, 3464}, {}, 0, 40},
        {gbk("齄"), {4391}, {}, 0, 1},
        {gbk("亍"), {702}, {}, 0, 1},  // first character of GB2312 row 56 (D8A1)
        {gbk("座"), {4164}, {}, 0, 1},  // last character of row 55 (D7F9)
    };
    // A cell of 0 means no code, just as 0xFFFF does, so only cells set below can be found.
    d.gbk3.assign(kGbk3Cells, 0);
    d.gbk4.assign(kGbk4Cells, 0);
    d.gbk3[0] = 1234;                        // 8140
    // Row 31 of 191 cells, cell 190: 31 * 191 + 190 = 6111, the last cell of the table.
    d.gbk3[(0xA0 - 0x81) * 191 + 0xFE - 0x40] = 0xFFFF;  // A0FE: no code
    d.gbk4[0] = 2345;                        // AA40
    // Row 84 of 97 cells, cell 96: 84 * 97 + 96 = 8244, again the last cell.
    d.gbk4[(0xFE - 0xAA) * 97 + 0xA0 - 0x40] = 4321;     // FEA0
    // 1.5 has an exact binary form, so the test can compare it for equality after the round trip
    // through the file.
    d.default_weight = 1.5;
    return d;
}

// Rows of 94 characters start at B0A1, and row 55 ends five places early, at D7F9. D7F9 is 39 * 94
// + 88 = 3754, while D8A1 is 40 * 94 - 5 = 3755. Text that is not exactly one such character gives
// 0xFFFFFFFF.
TEST(WordDataIndex, PrefixAndTableIndexes) {
    struct {
        // The literal B0A1 plus a is written in two pieces because a hex escape takes in every hex
        // digit that follows, and the letter a is one.
        const char* bytes;
        uint32_t index;
    } prefixes[] = {
        {"\xB0\xA1", 0},         {"\xB0\xA2", 1},         {"\xB0\xFE", 93},         {"\xB1\xA1", 94},
        {"\xD7\xF9", 3754},      {"\xD8\xA1", 3755},      {"\xF7\xFE", 6762},       {"\xD7\xFA", 0xFFFFFFFF},
        {"\xAF\xA1", 0xFFFFFFFF}, {"\xB0\xA0", 0xFFFFFFFF}, {"A", 0xFFFFFFFF},      {"\xB0\xA1" "a", 0xFFFFFFFF},
    };
    for (const auto& p : prefixes) EXPECT_EQ(eMornaWordDataDic::getPrefixIndex(p.bytes), p.index) << p.index;
    // The writer's index agrees with the reader's and walks all 6763 characters.
    for (int i = 0; i < 6763; ++i)
        ASSERT_EQ(eMornaWordDataDic::getPrefixIndex(word_data::prefix_character(i).c_str()), static_cast<uint32_t>(i));
    // GBK/3 has 32 lead bytes, 81 to A0, with 191 trail bytes each, 40 to FE. GBK/4 has 85 lead
    // bytes, AA to FE, with 97 trail bytes each, 40 to A0. Unlike the prefix index, a miss here is
    // -1.
    EXPECT_EQ(eMornaWordDataDic::getGBK3Index("\x81\x40"), 0);
    EXPECT_EQ(eMornaWordDataDic::getGBK3Index("\xA0\xFE"), 32 * 191 - 1);
    EXPECT_EQ(eMornaWordDataDic::getGBK3Index("\xA1\xA1"), -1);
    EXPECT_EQ(eMornaWordDataDic::getGBK4Index("\xAA\x40"), 0);
    EXPECT_EQ(eMornaWordDataDic::getGBK4Index("\xFE\xA0"), 85 * 97 - 1);
    EXPECT_EQ(eMornaWordDataDic::getGBK4Index("\xAA\xA1"), -1);
    // The trail range comes before the lead range in the arguments. A row has 4F - 40 + 1 = 16
    // cells, lead 82 is row 1 and trail 42 is cell 2, which gives 18.
    EXPECT_EQ(eMornaWordDataDic::getRangeIndexForSyl("\x82\x42", 0x40, 0x4F, 0x81, 0x82), 16 + 2);
}

TEST_F(WordDataDic, FindsWordsOfEveryLength) {
    ASSERT_EQ(load(word_data::write_word_data(small_dictionary())), 1);
    EXPECT_TRUE(dic().isLoaded());
    EXPECT_EQ(dic().header().prefix_count, 6763u);
    EXPECT_EQ(dic().header().total_frequency, 1861u);  // sum of the frequencies
    EXPECT_EQ(dic().header().default_weight, 1.5);
    auto item = dic().searchByPrefix(gbk("中").c_str());
    ASSERT_NE(item, nullptr);
    auto info = item->searchWordInfo(gbk("中国").c_str());
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->length, 2);
    EXPECT_EQ(info->codes[0], 3991);
    EXPECT_EQ(info->codes[1], 1122);
    // codes has two halves of eight slots, one for each variety, and slots past the word's end are
    // zero. The second variety of 中国 therefore starts at 8, not at 2.
    EXPECT_EQ(info->codes[2], 0);
    EXPECT_EQ(info->codes[8], 3991);
    EXPECT_EQ(info->codes[9], 1123);
    EXPECT_EQ(info->pos, 2);
    EXPECT_EQ(static_cast<uint32_t>(info->frequency), 900u);
    // The record holds only the position of the name: 2 is the third entry of pos_names.
    EXPECT_EQ(dic().getPosByIndex(info->pos), "ns");

    struct {
        std::string word;
        // The length is the byte count halved and rounded down, so 3 bytes search as one character
        // and 1 byte as none. 中华 is not found although longer words start with it, because a word
        // must match in full.
        int length;  // 0: not found
        uint32_t frequency;
    } cases[] = {
        {gbk("中"), 1, 500},
        {gbk("中间"), 2, 300},
        {gbk("中华人民共和国"), 7, 80},
        {gbk("中华人民共和国国"), 8, 8},
        {gbk("中华人民共和国国国"), 0, 0},  // 9 characters
        {gbk("中华"), 0, 0},
        {gbk("中") + "a", 1, 500},           // 3 bytes read as 1 character
        {"\xD6", 0, 0},                        // 1 byte
        {"", 0, 0},
    };
    for (const auto& c : cases) {
        // The item of 中 is used for all cases, so it is the second step alone that finds or
        // refuses them.
        auto found = item->searchWordInfo(c.word.c_str());
        EXPECT_EQ(found != nullptr, c.length != 0) << c.word.size();
        if (found) {
            EXPECT_EQ(found->length, c.length);
            EXPECT_EQ(static_cast<uint32_t>(found->frequency), c.frequency);
        }
    }
    // The characters on both sides of the row 55/56 boundary are their own prefixes.
    auto before = dic().searchByPrefix("\xD7\xF9");
    auto after = dic().searchByPrefix("\xD8\xA1");
    ASSERT_TRUE(before && after);
    EXPECT_EQ(before->searchWordInfo("\xD7\xF9")->codes[0], 4164);
    EXPECT_EQ(after->searchWordInfo("\xD8\xA1")->codes[0], 702);
    // One-character words compare no bytes: any character gets the item's own entry.
    EXPECT_EQ(before->searchWordInfo("\xD8\xA1")->codes[0], 4164);
}

// An item built from bytes laid out by hand: 中 (1 character), 中国 and 中间 (2, sorted by
// their second character, B9FA before BCE4), entries of 9 and 15 bytes.
TEST(WordDataPrefixItem, SearchesBytesLaidOutByHand) {
    std::vector<uint8_t> data;
    // Writes the lowest byte first. The multiplication binds tighter than the shift, so byte i is
    // value >> (8 * i).
    auto put = [&](uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) data.push_back(static_cast<uint8_t>(value >> 8 * i));
    };
    // The word without its first character, both varieties' codes, part of speech, frequency.
    auto entry = [&](const std::string& rest, std::vector<uint16_t> codes, uint8_t pos,
                     uint32_t frequency) {
        data.insert(data.end(), rest.begin(), rest.end());
        for (uint16_t code : codes) put(code, 2);
        put(pos, 1);
        put(frequency, 4);
    };
    entry("", {3991, 3992}, 0, 500);                      // 中
    entry("\xB9\xFA", {3991, 1122, 3991, 1123}, 2, 900);  // 中国
    entry("\xBC\xE4", {3991, 1361, 0, 0}, 1, 300);        // 中间
    // The braces zero the counts of the lengths not set below, which is why the three-character
    // 中国人 is not found.
    EMORNA_WORDPOSINDEX h{};
    h.counts[0] = 1;
    h.counts[1] = 2;
    // One-character words start at 0 and have no entry in starts, so starts[0] belongs to the
    // two-character words while their count is counts[1]. They begin after the single 9-byte
    // entry.
    h.starts[0] = 9;
    // 9 + 2 * 15 = 39 bytes.
    h.data_size = 39;
    ASSERT_EQ(data.size(), 39u);

    auto item = DOZUvodure::eMornaWordDataDicPrefixItem::createPrefixItem(data, h);
    ASSERT_NE(item, nullptr);
    struct {
        std::string word;
        std::vector<uint16_t> codes;  // all 16; empty: not found
        uint8_t pos;
        uint32_t frequency;
    } cases[] = {
        {gbk("中"), {3991, 0, 0, 0, 0, 0, 0, 0, 3992, 0, 0, 0, 0, 0, 0, 0}, 0, 500},
        {gbk("中国"), {3991, 1122, 0, 0, 0, 0, 0, 0, 3991, 1123, 0, 0, 0, 0, 0, 0}, 2, 900},
        {gbk("中间"), {3991, 1361, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 1, 300},
        {gbk("中华"), {}, 0, 0},
        {gbk("中国人"), {}, 0, 0},
    };
    for (const auto& c : cases) {
        const auto info = item->searchWordInfo(c.word.c_str());
        ASSERT_EQ(info != nullptr, !c.codes.empty()) << c.word.size();
        if (!info) continue;
        // All 16 slots are compared, which also proves that the unused ones were filled with
        // zeros.
        EXPECT_EQ(std::vector<uint16_t>(info->codes, info->codes + 16), c.codes);
        EXPECT_EQ(info->pos, c.pos);
        EXPECT_EQ(static_cast<uint32_t>(info->frequency), c.frequency);
        EXPECT_EQ(info->length, c.word.size() / 2);
    }
    // Arrays that do not fit the data are refused.
    EXPECT_EQ(DOZUvodure::eMornaWordDataDicPrefixItem::createPrefixItem(
                  std::vector<uint8_t>(data.begin(), data.end() - 1), h),
              nullptr);
    // Three two-character words would end at 9 + 3 * 15 = 54, beyond the 39 bytes there are.
    EMORNA_WORDPOSINDEX three = h;
    three.counts[1] = 3;
    EXPECT_EQ(DOZUvodure::eMornaWordDataDicPrefixItem::createPrefixItem(data, three), nullptr);
}

// An item found before unInitRes still reads the dictionary it came from, also after
// another one has been loaded in its place.
TEST_F(WordDataDic, ItemsOutliveTheirDictionary) {
    ASSERT_EQ(load(word_data::write_word_data(small_dictionary())), 1);
    const std::string zhong = gbk("中"), zhongguo = gbk("中国");
    auto item = dic().searchByPrefix(zhong.c_str());
    ASSERT_NE(item, nullptr);
    dic().unInitRes();
    word_data::dictionary other = small_dictionary();
    // The word is changed by its position in the list, so this guards against a reordered
    // small_dictionary.
    ASSERT_EQ(other.words[1].text, zhongguo);
    other.words[1].codes0 = {3992, 1124};
    other.words[1].frequency = 7;
    ASSERT_EQ(load(word_data::write_word_data(other)), 1);

    // The text is the same in both dictionaries, so only the codes and the frequency, 900 against
    // 7, tell which one an item reads.
    auto old_info = item->searchWordInfo(zhongguo.c_str());
    ASSERT_NE(old_info, nullptr);
    EXPECT_EQ(old_info->codes[0], 3991);
    EXPECT_EQ(old_info->codes[1], 1122);
    EXPECT_EQ(static_cast<uint32_t>(old_info->frequency), 900u);
    auto fresh = dic().searchByPrefix(zhong.c_str());
    ASSERT_NE(fresh, nullptr);
    auto new_info = fresh->searchWordInfo(zhongguo.c_str());
    ASSERT_NE(new_info, nullptr);
    EXPECT_EQ(new_info->codes[0], 3992);
    EXPECT_EQ(new_info->codes[1], 1124);
    EXPECT_EQ(static_cast<uint32_t>(new_info->frequency), 7u);

    // With the second dictionary gone too, the first item must still reach its data, here the last
    // word length, whose eighth code fills slot 7.
    dic().unInitRes();
    auto longest = item->searchWordInfo(gbk("中华人民共和国国").c_str());
    ASSERT_NE(longest, nullptr);
    EXPECT_EQ(static_cast<uint32_t>(longest->frequency), 8u);
    EXPECT_EQ(longest->codes[7], 1122);
}

TEST_F(WordDataDic, SearchFailuresPrintTheirMessage) {
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(dic().searchByPrefix(gbk("中").c_str()), nullptr);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "searchByPrefix fail: not inited\n");

    ASSERT_EQ(load(word_data::write_word_data(small_dictionary())), 1);
    // The input is GBK but the message shows it in UTF-8, and D7FA, which has no character, shows
    // as nothing. The missing index 0xFFFFFFFF is printed as -1, and readSize is the prefix count
    // of the file.
    struct {
        std::string text;
        std::string message;
    } cases[] = {
        {"A", "searchByPrefix fail: can't find index for string:A, index=-1, readSize=6763\n"},
        {gbk("中国"), "searchByPrefix fail: can't find index for string:中国, index=-1, readSize=6763\n"},
        {"\xD7\xFA", "searchByPrefix fail: can't find index for string:, index=-1, readSize=6763\n"},
    };
    for (const auto& c : cases) {
        ::testing::internal::CaptureStdout();
        EXPECT_EQ(dic().searchByPrefix(c.text.c_str()), nullptr);
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), c.message);
    }
}

TEST_F(WordDataDic, PrefixIndexBeyondTheFilesPrefixes) {
    word_data::dictionary d = small_dictionary();
    // Indexes 0 to 3754 remain, so D7F9 is the last prefix with an item. D8A1 still gets its
    // index, 3755, and the message shows that number instead of -1, which tells a short file from
    // a bad character.
    d.prefix_count = 3755;  // rows up to 55 only
    ASSERT_EQ(load(word_data::write_word_data(d)), 1);
    EXPECT_NE(dic().searchByPrefix("\xD7\xF9"), nullptr);
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(dic().searchByPrefix("\xD8\xA1"), nullptr);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "searchByPrefix fail: can't find index for string:亍, index=3755, readSize=3755\n");
}

TEST_F(WordDataDic, Gbk34CodesAndPartOfSpeechNames) {
    ASSERT_EQ(load(word_data::write_word_data(small_dictionary())), 1);
    struct {
        const char* character;
        bool found;
        uint16_t code;
    } cases[] = {
        {"\x81\x40", true, 1234}, {"\xAA\x40", true, 2345}, {"\xFE\xA0", true, 4321},
        {"\xA0\xFE", false, 0},    // 0xFFFF
        {"\x81\x41", false, 0},    // 0
        {"\xAA\xA1", false, 0},    // GBK/4 trail A1
        {"\xB0\xA1", false, 0},    // GB2312
        {"\x81\x40" "a", false, 0}, {"\x81", false, 0},
    };
    for (const auto& c : cases) {
        EMORNA_GBK34_INFO info;
        EXPECT_EQ(dic().findGBK34Pinyin(c.character, info), c.found) << std::strlen(c.character);
        // The code is checked only on success; after a failed search the return value is what
        // counts.
        if (c.found) {
            EXPECT_EQ(info.code, c.code);
        }
    }
    EXPECT_EQ(dic().getPosIndex("v"), 1);
    EXPECT_EQ(dic().getPosIndex("ns"), 2);
    EXPECT_EQ(dic().getPosIndex("x"), -1);
    EXPECT_EQ(dic().getPosByIndex(0), "n");
    // With three names, 3 is the first index past the end. Both ends of the range give an empty
    // name.
    EXPECT_EQ(dic().getPosByIndex(3), "");
    EXPECT_EQ(dic().getPosByIndex(-1), "");
    // Unloading takes the names and the GBK tables along with the words, so searches that worked
    // above now fail.
    dic().unInitRes();
    EXPECT_FALSE(dic().isLoaded());
    EXPECT_EQ(dic().getPosIndex("v"), -1);
    EMORNA_GBK34_INFO info;
    EXPECT_FALSE(dic().findGBK34Pinyin("\x81\x40", info));
}

// Random dictionaries against a plain map: every word is found with its record, and
// words that are not in it are not.
TEST_F(WordDataDic, RandomDictionariesMatchAPlainMap) {
    // A fixed seed gives the same dictionaries on each run, so a failure can be repeated.
    std::mt19937 random(20261213);
    for (int round = 0; round < 3; ++round) {
        // Needed in each round, since otherwise the next load would keep the dictionary of the
        // round before.
        dic().unInitRes();
        word_data::dictionary d;
        d.pos_names = {"n", "v", "a", "d"};
        std::map<std::string, word_data::word> expected;
        std::vector<int> prefixes;
        // At most 12 first characters for 600 words put about 50 on each, so an item has several
        // words of one length to search among. A number drawn twice only makes the groups larger.
        for (int i = 0; i < 12; ++i) prefixes.push_back(static_cast<int>(random() % 6763));
        auto random_char = [&] { return word_data::prefix_character(static_cast<int>(random() % 6763)); };
        for (int i = 0; i < 600; ++i) {
            word_data::word w;
            const int chars = 1 + static_cast<int>(random() % 8);
            w.text = word_data::prefix_character(prefixes[random() % prefixes.size()]);
            for (int c = 1; c < chars; ++c) w.text += random_char();
            for (int c = 0; c < chars; ++c) {
                w.codes0.push_back(static_cast<uint16_t>(random() % 4600));
                w.codes1.push_back(static_cast<uint16_t>(random() % 4600));
            }
            w.pos = static_cast<uint8_t>(random() % 4);
            // Uses all 32 bits, so values with the top bit set are covered; the comparison below
            // casts to unsigned for them.
            w.frequency = static_cast<uint32_t>(random());
            // Short words are often drawn twice. Only the first record of a text goes into the
            // dictionary, so that file and map agree on it.
            if (expected.emplace(w.text, w).second) d.words.push_back(w);
        }
        ASSERT_EQ(load(word_data::write_word_data(d)), 1);
        for (const auto& [text, w] : expected) {
            // Two bytes are the first character, the only text that searchByPrefix accepts.
            auto item = dic().searchByPrefix(text.substr(0, 2).c_str());
            ASSERT_NE(item, nullptr);
            auto info = item->searchWordInfo(text.c_str());
            ASSERT_NE(info, nullptr) << text.size();
            const size_t chars = text.size() / 2;
            ASSERT_EQ(info->length, chars);
            for (size_t c = 0; c < 8; ++c) {
                ASSERT_EQ(info->codes[c], c < chars ? w.codes0[c] : 0);
                ASSERT_EQ(info->codes[8 + c], c < chars ? w.codes1[c] : 0);
            }
            ASSERT_EQ(info->pos, w.pos);
            ASSERT_EQ(static_cast<uint32_t>(info->frequency), w.frequency);
            // A longer word with the same start is absent unless the map has it.
            const std::string longer = text + random_char();
            // An eight-character word grows to 18 bytes here, more than the 16 that a stored word
            // can have, so it must not be found.
            ASSERT_EQ(item->searchWordInfo(longer.c_str()) != nullptr, expected.count(longer) == 1 && longer.size() <= 16);
        }
    }
}

TEST_F(WordDataDic, SearchesOnSeveralThreads) {
    ASSERT_EQ(load(word_data::write_word_data(small_dictionary())), 1);
    const std::string zhong = gbk("中"), word = gbk("中华人民共和国");
    std::vector<std::thread> threads;
    // Each thread counts in its own element and the vector does not grow, so no lock is needed;
    // the counts are read after the joins.
    std::vector<int> found(4, 0);
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 500; ++i) {
                auto item = dic().searchByPrefix(zhong.c_str());
                if (item && item->searchWordInfo(word.c_str())) ++found[t];
            }
        });
    for (auto& th : threads) th.join();
    for (int f : found) EXPECT_EQ(f, 500);
}

TEST_F(WordDataDic, MissingFileFails) {
    std::string printed;
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(dic().initRes((m_dir / "nowhere").string()), 0);
    // A missing file gives only the general line, without the reason that a damaged file gets
    // before it.
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "eMornaWordDataDic initRes failed!\n");
    EXPECT_FALSE(dic().isLoaded());
}

// Damaged files: each fails to load with the reason named, and leaves the dictionary
// unloaded. Offsets come from the writer's layout: header, names (3 bytes each), prefix
// offset table, items (48-byte header + data), GBK/3, GBK/4.
TEST_F(WordDataDic, DamagedFilesAreRefused) {
    word_data::dictionary d = small_dictionary();
    d.prefix_count = 40;  // 啊 (B0A1) is prefix 0 and has words of 1 and 2 characters
    const std::string good = word_data::write_word_data(d);
    // The first header field is the offset of the prefix table, and the table's first entry is the
    // offset of item 0. The table starts at 56 + 9 = 65, which is not aligned for a 32-bit read,
    // hence memcpy.
    uint32_t prefix_table, item0;
    std::memcpy(&prefix_table, &good[0], 4);
    std::memcpy(&item0, &good[prefix_table], 4);
    ASSERT_EQ(prefix_table, 56u + 3 * 3);
    const uint32_t size = static_cast<uint32_t>(good.size());
    // For the word counts, which are 16 bits wide. An item header has eight of them, then seven
    // 32-bit starts from byte 16 and the data size at byte 44.
    auto patched16 = [&](size_t at, uint16_t v) {
        std::string copy = good;
        std::memcpy(&copy[at], &v, 2);
        return copy;
    };
    struct {
        const char* name;
        // Several values sit just past a limit or would wrap in 32 bits. An item at size - 47 has
        // one byte too few for its 48-byte header. 0x40000001 prefixes of 4 bytes come to
        // 0x100000004, which cut to 32 bits is 4 and would seem to fit.
        std::string bytes;
        const char* reason;
    } cases[] = {
        {"shorter than the header", good.substr(0, 40), "file shorter than its header"},
        {"empty", "", "file shorter than its header"},
        {"prefix table offset", yk_test::patched_u32(good, 0, size - 8), "prefix offset table outside the file"},
        {"prefix count", yk_test::patched_u32(good, 4, 0x40000001), "prefix offset table outside the file"},
        {"names offset", yk_test::patched_u32(good, 16, size), "part-of-speech table outside the file"},
        {"name count", yk_test::patched_u32(good, 20, 0xFFFFFFFF), "part-of-speech table outside the file"},
        {"GBK/3 offset", yk_test::patched_u32(good, 24, size - 100), "GBK/3 or GBK/4 table outside the file"},
        {"GBK/4 offset", yk_test::patched_u32(good, 32, 0xFFFFFFF0), "GBK/3 or GBK/4 table outside the file"},
        {"item offset", yk_test::patched_u32(good, prefix_table + 4, size - 47), "prefix item 1 outside the file"},
        {"item data size", yk_test::patched_u32(good, item0 + 44, size), "data of prefix item 0 outside the file"},
        {"word count", patched16(item0 + 2, 0xFFFF), "words of 2 characters of prefix item 0 outside its data"},
        {"word start", yk_test::patched_u32(good, item0 + 16 + 4 * 6, 0xFFFFFFFF),
         "words of 8 characters of prefix item 0 outside its data"},
        {"name not terminated", [&] {
             std::string copy = good;
             // Fills all three bytes of the first name, so no zero ends it. The length stays the
             // same, which keeps the other offsets valid.
             copy.replace(56, 3, "abc");
             return copy;
         }(), "part-of-speech name 0 is not terminated"},
    };
    for (const auto& c : cases) {
        std::string printed;
        // If a refused file left the dictionary loaded, the next case would return 1 without
        // reading its own file.
        EXPECT_EQ(load(c.bytes, &printed), 0) << c.name;
        EXPECT_EQ(printed, "eMornaWordDataDic: damaged word_data.dat: " + std::string(c.reason) +
                               "\neMornaWordDataDic initRes failed!\n")
            << c.name;
        EXPECT_FALSE(dic().isLoaded()) << c.name;
    }
    // The undamaged file loads, and a second initRes keeps it.
    EXPECT_EQ(load(good), 1);
    // The same empty file was refused above. It gives 1 here because a loaded dictionary is kept
    // without looking at the file, and the 40 prefixes show that the old data is still there.
    EXPECT_EQ(load(""), 1);
    EXPECT_EQ(dic().header().prefix_count, 40u);
}

}  // namespace

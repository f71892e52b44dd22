/*
 * Checks the lookup of Chinese words and their pinyin codes in binary lexicon data built by hand,
 * so every expected number can be traced to a byte. Block tests pass bytes straight to
 * ReadLexiconBlock and then search the parsed block through LexiconWordProp, whose answer depends
 * on the variety set in the handle. File tests write a temporary file instead, because the
 * part-of-speech table and the rare-character readings are read through a FILE at fixed offsets.
 * Damaged or short data has to be refused rather than read.
 */
#include "g2p/chinese/lexicon_chs.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/iconv_text.h"

namespace {

using yk_test::gbk;

// Low byte first, the order GetPostionInBinFile reads back.
void put16(std::string& s, uint16_t v) {
    s += static_cast<char>(v & 0xFF);
    s += static_cast<char>(v >> 8);
}

// A block laid out by hand: 中 (one character), then 中国 twice and 中间 (two characters).
std::string tiny_block() {
    // The header is 32 bytes: 16 zeros, then eight 16-bit values. Offsets count from the end of
    // the header. The entry of 中 takes 2+2+1+2 = 7 bytes, so longer words start at 7; each
    // two-character entry takes 2+8+1+2 = 13 bytes, and 7 + 3*13 = 46.
    std::string b(16, '\0');
    for (uint16_t v : {7, 0, 0, 0, 0, 0, 0, 46}) put16(b, v);  // 2..8 characters start at 7; size 46
    put16(b, 3991);  // 中: variety 0, variety 1, pos, frequency
    put16(b, 3992);
    b += '\x01';
    put16(b, 50);
    // Only the second character is stored, since the block belongs to the first one. Codes come as
    // both characters of variety 0, then both of variety 1; zeros mean the variety has no reading.
    auto two = [&b](const std::string& rest, uint16_t a0, uint16_t b0, uint16_t a1, uint16_t b1, char pos,
                    uint16_t freq) {
        b += rest;
        put16(b, a0);
        put16(b, b0);
        put16(b, a1);
        put16(b, b1);
        b += pos;
        put16(b, freq);
    };
    two(gbk("国"), 3991, 1122, 0, 0, '\x02', 900);
    two(gbk("国"), 3994, 1122, 0, 0, '\x03', 5);
    two(gbk("间"), 3991, 1361, 3991, 1361, '\x02', 300);
    return b;
}

TLEXICONBLOCK load(const std::string& bytes) {
    TLEXICONBLOCK block{};
    EXPECT_TRUE(ReadLexiconBlock(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), block));
    return block;
}

// Rows have 94 places, but row 55 ends at 89, so later rows shift down by 5: D8A1 gives 40*94 + 1
// - 5 = 3756. Index 0 means the character is outside the table.
TEST(LexiconChs, CharacterIndexes) {
    EXPECT_EQ(GetIndex(0xB0, 0xA1), 1);     // 啊
    EXPECT_EQ(GetIndex(0xD7, 0xF9), 3755);  // 座, last of row 55 (89 characters)
    EXPECT_EQ(GetIndex(0xD8, 0xA1), 3756);  // 亍 follows it directly
    EXPECT_EQ(GetIndex(0xF7, 0xFE), 6763);
    EXPECT_EQ(GetIndex(0xAF, 0xA1), 0);
    EXPECT_EQ(GetIndex(0xB0, 0x9F), 0);
    const uint8_t two[] = {0x34, 0x12};
    EXPECT_EQ(GetPostionInBinFile(two), 0x1234);
    EXPECT_EQ(getOffsetGBK3(), 1171815);
}

TEST(LexiconChs, BlockWords) {
    const TLEXICONBLOCK block = load(tiny_block());
    EXPECT_EQ(block.size, 46);
    EXPECT_EQ(block.starts[1], 7);
    EXPECT_EQ(block.starts[2], 46);
    TTEXTHANDLECHS* handle = TextInitialCHS(nullptr, 0);
    std::vector<TWORDPROP> props;
    // A value no lookup gives, so the checks below prove that count is written, also on failure.
    int count = -5;

    // Entries of one word come back in block order, here frequency 900 before 5.
    ASSERT_EQ(LexiconWordProp(handle, gbk("中国").c_str(), props, count, block), 1);
    ASSERT_EQ(count, 2);  // both entries of the word
    EXPECT_EQ(props[0].codes[0][0], 3991);
    EXPECT_EQ(props[0].codes[0][1], 1122);
    EXPECT_EQ(props[0].pos, 2);
    EXPECT_EQ(uint16_t{props[0].frequency}, 900);
    EXPECT_EQ(props[1].codes[0][0], 3994);

    ASSERT_EQ(LexiconWordProp(handle, gbk("中间").c_str(), props, count, block), 1);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(props[0].codes[0][1], 1361);
    ASSERT_EQ(LexiconWordProp(handle, gbk("中").c_str(), props, count, block), 1);
    EXPECT_EQ(props[0].codes[1][0], 3992);
    EXPECT_EQ(LexiconWordProp(handle, gbk("中华").c_str(), props, count, block), -1);
    EXPECT_EQ(count, 0);

    handle->variety = 1;  // 中国 has no code of variety 1
    EXPECT_EQ(LexiconWordProp(handle, gbk("中国").c_str(), props, count, block), -1);
    EXPECT_EQ(LexiconWordProp(handle, gbk("中间").c_str(), props, count, block), 1);
    // No words of three characters, and GB2312 characters have no rare-character reading.
    EXPECT_EQ(LexiconWordProp(handle, gbk("中华人").c_str(), props, count, block), -1);
    EXPECT_EQ(LexiconWordProp(handle, "", props, count, block), -1);
    TextFreeCHS(handle);
}

TEST(LexiconChs, DamagedBlocksAreRefused) {
    TLEXICONBLOCK block{};
    std::string b = tiny_block();
    EXPECT_FALSE(ReadLexiconBlock(reinterpret_cast<const uint8_t*>(b.data()), 20, block));
    EXPECT_FALSE(ReadLexiconBlock(reinterpret_cast<const uint8_t*>(b.data()), b.size() - 1, block));
    std::string backwards = b;
    // Byte 16 is the low byte of the first offset, so 7 becomes 50 while the size stays 46.
    backwards[16] = 50;  // words of 2 characters start past the end
    EXPECT_FALSE(ReadLexiconBlock(reinterpret_cast<const uint8_t*>(backwards.data()), backwards.size(), block));
    TLEXICONITEM item;
    const std::vector<uint8_t> data(10, 0);
    EXPECT_EQ(ReadLexiconItems(item, 0xD6, 0xD0, data, 0, 0), 7);
    // An item of 7 bytes from offset 4 would end at 11, past the 10 bytes of data.
    EXPECT_EQ(ReadLexiconItems(item, 0xD6, 0xD0, data, 4, 0), -1);
    EXPECT_EQ(ReadLexiconItems(item, 0xD6, 0xD0, data, 0, 8), -1);
}

class LexiconFile : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the X characters in place, so it needs a writable string, and dir is
        // set only afterwards.
        std::string pattern = (std::filesystem::temp_directory_path() / "yk_lexicon_XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    // Each call overwrites the same lex.bin; the caller closes the returned file.
    FILE* open(const std::string& bytes) {
        yk_test::write_file(dir / "lex.bin", bytes);
        return std::fopen((dir / "lex.bin").c_str(), "rb");
    }
    std::filesystem::path dir;
};

TEST_F(LexiconFile, PartsOfSpeech) {
    std::string bytes(100, '\0');
    // Names take three bytes with their zero and the letters repeat after 26: index 29 gives 29 %
    // 26 = 3, so "dx". "ax" stands at 0 and again at 26, and the search must return the first.
    for (int i = 0; i < kLexiconPosCount; ++i) bytes += std::string{static_cast<char>('a' + i % 26), 'x', '\0'};
    FILE* f = open(bytes);
    ASSERT_NE(f, nullptr);
    TLEXICON* lex = LexiconInitial(f, 100);
    ASSERT_NE(lex, nullptr);
    char name[3];
    EXPECT_EQ(LexiconGetPOSString(lex, 0, name), 1);
    EXPECT_STREQ(name, "ax");
    EXPECT_EQ(LexiconGetPOSString(lex, 29, name), 1);
    EXPECT_STREQ(name, "dx");
    EXPECT_EQ(LexiconGetPOSString(lex, 30, name), 0);
    EXPECT_EQ(LexiconGetPOSIdx(lex, "ax"), 0);
    LexiconFree(lex);
    EXPECT_EQ(LexiconInitial(f, 0), nullptr);
    EXPECT_EQ(LexiconInitial(f, 120), nullptr);  // short read
    EXPECT_EQ(LexiconInitial(nullptr, 100), nullptr);
    std::fclose(f);
}

TEST_F(LexiconFile, RareCharacterReadings) {
    // GBK/3 table at 1171815: n = 10, index words w[0..9], readings from w[10].
    std::string bytes(kLexiconGbk3Offset, '\0');
    // The length is given because the zero bytes would otherwise end the string.
    bytes += std::string("\x0a\x00\x00\x00", 4);
    for (uint16_t w : {0, 1, 1, 2, 2, 2, 2, 2, 2, 5}) put16(bytes, w);
    put16(bytes, 1234);  // reading of 8140 (index 0: w[0] = 0 .. w[1] = 1)
    put16(bytes, 4321);  // reading of 8142 (index 2: w[2] = 1 .. w[3] = 2)
    FILE* f = open(bytes);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(getGBKPinyin(f, getOffsetGBK3(), 0x81, 0xA0, 0x40, 0xFE, "\x81\x40"), 1234);
    EXPECT_EQ(getGBKPinyin(f, getOffsetGBK3(), 0x81, 0xA0, 0x40, 0xFE, "\x81\x41"), -1);  // w[1] = w[2]
    EXPECT_EQ(getGBKPinyin(f, getOffsetGBK3(), 0x81, 0xA0, 0x40, 0xFE, "\x81\x42"), 4321);
    EXPECT_EQ(getGBKPinyin(f, getOffsetGBK3(), 0x81, 0xA0, 0x40, 0xFE, "\xB0\xA1"), -1);  // outside the range
    EXPECT_EQ(getGBKPinyin(f, getOffsetGBK3(), 0x81, 0xA0, 0x40, 0xFE, "\x90\x90"), -1);  // past the table
    // The offset follows from the two counts alone: this file ends after two readings, before the
    // computed place.
    EXPECT_EQ(getOffsetGBK4(f), 1171819 + 2 * (10 + 5));  // m = w[9] = 5

    TTEXTHANDLECHS* handle = TextInitialCHS(nullptr, 0);
    // A header of zeros is a valid block without words, so the readings below can come only from
    // the file.
    const TLEXICONBLOCK empty = load(std::string(32, '\0'));
    std::vector<TWORDPROP> props;
    int count = 0;
    // Each rare character becomes a property of its own, with pos 7 and frequency 0; one without a
    // reading makes the lookup fail.
    ASSERT_EQ(LexiconWordProp(handle, "\x81\x40\x81\x42", props, count, empty, f), 1);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(props[0].codes[0][0], 1234);
    EXPECT_EQ(props[1].codes[0][0], 4321);
    EXPECT_EQ(props[0].pos, 7);
    EXPECT_EQ(uint16_t{props[0].frequency}, 0);
    EXPECT_EQ(LexiconWordProp(handle, "\x81\x41", props, count, empty, f), -1);
    TextFreeCHS(handle);
    std::fclose(f);
    EXPECT_EQ(getOffsetGBK4(nullptr), -1);
}

}  // namespace

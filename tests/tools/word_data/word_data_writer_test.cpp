/*
 * Checks the word-data writer by comparing its output for small in-memory dictionaries with bytes
 * assembled by hand. The first test pins the layout: header, name table, offset table, one block
 * per prefix and two trailing tables. The others feed in entries that the writer must refuse and
 * check the numbering of the two-byte prefix characters. No state is shared between tests.
 */
#include "word_data_writer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>

namespace {

// Little-endian bytes, laid out by hand.
std::string le16(uint16_t v) { return {static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)}; }
std::string le32(uint32_t v) { return le16(static_cast<uint16_t>(v & 0xFFFF)) + le16(static_cast<uint16_t>(v >> 16)); }

// Two prefixes (啊 B0A1, 阿 B0A2), one name; 啊 has a 1- and two 2-character words.
TEST(WordDataWriter, LaysOutTheFileByteForByte) {
    word_data::dictionary d;
    d.prefix_count = 2;
    d.pos_names = {"n"};
    d.words = {
        {"\xB0\xA1\xD1\xBD", {1, 3651}, {2, 3652}, 0, 7},  // 啊呀
        {"\xB0\xA1", {1}, {}, 0, 5},                       // 啊
        {"\xB0\xA1\xB0\xA1", {1, 1}, {}, 0, 3},            // 啊啊 sorts before 啊呀
        {"\xB0\xA1", {9}, {}, 0, 99},                      // same text again: ignored
    };
    d.default_weight = 0.5;
    const std::string bytes = word_data::write_word_data(d);

    // Each offset is the end of the section before it: twelve 4-byte fields and an 8-byte double
    // make 56, one 3-byte name slot brings 59, and two 4-byte offsets bring 67.
    const uint32_t names = 56, table = 59, item0 = 67;
    // item 0: 48-byte header + one 1-char entry (9 bytes) + two 2-char entries (15 bytes each)
    const uint32_t item1 = item0 + 48 + 9 + 30, gbk3 = item1 + 48, gbk4 = gbk3 + 32 * 191 * 2;
    std::string header = le32(table) + le32(2) + le32(0) + le32(0) + le32(names) + le32(1) + le32(gbk3) + le32(0) +
                         le32(gbk4) + le32(0) + le32(15) + le32(0);
    const double weight = 0.5;
    header.append(reinterpret_cast<const char*>(&weight), 8);
    ASSERT_EQ(bytes.size(), gbk4 + 85 * 97 * 2u);
    EXPECT_EQ(bytes.substr(0, 56), header);
    EXPECT_EQ(bytes.substr(names, 3), std::string("n\0\0", 3));
    EXPECT_EQ(bytes.substr(table, 8), le32(item0) + le32(item1));
    std::string item = le16(1) + le16(2) + std::string(12, '\0');            // counts
    // The 1-character entry fills bytes 0 to 8, so the 2-character group starts at 9; that group
    // takes 30 bytes, so the empty longer groups all start at 39.
    item += le32(9) + le32(39) + le32(39) + le32(39) + le32(39) + le32(39) + le32(39);  // starts
    item += le32(39);                                                        // data size
    // With an empty second list the codes of the first are written again, hence 1 twice.
    item += le16(1) + le16(1) + std::string(1, '\0') + le32(5);              // 啊
    // Only the characters after the prefix are stored, so a 2-character word keeps two bytes of
    // text. The whole first list precedes the second, as the next entry shows with 1, 3651, 2,
    // 3652.
    item += "\xB0\xA1" + le16(1) + le16(1) + le16(1) + le16(1) + std::string(1, '\0') + le32(3);          // 啊啊
    item += "\xD1\xBD" + le16(1) + le16(3651) + le16(2) + le16(3652) + std::string(1, '\0') + le32(7);    // 啊呀
    EXPECT_EQ(bytes.substr(item0, item.size()), item);
    EXPECT_EQ(bytes.substr(item1, 48), std::string(16, '\0') + std::string(28, '\0') + le32(0));
    EXPECT_EQ(bytes.substr(gbk3), std::string((32 * 191 + 85 * 97) * 2, '\0'));
}

TEST(WordDataWriter, RefusesWordsOutsideTheFormat) {
    // The first literal is split in two because the letter a is a hex digit and would otherwise be
    // read as part of the \xA1 escape.
    struct {
        const char* name;
        word_data::word w;
        const char* message;
    } cases[] = {
        {"odd length", {"\xB0\xA1" "a", {1}, {}, 0, 1}, "word of 3 bytes"},
        {"nine characters", {std::string(18, '\xB0'), std::vector<uint16_t>(9, 1), {}, 0, 1}, "word of 18 bytes"},
        {"ASCII", {"ab", {1}, {}, 0, 1}, "word is not two-byte GBK: ab"},
        {"GBK/3 first character", {"\x81\x40", {1}, {}, 0, 1}, "first character outside GB2312 levels 1 and 2"},
        {"codes", {"\xB0\xA1\xB0\xA1", {1}, {}, 0, 1}, "one syllable code per character needed"},
        {"part of speech", {"\xB0\xA1", {1}, {}, 5, 1}, "part-of-speech index outside the table"},
    };
    for (const auto& c : cases) {
        word_data::dictionary d;
        d.pos_names = {"n"};
        d.words = {c.w};
        try {
            word_data::write_word_data(d);
            ADD_FAILURE() << c.name << " was written";
        } catch (const std::invalid_argument& e) {
            EXPECT_EQ(std::string(e.what()).rfind(c.message, 0), 0u) << c.name << ": " << e.what();
        }
    }
    word_data::dictionary d;
    d.pos_names = {"abc"};
    EXPECT_THROW(word_data::write_word_data(d), std::invalid_argument);
}

TEST(WordDataWriter, PrefixCharacters) {
    EXPECT_EQ(word_data::prefix_character(0), "\xB0\xA1");
    EXPECT_EQ(word_data::prefix_character(3754), "\xD7\xF9");
    // Row D7 ends at F9: 39 rows of 94 plus 88 give 3754 for D7F9, so 3755 moves on to row D8.
    EXPECT_EQ(word_data::prefix_character(3755), "\xD8\xA1");
    EXPECT_EQ(word_data::prefix_character(6762), "\xF7\xFE");
    EXPECT_THROW(word_data::prefix_character(6763), std::invalid_argument);
    EXPECT_EQ(word_data::prefix_index(0xD7, 0xFA), -1);
}

}  // namespace

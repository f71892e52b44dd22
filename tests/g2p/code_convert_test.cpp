/*
 * Checks the conversion between GBK and UTF-8, the change of traditional into simplified text, and
 * the folding of case, width and traditional forms. The first part is compared with iconv over the
 * whole double-byte range, then with hand-written bytes for broken input. The traditional
 * conversion runs on two table files that the fixture loads from the build directory, so the
 * g2p_data target has to be built first. The table conversions and the normalisers work in place,
 * which is why the tests copy their text into writable buffers.
 */
#include "g2p/code_convert.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/support/iconv_text.h"

namespace {

using yk_test::gbk;
using DOZUvodure::CodeConvertUtf8Cpp;

const std::string kDataDir = std::string(YK_TEST_BINARY_DIR) + "/g2p_data";

std::string to_utf8(const std::string& src) {
    // Twice the input is enough: ASCII stays one byte and a two-byte code grows to at most three.
    // The extra byte is for the NUL.
    std::vector<char> out(2 * src.size() + 1);
    // n carries the room available into the call and the written length, without the NUL, out of
    // it.
    size_t n = out.size();
    // A failure gets a text of its own because an empty result is a valid outcome, as for the lone
    // byte 80 below.
    if (gbk_to_utf8(src.data(), src.size(), out.data(), &n) != 0) return "<fail>";
    EXPECT_EQ(out[n], '\0');
    return std::string(out.data(), n);
}

std::string to_gbk(const std::string& src) {
    // GBK is never longer than the UTF-8 it comes from, so the input size plus the NUL is enough.
    std::vector<char> out(src.size() + 1);
    size_t n = out.size();
    if (utf8_to_gbk(src.data(), src.size(), out.data(), &n) != 0) return "<fail>";
    EXPECT_EQ(out[n], '\0');
    return std::string(out.data(), n);
}

// Every code iconv decodes converts to iconv's UTF-8 and back to itself; the codes it
// leaves undecoded are dropped, except the private-use ones.
TEST(CodeConvert, EveryGbkCodeMatchesIconvBothWays) {
    int decoded = 0, private_use = 0;
    // The two loops cover 126 lead bytes times 191 trail bytes, 24066 codes, including those that
    // GBK does not assign.
    for (unsigned lead = 0x81; lead <= 0xFE; ++lead)
        for (unsigned trail = 0x40; trail <= 0xFE; ++trail) {
            const std::string code{static_cast<char>(lead), static_cast<char>(trail)};
            std::string reference;
            try {
                // iconv_text throws on a code it cannot decode; the reference then stays empty and
                // the code falls into the second branch below.
                reference = yk_test::iconv_text(code, "GBK", "UTF-8");
            } catch (const std::runtime_error&) {
            }
            const std::string mine = to_utf8(code);
            // 7F is no GBK trail byte, so an answer from iconv for it is not used as a reference.
            if (!reference.empty() && trail != 0x7F) {
                ++decoded;
                ASSERT_EQ(mine, reference) << std::hex << lead << trail;
                ASSERT_EQ(to_gbk(mine), code) << std::hex << lead << trail;
            } else if (!mine.empty()) {
                ++private_use;
                ASSERT_EQ(to_gbk(mine), code) << std::hex << lead << trail;
            }
        }
    // The fixed counts keep the test from passing quietly when iconv or the converter starts to
    // cover a different set of codes.
    EXPECT_EQ(decoded, 21791);
    EXPECT_EQ(private_use, 83);
}

TEST(CodeConvert, EdgeCasesOfTheByteWalk) {
    // The walk takes a lead byte and the byte after it as one unit, even if the second is ASCII:
    // A1 41 has no mapping and is dropped whole, so of "A1 A B" only B is left. The literals are
    // split after a hex escape because "\x81A" would be read as one longer escape.
    struct {
        const char* name;
        std::string gbk_in;
        std::string utf8_out;
    } to_utf8_cases[] = {
        {"private use FE50", "\xFE\x50", "\xEE\xA0\x95"},           // U+E815
        {"private use A8BC", "\xA8\xBC", "\xEE\x9F\x87"},           // U+E7C7
        {"lead + ASCII is one code", "\x81" "A", "\xE4\xB8\x84"},   // 8141 = U+4E04 (iconv)
        {"unmapped lead + ASCII dropped", "\xA1" "AB", "B"},
        {"lead at the end dropped", "x\xB0", "x"},
        {"ASCII kept", "abc 1", "abc 1"},
        {"euro sign", "\x80", ""},
    };
    for (const auto& c : to_utf8_cases) EXPECT_EQ(to_utf8(c.gbk_in), c.utf8_out) << c.name;

    // A complete four-byte sequence is skipped as a whole and the walk goes on, so b survives. A
    // sequence cut off by the end of the input stops the conversion and keeps what came before.
    // Stray continuation bytes and C1 are skipped one at a time.
    struct {
        const char* name;
        std::string utf8_in;
        std::string gbk_out;
    } to_gbk_cases[] = {
        {"U+E815 to FE50", "\xEE\xA0\x95", "\xFE\x50"},
        {"four-byte sequence dropped", "a\xF0\x9F\x98\x80" "b", "ab"},
        {"cut four-byte lead ends", "a\xF0\x9F", "a"},
        {"cut three-byte sequence ends", "a\xE4\xB8", "a"},
        {"cut two-byte sequence ends", "a\xC3", "a"},
        {"continuation and C0/C1 skipped", "\x80\xC1" "a", "a"},
        {"middle dot", "\xC2\xB7", "\xA1\xA4"},
    };
    for (const auto& c : to_gbk_cases) EXPECT_EQ(to_gbk(c.utf8_in), c.gbk_out) << c.name;
    // U+0E01 (Thai) has no GBK code: dropped.
    EXPECT_EQ(to_gbk("a\xE0\xB8\x81" "b"), "ab");
}

TEST(CodeConvert, RefusesEmptyNullAndShortOutput) {
    char out[8];
    size_t n = sizeof out;
    EXPECT_EQ(gbk_to_utf8("a", 0, out, &n), -1);
    EXPECT_EQ(gbk_to_utf8(nullptr, 1, out, &n), -1);
    EXPECT_EQ(utf8_to_gbk("a", 0, out, &n), -1);
    EXPECT_EQ(utf8_to_gbk("a", 1, nullptr, &n), -1);
    const std::string two = gbk("中文");  // 4 bytes in, 6 out
    n = 6;  // no room for the NUL
    EXPECT_EQ(gbk_to_utf8(two.data(), two.size(), out, &n), -1);
    // Seven bytes hold the six of the text and the NUL; n then comes back as 6.
    n = 7;
    EXPECT_EQ(gbk_to_utf8(two.data(), two.size(), out, &n), 0);
    EXPECT_EQ(n, 6u);
    // The wrapper turns empty input into an empty string, where the plain function returns -1.
    EXPECT_EQ(CodeConvertUtf8Cpp::gbk2Utf8(""), "");
    std::string s = "kept";
    // A null source returns 0 and leaves the caller's string as it was.
    EXPECT_EQ(CodeConvertUtf8Cpp::gbk2Utf8b(nullptr, s), 0);
    EXPECT_EQ(s, "kept");
    EXPECT_EQ(CodeConvertUtf8Cpp::utf82Gbk("中文"), two);
    EXPECT_EQ(CodeConvertUtf8Cpp::gbk2Utf8(two.c_str()), "中文");
}

// tables holds plain pointers into the two vectors, so these must stay alive and keep their size
// as long as it is used.
class ConvTables : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure in SetUp makes the framework skip the test body, so no test runs on
        // missing tables.
        ASSERT_TRUE(LoadConvTable(kDataDir + "/Conv1.dat", kConv1Size, conv1)) << "build the target g2p_data";
        ASSERT_TRUE(LoadConvTable(kDataDir + "/Conv2.dat", kConv2Size, conv2)) << "build the target g2p_data";
        tables.conv1 = conv1.data();
        tables.conv2 = conv2.data();
    }
    // Runs ConvertCode on a NUL-terminated copy, because the text is changed in place. The return
    // value goes to result only if the caller asks for it.
    std::string convert(const std::string& text, int encoding, int* result = nullptr) {
        std::vector<char> buffer(text.begin(), text.end());
        buffer.push_back('\0');
        const int r = ConvertCode(&tables, buffer.data(), encoding);
        if (result != nullptr) *result = r;
        return std::string(buffer.data());
    }
    std::vector<unsigned char> conv1, conv2;
    TCodeConvTables tables;
};

TEST_F(ConvTables, TraditionalTextBecomesSimplified) {
    // The character table works without context and turns 著 into 着 everywhere; a second step then
    // restores listed words, so 著名 goes through 着名 and back. 他著急 holds no such word and keeps 着.
    struct {
        const char* traditional;
        const char* simplified;
    } cases[] = {
        {"國語", "国语"},
        {"臺灣", "台湾"},
        {"著名的作家", "著名的作家"},   // 著 → 着 → repaired
        {"顯著", "显著"},
        {"他著急", "他着急"},           // not a listed word: 着 stays
        {"乾隆皇帝", "乾隆皇帝"},       // 乾 → 干 → repaired
        {"乾燥", "干燥"},
        {"杯盤狼藉", "杯盘狼藉"},       // 藉 → 借 → repaired: lang2 ji2, not jie4
        {"藉口", "借口"},
        {"著名著名，乾隆與乾隆著名", "著名著名，乾隆与乾隆著名"},  // every occurrence
        {"ABC 123", "ABC 123"},
    };
    // Encoding 2 reads GBK and 3 reads Big5, and both must end in the same simplified GBK text.
    for (const auto& c : cases) {
        EXPECT_EQ(convert(gbk(c.traditional), 2), gbk(c.simplified)) << "GBK " << c.traditional;
        EXPECT_EQ(convert(yk_test::iconv_text(c.traditional, "UTF-8", "BIG5"), 3), gbk(c.simplified))
            << "Big5 " << c.traditional;
    }
}

TEST_F(ConvTables, EncodingOneLeavesTextAndOthersAreRefused) {
    const std::string text = gbk("國語");
    int result = 0;
    EXPECT_EQ(convert(text, 1, &result), text);
    EXPECT_EQ(result, 1);
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(convert(text, 4, &result), text);
    EXPECT_EQ(result, 0);
    // A null text is refused even with a valid encoding and prints the same message, hence the
    // message appears twice.
    EXPECT_EQ(ConvertCode(&tables, nullptr, 1), 0);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "\nError!Undefined code type!\nError!Undefined code type!");
}

TEST_F(ConvTables, Big5TrailOutsideTheTableStopsTheWalk) {
    // A440 is 一; A4 80 is no Big5 pair: the walk stops there, one converted, no repairs.
    std::string big5 = "\xA4\x40\xA4\x80";
    std::vector<char> buffer(big5.begin(), big5.end());
    buffer.push_back('\0');
    EXPECT_EQ(BIG5ToGB(buffer.data(), conv1.data()), 0);
    // The call returns 0 although the first pair is already converted, so the buffer holds GBK
    // followed by raw Big5 bytes.
    EXPECT_EQ(std::string(buffer.data()), gbk("一") + "\xA4\x80");
    // GBK trail 7F and a lead byte at the end stop GBKToGB the same way.
    char gbk7f[] = "\xB0\x7F";
    EXPECT_EQ(GBKToGB(gbk7f, conv2.data()), 0);
    char lead_end[] = "a\xB0";
    // The byte after B0 is the terminating NUL, which is no trail byte; stepping over it as half a
    // pair would carry the walk past the string.
    EXPECT_EQ(GBKToGB(lead_end, conv2.data()), 0);
}

TEST_F(ConvTables, NullArgumentsPrintTheirMessage) {
    char text[] = "a";
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(GBKToGB(text, nullptr), 0);
    EXPECT_EQ(BIG5ToGB(nullptr, conv1.data()), 0);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "\nError!Function GBKTToGBKS(): sentence pointer is NULL or code convertion table is NULL!"
              "\nError!Function BIG5ToGBKS(): sentence pointer is NULL or code convertion table is NULL!");
}

TEST(CodeConvert, ConvTableOfWrongSizeIsRefused) {
    std::vector<unsigned char> table;
    ::testing::internal::CaptureStdout();
    // The expected size must match exactly: Conv1.dat has 39564 bytes and is asked for as a table
    // of 47880. Neither this failure nor the missing file may leave anything in table.
    EXPECT_FALSE(LoadConvTable(kDataDir + "/Conv1.dat", kConv2Size, table));
    EXPECT_FALSE(LoadConvTable(kDataDir + "/missing.dat", kConv1Size, table));
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("has 39564 bytes, not 47880"), std::string::npos) << out;
    EXPECT_NE(out.find("Cannot open code convertion table"), std::string::npos) << out;
    EXPECT_TRUE(table.empty());
}

TEST(CodeConvert, NormalisationFoldsCaseWidthAndTraditionalForms) {
    // With both case flags set, lower case wins. Width is folded so that the case flag still
    // reaches the letters: ＡＢ becomes AB and then ab. The full-width blank becomes a plain one.
    struct {
        const char* utf8_in;
        int flags;
        const char* utf8_out;
    } cases[] = {
        {"AbC", kNormLower, "abc"},
        {"AbC", kNormUpper, "ABC"},
        {"AbC", kNormLower | kNormUpper, "abc"},
        {"ＡＢ　１", kNormHalfWidth, "AB 1"},
        {"ＡＢ　１", kNormHalfWidth | kNormLower, "ab 1"},
        {"ＡＢ", 0, "ＡＢ"},
        {"丟並亂", kNormSimplify, "丢并乱"},
        {"丟並亂", 0, "丟並亂"},
        {"著國", kNormSimplify, "著国"},  // 著 lies in GB2312, which is never changed
    };
    for (const auto& c : cases) {
        std::string g = gbk(c.utf8_in);
        char* end = str_normalize_gbk(g.data(), c.flags);
        EXPECT_EQ(std::string(g.data(), static_cast<size_t>(end - g.data())), gbk(c.utf8_out)) << c.utf8_in;
        std::string u = c.utf8_in;
        end = str_normalize_utf8(u.data(), c.flags);
        EXPECT_EQ(std::string(u.data(), static_cast<size_t>(end - u.data())), c.utf8_out) << c.utf8_in;
    }
    // E4 B8 announces a third byte that does not come. The two bytes are copied as they are, and B
    // is still treated as a letter of its own and lowered.
    std::string malformed = "A\xE4\xB8" "B";
    char* end = str_normalize_utf8(malformed.data(), kNormLower);
    EXPECT_EQ(std::string(malformed.data(), static_cast<size_t>(end - malformed.data())), "a\xE4\xB8" "b");
}

// Overlong three-byte forms (E0 followed by 80-9F) are malformed: their bytes stay as they
// were, instead of being decoded to a shorter character or to a NUL that cuts the text.
TEST(CodeConvert, NormalisationCopiesOverlongUtf8Unchanged) {
    // Decoded without a range check, E0 80 80 would give 0 and E0 81 81 would give 41, the letter
    // A, which would then be lowered. E0 9F BF gives 7FF, the last value that fits in two bytes.
    struct {
        const char* name;
        std::string utf8_in;
        std::string utf8_out;
    } cases[] = {
        {"overlong NUL", std::string("A\xE0\x80\x80" "B"), std::string("a\xE0\x80\x80" "b")},
        {"overlong letter", "\xE0\x81\x81", "\xE0\x81\x81"},
        {"overlong U+07FF", "\xE0\x9F\xBF", "\xE0\x9F\xBF"},
        {"lowest real three-byte form", "\xE0\xA0\x80" "A", "\xE0\xA0\x80" "a"},  // U+0800
    };
    for (const auto& c : cases) {
        std::string u = c.utf8_in;
        char* end = str_normalize_utf8(u.data(), kNormLower);
        EXPECT_EQ(std::string(u.data(), static_cast<size_t>(end - u.data())), c.utf8_out) << c.name;
        // strlen sees the text as a C caller does: it would be too short with a NUL inside, and
        // too long if the terminator were missing at the new end.
        EXPECT_EQ(std::strlen(u.c_str()), c.utf8_out.size()) << c.name;
    }
}

}  // namespace

#pragma once

// Code conversion of the text front end: Big5 and traditional GBK into simplified GBK
// with the Conv1/Conv2 tables and fixed word repairs, and GBK <-> UTF-8 with the
// built-in tables. Characters without a mapping are dropped, never replaced.
//
// The built-in tables are made once, on first use, and are constant afterwards, so every
// function here may run on several threads at once.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

/// Size in bytes of Conv1.dat (Big5 → GB, 126 × 157 two-byte cells).
constexpr size_t kConv1Size = 126 * 157 * 2;
/// Size in bytes of Conv2.dat (traditional GBK → simplified GBK, 126 × 190 cells).
constexpr size_t kConv2Size = 126 * 190 * 2;

/// The two conversion tables as the front end holds them; either may be null.
struct TCodeConvTables {
    const unsigned char* conv1 = nullptr;  // kConv1Size bytes
    const unsigned char* conv2 = nullptr;  // kConv2Size bytes
};

/// Reads a conversion table file that must hold exactly `size` bytes; false (and a
/// message) when it cannot be read or has another size.
bool LoadConvTable(const std::string& path, size_t size, std::vector<unsigned char>& table);

/// Converts NUL-terminated `text` in place to simplified GBK: encoding 1 GB (nothing
/// done), 2 traditional GBK (Conv2), 3 Big5 (Conv1). 1, or 0 after
/// "\nError!Undefined code type!" for another encoding or a null text; the converters'
/// own result is not looked at.
int ConvertCode(const TCodeConvTables* tables, char* text, int encoding);
/// Traditional GBK → simplified GBK in place with a Conv2 table (kConv2Size bytes), then
/// the word repairs. 1, or 0 at the first pair outside the table (converted up to there,
/// no repairs) or for a null argument.
int GBKToGB(char* text, const unsigned char* table);
/// Big5 → simplified GBK in place with a Conv1 table (kConv1Size bytes); as GBKToGB.
int BIG5ToGB(char* text, const unsigned char* table);

/// GBK → UTF-8. `out` has room for *out_len bytes; on success it holds the
/// NUL-terminated result and *out_len its length (NUL excluded). 0, or -1 for a null
/// argument, an empty source or too small an output (2 × length + 1 always suffices).
int gbk_to_utf8(const char* src, size_t src_len, char* out, size_t* out_len);
/// UTF-8 → GBK, with the same contract (length + 1 always suffices).
int utf8_to_gbk(const char* src, size_t src_len, char* out, size_t* out_len);

namespace DOZUvodure {

class CodeConvertUtf8Cpp {
public:
    /// GBK text → UTF-8 in `out`: 1, or 0 for a null or empty text.
    static int gbk2Utf8b(const char* gbk, std::string& out);
    /// GBK text → UTF-8, empty on failure.
    static std::string gbk2Utf8(const char* gbk);
    /// UTF-8 text → GBK in `out`: 1, or 0 for a null or empty text.
    static int utf82Gbkb(const char* utf8, std::string& out);
    /// UTF-8 text → GBK, empty on failure.
    static std::string utf82Gbk(const char* utf8);
};

// The built-in tables written by make_gbk_tables (counts in u16 values).
extern const unsigned short _gbk2utf16_2[];  // (GBK code, UTF-16) pairs
extern const unsigned _gbk2utf16_2_count;
extern const unsigned short _gbk2utf16_3[];  // (first GBK, last GBK, UTF-16 of first) runs
extern const unsigned _gbk2utf16_3_count;
extern const unsigned short _tns[];  // (traditional GBK, simplified GBK) pairs
extern const unsigned _tns_count;

/// The tables made from the built-in ones; 0 means no mapping.
struct normalize_tables {
    uint16_t gbk2utf16[32768];      // by GBK code - 0x8000
    uint16_t utf162gbk[65536];      // by UTF-16 code unit
    uint8_t t2s_gbk[32768][2];      // by GBK code - 0x8000: the simplified character's bytes
    uint16_t t2s_utf16[65536];      // the same mapping in UTF-16
    uint8_t plain[128];             // ASCII identity
    uint8_t plain_gbk[32768][2];    // GBK identity
    uint16_t plain_utf16[65536];    // UTF-16 identity
    uint8_t u2l[128];               // ASCII with A-Z lowered
    uint8_t l2u[128];               // ASCII with a-z raised
};

/// The tables, built on the first call (thread-safe) and constant afterwards.
const normalize_tables& str_normalize_tables();

// Builders of one table each, used by the first str_normalize_tables call.
void _initTns(const unsigned short** pairs, unsigned* count);
void _initGbk2utf16_2(uint16_t* gbk2utf16);
void _initGbk2utf16_3(uint16_t* gbk2utf16);
void _initGbk2Utf16(uint16_t* gbk2utf16);
void _initUtf162Gbk(const uint16_t* gbk2utf16, uint16_t* utf162gbk);
void _initTrad2Simp_gbk(uint8_t (*t2s)[2]);
void _initTrad2Simp_utf16(const uint16_t* gbk2utf16, const uint16_t* utf162gbk, uint16_t* t2s);
void _initPlain(uint8_t* plain);
void _initPlain_gbk(uint8_t (*plain)[2]);
void _initPlain_utf16(uint16_t* plain);
void _initUpper2Lower(uint8_t* u2l);
void _initLower2Upper(uint8_t* l2u);

}  // namespace DOZUvodure

/// Makes sure the conversion tables exist (they are built once per process).
void str_normalize_init();

/// Flags of the normalisation below.
enum : int {
    kNormLower = 1,      // ASCII capitals lowered
    kNormUpper = 2,      // else ASCII small letters raised
    kNormHalfWidth = 4,  // full-width space and ASCII forms to ASCII
    kNormSimplify = 8,   // traditional characters to simplified
};
/// Normalises GBK `text` in place; returns the position of its terminating NUL.
char* str_normalize_gbk(char* text, int flags);
/// Normalises UTF-8 `text` in place (malformed sequences copied byte by byte); returns
/// the position of its terminating NUL.
char* str_normalize_utf8(char* text, int flags);

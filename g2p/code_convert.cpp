/*
 * Moves text between GBK, Big5 and UTF-8 and normalises it in place, driven by lookup tables. The
 * first call of str_normalize_tables builds the whole set; gbk2utf16 has to come first, because
 * the reverse map and the UTF-16 simplification map are derived from it. gbk_to_utf8 and
 * utf8_to_gbk write into a caller's buffer, and the CodeConvertUtf8Cpp functions wrap them with a
 * buffer sized for the worst case. The Big5 and traditional GBK path uses a table supplied by the
 * caller, then runs repair_words, whose word lists are made with the UTF-8 converter.
 */
#include "g2p/code_convert.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <utility>

#include "g2p/g2p_message.h"
#include "base/regular_file.h"

namespace DOZUvodure {

namespace {

// Tests lead and trail byte separately, since the region is a rectangle and not one run of codes:
// B0A1 is inside, B040 is not because its trail byte is below A1. The simplification builders use
// it to leave such codes mapped to themselves.
bool in_gb2312(unsigned code) {
    const unsigned lead = code >> 8, trail = code & 0xFF;
    return lead >= 0xA1 && lead <= 0xF7 && trail >= 0xA1 && trail <= 0xFE;
}

std::unique_ptr<normalize_tables> build_tables() {
    auto t = std::make_unique<normalize_tables>();
    std::memset(t.get(), 0, sizeof *t);
    _initGbk2Utf16(t->gbk2utf16);
    _initUtf162Gbk(t->gbk2utf16, t->utf162gbk);
    _initTrad2Simp_gbk(t->t2s_gbk);
    _initTrad2Simp_utf16(t->gbk2utf16, t->utf162gbk, t->t2s_utf16);
    _initPlain(t->plain);
    _initPlain_gbk(t->plain_gbk);
    _initPlain_utf16(t->plain_utf16);
    _initUpper2Lower(t->u2l);
    _initLower2Upper(t->l2u);
    return t;
}

}  // namespace

const normalize_tables& str_normalize_tables() {
    // Built once: the tables are about 576 KB and every conversion reads them.
    static const std::unique_ptr<normalize_tables> tables = build_tables();
    return *tables;
}

// The count handed back is in pairs while _tns_count is in u16 values, so callers index with 2 * i
// and 2 * i + 1.
void _initTns(const unsigned short** pairs, unsigned* count) {
    *pairs = _tns;
    *count = _tns_count / 2;
}

void _initGbk2utf16_2(uint16_t* gbk2utf16) {
    // The bound i + 1 keeps an incomplete last pair from being read. Codes below 0x8000 are
    // skipped because they would index before the table; the highest code, FFFF, lands on its last
    // cell, 32767.
    for (unsigned i = 0; i + 1 < _gbk2utf16_2_count; i += 2)
        if (_gbk2utf16_2[i] >= 0x8000) gbk2utf16[_gbk2utf16_2[i] - 0x8000] = _gbk2utf16_2[i + 1];
}

void _initGbk2utf16_3(uint16_t* gbk2utf16) {
    for (unsigned i = 0; i + 2 < _gbk2utf16_3_count; i += 3) {
        const unsigned first = _gbk2utf16_3[i], last = _gbk2utf16_3[i + 1];
        // Consecutive GBK codes get consecutive UTF-16 values: a run A3B0, A3B9, FF10 sets the
        // cell of A3B3 to FF10 + 3 = FF13. The counter is wider than 16 bits, so a run ending at
        // FFFF still terminates.
        for (unsigned code = first; code <= last && code >= 0x8000 && code <= 0xFFFF; ++code)
            gbk2utf16[code - 0x8000] = static_cast<uint16_t>(_gbk2utf16_3[i + 2] + (code - first));
    }
}

// Runs are applied after pairs, so a code listed in both ends up with the value from the run.
void _initGbk2Utf16(uint16_t* gbk2utf16) {
    std::memset(gbk2utf16, 0, 32768 * sizeof *gbk2utf16);
    _initGbk2utf16_2(gbk2utf16);
    _initGbk2utf16_3(gbk2utf16);
}

void _initUtf162Gbk(const uint16_t* gbk2utf16, uint16_t* utf162gbk) {
    // Zero doubles as the "still free" mark that the loop below tests, so the clearing has to come
    // before it.
    std::memset(utf162gbk, 0, 65536 * sizeof *utf162gbk);
    // The lowest GBK code of a character wins, so the reverse map is the same whatever
    // order the tables list their codes in.
    for (unsigned i = 0; i < 32768; ++i)
        if (gbk2utf16[i] != 0 && utf162gbk[gbk2utf16[i]] == 0)
            utf162gbk[gbk2utf16[i]] = static_cast<uint16_t>(i + 0x8000);
}

void _initTrad2Simp_gbk(uint8_t (*t2s)[2]) {
    // Starts from the identity map, so a code without a pair yields itself and readers need no
    // test for a missing entry.
    _initPlain_gbk(t2s);
    const unsigned short* pairs;
    unsigned count;
    _initTns(&pairs, &count);
    for (unsigned i = 0; i < count; ++i) {
        const unsigned trad = pairs[2 * i], simp = pairs[2 * i + 1];
        // Skips codes that would index before the table, and codes in the GB2312 range, which keep
        // their identity even when a pair lists them.
        if (trad < 0x8000 || in_gb2312(trad)) continue;
        t2s[trad - 0x8000][0] = static_cast<uint8_t>(simp >> 8);
        t2s[trad - 0x8000][1] = static_cast<uint8_t>(simp & 0xFF);
    }
}

void _initTrad2Simp_utf16(const uint16_t* gbk2utf16, const uint16_t* utf162gbk, uint16_t* t2s) {
    _initPlain_utf16(t2s);
    (void)utf162gbk;
    const unsigned short* pairs;
    unsigned count;
    _initTns(&pairs, &count);
    for (unsigned i = 0; i < count; ++i) {
        const unsigned trad = pairs[2 * i], simp = pairs[2 * i + 1];
        if (trad < 0x8000 || simp < 0x8000 || in_gb2312(trad)) continue;
        // The pairs are in GBK, so both sides go through gbk2utf16. A pair with an unmapped side
        // is passed over: storing it would turn a character into 0 or overwrite the entry of
        // U+0000.
        const uint16_t from = gbk2utf16[trad - 0x8000], to = gbk2utf16[simp - 0x8000];
        if (from != 0 && to != 0) t2s[from] = to;
    }
}

void _initPlain(uint8_t* plain) {
    for (unsigned i = 0; i < 128; ++i) plain[i] = static_cast<uint8_t>(i);
}

void _initPlain_gbk(uint8_t (*plain)[2]) {
    for (unsigned i = 0; i < 32768; ++i) {
        plain[i][0] = static_cast<uint8_t>((i + 0x8000) >> 8);
        // The low byte of i is already the trail byte because 0x8000 has a zero low byte: i = 2140
        // gives A1 and 40, the code A140.
        plain[i][1] = static_cast<uint8_t>(i & 0xFF);
    }
}

void _initPlain_utf16(uint16_t* plain) {
    // The counter must be wider than the 16-bit cells; a uint16_t would wrap to 0 before reaching
    // 65536 and the loop would not end.
    for (unsigned i = 0; i < 65536; ++i) plain[i] = static_cast<uint16_t>(i);
}

void _initUpper2Lower(uint8_t* u2l) {
    // The identity copy comes first so that digits, punctuation and control codes pass through;
    // only the 26 letters are then overwritten.
    _initPlain(u2l);
    for (unsigned c = 'A'; c <= 'Z'; ++c) u2l[c] = static_cast<uint8_t>(c - 'A' + 'a');
}

void _initLower2Upper(uint8_t* l2u) {
    _initPlain(l2u);
    for (unsigned c = 'a'; c <= 'z'; ++c) l2u[c] = static_cast<uint8_t>(c - 'a' + 'A');
}

}  // namespace DOZUvodure

using DOZUvodure::str_normalize_tables;

// Calling this early moves the cost of building the tables out of the first conversion. It is
// optional, since the converters fetch the tables through the same function.
void str_normalize_init() { (void)str_normalize_tables(); }

namespace {

// Appends the UTF-8 form of a BMP code unit; false when `out` has no room for it and NUL.
bool put_utf8(unsigned u, char* out, size_t capacity, size_t& n) {
    // The thresholds are the largest values that fit one and two UTF-8 bytes. U+4E2D needs three
    // and becomes E4 B8 AD.
    const size_t need = u <= 0x7F ? 1 : u <= 0x7FF ? 2 : 3;
    // The extra 1 keeps a place for the terminator the caller writes afterwards. With n = 2, a
    // three-byte character needs a capacity of 6. On failure neither `out` nor n has changed.
    if (n + need + 1 > capacity) return false;
    if (need == 1) {
        out[n++] = static_cast<char>(u);
    } else if (need == 2) {
        out[n++] = static_cast<char>(0xC0 | (u >> 6));
        out[n++] = static_cast<char>(0x80 | (u & 0x3F));
    } else {
        out[n++] = static_cast<char>(0xE0 | (u >> 12));
        out[n++] = static_cast<char>(0x80 | ((u >> 6) & 0x3F));
        out[n++] = static_cast<char>(0x80 | (u & 0x3F));
    }
    return true;
}

// Word repairs after a table conversion, in GBK: 着 back to 著, 干 back to 乾, and 借
// back to 藉 where it reads ji2 (狼藉; 借口 and 慰藉 read alike either way).
struct repair_lists {
    // Each pair is the word as found and the word to write, in GBK. repair_words copies the second
    // over the first, so both must have the same byte length.
    std::vector<std::pair<std::string, std::string>> zhu, qian, ji;
};

const repair_lists& repairs() {
    // The lists are made on the first call from UTF-8 literals, which also builds the conversion
    // tables if they do not exist yet. Building those tables does not use the lists, so the two
    // initialisations cannot wait on each other.
    static const repair_lists lists = [] {
        static const char* const pszZhuWordA[] = {
            "昭着", "专着", "名着", "合着", "钜着", "土着", "新着", "卓着", "编着", "见微知着",
            "巨着", "撰着", "译着", "末着", "论着", "着名", "着作", "着者", "着述", "着书",
            "着称", "着录", "着绩", "显着", "拙着", "原着", "遗着", "彰明较着"};
        static const char* const pszZhuWordB[] = {
            "昭著", "专著", "名著", "合著", "钜著", "土著", "新著", "卓著", "编著", "见微知著",
            "巨著", "撰著", "译著", "末著", "论著", "著名", "著作", "著者", "著述", "著书",
            "著称", "著录", "著绩", "显著", "拙著", "原著", "遗著", "彰明较著"};
        static const char* const pszQianWordA[] = {"林干礼", "干隆", "干坤", "干清宫"};
        static const char* const pszQianWordB[] = {"林乾礼", "乾隆", "乾坤", "乾清宫"};
        // The A and B arrays are matched by index, so an entry added to just one of them would
        // pair the wrong words; a differing length stops the build here.
        static_assert(std::size(pszZhuWordA) == 28 && std::size(pszZhuWordB) == 28);
        repair_lists l;
        for (size_t i = 0; i < std::size(pszZhuWordA); ++i)
            l.zhu.emplace_back(DOZUvodure::CodeConvertUtf8Cpp::utf82Gbk(pszZhuWordA[i]),
                               DOZUvodure::CodeConvertUtf8Cpp::utf82Gbk(pszZhuWordB[i]));
        for (size_t i = 0; i < std::size(pszQianWordA); ++i)
            l.qian.emplace_back(DOZUvodure::CodeConvertUtf8Cpp::utf82Gbk(pszQianWordA[i]),
                                DOZUvodure::CodeConvertUtf8Cpp::utf82Gbk(pszQianWordB[i]));
        l.ji.emplace_back(DOZUvodure::CodeConvertUtf8Cpp::utf82Gbk("狼借"),
                          DOZUvodure::CodeConvertUtf8Cpp::utf82Gbk("狼藉"));
        return l;
    }();
    return lists;
}

// First occurrence of `word` in `text` that starts on a character boundary: a match
// across two characters would overwrite halves of both.
char* find_word(char* text, const std::string& word) {
    for (char* p = text; *p != '\0';) {
        // strncmp stops at the terminator of the text, so a word longer than what is left is not
        // read past the end.
        if (std::strncmp(p, word.c_str(), word.size()) == 0) return p;
        // Steps over a two-byte character as a unit, but by one byte when the lead byte is the
        // last one, so the terminator is not jumped over.
        p += static_cast<unsigned char>(p[0]) >= 0x80 && p[1] != '\0' ? 2 : 1;
    }
    return nullptr;
}

// Each of the 33 words makes its own pass over the text. Lengths do not change, so nothing after a
// match has to be moved.
void repair_words(char* text) {
    for (const auto* list : {&repairs().zhu, &repairs().qian, &repairs().ji})
        for (const auto& [found, written] : *list)
            // A repaired word never forms a new match before its own end: search on from there.
            for (char* at = text; (at = find_word(at, found)) != nullptr; at += written.size())
                std::memcpy(at, written.data(), written.size());
}

// Cell index of a pair in a table of `columns` cells per lead byte, or -1.
long conv_cell(unsigned lead, unsigned trail, bool big5) {
    if (lead < 0x81 || lead > 0xFE) return -1;
    long column;
    // The trail bytes form two ranges with a gap that the columns close. 40-7E give columns 0-62;
    // then Big5 continues at A1 - 62 = 63 up to 156, and GBK at 80 - 41 = 63 up to 189 (byte
    // values in hex).
    if (trail >= 0x40 && trail <= 0x7E) column = trail - 0x40;
    else if (big5 && trail >= 0xA1 && trail <= 0xFE) column = trail - 0x62;
    else if (!big5 && trail >= 0x80 && trail <= 0xFE) column = trail - 0x41;
    else return -1;
    // For Big5 A440 the row is A4 - 81 = 35, so the cell is 35 * 157 + 0 = 5495 and its two bytes
    // start at 10990 in the table.
    return (lead - 0x81) * (big5 ? 157 : 190) + column;
}

// Works in place because a pair is replaced by a pair and ASCII bytes stay as they are.
int table_convert(char* text, const unsigned char* table, bool big5) {
    for (auto* p = reinterpret_cast<unsigned char*>(text); *p != 0;) {
        if (*p < 0x80) {
            ++p;
            continue;
        }
        const long cell = conv_cell(p[0], p[1], big5);
        // This also catches a lead byte directly before the terminator: its trail byte is 0, which
        // lies in no column range, so the walk cannot step past the end.
        if (cell < 0) return 0;
        p[0] = table[2 * cell];
        p[1] = table[2 * cell + 1];
        p += 2;
    }
    repair_words(text);
    return 1;
}

}  // namespace

bool LoadConvTable(const std::string& path, size_t size, std::vector<unsigned char>& table) {
    // The deleter closes the file on each return path below.
    std::unique_ptr<FILE, int (*)(FILE*)> file(base_tools::fopen_regular(path.c_str(), "rb"), &std::fclose);
    if (!file) {
        g2p_print("\nError!Cannot open code convertion table %s!", path.c_str());
        return false;
    }
    // Asks for one byte more than expected so that a longer file is noticed without reading all of
    // it. For Conv1 that is 39565 bytes, and a longer file is reported with that count, not its
    // true size.
    std::vector<unsigned char> bytes(size + 1);
    const size_t got = std::fread(bytes.data(), 1, bytes.size(), file.get());
    if (got != size) {
        g2p_print("\nError!Code convertion table %s has %zu bytes, not %zu!", path.c_str(), got, size);
        return false;
    }
    bytes.resize(size);
    // The caller's vector is replaced only here, so a failed load leaves its former content.
    table = std::move(bytes);
    return true;
}

int GBKToGB(char* text, const unsigned char* table) {
    if (text == nullptr || table == nullptr) {
        g2p_print("\nError!Function GBKTToGBKS(): sentence pointer is NULL or code convertion table is NULL!");
        return 0;
    }
    // `table` must hold all 126 * 190 cells, since its length is not known here; false selects the
    // 190-column layout.
    return table_convert(text, table, false);
}

int BIG5ToGB(char* text, const unsigned char* table) {
    if (text == nullptr || table == nullptr) {
        g2p_print("\nError!Function BIG5ToGBKS(): sentence pointer is NULL or code convertion table is NULL!");
        return 0;
    }
    // Selects the 157-column layout, so a Conv2 table passed here would be read at wrong cells.
    return table_convert(text, table, true);
}

int ConvertCode(const TCodeConvTables* tables, char* text, int encoding) {
    if (text == nullptr || encoding < 1 || encoding > 3) {
        g2p_print("\nError!Undefined code type!");
        return 0;
    }
    // Without a table set the converter gets null, prints its own message and leaves the text
    // alone. Encoding 1 matches neither test, so the text stays as it is.
    if (encoding == 2) GBKToGB(text, tables != nullptr ? tables->conv2 : nullptr);
    if (encoding == 3) BIG5ToGB(text, tables != nullptr ? tables->conv1 : nullptr);
    return 1;
}

int gbk_to_utf8(const char* src, size_t src_len, char* out, size_t* out_len) {
    // *out_len is the capacity on entry and is overwritten only on success. After -1, `out` may
    // hold a partial result without a terminator.
    if (src == nullptr || src_len == 0 || out == nullptr || out_len == nullptr || *out_len == 0) return -1;
    const auto& t = str_normalize_tables();
    const auto* s = reinterpret_cast<const unsigned char*>(src);
    size_t n = 0;
    for (size_t i = 0; i < src_len;) {
        if (s[i] < 0x80) {
            if (!put_utf8(s[i], out, *out_len, n)) return -1;
            ++i;
            continue;
        }
        if (i + 1 >= src_len) break;  // a lead byte with no second byte
        // The lead byte is at least 0x80, so the index runs from 0 to 32767 and needs no further
        // check.
        const unsigned u = t.gbk2utf16[(s[i] << 8 | s[i + 1]) - 0x8000];
        if (u != 0 && !put_utf8(u, out, *out_len, n)) return -1;
        i += 2;
    }
    // There is room for this byte: put_utf8 reserves it, and a capacity of 0 was refused at the
    // start.
    out[n] = '\0';
    *out_len = n;
    return 0;
}

int utf8_to_gbk(const char* src, size_t src_len, char* out, size_t* out_len) {
    if (src == nullptr || src_len == 0 || out == nullptr || out_len == nullptr || *out_len == 0) return -1;
    const auto& t = str_normalize_tables();
    const auto* s = reinterpret_cast<const unsigned char*>(src);
    const size_t capacity = *out_len;
    size_t n = 0;
    for (size_t i = 0; i < src_len;) {
        const unsigned c = s[i];
        if (c < 0x80) {
            if (n + 2 > capacity) return -1;
            out[n++] = static_cast<char>(c);
            ++i;
            continue;
        }
        // 80-BF are continuation bytes without a lead, and C0 and C1 could begin only overlong
        // forms; one byte is dropped and reading resumes at the next.
        if (c <= 0xC1) {
            ++i;
            continue;
        }
        // Four-byte characters lie above U+FFFF, outside the 65536-entry table, so the whole
        // sequence is skipped.
        if (c >= 0xF0) {
            if (src_len - i < 4) break;
            i += 4;
            continue;
        }
        const size_t length = c <= 0xDF ? 2 : 3;
        if (src_len - i < length) break;  // cut off by the end of the source
        // E4 B8 AD gives 4 << 12 | 38 << 6 | 2D = 4E2D in hex. The result has at most 16 bits, so
        // it is a valid table index.
        const unsigned u = length == 2 ? (c & 0x1F) << 6 | (s[i + 1] & 0x3F)
                                       : (c & 0x0F) << 12 | (s[i + 1] & 0x3F) << 6 | (s[i + 2] & 0x3F);
        i += length;
        const unsigned g = t.utf162gbk[u];
        if (g == 0) continue;
        // Two bytes plus the terminator; a pair is written whole or not at all.
        if (n + 3 > capacity) return -1;
        out[n++] = static_cast<char>(g >> 8);
        out[n++] = static_cast<char>(g & 0xFF);
    }
    out[n] = '\0';
    *out_len = n;
    return 0;
}

namespace DOZUvodure {

namespace {
// A whole zero-terminated string through one of the converters, with room for `grow`
// output bytes per input byte and the terminator. 1, or 0 when the input is null or the
// conversion fails.
int convert_string(const char* in, size_t grow, int (*convert)(const char*, size_t, char*, size_t*),
                   std::string& out) {
    if (in == nullptr) return 0;
    const size_t length = std::strlen(in);
    // For five bytes of GBK and a factor of 2 this is 11 bytes. The added 1 keeps the buffer
    // non-empty for an empty string, which the converter then rejects.
    std::vector<char> buffer(grow * length + 1);
    size_t n = buffer.size();
    // `out` is assigned only after success, so on failure the caller keeps the old string.
    if (convert(in, length, buffer.data(), &n) != 0) return 0;
    out.assign(buffer.data(), n);
    return 1;
}
}  // namespace

int CodeConvertUtf8Cpp::gbk2Utf8b(const char* gbk, std::string& out) {
    return convert_string(gbk, 2, &gbk_to_utf8, out);
}

std::string CodeConvertUtf8Cpp::gbk2Utf8(const char* gbk) {
    std::string out;
    // An empty result can mean a failure or a text whose characters were all dropped; gbk2Utf8b
    // tells the two apart.
    return gbk2Utf8b(gbk, out) ? out : std::string();
}

int CodeConvertUtf8Cpp::utf82Gbkb(const char* utf8, std::string& out) {
    // A factor of 1 is enough because a two-byte GBK code comes from at least two bytes of UTF-8.
    return convert_string(utf8, 1, &utf8_to_gbk, out);
}

std::string CodeConvertUtf8Cpp::utf82Gbk(const char* utf8) {
    std::string out;
    return utf82Gbkb(utf8, out) ? out : std::string();
}

}  // namespace DOZUvodure

namespace {

// `c` must be below 128, the size of the three tables. With both case flags set, lowering wins.
uint8_t fold_ascii(uint8_t c, int flags, const DOZUvodure::normalize_tables& t) {
    if (flags & kNormLower) return t.u2l[c];
    if (flags & kNormUpper) return t.l2u[c];
    return t.plain[c];
}

}  // namespace

char* str_normalize_gbk(char* text, int flags) {
    const auto& t = str_normalize_tables();
    auto* p = reinterpret_cast<unsigned char*>(text);
    // `w` writes behind or at the reading position `p`: each step writes no more bytes than it
    // reads, so unread text is not overwritten.
    auto* w = p;
    while (*p != 0) {
        if (*p < 0x80) {
            *w++ = fold_ascii(*p++, flags, t);
            continue;
        }
        if (p[1] == 0) {  // a lead byte at the end stays
            *w++ = *p++;
            continue;
        }
        const unsigned code = p[0] << 8 | p[1];
        // Full-width forms shrink from two bytes to one. A3C1 becomes C1 - 80 = 41, the letter A,
        // and still goes through the case folding, so kNormLower gives a.
        if ((flags & kNormHalfWidth) && code == 0xA1A1) {
            *w++ = ' ';
        } else if ((flags & kNormHalfWidth) && p[0] == 0xA3 && p[1] >= 0xA1 && p[1] <= 0xFE) {
            *w++ = fold_ascii(static_cast<uint8_t>(p[1] - 0x80), flags, t);
        } else {
            const uint8_t* cell = (flags & kNormSimplify) ? t.t2s_gbk[code - 0x8000] : t.plain_gbk[code - 0x8000];
            *w++ = cell[0];
            *w++ = cell[1];
        }
        p += 2;
    }
    *w = 0;
    return reinterpret_cast<char*>(w);
}

char* str_normalize_utf8(char* text, int flags) {
    const auto& t = str_normalize_tables();
    auto* p = reinterpret_cast<unsigned char*>(text);
    auto* w = p;
    while (*p != 0) {
        if (*p < 0x80) {
            *w++ = fold_ascii(*p++, flags, t);
            continue;
        }
        // Length 0 stands for "not a two- or three-byte sequence". Four-byte characters stay at 0
        // too and so come out unchanged, one byte at a time.
        size_t length = 0;
        unsigned u = 0;
        // The tests run left to right and a terminator fails the continuation test, so p[2] is
        // read only when p[1] is not the end of the text.
        if (p[0] >= 0xC2 && p[0] <= 0xDF && (p[1] & 0xC0) == 0x80) {
            length = 2;
            u = (p[0] & 0x1Fu) << 6 | (p[1] & 0x3Fu);
        } else if (p[0] >= 0xE0 && p[0] <= 0xEF && (p[1] & 0xC0) == 0x80 && (p[2] & 0xC0) == 0x80 &&
                   (p[0] != 0xE0 || p[1] >= 0xA0)) {  // E0 80-9F is an overlong form
            length = 3;
            u = (p[0] & 0x0Fu) << 12 | (p[1] & 0x3Fu) << 6 | (p[2] & 0x3Fu);
        }
        if (length == 0) {  // malformed: copied byte by byte
            *w++ = *p++;
            continue;
        }
        unsigned v = (flags & kNormSimplify) ? t.t2s_utf16[u] : t.plain_utf16[u];
        // Half-width conversion overrides the table result. U+FF21 becomes FF21 - FEE0 = 41, the
        // letter A, then the case flags apply.
        if ((flags & kNormHalfWidth) && u == 0x3000) v = ' ';
        else if ((flags & kNormHalfWidth) && u >= 0xFF01 && u <= 0xFF5E) v = fold_ascii(static_cast<uint8_t>(u - 0xFEE0), flags, t);
        const size_t need = v <= 0x7F ? 1 : v <= 0x7FF ? 2 : 3;
        // If the mapped character needs more bytes than the one read, the original is kept;
        // writing it would run over text not yet read.
        if (need > length) v = u;  // never grow in place
        unsigned char buffer[4];
        size_t n = 0;
        // Three bytes and the reserved terminator fit the four-byte buffer, so this call cannot
        // fail and its result is not tested.
        put_utf8(v, reinterpret_cast<char*>(buffer), sizeof buffer, n);
        std::memcpy(w, buffer, n);
        w += n;
        p += length;
    }
    *w = 0;
    return reinterpret_cast<char*>(w);
}

/*
 * Loads an English lexicon from a byte image and finds words in it. EnLexInitial checks the index
 * once and turns it into a table of blocks, one per first letter and word length. EnLexLookup
 * relies on those checks: it picks the block, searches it by halving and lets ReadLexItem copy the
 * record found. Loading must therefore have succeeded before a lookup. The part-of-speech helpers
 * at the end use only their own lists.
 */
#include "g2p/english/en_lexicon.h"

#include <cstring>

#include "g2p/text_tools.h"

namespace {

uint32_t u32_at(const uint8_t* p) { return TextTools::GetReverseDWord(p); }

int section_of(char first) {
    unsigned char c = static_cast<unsigned char>(first);
    if (c >= 'a' && c <= 'z') return c - 'a';
    if (c >= 'A' && c <= 'Z') return c - 'A';
    return 26;
}

unsigned char fold(unsigned char c) { return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + 32) : c; }

// Case-free comparison of a record's word field (at most 25 bytes) with a word.
int compare_field(const uint8_t* field, const char* word) {
    for (int i = 0; i < kLexWordField; ++i) {
        unsigned char a = fold(field[i]);
        unsigned char b = fold(static_cast<unsigned char>(word[i]));
        if (a != b) return a < b ? -1 : 1;
        if (a == 0) return 0;
    }
    // Reached when 25 field bytes matched without a NUL; a word that goes on sorts after the
    // field.
    return word[kLexWordField] == 0 ? 0 : -1;
}

const char* const kPosList[39][2] = {
    {"vbd", "v"},   {"vb", "v"},   {"vbn", "v"},   {"vbz", "v"},   {"vbp", "v"},  {"vbg", "v"},
    {"nn", "n"},    {"nnp", "n"},  {"nns", "n"},   {"nnps", "n"},  {"fw", "n"},   {"sym", "n"},
    {"ls", "n"},    {"dt", "dt"},  {"punc", "punc"}, {"fpunc", "punc"}, {"in", "in"}, {"jj", "j"},
    {"jjr", "j"},   {"jjs", "j"},  {"1", "j"},     {"2", "j"},     {"rb", "r"},   {"rp", "r"},
    {"rbr", "r"},   {"rbs", "r"},  {"prp", "prp"}, {"cc", "cc"},   {"of", "of"},  {"to", "to"},
    {"cd", "cd"},   {"md", "md"},  {"pos", "pos"}, {"wdt", "wdt"}, {"wp", "wp"},  {"wrb", "wrb"},
    {"ex", "ex"},   {"uh", "uh"},  {"pdt", "pdt"},
};
// The position is the code GetPOSCode returns, from v = 0 to pdt = 19, so reordering the list
// changes the codes.
const char* const kCoarse[20] = {"v",  "n",  "dt", "punc", "in", "j",  "r",   "prp", "cc", "of",
                                 "to", "cd", "md", "pos",  "wdt", "wp", "wrb", "ex",  "uh", "pdt"};

}  // namespace

bool EnLexInitial(const uint8_t* file, size_t file_size, uint32_t offset, EnLexicon& lex) {
    // Clears an earlier lexicon first. After a false return some blocks may be filled while
    // `bytes` is empty, so `lex` must not be searched.
    lex = EnLexicon{};
    // Testing the offset first keeps the unsigned subtraction from wrapping.
    if (file == nullptr || offset > file_size || file_size - offset < kLexIndexBytes) return false;
    const uint8_t* base = file + offset;
    const size_t size = file_size - offset;
    for (int s = 0; s < kLexSections; ++s) {
        uint32_t sec = u32_at(base + 4 * s);
        // A section begins with 23 offsets, so at least 92 bytes must remain.
        if (sec > size || size - sec < 4u * (kLexMaxWord + 1)) return false;
        uint32_t prev = u32_at(base + sec);
        for (int len = 1; len <= kLexMaxWord; ++len) {
            uint32_t end = u32_at(base + sec + 4 * len);
            // The lengths follow the 27 section offsets: for s = 2 and len = 3 the entry is at 108
            // + 4 * 49 = 304.
            uint32_t pron_len = u32_at(base + 4 * kLexSections + 4 * (23 * s + len));
            if (end < prev || end > size - sec) return false;
            uint64_t bytes = end - prev;
            if (bytes != 0 && pron_len > kLexMaxPron) return false;
            // 26 is the 25-byte word field plus the code byte. The sum is 64-bit because an empty
            // block may carry a huge length, which could wrap to a zero divisor. With pron_len 10
            // a record has 36 bytes, so 108 bytes are 3 records.
            uint64_t record = pron_len + 26ull;
            if (bytes % record != 0) return false;
            lex.blocks[s][len] = EnLexBlock{static_cast<uint32_t>(sec + prev),
                                            static_cast<uint32_t>(bytes / record), pron_len};
            prev = end;
        }
    }
    lex.bytes.assign(base, base + size);
    return true;
}

// The block table stays filled, so no lookup may follow until EnLexInitial has run again.
int EnLexFree(EnLexicon& lex) {
    lex.bytes.clear();
    lex.bytes.shrink_to_fit();
    return 1;
}

int EnLexLookup(const EnLexicon* lex, const char* word, EnLexEntry* entry) {
    if (lex == nullptr || word == nullptr || entry == nullptr || word[0] == 0) return -1;
    // The limited scan stops at 23 characters, enough to tell that a word is too long.
    size_t len = strnlen(word, kLexMaxWord + 1);
    if (len > kLexMaxWord) return -1;
    const EnLexBlock& block = lex->blocks[section_of(word[0])][len];
    if (block.count == 0) return -1;
    const size_t record = block.pron_len + 26;
    const uint8_t* records = lex->bytes.data() + block.start;
    // Signed bounds let `high` drop to -1 when the word sorts before the first record.
    int64_t low = 0, high = static_cast<int64_t>(block.count) - 1;
    while (low <= high) {
        int64_t middle = (low + high) / 2;
        const uint8_t* r = records + middle * record;
        int c = compare_field(r, word);
        if (c == 0) {
            ReadLexItem(records, middle * record, block.pron_len, entry);
            return 1;
        }
        if (c > 0)
            high = middle - 1;
        else
            low = middle + 1;
    }
    return -1;
}

int str_cmp(const char* a, const char* b) {
    for (;; ++a, ++b) {
        int x = fold(static_cast<unsigned char>(*a)), y = fold(static_cast<unsigned char>(*b));
        if (x != y) return x - y;
        if (x == 0) return 0;
    }
}

int StringCompare(const char* a, const char* b) { return str_cmp(a, b); }

size_t ReadLexItem(const uint8_t* block, size_t offset, size_t pron_len, EnLexEntry* entry) {
    // Zeroing supplies the terminators: 25 of the 26 word bytes and at most 80 of the 81
    // pronunciation bytes are copied.
    std::memset(entry, 0, sizeof *entry);
    std::memcpy(entry->word, block + offset, kLexWordField);
    size_t copy = pron_len < kLexMaxPron ? pron_len : kLexMaxPron;
    std::memcpy(entry->pron, block + offset + kLexWordField, copy);
    // The code byte is located by the full pron_len, even when the copy was capped.
    entry->code = block[offset + kLexWordField + pron_len];
    return offset + pron_len + 26;
}

int wordentry_free(EnLexEntry* entry) { return entry == nullptr ? -1 : 0; }

const char* map_pos(const char* tag) {
    if (tag == nullptr) return nullptr;
    for (const auto& pair : kPosList)
        if (std::strcmp(pair[0], tag) == 0) return pair[1];
    return nullptr;
}

// Takes coarse tags: "nn" gives -1, while map_pos turns it into "n", which gives 1. A null from
// map_pos gives -1 as well.
int GetPOSCode(const char* tag) {
    if (tag == nullptr || tag[0] == 0) return -1;
    for (int i = 0; i < 20; ++i)
        if (std::strcmp(kCoarse[i], tag) == 0) return i;
    return -1;
}

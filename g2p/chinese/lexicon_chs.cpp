/*
 * Reads a binary lexicon: part-of-speech names, blocks of words that share a first character, and
 * reading tables for rarer characters. ReadLexiconBlock checks a raw block and splits it by word
 * length, and LexiconWordProp then searches the section for the word's length, decoding entries
 * with ReadLexiconItems. If that section is empty, it asks getGBKPinyin for each character
 * instead. Multi-byte numbers are put together from single bytes, low byte first, so neither
 * alignment nor the byte order of the machine matters.
 */
#include "g2p/chinese/lexicon_chs.h"

#include <cstring>

#include "g2p/text_tools.h"

namespace {

uint16_t u16_at(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

bool read_at(FILE* file, long offset, void* out, size_t size) {
    if (file == nullptr || offset < 0 || std::fseek(file, offset, SEEK_SET) != 0) return false;
    return std::fread(out, 1, size, file) == size;
}

}  // namespace

TLEXICON* LexiconInitial(FILE* file, long offset) {
    if (file == nullptr || offset == 0) return nullptr;
    char names[kLexiconPosCount * 3];
    // Reading into a local buffer before allocating means a short read leaves nothing to free.
    if (!read_at(file, offset, names, sizeof names)) return nullptr;
    auto* lexicon = static_cast<TLEXICON*>(mem_alloc(sizeof(TLEXICON)));
    if (lexicon == nullptr) return nullptr;
    lexicon->pos_count = kLexiconPosCount;
    std::memcpy(lexicon->pos_names, names, sizeof names);
    return lexicon;
}

void LexiconFree(TLEXICON* lexicon) {
    if (lexicon != nullptr) mem_free(lexicon);
}

int LexiconGetPOSString(const TLEXICON* lexicon, int index, char* output) {
    if (lexicon == nullptr || output == nullptr || index < 0 || index >= lexicon->pos_count) return 0;
    // Only two of the three stored bytes are used; the terminator is written here and not taken
    // from the file.
    output[0] = lexicon->pos_names[index][0];
    output[1] = lexicon->pos_names[index][1];
    output[2] = '\0';
    return 1;
}

int LexiconGetPOSIdx(const TLEXICON*, const char*) { return 0; }

int GetIndex(uint8_t lead, uint8_t trail) {
    if (lead < 0xB0 || lead > 0xF7 || trail < 0xA0 || trail > 0xFE) return 0;
    // Counts from 1, with 94 cells to a row: B0A1 gives 1. D7F9 gives 39 * 94 + 89 = 3755, and
    // D8A1 gives 40 * 94 + 1 - 5 = 3756, so the numbering runs on over the short row.
    int index = (lead - 176) * 94 + trail - 160;
    if (lead > 215) index -= 5;  // row 55 holds 89 characters
    return index;
}

long GetPostionInBinFile(const uint8_t* bytes) { return bytes[0] + bytes[1] * 256L; }

long getOffsetGBK3() { return kLexiconGbk3Offset; }

// The second table follows the first, whose length is found from its own contents: a u32 n, n
// index values, then the codes. The last index value, m, is the end of the last code list and so
// the number of codes. With n = 3 and m = 5, m is read at +8 and the next table starts at +20.
long getOffsetGBK4(FILE* file) {
    uint8_t n_bytes[4];
    if (!read_at(file, kLexiconGbk3Offset, n_bytes, 4)) return -1;
    const long n = static_cast<long>(n_bytes[0] | (n_bytes[1] << 8) | (n_bytes[2] << 16) |
                                     (static_cast<uint32_t>(n_bytes[3]) << 24));
    uint8_t m_bytes[2];
    if (n < 0 || !read_at(file, kLexiconGbk3Offset + 2 + 2 * n, m_bytes, 2)) return -1;
    return kLexiconGbk3Offset + 4 + 2 * (n + u16_at(m_bytes));
}

int getGBKPinyin(FILE* file, long offset, int lead_low, int lead_high, int trail_low, int trail_high,
                 const char* character) {
    if (file == nullptr || character == nullptr || character[0] == '\0') return -1;
    const int lead = static_cast<uint8_t>(character[0]), trail = static_cast<uint8_t>(character[1]);
    if (lead < lead_low || lead > lead_high || trail < trail_low || trail > trail_high) return -1;
    // The table may be shorter than this buffer, so a short read is accepted and the later checks
    // go by the bytes really read.
    std::vector<uint8_t> table(kGbkPinyinTableBytes, 0);
    if (file == nullptr || offset < 0 || std::fseek(file, offset, SEEK_SET) != 0) return -1;
    const size_t got = std::fread(table.data(), 1, table.size(), file);
    if (got < 4) return -1;
    const long n = static_cast<int32_t>(table[0] | (table[1] << 8) | (table[2] << 16) |
                                        (static_cast<uint32_t>(table[3]) << 24));
    // A row has trail_high - trail_low cells because 7F is left out, and trails above it move down
    // by one. With trails 40 to FE, 817E is cell 62, 8180 is 63, 81FE is 189 and 8240 is 190.
    long index = (trail - trail_low) + static_cast<long>(trail_high - trail_low) * (lead - lead_low);
    if (trail >= 0x7F) --index;
    const long words = static_cast<long>(got - 4) / 2;
    auto w = [&](long i) { return u16_at(table.data() + 4 + 2 * i); };
    if (index < 0 || index + 1 >= words) return -1;
    // Neighbouring index values bound the character's list of codes; equal values mean it has no
    // reading. The first code of the list is returned: with n = 3 and start = 2 it is word 5 after
    // the count.
    const long start = w(index), end = w(index + 1);
    if (start >= end || n < 0 || n + start >= words) return -1;
    return w(n + start);
}

bool ReadLexiconBlock(const uint8_t* bytes, size_t size, TLEXICONBLOCK& block) {
    if (bytes == nullptr || size < 32) return false;
    uint16_t values[8];
    for (int k = 0; k < 8; ++k) values[k] = u16_at(bytes + 16 + 2 * k);
    // Going from the back lets a run of zeros take the next real value: 40, 0, 0, 90 becomes 40,
    // 90, 90, 90. A length without words then starts where the next one starts, which makes its
    // section empty.
    for (int k = 6; k >= 0; --k) {
        if (values[k] == 0) values[k] = values[k + 1];
    }
    block.size = values[7];
    // The subtraction cannot wrap, since size is at least 32 here. On this failure or a later one
    // the block is already partly overwritten, but data is not.
    if (size - 32 < block.size) return false;
    block.starts[0] = 0;
    for (int k = 1; k < kLexiconMaxWord; ++k) {
        block.starts[k] = values[k - 1];
        if (block.starts[k] < block.starts[k - 1] || block.starts[k] > block.size) return false;
    }
    block.data.assign(bytes + 32, bytes + 32 + block.size);
    return true;
}

long ReadLexiconItems(TLEXICONITEM& item, uint8_t lead, uint8_t trail, const std::vector<uint8_t>& block, long offset,
                      int m) {
    if (m < 0 || m >= kLexiconMaxWord || offset < 0) return -1;
    // 2m bytes of text, 4(m + 1) of codes, 1 for the part of speech and 2 for the frequency; a
    // two-character word (m = 1) takes 13.
    const long size = 6L * m + 7;
    if (offset + size > static_cast<long>(block.size())) return -1;
    // Clears the places after the word's length, as LexiconWordProp copies the code arrays whole.
    std::memset(&item, 0, sizeof item);
    item.first[0] = static_cast<char>(lead);
    item.first[1] = static_cast<char>(trail);
    const uint8_t* p = block.data() + offset;
    std::memcpy(item.rest, p, 2 * static_cast<size_t>(m));
    p += 2 * m;
    for (int v = 0; v < 2; ++v) {
        for (int k = 0; k <= m; ++k, p += 2) item.codes[v][k] = u16_at(p);
    }
    item.pos = *p++;
    item.frequency = u16_at(p);
    return offset + size;
}

int LexiconWordProp(const TTEXTHANDLECHS* handle, const char* word, std::vector<TWORDPROP>& properties, int& count,
                    const TLEXICONBLOCK& block, FILE* file) {
    properties.clear();
    count = 0;
    if (handle == nullptr || word == nullptr) return -1;
    const size_t bytes = std::strlen(word);
    if (bytes < 2 || bytes % 2 != 0 || bytes / 2 > static_cast<size_t>(kLexiconMaxWord)) return -1;
    const int m = static_cast<int>(bytes / 2) - 1;
    const int variety = handle->variety == 1 ? 1 : 0;
    const long begin = block.starts[m];
    const long end = m + 1 < kLexiconMaxWord ? block.starts[m + 1] : block.size;
    const long size = 6L * m + 7;
    // Entries of one length have one size, so entry i lies at begin + i * size; leftover bytes too
    // few for an entry are ignored.
    const long items = end > begin ? (end - begin) / size : 0;
    if (items == 0) {
        // No words of this length: one reading per character from the rare-character tables.
        for (size_t i = 0; i < bytes; i += 2) {
            const uint8_t lead = static_cast<uint8_t>(word[i]);
            const char ch[3] = {word[i], word[i + 1], '\0'};
            // Stays -1 for leads outside both areas, and one character without a reading fails the
            // whole word.
            int code = -1;
            if (lead >= 0x81 && lead <= 0xA0) {
                code = getGBKPinyin(file, getOffsetGBK3(), 0x81, 0xA0, 0x40, 0xFE, ch);
            } else if (lead >= 0xAA && lead <= 0xFE) {
                const long at = getOffsetGBK4(file);
                code = at < 0 ? -1 : getGBKPinyin(file, at, 0xAA, 0xFE, 0x40, 0xA0, ch);
            }
            if (code < 0) {
                properties.clear();
                return -1;
            }
            TWORDPROP prop{};
            prop.codes[variety][0] = static_cast<uint16_t>(code);
            prop.pos = 7;
            properties.push_back(prop);
        }
        count = static_cast<int>(properties.size());
        return 1;
    }
    const uint8_t lead = static_cast<uint8_t>(word[0]), trail = static_cast<uint8_t>(word[1]);
    const char* rest = word + 2;
    auto compare_at = [&](long i, TLEXICONITEM& item) {
        if (ReadLexiconItems(item, lead, trail, block.data, begin + i * size, m) < 0) return 2;  // unreadable
        // The first character is not compared: the caller must pass the block that belongs to it.
        // With m = 0 nothing is compared, so each one-character entry counts as a match.
        const int c = std::memcmp(item.rest, rest, 2 * static_cast<size_t>(m));
        return c < 0 ? -1 : c > 0 ? 1 : 0;
    };
    long low = 0, high = items - 1, found = -1;
    TLEXICONITEM item;
    while (low <= high) {
        const long mid = (low + high) / 2;
        const int c = compare_at(mid, item);
        if (c == 2) return -1;
        if (c == 0) {
            found = mid;
            break;
        }
        if (c > 0) {
            high = mid - 1;
        } else {
            low = mid + 1;
        }
    }
    if (found < 0) return -1;
    // The search may land anywhere in a run of equal words, so step back to its start and collect
    // the run from there.
    long first = found;
    while (first > 0 && compare_at(first - 1, item) == 0) --first;
    for (long i = first; i < items && compare_at(i, item) == 0; ++i) {
        // A code of 0 means the entry has no reading in this variety. If that drops all matches,
        // the result is -1.
        if (item.codes[variety][0] == 0) continue;
        TWORDPROP prop{};
        std::memcpy(prop.codes, item.codes, sizeof prop.codes);
        prop.pos = item.pos;
        prop.frequency = item.frequency;
        properties.push_back(prop);
    }
    count = static_cast<int>(properties.size());
    return count > 0 ? 1 : -1;
}

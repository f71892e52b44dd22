/*
 * Turns a dictionary into one byte string and can save it to disk. Words are checked, grouped by
 * the index of their first character, then by length, and sorted by their remaining bytes before
 * any output is built. The bytes are then appended front to back, with zeroed space held for the
 * header and the prefix offset table, whose slots are patched once the offsets are known. The two
 * prefix functions are inverses of each other over 0 to 6762.
 */
#include "word_data_writer.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <map>
#include <set>

namespace word_data {

namespace {

constexpr uint32_t kGbk3 = 32 * 191;
constexpr uint32_t kGbk4 = 85 * 97;

// Low byte first, whatever the host's byte order: 0x1234 is appended as 34 12.
void put16(std::string& out, uint16_t v) {
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>(v >> 8);
}

void put32(std::string& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

// Overwrites four bytes already in the string, so the space must have been appended before.
void set32(std::string& out, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) out[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

// Orders bytes by unsigned value, so a trail byte 0x40 sorts before 0xB0 even where char is
// signed.
struct less_unsigned {
    bool operator()(const std::string& a, const std::string& b) const {
        return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
            return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
        });
    }
};

}  // namespace

// Numbers the characters row by row, 94 to a row. Row D7 ends at F9, so later rows move down by 5:
// D7 F9 gives 39 * 94 + 88 = 3754, and D8 A1 gives 3760 - 5 = 3755.
int prefix_index(unsigned char lead, unsigned char trail) {
    if (lead < 0xB0 || lead > 0xF7 || trail < 0xA1 || trail > 0xFE) return -1;
    if (lead == 0xD7 && trail > 0xF9) return -1;
    const int index = (lead - 0xB0) * 94 + (trail - 0xA1);
    return lead > 0xD7 ? index - 5 : index;
}

std::string prefix_character(int index) {
    if (index < 0 || index >= 6763) throw std::invalid_argument("no prefix " + std::to_string(index));
    // Row 55 (lead D7) has 89 characters, so from index 3755 on the rows are shifted by 5.
    const int cell = index < 3755 ? index : index + 5;
    // Index 3755 becomes cell 3760, which is row 40, column 0, and so D8 A1.
    const int row = cell / 94, column = cell % 94;
    return std::string{static_cast<char>(0xB0 + row), static_cast<char>(0xA1 + column)};
}

std::string write_word_data(const dictionary& dict) {
    if (!dict.gbk3.empty() && dict.gbk3.size() != kGbk3) throw std::invalid_argument("GBK/3 table size");
    if (!dict.gbk4.empty() && dict.gbk4.size() != kGbk4) throw std::invalid_argument("GBK/4 table size");
    if (dict.prefix_count > 6763) throw std::invalid_argument("more prefixes than GB2312 characters");
    // Two bytes at most leave room for a terminating zero in the 3-byte cell written below.
    for (const std::string& name : dict.pos_names)
        if (name.size() > 2 || name.find('\0') != std::string::npos)
            throw std::invalid_argument("part-of-speech name too long: " + name);

    // prefix -> characters -> rest of the word -> entry bytes
    std::map<int, std::map<size_t, std::map<std::string, std::string, less_unsigned>>> items;
    std::set<std::string> seen;
    uint64_t total = 0;
    for (const word& w : dict.words) {
        const size_t chars = w.text.size() / 2;
        if (w.text.size() % 2 != 0 || chars < 1 || chars > 8)
            throw std::invalid_argument("word of " + std::to_string(w.text.size()) + " bytes");
        for (size_t i = 0; i < w.text.size(); i += 2)
            if (static_cast<unsigned char>(w.text[i]) < 0x81 || w.text[i + 1] == '\0')
                throw std::invalid_argument("word is not two-byte GBK: " + w.text);
        const int prefix = prefix_index(static_cast<unsigned char>(w.text[0]), static_cast<unsigned char>(w.text[1]));
        if (prefix < 0) throw std::invalid_argument("first character outside GB2312 levels 1 and 2");
        if (w.codes0.size() != chars || (!w.codes1.empty() && w.codes1.size() != chars))
            throw std::invalid_argument("one syllable code per character needed: " + w.text);
        // With an empty name table any index is accepted.
        if (w.pos >= dict.pos_names.size() && !dict.pos_names.empty())
            throw std::invalid_argument("part-of-speech index outside the table");
        // Words past prefix_count are still validated, but they are neither written nor added to
        // the total. The same holds for repeated texts below.
        if (static_cast<uint32_t>(prefix) >= dict.prefix_count) continue;
        if (!seen.insert(w.text).second) continue;
        // The first character is left out of the entry because the prefix item implies it. A word
        // of n characters takes 6n + 3 bytes, for example 15 for two characters: 2 of text, 8 of
        // codes, 1 of pos and 4 of frequency.
        const std::string rest = w.text.substr(2);
        std::string entry = rest;
        for (uint16_t c : w.codes0) put16(entry, c);
        for (uint16_t c : (w.codes1.empty() ? w.codes0 : w.codes1)) put16(entry, c);
        entry += static_cast<char>(w.pos);
        put32(entry, w.frequency);
        items[prefix][chars].emplace(rest, entry);
        total += w.frequency;
    }

    std::string out(56, '\0');
    const uint32_t pos_offset = static_cast<uint32_t>(out.size());
    for (const std::string& name : dict.pos_names) {
        std::string cell = name;
        cell.resize(3, '\0');
        out += cell;
    }
    const uint32_t prefix_table = static_cast<uint32_t>(out.size());
    out.append(4 * size_t{dict.prefix_count}, '\0');
    for (uint32_t p = 0; p < dict.prefix_count; ++p) {
        // The offset is absolute and is taken before the item is appended, so it points at the
        // item's counts.
        set32(out, prefix_table + 4 * p, static_cast<uint32_t>(out.size()));
        std::string data;
        uint16_t counts[8] = {};
        uint32_t starts[7] = {};
        const auto item = items.find(static_cast<int>(p));
        for (size_t chars = 1; chars <= 8; ++chars) {
            // Starts are relative to the item's data and are set even for empty groups. Length 1
            // needs none, as it begins at 0.
            if (chars >= 2) starts[chars - 2] = static_cast<uint32_t>(data.size());
            if (item == items.end()) continue;
            const auto group = item->second.find(chars);
            if (group == item->second.end()) continue;
            if (group->second.size() > 0xFFFF) throw std::invalid_argument("too many words for one prefix");
            counts[chars - 1] = static_cast<uint16_t>(group->second.size());
            for (const auto& [rest, entry] : group->second) data += entry;
        }
        // Each item opens with 48 bytes: 16 of counts, 28 of starts and 4 of data size. A prefix
        // without words still gets them, all zero.
        for (uint16_t c : counts) put16(out, c);
        for (uint32_t s : starts) put32(out, s);
        put32(out, static_cast<uint32_t>(data.size()));
        out += data;
    }
    const uint32_t gbk3_offset = static_cast<uint32_t>(out.size());
    // An empty table is written at full size as zeros, so the layout stays the same.
    for (uint32_t i = 0; i < kGbk3; ++i) put16(out, dict.gbk3.empty() ? 0 : dict.gbk3[i]);
    const uint32_t gbk4_offset = static_cast<uint32_t>(out.size());
    for (uint32_t i = 0; i < kGbk4; ++i) put16(out, dict.gbk4.empty() ? 0 : dict.gbk4[i]);

    set32(out, 0, prefix_table);
    set32(out, 4, dict.prefix_count);
    set32(out, 16, pos_offset);
    set32(out, 20, static_cast<uint32_t>(dict.pos_names.size()));
    set32(out, 24, gbk3_offset);
    set32(out, 32, gbk4_offset);
    const uint64_t total_frequency = dict.total_from_words ? total : dict.total_frequency;
    std::memcpy(&out[40], &total_frequency, 8);
    std::memcpy(&out[48], &dict.default_weight, 8);
    return out;
}

void save_word_data(const dictionary& dict, const std::string& path) {
    // Building the bytes first means an invalid dictionary throws before an existing file is
    // truncated.
    const std::string bytes = write_word_data(dict);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // A failed open also leaves the stream in a failed state, so it is caught here too.
    if (!out) throw std::runtime_error("cannot write " + path);
}

}  // namespace word_data

/*
 * Loads the word file into one immutable image and answers lookups straight from its bytes.
 * initRes reads and validates the file before publishing it; each lookup then takes a snapshot,
 * which keeps that image alive while it works. A word search has two steps: searchByPrefix finds
 * the item of the first character, and the item's searchWordInfo looks for the remaining
 * characters. Lookups follow the file's offsets without checking them again, so a new table or
 * field needs its check in validate.
 */
#include "g2p/word_data_dic.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "g2p/code_convert.h"
#include "g2p/g2p_message.h"
#include "base/regular_file.h"

namespace DOZUvodure {

namespace {

// Reads low byte first and at any alignment: bytes 34 12 give 0x1234.
uint16_t u16_at(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

uint32_t u32_at(const uint8_t* p) {
    // Each byte is widened before its shift, since a top byte of 0x80 or more would not fit a
    // signed int.
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

// True when [offset, offset + length) lies inside a file of `size` bytes.
bool inside(uint64_t offset, uint64_t length, uint64_t size) { return offset <= size && length <= size - offset; }

// The caller's vector is replaced only after a complete read; a failure leaves it as it was.
bool read_file(const std::string& path, std::vector<uint8_t>& bytes) {
    std::unique_ptr<FILE, int (*)(FILE*)> file(base_tools::fopen_regular(path.c_str(), "rb"), &std::fclose);
    if (!file) return false;
    std::vector<uint8_t> all;
    // Room for the whole file at once: growing by doubling copied it and held twice its size.
    if (std::fseek(file.get(), 0, SEEK_END) == 0) {
        // The size is only a hint for the reservation; the loop below reads to the end whatever
        // ftell reports, even -1.
        const long size = std::ftell(file.get());
        if (size > 0) all.reserve(static_cast<size_t>(size));
        std::rewind(file.get());
    }
    uint8_t chunk[1 << 16];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, file.get())) > 0) all.insert(all.end(), chunk, chunk + got);
    // fread returns 0 both at the end and on an error, so the two are told apart here.
    if (std::ferror(file.get())) return false;
    bytes = std::move(all);
    return true;
}

// Copied rather than cast, because an item may start at any byte offset.
EMORNA_WORDPOSINDEX item_header(const uint8_t* p) {
    EMORNA_WORDPOSINDEX h;
    std::memcpy(&h, p, sizeof h);
    return h;
}

// Data offset of the words of `chars` characters.
uint32_t start_of(const EMORNA_WORDPOSINDEX& h, uint32_t chars) { return chars == 1 ? 0 : h.starts[chars - 2]; }

}  // namespace

std::shared_ptr<eMornaWordDataDicPrefixItem> eMornaWordDataDicPrefixItem::createPrefixItem(
    std::vector<uint8_t> data, const EMORNA_WORDPOSINDEX& header) {
    auto owned = std::make_shared<const std::vector<uint8_t>>(std::move(data));
    // Pointer and size are taken before the call: its arguments may be evaluated in any order, and
    // the move empties the shared pointer. The vector itself stays in place, so the pointer
    // remains valid.
    const uint8_t* bytes = owned->data();
    const size_t size = owned->size();
    return createPrefixItem(std::move(owned), bytes, size, header);
}

std::shared_ptr<eMornaWordDataDicPrefixItem> eMornaWordDataDicPrefixItem::createPrefixItem(
    std::shared_ptr<const void> owner, const uint8_t* data, size_t size,
    const EMORNA_WORDPOSINDEX& header) {
    // An item whose arrays do not fit its data is refused: the searches trust them.
    if (size < header.data_size) return nullptr;
    // With 10 two-character words (stride 15) starting at 100, the data must hold at least 250
    // bytes.
    for (uint32_t chars = 1; chars <= kWordDataMaxChars; ++chars)
        if (!inside(start_of(header, chars), uint64_t{header.counts[chars - 1]} * word_entry_stride(chars),
                    header.data_size))
            return nullptr;
    auto item = std::make_shared<eMornaWordDataDicPrefixItem>();
    item->m_owner = std::move(owner);
    item->m_data = data;
    item->m_header = header;
    return item;
}

// Binary search among the words of the same length. Entries leave out the first character and it
// is not compared, so the word must be searched in the item of its own first character.
std::shared_ptr<EMORNA_WORDINFO> eMornaWordDataDicPrefixItem::searchWordInfo(const char* word) const {
    if (word == nullptr) return nullptr;
    const size_t n = std::strlen(word);
    const size_t chars = n / 2;
    if (chars < 1 || chars > kWordDataMaxChars) return nullptr;
    const uint32_t count = m_header.counts[chars - 1];
    if (count == 0) return nullptr;
    // An entry holds the remaining characters, the codes of variety 0, those of variety 1, the
    // part-of-speech byte and the frequency. For two characters that is 2 + 4 + 4 + 1 + 4 = 15
    // bytes.
    const uint32_t stride = word_entry_stride(static_cast<uint32_t>(chars));
    const uint8_t* entries = m_data + start_of(m_header, static_cast<uint32_t>(chars));
    const size_t rest = 2 * (chars - 1);
    // Signed bounds let high reach -1 when the word sorts before the first entry.
    long low = 0, high = static_cast<long>(count) - 1;
    while (low <= high) {
        const long middle = (low + high) / 2;
        const uint8_t* entry = entries + static_cast<size_t>(middle) * stride;
        // strncmp compares bytes as unsigned, so the file's entries must be sorted that way. For a
        // single character the length is 0, which counts as equal, and the first entry probed is
        // returned.
        const int order = std::strncmp(reinterpret_cast<const char*>(entry), word + 2, rest);
        if (order > 0) {
            high = middle - 1;
        } else if (order < 0) {
            low = middle + 1;
        } else {
            auto info = std::make_shared<EMORNA_WORDINFO>();
            std::memset(info.get(), 0, sizeof *info);
            const uint8_t* codes = entry + rest;
            for (size_t i = 0; i < chars; ++i) {
                info->codes[i] = u16_at(codes + 2 * i);
                // Variety 1 always starts at slot 8, whatever the word's length; slots beyond the
                // word keep the zeros set above.
                info->codes[8 + i] = u16_at(codes + 2 * chars + 2 * i);
            }
            info->pos = entry[rest + 4 * chars];
            info->frequency = u32_at(entry + rest + 4 * chars + 1);
            info->length = static_cast<uint8_t>(chars);
            return info;
        }
    }
    return nullptr;
}

// The static local is initialised once, even when several threads make the first call together.
eMornaWordDataDic& eMornaWordDataDic::sharedInstance() {
    // Never destroyed: searches may still run while the process exits.
    static eMornaWordDataDic* sIntance = new eMornaWordDataDic();
    return *sIntance;
}

bool eMornaWordDataDic::readPosDesc(image& img, std::string& why) {
    const EMORNA_WORDDIC_HEADER& h = img.header;
    // Each name has a cell of 3 bytes: up to two characters and the NUL.
    if (!inside(h.pos_table_offset, uint64_t{h.pos_count} * 3, img.bytes.size())) {
        why = "part-of-speech table outside the file";
        return false;
    }
    img.pos_names.clear();
    for (uint32_t i = 0; i < h.pos_count; ++i) {
        const char* name = reinterpret_cast<const char*>(img.bytes.data() + h.pos_table_offset + 3 * i);
        // The bounded length keeps the scan inside the cell; 3 means that it holds no NUL.
        const size_t length = strnlen(name, 3);
        if (length == 3) {
            why = "part-of-speech name " + std::to_string(i) + " is not terminated";
            return false;
        }
        img.pos_names.emplace_back(name, length);
    }
    return true;
}

// Checks run from the outside in: the header must fit before it is copied, a table before its
// offsets are read, and an item's header before its data. The first failure ends the check and
// leaves its reason in why.
bool eMornaWordDataDic::validate(image& img, std::string& why) {
    const uint64_t size = img.bytes.size();
    if (size < sizeof(EMORNA_WORDDIC_HEADER)) {
        why = "file shorter than its header";
        return false;
    }
    std::memcpy(&img.header, img.bytes.data(), sizeof img.header);
    const EMORNA_WORDDIC_HEADER& h = img.header;
    // The product is taken in 64 bits: a count of 0x40000000 times 4 would wrap to 0 in 32 bits
    // and pass.
    if (!inside(h.prefix_table_offset, uint64_t{h.prefix_count} * 4, size)) {
        why = "prefix offset table outside the file";
        return false;
    }
    if (!inside(h.gbk3_offset, uint64_t{kGbk3Cells} * 2, size) || !inside(h.gbk4_offset, uint64_t{kGbk4Cells} * 2, size)) {
        why = "GBK/3 or GBK/4 table outside the file";
        return false;
    }
    for (uint32_t i = 0; i < h.prefix_count; ++i) {
        const uint32_t offset = u32_at(img.bytes.data() + h.prefix_table_offset + 4 * uint64_t{i});
        if (!inside(offset, sizeof(EMORNA_WORDPOSINDEX), size)) {
            why = "prefix item " + std::to_string(i) + " outside the file";
            return false;
        }
        const EMORNA_WORDPOSINDEX item = item_header(img.bytes.data() + offset);
        // An item at offset 1000 with 500 bytes of data needs a file of at least 1548 bytes, its
        // 48-byte header included. The 64-bit sum cannot wrap for an offset near the 32-bit limit.
        if (!inside(uint64_t{offset} + sizeof item, item.data_size, size)) {
            why = "data of prefix item " + std::to_string(i) + " outside the file";
            return false;
        }
        for (uint32_t chars = 1; chars <= kWordDataMaxChars; ++chars)
            if (!inside(start_of(item, chars), uint64_t{item.counts[chars - 1]} * word_entry_stride(chars),
                        item.data_size)) {
                why = "words of " + std::to_string(chars) + " characters of prefix item " + std::to_string(i) +
                      " outside its data";
                return false;
            }
    }
    return readPosDesc(img, why);
}

int eMornaWordDataDic::initRes(const std::string& directory) {
    // Held during the whole load, so a second caller waits and then finds the image instead of
    // reading the file again.
    std::lock_guard<std::mutex> guard(m_lock);
    // An image already loaded is kept and the directory is not looked at; changing directories
    // takes unInitRes first.
    if (m_image) return 1;
    auto img = std::make_shared<image>();
    std::string why;
    if (!read_file(directory + "/word_data.dat", img->bytes)) {
        g2p_print("eMornaWordDataDic initRes failed!\n");
        return 0;
    }
    if (!validate(*img, why)) {
        g2p_print("eMornaWordDataDic: damaged word_data.dat: %s\n", why.c_str());
        g2p_print("eMornaWordDataDic initRes failed!\n");
        return 0;
    }
    // Published only after validation, so lookups cannot see a half-checked image, and a failed
    // load can be tried again.
    m_image = std::move(img);
    loaded.store(1);
    return 1;
}

void eMornaWordDataDic::unInitRes() {
    std::lock_guard<std::mutex> guard(m_lock);
    // Drops only the dictionary's own reference; running lookups and prefix items still hold
    // theirs, and the last one releases the bytes.
    m_image.reset();
    loaded.store(0);
}

// The lock covers just the copy of the pointer. A lookup must take one snapshot and use it
// throughout, since a second call could return another image or none.
std::shared_ptr<const eMornaWordDataDic::image> eMornaWordDataDic::snapshot() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_image;
}

EMORNA_WORDDIC_HEADER eMornaWordDataDic::header() const {
    const auto img = snapshot();
    return img ? img->header : EMORNA_WORDDIC_HEADER{};
}

std::shared_ptr<eMornaWordDataDicPrefixItem> eMornaWordDataDic::searchByPrefix(const char* character) const {
    const auto img = snapshot();
    if (!img) {
        g2p_print("searchByPrefix fail: not inited\n");
        return nullptr;
    }
    const uint32_t index = character != nullptr ? getPrefixIndex(character) : 0xFFFFFFFFu;
    // A valid character can still lie beyond the table when the file holds fewer prefixes than the
    // character set.
    if (index == 0xFFFFFFFFu || index >= img->header.prefix_count) {
        const std::string utf8 = character != nullptr ? CodeConvertUtf8Cpp::gbk2Utf8(character) : std::string();
        g2p_print("searchByPrefix fail: can't find index for string:%s, index=%d, readSize=%u\n", utf8.c_str(),
                  index == 0xFFFFFFFFu ? -1 : static_cast<int>(index), img->header.prefix_count);
        return nullptr;
    }
    const uint8_t* base = img->bytes.data();
    // Neither this offset nor the item header behind it is checked here; validate has gone through
    // every prefix of this image.
    const uint32_t offset = u32_at(base + img->header.prefix_table_offset + 4 * uint64_t{index});
    const EMORNA_WORDPOSINDEX h = item_header(base + offset);
    // The item reads the image in place and holds it: a common character's words fill
    // hundreds of kilobytes, and the segmenter asks for an item at every character.
    return eMornaWordDataDicPrefixItem::createPrefixItem(img, base + offset + sizeof h, h.data_size,
                                                         h);
}

bool eMornaWordDataDic::findGBK34Pinyin(const char* character, EMORNA_GBK34_INFO& info) const {
    if (character == nullptr || std::strlen(character) != 2) return false;
    const auto img = snapshot();
    if (!img) return false;
    uint64_t at;
    // The two areas share no lead byte (0x81-0xA0 and 0xAA-0xFE), so at most one index is valid.
    // Bytes 81 41 give cell 1, which lies 2 bytes into the GBK/3 table.
    if (const int i3 = getGBK3Index(character); i3 >= 0) at = img->header.gbk3_offset + 2 * uint64_t(i3);
    else if (const int i4 = getGBK4Index(character); i4 >= 0) at = img->header.gbk4_offset + 2 * uint64_t(i4);
    else return false;
    const uint16_t code = u16_at(img->bytes.data() + at);
    // Both values mark a cell without a code; info is left untouched then.
    if (code == 0 || code == 0xFFFF) return false;
    info.code = code;
    return true;
}

int eMornaWordDataDic::getPosIndex(const std::string& name) const {
    const auto img = snapshot();
    if (!img) return -1;
    // The position found is the number that getPosByIndex takes; of equal names the first wins.
    for (size_t i = 0; i < img->pos_names.size(); ++i)
        if (img->pos_names[i] == name) return static_cast<int>(i);
    return -1;
}

std::string eMornaWordDataDic::getPosByIndex(int index) const {
    const auto img = snapshot();
    // The negative test comes before the cast, which would turn -1 into a huge index.
    if (!img || index < 0 || static_cast<size_t>(index) >= img->pos_names.size()) return std::string();
    return img->pos_names[static_cast<size_t>(index)];
}

uint32_t eMornaWordDataDic::getPrefixIndex(const char* character) {
    if (character == nullptr || std::strlen(character) != 2) return 0xFFFFFFFFu;
    // Plain char may be signed, which would make bytes from 0x80 up negative and fail the range
    // tests.
    const auto lead = static_cast<unsigned char>(character[0]);
    const auto trail = static_cast<unsigned char>(character[1]);
    if (lead < 0xB0 || lead > 0xF7 || trail < 0xA1 || trail > 0xFE) return 0xFFFFFFFFu;
    // Row 55 ends at D7F9; D7FA-D7FE are no characters and would collide with row 56.
    if (lead == 0xD7 && trail > 0xF9) return 0xFFFFFFFFu;
    // Each lead byte spans 94 cells. B0A1 gives 0 and D7F9 gives 39 * 94 + 88 = 3754; D8A1 gives
    // 3760 less the 5 skipped cells, so 3755 follows without a gap. F7FE gives 6762, the last
    // prefix.
    uint32_t index = (lead - 0xB0u) * 94 + (trail - 0xA1u);
    if (lead > 0xD7) index -= 5;
    return index;
}

int eMornaWordDataDic::getGBK3Index(const char* character) {
    // These limits must match kGbk3Cells, by which validate sizes the table: 32 leads of 191
    // cells.
    return getRangeIndexForSyl(character, 0x40, 0xFE, 0x81, 0xA0);
}

int eMornaWordDataDic::getGBK4Index(const char* character) {
    // Here a lead byte spans 97 cells, so AB40 gives 97; the highest index is 8244, one below
    // kGbk4Cells.
    return getRangeIndexForSyl(character, 0x40, 0xA0, 0xAA, 0xFE);
}

int eMornaWordDataDic::getRangeIndexForSyl(const char* character, int trailLow, int trailHigh, int leadLow,
                                           int leadHigh) {
    // Only the first two bytes are looked at and a longer string is accepted, unlike in
    // getPrefixIndex, which wants exactly two.
    if (character == nullptr || std::strlen(character) < 2) return -1;
    const int lead = static_cast<unsigned char>(character[0]);
    const int trail = static_cast<unsigned char>(character[1]);
    if (lead < leadLow || lead > leadHigh || trail < trailLow || trail > trailHigh) return -1;
    // Cells run through all trail bytes of one lead before the next: with the GBK/3 limits, 82 41
    // gives 191 * 1 + 1 = 192.
    return (trailHigh - trailLow + 1) * (lead - leadLow) + (trail - trailLow);
}

}  // namespace DOZUvodure

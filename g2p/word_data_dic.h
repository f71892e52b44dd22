#pragma once

// The front end's word dictionary, the file "word_data.dat": Chinese words grouped by
// their first character (one prefix item per GB2312 level 1/2 character), each with the
// syllable codes of its characters in two varieties, a part-of-speech index and a
// frequency, plus single-character syllable codes for the GBK/3 and GBK/4 areas.
//
// initRes reads and checks the whole file once; the dictionary then searches an
// immutable in-memory image, so searches on several threads need no further care.
// initRes and unInitRes are serialised; a search running across unInitRes still sees
// the image it started with.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#pragma pack(push, 1)
/// File header (56 bytes at offset 0); offsets are absolute.
struct EMORNA_WORDDIC_HEADER {
    uint32_t prefix_table_offset;
    uint32_t prefix_count;
    uint32_t reserved1;  // not read
    uint32_t reserved2;  // not read
    uint32_t pos_table_offset;
    uint32_t pos_count;
    uint32_t gbk3_offset;
    uint32_t reserved3;  // not read
    uint32_t gbk4_offset;
    uint32_t reserved4;  // not read
    uint64_t total_frequency;
    double default_weight;
};
/// Header of one prefix item (48 bytes), followed by its data.
struct EMORNA_WORDPOSINDEX {
    uint16_t counts[8];  // words of 1..8 characters
    uint32_t starts[7];  // data offsets of the words of 2..8 characters
    uint32_t data_size;
};
/// One word's record as the searches return it (38 bytes).
struct EMORNA_WORDINFO {
    uint16_t codes[16];  // variety 0 in 0..7, variety 1 in 8..15; 0 beyond the word
    uint8_t pos;
    uint32_t frequency;
    uint8_t length;      // characters
};
#pragma pack(pop)
static_assert(sizeof(EMORNA_WORDDIC_HEADER) == 56 && sizeof(EMORNA_WORDPOSINDEX) == 48 &&
              sizeof(EMORNA_WORDINFO) == 38);

/// One syllable code of a GBK/3 or GBK/4 character.
struct EMORNA_GBK34_INFO {
    uint16_t code = 0;
};

// Dimensions of the format.
constexpr uint32_t kWordDataPrefixes = 6763;  // GB2312 levels 1 and 2
constexpr uint32_t kWordDataMaxChars = 8;
constexpr uint32_t kGbk3Cells = 32 * 191;     // lead 0x81-0xA0, trail 0x40-0xFE
constexpr uint32_t kGbk4Cells = 85 * 97;      // lead 0xAA-0xFE, trail 0x40-0xA0
/// Bytes of one entry of a word of `chars` characters.
constexpr uint32_t word_entry_stride(uint32_t chars) { return 6 * chars + 3; }

namespace DOZUvodure {

/// One prefix item in memory: its header and its data, which the item keeps alive (its
/// own copy, or the loaded image that it was found in, even across unInitRes).
class eMornaWordDataDicPrefixItem {
public:
    static std::shared_ptr<eMornaWordDataDicPrefixItem> createPrefixItem(std::vector<uint8_t> data,
                                                                          const EMORNA_WORDPOSINDEX& header);
    /// An item on `size` bytes at `data`, which `owner` keeps alive; null when the
    /// header's arrays do not fit them.
    static std::shared_ptr<eMornaWordDataDicPrefixItem> createPrefixItem(
        std::shared_ptr<const void> owner, const uint8_t* data, size_t size,
        const EMORNA_WORDPOSINDEX& header);
    /// The record of a whole word (GBK, first character included) of 1 to 8 characters,
    /// or null.
    std::shared_ptr<EMORNA_WORDINFO> searchWordInfo(const char* word) const;
    const EMORNA_WORDPOSINDEX& header() const { return m_header; }

private:
    std::shared_ptr<const void> m_owner;  // keeps m_data alive
    const uint8_t* m_data = nullptr;
    EMORNA_WORDPOSINDEX m_header{};
};

class eMornaWordDataDic {
public:
    /// The process-wide dictionary, unloaded until initRes.
    static eMornaWordDataDic& sharedInstance();

    /// Loads directory + "/word_data.dat": 1 when loaded (also when it already was), 0
    /// after "eMornaWordDataDic initRes failed!" when the file cannot be read or is
    /// damaged (any table, item, count or offset outside the file).
    int initRes(const std::string& directory);
    void unInitRes();
    bool isLoaded() const { return loaded.load() != 0; }

    /// The prefix item of a GB2312 level 1/2 character, or null with a message.
    std::shared_ptr<eMornaWordDataDicPrefixItem> searchByPrefix(const char* character) const;
    /// True and the code for a GBK/3 or GBK/4 character whose table value is neither 0
    /// nor 0xFFFF.
    bool findGBK34Pinyin(const char* character, EMORNA_GBK34_INFO& info) const;
    /// Position of a part-of-speech name, -1 when absent.
    int getPosIndex(const std::string& name) const;
    /// The name at `index`, empty when out of range.
    std::string getPosByIndex(int index) const;
    /// Header of the loaded file (zeroed when unloaded).
    EMORNA_WORDDIC_HEADER header() const;

    /// Prefix index of a two-byte GB2312 level 1/2 character, 0xFFFFFFFF otherwise.
    static uint32_t getPrefixIndex(const char* character);
    static int getGBK3Index(const char* character);
    static int getGBK4Index(const char* character);
    /// (trailHigh - trailLow + 1) * (lead - leadLow) + (trail - trailLow) for a
    /// two-byte character inside the ranges, else -1.
    static int getRangeIndexForSyl(const char* character, int trailLow, int trailHigh, int leadLow, int leadHigh);

    std::atomic<uint8_t> loaded{0};  // first member: the segmenter tests it

private:
    struct image {
        std::vector<uint8_t> bytes;
        EMORNA_WORDDIC_HEADER header{};
        std::vector<std::string> pos_names;
    };
    eMornaWordDataDic() = default;
    std::shared_ptr<const image> snapshot() const;
    static bool readPosDesc(image& img, std::string& why);
    static bool validate(image& img, std::string& why);

    mutable std::mutex m_lock;
    std::shared_ptr<const image> m_image;
};

}  // namespace DOZUvodure

#pragma once

// A tiny complete data directory of the text front end, written with the writers: a word
// dictionary of a dozen words (word_data writer), the tiny EnText.dat (en_text_writer),
// one polyphone rule, and conversion tables laid out here cell by cell: Conv2 maps every
// GBK cell to itself except traditional 華 and 語 to simplified 华 and 语; Conv1 maps the
// Big5 forms of the characters below to GB, the cell A1A3 to the full stop 。 and every
// other cell to nothing. The folder is
// removed when the kit goes.
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "en_text_writer.h"
#include "g2p/pinyin.h"
#include "tests/support/en_text_kit.h"
#include "tests/support/files.h"
#include "tests/support/iconv_text.h"
#include "word_data_writer.h"

namespace yk_test {

/// The characters and words of the tiny dictionary, with their pinyin (UTF-8).
struct tts_kit_word {
    const char* text;
    const char* pinyin;  // blank-separated, one per character
};
inline const std::vector<tts_kit_word>& tts_kit_words() {
    static const std::vector<tts_kit_word> words = {
        {"中", "zhong1"},      {"文", "wen2"},         {"中文", "zhong1 wen2"}, {"你", "ni3"},
        {"好", "hao3"},        {"你好", "ni3 hao3"},   {"华", "hua2"},          {"人", "ren2"},
        {"华人", "hua2 ren2"}, {"语", "yu3"},          {"言", "yan2"},          {"语言", "yu3 yan2"},
        {"行", "xing2"},       {"业", "ye4"},          {"我", "wo3"},           {"们", "men5"}};
    return words;
}

/// Big5 → GB pairs of the tiny Conv1 table, by UTF-8 character.
inline const std::vector<std::string>& tts_kit_big5_chars() {
    static const std::vector<std::string> chars = {"中", "文", "華", "人", "語", "言", "你", "好", "我", "們"};
    return chars;
}

inline uint16_t tts_kit_code(const std::string& syllable) { return static_cast<uint16_t>(GetiCodeMandarin(syllable.c_str())); }

inline std::string tts_kit_word_data() {
    word_data::dictionary dict;
    dict.pos_names = {"n"};
    for (const tts_kit_word& w : tts_kit_words()) {
        word_data::word entry;
        entry.text = gbk(w.text);
        std::string syllables = w.pinyin;
        size_t start = 0;
        while (start < syllables.size()) {
            size_t end = syllables.find(' ', start);
            if (end == std::string::npos) end = syllables.size();
            entry.codes0.push_back(tts_kit_code(syllables.substr(start, end - start)));
            start = end + 1;
        }
        entry.frequency = 100;
        dict.words.push_back(entry);
    }
    return word_data::write_word_data(dict);
}

// Cell of a two-byte code in a table of `columns` cells per lead byte from 0x81: Big5
// trails 0x40-0x7E and 0xA1-0xFE, GBK trails 0x40-0x7E and 0x80-0xFE.
inline long tts_kit_cell(unsigned lead, unsigned trail, bool big5) {
    long column = -1;
    if (trail >= 0x40 && trail <= 0x7E) column = trail - 0x40;
    else if (big5 && trail >= 0xA1) column = trail - 0xA1 + 63;
    else if (!big5 && trail >= 0x80) column = trail - 0x80 + 63;
    return (static_cast<long>(lead) - 0x81) * (big5 ? 157 : 190) + column;
}

inline std::string tts_kit_conv2() {
    std::string table(126 * 190 * 2, '\0');
    for (unsigned lead = 0x81; lead <= 0xFE; ++lead)
        for (unsigned trail = 0x40; trail <= 0xFE; ++trail) {
            if (trail == 0x7F) continue;
            const long cell = tts_kit_cell(lead, trail, false);
            table[2 * cell] = static_cast<char>(lead);
            table[2 * cell + 1] = static_cast<char>(trail);
        }
    for (const auto& [traditional, simplified] : {std::pair{"華", "华"}, std::pair{"語", "语"}}) {
        const std::string from = gbk(traditional), to = gbk(simplified);
        const long cell = tts_kit_cell(static_cast<unsigned char>(from[0]), static_cast<unsigned char>(from[1]), false);
        table[2 * cell] = to[0];
        table[2 * cell + 1] = to[1];
    }
    return table;
}

inline std::string tts_kit_conv1() {
    std::string table(126 * 157 * 2, '\0');
    for (const std::string& c : tts_kit_big5_chars()) {
        const std::string from = iconv_text(c, "UTF-8", "BIG5");
        std::string simplified = c == "華" ? "华" : c == "語" ? "语" : c == "們" ? "们" : c;
        const std::string to = gbk(simplified);
        const long cell = tts_kit_cell(static_cast<unsigned char>(from[0]), static_cast<unsigned char>(from[1]), true);
        table[2 * cell] = to[0];
        table[2 * cell + 1] = to[1];
    }
    // The full stop 。 (A1A3) survives as itself.
    const long stop = tts_kit_cell(0xA1, 0xA3, true);
    table[2 * stop] = '\xA1';
    table[2 * stop + 1] = '\xA3';
    return table;
}

/// The tiny data directory in a folder of its own.
class tts_data_kit {
public:
    tts_data_kit() {
        std::string pattern = (std::filesystem::temp_directory_path() / "yk_tts_kit_XXXXXX").string();
        if (mkdtemp(pattern.data()) != nullptr) m_dir = pattern;
        write_file(m_dir / "word_data.dat", tts_kit_word_data());
        const std::vector<uint8_t> en = tiny_en_text();
        write_file(m_dir / "EnText.dat", std::string(en.begin(), en.end()));
        write_file(m_dir / "Conv1.dat", tts_kit_conv1());
        write_file(m_dir / "Conv2.dat", tts_kit_conv2());
        // 行 reads hang2 before 业.
        write_file(m_dir / "polyphoneRules.txt", gbk("行 hang2 ac1:业\n"));
    }
    ~tts_data_kit() {
        std::error_code ignored;
        if (!m_dir.empty()) std::filesystem::remove_all(m_dir, ignored);
    }
    tts_data_kit(const tts_data_kit&) = delete;
    tts_data_kit& operator=(const tts_data_kit&) = delete;

    std::string dir() const { return m_dir.string(); }

private:
    std::filesystem::path m_dir;
};

}  // namespace yk_test

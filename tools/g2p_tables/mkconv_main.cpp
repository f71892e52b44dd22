// Writes the front end's code conversion tables into a folder:
//   Conv1.dat  Big5 → simplified GBK, 126 × 157 cells (glibc "BIG5" → Unicode → Unihan
//              simplified variant → GBK);
//   Conv2.dat  GBK → simplified GBK, 126 × 190 cells (identity except characters whose
//              Unihan simplified variant has a GBK code).
// Each cell is the two bytes of a GBK character, lead byte first; a cell with no GBK form
// holds A1 A1, the full-width space, which normalisation turns into a pause.
// Usage: mkconv <output folder> <Unihan_Variants.txt.bz2>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <vector>

#include "chinese_sources.h"

namespace {

constexpr unsigned char kNoForm[2] = {0xA1, 0xA1};

// GBK code of the simplified form of `cp`, or of `cp` itself when it has none; 0 when
// neither has a GBK code.
unsigned simplified_gbk(uint32_t cp, const std::map<uint32_t, uint32_t>& simplified,
                        const std::map<uint32_t, uint16_t>& encode) {
    if (const auto s = simplified.find(cp); s != simplified.end())
        if (const auto g = encode.find(s->second); g != encode.end()) return g->second;
    if (const auto g = encode.find(cp); g != encode.end()) return g->second;
    return 0;
}

void put(std::vector<unsigned char>& table, size_t cell, unsigned code) {
    table[2 * cell] = code == 0 ? kNoForm[0] : static_cast<unsigned char>(code >> 8);
    table[2 * cell + 1] = code == 0 ? kNoForm[1] : static_cast<unsigned char>(code & 0xFF);
}

void write(const std::filesystem::path& path, const std::vector<unsigned char>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: mkconv <output folder> <Unihan_Variants.txt.bz2>\n";
        return 2;
    }
    try {
        const std::filesystem::path dir = argv[1];
        std::filesystem::create_directories(dir);
        const auto simplified = g2p_tables::simplified_variants(argv[2]);
        const auto encode = g2p_tables::gbk_encoder();

        g2p_tables::pair_decoder big5("BIG5");
        std::vector<unsigned char> conv1(126 * 157 * 2);
        size_t mapped1 = 0;
        for (unsigned lead = 0x81; lead <= 0xFE; ++lead)
            for (unsigned trail = 0x40; trail <= 0xFE; ++trail) {
                size_t column;
                if (trail <= 0x7E) column = trail - 0x40;
                else if (trail >= 0xA1) column = trail - 0x62;
                else continue;
                const uint32_t cp = big5(lead, trail);
                const unsigned code = cp == 0 ? 0 : simplified_gbk(cp, simplified, encode);
                mapped1 += code != 0;
                put(conv1, (lead - 0x81) * 157 + column, code);
            }

        g2p_tables::pair_decoder gbk("GBK");
        std::vector<unsigned char> conv2(126 * 190 * 2);
        size_t changed2 = 0;
        for (unsigned lead = 0x81; lead <= 0xFE; ++lead)
            for (unsigned trail = 0x40; trail <= 0xFE; ++trail) {
                size_t column;
                if (trail <= 0x7E) column = trail - 0x40;
                else if (trail >= 0x80) column = trail - 0x41;
                else continue;
                unsigned code = lead * 256 + trail;
                const uint32_t cp = gbk(lead, trail);
                if (const auto s = simplified.find(cp); cp != 0 && s != simplified.end())
                    if (const auto g = encode.find(s->second); g != encode.end()) {
                        code = g->second;
                        ++changed2;
                    }
                put(conv2, (lead - 0x81) * 190 + column, code);
            }

        write(dir / "Conv1.dat", conv1);
        write(dir / "Conv2.dat", conv2);
        std::cout << "Conv1.dat: " << mapped1 << " Big5 characters; Conv2.dat: " << changed2
                  << " traditional characters\n";
    } catch (const std::exception& e) {
        std::cerr << "mkconv: " << e.what() << "\n";
        return 1;
    }
    return 0;
}

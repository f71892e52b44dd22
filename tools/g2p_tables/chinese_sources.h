#pragma once

// Character data the front end's conversion tables are made from: glibc iconv's
// "GBK" and "BIG5" decoders and the simplified variants of Unihan (unicode-data).
// Header-only, shared by the table programs; the including target links BZip2::BZip2.

#include <iconv.h>

#include <cstdint>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "tools/bz2_text.h"

namespace g2p_tables {

/// Decoder of one charset for all two-byte codes, built once (iconv per code is slow to open).
class pair_decoder {
public:
    explicit pair_decoder(const char* charset) : m_cd(iconv_open("UTF-32LE", charset)) {
        if (m_cd == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error(std::string("iconv has no ") + charset);
    }
    ~pair_decoder() { iconv_close(m_cd); }
    pair_decoder(const pair_decoder&) = delete;
    pair_decoder& operator=(const pair_decoder&) = delete;

    /// Code point of the pair, 0 when it is not one BMP character.
    uint32_t operator()(unsigned lead, unsigned trail) {
        iconv(m_cd, nullptr, nullptr, nullptr, nullptr);
        char in[2] = {static_cast<char>(lead), static_cast<char>(trail)};
        unsigned char out[8] = {};
        char* inp = in;
        char* outp = reinterpret_cast<char*>(out);
        size_t inleft = 2, outleft = sizeof out;
        const size_t r = iconv(m_cd, &inp, &inleft, &outp, &outleft);
        if (r == static_cast<size_t>(-1) || inleft != 0 || sizeof out - outleft != 4) return 0;
        const uint32_t cp = out[0] | (out[1] << 8) | (out[2] << 16) | (static_cast<uint32_t>(out[3]) << 24);
        return cp <= 0xFFFF ? cp : 0;
    }

private:
    iconv_t m_cd;
};

/// GBK code (lead * 256 + trail) of every BMP character glibc's "GBK" decodes, by code point.
/// Where two codes decode to one character the lower code is kept.
inline std::map<uint32_t, uint16_t> gbk_encoder() {
    pair_decoder gbk("GBK");
    std::map<uint32_t, uint16_t> by_cp;
    for (unsigned lead = 0x81; lead <= 0xFE; ++lead)
        for (unsigned trail = 0x40; trail <= 0xFE; ++trail) {
            if (trail == 0x7F) continue;
            const uint32_t cp = gbk(lead, trail);
            if (cp != 0) by_cp.emplace(cp, static_cast<uint16_t>(lead * 256 + trail));
        }
    return by_cp;
}

/// The decompressed text of a bzip2 file.
inline std::string read_bz2(const std::string& path) { return yk_tools::read_bz2_text(path); }

/// Every form Unihan lists as a kSimplifiedVariant of a character, the character itself
/// included where it is listed (乾 → 乾 干, 著 → 着 著), in Unihan's order; BMP forms only.
inline std::map<uint32_t, std::vector<uint32_t>> simplified_forms(const std::string& unihan_variants_bz2) {
    std::istringstream lines(read_bz2(unihan_variants_bz2));
    std::map<uint32_t, std::vector<uint32_t>> forms;
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind("U+", 0) != 0) continue;
        std::istringstream fields(line);
        std::string cp_text, key, value;
        if (!(fields >> cp_text >> key) || key != "kSimplifiedVariant") continue;
        const uint32_t cp = static_cast<uint32_t>(std::stoul(cp_text.substr(2), nullptr, 16));
        while (fields >> value) {
            if (value.rfind("U+", 0) != 0) continue;
            const uint32_t v = static_cast<uint32_t>(std::stoul(value.substr(2), nullptr, 16));
            if (v <= 0xFFFF) forms[cp].push_back(v);
        }
    }
    return forms;
}

/// Of each character's simplified forms, the first that is not the character itself
/// (乾 → 干, 著 → 着).
inline std::map<uint32_t, uint32_t> first_simplified(const std::map<uint32_t, std::vector<uint32_t>>& forms) {
    std::map<uint32_t, uint32_t> simplified;
    for (const auto& [cp, list] : forms)
        for (uint32_t v : list)
            if (v != cp) {
                simplified.emplace(cp, v);
                break;
            }
    return simplified;
}

/// Simplified form of each character that Unihan gives a kSimplifiedVariant other than
/// itself: the first listed variant that is not the character (乾 → 干, 著 → 着).
inline std::map<uint32_t, uint32_t> simplified_variants(const std::string& unihan_variants_bz2) {
    return first_simplified(simplified_forms(unihan_variants_bz2));
}

}  // namespace g2p_tables

/*
 * Converts GBK byte strings to 16-bit units and back, with the high bit of a byte deciding whether
 * the next one belongs to it. The string overloads settle the empty case themselves and hand the
 * rest to the pointer overloads.
 */
#include "text/coder.h"

namespace yk_asr_txt_pro {

namespace {
bool needs_trail(unsigned char c) { return c >= 0x80; }

// Decoded units are below 0x80 or at least 0x8000, so testing against 127 gives back the original
// one or two bytes.
void append_unit(tchar unit, std::string& out) {
    if (unit > 127) out += static_cast<char>(unit >> 8);
    out += static_cast<char>(unit & 0xFF);
}
}  // namespace

coder coder::m_coder_inst;

coder& coder::instance() { return m_coder_inst; }

bool coder::decode(const std::string& text, tstring& out) const {
    if (text.empty()) return true;
    return decode(text.data(), text.size(), out);
}

bool coder::decode(const char* bytes, size_t length, tstring& out) const {
    out.clear();
    if (bytes == nullptr) return true;
    // Plain char may be signed, which would make bytes from 0x80 up negative and spoil both the
    // lead-byte test and the arithmetic.
    const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes);
    for (size_t i = 0; i < length; ++i) {
        if (!needs_trail(p[i])) {
            out += static_cast<tchar>(p[i]);
            continue;
        }
        if (i + 1 >= length) return false;
        // Bytes B0 A1 become 176 * 256 + 161 = 45217, which is 0xB0A1.
        out += static_cast<tchar>(p[i] * 256 + p[i + 1]);
        ++i;
    }
    return true;
}

bool coder::decode(char byte, tchar& unit) const {
    unsigned char c = static_cast<unsigned char>(byte);
    if (needs_trail(c)) return false;
    unit = c;
    return true;
}

int coder::decode(const std::string& text, tchar& unit) const {
    // An empty string gives 1, the same as a lead byte without its trail, whereas the pointer form
    // gives 2 for length 0.
    if (text.empty()) return 1;
    return decode(text.data(), text.size(), unit);
}

int coder::decode(const char* bytes, size_t length, tchar& unit) const {
    if (bytes == nullptr || length == 0) return 2;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes);
    if (!needs_trail(p[0])) {
        unit = p[0];
        return 0;
    }
    if (length == 1) return 1;
    unit = static_cast<tchar>(p[0] * 256 + p[1]);
    return 0;
}

bool coder::encode(tchar unit, std::string& out) const {
    out.clear();
    append_unit(unit, out);
    return true;
}

bool coder::encode(const tchar* units, size_t count, std::string& out) const {
    out.clear();
    if (units == nullptr) return true;
    for (size_t i = 0; i < count; ++i) append_unit(units[i], out);
    return true;
}

bool coder::encode(const tstring& units, std::string& out) const {
    if (units.empty()) {
        out.clear();
        return false;
    }
    return encode(units.data(), units.size(), out);
}

}  // namespace yk_asr_txt_pro

#pragma once

#include <cstddef>
#include <string>

namespace yk_asr_txt_pro {

/// One character of a GBK text: a byte below 0x80 as itself, a double-byte character as
/// lead × 256 + trail.
using tchar = char16_t;
using tstring = std::u16string;

/// Splits GBK byte strings into 16-bit units and joins them back. Stateless.
/// A byte 0x80-0xFF is a lead byte and takes the next byte as its trail; every byte
/// below 0x80, the zero byte included, is a character of its own (the scanner treats a
/// zero byte as a blank, so both agree that it never swallows its neighbour).
class coder {
public:
    static coder& instance();

    /// Empty text: true, `out` untouched; otherwise the pointer form.
    bool decode(const std::string& text, tstring& out) const;
    /// Clears `out`; true for a null pointer. False when the last byte is a lead byte
    /// (`out` keeps the units before it).
    bool decode(const char* bytes, size_t length, tstring& out) const;
    /// The unit of a single-byte character; false for a byte of 0x80 or more.
    bool decode(char byte, tchar& unit) const;
    /// First character of the text: 1 for an empty text, else as the pointer form.
    int decode(const std::string& text, tchar& unit) const;
    /// First character: 0 with `unit` set; 1 when a lead byte has no trail; 2 for a null
    /// pointer or length 0.
    int decode(const char* bytes, size_t length, tchar& unit) const;

    /// Clears `out`; a unit above 127 gives its high then its low byte, any other one
    /// byte. True.
    bool encode(tchar unit, std::string& out) const;
    /// Clears `out` and appends every unit; true (also for null or 0 units).
    bool encode(const tchar* units, size_t count, std::string& out) const;
    /// False with `out` cleared for an empty unit string; otherwise the pointer form.
    bool encode(const tstring& units, std::string& out) const;

private:
    static coder m_coder_inst;
};

}  // namespace yk_asr_txt_pro

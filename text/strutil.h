#pragma once

#include <cstddef>
#include <string>

#include "text/coder.h"

namespace yk_asr_txt_pro {

/// Blank stripping and byte/unit conversions of GBK texts.
class strutil {
public:
    /// Removes the bytes of `chars` from both ends in place; returns the new length.
    static size_t strip(std::string& text, const char* chars);
    /// Removes units 32, 9, 10 and 13 from both ends in place; returns the new length.
    static size_t strip(tstring& text);
    /// In-place strip of a buffer of `length` bytes (-1: up to its terminator). Stripped
    /// bytes become zero bytes; a text that lost leading bytes is moved to the start and
    /// terminated. Returns the new length (0 for a null buffer or a length below 1).
    static int strip(char* buffer, int length, const char* chars);

    /// `out` emptied, then the decoding of the terminated text (true for null).
    static bool tstr(const char* text, tstring& out);
    static bool tstr(const std::string& text, tstring& out);

    static bool astr(const tstring& units, std::string& out);
    static bool astr(const tchar* units, size_t count, std::string& out);
    static bool astr(tchar unit, std::string& out);
};

}  // namespace yk_asr_txt_pro

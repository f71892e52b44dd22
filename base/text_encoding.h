#pragma once

// GBK <-> UTF-8 conversion for text that crosses the engine's edges: reference and
// recognised texts are GBK inside the engine, JSON documents are UTF-8 outside.
//
// The conversions never fail and never throw (except on memory exhaustion): bytes
// that cannot be converted are replaced and counted, so the caller can log a warning.
// Thread-safe: each thread keeps its own iconv descriptors.

#include <cstddef>
#include <string>
#include <string_view>

namespace base_tools {

/// Converts GBK text to UTF-8 into `utf8` (replaced, not appended). Every byte that
/// does not start a valid GBK character (a lead byte without a valid trail byte, a
/// lead byte at the end, 0xFF, an unmapped code) becomes U+FFFD and conversion resumes
/// at the next byte; 0x80 is the euro sign, as in code page 936. Returns the number
/// of replacements; 0 means the text was valid GBK.
std::size_t gbk_to_utf8(std::string_view gbk, std::string& utf8);

/// Converts UTF-8 text to GBK into `gbk` (replaced, not appended). A malformed UTF-8
/// byte, and a well-formed character that GBK cannot represent (U+FFFD included),
/// each become one '?'. Returns the number of replacements.
std::size_t utf8_to_gbk(std::string_view utf8, std::string& gbk);

/// True when `text` is well-formed UTF-8: no overlong forms, no surrogates, nothing
/// above U+10FFFF, no sequence cut off at the end.
bool is_valid_utf8(std::string_view text);

/// Length in bytes of the well-formed UTF-8 character at the start of `text`, or 0
/// when `text` is empty or does not start with one.
std::size_t utf8_char_length(std::string_view text);

/// Appends the UTF-8 form of code point `cp` to `out`: one to four bytes. Values above
/// U+10FFFF and surrogates are the caller's to keep out.
void append_utf8(std::string& out, char32_t cp);

}  // namespace base_tools

#pragma once

#include <cstdint>
#include <string>

#include "networks/text_to_grammar/pre_process.h"

/// Chinese lines (GBK in, GBK out): keeps the basic CJK ideographs (U+4E00 to U+9FA5),
/// small letters (capitals lowered), digits and the signs the numbers are read with (a
/// point between digits, "%" after a digit, "$" or "￥" before one), drops everything
/// else, then reads the Arabic numbers as Chinese numerals ("3.5" 三点五, "50%"
/// 百分之五十, "$5" 五美元); no sign is left in the output.
/// Conversions have no length limit and use the calling thread's open converters.
class SimplePreProcess : public PreProcess {
 public:
  /// The number of multi-byte characters dropped (each counted once, whatever its
  /// UTF-8 length), or -1 when the line is not valid GBK ("String can not be converted
  /// to UTF8") or its numbers cannot be read. An empty line gives 0 with output
  /// untouched.
  int process_line(const std::string& input, std::string& output) override;

  /// UTF-8 to GBK; -1 for malformed UTF-8 or a character GBK cannot hold.
  int u2g(std::string& input, std::string& output);
  /// GBK to UTF-8; -1 for bytes that are not GBK.
  int g2u(std::string& input, std::string& output);
  /// Converts between "gbk" and "utf-8" (names as given, case-insensitive) into a
  /// caller buffer, which is zero-filled first. -1 for an unknown pair, a conversion
  /// with any invalid input, or an output that does not fit with a closing NUL.
  int code_convert(char* from_charset, char* to_charset, char* input, std::uint64_t input_length, char* output,
                   std::uint64_t output_length);
};

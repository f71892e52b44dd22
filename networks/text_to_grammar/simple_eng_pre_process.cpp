/*
 * Normalises an English line byte by byte, putting a blank for each byte outside the kept set so
 * that the words around it stay apart.
 */
#include "networks/text_to_grammar/simple_eng_pre_process.h"

#include <cstdio>

namespace {
constexpr const char* kSource = "simple_eng_pre_process.cpp";
}

int SimpleEngPreProcess::process_line(const std::string& input, std::string& output) {
  if (input.empty()) {
    std::fprintf(stderr, "[ERROR] %s:%d Line can not be empty string\n", kSource, __LINE__);
    return -1;
  }
  // input and output must be different strings, or this would empty the input.
  output.clear();
  output.reserve(input.size());
  for (char c : input) {
    if (c >= 'A' && c <= 'Z') {
      output += static_cast<char>(c - 'A' + 'a');
    } else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '\'' || c == '-' || c == '_' || c == ' ') {
      output += c;
    } else {
      output += ' ';
    }
  }
  return 0;
}

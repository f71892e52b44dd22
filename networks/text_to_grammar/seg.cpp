/*
 * Helpers shared by the segmenters: the list file is opened, read whole and handed to the sorted
 * table, which keys each word by its trimmed line.
 */
#include "networks/text_to_grammar/seg.h"

#include <cstdio>
#include <fstream>

#include "base/regular_file.h"
#include "base/str_util.h"

std::string& Seg::trim(std::string& s) {
  const char* blanks = " \t\n";
  const std::size_t first = s.find_first_not_of(blanks);
  if (first == std::string::npos) {
    s.clear();
    return s;
  }
  // A non-blank exists here, so this search finds one too; cutting the tail first keeps first
  // valid.
  s.erase(s.find_last_not_of(blanks) + 1);
  s.erase(0, first);
  return s;
}

int Seg::read_word_list(const std::string& path, base_tools::sorted_words& words, const char* source) {
  // Cleared before the open, so a failure leaves no words of an earlier list.
  words.clear();
  std::ifstream in = base_tools::ifstream_regular(path);
  if (!in) {
    std::fprintf(stderr, "[ERROR] %s:%d File can not be opened : %s\n", source, __LINE__, path.c_str());
    return -1;
  }
  std::string text;
  base_tools::str_util::read_rest(in, text);
  if (!words.assign(std::move(text), base_tools::sorted_words::key::trimmed_line)) {
    std::fprintf(stderr, "[ERROR] %s:%d File too large : %s\n", source, __LINE__, path.c_str());
    return -1;
  }
  return 0;
}

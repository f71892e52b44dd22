#include "networks/text_to_grammar/eng_seg.h"

#include <cstdio>

namespace {
constexpr const char* kSource = "eng_seg.cpp";
}

int EngSeg::init(const std::string& dict_path, const std::string& second) {
  (void)second;
  initialized_ = false;
  words_.clear();
  if (dict_path.empty()) {
    std::fprintf(stderr, "[ERROR] %s:%d Dict path can not be empty string\n", kSource, __LINE__);
    return -1;
  }
  if (read_word_list(dict_path, words_, kSource) != 0) return -1;
  initialized_ = true;
  return 0;
}

int EngSeg::process_line(const std::string& input, std::string& output) {
  if (!initialized_) {
    std::fprintf(stderr, "[ERROR] %s:%d Segmentation is not initialized\n\n", kSource, __LINE__);
    return -1;
  }
  if (input.empty()) return 0;
  output.clear();
  std::size_t begin = 0;
  while (begin <= input.size()) {
    std::size_t end = input.find(' ', begin);
    if (end == std::string::npos) end = input.size();
    std::string word = input.substr(begin, end - begin);
    trim(word);
    if (!word.empty() && words_.count(word) != 0) {
      if (!output.empty()) output += ' ';
      output += word;
    }
    begin = end + 1;
  }
  return 0;
}

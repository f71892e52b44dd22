/*
 * Filters a line down to the words found in a sorted word list, joined by single blanks. init must
 * succeed before process_line is used; the list is read-only and shared through a per-process
 * cache.
 */
#include "networks/text_to_grammar/eng_seg.h"

#include <cstdio>
#include <memory>

#include "base/shared_file_cache.h"

namespace {
constexpr const char* kSource = "eng_seg.cpp";
}

int EngSeg::init(const std::string& dict_path, const std::string& second) {
  (void)second;
  // The old state is dropped first, so after a failed init process_line returns -1 instead of
  // using the previous list.
  initialized_ = false;
  words_.reset();
  if (dict_path.empty()) {
    std::fprintf(stderr, "[ERROR] %s:%d Dict path can not be empty string\n", kSource, __LINE__);
    return -1;
  }
  // One list per file and process, shared by every handle's segmenter.
  words_ = base_tools::shared_file_cache<base_tools::sorted_words>::get(dict_path, "eng_seg", [](const std::string& file) {
    auto words = std::make_unique<base_tools::sorted_words>();
    // A null result marks a failed load, which init turns into -1.
    if (read_word_list(file, *words, kSource) != 0) words.reset();
    return words;
  });
  if (words_ == nullptr) return -1;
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
  // begin may equal the size, as after "a "; the word is then empty and skipped, and the next
  // begin ends the loop.
  while (begin <= input.size()) {
    std::size_t end = input.find(' ', begin);
    if (end == std::string::npos) end = input.size();
    std::string word = input.substr(begin, end - begin);
    trim(word);
    if (!word.empty() && words_->contains(word)) {
      if (!output.empty()) output += ' ';
      output += word;
    }
    begin = end + 1;
  }
  return 0;
}

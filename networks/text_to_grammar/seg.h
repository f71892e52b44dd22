#pragma once

// Segmenters: cut one preprocessed line into the words of a word list, joined by
// single blanks; everything else is dropped.

#include <string>

#include "base/sorted_words.h"

class Seg {
 public:
  virtual ~Seg() = default;
  /// Loads the word list (one word alone per line). 0 or -1. second is ignored.
  virtual int init(const std::string& dict_path, const std::string& second) {
    (void)dict_path;
    (void)second;
    return 0;
  }
  /// Appends the listed words found in input to output. 0, or -1 when not initialised.
  virtual int process_line(const std::string& input, std::string& output) {
    (void)input;
    (void)output;
    return 0;
  }

  /// Removes leading and trailing blanks, tabs and line feeds.
  static std::string& trim(std::string& s);

 protected:
  /// Replaces words with the trimmed non-empty lines of the file; -1 (words empty) with
  /// "[ERROR] <source>:<line> File can not be opened : <path>" when it cannot be read.
  static int read_word_list(const std::string& path, base_tools::sorted_words& words, const char* source);
};

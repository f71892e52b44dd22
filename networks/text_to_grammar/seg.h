#pragma once

// Segmenters: cut one preprocessed line into the words of a word list, joined by
// single blanks; everything else is dropped.

#include <string>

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
};

#pragma once

#include <memory>
#include <string>

#include "base/sorted_words.h"
#include "networks/text_to_grammar/seg.h"

/// English: splits at blanks and keeps the words of the word list.
class EngSeg : public Seg {
 public:
  /// A second call replaces the word list.
  int init(const std::string& dict_path, const std::string& second) override;
  /// Replaces output with the listed words (an empty input leaves it untouched).
  int process_line(const std::string& input, std::string& output) override;

 private:
  bool initialized_ = false;     // init succeeded
  std::shared_ptr<const base_tools::sorted_words> words_;  // the word list (shared, read-only)
};

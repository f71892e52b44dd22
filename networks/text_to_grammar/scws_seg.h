#pragma once

#include <string>

#include "base/sorted_words.h"
#include "networks/segmenter/scws.h"
#include "networks/text_to_grammar/seg.h"

/// Chinese (GBK): cuts the line with the dictionary segmenter over the word list file,
/// which is also its text dictionary, and keeps the words of the list.
class ScwsSeg : public Seg {
 public:
  ScwsSeg() = default;
  ~ScwsSeg() override;
  ScwsSeg(const ScwsSeg&) = delete;
  ScwsSeg& operator=(const ScwsSeg&) = delete;

  /// A second call releases the first dictionary and starts afresh.
  int init(const std::string& dict_path, const std::string& second) override;
  /// Appends the listed words; other words are dropped with "not in dict".
  int process_line(const std::string& input, std::string& output) override;

 private:
  scws_t scws_ = nullptr;           // the dictionary segmenter; owned
  base_tools::sorted_words words_;  // the word list
  scws_res_t res_ = nullptr;        // current result list (inside process_line only)
  scws_res_t cur_ = nullptr;        // cursor into it
  bool initialized_ = false;        // init succeeded
};

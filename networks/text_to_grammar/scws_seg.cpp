/*
 * Cuts a GBK line into words with the SCWS library and keeps those found in the dictionary's word
 * list. init loads the same dictionary into the segmenter and into words_, and must succeed before
 * process_line will work. The object owns the segmenter handle and frees it on a new init or on
 * destruction.
 */
#include "networks/text_to_grammar/scws_seg.h"

#include <climits>
#include <cstdio>

#include "networks/segmenter/xdict.h"

namespace {
constexpr const char* kSource = "scws_seg.cpp";
}

ScwsSeg::~ScwsSeg() {
  if (scws_ != nullptr) scws_free(scws_);
}

int ScwsSeg::init(const std::string& dict_path, const std::string& second) {
  (void)second;
  // Stays false until the last step, so after a failed init process_line refuses to run; a handle
  // already created is kept for the next init or the destructor to free.
  initialized_ = false;
  words_.clear();
  if (scws_ != nullptr) {
    scws_free(scws_);
    scws_ = nullptr;
  }
  scws_ = scws_new();
  if (scws_ == nullptr) {
    std::fprintf(stderr, "[ERROR] %s:%d Can't init the scws\n", kSource, __LINE__);
    return -1;
  }
  scws_set_charset(scws_, "gbk");
  if (scws_set_dict(scws_, dict_path.c_str(), DICT_OPEN_TEXT) == -1) {
    std::fprintf(stderr, "[ERROR] %s:%d Can not set scws dict\n", kSource, __LINE__);
    return -1;
  }
  scws_set_ignore(scws_, 1);
  if (read_word_list(dict_path, words_, kSource) != 0) return -1;
  initialized_ = true;
  return 0;
}

int ScwsSeg::process_line(const std::string& input, std::string& output) {
  if (!initialized_) {
    std::fprintf(stderr, "[ERROR] %s:%d Segmentation is not initialized\n\n", kSource, __LINE__);
    return -1;
  }
  // The segmenter takes the length as an int, so a longer line would be cut by the cast.
  if (input.size() > static_cast<std::size_t>(INT_MAX)) {
    std::fprintf(stderr, "[ERROR] %s:%d Line too long for the segmenter\n", kSource, __LINE__);
    return -1;
  }
  scws_send_text(scws_, input.data(), static_cast<int>(input.size()));
  // Results come in batches, each a linked list, until a null pointer marks the end of the text.
  while ((res_ = scws_get_result(scws_)) != nullptr) {
    for (cur_ = res_; cur_ != nullptr; cur_ = cur_->next) {
      // Negative values are ruled out before the casts, which would turn them into huge sizes;
      // substr throws for an offset beyond the end.
      if (cur_->off < 0 || cur_->len < 0 ||
          static_cast<std::size_t>(cur_->off) + static_cast<std::size_t>(cur_->len) > input.size()) {
        continue;
      }
      const std::string word = input.substr(static_cast<std::size_t>(cur_->off), static_cast<std::size_t>(cur_->len));
      if (words_.contains(word)) {
        if (!output.empty()) output += ' ';
        output += word;
      } else {
        std::fprintf(stderr, "[INFO ] %s:%d Word '%s' not in dict\n", kSource, __LINE__, word.c_str());
      }
    }
    scws_free_result(res_);
  }
  res_ = cur_ = nullptr;
  return 0;
}

#pragma once

// The text front end as the word-to-pronunciation service sees it: one front end per
// service object, closed with it.
#include <memory>
#include <string>

#include "text/text_front_end.h"

namespace yk_asr_pronunciation_evaluate {

class g2p_text_front_end : public text_front_end {
 public:
  /// Opens a front end over `directory`; null when it cannot (after its message).
  static std::unique_ptr<g2p_text_front_end> open(const std::string& directory);
  ~g2p_text_front_end() override;
  g2p_text_front_end(const g2p_text_front_end&) = delete;
  g2p_text_front_end& operator=(const g2p_text_front_end&) = delete;

  /// The strings of every pair of the word's analysis (traditional GBK input, as the
  /// service asks), in order, a final contraction ('s, n't, 'd, 've, 'm, 'll, 're) sounded
  /// as such rather than as the word or letters the analysis reads it as; false when the
  /// analysis fails, yields no pair, or yields a pair that is not English phones (a Chinese
  /// reading or an empty one). The analysis runs in English; a word holding a double-byte
  /// character is refused, and the s of a number's plural (1990s) is sounded as a plural.
  bool prepare(const std::string& word, std::string& phones) override;

 private:
  explicit g2p_text_front_end(long long handle) : m_handle(handle) {}
  long long m_handle;  // the front end, closed by the destructor
};

/// Makes this front end the default of open_text_front_end.
void install_g2p_text_front_end();

}  // namespace yk_asr_pronunciation_evaluate

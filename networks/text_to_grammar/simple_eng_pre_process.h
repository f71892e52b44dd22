#pragma once

#include <string>

#include "networks/text_to_grammar/pre_process.h"

/// English lines: letters lowered; small letters, digits, apostrophe, hyphen, underscore
/// and blank kept; every other byte becomes one blank, so the length is kept.
class SimpleEngPreProcess : public PreProcess {
 public:
  /// 0, or -1 for an empty line.
  int process_line(const std::string& input, std::string& output) override;
};

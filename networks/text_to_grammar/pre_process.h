#pragma once

// Line preprocessors: clean one line of text before it is cut into words, keeping only
// what the n-gram grammar can label.

#include <string>

class PreProcess {
 public:
  virtual ~PreProcess() = default;
  /// Replaces output with the cleaned line. -1 on failure; otherwise 0 or more (see the
  /// derived classes); callers treat only -1 as failure.
  virtual int process_line(const std::string& input, std::string& output) {
    (void)input;
    (void)output;
    return 0;
  }
};

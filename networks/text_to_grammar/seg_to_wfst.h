#pragma once

// The three stages from segmented lines to the grammar network body: trigram ARPA
// text, network text over the alphabet, and the version-1 body.

#include <memory>
#include <string>

#include "networks/text_to_grammar/wfst_build.h"

class SegToWfst {
 public:
  /// Reads the alphabet file (as text); a file that cannot be read leaves the alphabet
  /// empty, so later stages fail.
  explicit SegToWfst(const std::string& alphabet_path);
  ~SegToWfst();
  SegToWfst(const SegToWfst&) = delete;
  SegToWfst& operator=(const SegToWfst&) = delete;

  /// Lines of words to ARPA text of order 3, each line counted as "<s> line </s>".
  /// 0, or -1 for an empty text.
  int seg_to_arpa(std::string& text, std::string& arpa);
  /// ARPA text to network text; -1 for an empty or unusable ARPA text (never throws).
  int arpa_to_wfst(std::string& arpa, std::string& wfst);
  /// Network text to the version-1 body (scale 9, penalty -5). 0 or -1.
  int wfst_to_bin(std::string& wfst, std::string& network);

  const WFST_BUILD::Alphabet& alphabet() const { return *alphabet_; }

 private:
  std::unique_ptr<WFST_BUILD::Alphabet> alphabet_;  // labels of the grammar's words
  std::shared_ptr<const WFST_BUILD::Alphabet> file_alphabet_;  // the shared file table it copies (kept loaded)
};

#pragma once

// Text (reference words or hot words) to an n-gram grammar network blob that a
// recognition channel mixes into its language model:
//
//   TextToWfst t;
//   if (t.init(word_list, "null", alphabet, "ENG") == 0 && t.process_text(text, blob, false) == 0)
//     ...hand blob and the same alphabet path to the channel...
//
// Blob: u32 magic 20180926, u32 checksum of the alphabet file's bytes, u32 body length
// L, L bytes of the version-1 body (GramWfstNetwork::make_blob). An empty blob means no
// grammar. Results are 0 or -1 (only -1 is failure), messages go to standard error and
// no exception leaves a call. One thread at a time per object.

#include <cstdint>
#include <memory>
#include <string>

#include "networks/text_to_grammar/pre_process.h"
#include "networks/text_to_grammar/seg.h"
#include "networks/text_to_grammar/seg_to_wfst.h"

class TextToWfst {
 public:
  static constexpr std::uint32_t kMaxLines = 500000;

  TextToWfst();
  ~TextToWfst();
  TextToWfst(const TextToWfst&) = delete;
  TextToWfst& operator=(const TextToWfst&) = delete;

  /// type "CH" (GBK text, dictionary segmenter) or "ENG". dict_path is the word list
  /// (one word alone per line; for "CH" also the segmenter's dictionary); second is
  /// handed to the segmenter, which ignores it. A second call drops what the first
  /// built and starts afresh. 0 or -1.
  int init(const std::string& dict_path, const std::string& second, const std::string& alphabet_path,
           const std::string& type);
  /// Replaces out with the blob of the text's lines (empty when nothing usable is
  /// left). With segmented, lines are taken as they stand and not counted; otherwise
  /// at most 500000 non-empty segmented lines. 0 or -1 (out as it was).
  int process_text(const std::string& text, std::string& out, bool segmented);
  /// Preprocesses and segments each line; out gets the non-empty results, each
  /// followed by a line feed. 0 or -1.
  int seg(const std::string& text, std::string& out);
  /// process_text over the lines of a file (no line limit; an empty path gives the
  /// empty blob). 0 or -1.
  int process_text_file(const std::string& path, std::string& out);

  std::uint32_t alphabet_checksum() const { return checksum_; }

 private:
  enum class LineResult { kFailed, kEmpty, kWords };
  LineResult clean_line(const std::string& line, std::string& segmented, bool pad_blank);
  int corpus_to_blob(std::string& corpus, std::string& out);
  int process_text_impl(const std::string& text, std::string& out, bool segmented);
  int seg_impl(const std::string& text, std::string& out);
  int process_text_file_impl(const std::string& path, std::string& out);

  std::unique_ptr<PreProcess> pre_process_;  // by type
  std::unique_ptr<Seg> seg_;                 // by type
  std::unique_ptr<SegToWfst> seg_to_wfst_;   // the later stages over the alphabet
  std::uint32_t checksum_ = 0;               // of the alphabet file's bytes
  std::shared_ptr<const std::uint32_t> alphabet_sum_;  // the same, shared by the file's readers
  std::uint32_t magic_;                      // blob magic number
  bool initialized_ = false;                 // init succeeded
};

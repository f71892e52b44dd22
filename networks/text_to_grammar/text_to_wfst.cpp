/*
 * Drives text through a pipeline that init chooses by type: preprocessor, segmenter, the three
 * SegToWfst stages, and a blob stamped with the alphabet checksum. clean_line does the first two
 * steps for one line, and corpus_to_blob does the rest for all gathered lines at once; the process
 * calls differ mainly in where their lines come from. init must have succeeded before any of them,
 * which they check through initialized_. init and the processing calls run inside guarded, so the
 * code below them may throw freely.
 */
#include "networks/text_to_grammar/text_to_wfst.h"

#include <cstdio>
#include <exception>
#include <fstream>
#include <iterator>
#include <new>

#include "networks/text_to_grammar/eng_seg.h"
#include "networks/text_to_grammar/mem_file.h"
#include "networks/text_to_grammar/scws_seg.h"
#include "networks/text_to_grammar/simple_eng_pre_process.h"
#include "networks/text_to_grammar/simple_pre_process.h"
#include "recognizer/decoding/gram_wfst_network.h"
#include "base/regular_file.h"

namespace {

constexpr const char* kSource = "text_to_wfst.cpp";

// Runs body, turning any exception (memory exhaustion) into -1: these calls sit under
// the engine's C interface.
template <class Body>
int guarded(const char* call, Body&& body) {
  try {
    // The body's own result, -1 included, passes through unchanged; only an exception reaches the
    // return at the end.
    return body();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "[ERROR] %s:%d %s failed : %s\n", kSource, __LINE__, call, e.what());
  } catch (...) {
    std::fprintf(stderr, "[ERROR] %s:%d %s failed\n", kSource, __LINE__, call);
  }
  return -1;
}

}  // namespace

TextToWfst::TextToWfst() : magic_(DX_SR::GramWfstNetwork::kBlobMagic) {}

TextToWfst::~TextToWfst() = default;

int TextToWfst::init(const std::string& dict_path, const std::string& second, const std::string& alphabet_path,
                     const std::string& type) {
  return guarded("init", [&]() -> int {
    // The flag falls first and is set again only as the last step, so an early return or an
    // exception leaves the object refusing work until a later init succeeds.
    initialized_ = false;
    pre_process_.reset();
    seg_.reset();
    seg_to_wfst_.reset();
    checksum_ = 0;
    // second has to be non-empty although the segmenters ignore it, so callers pass some
    // placeholder word.
    if (dict_path.empty() || second.empty() || alphabet_path.empty()) {
      std::fprintf(stderr, "[ERROR] %s:%d Text path can not be empty string\n", kSource, __LINE__);
      return -1;
    }
    if (type == "CH") {
      std::fprintf(stderr, "[INFO ] %s:%d Chinese preprocessing\n", kSource, __LINE__);
      pre_process_ = std::make_unique<SimplePreProcess>();
    } else if (type == "ENG") {
      std::fprintf(stderr, "[INFO ] %s:%d English preprocessing\n", kSource, __LINE__);
      pre_process_ = std::make_unique<SimpleEngPreProcess>();
    } else {
      std::fprintf(stderr, "[ERROR] %s:%d Unresolved type\n", kSource, __LINE__);
      return -1;
    }
    // Any type other than "CH" and "ENG" has already returned, so the else branch here means
    // English.
    if (type == "CH") {
      std::fprintf(stderr, "[INFO ] %s:%d Chinese word segmentation\n", kSource, __LINE__);
      seg_ = std::make_unique<ScwsSeg>();
    } else {
      std::fprintf(stderr, "[INFO ] %s:%d English word segmentation\n", kSource, __LINE__);
      seg_ = std::make_unique<EngSeg>();
    }
    if (seg_->init(dict_path, second) == -1) {
      std::fprintf(stderr, "[ERROR] %s:%d Failed to init seg\n", kSource, __LINE__);
      return -1;
    }
    // The constructor gives no sign of an unreadable alphabet file; it is the null checksum below
    // that makes init fail.
    seg_to_wfst_ = std::make_unique<SegToWfst>(alphabet_path);
    // The sum is shared by every builder of the same alphabet file.
    alphabet_sum_ = DX_SR::GramWfstNetwork::alphabet_file_checksum(alphabet_path);
    if (alphabet_sum_ == nullptr) {
      std::fprintf(stderr, "[ERROR] %s:%d Read file failed:\n", kSource, __LINE__);
      return -1;
    }
    checksum_ = *alphabet_sum_;
    initialized_ = true;
    return 0;
  });
}

// Callers must have checked initialized_, because both pointers are used without a test. The
// result separates a failure, which ends the whole call, from a line with nothing left, which is
// merely skipped.
TextToWfst::LineResult TextToWfst::clean_line(const std::string& line, std::string& segmented, bool pad_blank) {
  std::string cleaned;
  // Only -1 is a failure: the Chinese preprocessor returns the number of characters it dropped,
  // which may well be positive.
  if (pre_process_->process_line(line, cleaned) == -1) {
    std::fprintf(stderr, "[ERROR] %s:%d Preprocess failed : %s\n", kSource, __LINE__, line.c_str());
    return LineResult::kFailed;
  }
  // Tested before the padding, since the added blank would make an empty line look non-empty.
  if (cleaned.empty()) return LineResult::kEmpty;
  if (pad_blank) cleaned += ' ';
  // The segmenter appends, so the words of the previous line have to go first.
  segmented.clear();
  if (seg_->process_line(cleaned, segmented) == -1) {
    std::fprintf(stderr, "[ERROR] %s:%d Seg failed : %s\n", kSource, __LINE__, cleaned.c_str());
    return LineResult::kFailed;
  }
  return segmented.empty() ? LineResult::kEmpty : LineResult::kWords;
}

// Expects one segmented line per line feed. An empty corpus is a success that gives the empty
// blob, and it must be caught here because seg_to_arpa fails on empty text. out is assigned only
// after all three stages have succeeded, so a failed stage leaves it as it was.
int TextToWfst::corpus_to_blob(std::string& corpus, std::string& out) {
  if (corpus.empty()) {
    std::fprintf(stderr, "[INFO ] %s:%d Text is empty string and hot word wfst will be deleted\n", kSource,
                 __LINE__);
    out.clear();
    return 0;
  }
  std::string arpa, wfst, network;
  if (seg_to_wfst_->seg_to_arpa(corpus, arpa) == -1) {
    std::fprintf(stderr, "[ERROR] %s:%d Train lm failed\n", kSource, __LINE__);
    return -1;
  }
  if (seg_to_wfst_->arpa_to_wfst(arpa, wfst) == -1) {
    std::fprintf(stderr, "[ERROR] %s:%d Build wfst failed\n", kSource, __LINE__);
    return -1;
  }
  if (seg_to_wfst_->wfst_to_bin(wfst, network) == -1) {
    std::fprintf(stderr, "[ERROR] %s:%d Build wfst bin file failed\n", kSource, __LINE__);
    return -1;
  }
  magic_ = DX_SR::GramWfstNetwork::kBlobMagic;
  out = DX_SR::GramWfstNetwork::make_blob(network, checksum_);
  return 0;
}

int TextToWfst::process_text(const std::string& text, std::string& out, bool segmented) {
  return guarded("process_text", [&] { return process_text_impl(text, out, segmented); });
}

// Gathers the whole corpus before building, because the n-gram counts span all lines. out is not
// touched while lines are being read, so a line that fails leaves the caller's earlier blob in
// place.
int TextToWfst::process_text_impl(const std::string& text, std::string& out, bool segmented) {
  if (!initialized_) {
    std::fprintf(stderr, "[ERROR] %s:%d It hadn't yet been initialized\n\n", kSource, __LINE__);
    return -1;
  }
  if (text.empty()) {
    std::fprintf(stderr, "[INFO ] %s:%d Text is empty string and hot word wfst will be deleted\n", kSource,
                 __LINE__);
    out.clear();
    return 0;
  }
  DX_SR::MemFile file(text);
  std::string corpus, line, words;
  std::uint32_t count = 0;
  while (file.getline(line) > 0) {
    if (line.empty()) continue;
    // Lines already segmented skip the preprocessor, the segmenter and the line limit.
    if (segmented) {
      corpus += line;
      corpus += '\n';
      continue;
    }
    const LineResult r = clean_line(line, words, false);
    if (r == LineResult::kFailed) return -1;
    if (r == LineResult::kEmpty) continue;
    // Only lines that gave words are counted. The 500000th still passes; the next one raises count
    // to 500001 and fails the call.
    if (++count > kMaxLines) {
      std::fprintf(stderr, "[ERROR] %s:%d The text must not exceed 500000 lines\n", kSource, __LINE__);
      return -1;
    }
    corpus += words;
    corpus += '\n';
  }
  // If no line left any words, corpus is empty here and the result is the empty blob.
  return corpus_to_blob(corpus, out);
}

int TextToWfst::seg(const std::string& text, std::string& out) {
  return guarded("seg", [&] { return seg_impl(text, out); });
}

// out is cleared up front and filled line by line, so when a line fails it holds the results of
// the lines before it, unlike in process_text.
int TextToWfst::seg_impl(const std::string& text, std::string& out) {
  if (!initialized_) {
    std::fprintf(stderr, "[ERROR] %s:%d It hadn't yet been initialized\n\n", kSource, __LINE__);
    return -1;
  }
  if (text.empty()) {
    std::fprintf(stderr, "[INFO ] %s:%d Text is empty string\n\n", kSource, __LINE__);
    out.clear();
    return 0;
  }
  out.clear();
  DX_SR::MemFile file(text);
  std::string line, words;
  while (file.getline(line) > 0) {
    if (line.empty()) continue;
    const LineResult r = clean_line(line, words, false);
    if (r == LineResult::kFailed) return -1;
    if (r == LineResult::kEmpty) continue;
    out += words;
    out += '\n';
  }
  return 0;
}

int TextToWfst::process_text_file(const std::string& path, std::string& out) {
  return guarded("process_text_file", [&] { return process_text_file_impl(path, out); });
}

int TextToWfst::process_text_file_impl(const std::string& path, std::string& out) {
  if (!initialized_) {
    std::fprintf(stderr, "[ERROR] %s:%d It hadn't yet been initialized\n\n", kSource, __LINE__);
    return -1;
  }
  if (path.empty()) {
    std::fprintf(stderr, "[INFO ] %s:%d Text is empty string and hot word wfst will be deleted\n", kSource,
                 __LINE__);
    out.clear();
    return 0;
  }
  std::ifstream in = base_tools::ifstream_regular(path);
  if (!in) {
    std::fprintf(stderr, "[ERROR] %s:%d File can not be opened : %s\n", kSource, __LINE__, path.c_str());
    return -1;
  }
  std::string corpus, line, words;
  // getline leaves a carriage return in the line; the English preprocessor turns it into a blank
  // and the Chinese one drops it.
  while (std::getline(in, line)) {
    if (line.empty()) continue;
    // Lines from a file get a trailing blank before segmentation, which lines from memory do not.
    const LineResult r = clean_line(line, words, true);
    if (r == LineResult::kFailed) return -1;
    if (r == LineResult::kEmpty) continue;
    corpus += words;
    corpus += '\n';
  }
  return corpus_to_blob(corpus, out);
}

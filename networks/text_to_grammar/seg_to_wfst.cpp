/*
 * Turns segmented lines into a grammar network body in three string-to-string stages: trigram
 * counts written as ARPA text, ARPA text turned into network text, and network text packed into
 * the body. Each stage refuses an empty input, and each takes the output of the one before, so
 * they run in that order. The last two label with the alphabet that the constructor copies.
 */
#include "networks/text_to_grammar/seg_to_wfst.h"

#include <cstdio>
#include <exception>
#include <fstream>

#include "networks/text_to_grammar/gram_wfst_build.h"
#include "networks/text_to_grammar/ngram.h"
#include "networks/text_to_grammar/ngram_gen.h"
#include "networks/text_to_grammar/seg.h"
#include "base/regular_file.h"
#include "recognizer/decoding/shared_tables.h"

namespace {

constexpr const char* kSource = "seg_to_wfst.cpp";

}  // namespace

// The file is read once per process; this copy shares its entries.
SegToWfst::SegToWfst(const std::string& alphabet_path)
    : alphabet_(std::make_unique<WFST_BUILD::Alphabet>()), file_alphabet_(DX_SR::shared_alphabet(alphabet_path)) {
  // When the table is null the default-constructed alphabet stays, and construction itself reports
  // nothing.
  if (file_alphabet_ != nullptr) *alphabet_ = *file_alphabet_;
}

SegToWfst::~SegToWfst() = default;

int SegToWfst::seg_to_arpa(std::string& text, std::string& arpa) {
  if (text.empty()) {
    std::fprintf(stderr, "[ERROR] %s:%d Seg string can not be empty\n", kSource, __LINE__);
    return -1;
  }
  NGram counter;
  std::size_t begin = 0;
  while (begin < text.size()) {
    std::size_t end = text.find('\n', begin);
    if (end == std::string::npos) end = text.size();
    std::string piece = text.substr(begin, end - begin);
    Seg::trim(piece);
    // The piece "a b" is counted as "<s> a b </s>"; a blank piece is skipped so that it adds no
    // empty sentence to the counts.
    if (!piece.empty()) counter.add_sequence("<s> " + piece + " </s>");
    // Steps over the line feed; if the last line has none, begin ends up past the text and the
    // loop stops.
    begin = end + 1;
  }
  arpa.clear();
  counter.ngram_write(arpa, 3);
  return 0;
}

int SegToWfst::arpa_to_wfst(std::string& arpa, std::string& wfst) {
  if (arpa.empty()) {
    std::fprintf(stderr, "[ERROR] %s:%d Lm string can not be empty string\n", kSource, __LINE__);
    return -1;
  }
  // A malformed ARPA text makes the converter throw; that is a failed build here.
  try {
    DX_SR::NgramGen gen;
    if (gen.start(alphabet_.get()) == -1) return -1;
    const float offset = 0.0f;
    if (gen.ngram_2_wfst(arpa, "LVCSR", offset) == -1) return -1;
    gen.finish(wfst);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "[ERROR] %s:%d %s\n", kSource, __LINE__, e.what());
    return -1;
  }
  return 0;
}

int SegToWfst::wfst_to_bin(std::string& wfst, std::string& network) {
  if (wfst.empty()) {
    std::fprintf(stderr, "[ERROR] %s:%d Wfst string can not be empty string\n", kSource, __LINE__);
    return -1;
  }
  WFST_BUILD::GramWfstBuild builder;
  if (builder.build(wfst, network, alphabet_.get(), 9.0f, -5.0f) == -1) {
    std::fprintf(stderr, "[ERROR] %s:%d Error building the network\n", kSource, __LINE__);
    return -1;
  }
  return 0;
}

/*
 * Supplies what decoders share: the simple setting commands, default answers for operations a
 * decoder does not override, and a partial result handed between threads. A publisher and a reader
 * of that result both copy it under one mutex, so a reader gets text and words from the same
 * publication. The settings are not covered by that mutex and rely on the caller's own locking.
 */
#include "recognizer/frame/i_decoder.h"

#include <cstring>

#include "recognizer/frame/sr_report.h"
#include "recognizer/frame/sr_util.h"

namespace DX_SR {
namespace {

// The interface's own source name in its diagnostics.
constexpr const char* kSource = "./inc/interfaces";

}  // namespace

// The mutex has default attributes, so code that holds it must not call get_tmp_result or
// set_tmp_result on the same object again.
IDecoder::IDecoder() { pthread_mutex_init(&result_lock_, nullptr); }

// Pure in the class, yet the body is required, because the destructor of each derived class calls
// it.
IDecoder::~IDecoder() { pthread_mutex_destroy(&result_lock_); }

int IDecoder::update_param(const DecoderCmd& cmd, std::string& value) {
  switch (cmd) {
    case CMD_NBEST: {
      // A short value would be read past its end.
      if (value.size() < sizeof(int32_t)) return -1;
      int32_t count = 0;
      // Copied bytewise because string data need not be aligned for an int32. The bytes are taken
      // in the machine's own order, and those after the fourth are ignored.
      std::memcpy(&count, value.data(), sizeof count);
      nbest_ = count;
      return 0;
    }
    case CMD_PUNCTUATION_ON:
      punctuation_ = 1;
      return 0;
    case CMD_PUNCTUATION_OFF:
      punctuation_ = 0;
      return 0;
    case CMD_PARTIAL_ON:
      partial_ = 1;
      return 0;
    case CMD_PARTIAL_OFF:
      partial_ = 0;
      return 0;
    default:
      return -1;
  }
}

int IDecoder::add_child_net_file(const std::string&, const std::string&, const std::string&) {
  SR_REPORT_AT(kSource, 299, "func add_child_net file not implement in parent class ");
  return -1;
}

int IDecoder::add_child_network(const std::string&, const std::string&, const std::string&) {
  SR_REPORT_AT(kSource, 304, "func add_child_network not implement in parent class ");
  return -1;
}

int IDecoder::add_mixed_net_path(const std::string&, const float&) {
  SR_REPORT_AT(kSource, 309, "func add_mixed_net not implement in parent class ");
  return -1;
}

int IDecoder::add_mixed_net_buffer(const std::string&, const float&, const std::string&) {
  SR_REPORT_AT(kSource, 315, "func add_mixed_net not implement in parent class ");
  return -1;
}

int IDecoder::remove_child_network(const std::string&) {
  SR_REPORT_AT(kSource, 321, "func remove_child_network not implement in parent class ");
  return -1;
}

// Answers success, unlike the network operations above, so a decoder without its own version does
// not make the call fail.
int IDecoder::set_alphabet(Alphabet*) { return 0; }

int IDecoder::set_main_beam(int) { return 0; }

int IDecoder::get_tmp_result(SR_RESULT& out) {
  MutexLocker guard(result_lock_);
  out.text = tmp_result_.text;
  out.extra_text = tmp_result_.extra_text;
  out.score = tmp_result_.score;
  out.avg_word_score = tmp_result_.avg_word_score;
  out.word_frames = tmp_result_.word_frames;
  CopyWordVector(out.words, tmp_result_.words);
  return 0;
}

void IDecoder::set_tmp_result(const SR_RESULT& in) {
  MutexLocker guard(result_lock_);
  tmp_result_.text = in.text;
  tmp_result_.avg_word_score = in.avg_word_score;
  tmp_result_.word_frames = in.word_frames;
  CopyWordVector(tmp_result_.words, in.words);
}

int IDecoder::CopyWordVector(std::vector<SR_RESULT_WORD>& dst, const std::vector<SR_RESULT_WORD>& src) {
  // Without this test, copying a vector onto itself would clear the source first and leave it
  // empty.
  if (&dst == &src) return 0;
  dst.clear();
  dst.reserve(src.size());
  for (const SR_RESULT_WORD& w : src) dst.push_back(w);
  return 0;
}

}  // namespace DX_SR

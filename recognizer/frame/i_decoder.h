#pragma once

// The interface every decoder of the recogniser implements. A channel drives its
// decoder only through it: frames through a decodable, numbered commands, networks,
// results. All operations run under the owning channel's mutex except the partial
// result, which another thread may read (get_tmp_result) while the decoder publishes
// it (set_tmp_result); a lock of its own guards it.
//
// Every operation returns 0 on success; -1 means the operation or command is not
// supported (or its value is malformed).

#include <pthread.h>

#include <cstdint>
#include <string>
#include <vector>

#include "recognizer/frame/sr_result.h"

namespace DX_SR {

class Alphabet;
class IDecoderable;
class ILattice;

class IDecoder {
 public:
  /// Command codes of update_param / query_param. The value travels in a byte string.
  enum DecoderCmd : int32_t {
    CMD_GET_ALPHABET = 0,       // query: out gets the 8 bytes of the decoder's Alphabet*
    CMD_SET_AVAILABLE = 1,      // packed int32 grammar labels: search only those networks
    CMD_ALL_AVAILABLE = 2,      // empty: search every network again
    CMD_REPLACE_MAIN_NET = 3,   // serialised network set (lattice decoder)
    CMD_LATTICE_BYTES = 4,      // bytes (lattice decoder)
    CMD_TRELLIS_TEXT = 8,       // non-empty text (trellis decoder)
    CMD_NBEST = 9,              // 4 bytes: int32 N-best count (base)
    CMD_PUNCTUATION_ON = 10,    // empty (base)
    CMD_PUNCTUATION_OFF = 11,   // empty (base)
    CMD_RESTART = 12,           // "true" / "false" (grammar decoder)
    CMD_PARTIAL_ON = 13,        // empty (base)
    CMD_PARTIAL_OFF = 14,       // empty (base)
    CMD_PHONE_OUTPUT_ON = 15,   // empty (lattice decoder)
    CMD_PHONE_OUTPUT_OFF = 16,  // empty (lattice decoder)
    CMD_ADD_CHILD_SET = 17,     // serialised network set (lattice decoder)
    CMD_BIG_LM = 18,            // "true" / "false" (grammar decoder)
    CMD_NETWORK_WORDS = 19,     // query: the words the configured networks can emit, one a line (grammar decoder)
  };

  /// N-best count 1, punctuation on, partial results off, an empty partial result.
  IDecoder();
  /// Destroys the result lock; derived destructors run first.
  virtual ~IDecoder() = 0;
  IDecoder(const IDecoder&) = delete;
  IDecoder& operator=(const IDecoder&) = delete;

  /// Decodes up to frame_count frames that the decodable has ready.
  virtual int decode(IDecoderable* decodable, int frame_count) = 0;
  virtual int get_nbest(std::vector<SR_RESULT>& results) = 0;
  /// Fills the caller's lattice.
  virtual int get_lattice(ILattice* lattice) = 0;
  /// Ready for a new recognition.
  virtual int reset() = 0;
  virtual int query_param(const DecoderCmd& cmd, std::string& value) = 0;
  /// Base: commands 9, 10, 11, 13 and 14 (see DecoderCmd); 9 needs at least 4 bytes.
  /// Anything else: -1, nothing changed. A derived decoder handles its own commands
  /// and passes the rest here.
  virtual int update_param(const DecoderCmd& cmd, std::string& value);
  virtual int update_child_network(const std::vector<std::string>& names, const std::string& pattern) = 0;
  // The five below write a "not implement in parent class" line to standard error
  // and return -1 unless a decoder overrides them.
  virtual int add_child_net_file(const std::string& network_file, const std::string& pattern_names,
                                 const std::string& alphabet_file);
  virtual int add_child_network(const std::string& network_text, const std::string& second_text,
                                const std::string& expand_words);
  virtual int add_mixed_net_path(const std::string& path, const float& weight);
  virtual int add_mixed_net_buffer(const std::string& buffer, const float& weight, const std::string& path);
  virtual int remove_child_network(const std::string& name);
  /// Base: 0, nothing changed.
  virtual int set_alphabet(Alphabet* alphabet);
  /// Base: 0, nothing changed.
  virtual int set_main_beam(int beam);

  /// Under the result lock: out := the whole partial result. Returns 0.
  int get_tmp_result(SR_RESULT& out);
  /// Under the result lock: the partial result takes text, avg_word_score, word_frames
  /// and words of in; its score and extra_text stay as they were.
  void set_tmp_result(const SR_RESULT& in);
  /// dst := copies of the words of src, in order (dst's old words are dropped). Returns 0.
  static int CopyWordVector(std::vector<SR_RESULT_WORD>& dst, const std::vector<SR_RESULT_WORD>& src);

  int32_t nbest_count() const { return nbest_; }
  int32_t punctuation_flag() const { return punctuation_; }
  int32_t partial_flag() const { return partial_; }

 protected:
  int32_t nbest_ = 1;        // N-best count (lattice and CTC decoders read it)
  int32_t punctuation_ = 1;  // 1: run the punctuation step on results
  int32_t partial_ = 0;      // 1: publish partial results while decoding

 private:
  SR_RESULT tmp_result_;           // partial result, guarded by result_lock_
  pthread_mutex_t result_lock_{};  // guards tmp_result_
};

}  // namespace DX_SR

#pragma once

#include <pthread.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "recognizer/acoustic/i_decoderable.h"
#include "recognizer/frame/channel.h"
#include "recognizer/frame/i_decoder.h"
#include "recognizer/frame/status_controller.h"

namespace DX_SR {

/// The channel of the engine: a state machine over one decodable and one decoder,
/// every call serialised by the channel's mutex. The partial result is read without
/// that mutex (the decoder guards it with its own lock) so that another thread can
/// poll it while this one decodes.
///
/// set_param codes (value, length):
///   1  length bytes of int32 network ids        -> command 1
///   2  -                                        -> command 2
///   3  first 4 bytes, an int32 N-best count     -> command 9 (length >= 4, else 10)
///   4, 5  model confidences on / off (10 without a model)
///   6, 7  -> command 10 / 11;  8, 9 -> command 13 / 14 (partial flag on / off)
///   10, 11 -> command 15 / 16
///   12 length bytes (length >= 9, else 10)      -> command 3
///   13 length bytes -> command 4;  17 length bytes -> command 17
///   18, 19 the decodable takes audio / feature frames
///   20 boolean -> command 18 (big language model);  22 boolean -> command 12 (restart)
///   A boolean value is false for null, "", "false" and "FALSE", true otherwise.
///   Any other code, a negative length or a null value with a positive length: 10.
///   A command the decoder refuses: 10.
/// get_param codes:
///   0  value points to a GrammarWords record, length >= sizeof(GrammarWords): the
///      decoder alphabet's grammar labels and their words are appended
///   21 value receives the decodable's device id as an int32 (length >= 4)
///   23 value points to a NetworkWords record, length >= sizeof(NetworkWords): the words
///      the decoder's configured networks can emit replace its list (10 when the decoder
///      cannot tell)
///   anything else: 10.
class LiteChannel : public Channel {
 public:
  /// Takes both (either may be null only in tests that do not reach it).
  LiteChannel(std::unique_ptr<IDecoderable> decodable, std::unique_ptr<IDecoder> decoder);
  ~LiteChannel() override;

  int32_t get_param(PARAM_TYPE code, char* value, int& length) override;
  int32_t set_param(PARAM_TYPE code, const char* value, const int& length) override;
  int32_t set_alphabet(Alphabet* alphabet) override;
  int32_t build_name(const std::vector<std::string>& names, const std::string& pattern) override;
  int32_t add_child_network(const std::string& network_text, const std::string& second_text,
                            const std::string& expand_words) override;
  int32_t remove_child_network(const std::string& name) override;
  /// Begins a stream whatever the state: full reset of the decodable, or another pass
  /// over its stored frames from frame 0; then the decoder's reset. 0, or 10 when the
  /// decodable's full reset or the decoder's reset failed.
  int32_t start(bool full_reset) override;
  /// Tells the decodable the audio is complete and closes the stream, under one lock:
  /// 0 or 9 (the decodable refused), 5 when the channel may not end.
  int32_t end() override;
  int32_t get_result(std::vector<SR_RESULT>& results, RESULT_TYPE kind) override;
  int32_t get_lattice(ILattice* lattice) override;
  int32_t append_voice(char* data, int count) override;
  int32_t decode(int frames) override;
  int32_t AddChildNetFile(std::string network_file, std::string pattern_names, std::string alphabet_file) override;
  int32_t add_mixed_net_path(const std::string& path, const float& weight) override;
  int32_t add_mixed_net_buffer(const std::string& buffer, const float& weight, const std::string& path) override;
  int32_t set_main_beam(int beam) override;

  int32_t state() const { return status_.state(); }
  bool partial_flag() const { return partial_; }

 private:
  int32_t append_voice_locked(char* data, int count);
  // Decodes what is left and moves to the read state; false (rejected) when reading is
  // not legal now. Caller holds the mutex.
  bool begin_read_locked();
  int32_t command(IDecoder::DecoderCmd cmd, std::string value);
  void note_removed_frames();

  StatusController status_;
  pthread_mutex_t mutex_;                   // serialises every call but the partial read
  std::unique_ptr<IDecoderable> decodable_;
  std::unique_ptr<IDecoder> decoder_;
  bool partial_ = false;                    // set by codes 8 and 9; read by nothing here
  std::atomic<int32_t> removed_frames_{0};  // decodable's removed count, for the partial read
};

}  // namespace DX_SR

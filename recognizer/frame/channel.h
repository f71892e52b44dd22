#pragma once

// A recognition channel: one decodable and one decoder for one recognition stream at
// a time, reached by the engine's entry functions through an opaque handle. Every
// operation returns a status: 0 success, 5 end in a wrong state, 6 no result or
// lattice, 9 audio or a read in a wrong state (or audio refused), 10 parameter,
// command or decoder failure, 12 the decode step returned 1 (or the partial result
// could not be read).

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "recognizer/frame/sr_result.h"

typedef int32_t PARAM_TYPE;
/// 0: the partial result; anything else: the final N-best results.
typedef int32_t RESULT_TYPE;

namespace DX_SR {

class Alphabet;
class ILattice;

/// What get_param code 0 writes: the decoder alphabet's grammar label range
/// [first_label, end_label) and the word of every label in it, in label order.
struct GrammarWords {
  int32_t first_label = 0;
  int32_t end_label = 0;
  std::vector<std::string> words;
};

/// What get_param code 23 writes: the words the decoder's configured networks can emit
/// (a reference network's aside), sorted, each once.
struct NetworkWords {
  std::vector<std::string> words;
};

class Channel {
 public:
  Channel();
  Channel(const Channel&) = delete;
  Channel& operator=(const Channel&) = delete;

  virtual int32_t get_param(PARAM_TYPE code, char* value, int& length) = 0;
  virtual int32_t set_param(PARAM_TYPE code, const char* value, const int& length) = 0;
  virtual int32_t set_alphabet(Alphabet* alphabet) = 0;
  virtual int32_t build_name(const std::vector<std::string>& names, const std::string& pattern) = 0;
  virtual int32_t add_child_network(const std::string& network_text, const std::string& second_text,
                                    const std::string& expand_words) = 0;
  virtual int32_t remove_child_network(const std::string& name);
  virtual int32_t start(bool full_reset) = 0;
  virtual int32_t end() = 0;
  virtual int32_t get_result(std::vector<SR_RESULT>& results, RESULT_TYPE kind) = 0;
  virtual int32_t get_lattice(ILattice* lattice) = 0;
  virtual int32_t append_voice(char* data, int count) = 0;
  virtual int32_t decode(int frames) = 0;
  virtual int32_t AddChildNetFile(std::string network_file, std::string pattern_names, std::string alphabet_file) = 0;
  virtual int32_t add_mixed_net_path(const std::string& path, const float& weight) = 0;
  virtual int32_t add_mixed_net_buffer(const std::string& buffer, const float& weight, const std::string& path) = 0;
  virtual int32_t set_main_beam(int beam);
  virtual ~Channel() = 0;

  /// Channels alive in the process, of every kind and however they were made: they
  /// refer to what the process-wide loaders hold.
  static std::size_t live_count();
};

/// Adds `removed` frames (10 ms each) to the begin and end time of every word of every
/// result, so times refer to the audio as the host sent it. Nothing for removed <= 0.
void fix_word_tm(int32_t removed, std::vector<SR_RESULT>& results);

}  // namespace DX_SR

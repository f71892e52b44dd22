/*
 * Stands in for the two objects a channel drives, so that a test can script their answers and read
 * back the calls. Both fakes hold a reference to one journal, which puts calls to the decoder and
 * to the decodable in a single order. A test sets the public result fields first, lets the channel
 * run, then compares the journal text. A journaling method writes its entry before it returns or
 * throws, so failed calls show up too. Plain getters leave no entry.
 */
#pragma once

// Recording fakes of a channel's decoder and decodable (tests only). Each call is
// appended to a shared journal as one text ("decode 7", "cmd 18 false", ...), so a
// test can check what the channel sent and in which order.

#include <cstdint>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "recognizer/acoustic/i_decoderable.h"
#include "recognizer/acoustic/i_models.h"
#include "recognizer/frame/i_decoder.h"
#include "recognizer/frame/i_lattice.h"
#include "tests/support/lattice_chain.h"

namespace yk_test {

using Journal = std::vector<std::string>;

// Stateless model with fixed answers that agree with FakeDecodable's own: one HMM of three states,
// and one output, so index 0 is the only valid one.
class FakeModels : public DX_SR::IModels {
 public:
  int32_t gmm_index(const int&, const int&) override { return 0; }
  int32_t getNumHMMs() override { return 1; }
  int32_t getInputVecSize() override { return 1; }
  int32_t get_frame_window_size() override { return 1; }
  int32_t get_frame_jump_size() override { return 1; }
  bool get_is_jump_wfst() override { return false; }
  int32_t getNumStates(int) override { return 3; }
  float getTeeLogProb(int) override { return 0.0f; }
  int32_t pre_calc_type() override { return 0; }
  void update_batch(Batch&) override {}
  void calc(const int*, const int&) override {}
  int32_t set_vec_size_and_frame_window(int) override { return 0; }
  int32_t gmm_count() override { return 1; }
};

// Decodable that holds no audio and no frames: next_frame reports -1 from the start, and voice
// data is journaled by length only. The journal must outlive it, since only a reference is kept.
class FakeDecodable : public DX_SR::IDecoderable {
 public:
  explicit FakeDecodable(Journal& journal) : journal_(journal) {}

  int add_voice_rc = 0;
  int reset_rc = 0;
  int removed = 0;
  int device = 7;
  bool has_model = true;

  void set_pre_calc(const int*) override {}
  void set_pre_calc(const int*, int) override {}
  int32_t gmm_index(int, int) override { return 0; }
  float log_likelihood(int, int, float&) override { return 0.0f; }
  int32_t state_count(int) override { return 3; }
  float tee_weight(int) override { return 0.0f; }
  const float* const* trans_mat(int) override { return nullptr; }
  int32_t next_frame() override { return -1; }
  int32_t reverse_next_frame() override { return -1; }
  int32_t curr_frame() override { return 0; }
  int32_t set_resource(DX_SR::IExtractor*, DX_SR::IModels*) override { return -1; }
  // A null buffer is marked after the length, so add_voice(nullptr, 0) gives "voice 0 null" while
  // 320 real bytes give "voice 320".
  int32_t add_voice(unsigned char* data, int length) override {
    journal_.push_back("voice " + std::to_string(length) + (data == nullptr ? " null" : ""));
    return add_voice_rc;
  }
  // The pointer leads into this object and dies with it; clearing has_model plays a decodable
  // without a model.
  DX_SR::IModels* get_model() override { return has_model ? &models : nullptr; }
  int32_t reset() override {
    journal_.push_back("reset");
    return reset_rc;
  }
  // Succeeds whatever reset_rc says; that field governs reset() alone.
  int32_t reset_frame(int frame) override {
    journal_.push_back("reset_frame " + std::to_string(frame));
    return 0;
  }
  int32_t num_hmms() override { return 1; }
  bool do_calc_confidence() override { return false; }
  int32_t get_nframes_removed() override { return removed; }
  int32_t get_device_id() override { return device; }

  InputType type() const { return input_type; }
  FakeModels models;

 private:
  Journal& journal_;
};

// Decoder that computes nothing: results come from the fields below, and outputs are filled in
// even when the matching return code signals failure.
class FakeDecoder : public DX_SR::IDecoder {
 public:
  explicit FakeDecoder(Journal& journal) : journal_(journal) {}

  int decode_rc = 0;
  int nbest_rc = 0;
  int lattice_rc = 0;
  int reset_rc = 0;
  int command_rc = 0;    // result of every update_param and network call
  bool throw_on_command = false;
  std::string query;     // what query_param hands out
  std::vector<SR_RESULT> nbest;
  std::vector<int> chain_frames;  // get_lattice: one state per entry, the last with a cut arc
  // Written by update_param and add_mixed_net_buffer only; other calls leave the earlier text in
  // place.
  std::string last_value;         // value of the last command

  int decode(DX_SR::IDecoderable*, int frames) override {
    journal_.push_back("decode " + std::to_string(frames));
    return decode_rc;
  }
  int get_nbest(std::vector<SR_RESULT>& results) override {
    journal_.push_back("nbest");
    results = nbest;
    return nbest_rc;
  }
  // With chain_frames {5, 9} the lattice gains states at frames 5 and 9, and the second gets an
  // arc whose target is never set here. With no entries the lattice stays untouched.
  int get_lattice(DX_SR::ILattice* lattice) override {
    journal_.push_back("lattice");
    DX_SR::ILattice::State* prev = nullptr;
    for (int f : chain_frames) {
      auto* s = new DX_SR::ILattice::State();
      s->frame = f;
      append_to_chain(*lattice, prev, s);
    }
    if (prev != nullptr) {
      auto* cut = new DX_SR::ILattice::Arc();
      cut->from = prev;
      prev->out_arcs = cut;
    }
    return lattice_rc;
  }
  // Worded unlike the decodable's "reset", as both land in the same journal.
  int reset() override {
    journal_.push_back("decoder reset");
    return reset_rc;
  }
  // An empty query means failure: -1 is returned, and value is still overwritten with the empty
  // text.
  int query_param(const DecoderCmd& cmd, std::string& value) override {
    journal_.push_back("query " + std::to_string(cmd));
    value = query;
    return query.empty() ? -1 : 0;
  }
  // Command 18 with "false" is logged as "cmd 18 false". Entry and last_value are stored before
  // the throw, so a test can check them after the exception.
  int update_param(const DecoderCmd& cmd, std::string& value) override {
    journal_.push_back("cmd " + std::to_string(cmd) + " " + value);
    last_value = value;
    if (throw_on_command) throw std::runtime_error("decoder broke");
    return command_rc;
  }
  // Logs how many names came, not which: two names with pattern "p" give "names 2 p".
  int update_child_network(const std::vector<std::string>& names, const std::string& pattern) override {
    journal_.push_back("names " + std::to_string(names.size()) + " " + pattern);
    return command_rc;
  }
  int add_child_net_file(const std::string& a, const std::string& b, const std::string& c) override {
    journal_.push_back("net file " + a + " " + b + " " + c);
    return command_rc;
  }
  int add_child_network(const std::string& a, const std::string& b, const std::string& c) override {
    journal_.push_back("child " + a + " " + b + " " + c);
    return command_rc;
  }
  // std::to_string prints six decimals, so a weight of 0.5 must be expected as "0.500000".
  int add_mixed_net_path(const std::string& path, const float& weight) override {
    journal_.push_back("mixed path " + path + " " + std::to_string(weight));
    return command_rc;
  }
  // The journal gets just the size, keeping entries short; the content goes to last_value, and the
  // weight is not recorded.
  int add_mixed_net_buffer(const std::string& buffer, const float&, const std::string& path) override {
    journal_.push_back("mixed buffer " + std::to_string(buffer.size()) + " " + path);
    last_value = buffer;
    return command_rc;
  }
  int remove_child_network(const std::string& name) override {
    journal_.push_back("remove " + name);
    return command_rc;
  }
  int set_alphabet(DX_SR::Alphabet*) override {
    journal_.push_back("alphabet");
    return command_rc;
  }
  int set_main_beam(int beam) override {
    journal_.push_back("beam " + std::to_string(beam));
    return command_rc;
  }

  using DX_SR::IDecoder::set_tmp_result;

 private:
  Journal& journal_;
};

/// A channel's parts with the journal they write to.
struct FakeParts {
  // The fakes refer to this very object when built on it, so it must neither move nor be destroyed
  // while the channel can still call them.
  Journal journal;
  FakeDecodable* decodable = nullptr;  // owned by the channel
  FakeDecoder* decoder = nullptr;      // owned by the channel
};

}  // namespace yk_test

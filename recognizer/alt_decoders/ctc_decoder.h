#pragma once

// The CTC decoder: frame-synchronous search over the networks of a decoder settings
// record in which every HMM-labelled arc is a one-frame output unit scored directly
// by the decodable (state -1). A token sits on the last arc it crossed; the position
// table keeps the best token per (arc, return arc, language-model state) and frame.
// Word ends go into a word lattice; a chain of word records per token gives the best
// path.
//
// Scores are natural-log floats, higher is better. One decoder, one channel.

#include <cfloat>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "recognizer/alt_decoders/read_frame_clock.h"
#include "recognizer/decoding/decoder_config.h"
#include "recognizer/decoding/gram_wfst_position.h"
#include "recognizer/decoding/hist_group.h"
#include "recognizer/decoding/lattice.h"
#include "recognizer/decoding/mem_pool.h"
#include "recognizer/decoding/on_demand_wfst.h"
#include "recognizer/decoding/thresh_group.h"
#include "recognizer/decoding/wfst_network.h"
#include "recognizer/frame/i_decoder.h"
#include "recognizer/frame/i_lattice.h"

namespace DX_SR {

class Alphabet;
class IDecoderable;
class NetCollect;
class WfstCollect;

namespace CTCDecoder {

/// One word record of a token's best path.
struct WordRecord {
  WordRecord* prev = nullptr;
  int32_t label = 0;
  int32_t frame = 0;
};

using DX_SR::GramWfstPosition;
using DX_SR::GramWfstPositionKey;
using DX_SR::GramWfstPositionEqual;

struct Token {
  Token() = default;
  /// Copies scores, word chain, trace and phones; default position, no list links.
  Token(const Token& other)
      : score(other.score), am_score(other.am_score), lm_score(other.lm_score), words(other.words),
        trace(other.trace), phones(other.phones) {}
  Token& operator=(const Token&) = default;

  void inc_am_score(float x) {
    score += x;
    am_score += x;
  }
  void inc_lm_score(float x) {
    score += x;
    lm_score += x;
  }

  float score = -FLT_MAX;
  float am_score = -FLT_MAX;
  float lm_score = -FLT_MAX;
  WordRecord* words = nullptr;  // newest first
  GramWfstPosition pos;
  Token* prev = nullptr;  // list links
  Token* next = nullptr;
  Trace* trace = nullptr;
  Phoneme* phones = nullptr;
};

inline const Token null_token{};

/// Intrusive list of heap tokens; the list frees what it deletes.
struct TokenList {
  Token* head = nullptr;
  Token* tail = nullptr;
  Token* first = nullptr;  // set only when a token enters an empty list
  int count = 0;

  void TokenInsert(Token* t);
  /// Unlinks and frees *t; *t becomes null.
  void TokenDelete(Token*& t);
  /// Frees every token.
  void clear();
};

class CTCDecoder : public IDecoder {
 public:
  /// As the lattice decoder: settings and decodable kept, not owned; throws
  /// std::runtime_error for null arguments or an index naming no network set.
  CTCDecoder(DecoderConfigFactory::Decoder_config* settings, IDecoderable* decodable, int network_index);
  ~CTCDecoder() override;

  /// 0; -1 for a null decodable.
  int decode(IDecoderable* decodable, int max_frames) override;
  int get_nbest(std::vector<SR_RESULT>& results) override;
  int get_lattice(ILattice* out) override;
  /// The best final token's word chain as a linked chain. 0, or -1 when no token
  /// reached a final state.
  int get_1_lattice(ILattice* out);
  int reset() override;
  int query_param(const DecoderCmd& cmd, std::string& value) override;
  /// 1 and 2 as the lattice decoder; others go to the base.
  int update_param(const DecoderCmd& cmd, std::string& value) override;
  int update_child_network(const std::vector<std::string>&, const std::string&) override { return 0; }
  void recog_finish() { lattice_->end_recog(); }

  float best_score() const { return best_final_.score; }
  int next_count() const { return next_.count; }

  static constexpr int kMaxChainDepth = 512;

 private:
  void recog_start();
  void refresh_available();
  LatticeAlphabets alphabets() const;
  ThreshGroup::Thresh& record(const GramWfstPosition& pos) const;
  float expansion_threshold(const ThreshGroup::Thresh& r) const;
  bool lm_step(Token& t, const Juicer::WFSTTransition* arc);
  Token* place(const Token& copy);
  void ProcessEmitting();
  void ProcessNonemitting();
  void propagate_token_main(Token* token, bool skip, bool emitting);
  void prop_to_next_emit_main(Token* token);
  void prop_to_next_nonemit_main(Token* token);
  void output_phoneme(Token& token, int label);
  void delay_output(Token& token, const Juicer::WFSTTransition* arc);
  void wfst_end_process(Token& token);
  Juicer::WFSTNetwork* slot_net(int slot) const {
    return slot >= 0 && slot < len_ ? nets_[static_cast<std::size_t>(slot)] : nullptr;
  }

  DecoderConfigFactory::Decoder_config* settings_;  // not owned
  Alphabet* alphabet_ = nullptr;                     // the first set's, not owned
  std::unique_ptr<NetCollect> net_collect_;
  std::unique_ptr<WfstCollect> wfst_collect_;
  IDecoderable* decodable_;
  int len_ = 0;
  std::vector<Juicer::WFSTNetwork*> nets_;
  std::vector<const Juicer::WFSTTransition*> starters_;
  std::vector<OnDemandWfst*> demand_;
  MemPool<WordRecord> word_pool_{0, 100000};
  Token best_final_;
  std::unordered_map<GramWfstPosition, Token*, GramWfstPositionKey, GramWfstPositionEqual> table_;
  TokenList cur_;
  TokenList next_;
  std::vector<GramWfstPosition> stack_;
  std::unique_ptr<Lattice> lattice_;
  int start_label_ = -1, end_label_ = -1, phi_label_ = -1, lvcsr_label_ = -1;
  int sil_label_ = -1;  // -1: no silence unit
  int mono_start_ = 0;
  int expand_first_ = 0;
  int grammar_count_ = 0;
  std::unique_ptr<HistGroup> hist_group_;
  std::unique_ptr<ThreshGroup> thresh_group_;
  ThreshGroup::Thresh** threshes_ = nullptr;
  int main_slot_ = -1;
  float expand_thresh_ = -FLT_MAX;
  int frame_ = 0;
  ReadFrameClock clock_;  // closes the lattice's frames, once for any number of reads
  int depth_ = 0;  // nested non-emitting processing
  OnDemandWfst::Transition lm_trans_;
};

}  // namespace CTCDecoder
}  // namespace DX_SR

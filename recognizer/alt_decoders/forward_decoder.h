#pragma once

// The trellis decoder: one-pass Viterbi token passing over the main network of a
// decoder settings record, one HMM instance per active arc, optional child networks
// entered through expand labels (with a monophone context carried across the jump),
// and a trellis of word traces and edges (DX_SR::Lattice) from which the best path and
// a word lattice are extracted.
//
// Models: every HMM has 5 states (entry, three emitting, exit) except the short pause
// "sp", which has 3; other models are refused at construction. Scores are natural
// logs, higher is better, absolute (not renormalised). One decoder, one thread.

#include <cfloat>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "recognizer/alt_decoders/read_frame_clock.h"
#include "recognizer/decoding/decoder_config.h"
#include "recognizer/decoding/histogram.h"
#include "recognizer/decoding/lattice.h"
#include "recognizer/decoding/mem_pool.h"
#include "recognizer/decoding/pre_calc_cache.h"
#include "recognizer/decoding/wfst_network.h"
#include "recognizer/frame/i_decoder.h"
#include "recognizer/frame/i_lattice.h"

namespace DX_SR {

class Alphabet;
class IDecoderable;
class LexiconTree;
class NGram;

constexpr int NET_INST_STATE_CNT = 5;
constexpr int SP_NET_INST_STATE_CNT = 3;

/// The left context a token carries into a child network and back.
struct ChildDecoderContext {
  int first = -1;   // monophone labels, -1 unset
  int second = -1;
  const Juicer::WFSTTransition* return_arc = nullptr;  // arc that entered the child network

  /// Fills the first free slot; with both set, shifts (and reports it).
  void add_mono(int m);
  int count() const { return (first >= 0 ? 1 : 0) + (second >= 0 ? 1 : 0); }
};

/// One hypothesis. Copies carry the whole token, child context included, so a token
/// leaving a child network continues after its return arc.
struct Token {
  Trace* trace = nullptr;       // last word written to the trellis
  float score = -FLT_MAX;       // lowest float: no token
  float lm_score = 0.0f;        // network weights since the last word written
  float phone_score = 0.0f;     // acoustic and transition scores of the current phone
  Phoneme* phonemes = nullptr;  // phones since the last word written, newest first
  int net_index = 0;            // 0 main network, i > 0 child network i
  const Juicer::WFSTTransition* pending = nullptr;  // word crossed, not yet written
  int pending_net = 0;
  ChildDecoderContext context;

  bool alive() const { return score > -FLT_MAX; }
  void inc_am_score(float x) {
    score += x;
    phone_score += x;
  }
  void set_need_shift(const Juicer::WFSTTransition* arc, int net) {
    pending = arc;
    pending_net = net;
  }
  void reset_need_shift() { pending = nullptr; }
};

/// HMM instance on one network arc; the tokens follow in the derived record.
struct NetInst {
  int net_index = 0;
  NetInst* next = nullptr;
  const Juicer::WFSTTransition* arc = nullptr;
  Token* tokens = nullptr;
  std::uint8_t counts = 0;  // bits 0-3 state count, bits 4-7 live tokens

  int state_count() const { return counts & 0x0F; }
  int active_count() const { return counts >> 4; }
  void set_state_count(int n) { counts = static_cast<std::uint8_t>((counts & 0xF0) | (n & 0x0F)); }
  void set_active_count(int n) { counts = static_cast<std::uint8_t>((counts & 0x0F) | ((n & 0x0F) << 4)); }
  void inc_active_count() { set_active_count(active_count() + 1); }
  void dec_active_count() {
    if (active_count() > 0) set_active_count(active_count() - 1);
  }
  int hmm_index() const { return arc->inLabel - 1; }
};

struct NormalNetInst : NetInst {
  NormalNetInst() {
    tokens = storage;
    set_state_count(NET_INST_STATE_CNT);
  }
  Token storage[NET_INST_STATE_CNT];
};

struct SpNetInst : NetInst {
  SpNetInst() {
    tokens = storage;
    set_state_count(SP_NET_INST_STATE_CNT);
  }
  Token storage[SP_NET_INST_STATE_CNT];
};

/// One network configuration, all borrowed from the settings.
struct ChildDecoder {
  const LexiconTree* lexicon_tree = nullptr;
  Juicer::WFSTNetwork* wfst = nullptr;
  Alphabet* alphabet = nullptr;
  NGram* lm = nullptr;
};

class ForwardDecoder : public IDecoder {
 public:
  /// Settings and decodable are kept, not owned. Throws std::runtime_error for null
  /// arguments, an index naming no network set, a set without network or alphabet,
  /// models of the wrong state counts, a jump label naming no network, or a jump
  /// label inside a child network (nesting is not supported).
  ForwardDecoder(DecoderConfigFactory::Decoder_config* settings, IDecoderable* decodable, int network_index);
  ~ForwardDecoder() override;

  /// Decodes up to frame_count ready frames. 0; -1 for a null decodable.
  int decode(IDecoderable* decodable, int frame_count) override;
  int get_nbest(std::vector<SR_RESULT>&) override { return 0; }
  /// The trellis as a word lattice (array form) with the best path as its linked
  /// chain. 0; -1 for a null lattice or when no path reached a final state in the
  /// last frame.
  int get_lattice(ILattice* lattice) override;
  int reset() override;
  int query_param(const DecoderCmd&, std::string&) override { return -1; }
  /// 0 for command 8 with a non-empty text (nothing changes); -1 otherwise.
  int update_param(const DecoderCmd& cmd, std::string& value) override;
  int update_child_network(const std::vector<std::string>&, const std::string&) override { return -1; }
  void recog_finish();

  bool has_histogram() const { return histogram_ != nullptr; }
  const Juicer::Histogram* histogram() const { return histogram_.get(); }
  float emit_threshold() const { return emit_thresh_; }
  const Token& best_final() const { return best_final_; }
  int active_instances() const;
  const Lattice& trellis() const { return *lattice_; }
  /// Depth limit of one propagation (nested epsilon, skip and context steps).
  static constexpr int kMaxDepth = 2000;
  static constexpr int kMaxArcVisits = 8;

 private:
  void recog_start();
  void do_hmm_internal_propagation();
  void hmm_internal_propagation(NetInst* inst);
  void do_emit();
  bool emit(NetInst* inst);
  void do_hmm_external_propagation();
  void join_new_active_inst_list();
  void start_propagation(const Token& token, const Juicer::WFSTTransition* arc);
  void propagate_token(const Token& token, const Juicer::WFSTTransition* arc, int flag);
  bool cross(const Token& token, const Juicer::WFSTTransition* arc);
  void delay_output(Token& token, const Juicer::WFSTTransition* arc);
  void output_2_trellis(Token& token);
  // A trace after the token's last one, its edge carrying the token's phonemes and the
  // scores since; final_weight (0 but at the end) counts as language-model score.
  Trace* append_trace(const Token& token, int label, int net, float final_weight);
  void output_phoneme(Token& token, int label);
  void wfst_end_process(Token& token, const Juicer::WFSTTransition* arc);
  void jump_to_child(const Token& token, const Juicer::WFSTTransition* arc);
  void jump_to_main(const Token& token);
  void prop_with_mono_context_enter(const Token& token, const Juicer::WFSTTransition* arc, int count, int first,
                                    int second);
  NetInst* attach_net_inst(const Juicer::WFSTTransition* arc, int net);
  void clear_inst(NetInst* inst);
  int word_of(const Juicer::WFSTTransition* arc) const {
    return arc->outLabel != 0 ? arc->outLabel : arc->inLabel;
  }
  bool is_word(int label) const;
  int last_monophones(const Token& token, int& first, int& second) const;
  LatticeAlphabets alphabets() const;
  Juicer::WFSTNetwork* net_of(int net) const {
    return net >= 0 && net < static_cast<int>(children_.size()) ? children_[static_cast<std::size_t>(net)].wfst : nullptr;
  }

  DecoderConfigFactory::Decoder_config* settings_;
  IDecoderable* decodable_;
  std::vector<ChildDecoder> children_;
  Alphabet* alphabet_ = nullptr;  // main
  std::unique_ptr<Lattice> lattice_;
  std::unique_ptr<PreCalcCache<NetInst>> cache_;
  MemPool<NormalNetInst> normal_pool_{0, 100000};
  MemPool<SpNetInst> sp_pool_{0, 100000};
  std::unordered_map<const Juicer::WFSTTransition*, NetInst*> hooks_;
  Token best_final_;
  int frame_ = 0;
  ReadFrameClock clock_;  // closes the lattice's frames, once for any number of reads
  NetInst* active_ = nullptr;
  NetInst* new_head_ = nullptr;
  NetInst* new_tail_ = nullptr;
  float main_beam_ = 0.0f, phone_end_beam_ = 0.0f, phone_start_beam_ = 0.0f;
  int max_hyps_ = 0;
  std::unique_ptr<Juicer::Histogram> histogram_;
  float reference_ = 0.0f;
  float best_score_ = -FLT_MAX, best_entry_ = -FLT_MAX, best_exit_ = -FLT_MAX;
  float entry_thresh_ = -FLT_MAX, end_thresh_ = -FLT_MAX, emit_thresh_ = -FLT_MAX;
  int sp_label_ = -1;  // HMM labels; -1: the alphabet has none
  float sp_tee_ = -FLT_MAX;
  int sil_label_ = -1;
  int sil_mono_ = -1;
  int start_word_ = -1, end_word_ = -1, phi_label_ = -1;
  int mono_start_ = 0, word_start_ = 0, word_end_ = 0, expand_start_ = 0;
  int depth_ = 0;
  std::unordered_map<const Juicer::WFSTTransition*, std::pair<float, int>> crossings_;  // per propagation
};

}  // namespace DX_SR

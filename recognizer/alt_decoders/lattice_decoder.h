#pragma once

// The lattice decoder: a frame-synchronous token-passing search over the networks of a
// decoder settings record, like the grammar decoder, that records every word end in a
// word lattice while it decodes. Tokens that meet on one HMM instance are joined in a
// label-0 lattice node, so the lattice keeps every path that met; n-best requests are
// answered from the lattice and optionally punctuated and rewritten into digits.
//
// Scores are natural-log floats, higher is better; -FLT_MAX marks a dead token.
// Frames are 10 ms frames. One decoder, one channel: calls come from the owning
// channel under its mutex.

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
#include "recognizer/decoding/inst_sort.h"
#include "recognizer/decoding/lattice.h"
#include "recognizer/decoding/on_demand_wfst.h"
#include "recognizer/decoding/pre_calc_cache.h"
#include "recognizer/decoding/thresh_group.h"
#include "recognizer/decoding/type_free_mem_pool.h"
#include "recognizer/decoding/wfst_network.h"
#include "recognizer/frame/i_decoder.h"
#include "recognizer/frame/i_lattice.h"

namespace DX_SR {

class Alphabet;
class DigitTime;
class IDecoderable;
class NameWfstBuild;
class NetCollect;
class PuncProcess;
class WfstCollect;

namespace LatticeDecoder {

using DX_SR::GramWfstPosition;
using DX_SR::GramWfstPositionKey;
using DX_SR::GramWfstPositionEqual;
using DX_SR::TransPointerLess;

struct Token {
  Trace* trace = nullptr;     // lattice node of the last word end
  Phoneme* phones = nullptr;  // phone records since that word end, newest first
  float score = -FLT_MAX;     // total log score
  float lm_score = 0.0f;      // language-model and arc weights since the last word end
  float am_score = 0.0f;      // acoustic and transition score since the last phone record
  float conf_sum = 0.0f;      // per-frame confidences since the last phone record
  int32_t network = 0;        // slot of the network the token is in

  void inc_am_score(float x) {
    score += x;
    am_score += x;
  }
  void inc_lm_score(float x) {
    score += x;
    lm_score += x;
  }
};

inline const Token null_token{};

/// One HMM instance; its tokens live right behind the header in the pool element.
struct NetInst {
  explicit NetInst(int n);

  int state_count() const { return counts & 0x0F; }
  int active_count() const { return counts >> 4; }
  void set_state_count(int n) { counts = static_cast<uint8_t>((counts & 0xF0) | (n & 0x0F)); }
  void set_active_count(int n) { counts = static_cast<uint8_t>((counts & 0x0F) | ((n & 0x0F) << 4)); }
  int inc_active_count() {
    set_active_count(active_count() + 1);
    return active_count();
  }
  int dec_active_count() {
    if (active_count() > 0) set_active_count(active_count() - 1);
    return active_count();
  }
  int hmm_index() const { return pos.arc->inLabel - 1; }
  static std::size_t element_size(int n);

  NetInst* next = nullptr;   // list link
  uint8_t counts = 0;        // low nibble state count, high nibble active tokens
  GramWfstPosition pos;      // where the instance hangs
  Token* tokens = nullptr;   // state_count() tokens behind the header
};

class HookContainer {
 public:
  explicit HookContainer(std::size_t buckets) { map_.reserve(buckets); }
  void insert_hook(NetInst* inst) { map_.emplace(inst->pos, inst); }
  NetInst* get_hook(const GramWfstPosition& pos) const {
    const auto it = map_.find(pos);
    return it == map_.end() ? nullptr : it->second;
  }
  void clear() { map_.clear(); }
  std::size_t size() const { return map_.size(); }

 private:
  std::unordered_map<GramWfstPosition, NetInst*, GramWfstPositionKey, GramWfstPositionEqual> map_;
};

class LatticeDecoder : public IDecoder {
 public:
  /// settings and decodable are kept, not owned. network_index names the network set
  /// whose alphabet gives the lattice's symbols and the label ranges. Throws
  /// std::runtime_error for null arguments, an index naming no set, a settings tagger
  /// model that gives no tagger ("error create tagger "), and what the network
  /// collection and pruning groups throw. Construction does not start a recognition:
  /// call reset first.
  LatticeDecoder(DecoderConfigFactory::Decoder_config* settings, IDecoderable* decodable, int network_index);
  ~LatticeDecoder() override;

  /// Decodes up to max_frames frames. 0; with partial results on, 1 when the frame
  /// budget ran out. -1 for a null decodable or when no network could be entered.
  int decode(IDecoderable* decodable, int max_frames) override;
  /// n-best count 1: the best path's text; otherwise the texts of the lattice's
  /// n-best paths, post-processed, without repeats. 0, or -1 (no text, no lattice).
  int get_nbest(std::vector<SR_RESULT>& results) override;
  /// The best path (linked form) and the whole lattice (array form). 0, or -1.
  int get_lattice(ILattice* out) override;
  int reset() override;
  /// 0: the decoder alphabet's handle bytes. Others -1.
  int query_param(const DecoderCmd& cmd, std::string& value) override;
  /// 1/2 availability, 3 new main network set, 4 alphabet handle, 15/16 phone trace,
  /// 17 new child network set; others go to the base. -1 for a malformed value; a
  /// network set that cannot be read or installed leaves everything as it was.
  int update_param(const DecoderCmd& cmd, std::string& value) override;
  /// Empty list: the collection is reset, 0. Otherwise a name network installed as
  /// child network: 0; 1 when no name network text results; -1 when it cannot be
  /// built or installed.
  int update_child_network(const std::vector<std::string>& names, const std::string& unused) override;
  int set_alphabet(Alphabet* alphabet) override;

  void recog_finish();
  static int find_ilabel(const Juicer::WFSTTransition* arcs, int count, int label, const Juicer::WFSTTransition** lo,
                         const Juicer::WFSTTransition** hi);
  void convert_2_latt() {}
  /// The best path's words joined without separator into result.text (unchanged on
  /// failure).
  void convert_latt_to_tmp_result(SR_RESULT& result);

  // Views for tests and tools.
  float best_score() const { return best_final_.score; }
  bool phone_trace() const { return phone_trace_; }
  const Alphabet* alphabet() const { return alphabet_; }
  std::size_t instance_count() const { return hook_.size(); }
  Lattice& lattice() { return *lattice_; }
  int main_slot() const { return main_slot_; }

  static constexpr int kMaxChainDepth = 512;

 private:
  void recog_start();
  void refresh_available();
  void reset_inst_pools();
  LatticeAlphabets alphabets() const;
  int install_check(const Juicer::WFSTNetwork& net) const;

  void do_internal();
  void internal(NetInst* inst);
  static void prop_from_back(Token* tokens, int last, int target, const float* const* trans);
  void do_emit();
  void emit(NetInst* inst);
  void do_external();
  void propagate_token_main(const Token& token, const Juicer::WFSTTransition* arc, const GramWfstPosition& pos,
                            bool skip, float weight);
  void prop_to_next_main(const Token& token, const Juicer::WFSTTransition* arc, const GramWfstPosition& pos,
                         bool skip);
  void jump_to_child(const Token& token, const Juicer::WFSTTransition* arc, const GramWfstPosition& pos,
                     float weight);
  void propagate_token_child(const Token& token, const Juicer::WFSTTransition* arc, const GramWfstPosition& pos,
                             bool skip, float weight);
  void prop_to_next_child(const Token& token, const Juicer::WFSTTransition* arc, const GramWfstPosition& pos,
                          bool skip);
  void enter_position(const Token& token, const Juicer::WFSTTransition* arc, const GramWfstPosition& pos);
  void merge_into_pos(Token& arriving, Token& resident);
  void link_into(Token& token, Trace* node);
  void delay_output(Token& token, const Juicer::WFSTTransition* arc);
  void output_2_trellis(Token& token, int label);
  void wfst_end_process(const Token& token, const GramWfstPosition& pos, const Juicer::WFSTTransition* arc);
  void output_phoneme(Token& token, int label);
  bool lm_step(Token& t, GramWfstPosition& p, const Juicer::WFSTTransition* arc, int lm_net);
  std::string best_text();
  void post_process(ILattice::State*& head);

  void unlink(NetInst* inst, NetInst* pred);
  void join_new_active();
  Juicer::WFSTNetwork* slot_net(int slot) const {
    return slot >= 0 && slot < len_ ? nets_[static_cast<std::size_t>(slot)] : nullptr;
  }
  OnDemandWfst* slot_demand(int slot) const {
    return slot >= 0 && slot < len_ ? demand_[static_cast<std::size_t>(slot)] : nullptr;
  }
  ThreshGroup::Thresh& record(int slot) const;
  bool enter_state(const Juicer::WFSTNetwork* net, uint32_t state, const Juicer::WFSTTransition* return_arc);
  void leave_state() { chain_.pop_back(); }

  DecoderConfigFactory::Decoder_config* settings_;  // not owned
  std::unique_ptr<WFSTPairFactory::WFST_pair> main_set_;   // command 3
  // Replaced main sets: the running utterance's instances and nets_ may point into
  // them until the next start.
  std::vector<std::unique_ptr<WFSTPairFactory::WFST_pair>> retired_sets_;
  std::unique_ptr<WFSTPairFactory::WFST_pair> child_set_;  // command 17 (the collection owns its network)
  std::unique_ptr<PuncProcess> punc_;      // with a settings tagger model only
  std::unique_ptr<DigitTime> digit_time_;  // with need_converse_time only
  bool phone_trace_ = false;
  std::unique_ptr<NetCollect> net_collect_;
  std::unique_ptr<WfstCollect> wfst_collect_;
  std::unique_ptr<NameWfstBuild> name_builder_;  // null without a lexicon tree
  std::string name_;
  std::unique_ptr<Lattice> lattice_;
  HookContainer hook_{100000};
  std::unique_ptr<PreCalcCache<NetInst>> cache_;
  InstSort<NetInst> sorter_;
  NetInst* active_head_ = nullptr;
  NetInst* active_tail_ = nullptr;
  NetInst* new_head_ = nullptr;
  NetInst* new_tail_ = nullptr;
  int sp_label_ = -1;        // HMM label of "sp"; -1: no short-pause handling
  float sp_tee_ = -FLT_MAX;  // its tee weight
  int sil_label_ = -1;       // HMM label of "sil"; -1: no silence nodes
  int frame_ = 0;            // lattice frame counter
  ReadFrameClock clock_;     // closes the lattice's frames, once for any number of reads
  Token best_final_;
  std::unique_ptr<HistGroup> hist_group_;
  std::unique_ptr<ThreshGroup> thresh_group_;
  ThreshGroup::Thresh** threshes_ = nullptr;
  IDecoderable* decodable_;  // not owned
  int len_ = 0;
  std::vector<Juicer::WFSTNetwork*> nets_;
  std::vector<const Juicer::WFSTTransition*> starters_;
  // Per slot: the start arc the search enters, null when it is no arc of the network
  // this search holds there (the commands may change a slot's network or start arc).
  std::vector<const Juicer::WFSTTransition*> entry_arcs_;
  std::vector<OnDemandWfst*> demand_;
  Alphabet* alphabet_ = nullptr;  // decoder alphabet, not owned
  const Alphabet* lattice_alphabet_ = nullptr;  // the selected set's alphabet
  int grammar_count_ = 0;
  int expand_first_ = 0, expand_end_ = 0;
  int hmm_first_ = 1, mono_start_ = 0;
  int word_first_ = 0, word_end_ = 0;
  int grammar_first_ = 0, grammar_end_ = 0;
  int main_slot_ = -1;
  std::vector<std::unique_ptr<TypeFreeMemPool>> inst_pools_;  // index: state count
  int phi_label_ = -1;
  int lvcsr_label_ = -1;
  int name_label_ = -1;
  float top_conf_thresh_ = 0.0f;
  float conf_thresh_ = 0.0f;
  OnDemandWfst::Transition lm_trans_;

  struct ChainEntry {
    const Juicer::WFSTNetwork* net;
    uint32_t state;
    const Juicer::WFSTTransition* return_arc;
  };
  std::vector<ChainEntry> chain_;
  bool cut_reported_ = false;
};

}  // namespace LatticeDecoder
}  // namespace DX_SR

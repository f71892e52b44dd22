#pragma once

// The grammar decoder: a time-synchronous Viterbi beam search by token passing over
// the networks of a decoder settings record. Tokens run through HMM instances that
// hang on network arcs; main networks are entered through their grammar-label start
// arcs, child networks through expand-label arcs (and left at their final state back
// into the main network), word arcs may be rescored on demand by a big language model.
// The best trace becomes a linked chain in a word lattice.
//
// Scores are natural-log floats, higher is better; -FLT_MAX marks a dead token.
// Frames are 10 ms frames of the decodable.
//
// One decoder, one channel: every call comes from the owning channel under its mutex;
// the decoder itself takes no lock except the base's partial-result lock.

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "recognizer/decoding/decoder_config.h"
#include "recognizer/decoding/gram_wfst_position.h"
#include "recognizer/decoding/hist_group.h"
#include "recognizer/decoding/inst_sort.h"
#include "recognizer/decoding/lattice.h"
#include "recognizer/decoding/mem_pool.h"
#include "recognizer/decoding/on_demand_wfst.h"
#include "recognizer/decoding/position_table.h"
#include "recognizer/decoding/pre_calc_cache.h"
#include "recognizer/decoding/thresh_group.h"
#include "recognizer/decoding/trace_pool.h"
#include "recognizer/decoding/wfst_collect.h"
#include "recognizer/decoding/wfst_network.h"
#include "recognizer/frame/i_decoder.h"

namespace DX_SR {

class Alphabet;
class IDecoderable;
class NameWfstBuild;
class NetCollect;

namespace GramDecoder {

using DX_SR::GramWfstPosition;
using DX_SR::GramWfstPositionKey;
using DX_SR::GramWfstPositionEqual;
using DX_SR::TransPointerLess;

struct Token {
  TraceRef trace = 0;        // newest record of the path (in the decoder's trace pool)
  float score = -FLT_MAX;    // path score
  float conf_sum = 0.0f;     // sum of exp(confidence) over the frames emitted

  /// score += a; conf_sum += exp(c) (nothing for c = -FLT_MAX, a transition cost).
  void inc_am_score(float a, float c) {
    score += a;
    if (c > -FLT_MAX) conf_sum += std::exp(c);
  }
  void inc_lm_score(float w) { score += w; }
};

/// The default token; clearing a token means copying it.
inline const Token null_token{};

/// One HMM instance. Its n tokens (entry 0, emitting 1 .. n-2, exit n-1) live in the
/// same pool element right behind the header. Behind the tokens come the model outputs
/// of the emitting states, and the header holds its transition matrix: the frame loops
/// read them with the tokens instead of from the model's tables, which are too large to
/// stay in cache. The element holds nothing else: the frame walks are bound by the
/// memory they read, so each byte of an instance costs time. A five-state instance
/// takes 128 bytes, a three-state one 96: two cache lines each (the pools' blocks are
/// aligned to 64 and the elements sized so that none straddles another line).
struct NetInst {
  /// n states (at most 15), active count 0, default position, every token cleared,
  /// no transition matrix, every output -1.
  explicit NetInst(int n);

  int state_count() const { return counts & 0x0F; }
  int active_count() const { return counts >> 4; }
  void set_state_count(int n) { counts = static_cast<uint8_t>((counts & 0xF0) | (n & 0x0F)); }
  void set_active_count(int n) { counts = static_cast<uint8_t>((counts & 0x0F) | ((n & 0x0F) << 4)); }
  int inc_active_count() {
    set_active_count(active_count() + 1);
    return active_count();
  }
  /// Leaves 0 at 0.
  int dec_active_count() {
    if (active_count() > 0) set_active_count(active_count() - 1);
    return active_count();
  }
  /// The decodable's HMM number.
  int hmm_index() const { return pos.arc->inLabel - 1; }

  /// The n tokens behind the header.
  Token* tokens() { return reinterpret_cast<Token*>(this + 1); }
  const Token* tokens() const { return reinterpret_cast<const Token*>(this + 1); }
  /// Model outputs of the emitting states 1 .. n-2 (entry s - 1 for state s; -1: none),
  /// behind the tokens.
  int32_t* outputs() { return reinterpret_cast<int32_t*>(tokens() + state_count()); }
  const int32_t* outputs() const { return reinterpret_cast<const int32_t*>(tokens() + state_count()); }

  /// Bytes of a pool element for n states: above 32 a multiple of 32, so that an
  /// element in a block aligned to 64 touches no more cache lines than its size needs.
  static constexpr std::size_t element_size(int n);

  /// What an exit token does at the state the instance's arc leads to, learnt at its
  /// first exit (those arcs are read then anyway).
  enum ExitKind : uint8_t {
    kExitUnknown = 0,
    kExitWalk,       // the full walk: a word or final state, a child network, other arcs, ...
    kExitHmmArcs,    // main network, no output label, not final, and only HMM arcs to enter
  };

  NetInst* next = nullptr;   // active-list link
  GramWfstPosition pos;      // where the instance hangs
  const float* const* trans = nullptr;  // the HMM's transition matrix (the model's), null for none
  uint8_t counts = 0;        // low nibble state count, high nibble active count
  ExitKind exit_kind = kExitUnknown;
  // kExitHmmArcs: the weight of the next state's first (best) arc when it is an HMM arc,
  // else -infinity. An exit token below its entry limit by that much enters nothing.
  float next_hmm_weight = 0.0f;
};

constexpr std::size_t NetInst::element_size(int n) {
  constexpr std::size_t align = alignof(NetInst) > alignof(Token) ? alignof(NetInst) : alignof(Token);
  const std::size_t outputs = n > 2 ? static_cast<std::size_t>(n - 2) : 0;
  const std::size_t raw = sizeof(NetInst) + static_cast<std::size_t>(n) * sizeof(Token) + outputs * sizeof(int32_t);
  const std::size_t aligned = (raw + align - 1) / align * align;
  return aligned > 32 ? (aligned + 31) / 32 * 32 : aligned;
}

static_assert(NetInst::element_size(5) == 128, "a five-state instance takes two cache lines");
static_assert(NetInst::element_size(3) == 96, "a three-state instance takes two cache lines");

}  // namespace GramDecoder

template <>
struct InstAccess<GramDecoder::NetInst> {
  using T = GramDecoder::NetInst;
  static int state_count(const T* inst) { return inst->state_count(); }
  static int hmm_index(const T* inst) { return inst->hmm_index(); }
  static float score(const T* inst, int state) { return inst->tokens()[state].score; }
  static T*& next(T* inst) { return inst->next; }
};

namespace GramDecoder {

/// The live instances by position: an instance leaves when its last token dies.
class HookContainer {
 public:
  explicit HookContainer(std::size_t expected) : table_(expected) {}
  /// Adds the instance under its position (an existing entry stays).
  void insert_hook(NetInst* inst) { table_.insert(inst->pos, inst); }
  void erase_hook(const NetInst* inst) { table_.erase(inst->pos); }
  NetInst* get_hook(const GramWfstPosition& pos) const { return table_.find(pos); }
  /// Hint: a look-up of pos with arc as its arc follows soon.
  void prefetch_hook(const GramWfstPosition& pos, const Juicer::WFSTTransition* arc) const {
    table_.prefetch(arc, pos.return_arc, pos.lm_state);
  }
  /// Empties the table; its memory serves the next utterance.
  void clear() { table_.clear(); }
  std::size_t size() const { return table_.size(); }

 private:
  PositionTable<NetInst> table_;
};

class GramDecoder : public IDecoder {
 public:
  /// settings: the decoder settings (kept, not owned; they outlive the decoder).
  /// decodable: the channel's decodable (kept, not owned). network_index selects the
  /// network set the decoder is built for: its alphabet names the lattice's symbols,
  /// sizes the mixture cache and is the decoder's alphabet copy, and its networks hold
  /// the slots they enter. scope says whether the other sets' networks are searched
  /// too (through the slots the own set leaves free) or not at all (one decoder per
  /// set, as the mix decoder runs them). speed_first is the channel's own speed flag
  /// (the settings' value when not given); the grammar search does not depend on it.
  /// Throws std::runtime_error for null arguments, an index naming no network set, and
  /// what the network collection and the pruning groups throw ("error, 0 wfst pairs ", ...).
  GramDecoder(DecoderConfigFactory::Decoder_config* settings, IDecoderable* decodable, int network_index);
  GramDecoder(DecoderConfigFactory::Decoder_config* settings, IDecoderable* decodable, int network_index,
              bool speed_first, WfstCollect::SetScope scope = WfstCollect::SetScope::kEverySet);
  ~GramDecoder() override;

  // IDecoder
  /// Decodes up to frame_count ready frames. 0, also when no frame was ready; -1
  /// (nothing consumed) for a null decodable or when the last start found no slot
  /// with a start arc (or reset was never called). -1 too when memory ran out in a
  /// frame or in the last start: the search stops there (the best end token reached
  /// before stays readable) and decodes nothing until the next start.
  int decode(IDecoderable* decodable, int frame_count) override;
  /// One result from the lattice chain: the words with their times (ms); "[SILENCE]"
  /// for silences when output silence is on; items joined by " " when word separate is
  /// on. Word scores and the average are 0.0 (the chain carries no word score).
  int get_nbest(std::vector<SR_RESULT>& results) override;
  /// The best trace as a linked chain from lattice->start (emptied first): the start
  /// silence, one special state per phone, one word state per word, a start-symbol
  /// state per restart; score = the record's confidence sum. -1 for a null lattice.
  int get_lattice(ILattice* lattice) override;
  /// Prepares a new utterance (recog_start). 0.
  int reset() override;
  /// Code 0: value := the 8 bytes of the alphabet copy's address. Others -1.
  int query_param(const DecoderCmd& cmd, std::string& value) override;
  /// 1: packed int32 grammar labels to search (size / 4 of them); 2: search every
  /// network again; 12: restart on for exactly "true"; 18: big LM on for exactly
  /// "true". Others go to the base.
  int update_param(const DecoderCmd& cmd, std::string& value) override;
  /// Builds a name network from names and installs it as child network for the slots
  /// named in pattern (all for empty). -1 without a name builder, when building or
  /// installing fails; 0 otherwise (also for no names or no usable name).
  int update_child_network(const std::vector<std::string>& names, const std::string& pattern) override;
  /// Installs a version-1 network file as child network; with a non-empty alphabet
  /// file, that alphabet replaces the decoder's copy (same address) once everything
  /// succeeded. 0 for an empty file name; -1 when a file cannot be read or is damaged,
  /// or the collection refuses the network (nothing changed then).
  int add_child_net_file(const std::string& network_file, const std::string& pattern_names,
                         const std::string& alphabet_file) override;
  /// Installs the reference network text (scale 9.0, penalty -5.0) as main network and
  /// the expand words (blank separated) in the alphabet copy; an empty text drops both.
  /// -1 for a text the builder refuses or whose HMM labels the model lacks: the old
  /// reference network and expand words are gone and the configured networks are
  /// searched again.
  int add_child_network(const std::string& network_text, const std::string& second_text,
                        const std::string& expand_words) override;
  /// Installs a mixed grammar file into every composition of the current tables. 0,
  /// or -1 when one of them refused it.
  int add_mixed_net_path(const std::string& path, const float& lambda) override;
  /// Installs an adaptation blob into slot 0's base composition. 0 without slots;
  /// -1 without composition (after "big gram wfst is not set") or as it returns.
  int add_mixed_net_buffer(const std::string& blob, const float& lambda, const std::string& alphabet_file) override;
  /// 0 when every named slot was cleared, else -1.
  int remove_child_network(const std::string& name) override;
  /// Below 1 restores each available slot's configured main beam, else replaces it. 0.
  int set_main_beam(int beam) override;

  /// The SR_RESULT of get_nbest into result (nothing calls it).
  void convert_latt_to_tmp_result(SR_RESULT& result);
  /// Tells the lattice the utterance ended and empties the instance pools: frames decoded
  /// before the next start find no token, the result stays.
  void recog_finish();

  /// [first, last) of the arcs whose input label equals label, in arcs sorted by
  /// input label. 0, or -1 when none has it.
  static int find_ilabel(const Juicer::WFSTTransition* arcs, int count, int label, const Juicer::WFSTTransition** first,
                         const Juicer::WFSTTransition** last);

  // Read-only views for tools and tests.
  bool big_lm_on() const { return big_lm_on_; }
  bool restart_on() const { return restart_on_; }
  bool speed_first() const { return speed_first_; }
  /// Score of the best token that reached a final state of a main network (-FLT_MAX: none).
  float best_score() const { return best_end_.score; }
  int main_slot() const { return main_slot_; }
  /// Instances made since the last start (a position whose instance emptied and was
  /// entered again counts again).
  std::size_t instance_count() const { return instances_made_; }
  const Alphabet* alphabet() const { return alphabet_.get(); }
  /// HMM instances emitted, summed over the frames since construction (the search's
  /// unit of work: time per instance-frame compares decoders and networks).
  long instance_frames() const { return instance_frames_; }
  /// Non-HMM paths that were cut because they revisited a state or ran too long.
  long cut_paths() const { return cut_paths_; }
  /// Trace records held now, and the most held at once since construction.
  std::size_t trace_records_held() const { return trace_pool_.held(); }
  std::size_t trace_records_peak() const { return trace_pool_.peak_held(); }

  /// On (the default), records that no token reaches any more are reclaimed between
  /// frames; off, every record stays until the next start. The results are the same.
  void set_trace_reclaim(bool on) { trace_reclaim_ = on; }
  /// On (the default), an exit token whose next state has only HMM arcs, all below its
  /// entry limit, is not walked there; off, every exit token takes the full walk. The
  /// results are the same.
  void set_exit_shortcut(bool on) { exit_shortcut_ = on; }
  /// Exit tokens the shortcut spared the walk, since construction.
  long exits_spared() const { return exits_spared_; }

  /// Longest chain of non-HMM arcs followed within one frame.
  static constexpr int kMaxChainDepth = 512;

 private:
  void init();
  void recog_start();
  void refresh_available();
  void init_state_pools();
  void destroy_state_pools();
  void reset_inst_pool();
  void reset_path_pool();
  void reset_hook();

  // Search.
  /// Steps 4-10 of one frame.
  void decode_frame();
  void do_hmm_internal_propagation();
  void hmm_internal_propagation(NetInst* inst);
  static void hmm_internal_prop_from_back(Token* tokens, int last, int target, const float* const* trans);
  void do_emit();
  /// With every output scored before the walk: per instance the internal moves, the
  /// emission and its place in the frame's order, in one walk of the list.
  void do_internal_emit_sort(float sort_threshold);
  void emit(NetInst* inst);
  /// Takes the frame's score arrays from the decodable into frame_outputs_.
  void read_frame_scores();
  void do_hmm_external_propagation();
  void propagate_token_main(const Token& token, const Juicer::WFSTTransition* arc, const GramWfstPosition& pos,
                            bool suppress, float weight);
  void prop_to_next_main(const Token& token, const Juicer::WFSTTransition* arc, const GramWfstPosition& pos,
                         bool suppress, float weight);
  void jump_to_child(const Token& token, const Juicer::WFSTTransition* arc, const GramWfstPosition& pos, float weight);
  void propagate_token_child(const Token& token, const Juicer::WFSTTransition* arc, const GramWfstPosition& pos,
                             bool suppress, float weight);
  void prop_to_next_child(const Token& token, const Juicer::WFSTTransition* arc, const GramWfstPosition& pos,
                          bool suppress, float weight);
  void prop_to_next(const Token& token, const Juicer::WFSTTransition* arc, const GramWfstPosition& pos, bool child);
  /// Sets the instance's exit kind from the arcs of the state its arc leads to.
  void learn_exit(NetInst* inst);
  /// For an instance of kind kExitHmmArcs: what the full walk of an exit token of that
  /// score does to the slot's figures, done here; true when the walk would enter no HMM
  /// and so need not run (false: it must, and finds the figures already as it leaves them).
  bool exit_enters_nothing(const NetInst* inst, float exit_score);
  bool big_lm_step(Token& t, GramWfstPosition& p, const Juicer::WFSTTransition* arc);
  void enter_hmm(const Token& t, const Juicer::WFSTTransition* arc, const GramWfstPosition& p);
  void delay_output(Token& token, const Juicer::WFSTTransition* arc);
  void wfst_end_process(const Token& token, const GramWfstPosition& pos, const Juicer::WFSTTransition* arc);
  void ReStart(const Token& token, int slot);
  void output_phoneme(const Token&, int) {}
  void convert_2_latt() {}

  // Instances and lists.
  NetInst* attach_net_inst(const Juicer::WFSTTransition* arc);
  /// Unlinks an instance without live token from the active list (pred: the one before
  /// it, null for the head) and releases it; returns the one that followed it.
  NetInst* return_net_inst(NetInst* inst, NetInst* pred);
  /// Drops an instance without live token from the position table and gives its memory
  /// back: the frames' hot set stays small instead of growing over the utterance.
  void release_net_inst(NetInst* inst);
  void join_new_active_inst_list();

  TraceRef new_record(TraceRef prev, int label, float conf_sum);
  /// Between frames, when due: frees the trace records that neither an instance's
  /// token nor the best end token reaches. Those are all the holders: get_lattice
  /// reads the best end token's path and nothing else keeps a record across frames.
  void collect_traces();
  Juicer::WFSTNetwork* slot_net(int slot) const {
    return slot >= 0 && slot < len_ ? nets_[static_cast<std::size_t>(slot)] : nullptr;
  }
  OnDemandWfst* slot_demand(int slot) const {
    return slot >= 0 && slot < len_ ? demand_[static_cast<std::size_t>(slot)] : nullptr;
  }
  // Non-HMM expansions on the current chain: a state met again is a cycle.
  bool enter_state(const Juicer::WFSTNetwork* net, uint32_t state, const Juicer::WFSTTransition* return_arc);
  void leave_state() { chain_.pop_back(); }

  DecoderConfigFactory::Decoder_config* settings_;  // not owned
  IDecoderable* decodable_;                          // the channel's, not owned
  bool speed_first_;                                 // the channel's speed flag

  TracePool trace_pool_;                           // trace records of the utterance
  bool trace_reclaim_ = true;                      // reclaim unreachable records during the utterance
  bool exit_shortcut_ = true;                      // spare exit tokens that would enter nothing the walk
  long exits_spared_ = 0;                          // exit tokens spared since construction
  std::unique_ptr<NetCollect> net_collect_;        // resources of every network set
  std::unique_ptr<WfstCollect> wfst_collect_;      // slot tables over net_collect_
  std::unique_ptr<NameWfstBuild> name_builder_;    // null when the settings have no lexicon tree
  std::unique_ptr<Juicer::WFSTNetwork> ref_net_;   // reference network installed as main network
  std::string nbest_separator_;                    // settings' N-best separator
  std::unique_ptr<Lattice> lattice_;               // decoding lattice (frame clock)
  bool word_separate_ = false;                     // join result words with " "
  bool output_silence_ = false;                    // "[SILENCE]" in result texts
  HookContainer hook_{1 << 12};                    // live instances by position; grows to the largest frame
  std::unique_ptr<PreCalcCache<NetInst>> cache_;   // HMM topologies and per-frame marks
  InstSort<NetInst> sorter_;                       // per-frame active list order
  NetInst* active_head_ = nullptr;                 // instances visited by the frame loop
  NetInst* active_tail_ = nullptr;                 // last instance of the active list
  NetInst* new_head_ = nullptr;                    // instances (re)activated by the current propagation
  // The active list's instances in list order, as far as known: only a guide for fetching
  // ahead of the walks (a stale entry costs a useless fetch, never a wrong result).
  std::vector<NetInst*> list_order_;
  std::vector<NetInst*> dead_;                     // instances emptied in the frame's walk
  static constexpr std::size_t kInstAhead = 6;     // instances fetched ahead of the frame walk
  // The exit walk fetches, so many instances ahead: the instance, its arc, the arc's
  // destination state, that state's first arcs (and one ahead, their table slots).
  static constexpr std::size_t kExitAhead = 12;
  static constexpr std::size_t kArcAhead = 8;
  static constexpr std::size_t kStateAhead = 4;
  static constexpr std::size_t kNextArcsAhead = 2;
  std::vector<std::unique_ptr<TypeFreeMemPool>> inst_pools_;  // index: state count (0 unused)

  int sp_label_ = -1;          // HMM label of "sp"
  float sp_tee_ = -FLT_MAX;    // tee weight of the "sp" HMM
  int sil_label_ = -1;         // HMM label of "sil"
  int start_label_ = -1;       // word label of "<s>"
  int end_label_ = -1;         // word label of "</s>"
  int phi_label_ = -1;         // word label of "#phi"
  int mono_start_ = 0;         // first monophone label
  int grammar_first_ = 0;      // grammar range [first, end)
  int grammar_end_ = 0;
  int expand_first_ = 0;       // expand range [first, end)
  int expand_end_ = 0;

  int curr_frame_ = 0;         // the decodable's current frame
  const float* frame_scores_ = nullptr;      // the frame's scores per model output; null: ask log_likelihood
  const float* frame_posteriors_ = nullptr;  // their posteriors, or null
  int frame_score_count_ = 0;                // entries of both
  // What the emission reads of an output, in one record: it reads the outputs at random,
  // and the separate arrays cost a cache line each.
  struct FrameOutput {
    float score;      // the frame's score, -FLT_MAX for 0 (no score)
    float posterior;  // its posterior, -FLT_MAX without posteriors
    float exp;        // exp(posterior) once computed, else below 0
    float unused;     // 16 bytes: a record never straddles two cache lines
  };
  static_assert(sizeof(FrameOutput) == 4 * sizeof(float), "four floats a record, in this order");
  std::vector<FrameOutput> frame_outputs_;   // per model output, frame_score_count_ of them
  Token best_end_;             // best token that reached a final state of a main network
  std::unique_ptr<HistGroup> hist_group_;
  std::unique_ptr<ThreshGroup> thresh_group_;
  ThreshGroup::Thresh** threshes_ = nullptr;  // per-slot records of thresh_group_
  bool big_lm_on_ = true;
  bool restart_on_ = false;

  int len_ = 0;                                         // slots of the collection
  std::vector<Juicer::WFSTNetwork*> nets_;              // per slot, taken at each start
  std::vector<const Juicer::WFSTTransition*> starters_; // per slot; also the groups' availability
  // Per slot: the start arc the search enters, null when it is no arc of the network
  // this search holds there (the commands may change a slot's network or start arc).
  std::vector<const Juicer::WFSTTransition*> entry_arcs_;
  std::vector<OnDemandWfst*> demand_;                   // per slot
  std::unique_ptr<Alphabet> alphabet_;                  // own copy of network set 0's alphabet
  int slot_count_ = 0;                                  // grammar labels: slots that can be started
  int main_slot_ = -1;                                  // first started slot; -1 none
  OnDemandWfst::Transition lm_trans_;                   // last big-LM look-up

  struct ChainEntry {
    const Juicer::WFSTNetwork* net;
    uint32_t state;
    const Juicer::WFSTTransition* return_arc;
  };
  std::vector<ChainEntry> chain_;  // states expanded on the current non-HMM chain
  long cut_paths_ = 0;             // chains cut since construction
  long instance_frames_ = 0;       // instances emitted since construction, over all frames
  std::size_t instances_made_ = 0; // instances made since the last start
  bool cut_reported_ = false;      // one message per utterance
  bool nets_dropped_ = false;      // a network taken at the start is gone: no decoding until the next start
  bool search_failed_ = false;     // a frame or the start failed half way: no decoding until the next start
};

}  // namespace GramDecoder
}  // namespace DX_SR

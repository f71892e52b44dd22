#include "recognizer/decoding/gram_decoder.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>
#include <stdexcept>
#include <type_traits>

#include "recognizer/decoding/alphabet.h"
#include "recognizer/decoding/name_wfst_build.h"
#include "recognizer/decoding/net_collect.h"
#include "recognizer/decoding/slot_pruning.h"
#include "recognizer/decoding/wfst_collect.h"
#include "recognizer/frame/sr_constants.h"

namespace DX_SR {
namespace GramDecoder {

namespace {

constexpr const char* kSearchSource = "src/GramWfstDecoder";

DecoderConfigFactory::Decoder_config& checked(DecoderConfigFactory::Decoder_config* settings) {
  if (settings == nullptr) throw std::runtime_error("error, gram decoder without decoder settings ");
  return *settings;
}

}  // namespace

NetInst::NetInst(int n) {
  set_state_count(n);
  set_active_count(0);
  for (int i = 0; i < state_count(); ++i) new (&tokens()[i]) Token(null_token);
  for (int i = 0; i < state_count() - 2; ++i) outputs()[i] = -1;
}

static_assert(sizeof(NetInst) % alignof(Token) == 0, "tokens follow the header");
static_assert(std::is_trivially_destructible_v<NetInst>, "released instances are not destroyed");

GramDecoder::GramDecoder(DecoderConfigFactory::Decoder_config* settings, IDecoderable* decodable, int network_index)
    : GramDecoder(settings, decodable, network_index, checked(settings).speed_first) {}

GramDecoder::GramDecoder(DecoderConfigFactory::Decoder_config* settings, IDecoderable* decodable, int network_index,
                         bool speed_first, WfstCollect::SetScope scope)
    : settings_(&checked(settings)), decodable_(decodable), speed_first_(speed_first) {
  if (decodable_ == nullptr) throw std::runtime_error("error, gram decoder without decodable ");
  const WFSTPairFactory::WFST_pair* selected = settings_->pair(network_index);
  if (network_index < 0 || network_index >= settings_->wfst_pair_num || selected == nullptr ||
      selected->alphabet == nullptr)
    throw std::runtime_error("error, wfst pair index names no network set ");
  // 1. Collection, lattice, output flags, mixture cache.
  net_collect_ = std::make_unique<NetCollect>(*settings_, false);
  const Alphabet& sel = *selected->alphabet;
  lattice_ = std::make_unique<Lattice>(sel.hmm_index(SILENCE_WORD), sel.word_index(START_WORD),
                                       sel.word_index(END_WORD));
  word_separate_ = settings_->word_separate;
  output_silence_ = settings_->output_silence;
  cache_ = std::make_unique<PreCalcCache<NetInst>>(selected->alphabet.get(), decodable_);
  // 2. Name network builder: a settings record without lexicon tree has none.
  big_lm_on_ = true;
  try {
    name_builder_ = std::make_unique<NameWfstBuild>(*settings_);
  } catch (const std::runtime_error&) {
    name_builder_.reset();
  }
  // 3. Own alphabet copy and the slot tables.
  alphabet_ = std::make_unique<Alphabet>(sel);
  wfst_collect_ = std::make_unique<WfstCollect>(*net_collect_, network_index, scope);
  wfst_collect_->set_hmm_count(decodable_->num_hmms());
  // 4. Instance pools.
  init_state_pools();
  // 5.
  nbest_separator_ = settings_->n_best_separator;
  // 6. Pruning per slot.
  len_ = wfst_collect_->len();
  SlotPruning pruning = make_slot_pruning(*wfst_collect_, settings_);
  hist_group_ = std::move(pruning.hist);
  thresh_group_ = std::move(pruning.thresh);
  const std::size_t slots = static_cast<std::size_t>(std::max(len_, 0));
  nets_.assign(slots, nullptr);
  starters_.assign(slots, nullptr);
  entry_arcs_.assign(slots, nullptr);
  demand_.assign(slots, nullptr);
  std::copy(wfst_collect_->get_starters(), wfst_collect_->get_starters() + len_, starters_.begin());
  hist_group_->set_available(starters_.data());
  thresh_group_->set_available(starters_.data());
  threshes_ = thresh_group_->get_threshes();
  // 7. Labels, kept when the alphabet copy is replaced later.
  sp_label_ = alphabet_->hmm_index(SHORT_PAUSE_WORD);
  sil_label_ = alphabet_->hmm_index(SILENCE_WORD);
  start_label_ = alphabet_->word_index(START_WORD);
  end_label_ = alphabet_->word_index(END_WORD);
  phi_label_ = alphabet_->word_index(BACK_OFF_WORD);
  mono_start_ = alphabet_->mono_label_range().first;
  grammar_first_ = alphabet_->grammar_label_range().first;
  grammar_end_ = alphabet_->grammar_label_range().second;
  expand_first_ = alphabet_->expand_label_range().first;
  expand_end_ = alphabet_->expand_label_range().second;
  // Known before the first start, so that commands sent before it reach the slots.
  slot_count_ = std::min(grammar_end_ - grammar_first_, len_);
  // 8.
  reset_hook();
  active_head_ = active_tail_ = new_head_ = nullptr;
  list_order_.clear();
  // 9. A model without "sp" has no tee to pass.
  sp_tee_ = sp_label_ > 0 && sp_label_ - 1 < decodable_->num_hmms() ? decodable_->tee_weight(sp_label_ - 1) : -FLT_MAX;
}

GramDecoder::~GramDecoder() {
  destroy_state_pools();
  hook_.clear();
}

void GramDecoder::init_state_pools() {
  const int max = std::min(cache_->max_state_cnt(), 15);
  inst_pools_.clear();
  inst_pools_.resize(static_cast<std::size_t>(max) + 1);
  for (int n = 1; n <= max; ++n)
    inst_pools_[static_cast<std::size_t>(n)] = std::make_unique<TypeFreeMemPool>(NetInst::element_size(n), 0, 100000);
}

void GramDecoder::destroy_state_pools() { inst_pools_.clear(); }

void GramDecoder::reset_inst_pool() {
  // The blocks stay for the next utterance, which needs about as many.
  for (auto& pool : inst_pools_)
    if (pool) pool->recycle();
}

void GramDecoder::reset_path_pool() { lattice_->init(); }

void GramDecoder::reset_hook() { hook_.clear(); }

int GramDecoder::reset() {
  init();
  return 0;
}

void GramDecoder::init() { recog_start(); }

void GramDecoder::refresh_available() {
  std::copy(wfst_collect_->get_starters(), wfst_collect_->get_starters() + len_, starters_.begin());
  // The availability commands hand back start arcs of the networks the slots held at
  // first, and a network may have changed since the search took its own: another
  // network's arc would be walked in the tables of this one.
  for (std::size_t i = 0; i < starters_.size(); ++i)
    entry_arcs_[i] = nets_[i] != nullptr && nets_[i]->owns(starters_[i]) ? starters_[i] : nullptr;
  hist_group_->set_available(starters_.data());
  thresh_group_->set_available(starters_.data());
}

void GramDecoder::recog_start() {
  // A start that throws half way leaves a search that must not be decoded.
  search_failed_ = true;
  // 1.
  curr_frame_ = 0;
  best_end_ = null_token;
  active_head_ = active_tail_ = new_head_ = nullptr;
  list_order_.clear();
  reset_path_pool();
  reset_hook();
  reset_inst_pool();
  instances_made_ = 0;
  thresh_group_->reset();
  hist_group_->reset();
  chain_.clear();
  cut_reported_ = false;
  nets_dropped_ = false;
  // 2. The start token.
  trace_pool_.recycle();
  Token start;
  start.trace = new_record(0, sil_label_, 0.0f);
  start.score = 0.0f;
  start.conf_sum = 0.0f;
  // 3. Slot tables of this utterance.
  net_collect_->reset();
  std::copy(wfst_collect_->get_nets(), wfst_collect_->get_nets() + len_, nets_.begin());
  std::copy(wfst_collect_->get_demand_wfst(), wfst_collect_->get_demand_wfst() + len_, demand_.begin());
  // This search runs on nets_ until the next start, whatever commands change meanwhile.
  wfst_collect_->set_in_use(nets_);
  refresh_available();
  // 4.
  slot_count_ = std::min(grammar_end_ - grammar_first_, len_);
  // 5.
  set_tmp_result(SR_RESULT());
  // 6. Enter every startable main network.
  main_slot_ = -1;
  for (int i = 0; i < slot_count_; ++i) {
    const Juicer::WFSTTransition* arc = entry_arcs_[static_cast<std::size_t>(i)];
    if (arc == nullptr || nets_[static_cast<std::size_t>(i)] == nullptr) continue;
    GramWfstPosition pos;
    pos.net = i;
    OnDemandWfst* od = demand_[static_cast<std::size_t>(i)];
    if (od != nullptr && big_lm_on_) {
      pos.lm_state = od->start();
      std::fprintf(stderr, "[DEBUG] %s:%d Decoder using big lm\n", kSearchSource, 276);
    } else {
      std::fprintf(stderr, "[DEBUG] %s:%d Decoder not using big lm\n", kSearchSource, 278);
    }
    if (main_slot_ == -1) main_slot_ = i;
    propagate_token_main(start, arc, pos, false, arc->weight);
  }
  // 7.
  join_new_active_inst_list();
  search_failed_ = false;
}

void GramDecoder::recog_finish() {
  lattice_->end_recog();
  // The instances go with their pools: no list or position may lead to them any more.
  active_head_ = active_tail_ = new_head_ = nullptr;
  list_order_.clear();
  reset_hook();
  reset_inst_pool();
}

TraceRef GramDecoder::new_record(TraceRef prev, int label, float conf_sum) {
  return trace_pool_.make(prev, label, curr_frame_, conf_sum);
}

void GramDecoder::collect_traces() {
  if (!trace_reclaim_ || !trace_pool_.collection_due()) return;
  trace_pool_.begin_collection();
  // Dead tokens too: a cleared token holds none, and any other may be copied on. The
  // list's known order lets the walk fetch instances ahead.
  constexpr std::size_t kAhead = 6;
  const std::size_t known = list_order_.size();
  std::size_t i = 0;
  for (NetInst* inst = active_head_; inst != nullptr; inst = inst->next, ++i) {
    if (i + kAhead < known) {
      const char* ahead = reinterpret_cast<const char*>(list_order_[i + kAhead]);
      __builtin_prefetch(ahead);
      __builtin_prefetch(ahead + 64);
    }
    const int n = inst->state_count();
    for (int s = 0; s < n; ++s) trace_pool_.keep(inst->tokens()[s].trace);
  }
  trace_pool_.keep(best_end_.trace);
  trace_pool_.sweep();
}

NetInst* GramDecoder::attach_net_inst(const Juicer::WFSTTransition* arc) {
  const int n = cache_->state_count(arc->inLabel - 1);
  // An HMM the model lacks, or one without an emitting state, cannot be run.
  if (n < 3 || n > 15 || static_cast<std::size_t>(n) >= inst_pools_.size()) return nullptr;
  void* element = inst_pools_[static_cast<std::size_t>(n)]->malloc(true);
  NetInst* inst = new (element) NetInst(n);
  ++instances_made_;
  const int hmm = arc->inLabel - 1;
  inst->trans = cache_->get_trans_mat(hmm);
  const int* row = cache_->outputs(hmm);
  for (int s = 1; s < n - 1; ++s) inst->outputs()[s - 1] = row[s];
  inst->next = new_head_;
  new_head_ = inst;
  return inst;
}

NetInst* GramDecoder::return_net_inst(NetInst* inst, NetInst* pred) {
  NetInst* following = inst->next;
  if (pred != nullptr)
    pred->next = following;
  else
    active_head_ = following;
  if (active_tail_ == inst) active_tail_ = pred;
  release_net_inst(inst);
  return following;
}

void GramDecoder::release_net_inst(NetInst* inst) {
  hook_.erase_hook(inst);
  inst_pools_[static_cast<std::size_t>(inst->state_count())]->free(inst);
}

void GramDecoder::join_new_active_inst_list() {
  if (new_head_ == nullptr) return;
  if (active_tail_ == nullptr) {
    // The tail may be stale only when the list is empty.
    active_head_ = new_head_;
  } else {
    active_tail_->next = new_head_;
  }
  NetInst* last = new_head_;
  list_order_.push_back(last);
  while (last->next != nullptr) {
    last = last->next;
    list_order_.push_back(last);
  }
  active_tail_ = last;
  new_head_ = nullptr;
}

int GramDecoder::find_ilabel(const Juicer::WFSTTransition* arcs, int count, int label,
                             const Juicer::WFSTTransition** first, const Juicer::WFSTTransition** last) {
  if (arcs == nullptr || count <= 0) return -1;
  Juicer::WFSTTransition key;
  key.inLabel = label;
  const auto range = std::equal_range(arcs, arcs + count, key, TransPointerLess());
  if (range.first == range.second) return -1;
  *first = range.first;
  *last = range.second;
  return 0;
}

}  // namespace GramDecoder
}  // namespace DX_SR

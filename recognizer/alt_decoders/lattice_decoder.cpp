/*
 * Sets up, feeds and reads out a token-passing search that keeps its word ends in a lattice. The
 * constructor ties the network collection, lattice, instance pools and pruning groups to one
 * settings record. recog_start then copies the collection's networks into nets_ and sends a
 * zero-score token into the start arc of each usable grammar slot. Commands may change the
 * collection during an utterance, so the search works on its own copy of the slots until the next
 * start. Results come from the lattice, either as the best path's text or as post-processed n-best
 * texts without repeats.
 */
#include "recognizer/alt_decoders/lattice_decoder.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>
#include <sstream>
#include <stdexcept>

#include "recognizer/alt_decoders/alphabet_handles.h"
#include "recognizer/alt_decoders/digit_time.h"
#include "recognizer/alt_decoders/network_check.h"
#include "recognizer/alt_decoders/punc_process.h"
#include "recognizer/decoding/alphabet.h"
#include "recognizer/decoding/name_wfst_build.h"
#include "recognizer/decoding/net_collect.h"
#include "recognizer/decoding/slot_pruning.h"
#include "recognizer/decoding/wfst_collect.h"
#include "recognizer/decoding/wfst_network_build.h"
#include "recognizer/frame/i_lattice.h"
#include "recognizer/frame/sr_constants.h"
#include "recognizer/frame/sr_report.h"

namespace DX_SR {
namespace LatticeDecoder {

namespace {

constexpr const char* kSource = "src/LatticeDecoder/LatticeDecoder.cpp";

// Called from the initializer list, so a null settings pointer throws before the constructor body
// reads through it.
DecoderConfigFactory::Decoder_config& checked(DecoderConfigFactory::Decoder_config* settings) {
  if (settings == nullptr) throw std::runtime_error("error, lattice decoder without decoder settings ");
  return *settings;
}

}  // namespace

// Must be constructed in a block of at least element_size(n) bytes, because the tokens are built
// by placement new directly behind the header. The count is masked to four bits: n = 3 gives
// counts 0x03 and three dead tokens, while 16 would be stored as 0.
NetInst::NetInst(int n) {
  set_state_count(n);
  set_active_count(0);
  tokens = reinterpret_cast<Token*>(this + 1);
  for (int i = 0; i < state_count(); ++i) new (&tokens[i]) Token(null_token);
}

std::size_t NetInst::element_size(int n) { return sizeof(NetInst) + static_cast<std::size_t>(n) * sizeof(Token); }

// this + 1 lies exactly sizeof(NetInst) bytes on, so a remainder here would misalign the first
// token.
static_assert(sizeof(NetInst) % alignof(Token) == 0, "tokens follow the header");

LatticeDecoder::LatticeDecoder(DecoderConfigFactory::Decoder_config* settings, IDecoderable* decodable,
                               int network_index)
    : settings_(&checked(settings)), decodable_(decodable) {
  if (decodable_ == nullptr) throw std::runtime_error("error, lattice decoder without decodable ");
  // Pair 0 is checked along with the selected pair because both are used: the selected alphabet
  // supplies the lattice symbols and the cache, pair 0's becomes the decoder alphabet.
  const WFSTPairFactory::WFST_pair* selected = settings_->pair(network_index);
  if (network_index < 0 || network_index >= settings_->wfst_pair_num || selected == nullptr ||
      selected->alphabet == nullptr || settings_->pair(0) == nullptr || settings_->pair(0)->alphabet == nullptr)
    throw std::runtime_error("error, wfst pair index names no network set ");
  net_collect_ = std::make_unique<NetCollect>(*settings_, false);
  const Alphabet& sel = *selected->alphabet;
  lattice_alphabet_ = &sel;
  lattice_ = std::make_unique<Lattice>(sel.hmm_index(SILENCE_WORD), sel.start_symbol(), sel.end_symbol());
  cache_ = std::make_unique<PreCalcCache<NetInst>>(selected->alphabet.get(), decodable_);
  if (settings_->punc_model != nullptr) punc_ = std::make_unique<PuncProcess>(settings_);
  if (settings_->need_converse_time) digit_time_ = std::make_unique<DigitTime>(settings_, 1);
  try {
    // Only std::runtime_error is absorbed. With the builder null, update_child_network answers -1
    // for any non-empty name list.
    name_builder_ = std::make_unique<NameWfstBuild>(*settings_);
  } catch (const std::runtime_error&) {
    name_builder_.reset();  // a set without lexicon tree builds no name networks
  }
  alphabet_ = settings_->pair(0)->alphabet.get();
  wfst_collect_ = std::make_unique<WfstCollect>(*net_collect_);
  wfst_collect_->set_hmm_count(decodable_->num_hmms());
  // One pool per state count; instances hold at most 15 states (four bits).
  const int max = std::min(cache_->max_state_cnt(), 15);
  // The vector is indexed by state count, so a maximum of 5 gives six entries. Entry 0 stays null,
  // which is why reset_inst_pools tests each pointer.
  inst_pools_.resize(static_cast<std::size_t>(max) + 1);
  for (int n = 1; n <= max; ++n)
    inst_pools_[static_cast<std::size_t>(n)] = std::make_unique<TypeFreeMemPool>(NetInst::element_size(n), 0, 100000);
  // Label ranges.
  grammar_first_ = alphabet_->grammar_label_range().first;
  grammar_end_ = alphabet_->grammar_label_range().second;
  // The range end is exclusive: labels from 10 up to 14 make 4 grammar slots.
  grammar_count_ = grammar_end_ - grammar_first_;
  expand_first_ = alphabet_->expand_label_range().first;
  expand_end_ = alphabet_->expand_label_range().second;
  hmm_first_ = 1;
  mono_start_ = alphabet_->mono_label_range().first;
  word_first_ = alphabet_->word_label_range().first;
  word_end_ = alphabet_->word_label_range().second;
  top_conf_thresh_ = settings_->top_confidence_thresh;
  conf_thresh_ = settings_->confidence_thresh;
  // Pruning per slot.
  len_ = wfst_collect_->len();
  SlotPruning pruning = make_slot_pruning(*wfst_collect_, settings_);
  hist_group_ = std::move(pruning.hist);
  thresh_group_ = std::move(pruning.thresh);
  // A negative length would turn into a huge size_t, hence the clamp to 0.
  const std::size_t slots = static_cast<std::size_t>(std::max(len_, 0));
  nets_.assign(slots, nullptr);
  starters_.assign(slots, nullptr);
  entry_arcs_.assign(slots, nullptr);
  demand_.assign(slots, nullptr);
  // nets_ is still all null here, so every entry arc becomes null; only recog_start makes slots
  // enterable.
  refresh_available();
  threshes_ = thresh_group_->get_threshes();
  // HMM labels are the model's HMM index plus one, so label 5 asks the model for tee weight 4.
  sp_label_ = alphabet_->hmm_index(SHORT_PAUSE_WORD);
  sil_label_ = alphabet_->hmm_index(SILENCE_WORD);
  phi_label_ = alphabet_->word_index(BACK_OFF_WORD);
  lvcsr_label_ = alphabet_->word_index(LVCSR_WORD);
  name_label_ = alphabet_->word_index("@name@_0");
  hook_.clear();
  lattice_->init();
  active_head_ = active_tail_ = new_head_ = new_tail_ = nullptr;
  // A model without "sp" has no tee to skip; nobody asks the model about label -1.
  sp_tee_ = sp_label_ > 0 && sp_label_ - 1 < decodable_->num_hmms() ? decodable_->tee_weight(sp_label_ - 1) : -FLT_MAX;
}

// hook_ holds bare pointers to instances inside the pools, so it is emptied before the pools go.
LatticeDecoder::~LatticeDecoder() {
  hook_.clear();
  inst_pools_.clear();
}

// A slot outside 0..len_-1 falls back to the main slot, or to slot 0 before a main slot is chosen.
// With len_ 4 and main_slot_ -1, slot 7 reads record 0.
ThreshGroup::Thresh& LatticeDecoder::record(int slot) const {
  return *threshes_[slot >= 0 && slot < len_ ? slot : std::max(main_slot_, 0)];
}

// Has to follow each change to the collection's start arcs or to nets_. The pruning groups get the
// unfiltered starters_, whereas the search enters only the filtered entry_arcs_.
void LatticeDecoder::refresh_available() {
  std::copy(wfst_collect_->get_starters(), wfst_collect_->get_starters() + len_, starters_.begin());
  // The availability commands hand back start arcs of the networks the slots held at
  // first, and an added network replaces a slot's while the search keeps its own:
  // another network's arc would be walked in the tables of this one.
  for (std::size_t i = 0; i < starters_.size(); ++i)
    entry_arcs_[i] = nets_[i] != nullptr && nets_[i]->owns(starters_[i]) ? starters_[i] : nullptr;
  hist_group_->set_available(starters_.data());
  thresh_group_->set_available(starters_.data());
}

void LatticeDecoder::reset_inst_pools() {
  for (auto& pool : inst_pools_)
    if (pool) pool->purge_memory();
}

LatticeAlphabets LatticeDecoder::alphabets() const {
  // Every slot's labels belong to the decoder alphabet.
  return LatticeAlphabets(static_cast<std::size_t>(std::max(len_, 1)), alphabet_);
}

int LatticeDecoder::reset() {
  recog_start();
  return 0;
}

void LatticeDecoder::recog_start() {
  frame_ = 0;
  best_final_ = null_token;
  // The lists and hook_ point at instances in pool memory, so they are emptied before the pools
  // are purged.
  active_head_ = active_tail_ = new_head_ = new_tail_ = nullptr;
  lattice_->init();
  hook_.clear();
  reset_inst_pools();
  thresh_group_->reset();
  hist_group_->reset();
  chain_.clear();
  cut_reported_ = false;
  lattice_->init();
  clock_.reset();
  // A default token is dead at -FLT_MAX; score 0 makes this one live. Its trace is read after the
  // lattice is initialised, so it refers to the new utterance's head node.
  Token start;
  start.score = 0.0f;
  start.trace = lattice_->head();
  net_collect_->reset();
  std::copy(wfst_collect_->get_nets(), wfst_collect_->get_nets() + len_, nets_.begin());
  std::copy(wfst_collect_->get_demand_wfst(), wfst_collect_->get_demand_wfst() + len_, demand_.begin());
  // This search runs on nets_ until the next start, whatever commands change meanwhile.
  wfst_collect_->set_in_use(nets_);
  retired_sets_.clear();  // no instance is left, and nets_ holds the collection's networks
  // Needs the nets_ copied above, since each start arc is tested for ownership against them.
  refresh_available();
  threshes_ = thresh_group_->get_threshes();
  set_tmp_result(SR_RESULT());
  main_slot_ = -1;
  // Both limits apply: 5 grammar labels with 3 slots start at most 3 networks.
  const int count = std::min(grammar_count_, len_);
  for (int n = 0; n < count; ++n) {
    const Juicer::WFSTTransition* arc = entry_arcs_[static_cast<std::size_t>(n)];
    if (arc == nullptr || nets_[static_cast<std::size_t>(n)] == nullptr) continue;
    GramWfstPosition pos;
    pos.net = n;
    if (OnDemandWfst* od = demand_[static_cast<std::size_t>(n)]) pos.lm_state = od->start();
    // The first slot that can be entered becomes the main slot, and its best score is set to 0,
    // the start token's score. If slot 0 has no entry arc and slot 1 does, the main slot is 1. It
    // stays -1 when no slot can be entered.
    if (main_slot_ == -1) {
      main_slot_ = n;
      threshes_[n]->best = 0.0f;
    }
    // Each start arc begins its walk with an empty chain, so states entered from an earlier slot
    // do not count against it.
    chain_.clear();
    propagate_token_main(start, arc, pos, arc->weight != 0.0f, 0.0f);
  }
  join_new_active();
  thresh_group_->update(*hist_group_);
  threshes_ = thresh_group_->get_threshes();
}

void LatticeDecoder::recog_finish() {
  lattice_->end_recog();
  reset_inst_pools();
}

// Binary search, so arcs must already be in TransPointerLess order. The match is the half-open
// range [lo, hi): in input labels 2, 5, 5, 9, label 5 gives lo at index 1 and hi at index 3. On -1
// neither output is written.
int LatticeDecoder::find_ilabel(const Juicer::WFSTTransition* arcs, int count, int label,
                                const Juicer::WFSTTransition** lo, const Juicer::WFSTTransition** hi) {
  if (arcs == nullptr || count <= 0) return -1;
  Juicer::WFSTTransition key;
  key.inLabel = label;
  const auto range = std::equal_range(arcs, arcs + count, key, TransPointerLess());
  if (range.first == range.second) return -1;
  *lo = range.first;
  *hi = range.second;
  return 0;
}

int LatticeDecoder::query_param(const DecoderCmd& cmd, std::string& value) {
  if (cmd != CMD_GET_ALPHABET) return -1;
  // value receives a handle, not the alphabet's contents; update_param turns such a handle back
  // into a pointer under CMD_LATTICE_BYTES.
  value = alphabet_handle_bytes(alphabet_);
  return 0;
}

// The label check runs first, so the network check and its state_count callback see only networks
// whose HMM labels passed.
int LatticeDecoder::install_check(const Juicer::WFSTNetwork& net) const {
  if (wfst_collect_->check_hmm_labels(net, decodable_->num_hmms()) != 0) return -1;
  return check_decoder_network(net, mono_start_, [this](int hmm) { return cache_->state_count(hmm); });
}

// Keeps the bare pointer, so the alphabet must outlive its use here. Later lattice reads take
// their words from it through alphabets().
int LatticeDecoder::set_alphabet(Alphabet* alphabet) {
  if (alphabet == nullptr) return -1;  // keeps the decoder usable
  alphabet_ = alphabet;
  expand_first_ = alphabet_->expand_label_range().first;
  word_end_ = alphabet_->word_label_range().second;
  return 0;
}

int LatticeDecoder::update_param(const DecoderCmd& cmd, std::string& value) {
  switch (cmd) {
    case CMD_SET_AVAILABLE: {
      // The value is a packed array of 4-byte labels, and a partial label at the end is dropped:
      // 10 bytes give 2 labels. memcpy is used because string data need not be aligned for int.
      std::vector<int> labels(value.size() / 4);
      if (!labels.empty()) std::memcpy(labels.data(), value.data(), labels.size() * 4);
      wfst_collect_->set_available(labels.data(), static_cast<int>(labels.size()));
      refresh_available();
      return 0;
    }
    case CMD_ALL_AVAILABLE:
      wfst_collect_->reset();
      refresh_available();
      return 0;
    case CMD_REPLACE_MAIN_NET:
    case CMD_ADD_CHILD_SET: {
      // The local owner frees the set on every early return, and the collection is not touched
      // until all checks have passed.
      auto set = std::make_unique<WFSTPairFactory::WFST_pair>();
      std::istringstream in(value, std::ios::binary);
      if (set->read_stream(in) != 0 || set->wfst_network == nullptr) {
        SR_REPORT(kSource, "network set of command %d cannot be read; nothing changed", static_cast<int>(cmd));
        return -1;
      }
      if (install_check(*set->wfst_network) != 0) return -1;
      const Juicer::WFSTTransition* first = nullptr;
      if (cmd == CMD_REPLACE_MAIN_NET && set->wfst_network->getTransitions(nullptr, &first) <= 0) {
        // The collection keeps its main network then, and it may be the set that this one
        // would replace and free.
        SR_REPORT(kSource, "network set of command %d has no arc from its initial state; nothing changed",
                  static_cast<int>(cmd));
        return -1;
      }
      if (cmd == CMD_REPLACE_MAIN_NET) {
        // The collection receives a bare pointer, so main_set_ must go on owning the network. The
        // collection is switched over before the old set is moved aside.
        wfst_collect_->set_main_network(set->wfst_network.get(), nullptr);
        if (main_set_ != nullptr) retired_sets_.push_back(std::move(main_set_));
        main_set_ = std::move(set);
      } else {
        // The collection owns an installed child network.
        Juicer::WFSTNetwork* net = set->wfst_network.get();
        // Ownership passes only on a result of 1; releasing earlier would leak the network on
        // failure. child_set_ then keeps the remainder of the set alive.
        if (wfst_collect_->add_child_network(net, "") != 1) return -1;
        set->wfst_network.release();
        child_set_ = std::move(set);
      }
      refresh_available();
      return 0;
    }
    case CMD_LATTICE_BYTES: {
      Alphabet* a = alphabet_from_handle(value);
      if (a == nullptr) {
        SR_REPORT(kSource, "command 4 takes only an alphabet handle of query command 0");
        return -1;
      }
      return set_alphabet(a);
    }
    case CMD_PHONE_OUTPUT_ON:
      phone_trace_ = true;
      return 0;
    case CMD_PHONE_OUTPUT_OFF:
      phone_trace_ = false;
      return 0;
    default:
      return IDecoder::update_param(cmd, value);
  }
}

// Names become network text, the text becomes a network over the decoder alphabet, and the network
// is checked before the collection is reset. A failure up to that point therefore leaves the
// installed networks in place.
int LatticeDecoder::update_child_network(const std::vector<std::string>& names, const std::string& /*unused*/) {
  if (names.empty()) {
    wfst_collect_->reset();
    refresh_available();
    return 0;
  }
  if (name_builder_ == nullptr) return -1;
  std::ostringstream text;
  name_builder_->buildName(names, text);
  if (text.str().empty()) return 1;
  std::istringstream in(text.str());
  WFSTNetworkBuild build;
  std::unique_ptr<Juicer::WFSTNetwork> net(build.build_from_stream(in, alphabet_, 9.0f, -5.0f));
  if (net == nullptr || install_check(*net) != 0) return -1;
  wfst_collect_->reset();
  // The reset has already changed the start arcs, so they are refreshed on this failure path too.
  if (wfst_collect_->add_child_network(net.get(), "") != 1) {
    refresh_available();
    return -1;
  }
  net.release();
  refresh_available();
  return 0;
}

// Returns an empty string when no path can be extracted, which get_nbest treats as failure.
std::string LatticeDecoder::best_text() {
  SR_RESULT r;
  convert_latt_to_tmp_result(r);
  return r.text;
}

void LatticeDecoder::convert_latt_to_tmp_result(SR_RESULT& result) {
  ILattice scratch;
  if (lattice_->extract_one_best(&scratch, alphabets()) != 0) return;
  std::string text;
  // The extracted best path is a simple chain, so following the first outgoing arc visits all of
  // it. Special states add no text.
  for (const ILattice::State* s = scratch.start; s != nullptr; s = s->out_arcs != nullptr ? s->out_arcs->to : nullptr)
    if (s->is_special == 0) text += s->word;
  result.text = text;
}

int LatticeDecoder::get_lattice(ILattice* out) {
  if (out == nullptr) {
    std::fprintf(stderr, "%s:%d:lattice pointer should not be NULL!\n", kSource, __LINE__);
    return -1;
  }
  // The confidence limits go into the output before the read that fills it.
  out->nbest_min_conf = conf_thresh_;
  out->chain_min_conf = top_conf_thresh_;
  const int status = clock_.read(*lattice_, out, alphabets(), kSource);
  // The frame count is taken over even when the read fails, so frame_ stays in step with the
  // lattice.
  frame_ = lattice_->frame;
  if (status != 0) return status;
  out->alphabet = alphabet_;
  out->default_lm = nullptr;
  return 0;
}

// head is a reference because a rewrite may replace the path's first state. Punctuation runs
// before time and digit conversion, which therefore sees the punctuated path.
void LatticeDecoder::post_process(ILattice::State*& head) {
  if (punc_ != nullptr && punctuation_ != 0) {
    const bool unused = false;
    punc_->process(head, unused);
  }
  if (digit_time_ != nullptr) digit_time_->converse_time_state(head);
}

namespace {

std::string path_text(const ILattice::State* head) {
  std::string text;
  for (const ILattice::State* s = head; s != nullptr; s = s->out_arcs != nullptr ? s->out_arcs->to : nullptr)
    if (s->is_special == 0) text += s->word;
  return text;
}

// Runs f on the path hanging from arc a (a's target may be replaced).
template <class F>
void rewrite_path(ILattice::Arc* a, F f) {
  // f works on a local pointer, leaving a->to unchanged so that a replaced path can be recognised
  // afterwards.
  ILattice::State* head = a->to;
  if (head == nullptr) return;
  f(head);
  // A rewritten path replaced the old one (which took the arc's target with it).
  if (head != nullptr && a->to != head) {
    a->to = head;
    // Puts the arc at the front of the new head's incoming list, so the link holds in both
    // directions.
    a->next_in = head->in_arcs;
    head->in_arcs = a;
  }
}

}  // namespace

int LatticeDecoder::get_nbest(std::vector<SR_RESULT>& results) {
  results.clear();
  // A count of one takes the best path straight from the lattice, without the n-best search or
  // post_process.
  if (nbest_ == 1) {
    frame_ = clock_.close_for_read(*lattice_);
    const std::string text = best_text();
    if (text.empty()) return -1;
    SR_RESULT r;
    r.text = text;
    results.push_back(r);
    return 0;
  }
  ILattice whole;
  if (get_lattice(&whole) != 0) return -1;
  std::vector<std::string> candidates;
  if (whole.start != nullptr && whole.start->out_arcs != nullptr) {
    // The first arc from the start leads to the best path. Its text is added first, so it stays on
    // top whatever order the n-best search returns.
    ILattice::Arc* a = whole.start->out_arcs;
    rewrite_path(a, [this](ILattice::State*& head) { post_process(head); });
    candidates.push_back(path_text(a->to));
  }
  ILattice nbest;
  const int n = std::max(nbest_, 0);
  // The caller sets the count: three times it may not fit an int.
  const int searched = n > INT_MAX / 3 ? INT_MAX : 3 * n;
  // Different paths can end up with the same text, so up to three times the requested number is
  // searched. For n = 5, 15 paths are requested; if they yield 7 distinct texts, 5 are returned.
  if (whole.decode_n_best(nbest, searched, false, nullptr) == 0 && nbest.start != nullptr) {
    for (ILattice::Arc* a = nbest.start->out_arcs; a != nullptr; a = a->next_out) {
      rewrite_path(a, [this](ILattice::State*& head) { post_process(head); });
      const std::string text = path_text(a->to);
      // Texts are compared after rewriting, so paths that become equal only through
      // post-processing count once.
      if (std::find(candidates.begin(), candidates.end(), text) == candidates.end()) candidates.push_back(text);
    }
  }
  // A count of zero or below gives n = 0, hence an empty result list and status 0.
  const std::size_t take = std::min(candidates.size(), static_cast<std::size_t>(n));
  for (std::size_t i = 0; i < take; ++i) {
    SR_RESULT r;
    r.text = candidates[i];
    results.push_back(r);
  }
  return 0;
}

}  // namespace LatticeDecoder
}  // namespace DX_SR

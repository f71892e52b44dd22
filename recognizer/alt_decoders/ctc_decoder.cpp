/*
 * Decodes speech frame by frame by passing scored tokens through a set of transducer networks.
 * recog_start() seeds the tokens; for each frame decode() renews the pruning thresholds, then
 * ProcessEmitting() crosses arcs with an acoustic score and ProcessNonemitting() crosses those
 * without. table_ maps a position to its one surviving token, while the lists cur_ and next_ own
 * the tokens. On the way tokens collect word records, used for the single best result, and traces,
 * which form the lattice behind the other results.
 */
#include "recognizer/alt_decoders/ctc_decoder.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <stdexcept>

#include "recognizer/acoustic/i_decoderable.h"
#include "recognizer/alt_decoders/alphabet_handles.h"
#include "recognizer/decoding/alphabet.h"
#include "recognizer/decoding/net_collect.h"
#include "recognizer/decoding/slot_pruning.h"
#include "recognizer/decoding/wfst_collect.h"
#include "recognizer/frame/sr_constants.h"
#include "recognizer/frame/sr_report.h"

namespace DX_SR {
namespace CTCDecoder {

namespace {

constexpr const char* kSource = "src/CTCDecoder/CTCDecoder.cpp";

// Used in the initialiser list, so null settings throw before any member depends on them.
DecoderConfigFactory::Decoder_config& checked(DecoderConfigFactory::Decoder_config* settings) {
  if (settings == nullptr) throw std::runtime_error("error, ctc decoder without decoder settings ");
  return *settings;
}

// Follows just the first outgoing arc of each state, so it reads one path; special states such as
// silence add no text.
std::string chain_text(const ILattice::State* head) {
  std::string text;
  for (const ILattice::State* s = head; s != nullptr; s = s->out_arcs != nullptr ? s->out_arcs->to : nullptr)
    if (s->is_special == 0) text += s->word;
  return text;
}

}  // namespace

void TokenList::TokenInsert(Token* t) {
  t->next = nullptr;
  t->prev = tail;
  if (tail != nullptr) {
    tail->next = t;
  } else {
    head = t;
    first = t;
  }
  tail = t;
  ++count;
}

// The token must belong to this list, since the ends and the count are changed without a check.
// The caller's pointer is nulled.
void TokenList::TokenDelete(Token*& t) {
  if (t->prev != nullptr) t->prev->next = t->next; else head = t->next;
  if (t->next != nullptr) t->next->prev = t->prev; else tail = t->prev;
  delete t;
  t = nullptr;
  --count;
}

void TokenList::clear() {
  for (Token* t = head; t != nullptr;) {
    Token* next = t->next;
    delete t;
    t = next;
  }
  head = tail = first = nullptr;
  count = 0;
}

CTCDecoder::CTCDecoder(DecoderConfigFactory::Decoder_config* settings, IDecoderable* decodable, int network_index)
    : settings_(&checked(settings)), decodable_(decodable) {
  if (decodable_ == nullptr) throw std::runtime_error("error, ctc decoder without decodable ");
  const WFSTPairFactory::WFST_pair* selected = settings_->pair(network_index);
  if (network_index < 0 || network_index >= settings_->wfst_pair_num || selected == nullptr ||
      selected->alphabet == nullptr || settings_->pair(0) == nullptr || settings_->pair(0)->alphabet == nullptr)
    throw std::runtime_error("error, wfst pair index names no network set ");
  net_collect_ = std::make_unique<NetCollect>(*settings_, false);
  wfst_collect_ = std::make_unique<WfstCollect>(*net_collect_);
  // The lattice takes its symbols from the selected network set, while the decoder's own labels
  // below come from set 0.
  const Alphabet& sel = *selected->alphabet;
  lattice_ = std::make_unique<Lattice>(sel.hmm_index(SILENCE_WORD), sel.start_symbol(), sel.end_symbol());
  alphabet_ = settings_->pair(0)->alphabet.get();
  start_label_ = alphabet_->start_symbol();
  end_label_ = alphabet_->end_symbol();
  phi_label_ = alphabet_->word_index(BACK_OFF_WORD);
  lvcsr_label_ = alphabet_->word_index(LVCSR_WORD);
  sil_label_ = alphabet_->hmm_index(SILENCE_WORD);
  // The emitting pass treats input labels from 1 up to and including this value as acoustic units.
  mono_start_ = alphabet_->mono_label_range().first;
  expand_first_ = alphabet_->expand_label_range().first;
  grammar_count_ = alphabet_->grammar_label_range().second - alphabet_->grammar_label_range().first;
  len_ = wfst_collect_->len();
  SlotPruning pruning = make_slot_pruning(*wfst_collect_, settings_);
  hist_group_ = std::move(pruning.hist);
  thresh_group_ = std::move(pruning.thresh);
  // These vectors need their full size before refresh_available(), which copies into starters_
  // without growing it.
  const std::size_t slots = static_cast<std::size_t>(std::max(len_, 0));
  nets_.assign(slots, nullptr);
  starters_.assign(slots, nullptr);
  demand_.assign(slots, nullptr);
  refresh_available();
  threshes_ = thresh_group_->get_threshes();
  lattice_->init();
}

CTCDecoder::~CTCDecoder() {
  // The table only borrows tokens, so it is emptied before the lists delete them.
  table_.clear();
  cur_.clear();
  next_.clear();
}

// starters_ is a copy, so this has to run again whenever the collection's available set changes.
void CTCDecoder::refresh_available() {
  std::copy(wfst_collect_->get_starters(), wfst_collect_->get_starters() + len_, starters_.begin());
  hist_group_->set_available(starters_.data());
  thresh_group_->set_available(starters_.data());
}

LatticeAlphabets CTCDecoder::alphabets() const { return LatticeAlphabets(static_cast<std::size_t>(std::max(len_, 1)), alphabet_); }

int CTCDecoder::reset() {
  recog_start();
  return 0;
}

// Drops the previous utterance and places one token for each grammar slot that has both a start
// arc and a network. A last non-emitting pass carries these tokens to where the first frame can be
// scored.
void CTCDecoder::recog_start() {
  net_collect_->reset();
  frame_ = 0;
  best_final_ = null_token;
  table_.clear();
  cur_.clear();
  next_.clear();
  stack_.clear();
  std::copy(wfst_collect_->get_nets(), wfst_collect_->get_nets() + len_, nets_.begin());
  std::copy(wfst_collect_->get_demand_wfst(), wfst_collect_->get_demand_wfst() + len_, demand_.begin());
  refresh_available();
  main_slot_ = -1;
  thresh_group_->reset();
  hist_group_->reset();
  threshes_ = thresh_group_->get_threshes();
  expand_thresh_ = -FLT_MAX;
  lattice_->init();
  clock_.reset();
  // Word records are freed only after the tokens and best_final_ that point to them are gone.
  word_pool_.purge_memory();
  const int count = std::min(grammar_count_, len_);
  for (int n = 0; n < count; ++n) {
    const Juicer::WFSTTransition* arc = starters_[static_cast<std::size_t>(n)];
    if (arc == nullptr || nets_[static_cast<std::size_t>(n)] == nullptr) continue;
    Token t;
    t.score = t.am_score = t.lm_score = 0.0f;
    t.inc_lm_score(arc->weight);
    t.pos.arc = arc;
    t.pos.net = n;
    if (OnDemandWfst* od = demand_[static_cast<std::size_t>(n)]) t.pos.lm_state = od->start();
    // The first usable slot supplies the main threshold. If there is none, it stays -1 and
    // decode() returns without taking a frame.
    if (main_slot_ == -1) main_slot_ = n;
    // Each history is rooted in a silence record at frame 0 whose prev is null, which ends the
    // walk back in get_1_lattice().
    WordRecord* w = word_pool_.malloc(true);
    w->prev = nullptr;
    w->label = sil_label_;
    w->frame = 0;
    t.words = w;
    t.trace = lattice_->head();
    if (!lm_step(t, arc)) continue;
    place(t);
  }
  ProcessNonemitting();
}

// A token inside a called network is charged to the network it will return to; an invalid slot
// falls back to the main one.
ThreshGroup::Thresh& CTCDecoder::record(const GramWfstPosition& pos) const {
  int slot = pos.return_arc != nullptr ? pos.return_net : pos.net;
  if (slot < 0 || slot >= len_) slot = std::max(main_slot_, 0);
  return *threshes_[slot];
}

// Moves the beam, main_thresh - base, under the best score found so far in this frame. With base
// -100, main_thresh -150 and best -120 the limit is -170. -FLT_MAX stands for no limit and is
// returned before it can enter the arithmetic.
float CTCDecoder::expansion_threshold(const ThreshGroup::Thresh& r) const {
  if (r.main_thresh == -FLT_MAX || r.best == -FLT_MAX) return -FLT_MAX;
  return r.best + r.main_thresh - r.base;
}

// Advances the language-model state over the arc's output label and adds its weight. It returns
// false only when the model has no such transition, and the caller then drops the token. It
// changes pos, so it has to run before place() uses pos as the key.
bool CTCDecoder::lm_step(Token& t, const Juicer::WFSTTransition* arc) {
  if (arc == nullptr || arc->outLabel == 0) return true;
  const int net = t.pos.net;
  OnDemandWfst* od = net >= 0 && net < len_ ? demand_[static_cast<std::size_t>(net)] : nullptr;
  if (od == nullptr) return true;
  if (od->get_trans(t.pos.lm_state, static_cast<uint32_t>(arc->outLabel), &lm_trans_) != 1) return false;
  t.pos.lm_state = lm_trans_.next;
  t.inc_lm_score(lm_trans_.weight);
  return true;
}

// Keeps one token per position. A newcomer must score strictly higher, so a tie keeps the resident
// and returns null. Replacing deletes the resident, so a pointer to a placed token may dangle
// after any later call.
Token* CTCDecoder::place(const Token& copy) {
  auto it = table_.find(copy.pos);
  if (it == table_.end()) {
    auto* t = new Token(copy);
    t->pos = copy.pos;
    table_.emplace(t->pos, t);
    next_.TokenInsert(t);
    return t;
  }
  Token*& resident = it->second;
  if (copy.score <= resident->score) return nullptr;
  next_.TokenDelete(resident);
  auto* t = new Token(copy);
  t->pos = copy.pos;
  resident = t;
  next_.TokenInsert(t);
  return t;
}

// Runs until max_frames are used up or next_frame() reports no more. The budget is tested first,
// so no frame is taken from the decodable and then left undecoded.
int CTCDecoder::decode(IDecoderable* decodable, int max_frames) {
  if (decodable == nullptr) return -1;
  decodable_ = decodable;
  if (main_slot_ < 0) return 0;
  while (max_frames-- > 0 && decodable_->next_frame() == 0) {
    // If this frame reaches no final state, the last frame's ending is put back, so a result stays
    // available.
    const Token saved = best_final_;
    const bool had_final = best_final_.score > -FLT_MAX;
    best_final_ = null_token;
    frame_ = clock_.next_frame(*lattice_);
    decodable_->set_pre_calc(nullptr);
    // The thresholds are drawn from the histogram the previous frame filled, so this must come
    // before its reset.
    thresh_group_->update(*hist_group_);
    threshes_ = thresh_group_->get_threshes();
    hist_group_->reset();
    thresh_group_->update_curr_start();
    ProcessEmitting();
    thresh_group_->update_curr_end();
    ProcessNonemitting();
    if (best_final_.score == -FLT_MAX && had_final) best_final_ = saved;
  }
  return 0;
}

void CTCDecoder::ProcessEmitting() {
  // The table still points to last frame's tokens. It is emptied before the swap, leaving next_
  // and the table to collect this frame's tokens together.
  table_.clear();
  cur_.clear();
  std::swap(cur_, next_);
  const float main_thresh = threshes_[main_slot_]->main_thresh;
  for (Token* t = cur_.head; t != nullptr; t = t->next) {
    if (t->score > main_thresh) propagate_token_main(t, false, true);
  }
  cur_.clear();
}

// Expands the tokens present at the start; those placed on the way are followed by recursion, not
// by this stack.
void CTCDecoder::ProcessNonemitting() {
  stack_.clear();
  // Positions are stacked instead of pointers because an expansion may replace and delete a token.
  // The lookup below then finds the current holder.
  for (Token* t = next_.head; t != nullptr; t = t->next) stack_.push_back(t->pos);
  // Expansion overwrites expand_thresh_, so all stacked tokens are compared with the value from
  // before the loop.
  const float remembered = expand_thresh_;
  while (!stack_.empty()) {
    const GramWfstPosition pos = stack_.back();
    stack_.pop_back();
    auto it = table_.find(pos);
    if (it == table_.end()) continue;
    Token* t = it->second;
    if (remembered > t->score) continue;
    depth_ = 0;
    propagate_token_main(t, false, false);
  }
}

// In the non-emitting case the token first books what its last arc produced and is then expanded,
// so its copies inherit the updated history. In the emitting case it is only expanded.
void CTCDecoder::propagate_token_main(Token* token, bool skip, bool emitting) {
  // The language-model step ran when the token crossed its arc (place callers), once.
  if (!emitting) {
    const Juicer::WFSTTransition* arc = token->pos.arc;
    if (arc != nullptr && !skip) {
      // The phoneme has to be added before delay_output() moves the phoneme list to an edge, and
      // the final-state check comes last so that best_final_ includes both.
      output_phoneme(*token, arc->inLabel);
      delay_output(*token, arc);
      const Juicer::WFSTNetwork* net = slot_net(token->pos.net);
      if (net != nullptr && net->transGoesToFinalState(arc)) wfst_end_process(*token);
    }
    if (!(expand_thresh_ > token->score)) prop_to_next_nonemit_main(token);
  } else if (!(threshes_[main_slot_]->main_thresh > token->score)) {
    prop_to_next_emit_main(token);
  }
}

void CTCDecoder::prop_to_next_emit_main(Token* token) {
  const Juicer::WFSTNetwork* net = slot_net(token->pos.net);
  if (net == nullptr) return;
  const Juicer::WFSTTransition* a = nullptr;
  const int k = net->getTransitions(token->pos.arc, &a);
  // Arcs are taken to be ordered with acoustic labels first, so the first one decides whether
  // there is work, and the loop stops at the first other label.
  if (k <= 0 || a == nullptr || a[0].inLabel == 0 || a[0].inLabel > mono_start_) return;
  ThreshGroup::Thresh& r = record(token->pos);
  const int slot = token->pos.net >= 0 && token->pos.net < len_ ? token->pos.net : main_slot_;
  for (int i = 0; i < k && a[i].inLabel > 0 && a[i].inLabel <= mono_start_; ++i) {
    const Juicer::WFSTTransition* arc = a + i;
    // Recomputed for each arc, because every placed token may raise r.best and tighten the limit.
    expand_thresh_ = expansion_threshold(r);
    float conf = 0.0f;
    // Labels start at 1, acoustic outputs at 0.
    const float ll = decodable_->log_likelihood(arc->inLabel - 1, -1, conf);
    const float c = token->score + ll + arc->weight;
    if (expand_thresh_ > c) continue;
    // Silence has a beam of its own below the best silence score: with best_start -100 and a beam
    // of 30, a silence token at -135 is dropped.
    if (arc->inLabel == sil_label_ && r.phone_start_beam > 0.0f && r.best_start - r.phone_start_beam > c) continue;
    Token copy(*token);
    copy.pos = token->pos;
    copy.pos.arc = arc;
    copy.inc_am_score(ll);
    copy.inc_lm_score(arc->weight);
    if (!lm_step(copy, arc)) continue;
    Token* placed = place(copy);
    if (placed == nullptr) continue;
    // Scores enter the histogram relative to the record's base, and the next frame's threshold
    // update reads them. The placed score is used because lm_step() may have changed it since the
    // beam test.
    hist_group_->add_score(slot, placed->score - r.base);
    r.best = std::max(r.best, placed->score);
    if (arc->inLabel == sil_label_) r.best_start = std::max(r.best_start, placed->score);
  }
}

// Crosses arcs without acoustic score and calls back into propagate_token_main(), so a chain of
// such arcs is followed depth first within one frame.
void CTCDecoder::prop_to_next_nonemit_main(Token* token) {
  const Juicer::WFSTNetwork* net = slot_net(token->pos.net);
  if (net == nullptr) return;
  const Juicer::WFSTTransition* a = nullptr;
  const int k = net->getTransitions(token->pos.arc, &a);
  if (k <= 0 || a == nullptr) return;
  // With acoustic labels first, an acoustic last label means there is no other arc to follow.
  const int last = a[k - 1].inLabel;
  if (last != 0 && last <= mono_start_) return;
  // Bounds the recursion, which a cycle of non-emitting arcs could otherwise prolong. Each exit
  // after this increment has to undo it.
  if (++depth_ > kMaxChainDepth) {
    SR_REPORT(kSource, "a path without output unit runs too long in frame %d; it is cut", frame_);
    --depth_;
    return;
  }
  ThreshGroup::Thresh& r = record(token->pos);
  // Copies of the token are what the table holds; the token itself stays put.
  const Token source(*token);
  const GramWfstPosition source_pos = token->pos;
  for (int i = k - 1; i >= 0; --i) {
    const Juicer::WFSTTransition* arc = a + i;
    if (arc->inLabel < mono_start_) continue;
    expand_thresh_ = expansion_threshold(r);
    // Same test as in the emitting pass, solved for the arc weight: with a limit of -170 and a
    // score of -160, arcs weighing less than -10 are skipped.
    if (expand_thresh_ > -FLT_MAX && expand_thresh_ - source.score > arc->weight) continue;
    if (r.phone_start_beam > 0.0f && r.best_end > -FLT_MAX && r.best_end - r.phone_start_beam > source.score + arc->weight)
      continue;
    Token copy(source);
    copy.pos = source_pos;
    copy.pos.arc = arc;
    copy.inc_lm_score(arc->weight);
    if (!lm_step(copy, arc)) continue;
    Token* placed = place(copy);
    if (placed == nullptr) continue;
    // Only back-off arcs and labels below expand_first_ are followed at once; tokens on other arcs
    // are placed and not followed from here.
    if (arc->inLabel == phi_label_ || arc->inLabel < expand_first_) {
      // Read before the recursion, which may delete the placed token.
      const float score = placed->score;
      propagate_token_main(placed, false, false);
      r.best = std::max(r.best, score);
      r.best_end = std::max(r.best_end, score);
    }
  }
  --depth_;
}

// Moves the acoustic score gathered so far into a phoneme record and restarts it at zero, so each
// record holds only its own share. Records are prepended, latest first.
void CTCDecoder::output_phoneme(Token& token, int label) {
  if (label <= 0 || label > mono_start_) return;
  Phoneme* ph = lattice_->create_phoneme();
  ph->frame = frame_;
  ph->label = label;
  ph->score = token.am_score;
  token.am_score = 0.0f;
  ph->next = token.phones;
  token.phones = ph;
}

// Adds a lattice node for words and silence, and separately a word record for the best-path
// history. Start and end labels get a node but no record; the LVCSR label gets neither.
void CTCDecoder::delay_output(Token& token, const Juicer::WFSTTransition* arc) {
  const int label = arc->inLabel;
  const bool sil = sil_label_ > 0 && label == sil_label_;
  const bool word = alphabet_->is_word_label(label);
  if ((word && label != lvcsr_label_) || sil) {
    Trace* node = lattice_->create_trace();
    node->result.label = label;
    node->result.net_index = token.pos.net;
    node->score = token.score;
    Edge* e = lattice_->create_edge();
    const float from_score = token.trace != nullptr ? token.trace->score : 0.0f;
    // The acoustic share is what remains of the score gained since the last trace. From -100 to
    // -130 with a language-model share of -8 it is -22.
    e->am_score = token.score - from_score - token.lm_score;
    e->lm_score = token.lm_score;
    e->phonemes = token.phones;
    // The edge now holds the phonemes, so the token starts an empty list for the next edge.
    token.phones = nullptr;
    if (!sil) token.lm_score = 0.0f;
    if (token.trace != nullptr) {
      link_trace(token.trace, node, e);
    } else {
      // Without an earlier trace the edge has no source node and is only attached to its target.
      e->to = node;
      node->insert_in_edge(e);
    }
    node->best_in = e;
    token.trace = node;
  }
  if ((word && label != start_label_ && label != end_label_ && label != lvcsr_label_) || sil) {
    WordRecord* w = word_pool_.malloc(true);
    w->prev = token.words;
    w->label = label;
    w->frame = frame_;
    token.words = w;
  }
}

void CTCDecoder::wfst_end_process(Token& token) {
  const Juicer::WFSTNetwork* net = slot_net(token.pos.net);
  const float w = net != nullptr ? net->getFinalStateWeight(token.pos.arc) : 0.0f;
  if (token.score + w > best_final_.score) {
    best_final_ = token;
    best_final_.pos = token.pos;
  }
  // Each token that ends a network marks its trace as final, not just the best one.
  if (token.trace != nullptr) token.trace->set_final_node();
}

// Walks the word records from last to first and builds the state chain in reverse, so the state
// made last is the start. It fails when no final state has been reached or the history is empty.
int CTCDecoder::get_1_lattice(ILattice* out) {
  if (out == nullptr || best_final_.score == -FLT_MAX || best_final_.words == nullptr) return -1;
  out->clear_forms();
  ILattice::State* later = new ILattice::State();  // the extra empty state after the last word
  for (const WordRecord* w = best_final_.words; w != nullptr; w = w->prev) {
    auto* s = new ILattice::State();
    s->frame = w->frame;
    if (w->label == sil_label_) {
      s->is_special = 1;
      s->label = w->prev == nullptr ? end_label_ : sil_label_;
    } else {
      s->label = w->label;
      const std::string text = alphabet_->word_of_pron_index(w->label);
      // Text longer than the field is cut; the last byte is never written here.
      std::strncpy(s->word, text.c_str(), sizeof(s->word) - 1);
      // Labels that are not words are marked special, which keeps their text out of chain_text().
      if (!alphabet_->is_word_label(w->label)) s->is_special = 1;
    }
    auto* a = new ILattice::Arc();
    a->from = s;
    a->to = later;
    s->out_arcs = a;
    later->in_arcs = a;
    later = s;
  }
  out->start = later;
  return 0;
}

int CTCDecoder::get_lattice(ILattice* out) {
  if (out == nullptr) {
    std::fprintf(stderr, "%s:%d:lattice pointer should not be NULL!\n", kSource, __LINE__);
    return -1;
  }
  const int status = clock_.read(*lattice_, out, alphabets(), kSource);
  // The frame counter follows the lattice even when reading it failed.
  frame_ = lattice_->frame;
  if (status != 0) return status;
  out->alphabet = alphabet_;
  out->default_lm = nullptr;
  return 0;
}

// A count of 1 reads the word history directly and returns its score. Larger counts build the
// lattice, put its first path in front and append further paths whose text is new; these results
// get no score here.
int CTCDecoder::get_nbest(std::vector<SR_RESULT>& results) {
  results.clear();
  if (nbest_ == 1) {
    ILattice chain;
    const int status = get_1_lattice(&chain);
    if (status != 0) return status;
    SR_RESULT r;
    r.text = chain_text(chain.start);
    r.score = best_final_.score;
    results.push_back(r);
    return 0;
  }
  ILattice whole;
  if (get_lattice(&whole) != 0) return -1;
  std::vector<std::string> candidates;
  if (whole.start != nullptr && whole.start->out_arcs != nullptr) candidates.push_back(chain_text(whole.start->out_arcs->to));
  ILattice nbest;
  // Paths that differ only in special states spell the same text and are dropped below, so more
  // paths than requested are searched. A negative count is treated as zero and gives an empty
  // result with status 0.
  const int n = std::max(nbest_, 0);
  // The caller sets the count: three times it may not fit an int.
  const int searched = n > INT_MAX / 3 ? INT_MAX : 3 * n;
  if (whole.decode_n_best(nbest, searched, false, nullptr) == 0 && nbest.start != nullptr) {
    for (const ILattice::Arc* a = nbest.start->out_arcs; a != nullptr; a = a->next_out) {
      const std::string text = chain_text(a->to);
      if (std::find(candidates.begin(), candidates.end(), text) == candidates.end()) candidates.push_back(text);
    }
  }
  for (std::size_t i = 0; i < candidates.size() && i < static_cast<std::size_t>(n); ++i) {
    SR_RESULT r;
    r.text = candidates[i];
    results.push_back(r);
  }
  return 0;
}

int CTCDecoder::query_param(const DecoderCmd& cmd, std::string& value) {
  if (cmd != CMD_GET_ALPHABET) return -1;
  value = alphabet_handle_bytes(alphabet_);
  return 0;
}

// Changes which networks are available. nets_ and demand_ are copied again only by recog_start(),
// which also seeds tokens from the new starters.
int CTCDecoder::update_param(const DecoderCmd& cmd, std::string& value) {
  if (cmd == CMD_SET_AVAILABLE) {
    // The value is a packed array of 4-byte labels; leftover bytes are ignored, so 10 bytes give
    // two labels.
    std::vector<int> labels(value.size() / 4);
    if (!labels.empty()) std::memcpy(labels.data(), value.data(), labels.size() * 4);
    wfst_collect_->set_available(labels.data(), static_cast<int>(labels.size()));
    refresh_available();
    return 0;
  }
  if (cmd == CMD_ALL_AVAILABLE) {
    wfst_collect_->reset();
    refresh_available();
    return 0;
  }
  return IDecoder::update_param(cmd, value);
}

}  // namespace CTCDecoder
}  // namespace DX_SR

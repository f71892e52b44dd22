/*
 * Runs a token-passing search frame by frame and records word histories in a trellis. reset()
 * seeds a start token, and decode() then sets pruning thresholds, moves tokens inside the active
 * HMM instances, adds acoustic scores, and spreads the exit tokens to following arcs, where they
 * become entries for the next frame. Instances are found again by arc through hooks_ and move
 * between the active and new lists. Words stay pending on a token until a later step writes them,
 * so get_lattice() reads completed traces rather than live tokens.
 */
#include "recognizer/alt_decoders/forward_decoder.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

#include "recognizer/acoustic/i_decoderable.h"
#include "recognizer/decoding/alphabet.h"
#include "recognizer/decoding/lexicon_tree.h"
#include "recognizer/frame/sr_constants.h"
#include "recognizer/frame/sr_report.h"

namespace DX_SR {

namespace {

constexpr const char* kSource = "src/ForwardBackwardDecoder";
// Assigning this kills a token and also drops its history, pending word and child context, so
// nothing stale survives when the slot is filled again.
const Token kNullToken{};

}  // namespace

// Keeps the two latest labels, older one first: adding 7, 9 and then 4 leaves first 9 and second
// 4. Labels must be non-negative, because a negative value marks a free slot.
void ChildDecoderContext::add_mono(int m) {
  if (first < 0) {
    first = m;
  } else if (second < 0) {
    second = m;
  } else {
    first = second;
    second = m;
    std::fprintf(stderr, "%s:%d:%s\n", "./inc/ForwardBackwardDecoder", 42, " this shouldn't happend");
  }
}

// Checks the networks and models up front, because the search loops index models and child
// networks by arc label without testing the range again.
ForwardDecoder::ForwardDecoder(DecoderConfigFactory::Decoder_config* settings, IDecoderable* decodable,
                               int network_index)
    : settings_(settings), decodable_(decodable) {
  if (settings_ == nullptr || decodable_ == nullptr) throw std::runtime_error("ForwardDecoder: null argument");
  WFSTPairFactory::WFST_pair* set = settings_->pair(network_index);
  if (network_index < 0 || network_index >= settings_->wfst_pair_num || set == nullptr)
    throw std::runtime_error("ForwardDecoder: no network set " + std::to_string(network_index));
  main_beam_ = static_cast<float>(set->mainBeam);
  phone_end_beam_ = static_cast<float>(set->phoneEndBeam);
  phone_start_beam_ = static_cast<float>(set->phoneStartBeam);
  max_hyps_ = static_cast<int>(set->maxHyps);
  if (max_hyps_ >= 1) {
    // Scores are counted relative to reference_, not as absolute values, so a fixed range can
    // serve a whole utterance. A main beam of 200 gives the lower bound -1000, the same as with no
    // beam.
    histogram_ = main_beam_ > 0.0f ? std::make_unique<Juicer::Histogram>(1, -main_beam_ - 800.0f, 200.0f, max_hyps_)
                                   : std::make_unique<Juicer::Histogram>(1, -1000.0f, 200.0f, 5000);
  }
  // Token network indices count from network_index, not from the first settings entry. With
  // network_index 2 and five sets, sets 2, 3 and 4 become networks 0, 1 and 2.
  for (int i = network_index; i < settings_->wfst_pair_num; ++i) {
    WFSTPairFactory::WFST_pair* p = settings_->pair(i);
    if (p == nullptr || !p->wfst_network || !p->alphabet)
      throw std::runtime_error("ForwardDecoder: network set " + std::to_string(i) + " has no network or alphabet");
    children_.push_back(ChildDecoder{p->lexicon_tree.get(), p->wfst_network.get(), p->alphabet.get(), p->big_lm.get()});
  }
  alphabet_ = children_[0].alphabet;
  const Alphabet& a = *alphabet_;
  mono_start_ = a.mono_label_range().first;
  word_start_ = a.mono_label_end();
  word_end_ = a.word_label_end();
  expand_start_ = a.expand_label_range().first;
  start_word_ = a.start_symbol();
  end_word_ = a.end_symbol();
  phi_label_ = a.expand_index(BACK_OFF_WORD);
  sp_label_ = a.hmm_index(SHORT_PAUSE_WORD);
  sil_label_ = a.hmm_index(SILENCE_WORD);
  sil_mono_ = a.mono_index(SILENCE_WORD);

  // Instances hold exactly 5 (or, for "sp", 3) tokens: refuse any other model.
  const int hmms = decodable_->num_hmms();
  // HMM labels are one higher than model indices because label 0 stands for no input; model h is
  // therefore compared with label h + 1.
  for (int h = 0; h < hmms; ++h) {
    const int want = h + 1 == sp_label_ ? SP_NET_INST_STATE_CNT : NET_INST_STATE_CNT;
    if (decodable_->state_count(h) != want)
      throw std::runtime_error("ForwardDecoder: model " + std::to_string(h) + " has " +
                               std::to_string(decodable_->state_count(h)) + " states, not " + std::to_string(want));
  }
  // Without a usable short-pause model this stays at the lowest float, which turns off the
  // pause-skipping branch in propagate_token.
  sp_tee_ = sp_label_ > 0 && sp_label_ - 1 < hmms ? decodable_->tee_weight(sp_label_ - 1) : -FLT_MAX;
  for (std::size_t net = 0; net < children_.size(); ++net) {
    const Juicer::WFSTNetwork& w = *children_[net].wfst;
    for (std::uint32_t i = 0; i < w.nTransitions; ++i) {
      const int l = w.transitions[i].inLabel;
      if (l > 0 && l < mono_start_ && l > hmms)
        throw std::runtime_error("ForwardDecoder: an arc names HMM label " + std::to_string(l) + " beyond the model");
      // The back-off label is tested apart from the jump range, so it is never taken for a jump to
      // a child network.
      if (l < expand_start_ || l == phi_label_) continue;
      if (net != 0) throw std::runtime_error("ForwardDecoder: a child network jumps into another network");
      // The first jump label means network 1, since 0 is the main one. If expand_start_ is 500,
      // label 501 means network 2 and needs at least three entries in children_.
      const int child = l - expand_start_ + 1;
      if (child >= static_cast<int>(children_.size()))
        throw std::runtime_error("ForwardDecoder: jump label " + std::to_string(l) + " names no network");
    }
  }
  lattice_ = std::make_unique<Lattice>(sil_label_, start_word_, end_word_);
  cache_ = std::make_unique<PreCalcCache<NetInst>>(alphabet_, decodable_);
  hooks_.reserve(100000);
  lattice_->init();
}

ForwardDecoder::~ForwardDecoder() {
  normal_pool_.purge_memory();
  sp_pool_.purge_memory();
}

int ForwardDecoder::update_param(const DecoderCmd& cmd, std::string& value) {
  return cmd == CMD_TRELLIS_TEXT && !value.empty() ? 0 : -1;
}

int ForwardDecoder::active_instances() const {
  int n = 0;
  for (const NetInst* i = active_; i != nullptr; i = i->next) ++n;
  return n;
}

// Must run before an utterance is decoded: the constructor seeds no token, so until then the
// active list is empty.
int ForwardDecoder::reset() {
  recog_start();
  return 0;
}

// hooks_ and the lists point into pool memory, so they are emptied together with the pools.
// Decoding again needs reset() first.
void ForwardDecoder::recog_finish() {
  lattice_->end_recog();
  hooks_.clear();
  active_ = new_head_ = new_tail_ = nullptr;
  normal_pool_.purge_memory();
  sp_pool_.purge_memory();
}

// The order matters: lattice_ is initialised before its head is taken, and old instances are
// dropped before the start token creates new ones.
void ForwardDecoder::recog_start() {
  frame_ = 0;
  best_final_ = kNullToken;
  active_ = new_head_ = new_tail_ = nullptr;
  lattice_->init();
  clock_.reset();
  hooks_.clear();
  normal_pool_.purge_memory();
  sp_pool_.purge_memory();
  if (histogram_) histogram_->reset();
  reference_ = 0.0f;
  best_score_ = best_entry_ = best_exit_ = -FLT_MAX;
  // Thresholds left from the last utterance would prune the start token, whose score begins again
  // at 0.
  entry_thresh_ = end_thresh_ = emit_thresh_ = -FLT_MAX;
  Token start;
  start.score = 0.0f;
  start.trace = lattice_->head();
  // A null arc stands for the network's start state. The instances reached wait on the new list
  // until the join below makes them active.
  start_propagation(start, nullptr);
  join_new_active_inst_list();
}

// Stops early when no further frame is ready and still returns 0, so the result does not tell how
// many frames were decoded. The decodable passed here replaces the one in use.
int ForwardDecoder::decode(IDecoderable* decodable, int frame_count) {
  if (decodable == nullptr) return -1;
  decodable_ = decodable;
  while (frame_count-- > 0 && decodable_->next_frame() == 0) {
    frame_ = decodable_->curr_frame();
    best_final_ = kNullToken;
    clock_.next_frame(*lattice_);
    const float previous_best = best_score_;
    if (histogram_) {
      histogram_->update();
      // The histogram still holds last frame's scores, counted from the old reference_, so the
      // threshold is made absolute before reference_ moves. Old reference -100 and threshold -30
      // give -130. With a new reference of -90, a beam of 20 raises this to -110, while a beam of
      // 50 leaves -130: the tighter limit wins.
      emit_thresh_ = histogram_->calcThresh(max_hyps_) + reference_;
      reference_ = previous_best > -FLT_MAX ? previous_best : 0.0f;
      if (main_beam_ > 0.0f && reference_ - main_beam_ > emit_thresh_) emit_thresh_ = reference_ - main_beam_;
      // Emptied only after its threshold was read; emit() refills it with this frame's scores,
      // relative to the new reference_.
      histogram_->reset();
    } else {
      // Relative to the previous frame's best, as with a histogram.
      emit_thresh_ = main_beam_ > 0.0f && previous_best > -FLT_MAX ? previous_best - main_beam_ : -FLT_MAX;
    }
    // best_entry_ comes from the previous frame's external propagation, which created the entries
    // now being judged.
    entry_thresh_ = phone_start_beam_ > 0.0f && best_entry_ > -FLT_MAX ? best_entry_ - phone_start_beam_ : -FLT_MAX;
    do_hmm_internal_propagation();
    // Collected after the internal step, when dead instances have left the list, and before
    // do_emit() asks for likelihoods.
    cache_->collect_pre_calc(active_, -FLT_MAX);
    decodable_->set_pre_calc(cache_->pre_calc_cache(), cache_->mark_count());
    do_emit();
    // best_exit_ is final only after do_emit() has visited the whole list, so this threshold
    // cannot be set earlier.
    end_thresh_ = phone_end_beam_ > 0.0f && best_exit_ > -FLT_MAX ? best_exit_ - phone_end_beam_ : -FLT_MAX;
    do_hmm_external_propagation();
  }
  return 0;
}

void ForwardDecoder::clear_inst(NetInst* inst) {
  for (int s = 0; s < inst->state_count(); ++s) inst->tokens[s] = kNullToken;
  inst->set_active_count(0);
}

// Walks by the address of the link, so an instance can be removed without knowing its predecessor.
// A removed instance stays in hooks_ and its pool, ready for reuse.
void ForwardDecoder::do_hmm_internal_propagation() {
  best_score_ = -FLT_MAX;
  best_exit_ = -FLT_MAX;
  NetInst** link = &active_;
  while (*link != nullptr) {
    NetInst* inst = *link;
    Token& entry = inst->tokens[0];
    // During propagation an entry was compared only with the best one found so far. Now the best
    // of all entries is known, so weaker early ones are removed here.
    if (entry.alive() && entry.score < entry_thresh_) {
      entry = kNullToken;
      inst->dec_active_count();
    }
    hmm_internal_propagation(inst);
    if (inst->active_count() == 0) {
      *link = inst->next;
      // Must be null: propagate_token() relies on it to see that the instance is on no list and
      // may be linked again.
      inst->next = nullptr;
    } else {
      link = &inst->next;
    }
  }
}

// Takes one time step in place. An emitting state is reached only from itself or from the state
// before it, and the better-scoring token survives.
void ForwardDecoder::hmm_internal_propagation(NetInst* inst) {
  const float* const* a = cache_->get_trans_mat(inst);
  Token* t = inst->tokens;
  const int k = inst->state_count();
  if (a == nullptr) {
    clear_inst(inst);
    return;
  }
  // Runs from the last emitting state down, so t[s - 1] still holds the previous frame's token.
  // Going up would let one token pass through several states in a single frame.
  for (int s = k - 2; s >= 1; --s) {
    const float stay = t[s].alive() && a[s][s] > -FLT_MAX ? t[s].score + a[s][s] : -FLT_MAX;
    const float move = t[s - 1].alive() && a[s - 1][s] > -FLT_MAX ? t[s - 1].score + a[s - 1][s] : -FLT_MAX;
    // The winner brings its whole history along: with stay -12.0 and move -11.5, the token from s
    // - 1 replaces this one. On a tie the token already here remains.
    if (move > stay) {
      t[s] = t[s - 1];
      t[s].score = move;
      t[s].phone_score += a[s - 1][s];
    } else if (stay > -FLT_MAX) {
      t[s].score = stay;
      t[s].phone_score += a[s][s];
    } else {
      t[s] = kNullToken;
    }
  }
  // The entry has had its chance to move into state 1; keeping it would feed the same token in
  // again next frame.
  t[0] = kNullToken;
  int live = 0;
  for (int s = 1; s < k; ++s)
    if (t[s].alive()) ++live;
  inst->set_active_count(live);
}

void ForwardDecoder::do_emit() {
  NetInst** link = &active_;
  while (*link != nullptr) {
    NetInst* inst = *link;
    if (!emit(inst)) {
      *link = inst->next;
      inst->next = nullptr;
    } else {
      link = &inst->next;
    }
  }
}

// Prunes, scores the emitting states and builds the exit token. Returns false when nothing is left
// alive, which tells do_emit() to unlink the instance.
bool ForwardDecoder::emit(NetInst* inst) {
  Token* t = inst->tokens;
  const int k = inst->state_count();
  if (t[0].alive() && t[0].score < entry_thresh_) t[0] = kNullToken;
  const float* const* a = cache_->get_trans_mat(inst);
  if (a == nullptr) {
    clear_inst(inst);
    return false;
  }
  int counted = 0;
  for (int s = 1; s <= k - 2; ++s) {
    if (!t[s].alive()) continue;
    // Pruning comes before the likelihood call, so weak states cost no acoustic evaluation. The
    // strict comparison lets live tokens through when the threshold is the lowest float.
    if (!(t[s].score > emit_thresh_)) {
      t[s] = kNullToken;
      continue;
    }
    float posterior = 0.0f;
    const float ll = decodable_->log_likelihood(inst->hmm_index(), s, posterior);
    if (ll <= -FLT_MAX) {
      t[s] = kNullToken;
      continue;
    }
    t[s].inc_am_score(ll);
    ++counted;
    // The reference is subtracted because absolute scores drift as frames add up and would leave
    // the histogram's range.
    if (histogram_) histogram_->addScore2(t[s].score - reference_);
    if (t[s].score > best_score_) best_score_ = t[s].score;
  }
  Token& exit = t[k - 1];
  // The exit is a copy made in the same frame, so the last emitting state keeps its own token for
  // another round. A score of -50 with an exit transition of -0.7 gives an exit of -50.7.
  if (t[k - 2].alive() && a[k - 2][k - 1] > -FLT_MAX) {
    exit = t[k - 2];
    exit.inc_am_score(a[k - 2][k - 1]);
    if (exit.score > best_exit_) best_exit_ = exit.score;
    // The phone is recorded before the pending word is written, so that the word's edge includes
    // it.
    output_phoneme(exit, inst->hmm_index() + 1);
    output_2_trellis(exit);
    ++counted;
  } else {
    exit = kNullToken;
  }
  // The live count has four bits; 16 would be stored as 0 and make a live instance look dead.
  inst->set_active_count(std::min(counted, 15));
  return counted > 0;
}

void ForwardDecoder::do_hmm_external_propagation() {
  // Entries made from here on belong to the next frame, so their best score starts afresh.
  best_entry_ = -FLT_MAX;
  NetInst** link = &active_;
  while (*link != nullptr) {
    NetInst* inst = *link;
    Token& exit = inst->tokens[inst->state_count() - 1];
    if (exit.alive()) {
      if (exit.score > end_thresh_) {
        const Token out = exit;
        start_propagation(out, inst->arc);
      }
      // Cleared only after propagation. While the exit counts as live, an arc looping back to this
      // instance sees a non-zero count and does not link it a second time, which would corrupt the
      // list.
      exit = kNullToken;
      inst->dec_active_count();
    }
    if (inst->active_count() == 0) {
      *link = inst->next;
      inst->next = nullptr;
    } else {
      link = &inst->next;
    }
  }
  join_new_active_inst_list();
}

// New instances are kept apart until the walk over the active list is over, then put in front: new
// C, B and active A become C, B, A.
void ForwardDecoder::join_new_active_inst_list() {
  if (new_head_ != nullptr) {
    new_tail_->next = active_;
    active_ = new_head_;
  }
  new_head_ = new_tail_ = nullptr;
}

// The label decides the pool and thereby the number of tokens, three or five. hooks_ is keyed by
// the arc's address, so the network's arcs must not move during an utterance.
NetInst* ForwardDecoder::attach_net_inst(const Juicer::WFSTTransition* arc, int net) {
  NetInst* inst = nullptr;
  if (arc->inLabel == sp_label_) {
    inst = sp_pool_.malloc(true);
  } else {
    inst = normal_pool_.malloc(true);
  }
  inst->arc = arc;
  inst->net_index = net;
  hooks_[arc] = inst;
  return inst;
}

// The visit records and depth apply to one starting token; keeping them would block later tokens
// from arcs crossed by earlier ones.
void ForwardDecoder::start_propagation(const Token& token, const Juicer::WFSTTransition* arc) {
  crossings_.clear();
  depth_ = 0;
  propagate_token(token, arc, 0);
}

bool ForwardDecoder::cross(const Token& token, const Juicer::WFSTTransition* arc) {
  // A cycle of epsilon or skipped-pause arcs that loses no score would never end: an arc
  // is crossed again only with a better score, a bounded number of times.
  auto [it, fresh] = crossings_.try_emplace(arc, token.score, 1);
  if (fresh) return true;
  // An equal score is refused too. The first crossing counts as visit 1, so an arc is crossed at
  // most eight times in one propagation.
  if (!(token.score > it->second.first) || it->second.second >= kMaxArcVisits) return false;
  it->second.first = token.score;
  ++it->second.second;
  return true;
}

// Sentence marks and the back-off label may lie in the word range but must not appear as words in
// the trellis.
bool ForwardDecoder::is_word(int label) const {
  return label >= word_start_ && label < word_end_ && label != start_word_ && label != end_word_ &&
         label != phi_label_;
}

// Follows the arcs after arc recursively until HMM arcs take the token as an entry. Flag 1 says
// arc has already been dealt with, so its label and final state are skipped; otherwise a matched
// context monophone would be added to the context twice.
void ForwardDecoder::propagate_token(const Token& in, const Juicer::WFSTTransition* arc, int flag) {
  if (depth_ >= kMaxDepth) {
    SR_REPORT(kSource, "propagation deeper than %d steps cut", kMaxDepth);
    return;
  }
  ++depth_;
  Token token = in;
  Juicer::WFSTNetwork* net = net_of(token.net_index);
  if (net == nullptr) {
    // Returns after the increment must undo it, or depth_ would creep towards the limit within one
    // propagation.
    --depth_;
    return;
  }
  if (arc != nullptr && flag != 1) {
    // The label comes before the final-state test, so a word on the last arc is already pending
    // when the end is handled. Both calls may change token, and the search continues with that
    // changed token.
    delay_output(token, arc);
    if (net->transGoesToFinalState(arc)) wfst_end_process(token, arc);
  }
  const Juicer::WFSTTransition* first = nullptr;
  const int n = net->getTransitions(arc, &first);
  for (int i = 0; i < n; ++i) {
    const Juicer::WFSTTransition* next = first + i;
    const int l = next->inLabel;
    const float c = token.score + next->weight;
    if (l > 0 && l < mono_start_) {
      // Compared with the best entry so far, so the outcome can depend on arc order; it saves
      // creating instances that would soon be dropped.
      if (phone_start_beam_ > 0.0f && best_entry_ > -FLT_MAX && c < best_entry_ - phone_start_beam_) continue;
      auto it = hooks_.find(next);
      NetInst* inst = it == hooks_.end() ? nullptr : it->second;
      if (inst == nullptr || inst->active_count() == 0) {
        if (inst == nullptr) inst = attach_net_inst(next, token.net_index);
        // Put on the new list once: an instance already there has its entry alive.
        if (!inst->tokens[0].alive() && inst->next == nullptr && inst != new_tail_) {
          inst->next = new_head_;
          if (new_head_ == nullptr) new_tail_ = inst;
          new_head_ = inst;
        }
      }
      Token& entry = inst->tokens[0];
      // Keeps the better of two tokens meeting on an arc: with -80 in place, -75 replaces it and
      // -85 is dropped. A dead entry loses to any higher score.
      if (c > entry.score) {
        // Tested before the overwrite, since afterwards the entry is alive in either case and the
        // count would be missed.
        if (!entry.alive()) inst->inc_active_count();
        entry = token;
        entry.score = c;
        entry.lm_score += next->weight;
        if (c > best_score_) best_score_ = c;
        if (c > best_entry_) best_entry_ = c;
      }
      // Besides entering the pause model, a copy passes it in the same frame at the tee weight, so
      // a pause may take no time at all.
      if (l == sp_label_ && sp_tee_ > -FLT_MAX) {
        Token skip = token;
        skip.score = c;
        skip.lm_score += next->weight;
        skip.inc_am_score(sp_tee_);
        output_phoneme(skip, sp_label_);
        if (skip.score > end_thresh_ && cross(skip, next)) propagate_token(skip, next, 0);
      }
      continue;
    }
    if (l >= expand_start_ && l != phi_label_) {
      if (token.net_index == 0) jump_to_child(token, next);
      continue;
    }
    // In the main network monophone arcs only serve to match the context brought back from a
    // child, so ordinary tokens do not cross them. In a child network they are crossed and extend
    // the context.
    if (token.net_index == 0 && l >= mono_start_ && l < word_start_) continue;
    // The remaining arcs use no frame, so the token goes straight on. The weight is added to
    // lm_score as well, which lets append_trace() separate the two kinds of score.
    Token copy = token;
    copy.score = c;
    copy.lm_score += next->weight;
    if (copy.score > end_thresh_ && cross(copy, next)) propagate_token(copy, next, 0);
  }
  --depth_;
}

// Holds a word back instead of writing it at once. The word is written at a later phone exit, at
// the next word or silence, or at the end of the main network.
void ForwardDecoder::delay_output(Token& token, const Juicer::WFSTTransition* arc) {
  const int l = word_of(arc);
  if (l >= mono_start_ && l < word_start_) {
    if (token.net_index != 0) {
      token.context.add_mono(l);
    } else {
      SR_REPORT(kSource, "error, mono label:%d found in main wfst", l);
    }
    return;
  }
  if (is_word(l)) {
    output_2_trellis(token);
    token.set_need_shift(arc, token.net_index);
    return;
  }
  if (sil_label_ > 0 && arc->inLabel == sil_label_) {
    // The earlier word is written first to keep the order; the silence then becomes pending and is
    // written at once.
    output_2_trellis(token);
    token.set_need_shift(arc, token.net_index);
    output_2_trellis(token);
  }
}

void ForwardDecoder::output_2_trellis(Token& token) {
  if (token.pending == nullptr) return;
  const int label = token.pending->inLabel == sil_label_ && sil_label_ > 0 ? sil_label_ : word_of(token.pending);
  // Two words may end in the same frame (adjacent word arcs, a word just before the
  // end): both are written, or the second would be lost.
  Trace* t = append_trace(token, label, token.pending_net, 0.0f);
  // Phones and network weights now belong to the new trace's edge; keeping them would count them
  // again in the next word.
  token.phonemes = nullptr;
  token.lm_score = 0.0f;
  token.trace = t;
  token.reset_need_shift();
}

// Splits the score gained since the last trace. With token score -130, previous trace -100 and
// lm_score -10, the acoustic part is -20. A final weight of -2 makes the edge's language score -12
// and the trace score -132, so the edge's parts still add up to the difference, -32.
Trace* ForwardDecoder::append_trace(const Token& token, int label, int net, float final_weight) {
  Trace* t = lattice_->create_trace();
  t->result.label = label;
  t->result.net_index = net;
  t->score = token.score + final_weight;
  Edge* e = lattice_->create_edge();
  const float from = token.trace != nullptr ? token.trace->score : 0.0f;
  e->am_score = token.score - from - token.lm_score;
  e->lm_score = token.lm_score + final_weight;
  e->phonemes = token.phonemes;
  if (token.trace != nullptr) {
    link_trace(token.trace, t, e);
  } else {
    e->to = t;
    t->insert_in_edge(e);
  }
  // last_monophones() steps back to the preceding word through this edge.
  t->best_in = e;
  return t;
}

// New phones go in front and older nodes are left unchanged, so tokens that split after a common
// phone can share the rest of the list.
void ForwardDecoder::output_phoneme(Token& token, int label) {
  Phoneme* p = lattice_->create_phoneme();
  p->frame = frame_;
  p->label = label;
  p->score = token.phone_score;
  token.phone_score = 0.0f;
  p->next = token.phonemes;
  token.phonemes = p;
}

void ForwardDecoder::wfst_end_process(Token& token, const Juicer::WFSTTransition* arc) {
  // The final state of a child network ends no utterance; the token returns to the arc that
  // entered the child.
  if (token.net_index != 0) {
    jump_to_main(token);
    return;
  }
  // A word crossed just before the end is written now, or it would be lost.
  if (token.pending != nullptr) output_2_trellis(token);
  const float w = net_of(0)->getFinalStateWeight(arc);
  if (token.score + w > best_final_.score) {
    best_final_ = token;
    best_final_.score = token.score + w;
  }
  // Extraction takes the best-scoring final trace of the last frame: every path that
  // ends here gets a wordless trace (extraction skips label 0) carrying its whole
  // score, final weight included, so the best ending wins even when its last word
  // was written earlier or scored lower at that time.
  append_trace(token, 0, 0, w)->set_final_node();
}

// Finds the last one or two monophones before a jump, older one first, and returns how many. With
// mono_start_ 1000 and phones 4, 8, 15 it gives 1008 and 1015. A one-phone word borrows the last
// phone of the word before it. 0 means the child is entered without a context to match.
int ForwardDecoder::last_monophones(const Token& token, int& first, int& second) const {
  first = second = -1;
  int label = -1, net = 0;
  const Trace* before = token.trace;
  if (token.pending != nullptr) {
    label = token.pending->inLabel == sil_label_ && sil_label_ > 0 ? sil_label_ : word_of(token.pending);
    net = token.pending_net;
  } else if (token.trace != nullptr) {
    label = token.trace->result.label;
    net = token.trace->result.net_index;
    // A pending word is preceded by the token's last trace; a word already written is that trace,
    // so its predecessor is one edge further back.
    before = token.trace->best_in != nullptr ? token.trace->best_in->from : nullptr;
  }
  if (label < 0) return 0;
  if (label == sil_label_) {
    first = sil_mono_;
    return first >= 0 ? 1 : 0;
  }
  const std::size_t slot = static_cast<std::size_t>(std::max(net, 0));
  const LexiconTree* tree = slot < children_.size() ? children_[slot].lexicon_tree : nullptr;
  const LexiconTree::Word* word = tree != nullptr ? tree->get_word(label) : nullptr;
  if (word == nullptr || word->n < 1 || word->prons.size() < static_cast<std::size_t>(word->n)) return 0;
  const int last = mono_start_ + word->prons[static_cast<std::size_t>(word->n - 1)].mono;
  if (word->n >= 2) {
    first = mono_start_ + word->prons[static_cast<std::size_t>(word->n - 2)].mono;
    second = last;
    return 2;
  }
  // One phone: the last phone of the word before it, then this one.
  if (before != nullptr && before->result.label >= 0) {
    const int b = before->result.label;
    if (b == sil_label_ && sil_mono_ >= 0) {
      first = sil_mono_;
    } else {
      const LexiconTree::Word* bw = tree->get_word(b);
      if (bw != nullptr && bw->n >= 1 && bw->prons.size() >= static_cast<std::size_t>(bw->n))
        first = mono_start_ + bw->prons[static_cast<std::size_t>(bw->n - 1)].mono;
    }
  }
  if (first < 0) {
    first = last;
    return 1;
  }
  second = last;
  return 2;
}

// The old context is replaced by the return arc and the monophones just before the jump. The null
// arc passed on stands for the child's start state.
void ForwardDecoder::jump_to_child(const Token& token, const Juicer::WFSTTransition* arc) {
  Token copy = token;
  copy.score += arc->weight;
  copy.lm_score += arc->weight;
  copy.net_index = arc->inLabel - expand_start_ + 1;
  if (net_of(copy.net_index) == nullptr) return;
  copy.context = ChildDecoderContext{};
  copy.context.return_arc = arc;
  int first = -1, second = -1;
  const int count = last_monophones(token, first, second);
  if (first >= 0) copy.context.add_mono(first);
  if (second >= 0) copy.context.add_mono(second);
  if (!cross(copy, arc)) return;
  prop_with_mono_context_enter(copy, nullptr, count, first, second);
}

// Resumes behind the return arc with the last monophones seen in the child, so the main network
// continues on the matching context arcs.
void ForwardDecoder::jump_to_main(const Token& token) {
  if (token.context.return_arc == nullptr) return;
  Token back = token;
  back.net_index = 0;
  const ChildDecoderContext ctx = token.context;
  back.context = ChildDecoderContext{};
  prop_with_mono_context_enter(back, ctx.return_arc, ctx.count(), ctx.first, ctx.second);
}

// Follows only arcs that spell the context, then hands over to propagate_token(). For count 2 with
// 1008 and 1015, a path of label 0, 1008, 1015 matches: label 0 and short pauses use up no
// context, and other arcs are dropped.
void ForwardDecoder::prop_with_mono_context_enter(const Token& token, const Juicer::WFSTTransition* arc, int count,
                                                  int first, int second) {
  if (count <= 0 || first < 0) {
    propagate_token(token, arc, 1);
    return;
  }
  if (depth_ >= kMaxDepth) return;
  ++depth_;
  Juicer::WFSTNetwork* net = net_of(token.net_index);
  const Juicer::WFSTTransition* arcs = nullptr;
  const int n = net != nullptr ? net->getTransitions(arc, &arcs) : 0;
  for (int i = 0; i < n; ++i) {
    const Juicer::WFSTTransition* next = arcs + i;
    const int l = next->inLabel;
    if (l != first && l != 0 && l != sp_label_) continue;
    Token copy = token;
    copy.score += next->weight;
    copy.lm_score += next->weight;
    if (!cross(copy, next)) continue;
    if (l == first) {
      if (count >= 2) {
        // The second label becomes the first one to match, with one left to go.
        prop_with_mono_context_enter(copy, next, 1, second, -1);
      } else {
        propagate_token(copy, next, 1);
      }
    } else {
      prop_with_mono_context_enter(copy, next, count, first, second);
    }
  }
  --depth_;
}

// Entry i belongs to network i, the same index a trace stores in result.net_index.
LatticeAlphabets ForwardDecoder::alphabets() const {
  LatticeAlphabets out;
  for (const ChildDecoder& c : children_) out.push_back(c.alphabet);
  return out;
}

int ForwardDecoder::get_lattice(ILattice* lattice) {
  if (lattice == nullptr) {
    SR_REPORT(kSource, "lattice pointer should not be NULL!");
    return -1;
  }
  const int status = clock_.read(*lattice_, lattice, alphabets(), kSource);
  if (status != 0) return status;
  // Set only after a successful read; on failure these two fields are left as the caller had them.
  lattice->alphabet = alphabet_;
  lattice->default_lm = children_[0].lm;
  return 0;
}

}  // namespace DX_SR

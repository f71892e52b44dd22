// The per-frame search of the lattice decoder: HMM-internal moves, emission, arc
// traversal, and the lattice records made on the way.
#include <algorithm>
#include <cstdio>

#include "recognizer/alt_decoders/lattice_decoder.h"
#include "recognizer/decoding/alphabet.h"
#include "recognizer/frame/sr_report.h"

namespace DX_SR {
namespace LatticeDecoder {

namespace {

constexpr const char* kSource = "src/LatticeDecoder/LatticeDecoder.cpp";

// best - beam, or no cut when the beam is off.
float beam_cut(float best, float beam) { return beam > 0.0f ? best - beam : -FLT_MAX; }

}  // namespace

int LatticeDecoder::decode(IDecoderable* decodable, int max_frames) {
  if (decodable == nullptr) return -1;
  decodable_ = decodable;
  if (main_slot_ < 0) {
    if (max_frames > 0) SR_REPORT(kSource, "no network can be entered: nothing to decode");
    return max_frames > 0 ? -1 : 0;
  }
  // The test itself lowers max_frames, so a spent budget leaves -1 and next_frame is not asked for
  // a frame that would not be decoded. If the decodable runs dry first, a positive budget ends at
  // 0 or above: with a budget of 3 and 2 frames it ends at 0. The last return tells the two cases
  // apart by this value.
  while (max_frames-- > 0 && decodable_->next_frame() == 0) {
    // 1.
    best_final_ = null_token;
    frame_ = clock_.next_frame(*lattice_);
    // 2.
    thresh_group_->update(*hist_group_);
    thresh_group_->reset_best_end();
    threshes_ = thresh_group_->get_threshes();
    hist_group_->reset();
    thresh_group_->update_curr_start();
    // 3-5.
    do_internal();
    // Collected after do_internal, which settles the states that hold a token in this frame, and
    // handed over before do_emit asks for the likelihoods.
    cache_->collect_pre_calc(active_head_, threshes_[main_slot_]->main_thresh);
    decodable_->set_pre_calc(cache_->pre_calc_cache(), cache_->mark_count());
    do_emit();
    // 6-8.
    thresh_group_->update_curr_end();
    thresh_group_->update_curr_word();
    sorter_.sort(active_head_, active_tail_, -FLT_MAX);
    thresh_group_->reset_best_start();
    // 9.
    do_external();
    // 10.
    if (partial_ != 0 && frame_ % 50 == 10) {
      SR_RESULT r;
      r.text = best_text();
      set_tmp_result(r);
    }
  }
  if (partial_ == 0) return 0;
  const std::string text = best_text();
  if (!text.empty()) {
    SR_RESULT r;
    r.text = text;
    set_tmp_result(r);
  }
  return max_frames == -1 ? 1 : 0;
}

// pred must be the instance just before inst, or null when inst is the head. Removing the sole
// instance leaves both head and tail null. inst->next is cleared, so a loop has to save it before
// calling.
void LatticeDecoder::unlink(NetInst* inst, NetInst* pred) {
  if (pred != nullptr) {
    pred->next = inst->next;
  } else {
    active_head_ = inst->next;
  }
  if (active_tail_ == inst) active_tail_ = pred;
  inst->next = nullptr;
}

void LatticeDecoder::join_new_active() {
  if (new_head_ == nullptr) return;
  // The new list goes in front of the active list.
  new_tail_->next = active_head_;
  // The old tail stays the tail when the active list has instances; it changes here only if that
  // list was empty.
  if (active_head_ == nullptr) active_tail_ = new_tail_;
  active_head_ = new_head_;
  new_head_ = new_tail_ = nullptr;
}

void LatticeDecoder::do_internal() {
  NetInst* pred = nullptr;
  for (NetInst* inst = active_head_; inst != nullptr;) {
    // Saved first because unlink clears inst->next. After a removal pred stays where it is, since
    // it now precedes next.
    NetInst* next = inst->next;
    internal(inst);
    if (inst->active_count() == 0) {
      unlink(inst, pred);
    } else {
      pred = inst;
    }
    inst = next;
  }
}

// Viterbi step into one state: picks the source among 0..last with the best token score plus
// transition, and copies that token over. Scores of -10 and -12 with transitions -3 and -0.5 give
// -13 and -12.5, so the second wins. The scan runs downwards with a strict comparison, so a tie
// keeps the higher state. With no usable source the target becomes the null token.
void LatticeDecoder::prop_from_back(Token* tokens, int last, int target, const float* const* trans) {
  float best = -FLT_MAX;
  int from = -1;
  for (int i = last; i >= 0; --i) {
    if (tokens[i].score == -FLT_MAX || trans[i][target] == -FLT_MAX) continue;
    const float c = tokens[i].score + trans[i][target];
    if (from == -1 || c > best) {
      best = c;
      from = i;
    }
  }
  if (from == -1) {
    tokens[target] = null_token;
    return;
  }
  const float w = trans[from][target];
  // Staying in the same state needs no copy, only the self-loop weight.
  if (from != target) tokens[target] = tokens[from];
  tokens[target].inc_am_score(w);
}

// Moves the tokens one step inside the HMM before the acoustic scores of the frame are added.
// State 0 is the entry, k - 1 the exit and those between emit; the exit is filled later by emit.
void LatticeDecoder::internal(NetInst* inst) {
  const int k = inst->state_count();
  const float* const* a = cache_->get_trans_mat(inst);
  Token* tok = inst->tokens;
  // The entry token was placed by enter_position in an earlier step and is checked against the
  // current start threshold before it may move on. Lowering the count here lets do_internal drop
  // an instance that held nothing else.
  if (tok[0].score > -FLT_MAX && record(main_slot_).start_thresh > tok[0].score) {
    tok[0] = null_token;
    inst->dec_active_count();
  }
  if (a == nullptr) {
    for (int i = 0; i < k; ++i) tok[i] = null_token;
    inst->set_active_count(0);
    return;
  }
  // Three or five states take a short path that looks just at the self-loop and the step from the
  // state before; other sizes search every source state through prop_from_back.
  if (k - 1 == 2 || k - 1 == 4) {
    // Downwards, because the update is in place: tok[j - 1] must still hold its old value when
    // state j reads it. Going upwards would carry one token through several states in a single
    // frame.
    for (int j = k - 2; j >= 1; --j) {
      if (tok[j].score == -FLT_MAX && tok[j - 1].score == -FLT_MAX) continue;
      const float stay = tok[j].score == -FLT_MAX || a[j][j] == -FLT_MAX ? -FLT_MAX : tok[j].score + a[j][j];
      const float move =
          tok[j - 1].score == -FLT_MAX || a[j - 1][j] == -FLT_MAX ? -FLT_MAX : tok[j - 1].score + a[j - 1][j];
      // With tok[j] at -20 and a self-loop of -0.5 against tok[j - 1] at -18 and a step of -1,
      // move is -19 and beats stay at -20.5, so the token and its history come from j - 1. A tie
      // stays.
      if (move > stay) {
        tok[j] = tok[j - 1];
        tok[j].inc_am_score(a[j - 1][j]);
      } else if (stay > -FLT_MAX) {
        tok[j].inc_am_score(a[j][j]);
      } else {
        tok[j] = null_token;
      }
    }
  } else {
    for (int j = k - 2; j >= 1; --j) prop_from_back(tok, k - 2, j, a);
  }
  // The entry has been consumed. The active count is not corrected for this or for the moves
  // above; emit counts afresh and sets it.
  tok[0] = null_token;
}

void LatticeDecoder::do_emit() {
  NetInst* pred = nullptr;
  for (NetInst* inst = active_head_; inst != nullptr;) {
    NetInst* next = inst->next;
    emit(inst);
    if (inst->active_count() == 0) {
      unlink(inst, pred);
    } else {
      pred = inst;
    }
    inst = next;
  }
}

void LatticeDecoder::emit(NetInst* inst) {
  const int k = inst->state_count();
  const float* const* a = cache_->get_trans_mat(inst);
  Token* tok = inst->tokens;
  // Inside a child network the thresholds and the best score are those of the network it returns
  // to, so child and parent paths compete under one beam.
  const int slot = inst->pos.return_arc != nullptr ? inst->pos.return_net : inst->pos.net;
  ThreshGroup::Thresh& r = record(slot);
  ThreshGroup::Thresh& m = record(main_slot_);
  const int hmm = inst->hmm_index();
  int count = 0;
  for (int i = 1; i <= k - 2; ++i) {
    // Pruning looks at the score before this frame's likelihood is added, which also spares the
    // likelihood call for tokens that are dropped.
    if (tok[i].score > -FLT_MAX && tok[i].score > r.main_thresh) {
      float conf = 0.0f;
      tok[i].inc_am_score(decodable_->log_likelihood(hmm, i, conf));
      tok[i].conf_sum += conf;
      ++count;
      // Scores enter the histogram relative to the record's base. A slot out of range is counted
      // under the main slot.
      hist_group_->add_score(slot >= 0 && slot < len_ ? slot : main_slot_, tok[i].score - r.base);
      r.best = std::max(r.best, tok[i].score);
    } else {
      tok[i] = null_token;
    }
  }
  Token& exit = tok[k - 1];
  if (a == nullptr) {
    exit = null_token;
  } else if (k - 1 == 2 || k - 1 == 4) {
    // In these sizes the last emitting state is the sole way to the exit. The token is copied, so
    // the path inside the HMM goes on as well.
    if (tok[k - 2].score > -FLT_MAX && a[k - 2][k - 1] > -FLT_MAX) {
      exit = tok[k - 2];
      exit.inc_am_score(a[k - 2][k - 1]);
    } else {
      exit = null_token;
    }
  } else {
    exit = null_token;
    prop_from_back(tok, k - 2, k - 1, a);
  }
  if (exit.score > -FLT_MAX) {
    ++count;
    // Gathers the best exit score over the instances of this frame; decode resets it before the
    // internal moves and then calls update_curr_end once emission is done.
    m.best_end = std::max(m.best_end, exit.score);
    if (phone_trace_) output_phoneme(exit, hmm + 1);
  } else {
    exit = null_token;
  }
  inst->set_active_count(count);
}

// Carries tokens that left their HMM over the network arcs into new HMMs. Exits at or below the
// end threshold are left in place and overwritten by the next emit.
void LatticeDecoder::do_external() {
  const float end_thresh = record(main_slot_).end_thresh;
  NetInst* pred = nullptr;
  for (NetInst* inst = active_head_; inst != nullptr;) {
    NetInst* next = inst->next;
    Token& exit = inst->tokens[inst->state_count() - 1];
    if (exit.score > -FLT_MAX && exit.score > end_thresh) {
      // Token and position are copied, as propagation may come back to this same instance and
      // change its tokens.
      const Token token = exit;
      const GramWfstPosition pos = inst->pos;
      chain_.clear();
      if (pos.return_arc != nullptr) {
        propagate_token_child(token, pos.arc, pos, false, 0.0f);
      } else {
        // The weight is 0 because enter_position charged the arc's weight when the token came in.
        propagate_token_main(token, pos.arc, pos, false, 0.0f);
      }
      // Cleared and counted down only after propagation. While the exit still counts,
      // enter_position sees a nonzero count and does not link this instance into the new list
      // while it is in the active one. If the token re-entered here, the count stays above 0 and
      // the instance is kept.
      inst->tokens[inst->state_count() - 1] = null_token;
      if (inst->dec_active_count() == 0) {
        unlink(inst, pred);
        inst = next;
        continue;
      }
    }
    pred = inst;
    inst = next;
  }
  // Instances entered during the loop wait in the new list until now, so the loop does not visit
  // them in the same frame.
  join_new_active();
}

// Moves the language model along with an output label. An arc without one, or a network without an
// on-demand model, passes at no cost. False means the model has no single transition to take, and
// the caller drops the path.
bool LatticeDecoder::lm_step(Token& t, GramWfstPosition& p, const Juicer::WFSTTransition* arc, int lm_net) {
  if (arc == nullptr || arc->outLabel == 0) return true;
  OnDemandWfst* od = slot_demand(lm_net);
  if (od == nullptr) return true;
  // lm_trans_ is a shared member, so its values are taken over at once, before further propagation
  // can overwrite it.
  if (od->get_trans(p.lm_state, static_cast<uint32_t>(arc->outLabel), &lm_trans_) != 1) return false;
  p.lm_state = lm_trans_.next;
  t.inc_lm_score(lm_trans_.weight);
  return true;
}

// Takes a token over one arc of a top-level network: weight, language model, lattice record and
// final check come first, then prop_to_next_main spreads it over the arcs that follow. The two
// call each other until every branch reaches an HMM, is pruned or ends.
void LatticeDecoder::propagate_token_main(const Token& token, const Juicer::WFSTTransition* arc,
                                          const GramWfstPosition& pos, bool skip, float weight) {
  Token t = token;
  t.inc_lm_score(weight);
  GramWfstPosition p = pos;
  if (!lm_step(t, p, arc, p.net)) return;
  t.network = p.net;
  if (arc != nullptr && !skip) {
    delay_output(t, arc);
    const Juicer::WFSTNetwork* net = slot_net(p.net);
    if (net != nullptr && net->transGoesToFinalState(arc)) wfst_end_process(t, p, arc);
  }
  prop_to_next_main(t, arc, p, skip);
}

// Guards the recursion over arcs without HMM. chain_ is the stack of states being expanded for the
// current token; meeting the same network, state and return arc again means a loop that uses up no
// frame. The depth limit cuts too. After true the caller must call leave_state; after false
// nothing was pushed.
bool LatticeDecoder::enter_state(const Juicer::WFSTNetwork* net, uint32_t state,
                                 const Juicer::WFSTTransition* return_arc) {
  bool cut = chain_.size() >= static_cast<std::size_t>(kMaxChainDepth);
  for (const ChainEntry& e : chain_) {
    if (cut) break;
    cut = e.net == net && e.state == state && e.return_arc == return_arc;
  }
  if (cut) {
    // Installed networks are checked for such cycles; a configured one is cut here.
    if (!cut_reported_) {
      SR_REPORT(kSource, "a path without HMM returns to state %u in frame %d; it is cut", state, frame_);
      cut_reported_ = true;
    }
    return false;
  }
  chain_.push_back(ChainEntry{net, state, return_arc});
  return true;
}

void LatticeDecoder::prop_to_next_main(const Token& t, const Juicer::WFSTTransition* arc,
                                       const GramWfstPosition& pos, bool /*skip*/) {
  const Juicer::WFSTNetwork* net = slot_net(pos.net);
  if (net == nullptr) return;
  const Juicer::WFSTTransition* a = nullptr;
  const int k = net->getTransitions(arc, &a);
  if (k <= 0 || a == nullptr) return;
  const uint32_t state = arc != nullptr ? arc->toState : static_cast<uint32_t>(net->initState);
  if (!enter_state(net, state, pos.return_arc)) return;
  ThreshGroup::Thresh& m = record(pos.net);
  const float s = t.score;
  GramWfstPosition p = pos;
  // The loops stop at the first arc that fails, so they count on the arc order: HMM labels in
  // front with the best weight first, labels above mono_start_ at the back with the best weight
  // last.
  if (a[0].inLabel > 0 && a[0].inLabel < mono_start_) {
    const float w0 = a[0].weight;
    if (m.best == -FLT_MAX) {
      m.best = s + w0;
    } else if (s + w0 > m.best) {
      // When a better start appears, the threshold rises with the best score and the beam keeps
      // its width: best -100, threshold -150 and a new -90 give -90 and -140.
      const float d = s + w0 - m.best;
      m.best += d;
      if (m.main_thresh > -FLT_MAX) m.main_thresh += d;
    }
    m.best_start = std::max(m.best_start, s + w0);
    // Subtracting s turns both cuts into a bound on the arc weight alone. With s at -50,
    // best_start -48 and a beam of 10 the first gives -8; a main threshold of -55 gives -5, and
    // the tighter -5 is used.
    const float limit = std::max(beam_cut(m.best_start, m.phone_start_beam) - s,
                                 m.main_thresh > -FLT_MAX ? m.main_thresh - s : -FLT_MAX);
    for (int i = 0; i < k && a[i].inLabel > 0 && a[i].inLabel < mono_start_ && a[i].weight > limit; ++i) {
      p.arc = a + i;
      enter_position(t, a + i, p);
      // The short pause HMM can also be skipped without using a frame, at the price of its tee
      // weight, so the token takes both ways.
      if (a[i].inLabel == sp_label_ && sp_tee_ > -FLT_MAX)
        propagate_token_main(t, a + i, pos, false, a[i].weight + sp_tee_);
    }
  }
  const int last = a[k - 1].inLabel;
  if (last == 0 || last > mono_start_) {
    const float limit = m.end_thresh > -FLT_MAX ? m.end_thresh - s : -FLT_MAX;
    for (int i = k - 1; i >= 0 && a[i].inLabel > mono_start_ && a[i].weight > limit; --i) {
      const Juicer::WFSTTransition* o = a + i;
      // Labels in this range stand for another network and enter it; the others are passed as
      // plain arcs that take no frame.
      if (o->inLabel >= expand_first_ && o->inLabel < expand_end_ && o->inLabel != phi_label_) {
        jump_to_child(t, o, pos, o->weight);
      } else {
        propagate_token_main(t, o, pos, false, o->weight);
      }
    }
  }
  leave_state();
}

// Enters the network behind a label and remembers the arc and network to come back to. Slots count
// from grammar_first_, so a label three above it means slot 3.
void LatticeDecoder::jump_to_child(const Token& token, const Juicer::WFSTTransition* arc,
                                   const GramWfstPosition& pos, float weight) {
  Token t = token;
  t.inc_lm_score(weight);
  GramWfstPosition p = pos;
  p.return_arc = arc;
  p.return_net = pos.net;
  p.net = arc->inLabel - grammar_first_;
  if (p.net < 0 || p.net >= len_) return;  // no slot behind this label
  // The label belongs to the parent, so its language model is the one that moves, although p.net
  // already names the child.
  if (!lm_step(t, p, arc, pos.net)) return;
  const Juicer::WFSTTransition* start = entry_arcs_[static_cast<std::size_t>(p.net)];
  if (start != nullptr) propagate_token_child(t, start, p, false, start->weight);
}

// Child counterpart of propagate_token_main, without a language model step. Children do not nest:
// expandable labels met here are passed as plain arcs.
void LatticeDecoder::propagate_token_child(const Token& token, const Juicer::WFSTTransition* arc,
                                           const GramWfstPosition& pos, bool skip, float weight) {
  Token t = token;
  t.inc_lm_score(weight);
  GramWfstPosition p = pos;
  t.network = p.net;
  if (arc != nullptr && !skip) {
    delay_output(t, arc);
    const Juicer::WFSTNetwork* net = slot_net(p.net);
    if (net != nullptr && net->transGoesToFinalState(arc)) {
      const Juicer::WFSTTransition* r = p.return_arc;
      p.arc = r;
      p.return_arc = nullptr;
      p.net = p.return_net;
      p.return_net = -1;
      // Goes straight on from the end of the return arc. Passing through propagate_token_main
      // would charge that arc's language model step a second time, which jump_to_child already
      // took.
      prop_to_next_main(t, r, p, skip);
      return;
    }
  }
  prop_to_next_child(t, arc, p, skip);
}

void LatticeDecoder::prop_to_next_child(const Token& t, const Juicer::WFSTTransition* arc,
                                        const GramWfstPosition& pos, bool /*skip*/) {
  const Juicer::WFSTNetwork* net = slot_net(pos.net);
  if (net == nullptr) return;
  const Juicer::WFSTTransition* a = nullptr;
  const int k = net->getTransitions(arc, &a);
  if (k <= 0 || a == nullptr) return;
  const uint32_t state = arc != nullptr ? arc->toState : static_cast<uint32_t>(net->initState);
  if (!enter_state(net, state, pos.return_arc)) return;
  // Thresholds come from the parent's record, as in emit.
  ThreshGroup::Thresh& m = record(pos.return_net);
  const float s = t.score;
  GramWfstPosition p = pos;
  if (a[0].inLabel > 0 && a[0].inLabel < mono_start_) {
    m.best = std::max(m.best, s + a[0].weight);
    const float limit = beam_cut(m.best_start, m.phone_start_beam) - s;
    for (int i = 0; i < k && a[i].inLabel > 0 && a[i].inLabel < mono_start_ && a[i].weight > limit; ++i) {
      p.arc = a + i;
      enter_position(t, a + i, p);
      if (a[i].inLabel == sp_label_ && sp_tee_ > -FLT_MAX)
        propagate_token_child(t, a + i, pos, false, a[i].weight + sp_tee_);
    }
  }
  const int last = a[k - 1].inLabel;
  if (last == 0 || last > mono_start_) {
    const float limit = m.end_thresh > -FLT_MAX ? m.end_thresh - s : -FLT_MAX;
    for (int i = k - 1; i >= 0 && a[i].inLabel > mono_start_ && a[i].weight > limit; --i)
      propagate_token_child(t, a + i, pos, false, a[i].weight);
  }
  leave_state();
}

// Puts a token into the entry state of the HMM at this position. The hook keeps one instance per
// position, so paths that meet here are merged rather than run twice.
void LatticeDecoder::enter_position(const Token& token, const Juicer::WFSTTransition* arc,
                                    const GramWfstPosition& pos) {
  NetInst* inst = hook_.get_hook(pos);
  if (inst == nullptr) {
    const int n = cache_->state_count(arc->inLabel - 1);
    // An HMM the model lacks, or one the four-bit counts cannot hold, is not run.
    if (n < 3 || n > 15 || static_cast<std::size_t>(n) >= inst_pools_.size() || !inst_pools_[static_cast<std::size_t>(n)])
      return;
    void* element = inst_pools_[static_cast<std::size_t>(n)]->malloc(true);
    inst = new (element) NetInst(n);
    inst->pos = pos;
    inst->next = new_head_;
    // Instances are pushed in front, so the first one pushed stays the tail that join_new_active
    // needs.
    if (new_head_ == nullptr) new_tail_ = inst;
    new_head_ = inst;
    hook_.insert_hook(inst);
  } else if (inst->active_count() == 0) {
    inst->next = new_head_;
    if (new_head_ == nullptr) new_tail_ = inst;
    new_head_ = inst;
  }
  Token arriving = token;
  arriving.inc_lm_score(arc->weight);
  Token& entry = inst->tokens[0];
  if (entry.score > -FLT_MAX) {
    merge_into_pos(arriving, entry);
  } else {
    // Counted only when the entry was empty; a merge leaves one token there, not two.
    inst->inc_active_count();
    entry = arriving;
  }
}

void LatticeDecoder::link_into(Token& token, Trace* node) {
  Edge* e = lattice_->create_edge();
  const float from_score = token.trace != nullptr ? token.trace->score : 0.0f;
  // The edge carries just what was gained since the token's last node. A score of -120 after a
  // node at -80, with -10 from the language model, leaves -30 for the acoustic part.
  e->am_score = token.score - from_score - token.lm_score;
  e->lm_score = token.lm_score;
  e->phonemes = token.phones;
  // Language score and phones now belong to the edge; clearing them starts the next edge from
  // nothing.
  token.lm_score = 0.0f;
  token.phones = nullptr;
  if (token.trace != nullptr) {
    link_trace(token.trace, node, e);
  } else {
    e->to = node;
    node->insert_in_edge(e);
  }
  token.trace = node;
}

// Two paths reach the same entry in one frame. Both are tied to a shared node with label 0, so the
// lattice keeps the loser as an alternative while the search goes on with the better token.
void LatticeDecoder::merge_into_pos(Token& arriving, Token& resident) {
  Trace* node = resident.trace;
  // A merge node made in this frame is reused, so a third arrival adds an edge to it instead of
  // stacking another node.
  if (node == nullptr || node->result.label != 0 || node->frame != lattice_->frame) {
    node = lattice_->create_trace();
    node->result.label = 0;
    node->result.net_index = resident.network;
    node->score = resident.score;
    link_into(resident, node);
    node->best_in = node->in_edges;
  }
  link_into(arriving, node);
  // Read right after link_into, as the head of the list is taken to be the edge just added.
  Edge* arriving_edge = node->in_edges;
  // link_into has already set the arriving token's trace to the node, so replacing the resident
  // keeps the history right. A tie keeps the resident.
  if (arriving.score > resident.score) {
    resident = arriving;
    node->best_in = arriving_edge;
    node->score = arriving.score;
  }
}

void LatticeDecoder::delay_output(Token& token, const Juicer::WFSTTransition* arc) {
  const int label = arc->inLabel;
  // Two labels are left out although they may count as words; silence is recorded when a label is
  // set for it.
  const bool word = alphabet_->is_word_label(label) && label != lvcsr_label_ && label != name_label_;
  if (word || (sil_label_ > 0 && label == sil_label_)) output_2_trellis(token, label);
}

void LatticeDecoder::output_2_trellis(Token& token, int label) {
  Trace* node = lattice_->create_trace();
  node->result.label = label;
  node->result.net_index = token.network;
  node->score = token.score;
  link_into(token, node);
  node->best_in = node->in_edges;
}

void LatticeDecoder::wfst_end_process(const Token& token, const GramWfstPosition& pos,
                                      const Juicer::WFSTTransition* arc) {
  const Juicer::WFSTNetwork* net = slot_net(pos.net);
  const float w = net != nullptr ? net->getFinalStateWeight(arc) : 0.0f;
  // best_final_ is cleared at the start of each frame, so it holds the best ending of the current
  // frame, final weight included. Other endings still get their node marked final below.
  if (token.score + w > best_final_.score) {
    best_final_ = token;
    best_final_.score = token.score + w;
  }
  if (token.trace != nullptr) token.trace->set_final_node();
}

// Puts a phone in front of the token's list, newest first, when the token reaches the exit of an
// HMM.
void LatticeDecoder::output_phoneme(Token& token, int label) {
  Phoneme* ph = lattice_->create_phoneme();
  ph->frame = frame_;
  ph->label = label;
  ph->score = token.am_score;
  token.am_score = 0.0f;
  ph->next = token.phones;
  // The phone begins where the previous one ended, or at the last lattice node, or at frame 0.
  const int start = token.phones != nullptr ? token.phones->frame : (token.trace != nullptr ? token.trace->frame : 0);
  const int duration = frame_ - start;
  if (duration != 0) {
    // Mean confidence per frame: a sum of 9.6 from frame 30 to frame 42 gives 0.8. The sum
    // restarts for the next phone.
    ph->conf = token.conf_sum / static_cast<float>(duration);
    token.conf_sum = 0.0f;
  } else {
    ph->conf = 0.0f;
  }
  token.phones = ph;
}

}  // namespace LatticeDecoder
}  // namespace DX_SR

// The per-frame search of the grammar decoder: HMM-internal moves, emission, and the
// traversal of network arcs by the tokens that leave HMMs.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <exception>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "recognizer/decoding/alphabet.h"
#include "recognizer/decoding/gram_decoder.h"
#include "recognizer/frame/sr_report.h"

namespace DX_SR {
namespace GramDecoder {

namespace {

constexpr const char* kSource = "src/GramWfstDecoder";

// best - beam, or no cut when the beam is off.
float beam_cut(float best, float beam) { return beam > 0.0f ? best - beam : -FLT_MAX; }

// A token of `score` at a state whose best arc is an HMM arc of `weight`: raises the
// slot's best and best-start scores to its entry and gives the weight an HMM arc of the
// state must pass to be entered (at least `floor`).
float raise_to_hmm_entry(ThreshGroup::Thresh& m, float score, float weight, float floor) {
  const float entry = score + weight;
  m.best = std::max(m.best, entry);
  m.best_start = std::max(m.best_start, entry);
  return std::max(beam_cut(m.best_start, m.phone_start_beam) - score, floor);
}

// The active list runs through the pools in no memory order: the next instance's lines
// are fetched while the current one is worked on. Three- to five-state instances lie in
// the two lines fetched; a line beyond would belong to another instance.
void prefetch_inst(const NetInst* inst) {
  if (inst == nullptr) return;
  const char* p = reinterpret_cast<const char*>(inst);
  __builtin_prefetch(p);
  __builtin_prefetch(p + 64);
}

}  // namespace

int GramDecoder::decode(IDecoderable* decodable, int frame_count) {
  if (frame_count <= 0) return 0;
  if (decodable == nullptr) return -1;
  decodable_ = decodable;
  if (main_slot_ < 0) {
    SR_REPORT(kSource, "no network can be entered: nothing to decode");
    return -1;
  }
  if (nets_dropped_) {
    SR_REPORT(kSource, "the networks changed since the start: nothing to decode until the next start");
    return -1;
  }
  if (search_failed_) {
    SR_REPORT(kSource, "the search failed since the start: nothing to decode until the next start");
    return -1;
  }
  while (frame_count-- > 0 && decodable_->next_frame() == 0) {
    // 1-3.
    curr_frame_ = decodable_->curr_frame();
    const Token kept = best_end_;
    best_end_ = null_token;
    try {
      decode_frame();
    } catch (const std::exception& e) {
      // The frame stopped half way: the active list may be half relinked, with instances
      // already back in their pools still on it. Nothing may walk it any more.
      if (best_end_.score == -FLT_MAX) best_end_ = kept;
      search_failed_ = true;
      SR_REPORT(kSource, "frame %d failed (%s): nothing more is decoded until the next start", curr_frame_, e.what());
      return -1;
    }
    // 11.
    if (best_end_.score == -FLT_MAX) best_end_ = kept;
    collect_traces();
  }
  return 0;
}

void GramDecoder::decode_frame() {
  lattice_->next_frame();
  // 4. Thresholds of this frame.
  thresh_group_->update(*hist_group_);
  thresh_group_->reset_best_end();
  threshes_ = thresh_group_->get_threshes();
  ThreshGroup::Thresh* main = threshes_[main_slot_];
  hist_group_->reset();
  thresh_group_->update_curr_start();
  // 5-8. The end threshold still holds the previous frame's value here.
  if (cache_->marks_read_list()) {
    do_hmm_internal_propagation();
    cache_->collect_pre_calc(active_head_, main->main_thresh);
    decodable_->set_pre_calc(cache_->pre_calc_cache(), cache_->mark_count());
    read_frame_scores();
    do_emit();
    sorter_.sort(active_head_, active_tail_, main->end_thresh);
    sorter_.list_order(list_order_);
  } else {
    // Every output is scored whatever the tokens: scoring first lets one walk do the rest.
    cache_->collect_pre_calc(nullptr, main->main_thresh);
    decodable_->set_pre_calc(cache_->pre_calc_cache(), cache_->mark_count());
    read_frame_scores();
    do_internal_emit_sort(main->end_thresh);
  }
  // 9-10.
  thresh_group_->update_curr_end();
  thresh_group_->update_curr_word();
  thresh_group_->reset_best_start();
  do_hmm_external_propagation();
}

void GramDecoder::do_hmm_internal_propagation() {
  NetInst* pred = nullptr;
  for (NetInst* inst = active_head_; inst != nullptr;) {
    hmm_internal_propagation(inst);
    if (inst->active_count() == 0) {
      inst = return_net_inst(inst, pred);
    } else {
      pred = inst;
      inst = inst->next;
    }
  }
}

void GramDecoder::hmm_internal_propagation(NetInst* inst) {
  const int last = inst->state_count() - 1;  // exit state
  const float* const* t = inst->trans;
  Token* tok = inst->tokens();
  if (tok[0].score > -FLT_MAX && threshes_[main_slot_]->start_thresh > tok[0].score) {
    tok[0] = null_token;
    inst->dec_active_count();
  }
  if (t == nullptr) return;
  if (last == 4 || last == 2) {
    // Which token moves on is data: the fields are selected, not branched on, as a
    // mispredicted branch costs more than the copy.
    for (int s = last - 1; s >= 1; --s) {
      const float stay = tok[s].score + t[s][s];
      const float move = tok[s - 1].score + t[s - 1][s];
      const bool moved = move > stay;
      const uint32_t take = uint32_t{0} - static_cast<uint32_t>(moved);  // all ones when moved
      const uint32_t trace = (tok[s - 1].trace & take) | (tok[s].trace & ~take);
      const uint32_t conf = (std::bit_cast<uint32_t>(tok[s - 1].conf_sum) & take) |
                            (std::bit_cast<uint32_t>(tok[s].conf_sum) & ~take);
      tok[s].trace = trace;
      tok[s].conf_sum = std::bit_cast<float>(conf);
      tok[s].score = moved ? move : stay;
    }
  } else {
    for (int s = last - 1; s >= 1; --s) hmm_internal_prop_from_back(tok, last - 1, s, t);
  }
  tok[0] = null_token;
}

void GramDecoder::hmm_internal_prop_from_back(Token* tokens, int last, int target, const float* const* trans) {
  float best = -FLT_MAX;
  int from = -1;
  for (int i = last; i >= 0; --i) {
    if (tokens[i].score == -FLT_MAX || trans[i][target] == -FLT_MAX) continue;
    const float c = tokens[i].score + trans[i][target];
    if (c > best) {
      best = c;
      from = i;
    }
  }
  if (from != -1) {
    const float w = trans[from][target];
    tokens[target] = tokens[from];
    tokens[target].inc_am_score(w, -FLT_MAX);
  }
}

void GramDecoder::do_emit() {
  NetInst* pred = nullptr;
  for (NetInst* inst = active_head_; inst != nullptr;) {
    emit(inst);
    ++instance_frames_;
    if (inst->active_count() == 0) {
      inst = return_net_inst(inst, pred);
    } else {
      pred = inst;
      inst = inst->next;
    }
  }
}

void GramDecoder::do_internal_emit_sort(float sort_threshold) {
  sorter_.begin();
  dead_.clear();
  // The list's order is known from the last frame: instances are fetched several ahead,
  // which following the links (each one's address in the one before) cannot do.
  const std::size_t known = list_order_.size();
  for (std::size_t i = 0; i < std::min(known, kInstAhead); ++i) prefetch_inst(list_order_[i]);
  std::size_t i = 0;
  for (NetInst* inst = active_head_; inst != nullptr; ++i) {
    NetInst* following = inst->next;
    if (i + kInstAhead < known) {
      prefetch_inst(list_order_[i + kInstAhead]);
    } else if (i + kInstAhead > known && following != nullptr) {
      prefetch_inst(following->next);
    }
    hmm_internal_propagation(inst);
    if (inst->active_count() != 0) {
      emit(inst);
      ++instance_frames_;
    }
    if (inst->active_count() == 0) {
      dead_.push_back(inst);
    } else {
      sorter_.add(inst, sort_threshold);
    }
    inst = following;
  }
  // The emptied instances leave the position table together: their table slots, which
  // miss the cache, are fetched a few ahead.
  constexpr std::size_t kSlotAhead = 4;
  for (std::size_t j = 0; j < dead_.size(); ++j) {
    if (j + kSlotAhead < dead_.size()) {
      const NetInst* d = dead_[j + kSlotAhead];
      hook_.prefetch_hook(d->pos, d->pos.arc);
    }
    release_net_inst(dead_[j]);
  }
  sorter_.finish(active_head_, active_tail_);
  sorter_.list_order(list_order_);
}

void GramDecoder::read_frame_scores() {
  frame_scores_ = nullptr;
  if (!decodable_->current_frame_scores(frame_scores_, frame_posteriors_, frame_score_count_)) frame_scores_ = nullptr;
  if (frame_scores_ == nullptr) return;
  // One sequential pass over the arrays, which the scoring wrote frames ago.
  const std::size_t n = static_cast<std::size_t>(std::max(frame_score_count_, 0));
  if (frame_outputs_.size() < n) frame_outputs_.resize(n);
  const float* scores = frame_scores_;
  const float* posteriors = frame_posteriors_;
  FrameOutput* out = frame_outputs_.data();
  std::size_t o = 0;
#if defined(__SSE2__)
  // Four records at a time: each is one 16-byte store.
  const __m128 zero = _mm_setzero_ps();
  const __m128 no_score = _mm_set1_ps(-FLT_MAX);
  const __m128 tail = _mm_setr_ps(-1.0f, 0.0f, -1.0f, 0.0f);  // exp not computed, unused
  for (; o + 4 <= n; o += 4) {
    const __m128 raw = _mm_loadu_ps(scores + o);
    const __m128 unset = _mm_cmpeq_ps(raw, zero);
    const __m128 s = _mm_or_ps(_mm_and_ps(unset, no_score), _mm_andnot_ps(unset, raw));
    const __m128 p = posteriors != nullptr ? _mm_loadu_ps(posteriors + o) : no_score;
    const __m128 low = _mm_unpacklo_ps(s, p);   // s0 p0 s1 p1
    const __m128 high = _mm_unpackhi_ps(s, p);  // s2 p2 s3 p3
    float* f = reinterpret_cast<float*>(out + o);
    _mm_storeu_ps(f, _mm_movelh_ps(low, tail));
    _mm_storeu_ps(f + 4, _mm_movehl_ps(tail, low));
    _mm_storeu_ps(f + 8, _mm_movelh_ps(high, tail));
    _mm_storeu_ps(f + 12, _mm_movehl_ps(tail, high));
  }
#endif
  for (; o < n; ++o)
    out[o] = FrameOutput{scores[o] == 0.0f ? -FLT_MAX : scores[o], posteriors != nullptr ? posteriors[o] : -FLT_MAX,
                         -1.0f, 0.0f};
}

void GramDecoder::emit(NetInst* inst) {
  const int last = inst->state_count() - 1;
  const float* const* t = inst->trans;
  Token* tok = inst->tokens();
  const int slot = inst->pos.return_arc != nullptr ? inst->pos.return_net : inst->pos.net;
  ThreshGroup::Thresh& r = *threshes_[slot];
  ThreshGroup::Thresh& m = *threshes_[main_slot_];
  Juicer::Histogram* histogram = hist_group_->histogram(slot);
  // The states' outputs index the frame's arrays, which the decodable's log_likelihood
  // would read too; it is asked only when it has no arrays.
  const int32_t* outputs = frame_scores_ != nullptr ? inst->outputs() : nullptr;
  // The slot's figures in locals: as far as the compiler knows every store to a token
  // could change them, and reloading them would chain each state to the one before.
  const float base = r.base;
  const float main_thresh = r.main_thresh;
  float best = r.best;
  int count = 0;
  int counted = 0;  // scores the histogram took
  // The last two emitting states' tokens as they are left, for the exit state: read back
  // from the tokens they would wait for the stores of their fields.
  Token at_last = null_token;
  Token before_last = null_token;
  for (int s = 1; s <= last - 1; ++s) {
    const float margin = std::max(best - base, 0.0f);
    Token& k = tok[s];
    before_last = at_last;
    if (k.score > main_thresh + margin) {
      if (outputs != nullptr) {
        const int o = outputs[s - 1];
        float score = -FLT_MAX;
        if (o >= 0 && o < frame_score_count_) {
          FrameOutput& f = frame_outputs_[static_cast<std::size_t>(o)];
          score = f.score;
          if (f.posterior > -FLT_MAX) {
            // exp once per frame and output.
            if (f.exp < 0.0f) f.exp = std::exp(f.posterior);
            k.conf_sum += f.exp;
          }
        }
        k.score += score;
      } else {
        // The HMM number is read from the network's arc only here: that arc is rarely in cache.
        float a = -FLT_MAX;
        const float score = decodable_->log_likelihood(inst->hmm_index(), s, a);
        k.inc_am_score(score, a);
      }
      ++count;
      const float emitted = k.score;
      if (histogram != nullptr) counted += histogram->bin_score(emitted - base);
      if (emitted > best) best = emitted;
      at_last.trace = k.trace;
      at_last.score = emitted;
      at_last.conf_sum = k.conf_sum;
    } else {
      k = null_token;
      at_last = null_token;
    }
  }
  r.best = best;
  if (histogram != nullptr) histogram->count += counted;
  if (t == nullptr) {
    tok[last] = null_token;
  } else if (last == 6) {
    hmm_internal_prop_from_back(tok, 5, 6, t);
  } else {
    Token exit = at_last;
    exit.inc_am_score(t[last - 1][last], -FLT_MAX);
    if (last == 3 && before_last.score + t[last - 2][last] > exit.score) {
      exit = before_last;
      exit.inc_am_score(t[last - 2][last], -FLT_MAX);
    }
    tok[last] = exit;
  }
  const float exit_score = tok[last].score;
  if (exit_score > -FLT_MAX && exit_score > beam_cut(m.best_end, m.get_phone_end_prune_win())) {
    ++count;
    m.best_end = std::max(m.best_end, exit_score);
  } else {
    tok[last] = null_token;
  }
  inst->set_active_count(count);
}

void GramDecoder::do_hmm_external_propagation() {
  const float end_thresh = threshes_[main_slot_]->end_thresh;
  // The list starts with the sort's passed instances; behind them no exit token can
  // pass unless the best of the others does.
  std::size_t sorted = sorter_.passed_count();
  const bool others_pass = sorter_.others_best() > end_thresh;
  // The list's order guides fetches ahead of the walk, in steps: an instance, then its
  // arc, then the arc's destination state, which the propagation reads first.
  const std::size_t known = list_order_.size();
  const std::size_t guided = others_pass ? known : std::min(known, sorted);
  for (std::size_t j = 0; j < std::min(guided, kExitAhead); ++j) prefetch_inst(list_order_[j]);
  std::size_t i = 0;
  std::size_t kept = 0;  // instances of list_order_ that stay, moved to its front
  NetInst* pred = nullptr;
  for (NetInst* inst = active_head_; inst != nullptr; ++i) {
    if (sorted == 0 && !others_pass) break;
    if (sorted > 0) --sorted;
    if (i + kExitAhead < guided) {
      prefetch_inst(list_order_[i + kExitAhead]);
    } else if (i + kExitAhead > guided) {
      prefetch_inst(inst->next);
    }
    if (i + kArcAhead < guided) __builtin_prefetch(list_order_[i + kArcAhead]->pos.arc);
    // The instance `d` ahead (set in `ahead`) and its network, null without either or an arc.
    const NetInst* ahead = nullptr;
    auto net_ahead = [&](std::size_t d) -> const Juicer::WFSTNetwork* {
      if (i + d >= guided) return nullptr;
      ahead = list_order_[i + d];
      return ahead->pos.arc != nullptr ? slot_net(ahead->pos.net) : nullptr;
    };
    if (const Juicer::WFSTNetwork* net = net_ahead(kStateAhead)) net->prefetch_dest(ahead->pos.arc);
    if (const Juicer::WFSTNetwork* net = net_ahead(kNextArcsAhead)) net->prefetch_dest_arcs(ahead->pos.arc);
    if (const Juicer::WFSTNetwork* net = net_ahead(1)) {
      // The position-table slots of the first HMM arcs it enters (a hint: a word end may
      // move the language-model state first).
      const Juicer::WFSTTransition* a = nullptr;
      const int k = net->getTransitions(ahead->pos.arc, &a);
      for (int j = 0; j < std::min(k, 2); ++j) hook_.prefetch_hook(ahead->pos, a + j);
    }
    Token& exit = inst->tokens()[inst->state_count() - 1];
    if (exit.score > end_thresh) {
      if (exit_shortcut_ && inst->exit_kind == NetInst::kExitUnknown) learn_exit(inst);
      // Most exit tokens reach a state whose HMM arcs all lie below their entry limit:
      // their trace record, the state's arcs and the walk are spared.
      if (exit_shortcut_ && inst->exit_kind == NetInst::kExitHmmArcs && exit_enters_nothing(inst, exit.score)) {
        ++exits_spared_;
      } else {
        const Token token = exit;
        const GramWfstPosition pos = inst->pos;
        chain_.clear();
        if (pos.return_arc != nullptr)
          propagate_token_child(token, pos.arc, pos, false, 0.0f);
        else
          propagate_token_main(token, pos.arc, pos, false, 0.0f);
      }
      inst->tokens()[inst->state_count() - 1] = null_token;
      if (inst->dec_active_count() == 0) {
        inst = return_net_inst(inst, pred);
        continue;
      }
    }
    if (i < known) list_order_[kept++] = inst;
    pred = inst;
    inst = inst->next;
  }
  // The instances the walk did not reach stay in their order.
  if (i < known) {
    std::copy(list_order_.begin() + static_cast<std::ptrdiff_t>(i), list_order_.end(),
              list_order_.begin() + static_cast<std::ptrdiff_t>(kept));
    kept += known - i;
  }
  list_order_.resize(std::min(kept, known));
  join_new_active_inst_list();
}

void GramDecoder::learn_exit(NetInst* inst) {
  inst->exit_kind = NetInst::kExitWalk;
  const GramWfstPosition& p = inst->pos;
  // A child network, a word (language-model step), or a final state: more than HMM arcs.
  if (p.return_arc != nullptr || p.arc == nullptr || p.arc->outLabel != 0) return;
  const Juicer::WFSTNetwork* net = slot_net(p.net);
  if (net == nullptr || net->transGoesToFinalState(p.arc)) return;
  const Juicer::WFSTTransition* a = nullptr;
  const int k = net->getTransitions(p.arc, &a);
  if (k <= 0 || a == nullptr) return;
  // The other arcs are walked back from the last one.
  if (a[k - 1].inLabel > mono_start_) return;
  const bool hmm_first = a[0].inLabel > 0 && a[0].inLabel < mono_start_;
  inst->next_hmm_weight = hmm_first ? a[0].weight : -INFINITY;
  inst->exit_kind = NetInst::kExitHmmArcs;
}

bool GramDecoder::exit_enters_nothing(const NetInst* inst, float exit_score) {
  // The walk's figures, as prop_to_next forms them for the token propagate_token_main
  // hands it (no language-model step, no final state: only the trace record differs).
  // With -infinity for a state whose first arc is no HMM arc the updates change nothing
  // and nothing passes, as the walk does then.
  ThreshGroup::Thresh& m = *threshes_[main_slot_];
  const float score = exit_score + 0.0f;
  const float w = inst->next_hmm_weight;
  return !(w > raise_to_hmm_entry(m, score, w, m.main_thresh - score));
}

bool GramDecoder::big_lm_step(Token& t, GramWfstPosition& p, const Juicer::WFSTTransition* arc) {
  if (!big_lm_on_ || arc == nullptr || arc->outLabel == 0 || p.net < 0) return true;
  OnDemandWfst* od = slot_demand(p.net);
  if (od == nullptr) return true;
  if (od->get_trans(p.lm_state, static_cast<uint32_t>(arc->outLabel), &lm_trans_) == 0) return false;
  p.lm_state = lm_trans_.next;
  t.inc_lm_score(lm_trans_.weight);
  return true;
}

void GramDecoder::propagate_token_main(const Token& token, const Juicer::WFSTTransition* arc,
                                       const GramWfstPosition& pos, bool suppress, float weight) {
  Token t = token;
  t.inc_lm_score(weight);
  GramWfstPosition p = pos;
  if (!big_lm_step(t, p, arc)) return;
  if (arc != nullptr && !suppress) {
    delay_output(t, arc);
    const Juicer::WFSTNetwork* net = slot_net(p.net);
    if (net != nullptr && net->transGoesToFinalState(arc)) wfst_end_process(t, p, arc);
  }
  prop_to_next_main(t, arc, p, suppress, weight);
}

void GramDecoder::prop_to_next_main(const Token& token, const Juicer::WFSTTransition* arc,
                                    const GramWfstPosition& pos, bool, float) {
  prop_to_next(token, arc, pos, false);
}

void GramDecoder::prop_to_next_child(const Token& token, const Juicer::WFSTTransition* arc,
                                     const GramWfstPosition& pos, bool, float) {
  prop_to_next(token, arc, pos, true);
}

bool GramDecoder::enter_state(const Juicer::WFSTNetwork* net, uint32_t state,
                              const Juicer::WFSTTransition* return_arc) {
  bool cut = chain_.size() >= static_cast<std::size_t>(kMaxChainDepth);
  for (const ChainEntry& e : chain_) {
    if (cut) break;
    cut = e.net == net && e.state == state && e.return_arc == return_arc;
  }
  if (cut) {
    // A cycle without HMM (or a restart that needs none) would recurse without end.
    ++cut_paths_;
    if (!cut_reported_) {
      SR_REPORT(kSource, "a path without HMM returns to state %u in frame %d; it is cut", state, curr_frame_);
      cut_reported_ = true;
    }
    return false;
  }
  chain_.push_back(ChainEntry{net, state, return_arc});
  return true;
}

void GramDecoder::enter_hmm(const Token& t, const Juicer::WFSTTransition* arc, const GramWfstPosition& p) {
  NetInst* inst = hook_.get_hook(p);
  if (inst == nullptr) {
    inst = attach_net_inst(arc);
    if (inst == nullptr) return;
    inst->pos = p;
    hook_.insert_hook(inst);
  } else if (inst->active_count() == 0) {
    inst->next = new_head_;
    new_head_ = inst;
  }
  const float s = t.score + arc->weight;
  Token& entry = inst->tokens()[0];
  if (s > entry.score) {
    if (entry.score <= -FLT_MAX) inst->inc_active_count();
    entry = t;
    entry.score = s;
  }
}

void GramDecoder::prop_to_next(const Token& t, const Juicer::WFSTTransition* arc, const GramWfstPosition& pos,
                               bool child) {
  const Juicer::WFSTNetwork* net = slot_net(pos.net);
  if (net == nullptr) return;
  const Juicer::WFSTTransition* a = nullptr;
  const int k = net->getTransitions(arc, &a);
  if (k <= 0 || a == nullptr) return;
  const uint32_t state = arc != nullptr ? arc->toState : static_cast<uint32_t>(net->initState);
  if (!enter_state(net, state, pos.return_arc)) return;

  ThreshGroup::Thresh& m = *threshes_[main_slot_];
  const float floor = child ? -FLT_MAX : m.main_thresh - t.score;
  GramWfstPosition p = pos;
  // HMM arcs first, best weight first.
  if (a[0].inLabel > 0 && a[0].inLabel < mono_start_) {
    const float limit = raise_to_hmm_entry(m, t.score, a[0].weight, floor);
    // The instance look-ups miss the cache: the table slots of the arcs a few ahead are
    // fetched while this one is entered.
    constexpr int kAhead = 4;
    for (int i = 0; i < std::min(k, kAhead); ++i) hook_.prefetch_hook(pos, a + i);
    int walked = 0;
    bool any_sp = false;
    for (; walked < k && a[walked].inLabel < mono_start_ && a[walked].weight > limit; ++walked) {
      if (walked + kAhead < k) hook_.prefetch_hook(pos, a + walked + kAhead);
      const Juicer::WFSTTransition* h = a + walked;
      if (h->inLabel <= 0) continue;  // epsilon arcs are never followed
      if (h->inLabel == sp_label_) {
        any_sp = true;
        if (cache_->state_count(sp_label_ - 1) == 4) continue;
      }
      p.arc = h;
      enter_hmm(t, h, p);
    }
    // The short pause may be skipped within the frame through its tee: each short-pause
    // arc of the state leads somewhere else, so every one walked is passed.
    if (any_sp && sp_tee_ > -FLT_MAX) {
      for (int i = 0; i < walked; ++i) {
        const Juicer::WFSTTransition* sp_arc = a + i;
        if (sp_arc->inLabel != sp_label_) continue;
        if (child)
          propagate_token_child(t, sp_arc, pos, false, sp_arc->weight + sp_tee_);
        else
          propagate_token_main(t, sp_arc, pos, false, sp_arc->weight + sp_tee_);
      }
    }
  }
  // The other arcs, walked back from the best.
  const float limit = std::max(m.end_thresh - t.score, floor);
  for (int i = k - 1; i >= 0 && a[i].inLabel > mono_start_ && a[i].weight > limit; --i) {
    const Juicer::WFSTTransition* o = a + i;
    if (child) {
      propagate_token_child(t, o, pos, false, o->weight);
    } else if (o->inLabel >= expand_first_ && o->inLabel < expand_end_ && o->inLabel != phi_label_) {
      jump_to_child(t, o, pos, o->weight);
    } else {
      propagate_token_main(t, o, pos, false, o->weight);
    }
  }
  leave_state();
}

void GramDecoder::jump_to_child(const Token& token, const Juicer::WFSTTransition* arc, const GramWfstPosition& pos,
                                float weight) {
  Token t = token;
  t.inc_lm_score(weight);
  GramWfstPosition p = pos;
  p.return_arc = arc;
  p.return_net = pos.net;
  p.net = arc->inLabel - grammar_first_;
  if (p.net < 0 || p.net >= len_) return;  // no slot behind this label
  if (!big_lm_step(t, p, arc)) return;
  const Juicer::WFSTTransition* start = entry_arcs_[static_cast<std::size_t>(p.net)];
  if (start != nullptr) propagate_token_child(t, start, p, false, start->weight);
}

void GramDecoder::propagate_token_child(const Token& token, const Juicer::WFSTTransition* arc,
                                        const GramWfstPosition& pos, bool suppress, float weight) {
  Token t = token;
  t.inc_lm_score(weight);
  GramWfstPosition p = pos;
  if (arc != nullptr && !suppress) {
    delay_output(t, arc);
    const Juicer::WFSTNetwork* net = slot_net(p.net);
    if (net != nullptr && net->transGoesToFinalState(arc)) {
      // Back to the main network behind the arc that entered the child.
      const Juicer::WFSTTransition* r = p.return_arc;
      p.return_arc = nullptr;
      p.net = p.return_net;
      p.return_net = -1;
      prop_to_next_main(t, r, p, suppress, 0.0f);
      return;
    }
  }
  prop_to_next_child(t, arc, p, suppress, 0.0f);
}

void GramDecoder::delay_output(Token& token, const Juicer::WFSTTransition* arc) {
  const int label = arc->inLabel;
  const bool word = alphabet_->is_word_label(label) && label != start_label_ && label != end_label_;
  if (word || alphabet_->is_hmm_label(label)) token.trace = new_record(token.trace, label, token.conf_sum);
}

void GramDecoder::wfst_end_process(const Token& token, const GramWfstPosition& pos,
                                   const Juicer::WFSTTransition* arc) {
  const Juicer::WFSTNetwork* net = slot_net(pos.net);
  const float f = net != nullptr ? net->getFinalStateWeight(arc) : 0.0f;
  if (token.score + f > best_end_.score) {
    best_end_ = token;
    best_end_.score = token.score + f;
  }
  if (restart_on_) ReStart(token, pos.net);
}

void GramDecoder::ReStart(const Token& token, int slot) {
  if (slot < 0 || slot >= len_) return;
  const Juicer::WFSTTransition* start = entry_arcs_[static_cast<std::size_t>(slot)];
  const Juicer::WFSTNetwork* net = slot_net(slot);
  if (start == nullptr || net == nullptr) return;
  // The restart enters the initial state again: a start arc that ends in a final state
  // would restart once more before any other state is expanded.
  if (!enter_state(net, static_cast<uint32_t>(net->initState), nullptr)) return;
  GramWfstPosition p;
  p.net = slot;
  OnDemandWfst* od = slot_demand(slot);
  if (od != nullptr && big_lm_on_) p.lm_state = od->start();
  Token t = token;
  t.trace = new_record(t.trace, alphabet_->start_symbol(), 0.0f);
  propagate_token_main(t, start, p, false, start->weight);
  leave_state();
}

}  // namespace GramDecoder
}  // namespace DX_SR

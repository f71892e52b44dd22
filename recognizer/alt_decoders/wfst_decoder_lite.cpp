/*
 * A token-passing Viterbi decoder in which an arc with a non-zero input label gets a model
 * instance, holding one token per HMM state, once a token first enters it. recognitionStart seeds
 * the network; decode then takes each frame through moves inside the models, acoustic scoring, and
 * moves across arcs into further models. Words crossed on the way become linked path records that
 * tokens point to, and unused records are collected from time to time. get_lattice and
 * recognitionFinish read the result back from the best token that reached a final state in the
 * last decoded frame.
 */
#include "recognizer/alt_decoders/wfst_decoder_lite.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <stdexcept>

#include "recognizer/acoustic/i_decoderable.h"
#include "recognizer/decoding/alphabet.h"
#include "recognizer/frame/sr_report.h"

namespace Juicer {

namespace {

constexpr const char* kSource = "src/WFSTDecoderLite";

// An instance and its tokens share one block: the header, then k tokens. The size is rounded up to
// a multiple of 8, so 61 raw bytes become 64.
std::size_t inst_bytes(int k) {
  // Tokens follow the header; keep every element a multiple of 8 bytes.
  const std::size_t raw = sizeof(NetInst_) + static_cast<std::size_t>(k) * sizeof(Token);
  return (raw + 7) & ~std::size_t{7};
}

// A score of -FLT_MAX marks an empty token slot; the other fields of such a token mean nothing.
bool alive(const Token& t) { return t.score > -FLT_MAX; }

}  // namespace

WFSTDecoderLite::WFSTDecoderLite(WFSTNetwork* network, DX_SR::Alphabet* alphabet, DX_SR::IDecoderable* decodable,
                                 float phone_start_beam, float main_beam, float phone_end_beam,
                                 float word_emit_beam, int max_hyps, int, int, bool fast_lookup, bool)
    : network_(network),
      alphabet_(alphabet),
      decodable_(decodable),
      fastLookup_(fast_lookup),
      mainBeam_(main_beam),
      phoneEndBeam_(phone_end_beam),
      phoneStartBeam_(phone_start_beam),
      wordEmitBeam_(word_emit_beam),
      maxHyps_(max_hyps) {
  if (network_ == nullptr || alphabet_ == nullptr || decodable_ == nullptr)
    throw std::runtime_error("WFSTDecoderLite: network, alphabet and decodable are required");
  cache_ = std::make_unique<DX_SR::PreCalcCache<NetInst_>>(alphabet_, decodable_);
  if (fastLookup_) {
    // One slot per transition, indexed by arc id, which trades memory for a direct lookup.
    direct_.assign(network_->getNumTransitions(), nullptr);
  } else {
    hooks_ = std::make_unique<HookContainer>(100000);
  }
  splitter_.init(decodable_->num_hmms());
  reset_hook();
  if (maxHyps_ >= 1) {
    histogram_ = mainBeam_ > 0.0f ? std::make_unique<Histogram>(1, -mainBeam_ - 800.0f, 200.0f, 5000)
                                  : std::make_unique<Histogram>(1, -1000.0f, 200.0f, 5000);
  }
  // One pool per state count from 0 up, so that attachNetInst can use the state count itself as
  // the pool index.
  for (int k = 0; k <= cache_->max_state_cnt(); ++k)
    instPools_.push_back(std::make_unique<BlockMemPool>(static_cast<int>(inst_bytes(k)), 16384, 0));
  resetPathLists();
}

WFSTDecoderLite::~WFSTDecoderLite() {
  for (auto& pool : instPools_) pool->purge_memory();
  pathPool_.purge_memory();
}

// Sets broken_, which stops the decode loop and makes decode return -1 until recognitionStart
// clears it.
void WFSTDecoderLite::fail(int line, const char* what) {
  SR_REPORT_AT(kSource, line, "%s", what);
  broken_ = true;
}

int WFSTDecoderLite::active_instances() const {
  int n = 0;
  for (const NetInst_* i = activeNetInstList_; i != nullptr; i = i->next) ++n;
  return n;
}

void WFSTDecoderLite::reset_hook() {
  if (fastLookup_) {
    std::fill(direct_.begin(), direct_.end(), nullptr);
  } else {
    hooks_->clear();
  }
}

NetInst_* WFSTDecoderLite::get_inst(const WFSTTransition* arc) const {
  if (!fastLookup_) return hooks_->get_hook(arc);
  const long id = arc->id(network_->transitions);
  return id >= 0 && static_cast<std::size_t>(id) < direct_.size() ? direct_[static_cast<std::size_t>(id)] : nullptr;
}

int WFSTDecoderLite::reset() {
  recognitionStart();
  return 0;
}

void WFSTDecoderLite::recognitionStart() {
  currFrame_ = 0;
  bestFinalToken_ = nullToken;
  activeNetInstList_ = nullptr;
  newActiveNetInstList_ = nullptr;
  newActiveNetInstListLastElem_ = nullptr;
  // Pools go back whole, so no instance needs clearing one by one.
  pathPool_.purge_memory();
  for (auto& pool : instPools_) pool->purge_memory();
  resetPathLists();
  // Needed because the pools have just taken back the instances: an entry left in the lookup would
  // point at released memory.
  reset_hook();
  finished_.reset();
  if (histogram_) histogram_->reset();
  normaliseScore_ = 0.0f;
  bestScore_ = bestStartScore_ = bestEndScore_ = -FLT_MAX;
  startThresh_ = endThresh_ = emitThresh_ = -FLT_MAX;
  lastCollectFrame_ = -1;
  broken_ = false;
  Token start;
  start.score = start.acousticScore = start.lmScore = 0.0f;
  // The null arc carries no word and no final weight, so this only enters the first arcs of the
  // network. The thresholds were set to -FLT_MAX above, so no beam left from an earlier utterance
  // can prune the start.
  propagateToken(start, nullptr);
  activeNetInstList_ = newActiveNetInstList_;
  newActiveNetInstList_ = newActiveNetInstListLastElem_ = nullptr;
}

int WFSTDecoderLite::decode(DX_SR::IDecoderable* decodable, int max_frames) {
  if (decodable == nullptr) return -1;
  decodable_ = decodable;
  currFrame_ = decodable_->curr_frame();
  // The frame budget is tested before next_frame, so a used-up budget does not consume a frame.
  // Tokens and thresholds stay in place, and a further call carries on from there.
  while (!broken_ && max_frames-- > 0 && decodable_->next_frame() == 0) {
    // Cleared for each frame, so the result describes paths that end in the last decoded frame,
    // not an earlier and better-scoring ending.
    bestFinalToken_ = nullToken;
    // The best score of the previous frame is subtracted from all tokens in the next step, which
    // keeps scores near zero over long utterances.
    normaliseScore_ = bestScore_ > -FLT_MAX ? bestScore_ : 0.0f;
    if (histogram_) {
      // The histogram was filled with scores before normalisation, so its threshold is shifted by
      // the same amount, and it must be read before the reset below. The tighter limit wins: a
      // histogram threshold of -150 with a normalising score of -120 gives -30; a main beam of 200
      // leaves that as it is, while a beam of 20 raises it to -20.
      emitThresh_ = histogram_->calcThresh(maxHyps_) - normaliseScore_;
      if (mainBeam_ > 0.0f && -mainBeam_ > emitThresh_) emitThresh_ = -mainBeam_;
      histogram_->reset();
    } else {
      emitThresh_ = mainBeam_ > 0.0f ? -mainBeam_ : -FLT_MAX;
    }
    startThresh_ = phoneStartBeam_ > 0.0f && bestStartScore_ > -FLT_MAX ? bestStartScore_ - phoneStartBeam_ : -FLT_MAX;
    doHMMInternalPropagation();
    // Runs after the internal step, so that the request reflects the tokens that survived pruning,
    // and before emit, which asks for the likelihoods.
    cache_->collect_pre_calc(activeNetInstList_, -FLT_MAX);
    decodable_->set_pre_calc(cache_->pre_calc_cache(), cache_->mark_count());
    // Word ends of this frame carry its number.
    currFrame_ = decodable_->curr_frame();
    bestScore_ = -FLT_MAX;
    bestEndScore_ = -FLT_MAX;
    NetInst_** link = &activeNetInstList_;
    // link points at the pointer that leads to the current instance, so an instance can be taken
    // out of the list without tracking its predecessor.
    while (*link != nullptr) {
      NetInst_* inst = *link;
      emit(inst);
      if (inst->nActiveHyps == 0) {
        *link = inst->next;
        clear_inst(inst);
      } else {
        link = &inst->next;
      }
    }
    NetInst_* tail = nullptr;
    sorter_.sort(activeNetInstList_, tail, -FLT_MAX);
    // Rests on the exit scores that emit has just produced, so it has to be set between the emit
    // loop and the external step.
    endThresh_ = phoneEndBeam_ > 0.0f && bestEndScore_ > -FLT_MAX ? bestEndScore_ - phoneEndBeam_ : -FLT_MAX;
    doHMMExternalPropagation();
    // Collects on growth or on age. With 900 records left by the last collection, the growth rule
    // fires at 10801, above both 12 * 900 and 10000. Since lastCollectFrame_ starts at -1, the age
    // rule first fires at frame 100.
    if ((nLivePaths_ > 12 * nLivePathsAtCollect_ && nLivePaths_ > 10000) || currFrame_ - lastCollectFrame_ > 100)
      collectPaths();
    currFrame_ = decodable_->curr_frame();
  }
  return broken_ ? -1 : 0;
}

// The instance keeps its memory and its place in the arc lookup. A zero nActiveHyps tells
// propagateToken that it is in no list and must be linked again before it is used.
void WFSTDecoderLite::clear_inst(NetInst_* inst) {
  for (int s = 0; s < inst->nStates; ++s) inst->tokens[s] = nullToken;
  inst->nActiveHyps = 0;
  inst->next = nullptr;
}

void WFSTDecoderLite::doHMMInternalPropagation() {
  bestScore_ = -FLT_MAX;
  bestEndScore_ = -FLT_MAX;
  NetInst_** link = &activeNetInstList_;
  while (*link != nullptr) {
    NetInst_* inst = *link;
    Token& entry = inst->tokens[0];
    // Entry tokens were tested against the best start score known when they were made; that score
    // may have risen later in the same pass, so they are tested again against its final value.
    if (alive(entry) && startThresh_ > entry.score) {
      entry = nullToken;
      if (inst->nActiveHyps > 0) --inst->nActiveHyps;
    }
    HMMInternalPropagation(inst);
    if (broken_) return;
    if (inst->nActiveHyps == 0) {
      *link = inst->next;
      clear_inst(inst);
    } else {
      link = &inst->next;
    }
  }
}

// One Viterbi step over the states between entry and exit, done in place. States are taken from
// right to left so that each still reads its left neighbours' tokens from the previous frame;
// going the other way would let a token cross several states in one frame.
void WFSTDecoderLite::HMMInternalPropagation(NetInst_* inst) {
  const int k = inst->nStates;
  const float* const* a = cache_->get_trans_mat(inst);
  if (a == nullptr) return fail(__LINE__, "no transition matrix for an active model");
  Token* t = inst->tokens;
  std::vector<bool> computed(static_cast<std::size_t>(k), false);
  // Models of 3 or 5 states take the shorter branch, which weighs only staying against stepping in
  // from the left. Other sizes try each state from j down to the entry.
  if (k - 1 != 2 && k - 1 != 4) {
    for (int j = k - 2; j >= 1; --j) {
      int best = -1;
      float best_score = -FLT_MAX;
      for (int i = j; i >= 0; --i) {
        if (!alive(t[i]) || a[i][j] <= -FLT_MAX) continue;
        const float v = t[i].score + a[i][j];
        if (best < 0 || v > best_score) {
          best = i;
          best_score = v;
        }
      }
      if (best < 0) {
        t[j] = nullToken;
        continue;
      }
      const Token from = t[best];
      t[j] = from;
      t[j].score = best_score;
      computed[static_cast<std::size_t>(j)] = true;
    }
  } else {
    for (int j = k - 2; j >= 1; --j) {
      if (!alive(t[j]) && !alive(t[j - 1])) continue;
      const float stay = alive(t[j]) ? t[j].score + a[j][j] : -FLT_MAX;
      const float move = alive(t[j - 1]) ? t[j - 1].score + a[j - 1][j] : -FLT_MAX;
      // With -10 in the state and a stay weight of -0.5, staying gives -10.5; -9 on the left with
      // a step weight of -1 gives -10, so the left token moves in. A tie keeps the token already
      // there.
      if (move > stay) {
        t[j] = t[j - 1];
        t[j].score = move;
      } else {
        t[j].score = stay;
      }
      computed[static_cast<std::size_t>(j)] = true;
    }
  }
  int count = 0;
  for (int j = 1; j <= k - 2; ++j) {
    if (!computed[static_cast<std::size_t>(j)]) {
      t[j] = nullToken;
      continue;
    }
    // Only score is normalised; acousticScore and lmScore stay running totals, which get_lattice
    // relies on when it takes differences.
    t[j].score -= normaliseScore_;
    if (!(t[j].score > emitThresh_)) {
      t[j] = nullToken;
    } else {
      ++count;
    }
  }
  // The entry token has been used by the moves above and must not enter the model again in the
  // next frame. The count therefore covers only the states between entry and exit.
  t[0] = nullToken;
  inst->nActiveHyps = count;
}

// Adds the frame's acoustic score to each live token, then derives the exit token from the last
// emitting state. The exit comes second so that it includes this frame's likelihood. It is counted
// in nActiveHyps until the external step removes it.
void WFSTDecoderLite::emit(NetInst_* inst) {
  const int k = inst->nStates;
  const float* const* a = cache_->get_trans_mat(inst);
  if (a == nullptr) return fail(__LINE__, "no transition matrix for an active model");
  Token* t = inst->tokens;
  for (int i = 1; i <= k - 2; ++i) {
    if (!alive(t[i])) continue;
    float posterior = 0.0f;
    const float ll = decodable_->log_likelihood(inst->hmmIndex, i, posterior);
    // A state without a score for this frame loses its token, and the count follows so that an
    // emptied instance is dropped by decode.
    if (ll <= -FLT_MAX) {
      t[i] = nullToken;
      if (inst->nActiveHyps > 0) --inst->nActiveHyps;
      continue;
    }
    t[i].score += ll;
    t[i].acousticScore += ll;
    if (histogram_) histogram_->addScore(t[i].score);
    if (t[i].score > bestScore_) bestScore_ = t[i].score;
  }
  Token& exit = t[k - 1];
  const float step = a[k - 2][k - 1];
  if (alive(t[k - 2]) && step > -FLT_MAX) {
    exit = t[k - 2];
    exit.score += step;
    exit.acousticScore += step;
    if (exit.score > bestEndScore_) bestEndScore_ = exit.score;
    ++inst->nActiveHyps;
  } else {
    exit = nullToken;
  }
}

void WFSTDecoderLite::doHMMExternalPropagation() {
  bestStartScore_ = -FLT_MAX;
  NetInst_** link = &activeNetInstList_;
  while (*link != nullptr && !broken_) {
    NetInst_* inst = *link;
    Token& exit = inst->tokens[inst->nStates - 1];
    if (alive(exit)) {
      if (exit.score > endThresh_) {
        const Token out = exit;
        // The exit token is still counted during this call. If the arcs lead back to this same
        // instance, propagateToken sees a count above zero and does not link it into a second
        // list.
        propagateToken(out, inst->trans);
      }
      exit = nullToken;
      --inst->nActiveHyps;
      if (inst->nActiveHyps < 0) return fail(__LINE__, "inst->nActiveHyps >= 0");
    }
    if (inst->nActiveHyps == 0) {
      *link = inst->next;
      clear_inst(inst);
    } else {
      link = &inst->next;
    }
  }
  // Instances entered during the pass were gathered in a list of their own, so the loop above did
  // not visit them. They now go in front of those that were already active.
  if (newActiveNetInstList_ != nullptr) {
    newActiveNetInstListLastElem_->next = activeNetInstList_;
    activeNetInstList_ = newActiveNetInstList_;
  }
  newActiveNetInstList_ = newActiveNetInstListLastElem_ = nullptr;
}

// After a crossing at -5, one at -6 is refused and one at -4 is let through, until the visit limit
// is reached. The record is cleared by each propagateToken call, so the limit applies to one
// outgoing token.
bool WFSTDecoderLite::admit(const Token& tok, const WFSTTransition* arc) {
  // An epsilon or tee cycle that does not lose score would never end: each arc is
  // crossed again only with a better score, and a bounded number of times.
  auto [it, fresh] = crossings_.try_emplace(arc, tok.score, 1);
  if (!fresh) {
    if (!(tok.score > it->second.first) || it->second.second >= kMaxArcVisits) return false;
    it->second.first = tok.score;
    ++it->second.second;
  }
  return true;
}

void WFSTDecoderLite::propagateToken(const Token& tok, const WFSTTransition* arc) {
  if (!alive(tok)) return fail(__LINE__, "tok->score > LOG_ZERO");
  crossings_.clear();
  // The recursion over epsilon and tee crossings, with its frames on the heap: an arc's
  // whole crossing ends before the next arc of the same state is taken, because what it
  // enters raises the best start score that prunes the later arcs.
  std::vector<Crossing> stack;
  cross(tok, arc, stack);
  while (!stack.empty() && !broken_) {
    Crossing& top = stack.back();
    if (top.next >= top.count) {
      stack.pop_back();
      continue;
    }
    const WFSTTransition* next = top.first + top.next++;
    const Token from = top.tok;  // top is invalid once a crossing is pushed
    const int in_label = ilabel(next);
    // Input label 0 uses no model: the token takes on the arc weight and goes straight on within
    // the same frame.
    if (in_label == 0) {
      Token copy = from;
      copy.score += next->weight;
      copy.lmScore += next->weight;
      if (copy.score > endThresh_ && admit(copy, next)) cross(copy, next, stack);
      continue;
    }
    const float c = from.score + next->weight;
    // Tested before the lookup, so that a hopeless token does not cause an instance to be created.
    if (phoneStartBeam_ > 0.0f && bestStartScore_ > -FLT_MAX && bestStartScore_ - phoneStartBeam_ > c) continue;
    NetInst_* inst = get_inst(next);
    if (inst == nullptr) {
      inst = attachNetInst(next);
      if (inst == nullptr) return;
    } else if (inst->nActiveHyps == 0) {
      inst->next = newActiveNetInstList_;
      if (newActiveNetInstList_ == nullptr) newActiveNetInstListLastElem_ = inst;
      newActiveNetInstList_ = inst;
    }
    Token& entry = inst->tokens[0];
    // Only the best token to arrive survives in the entry state. The count goes up only when the
    // slot was empty, since replacing a live token adds none.
    if (c > entry.score) {
      if (!alive(entry)) ++inst->nActiveHyps;
      entry = from;
      entry.score = c;
      entry.lmScore += next->weight;
      if (c > bestScore_) bestScore_ = c;
      if (c > bestStartScore_) bestStartScore_ = c;
    }
    // A model with a tee weight can also be passed without using a frame. From -10 with an arc
    // weight of -2 and a tee weight of -1, the entry token gets -12 and the skipping one -13, with
    // -2 booked to lmScore and -1 to acousticScore.
    if (inst->teeWeight > -FLT_MAX) {
      Token skip = from;
      skip.score = c + inst->teeWeight;
      skip.acousticScore += inst->teeWeight;
      skip.lmScore += next->weight;
      if (skip.score > endThresh_ && admit(skip, next)) cross(skip, next, stack);
    }
  }
}

// Finishes an arc in a fixed order: record its word, try it as an ending, then queue the arcs that
// follow. The word comes first so that both the final token and the onward token point to the new
// record.
void WFSTDecoderLite::cross(Token tok, const WFSTTransition* arc, std::vector<Crossing>& stack) {
  if (arc != nullptr) {
    const int out = olabel(arc);
    if (out != 0 && alphabet_->is_word_label(out)) {
      Path_* p = createNewNoRefPath();
      if (p == nullptr) return fail(__LINE__, "no memory for a path record");
      p->frame = currFrame_;
      p->score = tok.score;
      p->acousticScore = tok.acousticScore;
      p->lmScore = tok.lmScore;
      p->label = out;
      p->prev = tok.path;
      // Only links between records are counted; tokens are not. A new record therefore starts with
      // no references even though a token holds it, and collectPaths has to find such holders by
      // itself.
      if (p->prev != nullptr) refPath(p->prev);
      tok.path = p;
    }
    if (network_->transGoesToFinalState(arc)) {
      const float w = network_->getFinalStateWeight(arc);
      // Compared with the final weight included, so a token with a lower score but a better ending
      // can win.
      if (tok.score + w > bestFinalToken_.score) {
        bestFinalToken_ = tok;
        bestFinalToken_.score += w;
        bestFinalToken_.lmScore += w;
      }
    }
  }
  const WFSTTransition* first = nullptr;
  const int n = network_->getTransitions(arc, &first);
  if (n > 0) stack.push_back(Crossing{tok, first, n, 0});
}

NetInst_* WFSTDecoderLite::attachNetInst(const WFSTTransition* arc) {
  const int hmm = ilabel(arc) - 1;
  const int k = decodable_->state_count(hmm);
  // At least one state is needed between entry and exit. The upper bound protects the pool index,
  // and the count must agree with the cache, which supplies the transition matrices.
  if (k < 3 || k >= static_cast<int>(instPools_.size()) || k != cache_->state_count(hmm)) {
    fail(__LINE__, "n > 0: a network arc names a model without emitting states");
    return nullptr;
  }
  void* mem = instPools_[static_cast<std::size_t>(k)]->malloc();
  if (mem == nullptr) {
    fail(__LINE__, "no memory for a model instance");
    return nullptr;
  }
  auto* inst = new (mem) NetInst_;
  inst->tokens = reinterpret_cast<Token*>(static_cast<char*>(mem) + sizeof(NetInst_));
  // Pool memory holds no constructed objects, so each token is built in place, as an empty one.
  for (int s = 0; s < k; ++s) new (&inst->tokens[s]) Token(nullToken);
  inst->hmmIndex = hmm;
  inst->nStates = k;
  inst->trans = arc;
  inst->teeWeight = decodable_->tee_weight(hmm);
  if (fastLookup_) {
    direct_[static_cast<std::size_t>(arc->id(network_->transitions))] = inst;
  } else {
    hooks_->insert_hook(arc, inst);
  }
  inst->next = newActiveNetInstList_;
  // The last element is noted only when the list was empty, because new instances go in at the
  // front; doHMMExternalPropagation needs it to append the old list.
  if (newActiveNetInstList_ == nullptr) newActiveNetInstListLastElem_ = inst;
  newActiveNetInstList_ = inst;
  return inst;
}

// ---- path records ----

void WFSTDecoderLite::unlink(Path_* p) {
  p->prevLink->link = p->link;
  p->link->prevLink = p->prevLink;
  p->link = p->prevLink = nullptr;
}

// Relies on where having a successor, so it must not be given a tail sentinel. The head and tail
// sentinels spare the code any special case for an empty list.
void WFSTDecoderLite::insert_after(Path_* where, Path_* p) {
  p->link = where->link;
  p->prevLink = where;
  where->link->prevLink = p;
  where->link = p;
}

// Forgets the records without freeing them, so it belongs together with a purge of pathPool_, as
// in recognitionStart.
void WFSTDecoderLite::resetPathLists() {
  noRefList_ = Path_{};
  noRefListTail_ = Path_{};
  yesRefList_ = Path_{};
  yesRefListTail_ = Path_{};
  noRefList_.link = &noRefListTail_;
  noRefListTail_.prevLink = &noRefList_;
  yesRefList_.link = &yesRefListTail_;
  yesRefListTail_.prevLink = &yesRefList_;
  noRefListTail_.refCount = yesRefListTail_.refCount = -2;
  nLivePaths_ = 0;
  nLivePathsAtCollect_ = 0;
}

Path_* WFSTDecoderLite::createNewNoRefPath() {
  void* mem = pathPool_.malloc();
  if (mem == nullptr) return nullptr;
  auto* p = new (mem) Path_;
  insert_after(&noRefList_, p);
  ++nLivePaths_;
  return p;
}

void WFSTDecoderLite::refPath(Path_* p) {
  // The first reference moves the record out of the list that collectPaths sweeps; this must be
  // tested before the count goes up.
  if (p->refCount == 0) movePathYesRefList(p);
  ++p->refCount;
}

void WFSTDecoderLite::movePathYesRefList(Path_* p) {
  unlink(p);
  insert_after(&yesRefList_, p);
}

void WFSTDecoderLite::movePathYesRefListTail(Path_* p) {
  unlink(p);
  insert_after(yesRefListTail_.prevLink, p);
}

void WFSTDecoderLite::deRefPath(Path_* p) {
  if (p->refCount <= 0) return fail(__LINE__, "p->refCount > 0");
  if (--p->refCount == 0) {
    if (noRefListTail_.link != nullptr || yesRefListTail_.link != nullptr)
      return fail(__LINE__, "noRefListTail.link == NULL");
    unlink(p);
    // Goes to the end of the list so that a sweep already under way in collectPaths still reaches
    // this record.
    insert_after(noRefListTail_.prevLink, p);
  }
}

void WFSTDecoderLite::destroyPath(Path_* p) {
  unlink(p);
  p->~Path_();
  pathPool_.free(p);
  --nLivePaths_;
}

// Marks the records held by live tokens, then frees unmarked records that nothing refers to.
// Freeing one releases its predecessor, so a dead chain goes in a single sweep: with A before B
// before C and no token left, C is freed, B is appended and freed, then A.
void WFSTDecoderLite::collectPaths() {
  auto keep = [this](Path_* p) {
    if (p == nullptr || p->mark) return;
    p->mark = 1;
    // Referenced records are marked too: if the last record referring to one is freed during the
    // sweep, it lands in the swept list, and the mark saves it for the token that holds it.
    if (p->refCount > 0) movePathYesRefList(p);
  };
  for (NetInst_* inst = activeNetInstList_; inst != nullptr; inst = inst->next)
    for (int s = 0; s < inst->nStates; ++s)
      if (alive(inst->tokens[s])) keep(inst->tokens[s].path);
  // The best final token's record is referenced by no later record: keep it for get_lattice.
  if (alive(bestFinalToken_)) keep(bestFinalToken_.path);
  for (Path_* p = noRefList_.link; p != &noRefListTail_ && !broken_;) {
    Path_* following = p->link;
    if (p->mark) {
      p->mark = 0;
    } else {
      if (p->prev != nullptr) deRefPath(p->prev);
      following = p->link;  // deRefPath may have appended a record at the end
      destroyPath(p);
    }
    p = following;
  }
  // Clears the marks of records the sweep did not visit; a mark left over would keep a dead record
  // alive through the next collection.
  for (Path_* p = yesRefList_.link; p != &yesRefListTail_; p = p->link) p->mark = 0;
  nLivePathsAtCollect_ = nLivePaths_;
  lastCollectFrame_ = currFrame_;
}

// ---- results ----

int WFSTDecoderLite::get_lattice(DX_SR::ILattice* out) {
  if (out == nullptr) {
    SR_REPORT(kSource, "lattice pointer should not be NULL!");
    return -1;
  }
  out->clear_forms();
  // No path to a final state, or one without words, gives an empty lattice and still counts as
  // success.
  if (!alive(bestFinalToken_) || bestFinalToken_.path == nullptr) return 0;
  std::vector<const Path_*> chain;  // latest first
  for (const Path_* p = bestFinalToken_.path; p != nullptr; p = p->prev) chain.push_back(p);
  const auto [word_start, word_end] = alphabet_->word_label_range();
  (void)word_end;
  auto make_state = [this](const Path_* p) {
    auto* s = new DX_SR::ILattice::State;
    const std::string text = alphabet_->word_of_pron_index(p->label);
    std::strncpy(s->word, text.c_str(), sizeof(s->word) - 1);
    s->label = p->label;
    s->frame = p->frame;
    s->is_special = p->label == alphabet_->start_symbol() || p->label == alphabet_->end_symbol() ||
                            !alphabet_->is_word_label(p->label)
                        ? 1
                        : 0;
    return s;
  };
  auto join = [](DX_SR::ILattice::State* from, DX_SR::ILattice::State* to, float ac, float lm) {
    auto* a = new DX_SR::ILattice::Arc;
    a->from = from;
    a->to = to;
    a->ac_score = ac;
    a->lm_score = lm;
    a->score = ac + lm;
    a->next_out = from->out_arcs;
    from->out_arcs = a;
    a->next_in = to->in_arcs;
    to->in_arcs = a;
  };
  auto* start = new DX_SR::ILattice::State;
  out->start = start;
  DX_SR::ILattice::State* prev_state = start;
  const Path_* prev = nullptr;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    DX_SR::ILattice::State* s = make_state(*it);
    // Records hold totals from the start of the utterance, so an arc gets the difference between
    // neighbours: -50 followed by -80 gives the second arc -30.
    const float ac = prev == nullptr ? (*it)->acousticScore : (*it)->acousticScore - prev->acousticScore;
    const float lm = prev == nullptr ? (*it)->lmScore : (*it)->lmScore - prev->lmScore;
    join(prev_state, s, ac, lm);
    prev_state = s;
    prev = *it;
  }
  return 0;
}

bool WFSTDecoderLite::setMaxAllocModels(int n) {
  if (n <= 0) {
    SR_REPORT(kSource, "maxAllocModels_ > 0");
    return false;
  }
  // The argument has three readings. Up to 99 it is a percentage of the transitions, so 50 of
  // 20000 gives 10000. From 100 to 7999 it is a size in units of 2^20 bytes, divided by the
  // largest instance: 200 with 1024-byte instances gives 204800. From 8000 on it is the number of
  // models itself.
  if (n <= 99) {
    maxAllocModels_ = static_cast<long>(network_->getNumTransitions()) * n / 100;
  } else if (n < 8000) {
    maxAllocModels_ = static_cast<long>((static_cast<long long>(n) << 20) /
                                        static_cast<long long>(inst_bytes(cache_->max_state_cnt())));
  } else {
    maxAllocModels_ = n;
  }
  return true;
}

// Lists the words latest first. The result belongs to the decoder and lasts until the next call of
// this method or of recognitionStart; without a surviving final token it is null.
const DecHyp* WFSTDecoderLite::recognitionFinish() {
  if (!alive(bestFinalToken_)) {
    SR_REPORT(kSource, "WARNING: no token survived at the end of decoding");
    return nullptr;
  }
  finished_ = std::make_unique<DecHyp>();
  bool first = true;
  for (const Path_* p = bestFinalToken_.path; p != nullptr; p = p->prev) {
    DecHyp::Word w{p->label, p->frame, p->score, p->acousticScore, p->lmScore};
    // The latest word takes its totals from the final token, because its own record was written
    // when the word was crossed and lacks whatever was added afterwards, the final weight
    // included.
    if (first) {
      w.score = bestFinalToken_.score;
      w.acousticScore = bestFinalToken_.acousticScore;
      w.lmScore = bestFinalToken_.lmScore;
      first = false;
    }
    finished_->words.push_back(w);
  }
  return finished_.get();
}

}  // namespace Juicer

/*
 * Blends two word grammars by changing arc weights in place. The id-map calls and mix_wfst share
 * one recursive walk that follows equal labels in both networks; its kind decides which network is
 * written and which state pairs are recorded, and the pairs are gathered in members before being
 * swapped out to the caller. mix_gram_context takes another route: it collects the mixed grammar's
 * sentence-start labels in contextLabels and then rescales matching arcs in the full grammar. Both
 * routes rely on a state's arcs being sorted by label. Since weights are overwritten, repeating a
 * pass on the same networks applies it again.
 */
#include "recognizer/decoding/dynamic_interpolation.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>

#include "recognizer/decoding/alphabet.h"
#include "recognizer/frame/sr_constants.h"

namespace DX_SR {

namespace {

const char kSource[] = "src/DynamicInterpolation";

// Message lines of the three walks: (mixed grammar empty, grammar empty).
struct WalkLines {
  int mixed_empty;
  int gram_empty;
};

}  // namespace

// The numbers arrive by reference but are copied, so later changes on the caller's side have no
// effect. The lm scale must not be zero, because interp divides by it.
DynamicInterpolation::DynamicInterpolation(GramWfstNetwork* mixed_net, GramWfstNetwork* gram_net,
                                           const Alphabet* labels, const float& lambda_, const float& keyword_lambda,
                                           const float& lm_scale, const float& ins_penalty)
    : mixed(mixed_net),
      gram(gram_net),
      alphabet(labels),
      lambda(lambda_),
      keywordLambda(keyword_lambda),
      lmScale(lm_scale),
      insPenalty(ins_penalty),
      phiLabel(labels->word_index(BACK_OFF_WORD)),
      epsLabel(labels->eps_symbol()),
      lvcsrLabel(labels->word_index(LVCSR_WORD)),
      startLabel(labels->start_symbol()),
      endLabel(labels->end_symbol()) {}

float DynamicInterpolation::interp(float a, float b) const {
  // With scale 10, penalty 0 and lambda 0.5, weights -10 and -20 read as 0.368 and 0.135; their
  // mean 0.252 has the logarithm -1.38, which gives -13.8.
  const float pa = std::exp((a - insPenalty) / lmScale);
  const float pb = std::exp((b - insPenalty) / lmScale);
  const float mixed_p = (1.0f - lambda) * pa + lambda * pb;
  // Below FLT_MIN the sum is a subnormal float with few bits left (or zero); the
  // log-sum below keeps full precision there.
  if (mixed_p >= FLT_MIN) {
    const float plain = std::log(mixed_p) * lmScale + insPenalty;
    // An exponential that overflows makes the sum infinite, and this test sends it on to the
    // log-sum. A NaN sum has already failed the comparison above and goes the same way.
    if (std::isfinite(plain)) return plain;
  }
  const float la = (a - insPenalty) / lmScale;
  const float lb = (b - insPenalty) / lmScale;
  // These two returns come before the logarithms below, which would be taken of zero at lambda 0
  // or 1.
  if (lambda <= 0.0f) return a;
  if (lambda >= 1.0f) return b;
  const float xa = la + std::log(1.0f - lambda);
  const float xb = lb + std::log(lambda);
  const float hi = std::max(xa, xb);
  const float lo = std::min(xa, xb);
  // Taking out the larger term keeps the exponent at or below zero, so it cannot overflow. If la
  // and lb are both -100 and lambda is 0.5, both terms are -100.69, log1p(1) adds 0.69 back, and
  // the result is -100 before scaling.
  return (hi + std::log1p(std::exp(lo - hi))) * lmScale + insPenalty;
}

GramWfstTrans* DynamicInterpolation::find_arc(GramWfstNetwork* net, std::uint32_t state, std::int32_t label) const {
  // A symbol absent from the alphabet is -1, which the unsigned cast below would turn into a huge
  // label.
  if (label < 0) return nullptr;
  const GramWfstTrans* first = nullptr;
  const std::uint32_t n = net->getTransitions(state, &first);
  if (n == 0) return nullptr;
  const std::uint32_t want = static_cast<std::uint32_t>(label);
  // Lower-bound search, which needs arcs in ascending label order. For labels 2, 5, 5, 9 and a
  // wanted 5, hi drops to 2 and then 1, lo rises to 1, and the first of the equal arcs is found.
  std::uint32_t lo = 0, hi = n;
  while (lo < hi) {
    const std::uint32_t mid = lo + (hi - lo) / 2;
    if (first[mid].label() < want) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  if (lo == n || first[lo].label() != want) return nullptr;
  // Constness is dropped so that walk can write the new weight straight into the network.
  return const_cast<GramWfstTrans*>(first + lo);
}

// g and m are the states reached in the full and the mixed grammar by the same labels. The result
// is 0 when either state has no arcs; the recursive calls ignore it, so a dead end stops only its
// own branch.
int DynamicInterpolation::walk(Walk kind, std::uint32_t g, std::uint32_t m, bool skip, int depth, bool long_walk) {
  // The limit also bounds the recursion on cyclic networks. When "LVCSR_0" and the start symbol
  // use up depths 0 and 1, words are handled at depths 2 and 3; an epsilon at depth 2 opens the
  // long walk, which handles words at depths 3 to 5.
  if (depth > (long_walk ? 5 : 3)) return 1;
  static const WalkLines lines[] = {{166, 174}, {27, 35}, {243, 251}};
  const WalkLines& at = lines[static_cast<int>(kind)];
  const GramWfstTrans* mfirst = nullptr;
  const std::uint32_t mn = mixed->getTransitions(m, &mfirst);
  if (mn == 0) {
    std::fprintf(stderr, "[DEBUG] %s:%d mixed gram transes num is 0\n", kSource, at.mixed_empty);
    return 0;
  }
  const GramWfstTrans* gfirst = nullptr;
  if (gram->getTransitions(g, &gfirst) == 0) {
    std::fprintf(stderr, "[DEBUG] %s:%d gram transes num is 0\n", kSource, at.gram_empty);
    return 0;
  }
  GramWfstTrans* marcs = const_cast<GramWfstTrans*>(mfirst);
  for (std::uint32_t i = mn; i-- > 0;) {
    GramWfstTrans& M = marcs[i];
    const std::int32_t label = static_cast<std::int32_t>(M.label());
    // Once a word or an epsilon has been passed, back-off and epsilon arcs are left out too.
    // Sentence ends are never followed.
    if (skip && (label == phiLabel || label == epsLabel || label == endLabel)) continue;
    if (!skip && label == endLabel) continue;
    GramWfstTrans* G = find_arc(gram, g, label);
    // These two labels only lead to the words: no weight changes, and skip stays false so that an
    // epsilon arc behind them can still be taken.
    if (G != nullptr && (label == startLabel || label == lvcsrLabel)) {
      walk(kind, G->toState, M.toState, false, depth + 1, false);
      continue;
    }
    if (G != nullptr) {
      switch (kind) {
        case Walk::kIdMap:
          walk(kind, G->toState, M.toState, true, depth + 1, long_walk || label == epsLabel);
          break;
        case Walk::kMixWfst:
          // This epsilon only opens the long walk and keeps its weight.
          if (!long_walk && label == epsLabel) {
            walk(kind, G->toState, M.toState, true, depth + 1, true);
          } else {
            G->weight = interp(G->weight, M.weight);
            walk(kind, G->toState, M.toState, true, depth + 1, long_walk);
          }
          break;
        case Walk::kIdMapOnline:
          if (!long_walk && label == epsLabel) {
            walk(kind, G->toState, M.toState, true, depth + 1, true);
          } else {
            // The blend is the same as for kMixWfst but is stored on the mixed arc. A full-grammar
            // state met again keeps the mixed state recorded first.
            M.weight = interp(G->weight, M.weight);
            sharedMap.emplace(static_cast<std::int32_t>(g), static_cast<std::int32_t>(m));
            walk(kind, G->toState, M.toState, true, depth + 1, long_walk);
          }
          break;
      }
      continue;
    }
    // A word that only the mixed grammar has offers no arc in the full grammar to write to.
    if (kind == Walk::kMixWfst) continue;
    std::uint32_t dest = 0;
    float b = 0.0f;
    // The full grammar has no direct arc for this word, so its weight b is looked up through the
    // back-off label. The walk goes no deeper along such a word.
    if (gram->find_des_state(g, static_cast<std::uint32_t>(label), static_cast<std::uint32_t>(phiLabel), 0.0f, &dest,
                             &b)) {
      M.weight = interp(b, M.weight);
      backoffMap.emplace(static_cast<std::int32_t>(g), static_cast<std::int32_t>(m));
    }
  }
  return 1;
}

int DynamicInterpolation::get_id_map(StateMap& map) {
  backoffMap.clear();
  walk(Walk::kIdMap, gram->getInitState(), mixed->getInitState(), false, 0, false);
  // The swap replaces whatever the caller's map held; those old entries are cleared at the next
  // call.
  map.swap(backoffMap);
  return 1;
}

int DynamicInterpolation::get_id_map_online(StateMap& backoff_map, StateMap& shared_map) {
  backoffMap.clear();
  sharedMap.clear();
  walk(Walk::kIdMapOnline, gram->getInitState(), mixed->getInitState(), false, 0, false);
  backoff_map.swap(backoffMap);
  shared_map.swap(sharedMap);
  return 1;
}

int DynamicInterpolation::mix_wfst() {
  walk(Walk::kMixWfst, gram->getInitState(), mixed->getInitState(), false, 0, false);
  return 1;
}

int DynamicInterpolation::mix_gram_state(std::uint32_t g) {
  const GramWfstTrans* first = nullptr;
  const std::uint32_t n = gram->getTransitions(g, &first);
  if (n == 0) return 0;
  GramWfstTrans* arcs = const_cast<GramWfstTrans*>(first);
  // Arcs and contextLabels are both ascending, so one forward pass over the two is enough. c stays
  // put after a match, so further arcs with the same label are rescaled as well.
  std::size_t c = 0;
  for (std::uint32_t i = 0; i < n && c < contextLabels.size(); ++i) {
    const std::int32_t label = static_cast<std::int32_t>(arcs[i].label());
    if (label == epsLabel || label == phiLabel || label == endLabel) continue;
    while (c < contextLabels.size() && contextLabels[c] < label) ++c;
    if (c < contextLabels.size() && contextLabels[c] == label) {
      // With penalty -2 and keyword lambda 0.25, a weight of -12 becomes -10 * 0.75 - 2 = -9.5. A
      // keyword lambda of 0 changes nothing.
      arcs[i].weight = (arcs[i].weight - insPenalty) * (1.0f - keywordLambda) + insPenalty;
    }
  }
  return 1;
}

int DynamicInterpolation::mix_gram_path(std::uint32_t g, int depth) {
  // Only the states right after the context are boosted; deeper walks are not needed.
  if (depth != 0) return 0;
  return mix_gram_state(g);
}

// Both paths are followed to their ends before any weight is touched, so a return of 0 leaves the
// full grammar unchanged.
int DynamicInterpolation::mix_gram_context() {
  contextLabels.clear();
  std::uint32_t m = mixed->getInitState();
  const std::int32_t mixed_path[] = {lvcsrLabel, startLabel};
  const int mixed_lines[] = {362, 368};
  for (int i = 0; i < 2; ++i) {
    const GramWfstTrans* arc = find_arc(mixed, m, mixed_path[i]);
    if (arc == nullptr) {
      std::fprintf(stderr, "[ERROR] %s:%d Can not find in mixed wfst, label: %d\n", kSource, mixed_lines[i],
                   mixed_path[i]);
      return 0;
    }
    m = arc->toState;
  }
  const GramWfstTrans* mfirst = nullptr;
  const std::uint32_t mn = mixed->getTransitions(m, &mfirst);
  if (mn == 0) {
    std::fprintf(stderr, "[ERROR] %s:%d Can not find word in mixed wfst\n", kSource, 374);
    return 0;
  }
  for (std::uint32_t i = 0; i < mn; ++i) {
    const std::int32_t label = static_cast<std::int32_t>(mfirst[i].label());
    // Labels are added in arc order, which keeps the list ascending as mix_gram_state needs. An
    // end symbol may get in, but that method passes over it.
    if (label != epsLabel && label != phiLabel) contextLabels.push_back(label);
  }

  std::uint32_t g = gram->getInitState();
  const std::int32_t gram_path[] = {lvcsrLabel, startLabel, epsLabel};
  const int gram_lines[] = {389, 394, 400};
  for (int i = 0; i < 3; ++i) {
    const GramWfstTrans* arc = find_arc(gram, g, gram_path[i]);
    if (arc == nullptr) {
      std::fprintf(stderr, "[ERROR] %s:%d Can not find in gram wfst, label: %d\n", kSource, gram_lines[i],
                   gram_path[i]);
      return 0;
    }
    g = arc->toState;
  }
  const GramWfstTrans* gfirst = nullptr;
  const std::uint32_t gn = gram->getTransitions(g, &gfirst);
  if (gn == 0) {
    std::fprintf(stderr, "[ERROR] %s:%d Gram wfst can not find transe in state: %u\n", kSource, 406, g);
    return 0;
  }
  std::fprintf(stderr, "[INFO ] %s:%d gram wfst find transe in state: %u\n", kSource, 409, g);
  // The rescaling applies to arcs leaving the target states, not to the arcs of g itself. Only
  // epsilon arcs are passed over, so the target of a back-off arc is treated too.
  for (std::uint32_t i = gn; i-- > 0;) {
    if (static_cast<std::int32_t>(gfirst[i].label()) == epsLabel) continue;
    mix_gram_path(gfirst[i].toState, 0);
  }
  return 1;
}

}  // namespace DX_SR

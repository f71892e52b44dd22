#pragma once

// Prepares the mixing of an adaptation grammar into a full grammar. Both grammars are
// walked side by side from their start states along the same word labels, a few words
// deep; arc weights become the linear interpolation of the two grammars' probabilities
// and the full-grammar states that have a counterpart in the mixed grammar are recorded.
//
// With s the lm scale, o the insertion penalty and lambda the mixed grammar's weight,
// an arc weight a reads as the probability exp((a - o) / s) and
//   interp(a, b) = ln((1 - lambda) exp((a - o) / s) + lambda exp((b - o) / s)) * s + o.
//
// A short-lived object: it changes the networks it is given (the mixed grammar by the
// id-map walks, the full grammar by mix_wfst and mix_gram_context) and hands its maps
// over to the caller.

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "recognizer/decoding/gram_wfst_network.h"

namespace DX_SR {

class Alphabet;

class DynamicInterpolation {
 public:
  using StateMap = std::unordered_map<std::int32_t, std::int32_t>;  // grammar state -> mixed state

  /// Neither network nor the alphabet is owned; all three must outlive the object.
  /// The labels of "#phi" and "LVCSR_0" and the epsilon, start and end symbols are
  /// taken from the alphabet (-1 when absent, which then matches no arc).
  DynamicInterpolation(GramWfstNetwork* mixed, GramWfstNetwork* gram, const Alphabet* alphabet, const float& lambda,
                       const float& keyword_lambda, const float& lm_scale, const float& ins_penalty);

  /// Offline walk: words only the mixed grammar has near the start get interpolated
  /// weights in the mixed grammar; map receives the grammar states where that happened.
  /// Returns 1.
  int get_id_map(StateMap& map);
  /// Online walk: every interpolated weight goes into the mixed grammar (the shared full
  /// grammar is left alone). backoff_map receives states whose words the grammar reaches
  /// only by backing off, shared_map states where both have the word. Returns 1.
  int get_id_map_online(StateMap& backoff_map, StateMap& shared_map);
  /// Offline: words both grammars have near the start get interpolated weights in the
  /// full grammar. Returns 1.
  int mix_wfst();
  /// Offline context boost: after the full grammar's "LVCSR_0" <s> <eps> state, every
  /// word that can start a sentence of the mixed grammar has its weight w turned into
  /// (w - o) * (1 - keyword lambda) + o. Returns 1, or 0 after a message when a
  /// path is missing.
  int mix_gram_context();

  /// interp(a, b) above, in 32-bit floats; falls back to a stable log-sum when the
  /// plain form underflows (a mixed probability below FLT_MIN).
  float interp(float a, float b) const;

 private:
  enum class Walk { kIdMap, kIdMapOnline, kMixWfst };

  int walk(Walk kind, std::uint32_t g, std::uint32_t m, bool skip, int depth, bool long_walk);
  GramWfstTrans* find_arc(GramWfstNetwork* net, std::uint32_t state, std::int32_t label) const;
  int mix_gram_state(std::uint32_t g);
  int mix_gram_path(std::uint32_t g, int depth);

  GramWfstNetwork* mixed;           // adaptation grammar
  GramWfstNetwork* gram;            // full grammar
  StateMap backoffMap;              // grammar state -> mixed state (back-off words)
  StateMap sharedMap;               // grammar state -> mixed state (shared words)
  std::vector<std::int32_t> contextLabels;  // sorted sentence-start words of the mixed grammar
  const Alphabet* alphabet;         // labels' alphabet
  float lambda;                     // weight of the mixed grammar
  float keywordLambda;              // strength of the context boost
  float lmScale;                    // s
  float insPenalty;                 // o
  std::int32_t phiLabel;            // "#phi"
  std::int32_t epsLabel;            // epsilon symbol
  std::int32_t lvcsrLabel;          // "LVCSR_0"
  std::int32_t startLabel;          // start symbol
  std::int32_t endLabel;            // end symbol
};

}  // namespace DX_SR

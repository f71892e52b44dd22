#pragma once

// How the per-frame templates (PreCalcCache, InstSort) reach into a decoder's HMM
// instance type T. The default needs of T:
//   int state_count() const    states, entry 0 and exit state_count() - 1 included
//   int hmm_index() const      the decodable's HMM number (arc input label - 1)
//   T* next                    link of the decoder's active list
//   tokens[s].score            float score of the token of state s
// A decoder whose instance type differs specialises InstAccess for it.

namespace DX_SR {

template <class T>
struct InstAccess {
  static int state_count(const T* inst) { return inst->state_count(); }
  static int hmm_index(const T* inst) { return inst->hmm_index(); }
  static float score(const T* inst, int state) { return inst->tokens[state].score; }
  static T*& next(T* inst) { return inst->next; }
};

}  // namespace DX_SR

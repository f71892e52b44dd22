#pragma once

// On-the-fly rescoring of word arcs: the decoding network carries the scores of a small
// grammar (the reverse grammar); every word a hypothesis emits has that score taken out
// and its score in the full grammar put in. A hypothesis holds its position in both
// grammars as one composed state; compositions and score corrections are computed
// word by word and cached. An adaptation grammar (online, installed per evaluation, or
// the network set's offline mixed grammar) can take over the score of words it has.
//
// Threading: one composition belongs to one decoder, whose calls come from one thread
// at a time; an internal lock still guards every table, so installing a grammar from
// another thread is safe.

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

namespace DX_SR {

class Alphabet;
class GramWfstNetwork;
class OnDemandWfstImp;

class OnDemandWfst {
 public:
  struct Transition {
    std::uint32_t next = 0;   // composed state reached
    std::uint32_t label = 0;  // word label asked for
    float weight = 0.0f;      // score correction: full grammar minus reverse grammar (natural log, scaled)
  };

  /// Cache counters since construction (for measurements).
  struct Stats {
    std::uint64_t lookups = 0;     // get_trans calls
    std::uint64_t cache_hits = 0;  // answered from the transition cache
  };

  /// None of the networks, the map or the alphabet is owned; they must outlive the
  /// composition. offline_mixed and offline_map may be null.
  OnDemandWfst(GramWfstNetwork* reverse_gram, GramWfstNetwork* gram, GramWfstNetwork* offline_mixed,
               const std::unordered_map<std::int32_t, std::int32_t>* offline_map, int phi_label,
               const Alphabet* alphabet, float lm_scale, float ins_penalty);
  /// Also releases an installed online mixed grammar.
  ~OnDemandWfst();
  OnDemandWfst(const OnDemandWfst&) = delete;
  OnDemandWfst& operator=(const OnDemandWfst&) = delete;

  /// Composed state of the two start states; 0 right after reset.
  std::uint32_t start();
  /// 1 with t filled, or 0 when the word cannot follow the composed state (also for
  /// an id never handed out, after a message).
  int get_trans(std::uint32_t state, std::uint32_t label, Transition* t);
  /// Forgets every composed state and cached transition.
  void reset();

  /// Installs the online mixed grammar of an adaptation blob whose checksum must match
  /// the alphabet file at alphabet_path (its checksum is read once per path and
  /// process). An empty blob removes the installed grammar. Returns 0, or -1 (installed
  /// grammar kept) for an empty path, an unreadable alphabet file, or a blob that is
  /// short, has the wrong magic or checksum, or whose body is not a valid version-1
  /// grammar over the alphabet, and for a NaN lambda. Installing or removing clears
  /// the transition cache.
  int add_mixed_net_buffer(const std::string& blob, float lambda, const std::string& alphabet_path);
  /// The same from a version-1 grammar file; an empty path removes the installed
  /// grammar. Returns 0, or -1 (installed grammar kept) when the file cannot be opened
  /// or read, or lambda is NaN.
  int add_mixed_net_path(const std::string& path, float lambda);

  Stats stats() const;

  GramWfstNetwork* reverseGram;   // first network (scores already in the decoding network)
  GramWfstNetwork* gram;          // second network (scores put in)
  GramWfstNetwork* offlineMixed;  // offline mixed grammar, or null

 private:
  std::unique_ptr<OnDemandWfstImp> imp_;  // the tables and the lock
};

}  // namespace DX_SR

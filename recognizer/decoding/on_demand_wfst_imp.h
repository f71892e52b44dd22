#pragma once

// Tables of an on-demand composition (see on_demand_wfst.h).

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "recognizer/decoding/gram_wfst_network.h"
#include "recognizer/decoding/on_demand_wfst.h"
#include "recognizer/decoding/u64_flat_map.h"

namespace DX_SR {

class OnDemandWfstImp {
 public:
  using StatePair = std::pair<std::uint32_t, std::uint32_t>;  // (reverse grammar state, grammar state)
  using StateMap = std::unordered_map<std::int32_t, std::int32_t>;

  struct StatePairKey {
    std::size_t operator()(const StatePair& p) const { return static_cast<std::uint32_t>(p.first * 7853u + p.second); }
  };
  struct StatePairEqual {
    bool operator()(const StatePair& a, const StatePair& b) const {
      return a.first == b.first && a.second == b.second;
    }
  };

  OnDemandWfstImp(GramWfstNetwork* reverse_gram, GramWfstNetwork* gram, GramWfstNetwork* offline_mixed,
                  const StateMap* offline_map, int phi_label, const Alphabet* alphabet, float lm_scale,
                  float ins_penalty);

  std::uint32_t start();
  int get_trans(std::uint32_t state, std::uint32_t label, OnDemandWfst::Transition* t);
  void reset();
  int add_mixed_net_buffer(const std::string& blob, float lambda, const std::string& alphabet_path);
  int add_mixed_net_path(const std::string& path, float lambda);
  OnDemandWfst::Stats stats() const;

  /// Checksum of the alphabet file at path, read again only when the file there changed
  /// (another inode, size or modification time); false when the file cannot be read.
  static bool alphabet_checksum(const std::string& path, std::uint32_t* checksum);

 private:
  std::uint32_t add_composed_state(std::uint32_t first, std::uint32_t second);
  bool split_state(std::uint32_t id, StatePair* pair) const;
  bool find_des_state_fst2(std::uint32_t state, std::uint32_t label, std::uint32_t* dest, float* weight) const;
  // Builds the online grammar's maps and swaps it in; net is already read and scaled.
  void install(std::unique_ptr<GramWfstNetwork> net, float lambda);
  void remove_online();

  static std::uint64_t trans_key(std::uint32_t state, std::uint32_t label) {
    return (static_cast<std::uint64_t>(state) << 32) | label;
  }

  std::vector<StatePair> composedStates;                                      // id -> state pair
  std::unordered_map<StatePair, std::uint32_t, StatePairKey, StatePairEqual> statePairIds;  // pair -> id
  U64FlatMap<OnDemandWfst::Transition> transCache{1 << 12};               // (id, word) -> transition
  std::uint32_t phiLabel;                     // label of "#phi"
  GramWfstNetwork* reverseGram;               // scores already in the decoding network
  GramWfstNetwork* gram;                      // full grammar
  GramWfstNetwork* offlineMixed;              // offline mixed grammar, or null
  const StateMap* offlineMap;                 // grammar state -> offline mixed state, or null
  mutable std::mutex mutex;                   // guards every table and the online grammar
  std::unique_ptr<GramWfstNetwork> onlineMixed;  // installed adaptation grammar, or null
  StateMap sharedStateMap;                    // grammar state -> online state (shared words)
  StateMap backoffStateMap;                   // grammar state -> online state (back-off words)
  const Alphabet* alphabet;                   // labels' alphabet
  float lmScale;                              // lm scale of the set
  float insPenalty;                           // insertion penalty of the set
  std::uint64_t lookups = 0;                  // get_trans calls
  std::uint64_t cacheHits = 0;                // of which answered from transCache
};

}  // namespace DX_SR

#pragma once

// A decoder's slot table. Networks are entered through arcs leaving their initial
// state whose input label is a grammar label of the alphabet; slot k is grammar label
// firstLabel + k. For every slot the table records the network, the start arc, the
// network-set index and the on-demand composition, in a base version fixed at
// construction and a current version the decoder changes per utterance.
//
// Slots are addressed by grammar label everywhere (set_available included), never by
// slot number.

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "recognizer/decoding/net_collect.h"

namespace DX_SR {

class WfstCollect {
 public:
  /// Which network sets a decoder enters.
  enum class SetScope {
    kEverySet,    // every set; where two sets enter through the same slot, the own set holds it
    kOwnSetOnly,  // the own set alone (one decoder per set, as the mix decoder runs them)
  };

  /// own_set is the network set the decoder is built for; its alphabet gives the slot
  /// labels. Throws std::runtime_error "error, 0 wfst pairs " when the collection is
  /// empty, and "error, wfst pair index names no network set " for an own_set outside it.
  explicit WfstCollect(NetCollect& collect, int own_set = 0, SetScope scope = SetScope::kEverySet);
  /// Deletes the child networks it owns.
  ~WfstCollect();
  WfstCollect(const WfstCollect&) = delete;
  WfstCollect& operator=(const WfstCollect&) = delete;

  int len() const { return len_; }
  int start_trans_buf_len() const { return len_; }
  int first_label() const { return firstLabel; }
  int end_label() const { return endLabel; }
  const Alphabet* get_alphabet() const { return alphabet; }

  // Current tables (len entries each).
  Juicer::WFSTNetwork** get_nets() { return nets.data(); }
  const Juicer::WFSTTransition** get_starters() { return starters.data(); }
  OnDemandWfst** get_demand_wfst() { return demandWfsts.data(); }
  int* get_index() { return index.data(); }
  /// The configured networks by slot (null: none), whatever the current tables hold.
  const std::vector<Juicer::WFSTNetwork*>& base_networks() const { return baseNets; }
  OnDemandWfst** get_base_demand_wfst() { return baseDemandWfsts.data(); }

  /// Exactly the listed grammar labels become enterable (labels outside
  /// [firstLabel, endLabel) are ignored; a null or empty list leaves none).
  void set_available(const int* labels, int count);
  /// Only this grammar label stays enterable; a label outside the range changes nothing.
  void set_available(int label);
  /// Slot 0 of the current tables takes the network's initial arcs (the last one wins),
  /// index 0 and no composition; a non-null alphabet replaces the collection's. The
  /// network is not owned; the next reset brings the configured main network back.
  void set_main_network(Juicer::WFSTNetwork* network, const Alphabet* new_alphabet);
  /// Installs a child network into the slots of its initial arcs: all of them for an
  /// empty names text, else those whose label names are listed (blank separated).
  /// Returns 1, and the collection then owns the network (it is deleted once no slot
  /// refers to it any more, after a removal or a reset, or with the collection).
  /// Returns 0 with nothing changed (the caller keeps the network) for a network
  /// without initial arcs, an unknown name, an initial label that is no slot, or, once
  /// an HMM count is set, an HMM input label beyond the model's HMMs.
  int add_child_network(Juicer::WFSTNetwork* network, const std::string& names);
  /// Clears the slots named (blank separated); slot 0 is never cleared. Returns 1 when
  /// every name was a removable slot, else 0 (the other names are still processed).
  int remove_child_network(const std::string& names);
  /// Current tables := base tables; owned child networks no slot refers to are deleted.
  void reset();
  /// The networks a running search copied from the current tables: owned ones among them
  /// are not deleted while listed, whatever the commands do to the slots meanwhile. The
  /// list replaces the previous one, whose networks no slot refers to any more go.
  void set_in_use(const std::vector<Juicer::WFSTNetwork*>& networks);

  /// Number of HMMs of the acoustic model; when positive, networks added afterwards
  /// must satisfy check_hmm_labels.
  void set_hmm_count(int num_hmms) { hmmCount = num_hmms; }
  /// 0 when every input label in the alphabet's HMM range names an HMM of the model
  /// (label - 1 < num_hmms), else -1 after a message.
  int check_hmm_labels(const Juicer::WFSTNetwork& network, int num_hmms) const;

 private:
  void register_network(Juicer::WFSTNetwork* network, int set_index, OnDemandWfst* composition);
  // Clears one current slot; deletes its network when owned, unreferenced and not keep.
  void clear_slot(int slot, const Juicer::WFSTNetwork* keep);
  bool referenced(const Juicer::WFSTNetwork* network) const;
  void release_unreferenced();

  std::vector<Juicer::WFSTNetwork*> baseNets, nets;                       // slot -> network
  std::vector<const Juicer::WFSTTransition*> baseStarters, starters;      // slot -> start arc
  std::vector<OnDemandWfst*> baseDemandWfsts, demandWfsts;               // slot -> composition
  std::vector<int> baseIndex, index;                                      // slot -> network set, -1 none
  int netNum = 0;                          // network sets
  const Alphabet* alphabet = nullptr;      // alphabet of the own set, or the one set_main_network gave
  int firstLabel = 0;                      // first grammar label
  int endLabel = 0;                        // end of the expand range minus 1
  int len_ = 0;                            // endLabel - firstLabel
  std::map<int, std::string> labelNames;   // slot label -> alphabet name
  std::set<Juicer::WFSTNetwork*> owned;    // child networks added successfully
  std::vector<Juicer::WFSTNetwork*> inUse; // set_in_use
  int hmmCount = 0;                        // HMMs of the model; 0: not checked
};

}  // namespace DX_SR

/*
 * Maps the grammar labels that start a network to slots, and keeps for each slot the network, its
 * start arc, its set index and its composition. The constructor fills the base tables from the
 * network sets and copies them to the current tables, which the other methods change and reset()
 * restores. Child networks added successfully are owned here. Such a network is deleted once
 * neither table nor the in-use list names it, and that test runs when a slot is cleared, on
 * reset() and on set_in_use().
 */
#include "recognizer/decoding/wfst_collect.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

#include "recognizer/decoding/tokenizer.h"

namespace DX_SR {

namespace {

const char kSource[] = "src/WfstCollector";
const char kDelimiters[] = " \t\r\n";

// Arcs leaving the network's initial state; 0 when it has none.
int initial_arcs(const Juicer::WFSTNetwork* network, const Juicer::WFSTTransition** first) {
  *first = nullptr;
  if (network == nullptr) return 0;
  return network->getTransitions(nullptr, first);
}

}  // namespace

WfstCollect::WfstCollect(NetCollect& collect, int own_set, SetScope scope) : netNum(collect.get_net_num()) {
  if (netNum < 1) throw std::runtime_error("error, 0 wfst pairs ");
  if (own_set < 0 || own_set >= netNum) throw std::runtime_error("error, wfst pair index names no network set ");
  NetCollect::Net** entries = collect.get_nets();
  alphabet = entries[own_set]->alphabet;
  firstLabel = alphabet->grammar_label_range().first;
  endLabel = alphabet->expand_label_range().second - 1;
  // An empty or inverted label range gives zero slots rather than a huge unsigned size;
  // set_main_network() checks for this before it writes slot 0.
  len_ = std::max(0, endLabel - firstLabel);
  for (int label = firstLabel; label < endLabel; ++label) labelNames.emplace(label, alphabet->pron_of_index(label));

  const std::size_t n = static_cast<std::size_t>(len_);
  baseNets.assign(n, nullptr);
  baseStarters.assign(n, nullptr);
  baseDemandWfsts.assign(n, nullptr);
  baseIndex.assign(n, -1);
  // Sets usually all enter their main network through the same label: registering the
  // own set last keeps that slot for the set the decoder was built for.
  auto register_set = [&](int i) {
    NetCollect::Net* entry = entries[i];
    if (entry->network != nullptr) register_network(entry->network, i, entry->demandWfst.get());
    // Registered after the set's main network, so the child network wins a slot that both enter.
    if (entry->childNetwork != nullptr) register_network(entry->childNetwork, i, entry->demandWfst.get());
  };
  if (scope == SetScope::kEverySet)
    for (int i = 0; i < netNum; ++i)
      if (i != own_set) register_set(i);
  register_set(own_set);
  nets = baseNets;
  starters = baseStarters;
  demandWfsts = baseDemandWfsts;
  index = baseIndex;
}

WfstCollect::~WfstCollect() {
  for (Juicer::WFSTNetwork* network : owned) delete network;
}

// Slots are overwritten without a check, so the last registration wins, both between networks and
// between two initial arcs of one network with the same label. The stored start arc points into
// the array the network returned, so the network has to outlive its slots.
void WfstCollect::register_network(Juicer::WFSTNetwork* network, int set_index, OnDemandWfst* composition) {
  const Juicer::WFSTTransition* first = nullptr;
  const int n = initial_arcs(network, &first);
  for (int k = 0; k < n; ++k) {
    const int label = first[k].inLabel;
    if (label < firstLabel || label >= endLabel) continue;
    const std::size_t slot = static_cast<std::size_t>(label - firstLabel);
    baseNets[slot] = network;
    baseStarters[slot] = first + k;
    baseIndex[slot] = set_index;
    baseDemandWfsts[slot] = composition;
  }
}

void WfstCollect::set_available(const int* labels, int count) {
  std::fill(starters.begin(), starters.end(), nullptr);
  if (labels == nullptr) return;
  for (int i = 0; i < count; ++i) {
    const int label = labels[i];
    if (label < firstLabel || label >= endLabel) continue;
    const std::size_t slot = static_cast<std::size_t>(label - firstLabel);
    starters[slot] = baseStarters[slot];
  }
}

void WfstCollect::set_available(int label) {
  // The range test comes before the fill, so a label outside the range leaves the enterable slots
  // as they were; the list version clears first.
  if (label < firstLabel || label >= endLabel) return;
  std::fill(starters.begin(), starters.end(), nullptr);
  const std::size_t slot = static_cast<std::size_t>(label - firstLabel);
  starters[slot] = baseStarters[slot];
}

// With no initial arcs the slot keeps its contents, though a new alphabet is still taken over. The
// network that held slot 0 is not deleted here, even when owned; that waits for a later
// release_unreferenced().
void WfstCollect::set_main_network(Juicer::WFSTNetwork* network, const Alphabet* new_alphabet) {
  if (new_alphabet != nullptr) alphabet = new_alphabet;
  if (len_ == 0) return;
  const Juicer::WFSTTransition* first = nullptr;
  const int n = initial_arcs(network, &first);
  for (int k = 0; k < n; ++k) {
    starters[0] = first + k;
    nets[0] = network;
    index[0] = 0;
    demandWfsts[0] = nullptr;
  }
}

int WfstCollect::check_hmm_labels(const Juicer::WFSTNetwork& network, int num_hmms) const {
  const int hmm_end = alphabet->hmm_label_end();
  for (std::uint32_t i = 0; i < network.nTransitions; ++i) {
    const int label = network.transitions[i].inLabel;
    // HMM labels count from 1, so label - 1 is the model index. With 100 HMMs, label 100 passes as
    // index 99, while 101 fails if it is still below hmm_end. Labels below 1 or from hmm_end on
    // are not checked.
    if (label >= 1 && label < hmm_end && label - 1 >= num_hmms) {
      std::fprintf(stderr, "[ERROR] %s:%d network input label %d names no HMM of the model (%d HMMs)\n", kSource,
                   __LINE__, label, num_hmms);
      return -1;
    }
  }
  return 0;
}

// All checks run before the first change, so a return of 0 leaves tables and ownership untouched.
// When the names are known but no initial arc carries one of them, the result is still 1: the
// network is owned without a slot and goes at the next reset() or set_in_use() unless listed as in
// use.
int WfstCollect::add_child_network(Juicer::WFSTNetwork* network, const std::string& names) {
  std::fprintf(stderr, "[DEBUG] %s:%d add child network net : %p\n", kSource, 151, static_cast<void*>(network));
  const Juicer::WFSTTransition* first = nullptr;
  const int n = initial_arcs(network, &first);
  if (n == 0) {
    std::fprintf(stderr, "[DEBUG] %s:%d empty child net added\n", kSource, 156);
    return 0;
  }
  std::fprintf(stderr, "[DEBUG] %s:%d Add child net Namelist: %s \n", kSource, 163, names.c_str());
  std::set<std::string> wanted;
  tokenizer tokens(names.data(), names.size(), kDelimiters);
  std::string token;
  while (tokens.next(token)) {
    const bool known = std::any_of(labelNames.begin(), labelNames.end(),
                                   [&token](const auto& entry) { return entry.second == token; });
    if (!known) {
      std::fprintf(stderr, "[ERROR] %s:%d Invalid child net name: %s ,maybe net information not compatiable with env..\n",
                   kSource, 174, token.c_str());
      return 0;
    }
    wanted.insert(token);
    std::fprintf(stderr, "[DEBUG] %s:%d Child net Name: %s\n", kSource, 179, token.c_str());
  }
  // Every initial label must be a slot, even one that the names would leave out below. This also
  // ensures that labelNames[label] finds an existing entry instead of inserting an empty one.
  for (int k = 0; k < n; ++k) {
    if (labelNames.find(first[k].inLabel) == labelNames.end()) {
      std::fprintf(stderr, "[ERROR] %s:%d Invalid child Net ID: %d \n", kSource, 187, first[k].inLabel);
      return 0;
    }
  }
  if (hmmCount > 0 && check_hmm_labels(*network, hmmCount) != 0) return 0;

  owned.insert(network);
  for (int k = 0; k < n; ++k) {
    const int label = first[k].inLabel;
    if (!wanted.empty() && wanted.count(labelNames[label]) == 0) continue;
    const int slot = label - firstLabel;
    // Passing the network as keep matters when it already sits in this slot, through an earlier
    // add or a second arc with the same label: clearing its last reference would otherwise delete
    // it while it is being installed.
    clear_slot(slot, network);
    starters[static_cast<std::size_t>(slot)] = first + k;
    index[static_cast<std::size_t>(slot)] = 0;
    nets[static_cast<std::size_t>(slot)] = network;
    demandWfsts[static_cast<std::size_t>(slot)] = nullptr;
  }
  return 1;
}

bool WfstCollect::referenced(const Juicer::WFSTNetwork* network) const {
  return std::find(nets.begin(), nets.end(), network) != nets.end() ||
         std::find(baseNets.begin(), baseNets.end(), network) != baseNets.end() ||
         std::find(inUse.begin(), inUse.end(), network) != inUse.end();
}

void WfstCollect::clear_slot(int slot, const Juicer::WFSTNetwork* keep) {
  const std::size_t s = static_cast<std::size_t>(slot);
  Juicer::WFSTNetwork* noted = nets[s];
  // The slot is emptied before referenced() is asked, so that it does not count as a reference to
  // its own old network. A network entered through several slots thus survives until the last of
  // them is cleared.
  starters[s] = nullptr;
  index[s] = 0;
  nets[s] = nullptr;
  demandWfsts[s] = nullptr;
  if (noted == nullptr || noted == keep || referenced(noted)) return;
  const auto it = owned.find(noted);
  if (it == owned.end()) return;  // a network set's own network, or one the decoder owns
  std::fprintf(stderr, "[DEBUG] %s:%d delete net %p\n", kSource, 253, static_cast<void*>(noted));
  // Removed from owned before deletion, or the destructor would delete it a second time.
  owned.erase(it);
  delete noted;
}

int WfstCollect::remove_child_network(const std::string& names) {
  int result = 1;
  tokenizer tokens(names.data(), names.size(), kDelimiters);
  std::string token;
  while (tokens.next(token)) {
    std::fprintf(stderr, "[DEBUG] %s:%d Remove child net : %s \n", kSource, 222, token.c_str());
    const int label = alphabet->word_index(token);
    std::fprintf(stderr, "[DEBUG] %s:%d Call Remove_child_network : Name: %s ID: %d\n", kSource, 224, token.c_str(),
                 label);
    // The strict comparison with firstLabel protects slot 0. If firstLabel were 500, label 500
    // would be refused and 501 would clear slot 1.
    if (label != -1 && label > firstLabel && label < endLabel) {
      clear_slot(label - firstLabel, nullptr);
    } else {
      std::fprintf(stderr, "[INFO ] %s:%d Remvoe child net failed,Invald child net name : %s \n", kSource, 227,
                   token.c_str());
      result = 0;
    }
  }
  return result;
}

// Goes through all owned networks, and so also catches those that lost their slots by a table copy
// or by set_main_network(), where clear_slot() was not involved.
void WfstCollect::release_unreferenced() {
  for (auto it = owned.begin(); it != owned.end();) {
    if (referenced(*it)) {
      ++it;
    } else {
      delete *it;
      it = owned.erase(it);
    }
  }
}

void WfstCollect::reset() {
  // The tables are restored before the release, since the release judges by what they hold. A
  // child network still listed as in use outlives the reset until set_in_use() drops it.
  nets = baseNets;
  starters = baseStarters;
  demandWfsts = baseDemandWfsts;
  index = baseIndex;
  release_unreferenced();
}

void WfstCollect::set_in_use(const std::vector<Juicer::WFSTNetwork*>& networks) {
  inUse = networks;
  release_unreferenced();
}

}  // namespace DX_SR

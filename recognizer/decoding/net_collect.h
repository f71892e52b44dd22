#pragma once

// The resources of every network set of a decoder's settings, and one on-demand
// rescoring composition per set that has both a grammar and a reverse grammar.
// One collection per decoder object.

#include <cstdint>
#include <memory>
#include <vector>

#include "recognizer/decoding/decoder_config.h"
#include "recognizer/decoding/on_demand_wfst.h"

namespace DX_SR {

class NetCollect {
 public:
  /// Borrowed views of one network set plus its own composition.
  struct Net {
    const LexiconTree* lexiconTree = nullptr;      // set's lexicon tree, or null (shared)
    Juicer::WFSTNetwork* network = nullptr;        // set's main network
    Juicer::WFSTNetwork* childNetwork = nullptr;   // set's child network, or null
    Alphabet* alphabet = nullptr;                  // set's alphabet
    NGram* bigLm = nullptr;                        // set's big language model, or null
    std::unique_ptr<OnDemandWfst> demandWfst;      // owned composition, or null
  };

  /// Throws std::runtime_error "error, 0 wfst pairs " when the settings name no network
  /// set (or a slot below the count is empty), and "error, gramDecoder need gram wfst
  /// and the reverse gram wfst " for a set without a grammar pair when require_gram.
  NetCollect(const DecoderConfigFactory::Decoder_config& config, bool require_gram);
  ~NetCollect();
  NetCollect(const NetCollect&) = delete;
  NetCollect& operator=(const NetCollect&) = delete;

  Net** get_nets() { return nets.data(); }
  int get_net_num() const { return netNum; }
  /// Empties every composition's composed states and caches (once per utterance).
  void reset();

 private:
  int netNum = 0;                // network sets
  std::vector<Net*> nets;        // netNum owned entries
  bool requireGram = false;      // a set without a grammar pair is an error
};

}  // namespace DX_SR

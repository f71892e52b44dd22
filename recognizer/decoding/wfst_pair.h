#pragma once

// Network sets: everything one decoder network needs (beams, main network, alphabet,
// lexicon tree, big language model, grammar networks and their mixing weights, child
// network), loaded once per process from the "DX_SR\WfstNetwork" sections of the
// engine configuration and shared read-only by all channels afterwards.
//
// Lives beside the decoders (not in the frame layer) because the grammar decoder and
// the network collection read the sets directly.

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "recognizer/decoding/alphabet.h"
#include "recognizer/decoding/gram_wfst_network.h"
#include "recognizer/decoding/lexicon_tree.h"
#include "recognizer/decoding/ngram.h"
#include "recognizer/decoding/wfst_network.h"
#include "recognizer/frame/sr_util.h"

namespace qbl {
class CConfig;
}

namespace DX_SR {

class WFSTPairFactory {
 public:
  /// One network set. A new set has every reference empty, every number 0 and an
  /// empty id map; it owns everything it refers to but the lexicon tree, which sets
  /// and network builders reading one tree file over one plain dictionary share
  /// (shared_lexicon_tree; nothing writes to a tree after reading).
  class WFST_pair {
   public:
    WFST_pair() = default;
    ~WFST_pair() = default;
    WFST_pair(const WFST_pair&) = delete;
    WFST_pair& operator=(const WFST_pair&) = delete;

    /// Fills the set from "DX_SR\WfstNetwork\<name>\<key>". Returns 0. Throws
    /// qbl::conf_not_find for a missing mandatory key and std::runtime_error for a file
    /// that cannot be opened or read, a damaged resource, label ranges that disagree
    /// between alphabet, lexicon tree and networks, or a stream key other than 0 (no
    /// descrambling stream is available).
    int read_binary(const qbl::CConfig& config, const std::string& name, std::uint64_t key);
    /// Skips two 4-byte words, then reads the main network in the stream form (version
    /// 2). Returns 0, or -1 (set unchanged) when the stream is short or damaged.
    int read_stream(std::istream& in);

    std::uint32_t mainBeam = 0;        // beam of the whole search (used as a float; at most 1000000)
    std::uint32_t phoneEndBeam = 0;    // beam at phone ends
    std::uint32_t phoneStartBeam = 0;  // beam at phone starts
    std::uint32_t wordEmitBeam = 0;    // beam at word ends
    std::uint32_t maxHyps = 0;         // hypothesis limit of the histogram pruning (at most INT32_MAX)

    std::shared_ptr<const LexiconTree> lexicon_tree;         // "lexicon_tree", or none; read-only, shared
    std::unique_ptr<Juicer::WFSTNetwork> wfst_network;       // "bin_file"
    std::unique_ptr<Juicer::WFSTNetwork> child_wfst_network; // "child_bin_file", or none
    std::unique_ptr<Alphabet> alphabet;                      // "dict_file"
    std::shared_ptr<const Alphabet> file_alphabet;           // the shared table it copies (unscrambled files)
    std::unique_ptr<NGram> big_lm;                           // "big_lm", or none
    std::unique_ptr<GramWfstNetwork> gram_wfst;              // "gram_wfst", or none
    std::unique_ptr<GramWfstNetwork> reverse_gram_wfst;      // "reverse_gram_wfst", or none
    std::unique_ptr<GramWfstNetwork> mixed_gram_wfst;        // "mixed_gram_wfst", or none

    float mixed_lambda = 0.0f;    // weight of the mixed grammar; 0: no mixing
    float keyword_lambda = 0.0f;  // weight of the grammar context boost; 0: none
    float lmScaleFactor = 0.0f;   // lm scale of every network of the set
    float insPenalty = 0.0f;      // insertion penalty of every network of the set

    std::unordered_map<std::int32_t, std::int32_t> id_map;  // grammar label -> mixed label

    std::int32_t backoff_label = 0;  // word label of "#phi"
    std::int32_t eps_label = 0;      // the alphabet's epsilon symbol
    std::int32_t lvcsr_label = 0;    // word label of "LVCSR_0"
    std::int32_t start_label = 0;    // the alphabet's start symbol
    std::int32_t end_label = 0;      // the alphabet's end symbol
  };

  /// The process-wide factory, created on the first call (engine start runs under the
  /// caller's initialisation lock).
  static WFSTPairFactory* get_instance();

  WFSTPairFactory() = default;
  ~WFSTPairFactory() = default;
  WFSTPairFactory(const WFSTPairFactory&) = delete;
  WFSTPairFactory& operator=(const WFSTPairFactory&) = delete;
  /// Exchanges the registered sets with `other`'s (the sets keep their addresses).
  void swap(WFSTPairFactory& other) noexcept { pairs_.swap(other.pairs_); }

  /// Loads every section under "DX_SR\WfstNetwork" in file order; a name already
  /// registered keeps its first set. Returns 0. The errors of read_binary propagate
  /// after an error log entry; the failing set is not registered (the sets before it
  /// stay), and engine start must fail.
  int load_resource(const qbl::CConfig& config, std::uint64_t key);
  /// The registered set, or null.
  WFST_pair* get_pair(const std::string& name) const;

 private:
  std::unordered_map<std::string, std::unique_ptr<WFST_pair>, str_hash> pairs_;  // section -> set
};

}  // namespace DX_SR

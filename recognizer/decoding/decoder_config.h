#pragma once

// Decoder settings: one record per "DX_SR\WfstDecoder" section of the engine
// configuration, shared read-only by every channel that names it. A record holds the
// output options, word-substitution tables and the table of network sets (by slot)
// that the decoder searches.
//
// Lives beside the decoders (not in the frame layer) because the grammar decoder, the
// network collection and the pruning read the records directly.

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

#include "recognizer/decoding/wfst_pair.h"
#include "recognizer/frame/sr_util.h"

namespace qbl {
class CConfig;
}

namespace DX_SR {

class TriphoneAjust;
class PuncTaggerModel;

class DecoderConfigFactory {
 public:
  static constexpr int kMaxWfstPairs = 32;

  /// One settings record. A new record has an empty separator, every flag off, empty
  /// maps, no triphone correction, no punctuation model, 32 empty network slots and a
  /// network count of 0.
  class Decoder_config {
   public:
    Decoder_config();
    ~Decoder_config();
    Decoder_config(const Decoder_config&) = delete;
    Decoder_config& operator=(const Decoder_config&) = delete;

    /// Reads "DX_SR\WfstDecoder\<name>\<key>" in the fixed key order. Returns 0, or -1
    /// when a word file cannot be opened (reading stops there) or the "wfst_config"
    /// sub-section is unusable: a slot outside 0..31, slots that are not exactly
    /// 0..count-1, or a value naming no loaded network set. Throws qbl::conf_not_find
    /// for a missing mandatory key and qbl::comm_error for an unsigned value that
    /// overflows.
    int read_binary(const qbl::CConfig& config, const std::string& name, const WFSTPairFactory& pairs);

    /// Word files of blank-separated tokens. Pairs (word, replacement) go into
    /// word_change_map ("null" as a replacement means the empty text for
    /// read_word_change); single words go into no_change_map. An existing key is never
    /// replaced. Returns 0, or -1 when the file cannot be opened.
    int read_time_word(const std::string& path);
    int read_word_change(const std::string& path);
    int read_word_no_change(const std::string& path);

    /// Network set of a slot; null for an empty slot or an index outside 0..31.
    WFSTPairFactory::WFST_pair* pair(int slot) const {
      return slot >= 0 && slot < kMaxWfstPairs ? wfst_pairs[slot] : nullptr;
    }

    std::string n_best_separator;       // "decode_n_best_seprator"
    float top_confidence_thresh = 0.0f; // lattice and CTC decoders
    float confidence_thresh = 0.0f;     // lattice and CTC decoders
    bool speed_first = false;           // default only; channels pass their own value
    std::shared_ptr<TriphoneAjust> triphone_ajust;  // from dict_path + tied_list, or none
    bool need_phone_trace = false;
    bool need_converse_time = false;
    bool word_separate = false;         // on only for the text "1"
    bool output_silence = false;        // on only for the text "1"
    bool need_vad = false;              // "true" reads as 0: off
    std::unordered_map<std::string, std::string, str_hash> word_change_map;  // word -> replacement
    std::unordered_map<std::string, std::string, str_hash> no_change_map;    // word -> ""
    PuncTaggerModel* punc_model = nullptr;  // not owned; no key sets it, only a host
    std::uint32_t special_char_root = 0;
    WFSTPairFactory::WFST_pair* wfst_pairs[kMaxWfstPairs];  // slot -> set (factory owns)
    std::int32_t wfst_pair_num = 0;     // slots 0..wfst_pair_num-1 are filled

    std::string dict_path;  // pronunciation dictionary for the triphone correction
    std::string tied_list;  // tied list for the triphone correction
  };

  /// The process-wide factory, created on the first call.
  static DecoderConfigFactory* get_instance();

  DecoderConfigFactory() = default;
  ~DecoderConfigFactory() = default;
  DecoderConfigFactory(const DecoderConfigFactory&) = delete;
  DecoderConfigFactory& operator=(const DecoderConfigFactory&) = delete;
  /// Exchanges the registered records with `other`'s.
  void swap(DecoderConfigFactory& other) noexcept { configs_.swap(other.configs_); }

  /// Reads every section under "DX_SR\WfstDecoder" against the network set factory.
  /// A record whose reading failed is not registered and the load returns -1 after a
  /// message (engine start fails); a name already registered keeps its first record.
  /// Returns 0 when every section loaded. Configuration errors propagate.
  int load_resource(const qbl::CConfig& config, const WFSTPairFactory& pairs);
  /// As above against the process-wide network set factory.
  int load_resource(const qbl::CConfig& config);
  /// The registered record, or null.
  Decoder_config* get_config(const std::string& name) const;

 private:
  std::unordered_map<std::string, std::unique_ptr<Decoder_config>, str_hash> configs_;  // section -> record
};

}  // namespace DX_SR

#pragma once

// Feature pipeline settings, loaded once per process from the "DX_SR\Extractor"
// sections of the engine configuration, and the pipelines built from them when a
// channel (or a feature-only handle) is opened. Records are read-only after loading
// and shared by every pipeline built from them.

#include <memory>
#include <string>
#include <unordered_map>

#include "frontend/extractor.h"
#include "frontend/extractor_config.h"
#include "recognizer/frame/sr_util.h"

namespace qbl {
class CConfig;
}

namespace DX_SR {

class ExtractorFactory {
 public:
  /// One extractor section: the settings record plus its reader.
  class _ef_config : public ExtractorConfig {
   public:
    /// Reads "DX_SR\Extractor\<name>\<key>" and the CMS and HLDA files the section
    /// names (names as the configuration gives them; the caller resolves them).
    /// Returns 0, or -1 after a diagnostic line: a missing key of the main group, a
    /// missing "use_hlda", "cms_scale" or "ham_win_size", a CMS file that cannot be
    /// opened, is shorter than its header announces or holds a value that is not
    /// finite or a negative variance. A missing "cms_path" or "hlda_path" throws
    /// qbl::conf_not_find; a CMS or HLDA file whose dimensions do not match the
    /// section, a short HLDA file, one that cannot be opened or one holding a value
    /// that is not finite throws std::runtime_error (the engine cannot start with it).
    int read_config(const qbl::CConfig& config, const std::string& name);
  };

  /// The process-wide factory, created on the first call.
  static ExtractorFactory* get_instance();

  ExtractorFactory() = default;
  ExtractorFactory(const ExtractorFactory&) = delete;
  ExtractorFactory& operator=(const ExtractorFactory&) = delete;
  /// Exchanges the registered records with `other`'s.
  void swap(ExtractorFactory& other) noexcept { configs_.swap(other.configs_); }

  /// Reads every section under "DX_SR\Extractor" in file order; a name already
  /// registered keeps its first record. A record whose read_config returned -1 is not
  /// registered and the load returns -1 (after reading the other sections); else 0.
  /// The exceptions of read_config propagate.
  int load_resource(const qbl::CConfig& config);

  /// A new pipeline for the section, owned by the caller; null when no section has
  /// that name or its stages refuse the settings (a diagnostic line says why). The
  /// section "FeatFile" gives a pass-through reader of ready-made feature frames.
  /// `early_first_pass` (a recognition channel's pipeline): an offline section with
  /// "first_pass_cms_win" gives the two-pass pipeline (frames normalised half-online
  /// while the audio comes, the whole-recording ones at the end).
  std::unique_ptr<IExtractor> get_extractor(const std::string& name, bool early_first_pass = false) const;

  /// The registered record, or null.
  const _ef_config* get_config(const std::string& name) const;

 private:
  std::unordered_map<std::string, std::unique_ptr<_ef_config>, str_hash> configs_;  // section -> record
};

/// The pipeline of a record: remover, DI remover, [static analysis + pitch], deltas,
/// one normalisation, HLDA. Null, with the reason in `error` when given, when a stage
/// refuses the settings.
std::unique_ptr<IExtractor> new_extractor(const ExtractorConfig& config, std::string* error = nullptr);

}  // namespace DX_SR

#pragma once

// Acoustic model resources, loaded once per process from the "DX_SR\Models" sections
// of the engine configuration, and the per-channel model objects made over them.
// Resources are read-only after loading and shared by every model object.

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

#include "recognizer/acoustic/gmm_model_set.h"
#include "recognizer/acoustic/i_models.h"
#include "recognizer/frame/sr_util.h"

namespace qbl {
class CConfig;
}

namespace DX_SR {

class IModelsFactory {
 public:
  /// A Gaussian-mixture HMM set of type "gmm".
  class _if_config : public GmmModelSet {
   public:
    using GmmModelSet::read_binary;
    /// Reads the set file named by "DX_SR\Models\<name>\hmm_file" (mandatory: a missing
    /// key throws qbl::conf_not_find before anything is read). Returns 0, or -1 when
    /// the file cannot be read (the reason went to standard error).
    int read_binary(const qbl::CConfig& config, const std::string& name);
  };

  /// The process-wide factory, created on the first call.
  static IModelsFactory* get_instance();

  IModelsFactory() = default;
  IModelsFactory(const IModelsFactory&) = delete;
  IModelsFactory& operator=(const IModelsFactory&) = delete;

  /// Reads every section under "DX_SR\Models" in file order; "calc_confidence" and
  /// "type" are mandatory, a type other than "gmm", "dnn" or "lstm" skips the section.
  /// A GMM set that cannot be read is not registered and the load returns -1 after
  /// reading the other sections; a name already registered keeps its first resource.
  /// Network models ("dnn", "lstm") have no reader in this build: their sections
  /// throw std::runtime_error " file not found:<file>" when the network file cannot
  /// be opened, else "read dnn model failed:<file>" / "read lstm model failed:<file>".
  /// Missing keys throw qbl::conf_not_find. The stream key is passed to the network
  /// readers only.
  int load_resource(const qbl::CConfig& config, std::uint64_t key);

  /// A new model object over the named resource, owned by the caller; null for an
  /// unknown name or a model that cannot be initialised. `device` is for network
  /// models on a device.
  std::unique_ptr<IModels> get_models(const std::string& name, int32_t device) const;

  /// The registered GMM set, or null.
  const _if_config* gmm_set(const std::string& name) const;

 private:
  std::unordered_map<std::string, std::unique_ptr<_if_config>, str_hash> gmm_sets_;  // section -> GMM set
};

}  // namespace DX_SR

#pragma once

// Acoustic model resources, loaded once per process from the "DX_SR\Models" sections
// of the engine configuration, and the per-channel model objects made over them.
// Resources are read-only after loading and shared by every model object.

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

#include "recognizer/acoustic/fp_dnn_model_resource.h"
#include "recognizer/acoustic/gmm_model_set.h"
#include "recognizer/acoustic/i_models.h"
#include "recognizer/acoustic/lstm_dnn_model_resource.h"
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

  /// The GMM set of a "JMBI" file with confidences on, read once per process and shared
  /// read-only (base/shared_file_cache.h: it goes with its last holder); null when it
  /// cannot be read, after the reason on standard error unless `quiet`.
  static std::shared_ptr<const GmmModelSet> shared_gmm_set(const std::string& path, bool quiet = false);

  IModelsFactory() = default;
  IModelsFactory(const IModelsFactory&) = delete;
  IModelsFactory& operator=(const IModelsFactory&) = delete;
  /// Exchanges the registered models with `other`'s.
  void swap(IModelsFactory& other) noexcept {
    gmm_sets_.swap(other.gmm_sets_);
    gmm_warm_.swap(other.gmm_warm_);
    score_threads_.swap(other.score_threads_);
    lstm_models_.swap(other.lstm_models_);
    dnn_models_.swap(other.dnn_models_);
  }

  /// Reads every section under "DX_SR\Models" in file order; "calc_confidence" and
  /// "type" are mandatory, a type other than "gmm", "dnn" or "lstm" skips the section.
  /// A GMM set that cannot be read is not registered and the load returns -1 after
  /// reading the other sections; a name already registered keeps its first resource.
  /// An "lstm" section reads "dnn_file", "prior_bin", "jp_frame" (integer),
  /// "config_file" and "scale" (decimal); a model that cannot be loaded throws
  /// std::runtime_error "read lstm model failed:<dnn_file>", a side file that cannot
  /// be read "read lstm config failed:<config_file>". A "dnn" section reads "dnn_file"
  /// and "scale": a file that cannot be opened throws " file not found:<file>", one that
  /// cannot be read or is not a scorable model (FPDnnModelResource::check, reason on
  /// standard error) "read dnn model failed:<file>"; the model is quantised and the
  /// float resource dropped. Missing keys throw qbl::conf_not_find. The stream key is
  /// passed to the network readers only. A GMM set's scoring arrays are built here too
  /// (see HTKFlatModels), so that the first channel does not pay for them; when that
  /// fails the set stays registered and get_models reports the failure.
  /// A "gmm" section may also give "score_threads" (1 to 64; absent: 1), the threads
  /// that score a recording's frames once it has ended (SimpleDecodable); another value
  /// fails the load after a message.
  int load_resource(const qbl::CConfig& config, std::uint64_t key);

  /// The named section's "score_threads"; 1 when it gave none or is not loaded.
  int score_threads(const std::string& name) const;

  /// A new model object over the named resource, owned by the caller; null for an
  /// unknown name or a model that cannot be initialised. `device` is for network
  /// models on a device.
  std::unique_ptr<IModels> get_models(const std::string& name, int32_t device) const;

  /// The registered GMM set, or null.
  const GmmModelSet* gmm_set(const std::string& name) const;
  /// The registered LSTM resource, or null.
  DNN::LSTMDnnModelResource* lstm_resource(const std::string& name) const;
  /// The registered quantised DNN resource, or null.
  DNN::FPDnnModelResource* dnn_resource(const std::string& name) const;

 private:
  std::unordered_map<std::string, std::shared_ptr<const GmmModelSet>, str_hash> gmm_sets_;  // section -> GMM set
  // section -> a model over the set that keeps its shared scoring arrays built; after
  // gmm_sets_, as a model must not outlive its set
  std::unordered_map<std::string, std::unique_ptr<IModels>, str_hash> gmm_warm_;
  std::unordered_map<std::string, int, str_hash> score_threads_;  // section -> its "score_threads"
  std::unordered_map<std::string, std::unique_ptr<DNN::LSTMDnnModelResource>, str_hash>
      lstm_models_;  // section -> LSTM model
  std::unordered_map<std::string, std::unique_ptr<DNN::FPDnnModelResource>, str_hash>
      dnn_models_;  // section -> quantised DNN model
};

}  // namespace DX_SR

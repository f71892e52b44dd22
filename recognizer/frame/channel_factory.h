#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "frontend/extractor_factory.h"
#include "recognizer/acoustic/i_models_factory.h"
#include "recognizer/decoding/decoder_config.h"
#include "recognizer/decoding/wfst_pair.h"
#include "recognizer/frame/channel.h"

namespace DX_SR {

/// The recogniser's engine object. Construction reads the engine configuration from
/// the resource directory and has the four loaders load everything it names; after
/// that it builds channels on demand. File names in the configuration are taken
/// relative to the resource directory; the working directory is never changed.
class ChannelFactory {
 public:
  /// The loaders a factory fills; each may be shared with other factories.
  struct Loaders {
    ExtractorFactory* extractors = nullptr;
    IModelsFactory* models = nullptr;
    WFSTPairFactory* pairs = nullptr;
    DecoderConfigFactory* configs = nullptr;
    /// The process-wide instances.
    static Loaders instances();
  };

  /// Loads "<directory>/<file_name>" into the process-wide loaders. `key` is the
  /// stream key of model and network files (0: read as they are).
  /// Throws, after a diagnostic line: std::runtime_error "get instance error" (a
  /// loader missing), "path too long" (directory or name of 4096 bytes or more),
  /// "init instance error!" (a loader returned non-zero; all four have run);
  /// qbl::conf_load_error / qbl::conf_not_find rethrown; a loader's own runtime error.
  ChannelFactory(const std::string& directory, const std::string& file_name, std::uint64_t key);
  /// The same over the given loaders (tests).
  ChannelFactory(const std::string& directory, const std::string& file_name, std::uint64_t key,
                 const Loaders& loaders);

  ChannelFactory(const ChannelFactory&) = delete;
  ChannelFactory& operator=(const ChannelFactory&) = delete;

  /// A new channel owned by the caller: a new pipeline, a new model object, a
  /// decodable over both and a decoder of `kind` over the named shared settings, with
  /// the channel's own speed flag. Null after a diagnostic line when a piece cannot be
  /// had or the decoder cannot be built; null without a line for an unknown kind.
  /// Never throws.
  std::unique_ptr<Channel> get_channel(const std::string& extractor, const std::string& model,
                                       const std::string& decoder_config, const std::string& kind, int device,
                                       bool speed_first) const;

  /// The model's raw data (false: unknown model, or the model has none to give).
  bool GetMagData(std::string& out, const std::string& model) const;
  /// Replaces the model's raw data (false: unknown model, or the model refused).
  bool UpdateMagData(const std::string& data, const std::string& model) const;

  const std::string& directory() const { return directory_; }

 private:
  std::string directory_;  // resource directory
  std::string file_name_;  // configuration file name within it
  Loaders loaders_;
};

}  // namespace DX_SR

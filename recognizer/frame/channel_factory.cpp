/*
 * Loads the engine configuration into four shared loaders and then assembles channels from what
 * they hold. A channel is built bottom up: extractor and models go into a decodable, the decoder
 * is made over that decodable, and a LiteChannel takes both. The factory keeps only pointers to
 * the loaders, so these must outlive it. Loading reports failure by throwing, while channel
 * building turns exceptions into a report and a null result.
 */
#include "recognizer/frame/channel_factory.h"

#include <exception>
#include <stdexcept>

#include "recognizer/acoustic/simple_decodable.h"
#include "recognizer/frame/decoder_maker.h"
#include "recognizer/frame/lite_channel.h"
#include "recognizer/frame/resource_config.h"
#include "recognizer/frame/sr_report.h"

namespace DX_SR {

namespace {

constexpr const char* kInc = "./inc/ChannelFactory";
constexpr const char* kSource = "src/ChannelFactory";

bool known_kind(const std::string& kind) {
  return kind == "Lite" || kind == "Lattice" || kind == "Trellis" || kind == "Gram" || kind == "Mix" ||
         kind == "CTC";
}

template <class Store>
std::unique_ptr<IDecoderable> new_decodable(std::unique_ptr<IModels> models, std::unique_ptr<IExtractor> extractor,
                                            bool vad, int score_threads) {
  // After the two release() calls nothing here deletes the models or the extractor any more; they
  // belong to the decodable.
  auto decodable = std::make_unique<SimpleDecodable<Store>>(models.release(), extractor.release());
  if (vad) decodable->SetVad();
  decodable->set_score_threads(score_threads);
  return decodable;
}

}  // namespace

ChannelFactory::Loaders ChannelFactory::Loaders::instances() {
  return Loaders{ExtractorFactory::get_instance(), IModelsFactory::get_instance(), WFSTPairFactory::get_instance(),
                 DecoderConfigFactory::get_instance()};
}

ChannelFactory::ChannelFactory(const std::string& directory, const std::string& file_name, std::uint64_t key)
    : ChannelFactory(directory, file_name, key, Loaders::instances()) {}

ChannelFactory::ChannelFactory(const std::string& directory, const std::string& file_name, std::uint64_t key,
                               const Loaders& loaders)
    : directory_(directory), file_name_(file_name), loaders_(loaders) {
  // Checked once here, because the later methods use the loader pointers without testing them.
  if (loaders_.extractors == nullptr || loaders_.models == nullptr || loaders_.pairs == nullptr ||
      loaders_.configs == nullptr) {
    SR_REPORT_AT(kInc, 34, " get instance error!");
    throw std::runtime_error("get instance error");
  }
  const int failed = load_engine_config(directory_, file_name_, kInc, 50, 53, [this, key](const ResourceConfig& config) {
    // Every loader runs, even after one has failed.
    int result = loaders_.extractors->load_resource(config);
    // The results are merged with a bitwise or, which does not short-circuit: returns of 0, 1, 0,
    // 0 give 1 and still run all four. An exception does end the sequence and leaves the
    // constructor.
    result |= loaders_.models->load_resource(config, key);
    result |= loaders_.pairs->load_resource(config, key);
    // Must stay last, since the decoder settings are loaded against the network sets that the line
    // above has just registered.
    result |= loaders_.configs->load_resource(config, *loaders_.pairs);
    return result;
  });
  if (failed != 0) {
    SR_REPORT_AT(kInc, 57, " init instance error!");
    throw std::runtime_error("init instance error!");
  }
}

std::unique_ptr<Channel> ChannelFactory::get_channel(const std::string& extractor, const std::string& model,
                                                     const std::string& decoder_config, const std::string& kind,
                                                     int device, bool speed_first) const {
  try {
    std::unique_ptr<IExtractor> pipeline = loaders_.extractors->get_extractor(extractor, true);
    if (!pipeline) {
      SR_REPORT_AT(kSource, 18, "new extractor error");
      return nullptr;
    }
    std::unique_ptr<IModels> models = loaders_.models->get_models(model, device);
    if (!models) {
      SR_REPORT_AT(kSource, 25, "new models error");
      return nullptr;
    }
    DecoderConfigFactory::Decoder_config* config = loaders_.configs->get_config(decoder_config);
    if (config == nullptr) {
      SR_REPORT_AT(kSource, 32, "new config error");
      return nullptr;
    }
    // Tested before any decodable is built, so an unknown kind ends quietly, while a known kind
    // that make_decoder cannot make is reported below.
    if (!known_kind(kind)) return nullptr;
    const int threads = loaders_.models->score_threads(model);
    // A mix decoder runs several grammar decoders over this one decodable, so it gets the store
    // that allows parallel readers; the other kinds have a single decoder reading it.
    std::unique_ptr<IDecoderable> decodable =
        kind == "Mix"
            ? new_decodable<SyncObservationStream>(std::move(models), std::move(pipeline), config->need_vad, threads)
            : new_decodable<ObservationStream>(std::move(models), std::move(pipeline), config->need_vad, threads);
    // The decoder receives a plain pointer to the decodable, so the decodable has to live as long
    // as the decoder; both move into the same channel. A refusal of the settings arrives as an
    // exception, for example when network set 0 is absent, and is handled below.
    std::unique_ptr<IDecoder> decoder = make_decoder(kind, *config, decodable.get(), speed_first);
    if (!decoder) {
      SR_REPORT(kSource, "no %s decoder in this build", kind.c_str());
      return nullptr;
    }
    return std::make_unique<LiteChannel>(std::move(decodable), std::move(decoder));
  } catch (const std::exception& e) {
    SR_REPORT(kSource, "new channel error:%s", e.what());
  } catch (...) {
    SR_REPORT(kSource, "new channel error");
  }
  return nullptr;
}

// Non-zero from the model means success here, the reverse of the loaders' convention. The model
// object is obtained for this one call and dropped on return.
bool ChannelFactory::GetMagData(std::string& out, const std::string& model) const {
  std::unique_ptr<IModels> models = loaders_.models->get_models(model, -1);
  return models != nullptr && models->GetMagData(out) != 0;
}

bool ChannelFactory::UpdateMagData(const std::string& data, const std::string& model) const {
  std::unique_ptr<IModels> models = loaders_.models->get_models(model, -1);
  return models != nullptr && models->UpdateMagData(data) != 0;
}

}  // namespace DX_SR

/*
 * The entry functions through which a host starts the engines, obtains handles and drives
 * recognition or feature extraction. A start builds an engine under the exclusive lock, while
 * creating handles and exchanging model data use an engine under the shared lock. A handle is a
 * raw pointer to a channel or an extractor that the caller owns, and calls on a handle take no
 * engine lock. What keeps a running channel's resources in place during a new start is therefore
 * the count of live channels, not the lock. Exceptions from engines and channels end here as a
 * status code or null.
 */
#include "recognizer/frame/dx_sr.h"

#include <exception>
#include <filesystem>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <system_error>
#include <vector>

#include "base/side_task.h"
#include "frontend/extractor.h"
#include "recognizer/acoustic/htk_flat_models.h"
#include "recognizer/acoustic/i_models_factory.h"
#include "recognizer/decoding/shared_tables.h"
#include "recognizer/frame/channel_factory.h"
#include "recognizer/frame/feat_factory.h"
#include "recognizer/frame/file_config.h"
#include "recognizer/frame/resource_config.h"
#include "recognizer/frame/sr_report.h"

namespace {

constexpr const char* kSource = "src/DX_SR";

// The engines. A start loads into the process-wide loaders and replaces an engine
// under the exclusive lock; calls that use one hold the shared lock.
struct Engines {
  std::shared_mutex lock;
  std::unique_ptr<DX_SR::ChannelFactory> channel_factory;
  std::unique_ptr<DX_SR::FeatFactory> feat_factory;
};

// A function-local static is built on first use, and the language makes that safe when several
// threads arrive at once.
Engines& engines() {
  static Engines e;
  return e;
}

// Runs `call` on the channel; `failure` for a null handle or an exception.
template <class Call>
int32_t on_channel(void* handle, int32_t failure, Call call) {
  // The failure value differs by entry point: 9 for adding audio and ending, 6 for results and
  // lattices, 10 for the rest. A status returned by the channel itself passes through unchanged.
  if (handle == nullptr) return failure;
  try {
    // The cast is valid because TSGetHandle turned a Channel pointer, not a pointer to a derived
    // class, into the opaque handle. A handle from TSGetFeatHandle points to an IExtractor and
    // must not come here.
    return call(*static_cast<DX_SR::Channel*>(handle));
  } catch (const std::exception& e) {
    SR_REPORT(kSource, "channel error:%s", e.what());
  } catch (...) {
    SR_REPORT(kSource, "channel error");
  }
  return failure;
}

// Builds an engine into `slot`; 0, or 11 with the slot unchanged.
template <class Factory, class Make>
int32_t start_engine(std::unique_ptr<Factory>& slot, int line, Make make) {
  try {
    std::unique_lock<std::shared_mutex> guard(engines().lock);
    // The old engine is destroyed only after make() has returned, so an exception leaves the slot
    // as it was. Both happen under the exclusive lock, when no shared holder can be using the old
    // engine.
    slot = make();
    return 0;
  } catch (const std::exception& e) {
    SR_REPORT_AT(kSource, line, "TSInit error:%s", e.what());
  } catch (...) {
    SR_REPORT_AT(kSource, line, "TSInit error:unknown error");
  }
  return 11;
}

// What the process-wide loaders held before a start, given back when the start fails.
struct LoadedSections {
  DX_SR::ExtractorFactory extractors;
  DX_SR::IModelsFactory models;
  DX_SR::WFSTPairFactory pairs;
  // Declared after pairs and so destroyed before them, because these settings were loaded against
  // those network sets.
  DX_SR::DecoderConfigFactory configs;

  // All four are exchanged together, since the decoder settings belong to the network sets loaded
  // with them; the sets keep their addresses through a swap. It must not throw, as it also runs
  // while a failed start is being handled.
  void swap_with(const DX_SR::ChannelFactory::Loaders& loaders) noexcept {
    loaders.extractors->swap(extractors);
    loaders.models->swap(models);
    loaders.pairs->swap(pairs);
    loaders.configs->swap(configs);
  }
};

}  // namespace

int32_t TSInit(const char* dir, const char* conf_file, uint64_t key) {
  if (dir == nullptr || conf_file == nullptr) {
    SR_REPORT_AT(kSource, 29, "TSInit error:no resource directory or configuration name");
    return 11;
  }
  // The exclusive lock held around this call keeps TSGetHandle out, so no new channel can come
  // from there between the live count test and the end of loading.
  return start_engine(engines().channel_factory, 29, [&] {
    // The loaders keep the first section loaded under a name, so a later start from
    // other resources would run on the earlier ones. While no channel refers to them
    // the new start loads into empty loaders; a failed one gets the earlier back.
    if (DX_SR::Channel::live_count() != 0) return std::make_unique<DX_SR::ChannelFactory>(dir, conf_file, key);
    const DX_SR::ChannelFactory::Loaders shared = DX_SR::ChannelFactory::Loaders::instances();
    LoadedSections earlier;
    // From here the shared loaders are empty and the earlier sections live in the local object.
    // The engine still in the slot points to the same loaders, which nobody can reach through it
    // while the lock is held.
    earlier.swap_with(shared);
    try {
      // On success the local object is destroyed on return, and the earlier sections go with it.
      return std::make_unique<DX_SR::ChannelFactory>(dir, conf_file, key);
    } catch (...) {
      // The second swap restores the earlier sections and moves whatever the failed start had
      // loaded into the local object, which then discards it.
      earlier.swap_with(shared);
      throw;
    }
  });
}

namespace {

// A file the read-ahead may open: a regular file (anything else is refused, and
// reported, by the real read).
bool preloadable(const std::string& path) {
  // The overload taking an error code does not throw; a path that cannot be examined simply counts
  // as not a regular file.
  std::error_code error;
  return !path.empty() && std::filesystem::is_regular_file(path, error);
}

// A GMM set read ahead and a model over it that keeps the set's scoring arrays built
// (the model goes first: it must not outlive its set).
struct PreloadedModels {
  std::shared_ptr<const DX_SR::GmmModelSet> set;
  std::unique_ptr<DX_SR::HTKFlatModels> model;
};

// What TSPreload reads of the "DX_SR\Models" sections, into `held`.
void preload_models(const DX_SR::ResourceConfig& config, std::vector<std::shared_ptr<const void>>& held) {
  const std::string empty;
  const std::string models = "DX_SR\\Models";
  for (const std::string& name : config.GetSubPath(models)) {
    const std::string base = models + "\\" + name + "\\";
    const std::string& hmm = config.getvalue(base + "hmm_file", empty);
    if (config.getvalue(base + "type", empty) != "gmm" || !preloadable(hmm)) continue;
    auto read = std::make_shared<PreloadedModels>();
    read->set = DX_SR::IModelsFactory::shared_gmm_set(hmm, true);
    // A hybrid set is refused, with a message, by the models themselves.
    if (read->set != nullptr && !read->set->hybridMode()) {
      read->model = std::make_unique<DX_SR::HTKFlatModels>();
      // A model that fails to initialise is dropped, but the set read for it is still held.
      if (read->model->init(*read->set) != 0) read->model.reset();
    }
    held.push_back(std::move(read));
  }
}

}  // namespace

// Reads model and dictionary files ahead of a start and returns one opaque pointer that keeps the
// results alive until the caller lets it go. It neither touches the engines nor takes their lock.
// Null means nothing is held; since no error is reported, the caller can go on to the real start,
// which reports its own.
std::shared_ptr<const void> TSPreload(const char* dir, const char* conf_file) {
  if (dir == nullptr || conf_file == nullptr) return nullptr;
  try {
    const std::string path = std::string(dir) + "/" + conf_file;
    if (!preloadable(path)) return nullptr;
    qbl::CFileConfig file;
    file.Init(path);
    const DX_SR::ResourceConfig config(file, dir);
    auto held = std::make_shared<std::vector<std::shared_ptr<const void>>>();
    // The models and the network sets share nothing: they are read at once.
    std::vector<std::shared_ptr<const void>> models;
    // The task fills its own vector while this thread fills the other, so neither needs a lock;
    // the configuration is only read by both. The vector is declared before the task and is thus
    // destroyed after it.
    base_tools::side_task beside([&config, &models] { preload_models(config, models); });
    const std::string empty;
    const std::string networks = "DX_SR\\WfstNetwork";
    for (const std::string& name : config.GetSubPath(networks)) {
      const std::string base = networks + "\\" + name + "\\";
      const std::string& dict = config.getvalue(base + "dict_file", empty);
      const std::string& tree = config.getvalue(base + "lexicon_tree", empty);
      // Without a usable dictionary the tree is skipped too, because the tree is requested
      // together with the dictionary it is read over.
      if (!preloadable(dict)) continue;
      held->push_back(DX_SR::shared_alphabet(dict));
      if (preloadable(tree)) held->push_back(DX_SR::shared_lexicon_tree(tree, dict));
    }
    // The models vector may be read only after this wait, as the task writes to it until then.
    beside.wait();
    held->insert(held->end(), models.begin(), models.end());
    // The conversion to a pointer to const void keeps the original deleter, so letting go of it
    // still destroys the vector and releases every held item.
    return held;
  } catch (...) {
    return nullptr;
  }
}

int32_t TSInitFeatExtra(const char* dir, const char* conf_file) {
  if (dir == nullptr || conf_file == nullptr) {
    SR_REPORT_AT(kSource, 40, "TSInit error:no resource directory or configuration name");
    return 11;
  }
  return start_engine(engines().feat_factory, 40, [&] { return std::make_unique<DX_SR::FeatFactory>(dir, conf_file); });
}

void* TSGetFeatHandle(const char* extractor, int& input_size, int& output_size) {
  if (extractor == nullptr) return nullptr;
  try {
    std::shared_lock<std::shared_mutex> guard(engines().lock);
    if (!engines().feat_factory) return nullptr;
    // The shared lock stays held until the pipeline is complete, so a concurrent start cannot
    // replace the factory halfway through.
    std::unique_ptr<DX_SR::IExtractor> pipeline = engines().feat_factory->get_channel(extractor);
    if (!pipeline) return nullptr;
    // The sizes are written only on this path; after a null return the caller's variables are
    // unchanged.
    input_size = pipeline->input_feature_size();
    output_size = pipeline->feature_size();
    return pipeline.release();
  } catch (...) {
    return nullptr;
  }
}

// On success the caller owns the channel and gives it back through TSReleaseHandle. Building under
// the shared lock means a start waits for it, and then sees the finished channel in the live
// count.
void* TSGetHandle(const char* extractor, const char* model, const char* decoder_config, const char* kind,
                  int device, bool speed_first) {
  if (extractor == nullptr || model == nullptr || decoder_config == nullptr || kind == nullptr) return nullptr;
  try {
    std::shared_lock<std::shared_mutex> guard(engines().lock);
    if (!engines().channel_factory) return nullptr;
    return engines()
        .channel_factory->get_channel(extractor, model, decoder_config, kind, device, speed_first)
        .release();
  } catch (...) {
    return nullptr;
  }
}

int32_t TSReleaseHandle(void*& handle) {
  if (handle == nullptr) return 10;
  // The factory hands channels out with new; the destructor never throws.
  delete static_cast<DX_SR::Channel*>(handle);
  // Clearing the caller's variable makes a second release through it return 10 instead of deleting
  // twice. Other copies of the handle are not cleared and must no longer be used.
  handle = nullptr;
  return 0;
}

int32_t TSGetParam(void* handle, PARAM_TYPE code, char* value, int& length) {
  return on_channel(handle, 10, [&](DX_SR::Channel& c) { return c.get_param(code, value, length); });
}

int32_t TSSetParam(void* handle, PARAM_TYPE code, const char* value, const int& length) {
  return on_channel(handle, 10, [&](DX_SR::Channel& c) { return c.set_param(code, value, length); });
}

int32_t TSSetAlphabet(void* handle, DX_SR::Alphabet* alphabet) {
  return on_channel(handle, 10, [&](DX_SR::Channel& c) { return c.set_alphabet(alphabet); });
}

int32_t TSBuildName(void* handle, const std::vector<std::string>& names, const std::string& pattern) {
  return on_channel(handle, 10, [&](DX_SR::Channel& c) { return c.build_name(names, pattern); });
}

int32_t TSAddChildNetFile(void* handle, std::string network_file, std::string pattern_names,
                          std::string alphabet_file) {
  return on_channel(handle, 10, [&](DX_SR::Channel& c) {
    return c.AddChildNetFile(network_file, pattern_names, alphabet_file);
  });
}

int32_t TSAddChildNet(void* handle, const std::string& network_text, const std::string& second_text,
                      const std::string& expand_words) {
  return on_channel(handle, 10,
                    [&](DX_SR::Channel& c) { return c.add_child_network(network_text, second_text, expand_words); });
}

int32_t TSRemoveChildNet(void* handle, const std::string& name) {
  return on_channel(handle, 10, [&](DX_SR::Channel& c) { return c.remove_child_network(name); });
}

int32_t TSAddMixedNetByPath(void* handle, const std::string& path, const float& weight) {
  return on_channel(handle, 10, [&](DX_SR::Channel& c) { return c.add_mixed_net_path(path, weight); });
}

int32_t TSAddMixedNetByBuffer(void* handle, const char* buffer, const int& length, const float& weight,
                              const std::string& path) {
  // A null buffer is accepted only with length 0 and then stands for an empty network text. A
  // negative length is refused before the conversion below, where -1 would become a huge unsigned
  // size.
  if (length < 0 || (length > 0 && buffer == nullptr)) return 10;
  return on_channel(handle, 10, [&](DX_SR::Channel& c) {
    const std::string bytes(buffer == nullptr ? "" : buffer, static_cast<std::size_t>(length));
    return c.add_mixed_net_buffer(bytes, weight, path);
  });
}

int32_t TSAddMixedNetByBuffer(void* handle, const std::string& buffer, const float& weight, const std::string& path) {
  return on_channel(handle, 10, [&](DX_SR::Channel& c) { return c.add_mixed_net_buffer(buffer, weight, path); });
}

int32_t TSSetMainBeam(void* handle, int beam) {
  return on_channel(handle, 10, [&](DX_SR::Channel& c) { return c.set_main_beam(beam); });
}

int32_t TSStart(void* handle, bool full_reset) {
  return on_channel(handle, 10, [&](DX_SR::Channel& c) { return c.start(full_reset); });
}

int32_t TSAddData(void* handle, char* data, int count) {
  return on_channel(handle, 9, [&](DX_SR::Channel& c) { return c.append_voice(data, count); });
}

int32_t TSDecode(void* handle, const int& frames) {
  return on_channel(handle, 10, [&](DX_SR::Channel& c) { return c.decode(frames); });
}

int32_t TSEnd(void* handle) {
  return on_channel(handle, 9, [&](DX_SR::Channel& c) { return c.end(); });
}

int32_t TSGetResult(void* handle, std::vector<SR_RESULT>& results, RESULT_TYPE kind) {
  return on_channel(handle, 6, [&](DX_SR::Channel& c) { return c.get_result(results, kind); });
}

int32_t TSGetLattice(void* handle, DX_SR::ILattice*& lattice) {
  // The channel receives the pointer by value, so it can fill the lattice object but cannot make
  // the caller's variable point elsewhere.
  return on_channel(handle, 6, [&](DX_SR::Channel& c) { return c.get_lattice(lattice); });
}

int32_t TSStartFeatExtra(void* feature_handle) {
  if (feature_handle == nullptr) return 10;
  try {
    // The handle must come from TSGetFeatHandle, which made it from an IExtractor pointer. Any
    // non-zero reset result is reported as 10.
    return static_cast<DX_SR::IExtractor*>(feature_handle)->reset() == 0 ? 0 : 10;
  } catch (...) {
    return 10;
  }
}

int32_t TSGetFeature(void* feature_handle, std::string input, std::string& output) {
  if (feature_handle == nullptr) return 10;
  try {
    // A null handle gives 10, while a failed or throwing extraction gives 9, so the caller can
    // tell the two apart.
    return static_cast<DX_SR::IExtractor*>(feature_handle)->extract(input, output) == 0 ? 0 : 9;
  } catch (...) {
    return 9;
  }
}

int32_t TSGetMagData(std::string& out, const char* model) {
  if (model == nullptr) return 13;
  try {
    std::shared_lock<std::shared_mutex> guard(engines().lock);
    if (!engines().channel_factory) return 13;
    // The data is collected in a local string and moved out only on success, so a failure leaves
    // the caller's string as it was.
    std::string data;
    if (!engines().channel_factory->GetMagData(data, model)) return 13;
    out = std::move(data);
    return 0;
  } catch (...) {
    return 13;
  }
}

// The shared lock only keeps the engine from being replaced during the update; it does not keep
// out other holders, such as channel creation or another update. An unknown model and a model that
// refuses the data both give 13.
int32_t TSUpdateMagData(const std::string& data, const char* model) {
  if (model == nullptr) return 13;
  try {
    std::shared_lock<std::shared_mutex> guard(engines().lock);
    if (!engines().channel_factory) return 13;
    return engines().channel_factory->UpdateMagData(data, model) ? 0 : 13;
  } catch (...) {
    return 13;
  }
}

void TSUnInit() {}

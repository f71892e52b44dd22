/*
 * Turns the model sections of the configuration into resources keyed by section name, then builds
 * a model object per channel over them. load_resource fills the tables and has to finish before
 * channels call get_models, which only looks names up. The two kinds of failure differ: a bad GMM
 * section is reported, turns the status to -1 and lets the loop go on, while a network section
 * that fails throws and ends the load, with the sections read before it still registered.
 */
#include "recognizer/acoustic/i_models_factory.h"

#include <charconv>
#include <cstdlib>
#include <fstream>
#include <stdexcept>

#include "recognizer/acoustic/dnn_model_resource.h"
#include "recognizer/acoustic/fix_point_dnn_model.h"
#include "recognizer/acoustic/htk_flat_models.h"
#include "recognizer/acoustic/lstm_dnn_model.h"
#include "recognizer/frame/file_config.h"
#include "recognizer/frame/sr_report.h"
#include "base/decimal.h"
#include "base/regular_file.h"
#include "base/shared_file_cache.h"

namespace DX_SR {

namespace {

constexpr const char* kSource = "src/IModelsFactory";
const std::string kRoot = "DX_SR\\Models";
constexpr int kMaxScoreThreads = 64;

}  // namespace

int IModelsFactory::_if_config::read_binary(const qbl::CConfig& config, const std::string& name) {
  const std::string& path = config[kRoot + "\\" + name + "\\hmm_file"];
  return GmmModelSet::read_binary(path);
}

IModelsFactory* IModelsFactory::get_instance() {
  // A function-local static is constructed once even when several threads make the first call; the
  // tables inside it have no lock of their own.
  static IModelsFactory instance;
  return &instance;
}

std::shared_ptr<const GmmModelSet> IModelsFactory::shared_gmm_set(const std::string& path, bool quiet) {
  return base_tools::shared_file_cache<GmmModelSet>::get(path, "jmbi", [quiet](const std::string& file) {
    auto set = std::make_unique<GmmModelSet>();
    set->set_quiet(quiet);
    if (set->read_binary(file) != 0) return std::unique_ptr<GmmModelSet>();
    // Quiet covers the read alone. Both switches are set here because the set is handed out as
    // const afterwards and its users cannot change it.
    set->set_quiet(false);
    // Every resource computes confidences.
    set->set_confidence_switch(1);
    return set;
  });
}

int IModelsFactory::load_resource(const qbl::CConfig& config, std::uint64_t key) {
  int status = 0;
  for (const std::string& name : config.GetSubPath(kRoot)) {
    const std::string base = kRoot + "\\" + name + "\\";
    // Mandatory but without effect: every resource computes confidences.
    (void)config[base + "calc_confidence"];
    const std::string& type = config[base + "type"];
    if (type == "gmm") {
      // Tested before score_threads is read, so a repeated name keeps its first thread count along
      // with its first set.
      if (gmm_sets_.count(name) != 0) continue;
      static const std::string kAbsent;
      const std::string& text = config.getvalue(base + "score_threads", kAbsent);
      // Compares addresses, not text: getvalue hands back the default object itself when the key
      // is absent. A key that is present but empty therefore goes on to the parse below and is
      // refused.
      if (&text != &kAbsent) {
        int threads = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), threads);
        // The whole text must be one number in range: "8" passes, "8x" stops before the end, an
        // empty text gives a parse error, and "0" and "65" fall outside 1 to 64.
        if (error != std::errc() || end != text.data() + text.size() || threads < 1 || threads > kMaxScoreThreads) {
          SR_REPORT(kSource, "model %s: score_threads must be 1 to %d, not \"%s\"", name.c_str(), kMaxScoreThreads,
                    text.c_str());
          status = -1;
          continue;
        }
        score_threads_[name] = threads;
      }
      std::shared_ptr<const GmmModelSet> set = shared_gmm_set(config[base + "hmm_file"]);
      if (set == nullptr) {
        SR_REPORT(kSource, "model %s not loaded", name.c_str());
        status = -1;
        continue;
      }
      // Must run while `set` still holds the pointer, as the next emplace moves it away. A failed
      // init only leaves the warm model out.
      auto warm = std::make_unique<HTKFlatModels>();
      if (warm->init(*set) == 0) gmm_warm_.emplace(name, std::move(warm));
      gmm_sets_.emplace(name, std::move(set));
    } else if (type == "dnn") {
      const std::string file = config[base + "dnn_file"];
      std::ifstream in = base_tools::ifstream_regular(file, std::ios::in | std::ios::binary);
      if (!in.is_open()) throw std::runtime_error(" file not found:" + file);
      const float scale = static_cast<float>(base_tools::read_double(config[base + "scale"].c_str()));
      // The duplicate test comes after the keys are read and the file is opened, so even a
      // repeated section throws when one of them is missing.
      if (dnn_models_.count(name) != 0) continue;
      DNN::DnnModelResource model;
      if (model.read_istream(in) != 0) throw std::runtime_error("read dnn model failed:" + file);
      // An empty string means the model can be scored; otherwise it holds the reason, which is
      // reported before the throw because the exception names just the file.
      const std::string why = DNN::FPDnnModelResource::check(model);
      if (!why.empty()) {
        SR_REPORT(kSource, "model %s: %s", name.c_str(), why.c_str());
        throw std::runtime_error("read dnn model failed:" + file);
      }
      // Scale and confidence switch have to be in place before the quantised resource is built
      // from this local model, which is gone at the end of the branch.
      model.scale = scale;
      model.calc_confidence = 1;
      dnn_models_.emplace(name, std::make_unique<DNN::FPDnnModelResource>(model));
    } else if (type == "lstm") {
      const std::string file = config[base + "dnn_file"];
      const std::string prior = config[base + "prior_bin"];
      const std::string side = config[base + "config_file"];
      const int jp_frame = std::atoi(config[base + "jp_frame"].c_str());
      const float scale = static_cast<float>(base_tools::read_double(config[base + "scale"].c_str()));
      if (lstm_models_.count(name) != 0) continue;
      auto model = std::make_unique<DNN::LSTMDnnModelResource>();
      // The model is registered only after both reads succeed, so a throw here or below frees it
      // and leaves no half-loaded entry under the name.
      if (model->loadModel(file, prior, jp_frame, key) != 0) throw std::runtime_error("read lstm model failed:" + file);
      // A model without its side file has no map and cannot be used: refuse it here.
      if (model->read_config(side) != 0) throw std::runtime_error("read lstm config failed:" + side);
      model->scale = scale;
      model->calc_confidence = 1;
      lstm_models_.emplace(name, std::move(model));
    }
  }
  return status;
}

int IModelsFactory::score_threads(const std::string& name) const {
  const auto it = score_threads_.find(name);
  return it == score_threads_.end() ? 1 : it->second;
}

// This lookup and the two below return borrowed pointers: the tables keep ownership, and an
// unknown name gives null.
const GmmModelSet* IModelsFactory::gmm_set(const std::string& name) const {
  const auto it = gmm_sets_.find(name);
  return it == gmm_sets_.end() ? nullptr : it->second.get();
}

DNN::LSTMDnnModelResource* IModelsFactory::lstm_resource(const std::string& name) const {
  const auto it = lstm_models_.find(name);
  return it == lstm_models_.end() ? nullptr : it->second.get();
}

DNN::FPDnnModelResource* IModelsFactory::dnn_resource(const std::string& name) const {
  const auto it = dnn_models_.find(name);
  return it == dnn_models_.end() ? nullptr : it->second.get();
}

std::unique_ptr<IModels> IModelsFactory::get_models(const std::string& name, int32_t device) const {
  // The tables are tried in a fixed order, GMM, LSTM, then DNN, so a name present in more than one
  // resolves to the first. Only the LSTM model receives `device`.
  const GmmModelSet* set = gmm_set(name);
  if (set == nullptr) {
    DNN::LSTMDnnModelResource* lstm = lstm_resource(name);
    if (lstm != nullptr) return std::make_unique<DNN::LSTMDnnModel>(lstm, device);
    DNN::FPDnnModelResource* dnn = dnn_resource(name);
    if (dnn == nullptr) return nullptr;
    return std::make_unique<DNN::FixPointDnnModel>(dnn);
  }
  auto model = std::make_unique<HTKFlatModels>();
  if (model->init(*set) != 0) return nullptr;
  return model;
}

}  // namespace DX_SR

/*
 * Turns extractor sections of the engine configuration into settings records and builds feature
 * pipelines from them. Loading reads each new section's keys, then the normalisation and HLDA
 * files it needs, and registers the record only when all of that succeeded. Building looks a
 * record up by name and assembles its stages, pairing two pipelines when an offline section asks
 * for an early first pass. Failures take two routes: a status of -1 skips one section, while an
 * exception leaves the whole load.
 */
#include "frontend/extractor_factory.h"

#include <bit>
#include <cfloat>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <vector>

#include "frontend/feat_file_extractor.h"
#include "frontend/hlda.h"
#include "frontend/online_cms.h"
#include "frontend/pipeline_builder.h"
#include "frontend/two_pass_extractor.h"
#include "recognizer/frame/file_config.h"
#include "recognizer/frame/sr_report.h"
#include "base/decimal.h"
#include "base/regular_file.h"

namespace DX_SR {

namespace {

// The files are read straight into integers and floating-point arrays without swapping bytes, so a
// big-endian build has to stop here.
static_assert(std::endian::native == std::endian::little, "the CMS and HLDA files are read as little-endian");

constexpr const char* kSource = "src/ExtractorFactory";
const std::string kRoot = "DX_SR\\Extractor";
// An HLDA matrix larger than this is a damaged section, not a projection.
constexpr std::int64_t kMaxHldaValues = std::int64_t{1} << 22;

// Text that does not start with a number gives 0 and raises no error, so the conf_not_find
// handlers below react to missing keys, not to malformed values.
int32_t to_int(const std::string& text) { return std::atoi(text.c_str()); }
float to_float(const std::string& text) {
    return static_cast<float>(base_tools::read_double(text.c_str()));
}

// The configuration's EXIT cases: the line that scripts look for, then an error the
// engine start turns into its failure status instead of ending the process.
[[noreturn]] void fail_start(int line, const std::string& condition, const std::string& path) {
  std::fprintf(stderr, "EXIT %s:%d: %s\n", kSource, line, condition.c_str());
  throw std::runtime_error(condition + " in " + path);
}

// The byte count decides the result, so a file that ends early gives false even though part of the
// buffer was filled.
bool read_exact(std::istream& in, void* out, std::size_t bytes) {
  in.read(static_cast<char*>(out), static_cast<std::streamsize>(bytes));
  return static_cast<std::size_t>(in.gcount()) == bytes;
}

}  // namespace

// Keys are read before files because the file checks compare against the dimensions and modes the
// keys set. An early return leaves the record partly filled, which is why load_resource drops it.
int ExtractorFactory::_ef_config::read_config(const qbl::CConfig& config, const std::string& name) {
  const std::string base = kRoot + "\\" + name + "\\";
  cms_path = config[base + "cms_path"];
  hlda_path = config[base + "hlda_path"];

  try {
    which_remover = to_int(config[base + "which_remover"]);
  } catch (const qbl::conf_not_find&) {
    which_remover = 2;
  }
  if (which_remover < 0 || which_remover > 2) SR_REPORT(kSource, "ERROR: invalid which_remover: %d", which_remover);

  // One handler serves the whole group: the first missing key ends the read, and the keys after it
  // are not looked up.
  try {
    is_off_line = to_int(config[base + "is_off_line"]);
    frame_rate = to_int(config[base + "frame_rate"]);
    src_samp_rate = to_int(config[base + "src_samp_rate"]);
    compress_fact = to_float(config[base + "compress_fact"]);
    num_cep_coef = to_int(config[base + "num_cep_coef"]);
    num_hlda_dim = to_int(config[base + "num_hlda_dim"]);
    num_plp_dim = to_int(config[base + "num_plp_dim"]);
    cep_lifter = to_int(config[base + "cep_lifter"]);
    only_fbank = to_int(config[base + "only_fbank"]);
    max_order = to_int(config[base + "max_order"]);
    num_chans = to_int(config[base + "num_chans"]);
    pre_emphasis = to_float(config[base + "pre_emphasis"]);
    use_ham = to_int(config[base + "use_ham"]);
    lpc_order = to_int(config[base + "lpc_order"]);
    cep_scale = to_float(config[base + "cep_scale"]);
    voice_frame_size = to_int(config[base + "voice_frame_size"]);
    low_fbank_freq = to_float(config[base + "low_fbank_freq"]);
    hi_fbank_freq = to_float(config[base + "hi_fbank_freq"]);
    use_power = to_int(config[base + "use_power"]);
    double_fft = to_int(config[base + "double_fft"]);
    warp_freq = to_float(config[base + "warp_freq"]);
    warp_lower_cut_off = to_float(config[base + "warp_lower_cut_off"]);
    warp_upper_cut_off = to_float(config[base + "warp_upper_cut_off"]);
  } catch (const qbl::conf_not_find& e) {
    SR_REPORT(kSource, "ERROR: %s", e.what());
    return -1;
  }

  // Required and optional keys are mixed here. An optional key has its own inner handler that
  // supplies a default; a required one falls through to the outer handler and rejects the section.
  try {
    try {
      // The two keys stand or fall together. If is_half_online is 1 but cms_win is missing, both
      // become 0, and a section that is not offline then needs the CMS file below.
      is_half_online = to_int(config[base + "is_half_online"]);
      cms_win = to_int(config[base + "cms_win"]);
    } catch (const qbl::conf_not_find& e) {
      SR_REPORT(kSource, "WARNING: half online did not set %s", e.what());
      // Without its window the half-online stage cannot work: the section is not half-online.
      is_half_online = 0;
      cms_win = 0;
    }
    use_hlda = to_int(config[base + "use_hlda"]);
    cms_scale = to_float(config[base + "cms_scale"]);
    ham_win_size = to_int(config[base + "ham_win_size"]);
    try {
      pitch = to_int(config[base + "pitch"]);
    } catch (const qbl::conf_not_find&) {
      pitch = 0;
    }
    try {
      need_erase_di = to_int(config[base + "need_erase_di"]);
    } catch (const qbl::conf_not_find&) {
      need_erase_di = 0;
    }
    try {
      cms_tail_margin = to_int(config[base + "cms_tail_margin"]);
    } catch (const qbl::conf_not_find&) {
      cms_tail_margin = -1;
    }
    try {
      energy_floor = to_float(config[base + "energy_floor"]);
    } catch (const qbl::conf_not_find&) {
      energy_floor = -FLT_MAX;
    }
    try {
      first_pass_cms_win = to_int(config[base + "first_pass_cms_win"]);
    } catch (const qbl::conf_not_find&) {
      first_pass_cms_win = 0;
    }
    try {
      first_pass_cms_min = to_int(config[base + "first_pass_cms_min"]);
    } catch (const qbl::conf_not_find&) {
      first_pass_cms_min = 0;
    }
    // Zero is valid for both and means the feature is off or has no minimum; only negative values
    // are refused.
    if (first_pass_cms_win < 0 || first_pass_cms_min < 0) {
      SR_REPORT(kSource, "ERROR: invalid first_pass_cms_win %d or first_pass_cms_min %d", first_pass_cms_win,
                first_pass_cms_min);
      return -1;
    }
  } catch (const qbl::conf_not_find& e) {
    SR_REPORT(kSource, "WARNING: %s", e.what());
    return -1;
  }

  cms_data.clear();
  // Stored statistics are loaded only for a section that is neither offline nor half-online;
  // otherwise cms_path is not opened and cms_data stays empty.
  if (is_off_line == 0 && is_half_online == 0) {
    std::ifstream in = base_tools::ifstream_regular(cms_path, std::ios::in | std::ios::binary);
    if (!in.is_open()) {
      SR_REPORT(kSource, "can not open cms file:%s", cms_path.c_str());
      return -1;
    }
    // The header is two 16-bit values, the first being the dimension, and the floats follow
    // directly. For 39 dimensions the read covers 4 + 2 * 39 * 4 = 316 bytes.
    std::uint16_t header[2] = {0, 0};
    if (!read_exact(in, header, sizeof header)) {
      SR_REPORT(kSource, "cms file too short:%s", cms_path.c_str());
      return -1;
    }
    if (static_cast<int32_t>(header[0]) != num_plp_dim) fail_start(__LINE__, "h == num_plp_dim", cms_path);
    std::vector<float> data(2 * static_cast<std::size_t>(header[0]));
    if (!read_exact(in, data.data(), data.size() * sizeof(float))) {
      SR_REPORT(kSource, "cms file too short:%s", cms_path.c_str());
      return -1;
    }
    if (!DX_SR::FeatExtractors::cms_values_usable(data, header[0])) {
      SR_REPORT(kSource, "cms file holds a value that is not finite or a negative variance:%s", cms_path.c_str());
      return -1;
    }
    // The array is handed over only after every check, so a rejected file leaves cms_data empty.
    cms_data = std::move(data);
  }

  hlda_data.clear();
  if (use_hlda != 0) {
    std::ifstream in = base_tools::ifstream_regular(hlda_path, std::ios::in | std::ios::binary);
    if (!in.is_open()) fail_start(__LINE__, "f_hlda_file != NULL", hlda_path);
    // The header holds the input dimension first and the projected dimension second, both 32-bit.
    // A 52 to 39 projection is followed by 2028 doubles, or 16224 bytes.
    std::int32_t dims[2] = {0, 0};
    if (!read_exact(in, dims, sizeof dims)) fail_start(__LINE__, "hlda file too short", hlda_path);
    if (dims[0] != num_plp_dim) fail_start(__LINE__, "h == num_plp_dim", hlda_path);
    if (dims[1] != num_hlda_dim) fail_start(__LINE__, "v == num_hlda_dim", hlda_path);
    // Widening before the multiplication keeps the product of two 32-bit dimensions from
    // overflowing.
    const std::int64_t values = std::int64_t{dims[0]} * dims[1];
    // Matching the section is not enough, since both could say 0 or a negative number. The test
    // comes before the allocation, which it limits to 4194304 doubles.
    if (dims[0] <= 0 || dims[1] <= 0 || values > kMaxHldaValues)
      fail_start(__LINE__, "hlda dimensions out of range", hlda_path);
    std::vector<double> matrix(static_cast<std::size_t>(values));
    if (!read_exact(in, matrix.data(), matrix.size() * sizeof(double)))
      fail_start(__LINE__, "hlda file too short", hlda_path);
    if (!DX_SR::FeatExtractors::hlda_values_usable(matrix))
      fail_start(__LINE__, "hlda file holds a value that is not finite", hlda_path);
    hlda_data = std::move(matrix);
  }
  return 0;
}

ExtractorFactory* ExtractorFactory::get_instance() {
  // Initialisation of a function-local static is thread-safe, and the object belongs to the
  // process, so callers must not delete the pointer.
  static ExtractorFactory instance;
  return &instance;
}

int ExtractorFactory::load_resource(const qbl::CConfig& config) {
  int status = 0;
  for (const std::string& name : config.GetSubPath(kRoot)) {
    // Checking before reading means a repeated load does not open the files of a registered
    // section again, and pointers from get_config keep pointing at the same record.
    if (configs_.count(name) != 0) continue;
    auto record = std::make_unique<_ef_config>();
    if (record->read_config(config, name) != 0) {
      SR_REPORT(kSource, "extractor %s not loaded", name.c_str());
      status = -1;
      continue;
    }
    configs_.emplace(name, std::move(record));
  }
  return status;
}

// The factory keeps ownership. Records sit behind unique_ptr, so the pointer stays valid when the
// map grows.
const ExtractorFactory::_ef_config* ExtractorFactory::get_config(const std::string& name) const {
  const auto it = configs_.find(name);
  return it == configs_.end() ? nullptr : it->second.get();
}

std::unique_ptr<IExtractor> ExtractorFactory::get_extractor(const std::string& name, bool early_first_pass) const {
  const _ef_config* record = get_config(name);
  if (record == nullptr) return nullptr;
  if (name == "FeatFile") return std::make_unique<FeatFileExtractor>(*record);
  std::string error;
  std::unique_ptr<IExtractor> pipeline = new_extractor(*record, &error);
  // A second pipeline is built only for a purely offline section with a positive first-pass
  // window; otherwise the single pipeline is returned as it is.
  if (pipeline && early_first_pass && record->is_off_line != 0 && record->is_half_online == 0 &&
      record->first_pass_cms_win > 0) {
    // Works on a copy because the registered record is shared. The copy differs only in
    // normalisation: half-online, with the first-pass window as its look-ahead and the first-pass
    // minimum as its start condition.
    ExtractorConfig early = *record;
    early.is_off_line = 0;
    early.is_half_online = 1;
    early.cms_win = record->first_pass_cms_win;
    early.half_online_min_frames = record->first_pass_cms_min;
    std::unique_ptr<IExtractor> first = new_extractor(early, &error);
    try {
      // If the early pipeline cannot be built, the result is null instead of the offline pipeline
      // alone, and the reason is reported below.
      pipeline = first ? std::make_unique<FeatExtractors::TwoPassExtractor>(std::move(first), std::move(pipeline))
                       : nullptr;
    } catch (const std::invalid_argument& e) {
      error = e.what();
      pipeline = nullptr;
    }
  }
  if (!pipeline) SR_REPORT(kSource, "extractor %s: %s", name.c_str(), error.c_str());
  return pipeline;
}

std::unique_ptr<IExtractor> new_extractor(const ExtractorConfig& config, std::string* error) {
  // Any name but "FeatFile" builds the full pipeline.
  return FeatExtractors::build_feature_pipeline(config, std::string(), error);
}

}  // namespace DX_SR

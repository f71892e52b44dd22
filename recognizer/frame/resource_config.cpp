/*
 * Wraps a loaded configuration so that loaders see file names already joined to the resource
 * directory. The constructor walks the sections under each root in file_keys and collect stores
 * the results twice, by full key name and by section, so single lookups and GetPairs agree.
 * Lookups try these stores first and fall back to the wrapped configuration, which is never
 * changed. load_engine_config ties it together: it reads the file, wraps it and runs the caller's
 * load function.
 */
#include "recognizer/frame/resource_config.h"

#include <set>
#include <stdexcept>

#include "recognizer/frame/sr_report.h"

namespace DX_SR {

namespace {

// File-name keys per loader section; the values of all other keys are not names.
const std::map<std::string, std::set<std::string>>& file_keys() {
  static const std::map<std::string, std::set<std::string>> keys = {
      {"DX_SR\\Extractor", {"cms_path", "hlda_path"}},
      {"DX_SR\\Models", {"hmm_file", "dnn_file", "prior_bin", "config_file"}},
      {"DX_SR\\WfstNetwork",
       {"bin_file", "dict_file", "lexicon_tree", "big_lm", "gram_wfst", "reverse_gram_wfst", "mixed_gram_wfst",
        "child_bin_file"}},
      {"DX_SR\\WfstDecoder",
       {"time_word_path", "word_change_path", "word_no_change_path", "dict_path", "tied_list", "vad_conf_path"}},
  };
  return keys;
}

// The section path and key of a full key name, split as the configuration splits it.
std::pair<std::string, std::string> split_name(const std::string& name) {
  const std::size_t at = name.rfind('\\');
  if (at == std::string::npos || at == 0) return {std::string(), name.empty() ? name : name.substr(1)};
  return {name.substr(0, at), name.substr(at + 1)};
}

}  // namespace

std::string resolve_resource_path(const std::string& directory, const std::string& name) {
  if (name.empty() || name[0] == '/' || directory.empty()) return name;
  return directory.back() == '/' ? directory + name : directory + "/" + name;
}

bool ResourceConfig::is_file_key(const std::string& section_path, const std::string& key) {
  // A loader's record is one level below its root: "DX_SR\Models\m1".
  const std::size_t at = section_path.rfind('\\');
  // A root itself, such as "DX_SR\Models", is cut to "DX_SR", which is not in the table, so keys
  // placed directly in a root are not file names.
  if (at == std::string::npos) return false;
  const auto it = file_keys().find(section_path.substr(0, at));
  return it != file_keys().end() && it->second.count(key) != 0;
}

ResourceConfig::ResourceConfig(const qbl::CConfig& config, const std::string& directory) : config_(config) {
  for (const auto& [root, keys] : file_keys()) {
    (void)keys;
    for (const std::string& section : config_.GetSubPath(root)) collect(root + "\\" + section, directory);
  }
}

void ResourceConfig::collect(const std::string& path, const std::string& directory) {
  if (pairs_.count(path) != 0) return;
  // A copy, so resolving the names below leaves the wrapped configuration as written.
  qbl::pair_map pairs = config_.GetPairs(path);
  for (auto& [key, value] : pairs) {
    if (!is_file_key(path, key)) continue;
    value = resolve_resource_path(directory, value);
    // Empty file names are stored too, so getvalue returns the empty text for them and not the
    // caller's default.
    resolved_[path + "\\" + key] = value;
  }
  pairs_.emplace(path, std::move(pairs));
}

const std::string* ResourceConfig::resolved(const std::string& name) const {
  const auto [path, key] = split_name(name);
  const auto it = resolved_.find(path + "\\" + key);
  return it == resolved_.end() ? nullptr : &it->second;
}

const std::string& ResourceConfig::operator[](const std::string& name) const {
  // The reference points into resolved_, which is filled only during construction, so it stays
  // valid as long as this object.
  if (const std::string* value = resolved(name)) return *value;
  return config_[name];
}

const std::string& ResourceConfig::getvalue(const std::string& name, const std::string& def) const {
  if (const std::string* value = resolved(name)) return *value;
  return config_.getvalue(name, def);
}

const qbl::pair_map& ResourceConfig::GetPairs(const std::string& path) const {
  const auto it = pairs_.find(path);
  return it == pairs_.end() ? config_.GetPairs(path) : it->second;
}

const qbl::string_list& ResourceConfig::GetDomains(const std::string& path) const { return config_.GetDomains(path); }

const qbl::string_list& ResourceConfig::GetSubPath(const std::string& path) const { return config_.GetSubPath(path); }

int load_engine_config(const std::string& directory, const std::string& file_name, const char* source,
                       int load_line, int find_line, const std::function<int(const ResourceConfig&)>& load) {
  // The longest directory, file name or joined path accepted (the engine's path buffers).
  constexpr std::size_t kMaxPath = 4095;
  const std::string path = directory + "/" + file_name;
  // The separator counts: a directory of 4000 characters and a name of 95 join to 4096 and are
  // refused before any file is opened.
  if (directory.size() > kMaxPath || file_name.size() > kMaxPath || path.size() > kMaxPath) {
    SR_REPORT(source, " path too long!");
    throw std::runtime_error("path too long");
  }
  try {
    qbl::CFileConfig file;
    file.Init(path);
    // The wrapper refers to file, and both end with this block, so load must copy what it wants to
    // keep. A missing key that load itself trips over also reaches the handlers below.
    return load(ResourceConfig(file, directory));
  } catch (const qbl::conf_load_error& e) {
    SR_REPORT_AT(source, load_line, "%s", e.what());
    throw;
  } catch (const qbl::conf_not_find& e) {
    SR_REPORT_AT(source, find_line, "%s", e.what());
    throw;
  }
}

}  // namespace DX_SR

#pragma once

#include <functional>
#include <map>
#include <string>
#include <utility>

#include "recognizer/frame/file_config.h"

namespace DX_SR {

/// The engine configuration as the loaders see it: the values of the file-name keys of
/// the four loader sections ("DX_SR\Extractor", "DX_SR\Models", "DX_SR\WfstNetwork",
/// "DX_SR\WfstDecoder") are taken relative to the resource directory unless they are
/// absolute; every other value, and an empty file name (no file), is as written. The
/// engine never changes the process working directory to find its files.
class ResourceConfig : public qbl::CConfig {
 public:
  /// `config` must be loaded and outlive this object; `directory` is the resource
  /// directory (relative to the working directory when not absolute).
  ResourceConfig(const qbl::CConfig& config, const std::string& directory);

  /// File-name keys of a loader section (for documentation and tests).
  static bool is_file_key(const std::string& section_path, const std::string& key);

  /// Does nothing: the wrapped configuration is loaded already.
  void Load() override {}
  const std::string& operator[](const std::string& name) const override;
  const std::string& getvalue(const std::string& name, const std::string& def) const override;
  const qbl::pair_map& GetPairs(const std::string& path) const override;
  const qbl::string_list& GetDomains(const std::string& path) const override;
  const qbl::string_list& GetSubPath(const std::string& path) const override;

 private:
  void collect(const std::string& path, const std::string& directory);
  const std::string* resolved(const std::string& name) const;

  const qbl::CConfig& config_;
  std::map<std::string, std::string> resolved_;      // full key name -> resolved file name
  std::map<std::string, qbl::pair_map> pairs_;       // section path -> pairs with resolved names
};

/// `directory` + "/" + `name` for a relative non-empty name; `name` otherwise.
std::string resolve_resource_path(const std::string& directory, const std::string& name);

/// Engine start of a factory: joins directory and file name (over 4095 bytes each or
/// joined: " path too long!" and std::runtime_error "path too long"), reads that
/// configuration and hands it, resolved against the directory, to `load`. A file that
/// cannot be read and a missing key are reported at `load_line` / `find_line` of the
/// factory's header `source` and rethrown. Returns what `load` returns.
int load_engine_config(const std::string& directory, const std::string& file_name, const char* source,
                       int load_line, int find_line, const std::function<int(const ResourceConfig&)>& load);

}  // namespace DX_SR

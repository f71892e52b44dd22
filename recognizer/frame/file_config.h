#pragma once

// The recogniser's configuration file: nested "<name>" ... "</name>" sections holding
// "key value" pairs (split at the first blank, tab or '='), single keys, '#' comments,
// escapes and "#include" lines in the main file.
//
// A full key name is the section path joined with '\\', then '\\' and the key
// ("DX_SR\\Models\\m1\\hmm_file"); a key outside every section is "\\key".
//
// Escapes are replaced kind by kind over the whole line (\r, \n, \t, \#, then \\),
// as existing configuration files expect: "root\\\\new" therefore reads as "root",
// '\\', LF, "ew", and an escaped trailing tab is trimmed away.
//
// Include names that are relative are taken from the directory of the main file,
// never from the process working directory.
//
// Only regular files are read (a FIFO or a device fails with "not a regular file: "),
// each at most 8 MiB ("file too large: ") with lines of at most 64 KiB ("line too
// long in "), and one load at most 64 MiB over all its files, each counted as at
// least 4 KiB ("configuration too large at "), so a hostile include cannot hang the
// engine start or exhaust memory.

#include <cstdint>
#include <list>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace qbl {

/// Any problem while reading a configuration file.
class conf_load_error : public std::runtime_error {
 public:
  explicit conf_load_error(const std::string& what) : std::runtime_error(what) {}
};

/// A mandatory key that is not in the configuration.
class conf_not_find : public std::runtime_error {
 public:
  explicit conf_not_find(const std::string& what) : std::runtime_error(what) {}
};

using pair_map = std::map<std::string, std::string>;
using string_list = std::list<std::string>;

/// Abstract configuration source.
class CConfig {
 public:
  virtual ~CConfig() = default;
  virtual void Load() = 0;
  virtual const std::string& operator[](const std::string& name) const = 0;
  virtual const std::string& getvalue(const std::string& name, const std::string& def) const = 0;
  virtual const pair_map& GetPairs(const std::string& path) const = 0;
  virtual const string_list& GetDomains(const std::string& path) const = 0;
  virtual const string_list& GetSubPath(const std::string& path) const = 0;
};

class CFileConfig : public CConfig {
 public:
  CFileConfig() = default;

  /// Stores the file name and loads it. Throws conf_load_error.
  void Init(const std::string& file_name);

  /// Reads the stored file (included files first, then the main file); a later value
  /// replaces an earlier one. Throws conf_load_error; the maps keep what was read.
  void Load() override;

  /// Mandatory look-up; throws conf_not_find.
  const std::string& operator[](const std::string& name) const override;

  /// Optional look-up: the stored value, or def itself (which must outlive the result).
  const std::string& getvalue(const std::string& name, const std::string& def) const override;

  /// Key-to-value map of a section path (empty map when absent).
  const pair_map& GetPairs(const std::string& path) const override;
  /// Cleaned entry lines of a section path in file order.
  const string_list& GetDomains(const std::string& path) const override;
  /// Child section names of a section path in file order ("" lists the top level).
  const string_list& GetSubPath(const std::string& path) const override;

 private:
  void read_file(const std::string& file_name, std::uint64_t& budget);
  void parse_lines(const std::vector<std::string>& lines);
  bool find(const std::string& name, const std::string*& value) const;

  std::string file_name_;                          // main configuration file
  std::map<std::string, pair_map> pairs_;          // section path -> key -> value
  std::map<std::string, string_list> sub_paths_;   // section path -> child section names
  std::map<std::string, string_list> domains_;     // section path -> cleaned entry lines
  pair_map empty_pairs_;                           // returned for unknown paths
  string_list empty_list_;                         // returned for unknown paths
};

}  // namespace qbl

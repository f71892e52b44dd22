/*
 * Reads a main configuration file and the files it includes into maps keyed by section path, then
 * answers look-ups from those maps. Load fetches the main file's lines, parses the included files
 * in the order they are named and parses the main file last, so its values win. Each file goes
 * through read_lines, which draws on one byte budget per load, and then parse_lines, which cleans
 * the lines and tracks the open sections. Look-ups return references to stored entries, so a later
 * Load can invalidate what callers still hold.
 */
#include "recognizer/frame/file_config.h"
#include "base/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <vector>

namespace qbl {
namespace {

const char kLoad[] = "CFileConfig::Load: ";

// Configuration files are a few kilobytes; these bounds only stop a device, a pipe
// or a runaway include list from hanging the load or exhausting memory.
constexpr std::uint64_t kMaxFileBytes = 8u << 20;
constexpr std::size_t kMaxLineBytes = 64u << 10;
constexpr std::uint64_t kMaxLoadBytes = 64u << 20;  // all files of one load together
// The minimum charge also bounds the number of files: 64 MiB at 4 KiB each allows 16384 in one
// load, even if they are all empty.
constexpr std::uint64_t kFileCost = 4096;           // least a file counts against it

// Closes the descriptor on every path out.
class fd_guard {
 public:
  explicit fd_guard(int fd) : fd_(fd) {}
  ~fd_guard() {
    if (fd_ >= 0) ::close(fd_);
  }
  // A copy would close the same descriptor a second time.
  fd_guard(const fd_guard&) = delete;
  fd_guard& operator=(const fd_guard&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// The lines of a regular file (a last line without a line end included). The file
// is opened without blocking and checked on the open descriptor, so a FIFO or a
// device named in its place is refused instead of read.
std::vector<std::string> read_lines(const std::string& name, std::uint64_t& budget) {
  // The name is tested before anything is opened; the fstat below repeats the test on the
  // descriptor, which still holds if the name is replaced in between.
  if (base_tools::not_regular_file(name)) throw conf_load_error(std::string(kLoad) + "not a regular file: " + name);
  // Without O_NONBLOCK, opening a FIFO would wait for a writer. O_NOCTTY keeps a terminal from
  // becoming the controlling one of the process.
  fd_guard fd(::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (fd.get() < 0) throw conf_load_error(std::string(kLoad) + "can not open " + name);
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) throw conf_load_error(std::string(kLoad) + "can not open " + name);
  if (!S_ISREG(st.st_mode)) throw conf_load_error(std::string(kLoad) + "not a regular file: " + name);
  const auto size = static_cast<std::uint64_t>(st.st_size);
  const std::uint64_t cost = size < kFileCost ? kFileCost : size;
  if (size > kMaxFileBytes) throw conf_load_error(std::string(kLoad) + "file too large: " + name);
  if (cost > budget) throw conf_load_error(std::string(kLoad) + "configuration too large at " + name);
  budget -= cost;

  // Read at most one byte past the size seen, so a file that grows is noticed.
  std::string bytes(static_cast<std::size_t>(size) + 1, '\0');
  std::size_t got = 0;
  // A read may deliver less than asked, so the loop runs until the buffer is full or the file
  // ends. A file that shrank meanwhile is accepted with the bytes it gave.
  while (got < bytes.size()) {
    const ssize_t n = ::read(fd.get(), &bytes[got], bytes.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw conf_load_error(std::string(kLoad) + "can not open " + name);
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  if (got > size) throw conf_load_error(std::string(kLoad) + "file too large: " + name);
  bytes.resize(got);

  std::vector<std::string> lines;
  std::size_t begin = 0;
  // The LF is not kept: "a\nb" and "a\nb\n" both give two lines, and an empty file gives none. A
  // CR before the LF stays in the line until strip_line cuts it.
  while (begin < bytes.size()) {
    std::size_t end = bytes.find('\n', begin);
    if (end == std::string::npos) end = bytes.size();
    if (end - begin > kMaxLineBytes) throw conf_load_error(std::string(kLoad) + "line too long in " + name);
    lines.emplace_back(bytes, begin, end - begin);
    begin = end + 1;
  }
  return lines;
}

std::string strip_line(const std::string& line) {
  const std::size_t b = line.find_first_not_of(" \t");
  if (b == std::string::npos) return std::string();
  const std::size_t e = line.find_last_not_of(" \t\r\n");
  // Reached by a line holding only a CR, which the search for the first character does not skip.
  if (e == std::string::npos || e < b) return std::string();
  return line.substr(b, e - b + 1);
}

void replace_all(std::string& s, const std::string& from, const std::string& to) {
  std::size_t p = 0;
  while ((p = s.find(from, p)) != std::string::npos) {
    s.replace(p, from.size(), to);
    // Continues behind the inserted text, so a replacement is not scanned again. The search text
    // must not be empty, or the loop would not end.
    p += to.size();
  }
}

std::string clean_line(const std::string& raw) {
  std::string line = strip_line(raw);
  if (!line.empty() && line[0] == '#') return std::string();
  for (std::size_t i = 0; i < line.size(); ++i) {
    // Of "a b#c" this keeps "a b", while "a b\#c" passes whole and becomes "a b#c" below. The cut
    // has to come before the replacements, since afterwards an escaped hash would look like the
    // start of a comment.
    if (line[i] == '#' && (i == 0 || line[i - 1] != '\\')) {
      line.resize(i);
      break;
    }
  }
  replace_all(line, "\\r", "\r");
  replace_all(line, "\\n", "\n");
  replace_all(line, "\\t", "\t");
  replace_all(line, "\\#", "#");
  replace_all(line, "\\\\", "\\");
  // Trims again because "key value # note" leaves a blank after the cut. Only blanks and tabs go,
  // so a CR or LF made from an escape survives at the end.
  const std::size_t e = line.find_last_not_of(" \t");
  line.resize(e == std::string::npos ? 0 : e + 1);
  return line;
}

// The entries "DX_SR" and "Models" give "DX_SR\Models"; a single empty entry gives the empty path
// of keys outside a section.
std::string join_path(const std::vector<std::string>& stack, std::size_t count) {
  std::string path;
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0) path += '\\';
    path += stack[i];
  }
  return path;
}

// Compares only the first eight characters, ignoring ASCII case, so a quote may follow directly
// without a blank.
bool is_include(const std::string& line) {
  static const char kInclude[] = "#include";
  if (line.size() < 8) return false;
  for (std::size_t i = 0; i < 8; ++i) {
    char c = line[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != kInclude[i]) return false;
  }
  return true;
}

// Keeps the final slash so that a name can be appended directly: "conf/sr.conf" gives "conf/".
std::string directory_of(const std::string& file) {
  const std::size_t p = file.find_last_of('/');
  return p == std::string::npos ? std::string() : file.substr(0, p + 1);
}

}  // namespace

void CFileConfig::Init(const std::string& file_name) {
  file_name_ = file_name;
  Load();
}

void CFileConfig::Load() {
  if (file_name_.empty()) throw conf_load_error(std::string(kLoad) + "filename is null");
  std::uint64_t budget = kMaxLoadBytes;
  // Read before the maps are cleared, so a main file that cannot be read leaves the earlier
  // contents in place.
  const std::vector<std::string> main_lines = read_lines(file_name_, budget);
  pairs_.clear();
  sub_paths_.clear();
  domains_.clear();

  const std::string base = directory_of(file_name_);
  for (const std::string& raw : main_lines) {
    const std::string line = strip_line(raw);
    // Works on stripped rather than cleaned lines, because clean_line empties a line that starts
    // with '#'. For the same reason parse_lines passes over include lines as comments, and an
    // include inside an included file is not followed.
    if (!is_include(line)) continue;
    const std::size_t first = line.find('"');
    const std::size_t last = line.rfind('"');
    // Refuses a missing quote, a single quote (last equals first) and an empty pair (last is first
    // + 1). The name is therefore not empty when its first character is tested below.
    if (first == std::string::npos || last <= first + 1) {
      throw conf_load_error(std::string(kLoad) + "include filename is null");
    }
    std::string name = line.substr(first + 1, last - first - 1);
    if (name[0] != '/') name = base + name;
    read_file(name, budget);
  }
  parse_lines(main_lines);
}

void CFileConfig::read_file(const std::string& file_name, std::uint64_t& budget) {
  if (file_name.empty()) throw conf_load_error(std::string(kLoad) + "include filename is null");
  parse_lines(read_lines(file_name, budget));
}

void CFileConfig::parse_lines(const std::vector<std::string>& lines) {
  // The stack belongs to one call, so each file must close the sections it opens, and an included
  // file starts at the top level.
  std::vector<std::string> stack;
  for (const std::string& raw : lines) {
    const std::string line = clean_line(raw);
    if (line.empty()) continue;
    if (line[0] == '<') {
      if (line.back() != '>' || line.size() < 2) {
        throw conf_load_error(std::string(kLoad) + "invalid:" + line);
      }
      if (line.size() >= 2 && line[1] == '/') {
        // For "</m1>", five characters long, this takes two from position 2, giving "m1". It must
        // equal the innermost open section.
        const std::string name = line.size() > 3 ? line.substr(2, line.size() - 3) : std::string();
        if (stack.empty() || stack.back() != name) {
          throw conf_load_error(std::string(kLoad) + "path not match: " + name);
        }
        stack.pop_back();
      } else {
        const std::string name = line.substr(1, line.size() - 2);
        // A lone empty entry marks keys outside a section. It is dropped here, or a section "a"
        // after such a key would get the path "\a" instead of "a".
        if (stack.size() == 1 && stack[0].empty()) stack.clear();
        const std::string parent = join_path(stack, stack.size());
        stack.push_back(name);
        // A section opened twice under one parent is listed twice, while its keys merge under the
        // same path.
        sub_paths_[parent].push_back(name);
      }
      continue;
    }
    if (stack.empty()) stack.emplace_back();
    // The first separator ends the key and the whole run of separators is skipped: "k = v" gives
    // "k" and "v", "a=b=c" gives "a" and "b=c", and a bare key gets an empty value.
    const std::size_t split = line.find_first_of(" \t=");
    std::string key;
    std::string value;
    if (split == std::string::npos) {
      key = line;
    } else {
      if (split == 0) throw conf_load_error("CFileConfig::Load:can not find name: " + line);
      key = line.substr(0, split);
      const std::size_t v = line.find_first_not_of(" \t=", split);
      if (v != std::string::npos) value = line.substr(v);
    }
    const std::string path = join_path(stack, stack.size());
    // A repeated key keeps only its last value here, while domains_ keeps each of its lines.
    pairs_[path][key] = value;
    domains_[path].push_back(line);
  }
  // The marker for keys outside a section has no closing tag, so it must not count as an open
  // section.
  if (stack.size() == 1 && stack[0].empty()) stack.clear();
  if (!stack.empty()) throw conf_load_error(std::string(kLoad) + "path havenot over");
}

bool CFileConfig::find(const std::string& name, const std::string*& value) const {
  if (name.empty()) return false;
  std::string path;
  std::string key;
  // The last backslash parts path from key: "DX_SR\Models\m1\hmm_file" looks up "hmm_file" in
  // "DX_SR\Models\m1", and "\key" looks up "key" in the empty path. value is set only when the
  // result is true.
  const std::size_t p = name.find_last_of('\\');
  if (p == std::string::npos || p == 0) {
    key = name.substr(1);
  } else {
    path = name.substr(0, p);
    key = name.substr(p + 1);
  }
  const auto section = pairs_.find(path);
  if (section == pairs_.end()) return false;
  const auto it = section->second.find(key);
  if (it == section->second.end()) return false;
  value = &it->second;
  return true;
}

const std::string& CFileConfig::operator[](const std::string& name) const {
  const std::string* value = nullptr;
  if (!find(name, value)) {
    if (name.empty()) throw conf_not_find("CFileConfig::[] is not find");
    throw conf_not_find("CFileConfig::[" + name + "] is not find");
  }
  return *value;
}

const std::string& CFileConfig::getvalue(const std::string& name, const std::string& def) const {
  const std::string* value = nullptr;
  return find(name, value) ? *value : def;
}

const pair_map& CFileConfig::GetPairs(const std::string& path) const {
  const auto it = pairs_.find(path);
  // The fallback is a member rather than a temporary, so the returned reference stays valid as
  // long as this object.
  return it == pairs_.end() ? empty_pairs_ : it->second;
}

const string_list& CFileConfig::GetDomains(const std::string& path) const {
  const auto it = domains_.find(path);
  return it == domains_.end() ? empty_list_ : it->second;
}

const string_list& CFileConfig::GetSubPath(const std::string& path) const {
  const auto it = sub_paths_.find(path);
  return it == sub_paths_.end() ? empty_list_ : it->second;
}

}  // namespace qbl

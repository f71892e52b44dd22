/*
 * Reads a transducer from text and builds it in an Fst record by record. run() splits each line
 * into fields and picks the record type by their number, while the helpers turn fields into state
 * ids, labels and weights and report a bad one through fail(). The id map and line counter live in
 * the object: the member compile() resets them, but run() does not, so a second run() continues
 * the numbering and sets no start state.
 */
#include "recognizer/decoding/wfst_compile.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <sstream>
#include <vector>

#include "base/decimal.h"
#include "recognizer/decoding/wfst_error.h"

namespace wfst {
namespace {

std::string format(const char* fmt, const std::string& a, const std::string& b, const std::string& c, int line) {
  std::vector<char> buf(a.size() + b.size() + c.size() + 128);
  // The 128 spare bytes hold the fixed words of the message and the digits of the line number.
  std::snprintf(buf.data(), buf.size(), fmt, a.c_str(), b.c_str(), c.c_str(), line);
  return buf.data();
}

std::vector<std::string> split_fields(const std::string& line) {
  std::vector<std::string> fields;
  std::size_t i = 0;
  while (i < line.size()) {
    const std::size_t start = line.find_first_not_of(" \t\r\n", i);
    if (start == std::string::npos) break;
    std::size_t end = line.find_first_of(" \t\r\n", start);
    if (end == std::string::npos) end = line.size();
    fields.push_back(line.substr(start, end - start));
    i = end;
  }
  return fields;
}

}  // namespace

template <class W>
int CompileImpl<W>::to_int(const std::string& field, const char* kind) {
  errno = 0;
  char* end = nullptr;
  const long v = std::strtol(field.c_str(), &end, 10);
  // The whole field must be a number from 0 to INT_MAX: "7x" stops at x, "-1" is negative and
  // "3000000000" is too large. The ERANGE test is needed where long is no wider than int, as
  // strtol then returns INT_MAX itself on overflow.
  if (end == field.c_str() || *end != '\0' || v < 0 || v > INT_MAX || errno == ERANGE) {
    fail(format("compile: bad %s(%s), source = %s, line = %d\n", kind, field, source_, line_));
  }
  return static_cast<int>(v);
}

template <class W>
int CompileImpl<W>::state_id(const std::string& field, Fst<W>& fst) {
  const int id = to_int(field, "state ID");
  const auto it = ids_.find(id);
  if (it != ids_.end()) return it->second;
  const int dense = fst.add_state();
  ids_.emplace(id, dense);
  return dense;
}

template <class W>
int CompileImpl<W>::label(const std::string& field, const char* kind) {
  return to_int(field, kind);
}

template <class W>
W CompileImpl<W>::weight(const std::string& field) {
  const char* end = nullptr;
  const double v = base_tools::read_double(field.c_str(), &end);
  if (end == field.c_str() || *end != '\0') {
    std::vector<char> buf(field.size() + source_.size() + 96);
    std::snprintf(buf.data(), buf.size(), "compile: bad weight(%s), source = %s, line = %d\n", field.c_str(),
                  source_.c_str(), line_);
    fail(buf.data());
  }
  return W(static_cast<float>(v));
}

template <class W>
void CompileImpl<W>::run(std::istream& text, Fst<W>& fst) {
  std::string line;
  while (std::getline(text, line)) {
    ++line_;
    const std::vector<std::string> f = split_fields(line);
    if (f.empty()) continue;
    // One or two fields make a final state, four or five an arc; three fit neither.
    if (f.size() == 3 || f.size() > 5) {
      std::vector<char> buf(source_.size() + 96);
      std::snprintf(buf.data(), buf.size(), "compile: bad number of columns, source = %s, line = %d\n",
                    source_.c_str(), line_);
      fail(buf.data());
    }
    // The source is resolved before the destination because numbering follows first use: in an
    // empty fst, "7 3 1 2" makes 7 state 0 and 3 state 1.
    const int src = state_id(f[0], fst);
    if (line_ == 1) fst.set_start(src);
    if (f.size() <= 2) {
      fst.set_weight(src, f.size() == 2 ? weight(f[1]) : W::One());
      continue;
    }
    const int dst = state_id(f[1], fst);
    const int il = label(f[2], "arc ilabel");
    const int ol = label(f[3], "arc olabel");
    const W w = f.size() == 5 ? weight(f[4]) : W::One();
    fst.add_arc(src, Arc<W>(il, ol, w, dst));
  }
}

template <class W>
void CompileImpl<W>::compile(Fst<W>& fst, const std::string& text) {
  ids_.clear();
  line_ = 0;
  // "\r" ends a line as "\n" does; dropping the empty pieces keeps line numbers in
  // messages counting only lines that hold something.
  std::string lines;
  lines.reserve(text.size() + 1);
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t end = std::min(text.find_first_of("\r\n", i), text.size());
    if (end > i) {
      lines.append(text, i, end - i);
      lines += '\n';
    }
    i = end + 1;
  }
  std::istringstream in(lines);
  run(in, fst);
}

template class CompileImpl<LogWeight>;

void compile(Fst<LogWeight>& fst, std::istream& text) {
  // Static because CompileImpl stores only a reference to the name.
  static const std::string kSource = "name_wfst";
  try {
    CompileImpl<LogWeight>(kSource).run(text, fst);
  } catch (...) {
    // An error can come after some states and arcs were added, so the partial result is dropped
    // before the exception goes on.
    fst.clear();
    throw;
  }
}

}  // namespace wfst

/*
 * Adapts the stream-based compiler and printer to strings, leaving the output empty when either
 * fails.
 */
#include "networks/dyn_net/wfst_text.h"

#include <sstream>

#include "recognizer/decoding/wfst_print.h"

namespace wfst {

void compile(Fst<LogWeight>& fst, const std::string& text) {
  static const std::string kSource = "name_wfst";
  try {
    CompileImpl<LogWeight>(kSource).compile(fst, text);
  } catch (...) {
    // The compiler may have added states before it met the bad line.
    fst.clear();
    throw;
  }
}

int print_name_wfst(const Fst<LogWeight>& fst, std::string& out) {
  out.clear();
  std::ostringstream lines;
  if (print_name_wfst(fst, lines) != 0) return -1;
  const std::string plain = lines.str();
  // Leaves room for the extra blank on each line.
  out.reserve(plain.size() + plain.size() / 4);
  for (const char c : plain) {
    if (c == '\n') out += ' ';
    out += c;
  }
  return 0;
}

}  // namespace wfst

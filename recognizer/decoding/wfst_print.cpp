/*
 * Dumps a transducer's states and arcs as text in one pass, giving an arcless state its own line
 * because an unreached one would otherwise vanish from the listing.
 */
#include "recognizer/decoding/wfst_print.h"

#include <cstdio>

namespace wfst {

int print_name_wfst(const Fst<LogWeight>& fst, std::ostream& out) {
  if (fst.num_states() == 0) {
    std::fputs("Print: name fst is empty\n", stderr);
    return -1;
  }
  for (int s = 0; s < fst.num_states(); ++s) {
    const auto& arcs = fst.get_arcs(s);
    if (arcs.empty()) {
      out << s << '\n';
      continue;
    }
    for (const auto& a : arcs) out << s << ' ' << a.nextstate << ' ' << a.ilabel << ' ' << a.olabel << '\n';
  }
  out.flush();
  return 0;
}

}  // namespace wfst

/*
 * Collects the arcs of a name network in insertion order and passes them to the transducer library
 * as text. determinize feeds the output of wfst_print to the compiler, determinises over LogWeight
 * and prints the result, leaving the stored arcs unchanged.
 */
#include "recognizer/decoding/name_wfst.h"

#include <cmath>
#include <ostream>
#include <sstream>

#include "recognizer/decoding/wfst_compile.h"
#include "recognizer/decoding/wfst_determinize.h"
#include "recognizer/decoding/wfst_print.h"

namespace DX_SR {

void NameWfst::reset() {
  arcs_.clear();
  state_count_ = 5;
}

void NameWfst::newArc(const int& from, const int& to, const int& label, const int& second_label, float weight) {
  arcs_.push_back(Arc{from, to, label, second_label, weight});
}

void NameWfst::wfst_print(std::ostream& out) const {
  for (const Arc& a : arcs_) {
    out << a.from << ' ' << a.to << ' ' << a.label << ' ' << a.second_label;
    if (std::fabs(a.weight) >= 1e-12) out << ' ' << a.weight;
    out << '\n';
  }
  // A line with a lone state number marks that state as final.
  out << END_STATE << '\n';
}

void NameWfst::determinize(std::ostream& out) const {
  std::stringstream text;
  wfst_print(text);
  wfst::Fst<wfst::LogWeight> compiled;
  wfst::compile(compiled, text);
  wfst::Fst<wfst::LogWeight> det;
  wfst::determinize(compiled, det);
  wfst::print_name_wfst(det, out);
}

}  // namespace DX_SR

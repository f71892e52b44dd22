#pragma once

// Text form of a transducer, one record per line, fields separated by runs of tabs,
// blanks, carriage returns and line feeds:
//   "state"                      final with weight one (0.0)
//   "state weight"               final with that weight
//   "src dst ilabel olabel"      an arc with weight one
//   "src dst ilabel olabel cost" an arc
// Lines without fields are skipped. State ids are renumbered densely in the order of
// first appearance; the start state is the state named first on the text's very first
// line (none when that line is empty). Lines are read whole, whatever their length.

#include <istream>
#include <map>
#include <string>

#include "recognizer/decoding/wfst_fst.h"

namespace wfst {

template <class W>
class CompileImpl {
 public:
  /// source names the text in messages; it must outlive the object.
  explicit CompileImpl(const std::string& source) : source_(source) {}

  /// Compiles the text into fst (expected empty). Throws WfstError with the message
  /// "compile: bad number of columns, ...", "compile: bad <kind>(<text>), ..." (kinds
  /// "state ID", "arc ilabel", "arc olabel") or "compile: bad weight(<text>), ...".
  void run(std::istream& text, Fst<W>& fst);
  /// Compiles a text held in memory: lines end at "\r" or "\n", empty lines are not
  /// counted, and the state map and line count start afresh. Throws as run().
  void compile(Fst<W>& fst, const std::string& text);

 private:
  int state_id(const std::string& field, Fst<W>& fst);
  int label(const std::string& field, const char* kind);
  W weight(const std::string& field);
  int to_int(const std::string& field, const char* kind);

  const std::string& source_;   // name of the text in messages
  int line_ = 0;                // lines read so far
  std::map<int, int> ids_;      // text state id -> dense id
};

/// Compiles text into fst under the source name "name_wfst"; throws WfstError
/// (fst is then left empty).
void compile(Fst<LogWeight>& fst, std::istream& text);

}  // namespace wfst

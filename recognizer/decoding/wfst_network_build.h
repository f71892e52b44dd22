#pragma once

// Builds a decoding network from text arc lines, one record per line:
//   "src dst in out [cost]"  an arc (a missing cost is 0.0; the stored weight is
//                            -cost * lmScale, plus insPenalty when out is not 0);
//   "state"                  the single final state.
// Input label 0 becomes the alphabet's "#phi" label, output "#phi" becomes 0. The
// arcs of each state are split at the first label of the monophone range: the part
// below it (HMM labels) is sorted by weight descending, the rest by weight ascending.
//
// The text arrives on every evaluation, so malformed text is refused, never trusted:
// a line of two or three numbers, or of more than five fields, a field that is not a
// number, a label of 2^23 or more, an input label outside the alphabet, zero or
// several final lines, no arc at all (no start state), more states than 65,536 plus
// 16 per arc (state numbers may be sparse, but the state table is sized by the largest
// source, destination or final state) or a state with 2^21 or more arcs gives a null
// network after a message on standard error.

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <string>

#include "recognizer/decoding/wfst_network.h"

namespace DX_SR {

class Alphabet;

class WFSTNetworkBuild {
 public:
  struct BuildTrans {
    std::uint32_t from = 0;
    std::uint32_t to = 0;
    float weight = 0.0f;
    std::int32_t inLabel = 0;
    std::int32_t outLabel = 0;
  };
  struct BuildFinalState {
    std::uint32_t state = 0;
    float weight = 0.0f;
  };
  /// Source ascending, then input label ascending.
  struct TransFromCmp {
    bool operator()(const BuildTrans& a, const BuildTrans& b) const {
      return a.from != b.from ? a.from < b.from : a.inLabel < b.inLabel;
    }
  };
  struct TransWeightCmp {
    bool operator()(const BuildTrans& a, const BuildTrans& b) const { return a.weight > b.weight; }
  };
  struct TransWeightReverseCmp {
    bool operator()(const BuildTrans& a, const BuildTrans& b) const { return a.weight < b.weight; }
  };

  enum LineKind { kBadLine = -1, kEmptyLine = 0, kFinalLine = 1, kArcLine = 2 };

  /// Parses one line. Final line: from gets the state, weight 0.0. Arc line: all five
  /// outputs, weight negated (the text holds a cost), and the line is cleared.
  /// A destination of 4294967295 also marks a final line.
  int parse_line(std::string& line, std::uint32_t& from, std::uint32_t& to, int& in_label, int& out_label,
                 float& weight);

  /// New network (owned by the caller) or null. A failed stream gives null after
  /// "error, can not open the istream".
  Juicer::WFSTNetwork* build_from_stream(std::istream& in, const Alphabet* alphabet, float lm_scale,
                                         float ins_penalty);
  /// As build_from_stream over a text split on "\r\n"; an empty text gives null.
  Juicer::WFSTNetwork* build_from_str(const std::string& text, const Alphabet* alphabet, float lm_scale,
                                      float ins_penalty);
  /// Opens the file in binary mode and builds from it.
  Juicer::WFSTNetwork* build(const char* path, const Alphabet* alphabet, float lm_scale, float ins_penalty);

  int monoStart = 0;  // first monophone label of the alphabet of the last build

 private:
  template <class NextLine>
  Juicer::WFSTNetwork* build_lines(NextLine next_line, const Alphabet* alphabet, float lm_scale, float ins_penalty,
                                   int final_line, int arcs_line, std::size_t text_bytes);
};

}  // namespace DX_SR

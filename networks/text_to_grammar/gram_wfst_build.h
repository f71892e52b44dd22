#pragma once

// Packs network text (the ARPA converter's output) into the recogniser's grammar
// network body, version 1 (layout in recognizer/decoding/gram_wfst_network.h).
// Weights become scale * ln p + penalty on word arcs and scale * ln b on back-off arcs,
// whose "#phi" label becomes 0.

#include <cstdint>
#include <string>

#include "networks/text_to_grammar/wfst_build.h"

namespace WFST_BUILD {

class GramWfstBuild {
 public:
  /// One arc while building; label in the low 24 bits.
  struct BuildTrans {
    std::uint32_t source = 0;
    std::uint32_t target = 0;
    float weight = 0.0f;
    std::uint32_t label = 0;
  };
  /// One final state while building (weight always 0).
  struct BuildFinalState {
    std::uint32_t state = 0;
    float weight = 0.0f;
  };

  /// Replaces out with the body built from text. alphabet gives the label of "#phi"
  /// (may be null: then no arc is a back-off arc). Arcs are sorted stably by source,
  /// then by label read as a signed 24-bit number, so equal keys keep text order.
  /// Returns 0, or -1 with out unchanged for an empty text (no message) and, with a
  /// message on standard error, for a malformed line, a label (low 24 bits) of 2^23 or
  /// above, no arc line, other than one final-state line, a final or target state
  /// outside the state table, a source state above 2 * arcs + 4096, more than
  /// 2^20 - 1 arcs from one state or a weight that is not finite after scaling.
  int build(const std::string& text, std::string& out, Alphabet* alphabet, float lm_scale, float ins_penalty);

  /// Parses one line: 2 for an arc line "source target ilabel olabel [cost]" (the
  /// output label wins; weight gets -cost, 0 without a cost; the line is cleared), 1
  /// for a final-state line "state", 0 for anything else.
  int parse_line(std::string& line, unsigned& source, unsigned& target, unsigned& label, float& weight);
};

}  // namespace WFST_BUILD

#pragma once

// Where a token or HMM instance stands in the composed search space (network arc, child
// network return point, language-model state), shared by the decoders that search it.

#include <cstddef>
#include <cstdint>

#include "recognizer/decoding/wfst_network.h"

namespace DX_SR {

struct GramWfstPosition {
  const Juicer::WFSTTransition* arc = nullptr;         // arc of the instance / arc just passed
  int32_t net = -1;                                     // slot of the network holding arc
  const Juicer::WFSTTransition* return_arc = nullptr;  // in a child network: the main arc that entered it
  int32_t return_net = -1;                              // in a child network: that main network's slot
  uint32_t lm_state = 0;                                // composed state of the big language model
};

/// Low 32 bits of both arc addresses plus lm_state, modulo 2^32.
struct GramWfstPositionKey {
  std::size_t operator()(const GramWfstPosition& p) const {
    const auto low = [](const void* ptr) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(ptr)); };
    return static_cast<uint32_t>(low(p.arc) + low(p.return_arc) + p.lm_state);
  }
};

/// Same arc, lm_state and return arc (an arc address identifies its network).
struct GramWfstPositionEqual {
  bool operator()(const GramWfstPosition& a, const GramWfstPosition& b) const {
    return a.arc == b.arc && a.lm_state == b.lm_state && a.return_arc == b.return_arc;
  }
};

/// Orders arcs by input label.
struct TransPointerLess {
  bool operator()(const Juicer::WFSTTransition& a, const Juicer::WFSTTransition& b) const {
    return a.inLabel < b.inLabel;
  }
};

}  // namespace DX_SR

#pragma once

// Checks a network before a token-passing decoder of this folder installs it: the
// instances count states in four bits, and arcs that take no frame are followed
// recursively within a frame.

#include <functional>

#include "recognizer/decoding/wfst_network.h"

namespace DX_SR {

/// 0 when every HMM arc (input label in [1, mono_start)) names an HMM whose state
/// count (from state_count(label - 1)) lies in 3..15, and no cycle runs only over arcs
/// with input labels above mono_start. -1 after a message naming the fault.
int check_decoder_network(const Juicer::WFSTNetwork& network, int mono_start,
                          const std::function<int(int)>& state_count);

}  // namespace DX_SR

#pragma once

// The HMM layout a decoder reads while it searches: per HMM its state count, the model
// output of each emitting state and its transition matrix. Decoders over models that
// share one read-only model set share one layout (built by the first, freed with the
// last), instead of each copying a table per HMM at every GetHandle.

#include <memory>
#include <vector>

#include "recognizer/acoustic/i_decoderable.h"

namespace DX_SR {

struct HmmLayout {
  int hmm_count = 0;                            // HMMs of the model
  int max_state_cnt = 1;                        // largest state count (at least 1)
  int largest_output = -1;                      // highest output an emitting state names
  std::vector<int> rows;                        // per HMM: state count, then the output of each emitting state (-1: none)
  std::vector<const float* const*> trans_mats;  // per HMM, owned by the model set

  const int* row(int hmm) const {
    return &rows[static_cast<std::size_t>(hmm) * static_cast<std::size_t>(max_state_cnt)];
  }
};

/// The layout of the decodable's model: shared with every other decoder whose decodable
/// names the same layout key while one of them holds it, else built from the decodable.
std::shared_ptr<const HmmLayout> hmm_layout_of(IDecoderable& decodable);

}  // namespace DX_SR

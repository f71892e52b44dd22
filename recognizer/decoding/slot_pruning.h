#pragma once

// The pruning records of a decoder's network slots: one histogram and one threshold record
// per slot, each with its network set's main beam and hypothesis limit.

#include <memory>

#include "recognizer/decoding/decoder_config.h"
#include "recognizer/decoding/hist_group.h"
#include "recognizer/decoding/thresh_group.h"

namespace DX_SR {

class WfstCollect;

struct SlotPruning {
  std::unique_ptr<HistGroup> hist;
  std::unique_ptr<ThreshGroup> thresh;
};

/// Records for every slot of `collect`; a slot without a network set gets a beam of 250
/// and a limit of 500 hypotheses.
SlotPruning make_slot_pruning(WfstCollect& collect, DecoderConfigFactory::Decoder_config* settings);

}  // namespace DX_SR

/*
 * Turns a decoder's slot list into its two pruning groups, laying out beams, limits and set
 * numbers in arrays by slot from which both are built.
 */
#include "recognizer/decoding/slot_pruning.h"

#include <algorithm>
#include <vector>

#include "recognizer/decoding/wfst_collect.h"

namespace DX_SR {

SlotPruning make_slot_pruning(WfstCollect& collect, DecoderConfigFactory::Decoder_config* settings) {
  const int len = collect.len();
  std::vector<float> beams(static_cast<std::size_t>(std::max(len, 0)));
  std::vector<int> limits(beams.size());
  std::vector<int> indexes(beams.size());
  for (int i = 0; i < len; ++i) {
    const int index = collect.get_index()[i];
    const WFSTPairFactory::WFST_pair* pair = settings->pair(index);
    indexes[static_cast<std::size_t>(i)] = index;
    beams[static_cast<std::size_t>(i)] = pair != nullptr ? static_cast<float>(pair->mainBeam) : 250.0f;
    limits[static_cast<std::size_t>(i)] = pair != nullptr ? static_cast<int>(pair->maxHyps) : 500;
  }
  SlotPruning p;
  p.hist = std::make_unique<HistGroup>(len, beams.data(), limits.data());
  // The fallback of 250 reaches only the histogram: ThreshGroup looks the sets up itself and
  // leaves the beams of a slot without one at 0, which is off.
  p.thresh = std::make_unique<ThreshGroup>(len, indexes.data(), settings);
  return p;
}

}  // namespace DX_SR

#pragma once

#include <memory>
#include <string>
#include <vector>

#include "frontend/extractor.h"

namespace DX_SR::FeatExtractors {

/// Runs every member on the same input and joins their frames: each output frame
/// is the concatenation of the members' frames of the same index, in member order.
/// Frames a member produced beyond the others wait for them; at the end of the
/// recording such unmatched frames are never emitted (no member is padded), so
/// the group makes as many frames as its shortest member.
class ParrallelExtractor : public IExtractor {
public:
    ParrallelExtractor() = default;

    /// The first member fixes the group's input unit size; a later member with a
    /// different one is refused with -1 (as is a null member). Returns 0 on success.
    int32_t add_extractor(std::unique_ptr<IExtractor> member);

    /// Smallest number of whole frames pending over all members (0 when none).
    int32_t min_buffed_frame() const;

    int32_t extract(const std::string& input, std::string& output) override;
    int32_t input_feature_size() override { return m_input_size; }
    int32_t feature_size() override { return m_frame_size; }
    int32_t reset() override;

private:
    void join(int32_t frames, std::string& output);

    std::vector<std::unique_ptr<IExtractor>> m_members;  ///< in join order
    std::vector<std::string> m_pending;                  ///< per member: frames not yet joined
    std::vector<int32_t> m_sizes;                        ///< per member: bytes per frame
    int32_t m_input_size = 0;                            ///< input unit of the first member
    int32_t m_frame_size = 0;                            ///< sum of the members' frame sizes
};

}  // namespace DX_SR::FeatExtractors

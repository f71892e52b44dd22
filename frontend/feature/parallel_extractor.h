#pragma once

#include <memory>
#include <string>
#include <vector>

#include "frontend/feature/extractor_base.h"

namespace yk_asr_feature {

/// Members run on the same input; their frames are joined side by side, in member
/// order, as soon as every member has produced them.
///
/// At the end of a recording the first member's frame count decides: a member that
/// is behind it repeats its last frame (zeros when it never produced one), frames a
/// member made beyond it are dropped. The first member sets the frame grid (the
/// static stage), so a short recording still yields its frames.
class parallel_extractor : public extractor_base {
public:
    /// Takes ownership of `member`. The first member sets the input size; a later
    /// member with another input size, or a null one, is refused (false; a refused
    /// member is destroyed).
    bool add_extractor(extractor_base* member);

    bool extract(const std::string& input, std::string& output, bool is_end) override;
    int32_t input_feature_size() override { return m_input_size; }
    /// Sum of the members' frame sizes.
    int32_t feature_size() override { return m_feature_size; }
    /// Empties every pending string and resets every member.
    bool reset() override;

    /// Fewest whole frames pending over the members; INT32_MAX without members.
    int32_t min_buffed_frame() const;

private:
    void join(int32_t frames, std::string& output);

    std::vector<std::unique_ptr<extractor_base>> m_members;  ///< in join order
    std::vector<std::string> m_pending;   ///< per member: output not yet joined
    std::vector<int32_t> m_sizes;         ///< per member: bytes per frame
    std::vector<std::string> m_last;      ///< per member: last frame joined, for end padding
    int32_t m_input_size = 0;             ///< bytes of one input unit
    int32_t m_feature_size = 0;           ///< bytes of one joined frame
};

}  // namespace yk_asr_feature

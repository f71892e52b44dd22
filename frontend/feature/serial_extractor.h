#pragma once

#include <memory>
#include <vector>

#include "frontend/feature/extractor_base.h"

namespace yk_asr_feature {

/// Stages run one after another, each on the previous one's output.
class serial_extractor : public extractor_base {
public:
    /// Takes ownership of `stage` when it fits after the current last stage (its
    /// input size equals the last stage's frame size). False, and nothing is kept,
    /// for a null stage or a mismatch (the stage is then destroyed).
    bool add_extractor(extractor_base* stage);

    /// Without stages the input is copied. A stage that produces nothing while
    /// is_end is false ends the call with an empty output.
    bool extract(const std::string& input, std::string& output, bool is_end) override;
    /// First stage's input size; 0 when empty.
    int32_t input_feature_size() override;
    /// Last stage's frame size; 0 when empty.
    int32_t feature_size() override;
    /// Resets every stage; true only when all succeed.
    bool reset() override;

    size_t stage_count() const { return m_stages.size(); }

private:
    std::vector<std::unique_ptr<extractor_base>> m_stages;  ///< in processing order
};

}  // namespace yk_asr_feature

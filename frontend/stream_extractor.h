#pragma once

#include <memory>
#include <string>
#include <vector>

#include "frontend/extractor.h"

namespace DX_SR::FeatExtractors {

/// A serial chain of stages: each stage's output is the next stage's input.
/// The chain owns its stages. An empty input flushes every stage in order: each
/// stage first receives whatever its predecessor emitted during the flush and
/// then an empty input of its own.
///
/// The removed-frame count is the sum of the stages' cumulative counts as read
/// right after each stage's first call of the last pass that reached the last
/// stage; `reset` leaves it as it is until such a pass.
class StreamExtractor : public IExtractor {
public:
    StreamExtractor() = default;

    /// Appends `stage` (ownership taken on success). Returns -1 and leaves the
    /// chain unchanged when `stage` is null or its input unit size differs from
    /// the frame size of the current last stage; 0 otherwise.
    int32_t add_extractor(std::unique_ptr<IExtractor> stage);

    /// Runs `input` through every stage. A stage that reports a non-zero status
    /// stops the pass: that status is returned with `output` empty. A pass that
    /// some stage ends early (no output yet) returns 0 with `output` empty and
    /// leaves the removed-frame count unchanged.
    int32_t extract(const std::string& input, std::string& output) override;
    int32_t input_feature_size() override;  ///< of the first stage, 0 when empty
    int32_t feature_size() override;        ///< of the last stage, 0 when empty
    int32_t reset() override;               ///< resets all stages (count kept); -1 if any failed

    size_t size() const { return m_stages.size(); }

private:
    std::vector<std::unique_ptr<IExtractor>> m_stages;  ///< in processing order
};

}  // namespace DX_SR::FeatExtractors

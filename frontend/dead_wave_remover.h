#pragma once

#include <cstdint>
#include <string>

#include "frontend/extractor.h"

namespace DX_SR::FeatExtractors {

/// Drops flat 16-sample blocks (variance <= 0.25) within the first second of a
/// recording and passes everything after it. Dropped samples are counted exactly
/// and converted once into frame shifts; the count is a single offset, so it is
/// exact for words after the last dropped block. At the end of the recording an
/// incomplete last block is judged like a full one instead of being lost.
class DeadWaveRemover : public IExtractor {
public:
    static constexpr int32_t BLOCK_SAMPLES = 16;

    /// `rate` in Hz, `frame_shift` in samples; throws std::invalid_argument
    /// unless both are at least 1.
    DeadWaveRemover(int32_t rate, int32_t frame_shift);

    int32_t extract(const std::string& input, std::string& output) override;
    int32_t input_feature_size() override { return 1; }
    int32_t feature_size() override { return 1; }
    int32_t reset() override;

    int64_t samples_removed() const { return m_removed_samples; }

private:
    void judge_block(std::string& output);

    int32_t m_frame_shift;       ///< samples per frame, for the removed-frame count
    int64_t m_byte_limit;        ///< bytes of the first second
    int64_t m_examined = 0;      ///< bytes judged so far
    float m_threshold = 0.25f;   ///< variance at or below which a block is dead
    std::string m_block;         ///< up to one block of bytes being collected
    int64_t m_removed_samples = 0;
};

}  // namespace DX_SR::FeatExtractors

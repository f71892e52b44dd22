#pragma once

#include <string>
#include <vector>

#include "frontend/extractor.h"

namespace DX_SR::FeatExtractors {

/// Regression deltas (window 2, divisor 10) of order k from order k-1, written into
/// frames [first, last] of `store`: `frames` frames of `dim`·(orders+1) floats, order j
/// in block j. Neighbours are clamped to frames first-head .. last+tail (and the store).
void regress_frames(float* store, int32_t frames, int32_t dim, int32_t orders, int32_t k, int32_t first,
                    int32_t last, int32_t head, int32_t tail);

/// Delta stage: appends regression deltas (window 2) of orders 1..o to each
/// frame of D floats. Keeps every frame of the recording until reset. Emits
/// nothing until it holds more than 2(o+2) frames, then runs 2o frames behind its
/// input; the end of the recording (empty input) releases the rest. A recording
/// too short to have produced any output is released whole at its end, its
/// deltas computed with the border frames standing in for missing neighbours.
class DifferenceExtractor : public IExtractor {
public:
    /// Throws std::invalid_argument unless 1 <= D <= 65536 and 0 <= o <= 16.
    DifferenceExtractor(int32_t dim, int32_t orders);

    int32_t extract(const std::string& input, std::string& output) override;
    int32_t input_feature_size() override { return 4 * m_dim; }
    int32_t feature_size() override { return 4 * m_dim * (m_orders + 1); }
    int32_t reset() override;

private:
    /// Order k over frames [first, last], neighbours allowed from first-head to last+tail.
    void Regress(int32_t k, int32_t first, int32_t last, int32_t head, int32_t tail);
    void emit(int32_t first, int32_t last, std::string& output);

    int32_t m_dim;                 ///< D floats per input frame
    int32_t m_orders;              ///< o delta orders appended
    std::vector<float> m_store;    ///< every frame since reset, D(o+1) floats each
    std::string m_partial;         ///< bytes of an incomplete input frame
    int32_t m_frames = 0;          ///< frames stored
    int32_t m_done = 0;            ///< frame count at the end of the last call that produced output
    int32_t m_emitted = 0;         ///< frames handed out
};

}  // namespace DX_SR::FeatExtractors

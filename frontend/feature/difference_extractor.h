#pragma once

#include <string>
#include <vector>

#include "frontend/feature/extractor_base.h"

namespace yk_asr_feature {

/// Delta stage: appends regression deltas (window 2) of orders 1..K to every
/// frame of D values: out = static, order 1, ..., order K.
///
/// Streaming, it emits nothing until it holds more than 2(K+2) frames and then
/// runs 2K frames behind its input, keeping at most 2(K+4) frames between calls.
/// At the end of the recording it releases the rest, the border frames standing in
/// for missing neighbours; a recording too short to have started is released whole
/// that way.
class difference_extractor : public extractor_base {
public:
    /// Requires 1 <= D and 0 <= K <= max_orders (checked by the servers).
    difference_extractor(int32_t dim, int32_t orders);

    static constexpr int32_t max_orders = 16;

    /// Throws std::runtime_error("error realloc memory in DifferenceExtractor!") when
    /// the store cannot grow.
    bool extract(const std::string& input, std::string& output, bool is_end) override;
    int32_t input_feature_size() override { return 4 * m_dim; }
    int32_t feature_size() override { return 4 * m_dim * (m_orders + 1); }
    bool reset() override;

private:
    /// Order k over frames [first, last]; `head` real frames exist before first and
    /// `tail` after last.
    void Regress(int32_t k, int32_t first, int32_t last, int32_t head, int32_t tail);
    float* x_frame(int32_t i) { return m_store.data() + static_cast<size_t>(i) * width(); }
    size_t width() const { return static_cast<size_t>(m_dim) * (m_orders + 1); }
    void emit(int32_t first, int32_t last, std::string& output);

    int32_t m_dim;               ///< D values per input frame
    int32_t m_orders;            ///< K difference orders
    std::vector<float> m_store;  ///< stored frames, D(K+1) values each; capacity is kept by reset
    int32_t m_frames = 0;        ///< frames in use in the store
    int32_t m_done = 0;          ///< frames whose output has been settled (store index)
};

}  // namespace yk_asr_feature

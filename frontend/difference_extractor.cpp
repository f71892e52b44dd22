/*
 * Buffers float frames and appends regression deltas, each order computed from the one below it in
 * the same stored frame. The extract call completes frames from the byte stream, runs the orders
 * in ascending sequence over the range that has become computable, and passes the finished frames
 * to emit. Progress between calls is carried by frame counts, and earlier frames stay in the store
 * because later deltas still read them.
 */
#include "frontend/difference_extractor.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace DX_SR::FeatExtractors {

DifferenceExtractor::DifferenceExtractor(int32_t dim, int32_t orders) : m_dim(dim), m_orders(orders) {
    // These limits keep frame sizes within int32_t: the largest output frame takes 4 * 65536 * 17
    // = 4456448 bytes.
    if (dim < 1 || dim > 65536 || orders < 0 || orders > 16)
        throw std::invalid_argument("delta stage needs 1..65536 dimensions and 0..16 orders");
}

void regress_frames(float* store, int32_t frames, int32_t dim, int32_t orders, int32_t k, int32_t first,
                    int32_t last, int32_t head, int32_t tail) {
    const size_t width = static_cast<size_t>(dim) * (orders + 1);
    const int32_t lo = std::max(0, first - head);
    const int32_t hi = std::min(frames - 1, last + tail);
    const size_t src = static_cast<size_t>(k - 1) * dim, dst = static_cast<size_t>(k) * dim;
    for (int32_t i = std::max(first, 0); i <= last; ++i) {
        float* out = store + static_cast<size_t>(i) * width + dst;
        for (int32_t c = 0; c < dim; ++c) {
            float sum = 0.0f;
            int32_t back = i, fwd = i;
            for (int32_t tau = 1; tau <= 2; ++tau) {
                // At a border the last reachable frame is used again. With lo = 0 and i = 0, back
                // stays at 0 and the sum becomes 1*(x1 - x0) + 2*(x2 - x0).
                if (back - 1 >= lo) --back;
                if (fwd + 1 <= hi) ++fwd;
                sum += static_cast<float>(tau) *
                       (store[static_cast<size_t>(fwd) * width + src + c] - store[static_cast<size_t>(back) * width + src + c]);
            }
            out[c] = sum / 10.0f;
        }
    }
}

void DifferenceExtractor::Regress(int32_t k, int32_t first, int32_t last, int32_t head, int32_t tail) {
    regress_frames(m_store.data(), m_frames, m_dim, m_orders, k, first, last, head, tail);
}

void DifferenceExtractor::emit(int32_t first, int32_t last, std::string& output) {
    // Skipping what has already gone out makes a repeated flush emit nothing, although extract
    // recomputes the range.
    first = std::max(first, m_emitted);
    if (last < first) return;
    const size_t width = static_cast<size_t>(m_dim) * (m_orders + 1);
    output.append(reinterpret_cast<const char*>(&m_store[static_cast<size_t>(first) * width]),
                  static_cast<size_t>(last - first + 1) * width * sizeof(float));
    m_emitted = last + 1;
}

int32_t DifferenceExtractor::extract(const std::string& input, std::string& output) {
    output.clear();
    const bool end = input.empty();
    const size_t in_bytes = static_cast<size_t>(4) * m_dim;
    const size_t width = static_cast<size_t>(m_dim) * (m_orders + 1);
    if (!end) {
        m_partial += input;
        const size_t n = m_partial.size() / in_bytes;
        if (n == 0) return 0;
        try {
            m_store.resize(m_store.size() + n * width, 0.0f);
        } catch (const std::bad_alloc&) {
            throw std::runtime_error("error allocat memory in DifferenceExtractor!");
        }
        for (size_t f = 0; f < n; ++f)
            std::memcpy(&m_store[(static_cast<size_t>(m_frames) + f) * width], m_partial.data() + f * in_bytes, in_bytes);
        m_partial.erase(0, n * in_bytes);
        m_frames += static_cast<int32_t>(n);
    }
    const int32_t T = m_frames, d = m_done, o = m_orders;
    if (T == 0) return 0;
    if (!end) {
        if (T <= 2 * (o + 2)) return 0;
        // Order k needs two later frames of order k-1, so it ends 2k frames before the input does.
        // With o = 2 and T = 9, order 1 covers frames 0..6, order 2 covers 0..4, and 0..4 are
        // emitted.
        if (d == 0) {
            for (int32_t k = 1; k <= o; ++k) Regress(k, 0, T - 2 * k - 1, 0, 2);
            emit(0, T - 2 * o - 1, output);
        } else {
            // Each order resumes where it stopped: with o = 2, d = 9 and T = 10, order 1 computes
            // frame 7 and order 2 frame 5.
            for (int32_t k = 1; k <= o; ++k) Regress(k, d - 2 * k, T - 2 * k - 1, 2, 2);
            emit(d - 2 * o, T - 2 * o - 1, output);
        }
    } else if (d == 0) {
        // Too short to have started: release it whole, borders standing in.
        for (int32_t k = 1; k <= o; ++k) Regress(k, 0, T - 1, 0, 0);
        emit(0, T - 1, output);
    } else {
        for (int32_t k = 1; k <= o; ++k) Regress(k, d - 2 * k, T - 1, 2, 0);
        emit(d - 2 * o, T - 1, output);
    }
    m_done = T;
    return 0;
}

int32_t DifferenceExtractor::reset() {
    m_store.clear();
    m_store.shrink_to_fit();
    m_partial.clear();
    m_frames = 0;
    m_done = 0;
    m_emitted = 0;
    return 0;
}

}  // namespace DX_SR::FeatExtractors

/*
 * Stores incoming frames as rows with room for the static values and every difference order, fills
 * the orders in place, and emits a row once its highest order is computed. m_frames and m_done
 * carry the position between calls, so each call works out only what new input makes possible. The
 * end call leaves both set, so reset must come before the next recording.
 */
#include "frontend/feature/difference_extractor.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <stdexcept>

#include "base/logger.h"
#include "frontend/difference_extractor.h"

namespace yk_asr_feature {

difference_extractor::difference_extractor(int32_t dim, int32_t orders) : m_dim(dim), m_orders(orders) {}

void difference_extractor::Regress(int32_t k, int32_t first, int32_t last, int32_t head, int32_t tail) {
    DX_SR::FeatExtractors::regress_frames(m_store.data(), m_frames, m_dim, m_orders, k, first, last, head, tail);
}

void difference_extractor::emit(int32_t first, int32_t last, std::string& output) {
    // With K = 0 nothing lags, so the end call asks for frames T to T - 1; that empty range stops
    // here.
    if (last < first) return;
    output.append(reinterpret_cast<const char*>(x_frame(first)),
                  static_cast<size_t>(last - first + 1) * width() * sizeof(float));
}

bool difference_extractor::extract(const std::string& input, std::string& output, bool is_end) {
    output.clear();
    const size_t in_bytes = static_cast<size_t>(4) * m_dim;
    const size_t n = input.size() / in_bytes;
    if (n == 0 && !is_end) return true;
    const int32_t first = m_frames;
    if (n > 0) {
        try {
            m_store.resize((static_cast<size_t>(m_frames) + n) * width());
        } catch (const std::bad_alloc&) {
            YK_LOG(3, "difference_extractor::%s realloc failed relloc size: %zu", "extract",
                   (static_cast<size_t>(m_frames) + n) * width() * sizeof(float));
            throw std::runtime_error("error realloc memory in DifferenceExtractor!");
        }
        m_frames += static_cast<int32_t>(n);
        for (size_t i = 0; i < n; ++i) std::memcpy(x_frame(first + static_cast<int32_t>(i)), input.data() + i * in_bytes, in_bytes);
    }
    const int32_t T = m_frames, K = m_orders, d = m_done;
    if (T == 0) return true;
    // Once started, the store never falls back to this size, because trimming keeps 2(K + 4) rows.
    if (T <= 2 * (K + 2)) {
        if (is_end && d == 0) {
            // Too short to have started: release it whole, the borders standing in.
            for (int32_t k = 1; k <= K; ++k) Regress(k, 0, T - 1, 0, 0);
            emit(0, T - 1, output);
            m_done = T;
        }
        return true;
    }
    if (d == 0) {
        if (n == 0) {
            YK_LOG(3, "Error, Speech Feature pos that should never met!");
        } else {
            // Each order stops two frames before the previous one, whose later values it still
            // needs. With K = 2 and T = 9, order 1 covers frames 0 to 6, order 2 covers 0 to 4,
            // and frames 0 to 4 go out.
            for (int32_t k = 1; k <= K; ++k) Regress(k, 0, T - 2 * k - 1, 0, 2);
            emit(0, T - 2 * K - 1, output);
        }
    } else if (d < T) {
        // Resumes where each order stopped: with K = 2, d = 9 and T = 10, order 1 is computed at
        // frame 7, order 2 at frame 5, and frame 5 goes out.
        for (int32_t k = 1; k <= K; ++k) Regress(k, d - 2 * k, T - 2 * k - 1, 2, 2);
        emit(d - 2 * K, T - 2 * K - 1, output);
    }
    m_done = T;
    if (!is_end) {
        const int32_t keep = 2 * (K + 4);
        if (keep < m_frames) {
            // Whole rows move, so orders already computed stay with their frames and serve as the
            // earlier neighbours next time.
            std::memmove(m_store.data(), x_frame(m_frames - keep), static_cast<size_t>(keep) * width() * sizeof(float));
            m_frames = keep;
            m_done = keep;
        }
        return true;
    }
    // Finishes the last 2k frames of each order k, which were held back for later neighbours that
    // will not come.
    for (int32_t k = 1; k <= K; ++k) Regress(k, T - 2 * k, T - 1, 2, 0);
    emit(T - 2 * K, T - 1, output);
    return true;
}

bool difference_extractor::reset() {
    m_frames = 0;
    m_done = 0;
    return true;
}

}  // namespace yk_asr_feature

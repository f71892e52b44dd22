#pragma once

// Byte images of the aligner's binary HMM set form, laid out field by field here (not by
// the set's writer), so reader tests check the format itself.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace yk_test {

inline void put_i32(std::string& out, int32_t v) { out.append(reinterpret_cast<const char*>(&v), 4); }
inline void put_f32(std::string& out, float v) { out.append(reinterpret_cast<const char*>(&v), 4); }

/// One binary model: `name`, n states, every emitting state a single Gaussian of `dim`
/// dimensions (mean `mean`, variance 1, weight 1), and the n x n matrix `trans` (a
/// left-to-right 0.5/0.5 chain when empty).
inline std::string hmm_bytes(const std::string& name, int32_t n, int32_t dim = 2, float mean = 0,
                             std::vector<float> trans = {}) {
    std::string out;
    put_i32(out, static_cast<int32_t>(name.size()));
    out += name;
    put_i32(out, n);
    for (int32_t k = 1; k < n - 1; ++k) {
        put_i32(out, dim);
        put_i32(out, 1);
        for (int32_t d = 0; d < dim; ++d) put_f32(out, mean);
        for (int32_t d = 0; d < dim; ++d) put_f32(out, 1.0f);
        put_f32(out, 1.0f);
    }
    if (trans.empty() && n >= 2) {
        trans.assign(static_cast<size_t>(n) * n, 0.0f);
        trans[1] = 1.0f;
        for (int32_t i = 1; i < n - 1; ++i) {
            trans[static_cast<size_t>(i) * n + i] = 0.5f;
            trans[static_cast<size_t>(i) * n + i + 1] = 0.5f;
        }
    }
    for (float t : trans) put_f32(out, t);
    return out;
}

/// A whole set: the count, then the models.
inline std::string hmm_set_bytes(int32_t count, const std::vector<std::string>& models) {
    std::string out;
    put_i32(out, count);
    for (const auto& m : models) out += m;
    return out;
}

}  // namespace yk_test

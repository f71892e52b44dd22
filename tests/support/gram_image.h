#pragma once

// Lays out grammar-network images (version 1) and adaptation blobs byte by byte for
// tests and benchmarks, independently of the library's writers.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace yk_test {

struct gram_arc {
    std::uint32_t to;
    float weight;
    std::uint32_t label;  // 0: back-off
};

/// arcs[s] are the arcs of state s (the caller keeps them sorted by label); finals are
/// (state, weight) pairs. The start state is 0.
inline std::string gram_image(const std::vector<std::vector<gram_arc>>& arcs,
                              const std::vector<std::pair<std::uint32_t, float>>& finals,
                              float lm_scale = 1.0f, float ins_penalty = 0.0f, std::int32_t version = 1) {
    std::string out;
    auto u32 = [&out](std::uint32_t v) { out.append(reinterpret_cast<const char*>(&v), 4); };
    auto f32 = [&out](float v) { out.append(reinterpret_cast<const char*>(&v), 4); };
    const auto n_states = static_cast<std::uint32_t>(arcs.size());
    std::uint32_t max_state = 0, n_arcs = 0, max_out = 0;
    for (std::uint32_t s = 0; s < n_states; ++s) {
        if (!arcs[s].empty()) max_state = s;
        n_arcs += static_cast<std::uint32_t>(arcs[s].size());
        if (arcs[s].size() > max_out) max_out = static_cast<std::uint32_t>(arcs[s].size());
    }
    u32(static_cast<std::uint32_t>(version));
    f32(lm_scale);
    f32(ins_penalty);
    u32(0);
    u32(max_state);
    u32(n_states);
    u32(n_states);
    std::uint32_t first = 0;
    for (std::uint32_t s = 0; s < n_states; ++s) {
        std::uint32_t final_ind = 15;
        for (std::size_t f = 0; f < finals.size(); ++f)
            if (finals[f].first == s) final_ind = static_cast<std::uint32_t>(f);
        u32(first);
        u32(final_ind | (static_cast<std::uint32_t>(arcs[s].size()) << 4));
        first += static_cast<std::uint32_t>(arcs[s].size());
    }
    u32(static_cast<std::uint32_t>(finals.size()));
    u32(static_cast<std::uint32_t>(finals.size()));
    for (const auto& [state, weight] : finals) {
        u32(state);
        f32(weight);
    }
    u32(n_arcs);
    u32(n_arcs);
    for (const auto& state : arcs)
        for (const gram_arc& a : state) {
            u32(a.to);
            f32(a.weight);
            u32(a.label);
        }
    u32(max_out);
    return out;
}

/// Sum of the bytes modulo 2^31 - 1: the checksum a blob carries of its alphabet file.
inline std::uint32_t byte_sum(const std::string& bytes) {
    std::uint64_t sum = 0;
    for (unsigned char c : bytes) sum += c;
    return static_cast<std::uint32_t>(sum % 2147483647u);
}

/// Magic 20180926, checksum, length word, then the body.
inline std::string blob(const std::string& body, std::uint32_t checksum, std::uint32_t magic = 20180926u,
                        std::int64_t length = -1) {
    std::string out(12, '\0');
    const std::uint32_t head[3] = {magic, checksum,
                                   length < 0 ? static_cast<std::uint32_t>(body.size())
                                              : static_cast<std::uint32_t>(length)};
    std::memcpy(out.data(), head, 12);
    return out + body;
}

}  // namespace yk_test

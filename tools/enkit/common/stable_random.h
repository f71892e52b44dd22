#pragma once

// Deterministic randomness for the kit tools: the same inputs give the same kit on every
// machine, so seeds come from names, not from std::hash (which may differ between
// libraries), and uniform numbers from the raw generator, not from the standard
// distributions (whose results are not specified).

#include <cmath>
#include <cstdint>
#include <random>
#include <string>

namespace enkit {

/// 64-bit FNV-1a of `text`: a seed that belongs to one name and does not move when
/// others are added or removed.
inline uint64_t stable_hash(const std::string& text) {
    uint64_t h = 1469598103934665603ULL;
    for (const unsigned char c : text) h = (h ^ c) * 1099511628211ULL;
    return h;
}

/// A number in [0, 1) from the top 53 bits of the next draw.
inline double unit_uniform(std::mt19937_64& random) {
    return static_cast<double>(random() >> 11) / 9007199254740992.0;
}

/// A standard normal number (Box-Muller on two uniform draws).
inline double standard_normal(std::mt19937_64& random) {
    constexpr double kPi = 3.14159265358979323846;
    const double u1 = 1.0 - unit_uniform(random), u2 = unit_uniform(random);
    return std::sqrt(-2.0 * std::log(u1)) * std::cos(2 * kPi * u2);
}

}  // namespace enkit

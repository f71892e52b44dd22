#pragma once

// The English kit's held-out recordings (<kit>/heldout/utterances.txt: "name|wav|words"
// lines) read into memory as 16-bit PCM, for the benchmarks that drive whole evaluations.
// Lines whose audio cannot be read are left out; callers check the count they expect.

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "an4_features.h"

namespace yk_bench {

struct HeldOutRecording {
    std::string name, reference, pcm;
    double seconds() const { return static_cast<double>(pcm.size()) / 32000.0; }
};

inline std::vector<HeldOutRecording> held_out_recordings(const std::string& kit) {
    std::vector<HeldOutRecording> held;
    std::ifstream in(kit + "/heldout/utterances.txt");
    for (std::string line; std::getline(in, line);) {
        const size_t a = line.find('|'), b = line.find('|', a + 1);
        if (a == std::string::npos || b == std::string::npos) continue;
        std::vector<int16_t> samples;
        std::string error;
        if (an4kit::read_pcm16(line.substr(a + 1, b - a - 1), samples, error) != 0) continue;
        held.push_back({line.substr(0, a), line.substr(b + 1),
                        std::string(reinterpret_cast<const char*>(samples.data()), samples.size() * 2)});
    }
    return held;
}

}  // namespace yk_bench

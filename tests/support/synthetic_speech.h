#pragma once

// Speech from a Debian synthesiser (espeak-ng, flite) as the engine takes it: 16-bit PCM at
// 16 kHz, mono. Needs the programs' runner (program_runner.h of the kit tools) and the an4
// kit's WAV reader (an4_features.h).
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include "an4_features.h"
#include "program_runner.h"

namespace yk_test {

/// Runs `synth` with `{raw}` in its arguments replaced by a temporary WAV path it writes,
/// then sox (without dither, so that runs repeat) to 16 kHz 16-bit mono with 0.3 s of
/// silence either side. Empty with the reason in `error` on failure; `name` is the program
/// named in that reason.
inline std::string synthesised_pcm(std::vector<std::string> synth, const std::string& name, std::string& error) {
    const std::string sox = enkit::find_program("sox");
    if (synth.empty() || synth[0].empty() || sox.empty())
        return (error = name + " or sox missing (scripts/setup installs them)", "");
    const std::string stem =
        (std::filesystem::temp_directory_path() / ("yk_synthesised_" + std::to_string(getpid()))).string();
    const std::string raw = stem + "_raw.wav", wav = stem + ".wav";
    for (std::string& a : synth)
        if (a == "{raw}") a = raw;
    std::string pcm;
    if (enkit::run_program(synth, "", "", error) != 0) {
        error = name + " failed " + error;
    } else if (enkit::run_program({sox, "-R", raw, "-r", "16000", "-b", "16", "-c", "1", wav, "pad", "0.3", "0.3"}, "",
                                  "", error) != 0) {
        error = "sox failed " + error;
    } else {
        std::vector<int16_t> samples;
        if (an4kit::read_pcm16(wav, samples, error) == 0)
            pcm.assign(reinterpret_cast<const char*>(samples.data()), samples.size() * 2);
    }
    std::filesystem::remove(raw);
    std::filesystem::remove(wav);
    return pcm;
}

}  // namespace yk_test

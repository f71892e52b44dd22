// sphinx2hseg: converts a CMU Sphinx continuous model directory to a phone aligner HMM
// set, in the binary form when the output path contains ".bin" (as the aligner reads
// it), in the text form otherwise.
//   sphinx2hseg <model_dir> <out> [-varfloor F] [-mixwfloor F]
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "hseg_model.h"

namespace {

// The whole argument as a finite number of at least 0: a mistyped floor must not pass as 0.
bool parse_floor(const char* text, float& value) {
    char* end = nullptr;
    value = std::strtof(text, &end);
    return end != text && *end == '\0' && std::isfinite(value) && value >= 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3 || argc % 2 == 0) {
        std::fprintf(stderr, "usage: %s <model_dir> <out> [-varfloor F] [-mixwfloor F]\n", argv[0]);
        return 2;
    }
    sphinx2jmbi::Options options;
    for (int i = 3; i + 1 < argc; i += 2) {
        const std::string flag = argv[i];
        float* target = flag == "-varfloor" ? &options.var_floor : flag == "-mixwfloor" ? &options.mixw_floor : nullptr;
        if (target == nullptr) {
            std::fprintf(stderr, "unknown option %s\n", argv[i]);
            return 2;
        }
        if (!parse_floor(argv[i + 1], *target)) {
            std::fprintf(stderr, "sphinx2hseg: %s wants a number of at least 0, not %s\n", argv[i], argv[i + 1]);
            return 2;
        }
    }
    HmmModelSet set;
    std::string error;
    if (sphinx2hseg::convert_model_dir(argv[1], options, set, error) != 0) {
        std::fprintf(stderr, "sphinx2hseg: %s\n", error.c_str());
        return 1;
    }
    const std::string out = argv[2];
    if (!set.WriteFile(out.c_str(), out.find(".bin") != std::string::npos)) {
        std::fprintf(stderr, "sphinx2hseg: cannot write %s\n", out.c_str());
        return 1;
    }
    std::printf("%u HMMs, dimension %d\n", set.GetHmmModelNum(), set.GetFeatDim());
    return 0;
}

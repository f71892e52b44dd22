// sphinx2jmbi: converts a CMU Sphinx continuous model directory to a "JMBI" model set.
//   sphinx2jmbi <model_dir> <out.jmbi> [-varfloor F] [-mixwfloor F]
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "sphinx_model.h"

namespace {

int usage(const char* self) {
    std::fprintf(stderr, "usage: %s <model_dir> <out.jmbi> [-varfloor F] [-mixwfloor F]\n", self);
    return 2;
}

// The whole argument as a finite number of at least 0: a mistyped floor must not pass as 0.
bool parse_floor(const char* text, float& value) {
    char* end = nullptr;
    value = std::strtof(text, &end);
    return end != text && *end == '\0' && std::isfinite(value) && value >= 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3 || argc % 2 == 0) return usage(argv[0]);
    sphinx2jmbi::Options options;
    for (int i = 3; i + 1 < argc; i += 2) {
        const std::string flag = argv[i];
        float* target = flag == "-varfloor" ? &options.var_floor : flag == "-mixwfloor" ? &options.mixw_floor : nullptr;
        if (target == nullptr) {
            std::fprintf(stderr, "unknown option %s\n", argv[i]);
            return 2;
        }
        if (!parse_floor(argv[i + 1], *target)) {
            std::fprintf(stderr, "sphinx2jmbi: %s wants a number of at least 0, not %s\n", argv[i], argv[i + 1]);
            return 2;
        }
    }
    DX_SR::GmmModelSet set;
    std::string error;
    if (sphinx2jmbi::convert_model_dir(argv[1], options, set, error) != 0) {
        std::fprintf(stderr, "sphinx2jmbi: %s\n", error.c_str());
        return 1;
    }
    if (set.write_binary(std::string(argv[2])) != 0) {
        std::fprintf(stderr, "sphinx2jmbi: cannot write %s\n", argv[2]);
        return 1;
    }
    std::printf("%zu HMMs, %zu GMMs, %zu transition matrices, vector size %d\n", set.hmms().size(),
                set.gmms().size(), set.transMats().size(), set.vecSize());
    return 0;
}

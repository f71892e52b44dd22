// sphinx2hseg: converts a CMU Sphinx continuous model directory to a phone aligner HMM
// set, in the binary form when the output path contains ".bin" (as the aligner reads
// it), in the text form otherwise.
//   sphinx2hseg <model_dir> <out> [-varfloor F] [-mixwfloor F]
#include <cstdio>
#include <cstdlib>
#include <string>

#include "hseg_model.h"

int main(int argc, char** argv) {
    if (argc < 3 || argc % 2 == 0) {
        std::fprintf(stderr, "usage: %s <model_dir> <out> [-varfloor F] [-mixwfloor F]\n", argv[0]);
        return 2;
    }
    sphinx2jmbi::Options options;
    if (sphinx2jmbi::parse_floor_options(argc, argv, 3, "sphinx2hseg", options) != 0) return 2;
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

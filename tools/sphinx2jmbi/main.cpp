// sphinx2jmbi: converts a CMU Sphinx continuous model directory to a "JMBI" model set.
//   sphinx2jmbi <model_dir> <out.jmbi> [-varfloor F] [-mixwfloor F]
#include <cstdio>
#include <cstdlib>
#include <string>

#include "sphinx_model.h"

int main(int argc, char** argv) {
    if (argc < 3 || argc % 2 == 0) {
        std::fprintf(stderr, "usage: %s <model_dir> <out.jmbi> [-varfloor F] [-mixwfloor F]\n", argv[0]);
        return 2;
    }
    sphinx2jmbi::Options options;
    if (sphinx2jmbi::parse_floor_options(argc, argv, 3, "sphinx2jmbi", options) != 0) return 2;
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

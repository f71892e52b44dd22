// make_an4_eval_resources: writes the evaluator resources over the converted an4 model
// (recogniser set-up, evaluator configuration "eval.cfg" and resource package).
//   make_an4_eval_resources <an4 kit dir> <aligner HMM set> <stress dict dir> <out dir>
#include <cstdio>
#include <string>

#include "an4_eval_resources.h"

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: %s <an4 kit dir> <aligner HMM set> <stress dict dir> <out dir>\n", argv[0]);
        return 2;
    }
    std::string error;
    if (an4kit::write_eval_resources(argv[4], {argv[1], argv[2], argv[3]}, error) != 0) {
        std::fprintf(stderr, "make_an4_eval_resources: %s\n", error.c_str());
        return 1;
    }
    return 0;
}

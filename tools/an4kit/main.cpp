// make_an4_resources: writes the recogniser resources for the converted an4 model of
// the CMU Sphinx test data (pocketsphinx-testdata, pocketsphinx-en-us) into a folder.
//   make_an4_resources <dir>
#include <cstdio>
#include <string>

#include "an4_resources.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <dir>\n", argv[0]);
        return 2;
    }
    std::string error;
    if (an4kit::write_resources(argv[1], error) != 0) {
        std::fprintf(stderr, "make_an4_resources: %s\n", error.c_str());
        return 1;
    }
    return 0;
}

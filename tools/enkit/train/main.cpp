// enkit_train --corpus DIR --out MODELDIR [--jobs N] [--components N] [--passes N]: trains the default English
// acoustic model on a corpus with teacher phone alignments (mixture cap 16 and two
// state re-alignments unless given).
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <thread>

#include "trainer.h"

int main(int argc, char** argv) {
    enkit_train::TrainOptions o;
    o.jobs = static_cast<int32_t>(std::max(1u, std::thread::hardware_concurrency()));
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (i + 1 >= argc) {
            std::cerr << "missing value after " << a << "\n";
            return 2;
        }
        const std::string v = argv[++i];
        if (a == "--corpus") {
            o.corpus_dir = v;
        } else if (a == "--out") {
            o.out_dir = v;
        } else if (a == "--jobs" || a == "--components" || a == "--passes") {
            char* end = nullptr;
            const long n = std::strtol(v.c_str(), &end, 10);
            if (end == v.c_str() || *end != '\0' || n < (a == "--passes" ? 0 : 1) || n > 256) {
                std::cerr << a << " needs a number from " << (a == "--passes" ? 0 : 1) << " to 256\n";
                return 2;
            }
            (a == "--jobs" ? o.jobs : a == "--components" ? o.max_components : o.realign_passes) = static_cast<int32_t>(n);
        } else {
            std::cerr << "unknown option " << a << "\n";
            return 2;
        }
    }
    if (o.corpus_dir.empty() || o.out_dir.empty()) {
        std::cerr << "usage: enkit_train --corpus DIR --out MODELDIR [--jobs N] [--components N] [--passes N]\n";
        return 2;
    }
    std::string report, error;
    if (enkit_train::train(o, report, error) != 0) {
        std::cerr << "enkit_train: " << error << "\n";
        return 1;
    }
    std::cout << report;
    return 0;
}

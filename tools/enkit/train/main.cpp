// enkit_train --corpus DIR --out MODELDIR [--jobs N] [--components N] [--passes N] [--warps N] [--var-floor X]
// [--prior N] [--dev CORPUSDIR] (real recordings never trained on, measured in the report)
// [--real-speech FILE] [--real-weight X] (real speech statistics drawn from, weight 1 unless given)
// [--write-real-speech FILE] [--real-source PREFIX] [--real-components N] (statistics of the corpus
// utterances whose source starts with PREFIX, default "learner:", written with mixtures of up to N components, default 2)
// [--real-gop X] (only their phone segments scoring at most X per frame below the best native phone, natural log):
// trains the default English acoustic model on a corpus with teacher phone alignments (unless given: mixture
// cap 16, two state re-alignments, no warped feature copies, variance floor 0.1, 2000 frames per tied state drawn
// from the teacher's densities; --prior 0: none).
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
        } else if (a == "--jobs" || a == "--components" || a == "--passes" || a == "--warps" || a == "--prior" ||
                   a == "--real-components") {
            const long low = a == "--passes" || a == "--warps" || a == "--prior" ? 0 : 1,
                       high = a == "--warps" ? 16 : a == "--prior" ? 100000 : 256;
            char* end = nullptr;
            const long n = std::strtol(v.c_str(), &end, 10);
            if (end == v.c_str() || *end != '\0' || n < low || n > high) {
                std::cerr << a << " needs a number from " << low << " to " << high << "\n";
                return 2;
            }
            (a == "--jobs"              ? o.jobs
             : a == "--components"      ? o.max_components
             : a == "--passes"          ? o.realign_passes
             : a == "--prior"           ? o.teacher_samples
             : a == "--real-components" ? o.real_components
                                        : o.warped_copies) = static_cast<int32_t>(n);
        } else if (a == "--dev") {
            o.dev_dir = v;
        } else if (a == "--real-speech") {
            o.real_speech = v;
        } else if (a == "--write-real-speech") {
            o.write_real_speech = v;
        } else if (a == "--real-source") {
            o.real_source = v;
        } else if (a == "--real-weight") {
            char* end = nullptr;
            const double x = std::strtod(v.c_str(), &end);
            if (end == v.c_str() || *end != '\0' || !(x >= 0 && x <= 100)) {
                std::cerr << "--real-weight needs a number from 0 to 100\n";
                return 2;
            }
            o.real_weight = x;
        } else if (a == "--real-gop") {
            char* end = nullptr;
            const double x = std::strtod(v.c_str(), &end);
            if (end == v.c_str() || *end != '\0' || !(x >= 0 && x <= 1000)) {
                std::cerr << "--real-gop needs a number from 0 to 1000\n";
                return 2;
            }
            o.real_gop_floor = x;
        } else if (a == "--var-floor") {
            char* end = nullptr;
            const double x = std::strtod(v.c_str(), &end);
            if (end == v.c_str() || *end != '\0' || !(x > 0 && x < 1)) {
                std::cerr << "--var-floor needs a number between 0 and 1\n";
                return 2;
            }
            o.var_floor = x;
        } else {
            std::cerr << "unknown option " << a << "\n";
            return 2;
        }
    }
    if (o.corpus_dir.empty() || o.out_dir.empty()) {
        std::cerr << "usage: enkit_train --corpus DIR --out MODELDIR [--jobs N] [--components N] [--passes N] "
                     "[--warps N] [--var-floor X] [--prior N] [--dev CORPUSDIR] [--real-speech FILE] [--real-weight X] "
                     "[--write-real-speech FILE] [--real-source PREFIX] [--real-components N] [--real-gop X]\n";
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

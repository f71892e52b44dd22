// enkit_corpus --out DIR [--jobs N] [--seconds S]: writes the training corpus (speech, transcripts
// and the teacher's alignments) into DIR.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "corpus_builder.h"

namespace {

int usage() {
    std::fprintf(stderr, "usage: enkit_corpus --out DIR [--jobs N] [--seconds S]\n");
    return 2;
}

bool parse_number(const char* text, double& value) {
    char* end = nullptr;
    value = std::strtod(text, &end);
    return end != text && *end == '\0';
}

}  // namespace

int main(int argc, char** argv) {
    enkit::CorpusOptions options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (i + 1 >= argc) return usage();
        double value = 0;
        if (arg == "--out") {
            options.out_dir = argv[++i];
        } else if (arg == "--jobs" && parse_number(argv[i + 1], value) && value >= 1 && value <= 256) {
            options.jobs = static_cast<int>(value);
            ++i;
        } else if (arg == "--seconds" && parse_number(argv[i + 1], value) && value > 0 && value <= 1e6) {
            options.seconds = value;
            ++i;
        } else {
            return usage();
        }
    }
    if (options.out_dir.empty()) return usage();
    enkit::CorpusSummary summary;
    std::string error;
    if (!enkit::build_corpus(options, summary, error)) {
        std::fprintf(stderr, "enkit_corpus: %s\n", error.c_str());
        return 1;
    }
    std::printf("enkit_corpus: %ld utterances, %.2f hours, %ld dropped, %.0f s; boundaries within 50 ms: %.1f %%\n",
                summary.utterances, summary.audio_seconds / 3600.0, summary.dropped, summary.wall_seconds,
                summary.within_50_percent);
    return 0;
}

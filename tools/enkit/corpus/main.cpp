// enkit_corpus --out DIR [--jobs N] [--seconds S]: writes the training corpus (speech, transcripts
// and the teacher's alignments) into DIR.
// enkit_corpus --out DIR --align LIST [--jobs N]: only the teacher's alignments of the recordings
// LIST names ("<id>|<audio path>|<words>" per line), in the same layout.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "corpus_builder.h"

namespace {

int usage() {
    std::fprintf(stderr, "usage: enkit_corpus --out DIR [--jobs N] [--seconds S] [--align LIST]\n");
    return 2;
}

// The whole argument must be a number, so "5x" and "" fail. strtod also takes "nan" and "inf",
// which the range tests at the callers turn down.
bool parse_number(const char* text, double& value) {
    char* end = nullptr;
    value = std::strtod(text, &end);
    return end != text && *end == '\0';
}

// "<id>|<audio path>|<words>" lines.
bool read_recordings(const std::string& path, std::vector<enkit::Recording>& out, std::string& error) {
    std::ifstream in(path);
    // The comma expression stores the message and then yields false as the result.
    if (!in) return (error = "cannot read " + path, false);
    int number = 0;
    for (std::string line; std::getline(in, line);) {
        // Blank lines are counted too, so the number in an error message matches the line in the
        // file.
        ++number;
        if (line.empty()) continue;
        // Only the first two bars separate fields; later ones stay in the words. In
        // "u1|a.wav|hello there" a is 2 and b is 8, giving "u1", "a.wav" and two words. When the
        // first bar is missing b is npos as well, so one test covers both.
        const size_t a = line.find('|'), b = a == std::string::npos ? a : line.find('|', a + 1);
        if (b == std::string::npos) return (error = path + ":" + std::to_string(number) + ": not <id>|<audio>|<words>", false);
        enkit::Recording r{line.substr(0, a), line.substr(a + 1, b - a - 1), {}};
        std::istringstream words(line.substr(b + 1));
        for (std::string w; words >> w;) r.words.push_back(w);
        out.push_back(std::move(r));
    }
    if (out.empty()) return (error = path + " names no recording", false);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    enkit::CorpusOptions options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Each option takes a value, so an option in last place is a usage error; this also keeps
        // argv[i + 1] below within the arguments.
        if (i + 1 >= argc) return usage();
        double value = 0;
        // A value that fails its test makes the whole condition false and falls through to
        // usage(). For the job count the range is tested before the cast to int, so the cast only
        // sees 1 to 256, and "2.5" is refused because it differs from its whole part.
        if (arg == "--out") {
            options.out_dir = argv[++i];
        } else if (arg == "--jobs" && parse_number(argv[i + 1], value) && value >= 1 && value <= 256 &&
                   value == static_cast<int>(value)) {
            options.jobs = static_cast<int>(value);
            ++i;
        } else if (arg == "--seconds" && parse_number(argv[i + 1], value) && value > 0 && value <= 1e6) {
            options.seconds = value;
            ++i;
        } else if (arg == "--align") {
            std::string error;
            // The list is read while the options are parsed, and a second --align adds to the
            // first. An unreadable or malformed list exits with 1, while a wrong command line
            // exits with 2.
            if (!read_recordings(argv[++i], options.recordings, error)) {
                std::fprintf(stderr, "enkit_corpus: %s\n", error.c_str());
                return 1;
            }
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

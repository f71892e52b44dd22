// enkit_kit: writes the default English evaluator kit from a trained model folder.
//   enkit_kit --model MODELDIR --stress STRESSDIR --out DIR [--main-words N]
//             [--merge-same-models yes|no] [--unigram-lookahead yes|no] [--main-beam B]
//             [--final DIR] [--lm-utterances UTTS] [--g2p G2PDIR]
// (--final: the folder the kit will be moved to; eval.cfg names files there;
//  --lm-utterances: the training corpus's utts.txt, the language model's sentences;
//  --g2p: the text front end's data folder, copied into the kit;
//  --merge-same-models: the main loop's contexts of one model share their arcs;
//  --unigram-lookahead: the main loop carries its words' unigram probabilities;
//  --main-beam: the free recognition's main beam, 400 by default)
#include <cstdio>
#include <cstdlib>
#include <string>

#include "en_kit.h"

int main(int argc, char** argv) {
    enkit::KitSources sources;
    std::string out;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string flag = argv[i], value = argv[i + 1];
        if (flag == "--model") {
            sources.model_dir = value;
        } else if (flag == "--stress") {
            sources.stress_dir = value;
        } else if (flag == "--final") {
            sources.final_dir = value;
        } else if (flag == "--lm-utterances") {
            sources.lm_utterances = value;
        } else if (flag == "--g2p") {
            sources.g2p_dir = value;
        } else if (flag == "--out") {
            out = value;
        } else if (flag == "--main-words") {
            char* end = nullptr;
            const long n = std::strtol(value.c_str(), &end, 10);
            if (end == value.c_str() || *end != '\0' || n < 1 || n > 200000) {
                std::fprintf(stderr, "enkit_kit: --main-words wants a count from 1 to 200000\n");
                return 2;
            }
            sources.main_words = static_cast<size_t>(n);
        } else if (flag == "--merge-same-models") {
            if (value != "yes" && value != "no") {
                std::fprintf(stderr, "enkit_kit: --merge-same-models wants yes or no\n");
                return 2;
            }
            sources.merge_same_models = value == "yes";
        } else if (flag == "--unigram-lookahead") {
            if (value != "yes" && value != "no") {
                std::fprintf(stderr, "enkit_kit: --unigram-lookahead wants yes or no\n");
                return 2;
            }
            sources.unigram_lookahead = value == "yes";
        } else if (flag == "--main-beam") {
            char* end = nullptr;
            const double beam = std::strtod(value.c_str(), &end);
            if (end == value.c_str() || *end != '\0' || !(beam >= 10 && beam <= 1000)) {
                std::fprintf(stderr, "enkit_kit: --main-beam wants a number from 10 to 1000\n");
                return 2;
            }
            sources.main_beam = static_cast<float>(beam);
        } else {
            std::fprintf(stderr, "enkit_kit: unknown option %s\n", flag.c_str());
            return 2;
        }
    }
    if (argc % 2 == 0 || sources.model_dir.empty() || sources.stress_dir.empty() || out.empty()) {
        std::fprintf(stderr, "usage: %s --model MODELDIR --stress STRESSDIR --out DIR [--main-words N] [--merge-same-models yes|no] [--unigram-lookahead yes|no] [--main-beam B] [--final DIR] [--lm-utterances UTTS] [--g2p G2PDIR]\n", argv[0]);
        return 2;
    }
    std::string error;
    if (enkit::write_en_kit(out, sources, error) != 0) {
        std::fprintf(stderr, "enkit_kit: %s\n", error.c_str());
        return 1;
    }
    return 0;
}

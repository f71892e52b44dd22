// The text front end's entry over the real data directory: ttsPrepare latency for an
// English word that the lexicon lacks (the letter-to-sound rules), for a Chinese
// sentence, and the time to open and close a front end while another keeps the shared
// data loaded.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "g2p/tts_api.h"

namespace {

long long keeper() {
    static const long long handle = [] {
        long long h = 0;
        if (ttsInitialByLibPath(YK_G2P_DATA_DIR, &h) != 1) std::abort();  // build the target g2p_data
        return h;
    }();
    return handle;
}

void run_text(benchmark::State& state, const char* text, int encoding) {
    const long long h = keeper();
    for (auto _ : state) {
        tts_pairs out;
        if (ttsPrepare(h, text, encoding, out) != 1 || out.empty()) {
            state.SkipWithError("ttsPrepare failed");
            break;
        }
        benchmark::DoNotOptimize(out);
    }
}

// "blockchain" is in neither the lexicon nor the letter names.
void BM_TtsPrepareEnglishRuleWord(benchmark::State& state) { run_text(state, "blockchain", 2); }
BENCHMARK(BM_TtsPrepareEnglishRuleWord);

// 我们今天学习汉语的语音和声调。 in GB.
void BM_TtsPrepareChineseSentence(benchmark::State& state) {
    run_text(state,
             "\xCE\xD2\xC3\xC7\xBD\xF1\xCC\xEC\xD1\xA7\xCF\xB0\xBA\xBA\xD3\xEF\xB5\xC4\xD3\xEF\xD2\xF4\xBA\xCD"
             "\xC9\xF9\xB5\xF7\xA1\xA3",
             1);
}
BENCHMARK(BM_TtsPrepareChineseSentence);

void BM_TtsOpenClose(benchmark::State& state) {
    keeper();
    for (auto _ : state) {
        long long h = 0;
        if (ttsInitialByLibPath(YK_G2P_DATA_DIR, &h) != 1) {
            state.SkipWithError("open failed");
            break;
        }
        ttsClose(h);
    }
}
BENCHMARK(BM_TtsOpenClose);

}  // namespace

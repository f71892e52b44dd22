// Reference-text tokenisation throughput: texts per second for sentence- and
// paragraph-length English and Chinese reference texts.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "text/reference_txt_processor.h"

using yk_asr_txt_pron_eval::reference_txt_processor;
using yk_asr_txt_pron_eval::word_t;

namespace {

const char* const kEnglishSentence =
    "At 10:30 on the 21st, well-known singers don't sing 7 songs; they sing 2.5!";
// "ni hao, wo shi xue sheng, jin tian tian qi hen hao." in GBK
const char* const kChineseSentence =
    "\xC4\xE3\xBA\xC3\xA3\xAC\xCE\xD2\xCA\xC7\xD1\xA7\xC9\xFA\xA3\xAC\xBD\xF1\xCC\xEC"
    "\xCC\xEC\xC6\xF8\xBA\xDC\xBA\xC3\xA1\xA3";

std::string repeat(const char* sentence, int times) {
    std::string text;
    for (int i = 0; i < times; ++i) {
        if (i > 0) text += ' ';
        text += sentence;
    }
    return text;
}

bool load_resources() {
    return reference_txt_processor::init_str("at\non\nthe\nsingers\nsing\nsongs\nthey\n", "",
                                             ",\n\xA3\xAC\n\xA1\xA3\n", "21st twenty-first\n",
                                             "") == 1;
}

void run(benchmark::State& state, const std::string& text, bool english) {
    static const bool loaded = load_resources();
    if (!loaded) {
        state.SkipWithError("resources did not load");
        return;
    }
    reference_txt_processor processor;
    std::vector<word_t> words;
    const auto mode = static_cast<yk_asr_pronunciation_evaluate::pron_eval_mode>(1);
    for (auto _ : state) {
        int n = english ? processor.English2Token(text, words, mode)
                        : processor.Chinese2Token(text, words, mode);
        benchmark::DoNotOptimize(n);
    }
    state.SetItemsProcessed(state.iterations());  // items/s = reference texts per second
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}

void BM_EnglishSentence(benchmark::State& state) { run(state, kEnglishSentence, true); }
void BM_EnglishParagraph(benchmark::State& state) {
    run(state, repeat(kEnglishSentence, 12), true);
}
void BM_ChineseSentence(benchmark::State& state) { run(state, kChineseSentence, false); }
void BM_ChineseParagraph(benchmark::State& state) {
    run(state, repeat(kChineseSentence, 12), false);
}

// A 64 KB run of command-key bytes without "=": each token must not rescan the run.
void BM_EnglishKeyRun(benchmark::State& state) {
    std::string text;
    while (text.size() < 65536) text += "a_";
    run(state, text, true);
}

// A 64 KB row of dots: each six-dot token must not measure the rest of the row.
void BM_EnglishDotRow(benchmark::State& state) { run(state, std::string(65536, '.'), true); }

}  // namespace

BENCHMARK(BM_EnglishSentence);
BENCHMARK(BM_EnglishParagraph);
BENCHMARK(BM_ChineseSentence);
BENCHMARK(BM_ChineseParagraph);
BENCHMARK(BM_EnglishKeyRun);
BENCHMARK(BM_EnglishDotRow);

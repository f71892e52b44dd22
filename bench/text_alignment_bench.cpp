// Alignment time of recognised against reference words with the English word
// comparison: a 15-word sentence and a 200-word paragraph, each against a recognition
// with substitutions, deletions and insertions. Pronunciations come from the US English
// dictionary of pocketsphinx-en-us when it is installed, else one phone per letter.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/support/alignment_texts.h"
#include "text/edit_distance.h"

using yk_asr_txt_pron_eval::EditDistance;
using yk_asr_txt_pron_eval::English_Comparer;
using yk_asr_txt_pron_eval::MatchStatus;
using yk_bench::make_texts;
using yk_bench::word_t;

namespace {

void BM_AlignEnglishWords(benchmark::State& state) {
    std::vector<word_t> ref, hyp;
    make_texts(static_cast<size_t>(state.range(0)), ref, hyp);
    const auto sim = English_Comparer::Instance()->Comp2();
    std::vector<std::string> ref_out, hyp_out;
    std::vector<MatchStatus> status;
    for (auto _ : state) {
        float total = EditDistance::Instance()->Process(ref, hyp, &ref_out, &hyp_out, &status, sim);
        benchmark::DoNotOptimize(total);
    }
    state.counters["ref_words"] = static_cast<double>(ref.size());
    state.counters["hyp_words"] = static_cast<double>(hyp.size());
    state.counters["aligned"] = static_cast<double>(status.size());
}

}  // namespace

BENCHMARK(BM_AlignEnglishWords)->Arg(15)->Arg(200)->Unit(benchmark::kMicrosecond);

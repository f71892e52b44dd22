// Load time of the whole English stress dictionary derived from the CMU pronouncing
// dictionary of pocketsphinx-en-us (about 135 000 pronunciations) with the stress of
// festlex-cmu, as the build writes it.
#include <benchmark/benchmark.h>

#include <fstream>
#include <sstream>
#include <string>

#include "eval/modes/pron_evaluate_stress_dict.h"
#include "stress_dict_gen.h"

namespace {

const char* const kCmudict = "/usr/share/pocketsphinx/model/en-us/cmudict-en-us.dict";
const char* const kFestlex = "/usr/share/festival/dicts/cmu/cmudict-0.4.out";

// Both resource files are read and the dictionary text is generated in memory before the loop, so
// the timing covers init_str alone, with no disk access or conversion.
void BM_StressDictLoad(benchmark::State& state) {
    std::ifstream cmudict(kCmudict);
    if (!cmudict) {
        state.SkipWithError("cmudict-en-us.dict is missing: install pocketsphinx-en-us (scripts/setup)");
        return;
    }
    std::ifstream lexicon_text(kFestlex);
    yk_stress_dict_gen::festival_lexicon lexicon;
    std::string error;
    // The open check comes first, so load never runs on a stream that failed to open; either
    // failure ends the benchmark with the same message.
    if (!lexicon_text || !lexicon.load(lexicon_text, error)) {
        state.SkipWithError("cmudict-0.4.out is missing or unreadable: install festlex-cmu (scripts/setup)");
        return;
    }
    std::ostringstream dict, errors, consonants;
    const auto stats = yk_stress_dict_gen::convert_dictionary(cmudict, &lexicon, dict, errors);
    yk_stress_dict_gen::write_consonants(consonants);
    const std::string dict_text = dict.str();
    const std::string consonant_text = consonants.str();
    for (auto _ : state) {
        const int ok = yk_asr_pronunciation_evaluate::pron_evaluate_stress_dict::init_str(dict_text, consonant_text);
        benchmark::DoNotOptimize(ok);
    }
    state.counters["pronunciations"] = static_cast<double>(stats.entries);
    // Throughput counts the bytes of the stress dictionary only; the consonant text is parsed in
    // each pass as well but is not included.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(dict_text.size()));
    // The map is static and outlives this function, so it is emptied here to keep the loaded words
    // from staying around for benchmarks that run later in the same process.
    yk_asr_pronunciation_evaluate::pron_evaluate_stress_dict::word_stress_map.clear();
}
BENCHMARK(BM_StressDictLoad)->Unit(benchmark::kMillisecond);

}  // namespace

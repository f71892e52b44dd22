// The English word comparer's model as the start of the default English kit
// (YK_EN_KIT_DIR, or the environment's YK_EN_KIT_DIR) reads it: the resources named by
// compare.english.word_pron_dict_rid and compare.english.mono_sim_dict_rid of the kit's
// "en" section, taken from the package its resource.package names.
//  - BM_EnglishWordModelLoad: one load into memory given back to the system before it
//    (as in a fresh process) and the clear_tables that frees it; "heap_MB" is malloc's
//    count of bytes in use (mapped blocks included) with the model loaded, less the
//    count before (the text given counted once: kept by the model, or alive in the caller).
//  - BM_EnglishModelWordsCompare: written-word comparisons of model words (the model's
//    pronunciations aligned), a neighbour against each of 1000 words.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "base/configure.h"
#include "base/resource_packer.h"
#include "text/english_comparer.h"

using yk_asr_txt_pron_eval::English_Comparer;

namespace {

struct kit_model {
    std::string word_pron, mono_sim, error;
};

const kit_model& kit() {
    static const kit_model model = [] {
        kit_model m;
        const char* dir = std::getenv("YK_EN_KIT_DIR");
        const std::string cfg_path = std::string(dir != nullptr && *dir != '\0' ? dir : YK_EN_KIT_DIR) + "/eval.cfg";
        base_tools::configure cfg;
        std::string package, word_rid, mono_rid;
        if (!cfg.load_configure(cfg_path.c_str()) || !cfg.set_category("en") ||
            !cfg.get_prop("resource.package", package) ||
            !cfg.get_prop("compare.english.word_pron_dict_rid", word_rid)) {
            m.error = "no English kit configuration at " + cfg_path + ": run scripts/setup";
            return m;
        }
        cfg.get_prop("compare.english.mono_sim_dict_rid", mono_rid);
        auto& packer = yk_asr_resource_packer::resource_packer::instance();
        yk_asr_resource_packer::resource_t res;
        if (!packer.load_packer(package) || !packer.get_resource(word_rid, res)) {
            m.error = "the kit's package has no " + word_rid;
            return m;
        }
        m.word_pron = std::move(res.data);
        if (!mono_rid.empty()) {
            if (!packer.get_resource(mono_rid, res)) {
                m.error = "the kit's package has no " + mono_rid;
                return m;
            }
            m.mono_sim = std::move(res.data);
        }
        return m;
    }();
    return model;
}

// The kit's model, or null after marking the run skipped with the reason.
const kit_model* kit_or_skip(benchmark::State& state) {
    const kit_model& m = kit();
    if (m.error.empty()) return &m;
    state.SkipWithError(m.error.c_str());
    return nullptr;
}

// Large blocks are mapped apart from the heap proper: both count.
double heap_bytes() {
    const struct mallinfo2 info = mallinfo2();
    return static_cast<double>(info.uordblks + info.hblkhd);
}

void BM_EnglishWordModelLoad(benchmark::State& state) {
    const kit_model* model = kit_or_skip(state);
    if (model == nullptr) return;
    const kit_model& m = *model;
    English_Comparer* cmp = English_Comparer::Instance();
    cmp->clear_tables();
    double held = 0;
    for (auto _ : state) {
        // Init hands over the package's copy of the text; a fresh process touches
        // every page of the model for the first time, so freed pages go back first.
        state.PauseTiming();
        malloc_trim(0);
        const double before = heap_bytes();
        std::string words = m.word_pron;
        state.ResumeTiming();
        const int ok = cmp->read_model_str(std::move(words), m.mono_sim);
        benchmark::DoNotOptimize(ok);
        state.PauseTiming();
        held = heap_bytes() - before;
        state.ResumeTiming();
        cmp->clear_tables();
    }
    state.counters["heap_MB"] = held / (1 << 20);
    state.counters["file_MB"] = static_cast<double>(m.word_pron.size()) / (1 << 20);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(m.word_pron.size()));
}
BENCHMARK(BM_EnglishWordModelLoad)->Unit(benchmark::kMillisecond);

// Every 130th line's word against the word of the next line, 1000 pairs.
void BM_EnglishModelWordsCompare(benchmark::State& state) {
    const kit_model* model = kit_or_skip(state);
    if (model == nullptr) return;
    const kit_model& m = *model;
    English_Comparer* cmp = English_Comparer::Instance();
    cmp->clear_tables();
    cmp->read_model_str(m.word_pron, m.mono_sim);
    std::vector<std::string> words;
    for (size_t at = 0; at < m.word_pron.size();) {
        const size_t end = std::min(m.word_pron.find('\n', at), m.word_pron.size());
        words.push_back(m.word_pron.substr(at, std::min(m.word_pron.find(' ', at), end) - at));
        at = end + 1;
    }
    std::vector<std::pair<std::string, std::string>> pairs;
    for (size_t i = 0; i + 1 < words.size() && pairs.size() < 1000; i += 130) pairs.emplace_back(words[i], words[i + 1]);
    for (auto _ : state) {
        float total = 0;
        for (const auto& [a, b] : pairs) total += cmp->IsEnglishWordSame(a, b);
        benchmark::DoNotOptimize(total);
    }
    state.counters["pairs"] = static_cast<double>(pairs.size());
    cmp->clear_tables();
}
BENCHMARK(BM_EnglishModelWordsCompare)->Unit(benchmark::kMillisecond);

}  // namespace

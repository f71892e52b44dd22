// The whole Chinese pipeline (normalisation, number tagging and readings, letter tags,
// utterance building, segmentation, polyphone rules, tone sandhi, pinyin correction)
// through TextAnalysisCHS with the generated data (target g2p_data) on the Chinese
// messages of apt's zh_CN catalogue: sentences and characters per second. The
// pipeline prints the segmenter's warnings on standard output; they go to /dev/null
// while it runs.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include "g2p/chinese/emorna_segment_api.h"
#include "g2p/chinese/polyphone_rules.h"
#include "g2p/chinese/text_analysis_chs.h"
#include "segmenter_data.h"
#include "tests/support/debian_data.h"

namespace {

const std::string kDataDir = YK_G2P_DATA_DIR;

struct corpus {
    std::vector<std::string> text;
    size_t chars = 0;
    corpus() {
        text = yk_test::gbk_sentences_from_mo(yk_test::kAptZhCnCatalog);
        for (const std::string& s : text)
            for (size_t i = 0; i < s.size(); i += static_cast<unsigned char>(s[i]) >= 0x81 ? 2 : 1) ++chars;
    }
};

const corpus& data() {
    static const corpus c;
    return c;
}

void load_data() {
    static const bool loaded = [] {
        if (emorna_segment_init_res(kDataDir.c_str()) != 1 || InitPolyphoneRules(kDataDir.c_str()) != 1)
            throw std::runtime_error("build the target g2p_data first: " + kDataDir);
        return true;
    }();
    (void)loaded;
}

// Standard output to /dev/null while in scope.
class quiet_stdout {
public:
    quiet_stdout() {
        std::fflush(stdout);
        m_saved = dup(STDOUT_FILENO);
        const int null = open("/dev/null", O_WRONLY);
        if (null >= 0) {
            dup2(null, STDOUT_FILENO);
            close(null);
        }
    }
    ~quiet_stdout() {
        std::fflush(stdout);
        if (m_saved >= 0) {
            dup2(m_saved, STDOUT_FILENO);
            close(m_saved);
        }
    }

private:
    int m_saved = -1;
};

void BM_TextAnalysisCHS(benchmark::State& state) {
    load_data();
    TTEXTHANDLECHS* handle = TextInitialCHS(nullptr, 0);
    size_t sentences = 0;
    {
        quiet_stdout quiet;
        for (auto _ : state) {
            for (const std::string& s : data().text) {
                for (const char* p = s.c_str(); *p != '\0';) {
                    TUTTERANCE* utt = AllocUtterance(nullptr);
                    const char* next = TextAnalysisCHS(handle, p, utt);
                    benchmark::DoNotOptimize(utt->syllables);
                    FreeUtterance(utt);
                    ClearTextInfoCHS(handle);
                    ++sentences;
                    if (next == nullptr || next == p) break;
                    p = next;
                }
            }
        }
    }
    TextFreeCHS(handle);
    state.counters["sentences/s"] = benchmark::Counter(static_cast<double>(sentences), benchmark::Counter::kIsRate);
    state.counters["chars/s"] =
        benchmark::Counter(static_cast<double>(data().chars * state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_TextAnalysisCHS)->Unit(benchmark::kMillisecond);

}  // namespace

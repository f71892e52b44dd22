// Chinese normalisation and segmentation with the generated word dictionary (target
// g2p_data) on the Chinese messages of apt's zh_CN catalogue: characters per second
// through TextNormalize, through the segmenter, and the dictionary's load time; also one
// everyday sentence and a long run of one common character through the segmenter.
#include <benchmark/benchmark.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "g2p/chinese/emorna_segment.h"
#include "g2p/chinese/text_normalize.h"
#include "g2p/word_data_dic.h"
#include "segmenter_data.h"
#include "tests/support/debian_data.h"
#include "tests/support/iconv_text.h"

namespace {

const std::string kDataDir = YK_G2P_DATA_DIR;

struct sentences {
    std::vector<std::string> text;
    size_t chars = 0;
    sentences() {
        text = yk_test::gbk_sentences_from_mo(yk_test::kAptZhCnCatalog);
        for (const std::string& s : text)
            for (size_t i = 0; i < s.size(); i += static_cast<unsigned char>(s[i]) >= 0x81 ? 2 : 1) ++chars;
    }
};

const sentences& data() {
    static const sentences s;
    return s;
}

void load_dictionary() {
    auto& dic = DOZUvodure::eMornaWordDataDic::sharedInstance();
    if (!dic.isLoaded() && dic.initRes(kDataDir) != 1)
        throw std::runtime_error("build the target g2p_data first: " + kDataDir + "/word_data.dat");
}

void BM_Normalize(benchmark::State& state) {
    TTEXTHANDLECHS* handle = TextInitialCHS(nullptr, 0);
    std::vector<char> target(kNormalizeTargetSize);
    for (auto _ : state) {
        for (const std::string& s : data().text) {
            for (const char* p = s.c_str(); *p != '\0';) {
                const char* next = TextNormalize(handle, p, target.data(), target.size());
                if (next == nullptr || next == p) break;
                p = next;
            }
            benchmark::DoNotOptimize(target.data());
        }
    }
    TextFreeCHS(handle);
    state.counters["chars/s"] =
        benchmark::Counter(static_cast<double>(data().chars * state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Normalize)->Unit(benchmark::kMillisecond);

// Long texts whose characters look ahead to the end of the text: unclosed tags, "～"
// and "＃" before an unclosed "<", runs of "%". The time per byte should not grow with
// the length.
void BM_NormalizeLongLookAhead(benchmark::State& state) {
    static const char* const kUnits[] = {"<py=a", "\xA1\xAB<", "\xD6\xD0\xA3\xA3", "\xA3\xA4<", "(1234", "1%%"};
    std::string text;
    while (text.size() < static_cast<size_t>(state.range(0)))
        for (const char* unit : kUnits) text += unit;
    TTEXTHANDLECHS* handle = TextInitialCHS(nullptr, 0);
    std::vector<char> target(kNormalizeTargetSize);
    for (auto _ : state) {
        for (const char* p = text.c_str(); *p != '\0';) {
            const char* next = TextNormalize(handle, p, target.data(), target.size());
            if (next == nullptr || next == p) break;
            p = next;
        }
        benchmark::DoNotOptimize(target.data());
    }
    TextFreeCHS(handle);
    state.SetBytesProcessed(static_cast<int64_t>(text.size() * state.iterations()));
}
BENCHMARK(BM_NormalizeLongLookAhead)->Arg(50000)->Arg(200000)->Unit(benchmark::kMillisecond);

void BM_Segment(benchmark::State& state) {
    load_dictionary();
    // Only the Chinese characters go to the segmenter, as the pipeline hands it syllables.
    std::vector<std::string> chinese;
    size_t chars = 0;
    for (const std::string& s : data().text) {
        std::string only;
        for (size_t i = 0; i < s.size();) {
            const auto lead = static_cast<unsigned char>(s[i]);
            if (lead >= 0x81 && i + 1 < s.size()) {
                if (lead >= 0xB0 && lead <= 0xF7) only.append(s, i, 2);  // GB2312 hanzi
                i += 2;
            } else {
                ++i;
            }
        }
        chars += only.size() / 2;
        chinese.push_back(std::move(only));
    }
    const DOZUvodure::eMornaSegment seg;
    for (auto _ : state) {
        for (const std::string& s : chinese) {
            DOZUvodure::eMornaSegResult result;
            seg.segment(s, result);
            benchmark::DoNotOptimize(result.data());
        }
    }
    state.counters["chars/s"] =
        benchmark::Counter(static_cast<double>(chars * state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_Segment)->Unit(benchmark::kMillisecond);

// Segments one GBK text of Chinese characters every iteration.
void segment_every_iteration(benchmark::State& state, const std::string& text) {
    const DOZUvodure::eMornaSegment seg;
    for (auto _ : state) {
        DOZUvodure::eMornaSegResult result;
        seg.segment(text, result);
        benchmark::DoNotOptimize(result.data());
    }
    state.counters["chars/s"] = benchmark::Counter(
        static_cast<double>(text.size() / 2 * state.iterations()), benchmark::Counter::kIsRate);
}

// One everyday sentence, without its punctuation.
void BM_SegmentSentence(benchmark::State& state) {
    load_dictionary();
    segment_every_iteration(state, yk_test::gbk("今天下午我们在北京大学图书馆门口见面然后一起去吃饭"));
}
BENCHMARK(BM_SegmentSentence)->Unit(benchmark::kMicrosecond);

// A run of a character that begins thousands of words (一), as a
// reference text of digits read out becomes: the time per character should not depend on
// how many words the character begins.
void BM_SegmentRunOfYi(benchmark::State& state) {
    load_dictionary();
    std::string text;
    for (int64_t i = 0; i < state.range(0); ++i) text += yk_test::gbk("一");
    segment_every_iteration(state, text);
}
BENCHMARK(BM_SegmentRunOfYi)->Arg(256)->Arg(4096)->Unit(benchmark::kMillisecond);

void BM_LoadDictionary(benchmark::State& state) {
    auto& dic = DOZUvodure::eMornaWordDataDic::sharedInstance();
    for (auto _ : state) {
        dic.unInitRes();
        if (dic.initRes(kDataDir) != 1) state.SkipWithError("build the target g2p_data first");
    }
}
BENCHMARK(BM_LoadDictionary)->Unit(benchmark::kMillisecond);

}  // namespace

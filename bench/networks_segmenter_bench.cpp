// Dictionary segmenter on real data: a GBK dictionary made from pinyin-database and the
// Chinese messages of apt's zh_CN catalogue. Reports characters per second from the
// parsed tree and from the cache file, and a first load (parse and write the cache)
// against a reuse of the cache.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "networks/segmenter/crc32.h"
#include "networks/segmenter/scws.h"
#include "networks/segmenter/xdict.h"
#include "segmenter_data.h"
#include "tests/support/debian_data.h"

namespace {

namespace fs = std::filesystem;

struct real_data {
    fs::path tmp;
    fs::path dict;
    std::vector<std::string> sentences;
    std::size_t chars = 0;  // GBK characters of all sentences (two-byte ones count once)

    real_data() {
        std::string pattern = (fs::temp_directory_path() / "yk_seg_bench_XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        tmp = pattern;
        setenv("TMPDIR", tmp.c_str(), 1);  // the caches go to a folder of the benchmark's own
        dict = tmp / "pinyin.txt";
        yk_test::write_pinyin_gbk_dictionary(yk_test::kPinyinDatabase, dict.string());
        sentences = yk_test::gbk_sentences_from_mo(yk_test::kAptZhCnCatalog);
        for (const std::string& s : sentences)
            for (std::size_t i = 0; i < s.size(); i += static_cast<unsigned char>(s[i]) >= 0x81 ? 2 : 1) ++chars;
    }
    ~real_data() {
        std::error_code ignored;
        fs::remove_all(tmp, ignored);
    }

    fs::path cache() const { return cache_of(dict); }
    fs::path cache_of(const fs::path& text) const {
        char name[32];
        std::snprintf(name, sizeof name, "scws-%08x.xdb", scws_crc32(text.c_str()));
        return tmp / ("scws-" + std::to_string(geteuid())) / name;
    }
};

real_data& data() {
    static real_data d;
    return d;
}

scws_t open_segmenter(bool from_cache) {
    real_data& d = data();
    std::error_code ignored;
    if (!from_cache) fs::remove(d.cache(), ignored);
    scws_t s = scws_new();
    scws_set_charset(s, "gbk");
    if (scws_set_dict(s, d.dict.c_str(), DICT_OPEN_TEXT) != 0) throw std::runtime_error("no dictionary");
    scws_set_ignore(s, 1);
    return s;
}

void segment_all(benchmark::State& state, bool from_cache) {
    real_data& d = data();
    if (from_cache) scws_free(open_segmenter(false));  // make sure a cache exists
    scws_t s = open_segmenter(from_cache);
    if (s->d->xmode != (from_cache ? SCWS_XDICT_XDB : SCWS_XDICT_MEM)) state.SkipWithError("unexpected store");
    std::size_t words = 0;
    for (auto _ : state) {
        for (const std::string& text : d.sentences) {
            scws_send_text(s, text.data(), static_cast<int>(text.size()));
            while (scws_res_t r = scws_get_result(s)) {
                for (scws_res_t w = r; w != nullptr; w = w->next) ++words;
                scws_free_result(r);
            }
        }
    }
    benchmark::DoNotOptimize(words);
    state.counters["chars/s"] = benchmark::Counter(static_cast<double>(d.chars * state.iterations()),
                                                   benchmark::Counter::kIsRate);
    scws_free(s);
}

void BM_SegmentFromTree(benchmark::State& state) { segment_all(state, false); }
void BM_SegmentFromCache(benchmark::State& state) { segment_all(state, true); }

void BM_FirstLoadParseAndWrite(benchmark::State& state) {
    for (auto _ : state) scws_free(open_segmenter(false));
}

void BM_LoadReusingTheCache(benchmark::State& state) {
    scws_free(open_segmenter(false));
    for (auto _ : state) scws_free(open_segmenter(true));
}

// The same dictionary with its lines sorted: word lists often come so, and a first load
// must not slow down with it.
void BM_FirstLoadOfASortedText(benchmark::State& state) {
    real_data& d = data();
    const fs::path sorted = d.tmp / "pinyin-sorted.txt";
    {
        std::ifstream in(d.dict);
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        std::sort(lines.begin(), lines.end());
        std::ofstream out(sorted);
        for (const std::string& line : lines) out << line << '\n';
    }
    for (auto _ : state) {
        state.PauseTiming();
        std::error_code ignored;
        fs::remove(d.cache_of(sorted), ignored);
        state.ResumeTiming();
        xdict_t x = _xdict_open_txt(sorted.c_str(), DICT_OPEN_TEXT, charset_table_get("gbk"));
        if (x == nullptr) state.SkipWithError("no dictionary");
        xdict_close(x);
    }
}

BENCHMARK(BM_SegmentFromTree)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SegmentFromCache)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstLoadParseAndWrite)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_FirstLoadOfASortedText)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_LoadReusingTheCache)->Unit(benchmark::kMillisecond);

}  // namespace

// Text front end foundations: GBK <-> UTF-8 conversion throughput (bytes/s) and word
// dictionary searches per second (prefix item, then the word) on a writer-made
// dictionary with all 6763 prefixes.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "g2p/code_convert.h"
#include "g2p/word_data_dic.h"
#include "word_data_writer.h"

namespace {

// About 1 MB of GB2312 characters with some ASCII between them.
std::string gbk_text() {
    std::string text;
    // The size is tested between whole passes. A pass adds 6763 two-byte characters and 967 times
    // "ab ", 16,427 bytes, so 64 passes run and the text ends at 1,051,328 bytes.
    while (text.size() < (1u << 20))
        for (int i = 0; i < 6763; ++i) {
            text += word_data::prefix_character(i);
            if (i % 7 == 0) text += "ab ";
        }
    return text;
}

void BM_GbkToUtf8(benchmark::State& state) {
    const std::string text = gbk_text();
    // A two-byte character grows to three bytes in UTF-8 and ASCII stays at one, so twice the
    // input leaves ample room.
    std::vector<char> out(2 * text.size() + 1);
    str_normalize_init();
    for (auto _ : state) {
        // The capacity goes in through a pointer the callee can write to, so it is set again for
        // every call.
        size_t n = out.size();
        benchmark::DoNotOptimize(gbk_to_utf8(text.data(), text.size(), out.data(), &n));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_GbkToUtf8)->Unit(benchmark::kMillisecond);

void BM_Utf8ToGbk(benchmark::State& state) {
    const std::string text = DOZUvodure::CodeConvertUtf8Cpp::gbk2Utf8(gbk_text().c_str());
    // GBK needs no more bytes than UTF-8 for these characters, so the input size is enough.
    std::vector<char> out(text.size() + 1);
    for (auto _ : state) {
        size_t n = out.size();
        benchmark::DoNotOptimize(utf8_to_gbk(text.data(), text.size(), out.data(), &n));
    }
    // The rate counts input bytes, here UTF-8, which is longer than the GBK text for the same
    // characters. The two conversion rates therefore have different bases.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_Utf8ToGbk)->Unit(benchmark::kMillisecond);

void BM_WordSearch(benchmark::State& state) {
    // The fixed seed gives the same dictionary on each run.
    std::mt19937 random(7);
    word_data::dictionary d;
    d.pos_names = {"n", "v"};
    std::vector<std::string> words;
    for (int p = 0; p < 6763; ++p) {
        const std::string first = word_data::prefix_character(p);
        // Each prefix gets a one-character entry and then six longer words. The longer ones alone
        // go into words, so the loop below cycles through 6 × 6763 = 40,578 searches.
        d.words.push_back({first, {1}, {}, 0, 1});
        for (int k = 0; k < 6; ++k) {
            // The remainder is 0 to 2, so a word has two to four characters, and the vector below
            // holds one value per character.
            const int chars = 2 + static_cast<int>(random() % 3);
            std::string text = first;
            for (int c = 1; c < chars; ++c) text += word_data::prefix_character(static_cast<int>(random() % 6763));
            d.words.push_back({text, std::vector<uint16_t>(static_cast<size_t>(chars), 11), {}, 1, 2});
            words.push_back(text);
        }
    }
    std::string dir = (std::filesystem::temp_directory_path() / "yk_bench_word_data_XXXXXX").string();
    // mkdtemp replaces the six X characters in place, so dir holds the real path afterwards.
    if (mkdtemp(dir.data()) == nullptr) {
        state.SkipWithError("no temporary folder");
        return;
    }
    word_data::save_word_data(d, dir + "/word_data.dat");
    auto& dic = DOZUvodure::eMornaWordDataDic::sharedInstance();
    // The instance is shared by the whole process, so it is emptied before this dictionary is
    // loaded and again at the end.
    dic.unInitRes();
    if (dic.initRes(dir) != 1) {
        state.SkipWithError("dictionary did not load");
        std::filesystem::remove_all(dir);
        return;
    }
    size_t i = 0, found = 0;
    for (auto _ : state) {
        const std::string& w = words[i++ % words.size()];
        const std::string first = w.substr(0, 2);
        auto item = dic.searchByPrefix(first.c_str());
        // The null test on item comes first, so a missing prefix counts as a miss instead of being
        // dereferenced.
        found += item && item->searchWordInfo(w.c_str()) != nullptr;
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
    // Every iteration must add one to found; comparing the totals here keeps error handling out of
    // the timed loop.
    if (found != static_cast<size_t>(state.iterations())) state.SkipWithError("a word was not found");
    dic.unInitRes();
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_WordSearch);

}  // namespace

// Reading the default English kit's alphabet (YK_EN_KIT_DIR/en.alphabet, about 200,000
// entries of HMM names, monophones and word pronunciations), which engine start-up does
// once per process, and looking every name of it up again.
// "heap_MB" is malloc's count of bytes in use with the table alive, less the count before.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "recognizer/decoding/alphabet.h"

namespace {

// The environment's YK_EN_KIT_DIR, when set, names another kit folder.
std::string kit_alphabet() {
  const char* dir = std::getenv("YK_EN_KIT_DIR");
  return std::string(dir != nullptr && *dir != '\0' ? dir : YK_EN_KIT_DIR) + "/en.alphabet";
}

double heap_bytes() { return static_cast<double>(mallinfo2().uordblks); }

void BM_ReadKitAlphabet(benchmark::State& state) {
  const std::string path = kit_alphabet();
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  if (ec) {
    state.SkipWithError(("no alphabet at " + path).c_str());
    return;
  }
  double held = 0;
  int entries = 0;
  for (auto _ : state) {
    const double before = heap_bytes();
    DX_SR::Alphabet a;
    std::ifstream in(path, std::ios::binary);
    in >> a;
    if (in.fail() && !in.eof()) state.SkipWithError("the alphabet does not read");
    held = heap_bytes() - before;
    entries = a.entry_count();
    benchmark::DoNotOptimize(entries);
  }
  state.counters["file_MB"] = static_cast<double>(size) / (1 << 20);
  state.counters["heap_MB"] = held / (1 << 20);
  state.counters["entries"] = entries;
}
BENCHMARK(BM_ReadKitAlphabet)->Unit(benchmark::kMillisecond);

// Every entry's name looked up in the whole table and in the word range (the look-ups
// of network building and of the word-to-phone converter).
void BM_LookUpKitAlphabetNames(benchmark::State& state) {
  DX_SR::Alphabet a;
  std::ifstream in(kit_alphabet(), std::ios::binary);
  in >> a;
  if (a.entry_count() <= 1) {
    state.SkipWithError("the alphabet does not read");
    return;
  }
  std::vector<std::string> names;
  for (int label = 0; label < a.entry_count(); ++label) names.push_back(a.pron_of_index(label));
  for (auto _ : state) {
    long long sum = 0;
    for (const std::string& name : names) sum += a.index_of_pron(name, a.whole_label_range()) + a.word_index(name);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<long long>(names.size()) * 2);
}
BENCHMARK(BM_LookUpKitAlphabetNames)->Unit(benchmark::kMillisecond);

}  // namespace

// Time to load the alphabet (text form) and the lexicon tree (binary form) built from
// the full US English pronouncing dictionary of the pocketsphinx-en-us package.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "recognizer/decoding/alphabet.h"
#include "recognizer/decoding/lexicon_tree.h"
#include "tests/fixtures/recognizer/en_us_resources.h"

namespace {

// Result of the one-time build. An empty error means both paths name finished files, so each
// benchmark checks it before opening them.
struct Files {
  std::string alphabet;
  std::string tree;
  std::string error;
};

// Builds the files on the first call and returns the same object afterwards. Both benchmarks call
// it before their loops, so the build is never timed.
const Files& files() {
  static const Files f = [] {
    Files out;
    const std::string dir = (std::filesystem::temp_directory_path() / "yk_lexicon_tree_bench").string();
    std::filesystem::create_directories(dir);
    out.error = en_us_resources::make(dir);
    if (!out.error.empty()) return out;
    // The alphabet is parsed first because the tree is parsed against it; if the alphabet fails,
    // || skips the tree.
    DX_SR::Alphabet a;
    DX_SR::LexiconTree t;
    if (a.parse_resource(1, (dir + "/en_us.hmm").c_str(), (dir + "/en_us.mono").c_str(),
                         (dir + "/en_us.words").c_str(), nullptr, nullptr, nullptr, false) != 0 ||
        t.parse_resource(&a, (dir + "/en_us.lexicon").c_str(), (dir + "/en_us.tiedlist").c_str()) != 0) {
      out.error = "build failed";
      return out;
    }
    out.alphabet = dir + "/en_us.alphabet";
    out.tree = dir + "/en_us.lex.bin";
    std::ofstream(out.alphabet) << a;
    // This stream closes when the lambda returns, so the tree is fully flushed before a benchmark
    // can read it.
    std::ofstream bin(out.tree, std::ios::binary);
    t.write_bin(bin);
    return out;
  }();
  return f;
}

void BM_LoadAlphabet(benchmark::State& state) {
  if (!files().error.empty()) {
    state.SkipWithError(files().error.c_str());
    return;
  }
  for (auto _ : state) {
    DX_SR::Alphabet a;
    // Opening the file is inside the loop, so it counts towards the load time.
    std::ifstream in(files().alphabet);
    in >> a;
    benchmark::DoNotOptimize(a.entry_count());
  }
}
BENCHMARK(BM_LoadAlphabet)->Unit(benchmark::kMillisecond);

void BM_LoadLexiconTree(benchmark::State& state) {
  if (!files().error.empty()) {
    state.SkipWithError(files().error.c_str());
    return;
  }
  // Loaded once outside the loop, so only the tree is timed, and declared first so that it
  // outlives every tree read against it.
  DX_SR::Alphabet a;
  std::ifstream ain(files().alphabet);
  ain >> a;
  for (auto _ : state) {
    DX_SR::LexiconTree t;
    std::ifstream in(files().tree, std::ios::binary);
    if (t.read_bin(in, &a) != 0) state.SkipWithError("read_bin failed");
    benchmark::DoNotOptimize(t.word_count());
  }
}
BENCHMARK(BM_LoadLexiconTree)->Unit(benchmark::kMillisecond);

}  // namespace

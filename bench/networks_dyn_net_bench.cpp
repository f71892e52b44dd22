// Build time of reference networks over the alphabet and lexicon tree of the full US
// English pronouncing dictionary (pocketsphinx-en-us): a 20-word sentence with one
// pronunciation per word, a sentence at the 500-path cap, and five 15-word candidate
// lists.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "networks/dyn_net/dyn_net_builder.h"
#include "recognizer/decoding/alphabet.h"
#include "recognizer/decoding/lexicon_tree.h"
#include "tests/fixtures/recognizer/en_us_resources.h"

namespace {

using yk_asr_pronunciation_evaluate::word_t;
using Words = std::vector<word_t>;

struct Kit {
  std::string alphabet, lexicon, error;
  std::map<std::string, std::vector<std::vector<std::string>>> dictionary;
};

// The lambda runs once, on the first call, and later calls return the same object. A failed step
// returns early with error set and the remaining members still empty, so error has to be checked
// before the paths are used.
const Kit& kit() {
  static const Kit k = [] {
    Kit out;
    // The process id in the name keeps simultaneous runs apart. The files must stay in place after
    // the lambda returns, because run opens them by path.
    const std::string dir =
        (std::filesystem::temp_directory_path() / ("yk_dyn_net_bench_" + std::to_string(::getpid()))).string();
    std::filesystem::create_directories(dir);
    out.error = en_us_resources::make(dir);
    if (!out.error.empty()) return out;
    // Append mode keeps the words already written. The stream is a temporary, so it is flushed and
    // closed at the end of this statement, before parse_resource reads the file.
    std::ofstream(dir + "/en_us.words", std::ios::app) << "LVCSR_0 LVCSR_0\n<s> <s>\n</s> </s>\n";
    DX_SR::Alphabet a;
    DX_SR::LexiconTree t;
    // The alphabet has to be parsed first, since the tree takes a pointer to it; the || stops
    // before the tree if the alphabet fails.
    if (a.parse_resource(1, (dir + "/en_us.hmm").c_str(), (dir + "/en_us.mono").c_str(),
                         (dir + "/en_us.words").c_str(), nullptr, nullptr, nullptr, false) != 0 ||
        t.parse_resource(&a, (dir + "/en_us.lexicon").c_str(), (dir + "/en_us.tiedlist").c_str()) != 0) {
      out.error = "build failed";
      return out;
    }
    out.alphabet = dir + "/en_us.alphabet";
    out.lexicon = dir + "/en_us.lex";
    std::ofstream(out.alphabet, std::ios::binary) << a;
    // Unlike the temporary above, this stream stays open until the lambda returns, and its
    // destructor then flushes the file. That is still before any caller can obtain the path.
    std::ofstream bin(out.lexicon, std::ios::binary);
    t.write_bin(bin);
    std::ifstream lex(dir + "/en_us.lexicon");
    std::string line;
    while (std::getline(lex, line)) {
      std::istringstream f(line);
      std::string pron, word, phone;
      // A line holds a pronunciation name, the word and then its phones. The name is read just to
      // step over it. Lines with the same word add further pronunciations in file order.
      f >> pron >> word;
      std::vector<std::string> phones;
      while (f >> phone) phones.push_back(phone);
      out.dictionary[word].push_back(phones);
    }
    return out;
  }();
  return k;
}

// Words with up to max_variants dictionary pronunciations each.
Words words(const std::string& text, std::size_t max_variants) {
  Words out;
  std::istringstream f(text);
  std::string w;
  while (f >> w) {
    word_t word;
    word.word = w;
    word.type = 100;
    // at throws std::out_of_range for a word the dictionary lacks, so each word in the benchmark
    // texts must be an entry.
    const auto& variants = kit().dictionary.at(w);
    // Variants are taken in file order: a limit of 1 keeps the first, while a limit of 5 keeps all
    // three of a word that has three.
    for (std::size_t v = 0; v < variants.size() && v < max_variants; ++v) {
      word.prons.emplace_back();
      for (const auto& p : variants[v]) {
        word.prons.back().phones.emplace_back();
        word.prons.back().phones.back().name = p;
      }
    }
    out.push_back(word);
  }
  return out;
}

// Init happens once, outside the timed loop, so the figures cover build_net alone. The output
// objects are reused from one iteration to the next.
void run(benchmark::State& state, const std::vector<Words>& lists) {
  if (!kit().error.empty()) {
    state.SkipWithError(kit().error.c_str());
    return;
  }
  yk_asr_wfst_dyn_net::DynNetBuilder builder;
  if (builder.Init(kit().alphabet.c_str(), kit().lexicon.c_str()) != 1) {
    state.SkipWithError("Init failed");
    return;
  }
  std::string net, expand;
  std::vector<std::string> special;
  for (auto _ : state) {
    // One list goes to the overload for a single sentence, several go to the overload that takes
    // them together.
    const int ok = lists.size() == 1 ? builder.build_net(lists[0], net, expand, special)
                                     : builder.build_net(lists, net, expand, special);
    if (ok != 1) {
      state.SkipWithError("build failed");
      return;
    }
    benchmark::DoNotOptimize(net.data());
  }
  // This is the size of the last network built, not a sum over iterations.
  state.counters["text_bytes"] = static_cast<double>(net.size());
}

void BM_TwentyWordsOnePronunciation(benchmark::State& state) {
  // The inner braces make a vector with one list, which selects the single-sentence overload in
  // run.
  run(state, {words("and mister john dashwood had then leisure to consider how much there might be prudently in "
                    "his power to do for",
                    1)});
}
BENCHMARK(BM_TwentyWordsOnePronunciation)->Unit(benchmark::kMillisecond);

void BM_SentenceAtTheCap(benchmark::State& state) {
  // "the" has 2 pronunciations, "record", "for", "our", "present" and "to" 3 each: 486
  // paths, the most under the default cap of 500.
  Words list = words("the record for our present to man", 5);
  unsigned long long paths = 1;
  // A path picks one pronunciation per word, so the counts multiply: 2 × 3 × 3 × 3 × 3 × 3 × 1 =
  // 486. Reporting the product shows if a different dictionary moves the sentence away from the
  // cap.
  for (const word_t& w : list) paths *= w.prons.size();
  state.counters["paths"] = static_cast<double>(paths);
  run(state, {list});
}
BENCHMARK(BM_SentenceAtTheCap)->Unit(benchmark::kMillisecond);

void BM_FiveCandidateLists(benchmark::State& state) {
  const char* texts[] = {
      "he was not an ill disposed young man but he was rather cold hearted and rather",
      "he might even have been made amiable himself had he married a more amiable woman",
      "unless to be rather cold hearted and rather selfish is to be ill disposed for",
      "had he married a more amiable woman he might have been made still more respectable",
      "mister john dashwood had then leisure to consider how much there might be in his",
  };
  std::vector<Words> lists;
  // With one pronunciation per word, each list is a single path, so this case measures joining
  // candidates rather than variants.
  for (const char* t : texts) lists.push_back(words(t, 1));
  run(state, lists);
}
BENCHMARK(BM_FiveCandidateLists)->Unit(benchmark::kMillisecond);

}  // namespace

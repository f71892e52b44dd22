// Segmented text to grammar network body: counting, ARPA text, network text and the
// body, for one sentence, a 500-word paragraph and 100,000 hot-word lines; and the whole
// builder (TextToWfst::process_text: preprocessing, segmentation, the blob) for one
// word, a 30-word sentence and a 500-word paragraph, English and Chinese (a dictionary
// made from pinyin-database, sentences of apt's zh_CN catalogue). Time per build and
// the peak memory of the first build of each case:
// - peak_heap_MiB: the most heap bytes live at once above those live at its start,
//   counted by the replaced operator new/delete of heap_counter.h (not in sanitizer builds, whose
//   allocator must see its own operator new);
// - peak_rss_MiB: the resident-set high-water mark (reset through
//   /proc/self/clear_refs) above the resident set at its start; pages kept from an
//   earlier case are not counted again, so it is a lower bound.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "bench/support/heap_counter.h"
#include "networks/text_to_grammar/gram_wfst_build.h"
#include "networks/text_to_grammar/ngram.h"
#include "networks/text_to_grammar/ngram_gen.h"
#include "networks/text_to_grammar/text_to_wfst.h"
#include "segmenter_data.h"
#include "tests/support/debian_data.h"

namespace {

// A "Vm...:" value of /proc/self/status in kB; -1 when missing.
long long status_kb(const std::string& key) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(key, 0) == 0) return std::stoll(line.substr(key.size()));
  }
  return -1;
}

bool reset_high_water_mark() {
  std::ofstream out("/proc/self/clear_refs");
  out << "5";
  out.close();
  return static_cast<bool>(out);
}

std::string word(int i) { return "w" + std::to_string(i); }

// The builder's alphabet text over `words`, with "LVCSR_0" and "#phi".
std::string alphabet_text(const std::vector<std::string>& words) {
  std::ostringstream t;
  const int word_end = 4 + static_cast<int>(words.size());
  t << "eps 0\nstart 2\nend 3\nshort_pause_symbol -1\nhmm_label_range 1\nmono_label_range 1\n"
    << "word_label_range " << word_end << "\nclass_label_range " << word_end << "\ngrammar_label_range "
    << word_end << "\nexpand_label_range " << word_end + 1 << "\nentry_cnt " << word_end + 1 << "\n"
    << "<eps> <eps>\nLVCSR_0 LVCSR\n<s> <s>\n</s> </s>\n";
  for (const std::string& w : words) t << w << "_0 " << w << "\n";
  t << "#phi #phi\n";
  return t.str();
}

std::vector<std::string> numbered_words(int n) {
  std::vector<std::string> words;
  for (int i = 0; i < n; ++i) words.push_back(word(i));
  return words;
}

// The builder's alphabet over the words w0 .. w(n-1).
WFST_BUILD::Alphabet* make_alphabet(int n) {
  auto* a = new WFST_BUILD::Alphabet;
  std::istringstream in(alphabet_text(numbered_words(n)));
  in >> *a;
  return a;
}

constexpr int kVocabulary = 30000;

// Lines of words drawn with a Zipf-like skew (small numbers more often).
std::vector<std::string> make_lines(int lines, int min_words, int max_words, int vocabulary, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> length(min_words, max_words);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  std::vector<std::string> out;
  for (int l = 0; l < lines; ++l) {
    std::string line;
    for (int n = length(rng); n > 0; --n) {
      const int w = static_cast<int>(vocabulary * u(rng) * u(rng));
      line += (line.empty() ? "" : " ") + word(w);
    }
    out.push_back(line);
  }
  return out;
}

std::size_t build_body(const std::vector<std::string>& lines, WFST_BUILD::Alphabet* alphabet) {
  NGram counter;
  for (const std::string& line : lines) counter.add_sequence("<s> " + line + " </s>");
  std::string arpa, text, body;
  counter.ngram_write(arpa, 3);
  DX_SR::NgramGen gen;
  gen.start(alphabet);
  if (gen.ngram_2_wfst(arpa, "LVCSR", 0.0f) != 0) return 0;
  gen.finish(text);
  WFST_BUILD::GramWfstBuild builder;
  if (builder.build(text, body, alphabet, 9.0f, -5.0f) != 0) return 0;
  return body.size();
}

void measure(benchmark::State& state, const std::function<std::size_t()>& build, std::size_t lines) {
  // The converter reports its progress on standard error; keep it out of the timing.
  std::FILE* saved = stderr;
  stderr = std::fopen("/dev/null", "w");
  long long peak_kb = -1, peak_heap = 0;
  std::size_t body = 0;
  bool first = true;
  for (auto _ : state) {
    const bool reset = reset_high_water_mark();
    const long long before = status_kb("VmRSS:");
    const long long live = yk_bench::heap_peak_start();
    body = build();
    const long long hwm = status_kb("VmHWM:");
    if (first && reset && before >= 0 && hwm >= 0) peak_kb = hwm - before;
    if (first) peak_heap = yk_bench::heap_peak_since(live);
    first = false;
    benchmark::DoNotOptimize(body);
  }
  std::fclose(stderr);
  stderr = saved;
  if (body == 0) state.SkipWithError("the grammar did not build");
#ifndef YK_BENCH_NO_COUNTING
  state.counters["peak_heap_MiB"] = static_cast<double>(peak_heap) / (1 << 20);
#else
  (void)peak_heap;
#endif
  state.counters["peak_rss_MiB"] = peak_kb >= 0 ? static_cast<double>(peak_kb) / 1024 : -1.0;
  state.counters["body_KiB"] = static_cast<double>(body) / 1024;
  state.counters["lines"] = static_cast<double>(lines);
}

void run(benchmark::State& state, const std::vector<std::string>& lines) {
  static WFST_BUILD::Alphabet* alphabet = make_alphabet(kVocabulary);
  measure(state, [&] { return build_body(lines, alphabet); }, lines.size());
}

void BM_OneSentence(benchmark::State& state) {
  static const std::vector<std::string> lines = make_lines(1, 12, 12, 2000, 1);
  run(state, lines);
}
void BM_Paragraph500Words(benchmark::State& state) {
  // About 33 sentences of 12 to 18 words, 500 words in all.
  static const std::vector<std::string> lines = [] {
    std::vector<std::string> l = make_lines(40, 12, 18, 1500, 2);
    std::vector<std::string> out;
    int words = 0;
    for (const std::string& s : l) {
      std::istringstream in(s);
      std::string w, cut;
      while (words < 500 && in >> w) {
        cut += (cut.empty() ? "" : " ") + w;
        ++words;
      }
      if (!cut.empty()) out.push_back(cut);
    }
    return out;
  }();
  run(state, lines);
}
void BM_HotWords100k(benchmark::State& state) {
  static const std::vector<std::string> lines = make_lines(100000, 1, 3, kVocabulary, 3);
  run(state, lines);
}

BENCHMARK(BM_OneSentence)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Paragraph500Words)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HotWords100k)->Unit(benchmark::kMillisecond)->Iterations(2);

// The whole builder over a word list and alphabet in a scratch folder (TMPDIR too, for
// the segmenter's dictionary cache).
struct builder_kit {
  std::filesystem::path dir;
  TextToWfst english, chinese;
  std::vector<std::string> chinese_sentences;  // GBK
  bool ready = false;

  builder_kit() {
    std::string pattern = (std::filesystem::temp_directory_path() / "yk_t2w_bench_XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) return;
    dir = pattern;
    setenv("TMPDIR", dir.c_str(), 1);
    const std::vector<std::string> en = numbered_words(kVocabulary);
    write(dir / "en.words", en);
    write_text(dir / "en.alphabet", alphabet_text(en));
    yk_test::pinyin_dict_options options;
    options.max_chars = 4;
    std::vector<std::string> zh =
        yk_test::write_pinyin_gbk_dictionary(yk_test::kPinyinDatabase, (dir / "zh.full").string(), options);
    std::sort(zh.begin(), zh.end());
    zh.erase(std::unique(zh.begin(), zh.end()), zh.end());
    write(dir / "zh.words", zh);
    write_text(dir / "zh.alphabet", alphabet_text(zh));
    chinese_sentences = yk_test::gbk_sentences_from_mo(yk_test::kAptZhCnCatalog);
    ready = english.init((dir / "en.words").string(), "null", (dir / "en.alphabet").string(), "ENG") == 0 &&
            chinese.init((dir / "zh.words").string(), "null", (dir / "zh.alphabet").string(), "CH") == 0 &&
            !chinese_sentences.empty();
  }
  ~builder_kit() {
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
  }
  static void write(const std::filesystem::path& path, const std::vector<std::string>& words) {
    std::ofstream out(path, std::ios::binary);
    for (const std::string& w : words) out << w << "\n";
  }
  static void write_text(const std::filesystem::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
  }

  // English text of about `words` words, one blank-joined line as references arrive.
  static std::string english_text(int words) {
    std::string text;
    int n = 0;
    for (const std::string& line : make_lines(words, 12, 18, 1500, 7)) {
      std::istringstream in(line);
      for (std::string w; n < words && in >> w; ++n) text += (text.empty() ? "" : " ") + w;
      if (n == words) break;
    }
    return text;
  }
  // Chinese text segmenting into about `words` dictionary words.
  std::string chinese_text(int words) {
    std::string text;
    for (const std::string& s : chinese_sentences) {
      text += s;
      std::string seg;
      if (chinese.seg(text, seg) != 0) break;
      std::istringstream in(seg);
      int n = 0;
      for (std::string w; in >> w;) ++n;
      if (n >= words) break;
    }
    return text;
  }
};

builder_kit& kit() {
  static builder_kit* k = [] {
    std::FILE* saved = stderr;  // the builders report every word they cannot place
    stderr = std::fopen("/dev/null", "w");
    auto* made = new builder_kit;
    std::fclose(stderr);
    stderr = saved;
    return made;
  }();
  return *k;
}

void process(benchmark::State& state, bool chinese, int words) {
  builder_kit& k = kit();
  if (!k.ready) {
    state.SkipWithError("the builders did not open");
    return;
  }
  static std::map<std::pair<bool, int>, std::string> texts;
  auto& text = texts[{chinese, words}];
  if (text.empty()) {
    std::FILE* saved = stderr;
    stderr = std::fopen("/dev/null", "w");
    text = words == 1 ? (chinese ? std::string("\xd6\xd0\xb9\xfa") : std::string("w7"))
                      : (chinese ? k.chinese_text(words) : builder_kit::english_text(words));
    std::fclose(stderr);
    stderr = saved;
  }
  TextToWfst& t = chinese ? k.chinese : k.english;
  measure(state, [&] {
    std::string blob;
    return t.process_text(text, blob, false) == 0 ? blob.size() : 0;
  }, 1);
}

void BM_BuilderEnglishOneWord(benchmark::State& state) { process(state, false, 1); }
void BM_BuilderEnglish30Words(benchmark::State& state) { process(state, false, 30); }
void BM_BuilderEnglish500Words(benchmark::State& state) { process(state, false, 500); }
void BM_BuilderChineseOneWord(benchmark::State& state) { process(state, true, 1); }
void BM_BuilderChinese30Words(benchmark::State& state) { process(state, true, 30); }
void BM_BuilderChinese500Words(benchmark::State& state) { process(state, true, 500); }

BENCHMARK(BM_BuilderEnglishOneWord)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BuilderEnglish30Words)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BuilderEnglish500Words)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuilderChineseOneWord)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BuilderChinese30Words)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BuilderChinese500Words)->Unit(benchmark::kMillisecond);

}  // namespace

// The English text front end: EnText.dat load time and words per second through
// TextAnalysisENG, for lexicon words and for 1,000 words the lexicon lacks (pocketsphinx
// dictionary words that festlex-cmu does not hold), which take the letter-to-sound rules.
#include <benchmark/benchmark.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "en_text_writer.h"
#include "g2p/english/en_pipeline.h"
#include "g2p/english/en_text_lib.h"

namespace {

const char kFestlex[] = "/usr/share/festival/dicts/cmu/cmudict-0.4.out";
const char kPocketsphinxDict[] = "/usr/share/pocketsphinx/model/en-us/cmudict-en-us.dict";

// The function-local static runs TextLibInitialENG on the first call and keeps whatever it
// returned for the life of the process. A null result is kept as well, so later calls do not retry
// the load.
EnTextLib* shared_lib() {
    static EnTextLib* lib = TextLibInitialENG(YK_G2P_DATA_DIR);
    return lib;
}

// Demands at least five characters, all from a to z, so an entry with an apostrophe, a digit or a
// bracketed variant mark such as "read(2)" is dropped, and so is an empty string.
bool plain(const std::string& w) {
    if (w.size() < 5) return false;
    for (char c : w)
        if (c < 'a' || c > 'z') return false;
    return true;
}

// 1,000 words as sentences of ten.
std::vector<std::string> as_sentences(const std::vector<std::string>& words) {
    std::vector<std::string> out;
    // Takes whole groups of ten: 1,000 words become 100 sentences, and a remainder of fewer than
    // ten words is left out.
    for (size_t i = 0; i + 10 <= words.size() && i < 1000; i += 10) {
        std::string s;
        for (size_t k = i; k < i + 10; ++k) s += words[k] + " ";
        out.push_back(s);
    }
    return out;
}

std::vector<std::string> lexicon_words() {
    std::vector<std::string> words;
    size_t seen = 0;
    // The order of the conditions matters: seen advances for plain words alone, so the picks are
    // the 97th, 194th, 291st plain word and so on. This spreads the sample through the lexicon
    // instead of taking its start, and 1,000 picks need 97,000 plain words.
    for (const auto& w : en_text_writer::read_festlex(kFestlex))
        if (plain(w.word) && ++seen % 97 == 0 && words.size() < 1000) words.push_back(w.word);
    return words;
}

std::vector<std::string> missing_words() {
    std::set<std::string> known;
    for (const auto& w : en_text_writer::read_festlex(kFestlex)) known.insert(w.word);
    std::ifstream in(kPocketsphinxDict);
    std::string line, word;
    std::vector<std::string> words;
    while (std::getline(in, line) && words.size() < 1000) {
        // Extraction stops at the first space, which leaves the phones out.
        std::istringstream(line) >> word;
        if (plain(word) && !known.count(word)) words.push_back(word);
    }
    return words;
}

void analyse(benchmark::State& state, const std::vector<std::string>& words) {
    EnTextLib* lib = shared_lib();
    // The size test makes both word lists yield the same 100 sentences, so their rates compare
    // like with like.
    if (lib == nullptr || words.size() < 1000) {
        state.SkipWithError("EnText.dat or the dictionaries are missing: build g2p_data, run scripts/setup");
        return;
    }
    const std::vector<std::string> texts = as_sentences(words);
    EnTextHandle* handle = TextInitialENG(lib);
    size_t analysed = 0;
    for (auto _ : state) {
        for (const std::string& t : texts) {
            TUTTERANCE* utt = AllocUtterance(nullptr);
            TextAnalysisENG(handle, t.c_str(), utt);
            // The count has to be read before FreeUtterance releases the utterance. It adds up
            // over all iterations, so the rate below divides the total by the total time.
            analysed += utt->word_count;
            FreeUtterance(utt);
            ClearTextInfoENG(handle);
        }
    }
    state.counters["words/s"] = benchmark::Counter(static_cast<double>(analysed), benchmark::Counter::kIsRate);
    TextFreeENG(handle);
}

void BM_EnTextLoad(benchmark::State& state) {
    // The load and the matching free both fall inside the timed loop.
    for (auto _ : state) {
        EnTextLib* lib = TextLibInitialENG(YK_G2P_DATA_DIR);
        if (lib == nullptr) {
            state.SkipWithError("EnText.dat missing: build the target g2p_data");
            return;
        }
        TextLibFreeENG(lib);
    }
}
BENCHMARK(BM_EnTextLoad)->Unit(benchmark::kMillisecond);

void BM_AnalyseLexiconWords(benchmark::State& state) {
    // The library may call this function several times while it settles the iteration count; the
    // static keeps the dictionary from being read again each time.
    static const std::vector<std::string> words = lexicon_words();
    analyse(state, words);
}
BENCHMARK(BM_AnalyseLexiconWords)->Unit(benchmark::kMillisecond);

void BM_AnalyseRuleWords(benchmark::State& state) {
    static const std::vector<std::string> words = missing_words();
    analyse(state, words);
}
BENCHMARK(BM_AnalyseRuleWords)->Unit(benchmark::kMillisecond);

}  // namespace

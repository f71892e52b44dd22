// libFuzzer target: the input cut at NUL bytes into an English word model, a phone
// similarity table, a word-to-pinyin dictionary and a similar-syllable table, loaded
// into comparers of this run's own (not the process-wide ones), which then compare the
// first words of those texts with each other.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/fuzz_input.h"
#include "text/chinese_comparer.h"
#include "text/english_comparer.h"
#include "text/mono_comparer.h"

using namespace yk_asr_txt_pron_eval;

namespace {

// First field of each of the first lines.
void first_fields(const std::string& text, std::vector<std::string>& out) {
    std::istringstream lines(text);
    std::string line;
    for (int n = 0; n < 4 && std::getline(lines, line); ++n) {
        std::istringstream fields(line);
        std::string field;
        if (fields >> field) out.push_back(field);
    }
}

yk_asr_pronunciation_evaluate::word_t word_of(const std::string& text) {
    yk_asr_pronunciation_evaluate::word_t w;
    w.word = text;
    yk_asr_pronunciation_evaluate::pron_t pron;
    pron.phones.resize(1);
    pron.phones[0].name = text.substr(0, 3);
    w.prons.push_back(pron);
    return w;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<std::string> parts = yk_fuzz::split_input(data, size, 4);
    std::istringstream words(parts[0]), table(parts[1]), pinyin(parts[2]), similar(parts[3]), failed;
    failed.setstate(std::ios::failbit);

    English_Comparer english;
    (void)english.read_model(words, failed);  // the phone table goes to a comparer of our own
    Mono_Comparer mono;
    (void)mono.read_model(table);
    Chinese_Comparer chinese;
    (void)chinese.load_res(pinyin, similar);

    std::vector<std::string> items = {"", "@@", "a"};
    first_fields(parts[0], items);
    first_fields(parts[1], items);
    first_fields(parts[2], items);
    first_fields(parts[3], items);
    for (const std::string& a : items) {
        for (const std::string& b : items) {
            (void)english.IsEnglishWordSame(a, b);
            (void)english.IsEnglishWordSame2(word_of(a), word_of(b));
            (void)mono.MonoSim(a, b);
            (void)chinese.IsChineseWordSame(a, b);
            (void)chinese.IsChineseWordSame2(word_of(a), word_of(b));
            (void)chinese.IsPinyinWordSame(a, b);
            (void)chinese.IsPinyinWordSameStrict(a, b);
        }
    }
    return 0;
}

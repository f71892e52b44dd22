// libFuzzer target: any byte string as a reference text, in both languages and every
// tokeniser mode, and as a command-block text.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "text/reference_txt_processor.h"

using yk_asr_txt_pron_eval::reference_txt_processor;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool loaded = reference_txt_processor::init_str(
        "hello\nworld\n7\n", "apples\n", ",\n-\n\xA1\xA3\n", "1st first\n",
        "ni3 n i3 x\nhao3 h ao3 x\n") == 1;
    if (!loaded || size == 0) return 0;
    static reference_txt_processor processor;

    const auto mode = static_cast<yk_asr_pronunciation_evaluate::pron_eval_mode>(data[0] % 7);
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    std::vector<yk_asr_txt_pron_eval::word_t> words;
    processor.English2Token(text, words, mode);
    for (const auto& w : words) (void)w.to_string();
    processor.Chinese2Token(text, words, mode);
    std::map<std::string, std::string> params;
    processor.ReadDynParams(text, params);
    return 0;
}

// libFuzzer target: any bytes as an ARPA text over the fixture alphabet; a model that
// loads is queried for every word after every one- and two-word history.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "fixture_alphabets.h"
#include "recognizer/decoding/lm_factory.h"
#include "tests/support/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static yk_fuzz::temp_file file("arpa");
    const DX_SR::Alphabet& alphabet = yk_fuzz::list_alphabet();
    std::unique_ptr<DX_SR::NGram> lm(DX_SR::LmFactory::read_arpa(
        &alphabet, file.write(std::string(reinterpret_cast<const char*>(data), size)).c_str()));
    if (!lm) return 0;
    const int end = alphabet.word_label_end();
    for (int w = -1; w < end; ++w) {
        for (int h = -1; h < end; ++h) {
            (void)lm->word_prob({h}, w);
            (void)lm->word_prob({h, w}, h);
        }
    }
    return 0;
}

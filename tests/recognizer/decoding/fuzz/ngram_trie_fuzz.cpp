// libFuzzer target: any bytes as a binary n-gram trie, read from memory node by node
// and from a file as a model over the fixture alphabet, which is then queried.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <sstream>
#include <string>

#include "fixture_alphabets.h"
#include "recognizer/decoding/lm_factory.h"
#include "recognizer/decoding/ngram.h"
#include "tests/support/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    {
        std::istringstream in(bytes);
        DX_SR::LmTrie* root = nullptr;
        (void)DX_SR::read_trie(in, root, 0);
        delete root;
    }
    static yk_fuzz::temp_file file("trie");
    const DX_SR::Alphabet& alphabet = yk_fuzz::list_alphabet();
    std::unique_ptr<DX_SR::NGram> lm(DX_SR::LmFactory::read_bin(&alphabet, file.write(bytes).c_str()));
    if (!lm) return 0;
    std::ostringstream out;
    (void)DX_SR::write_trie(out, lm->root(), 0);
    const int end = alphabet.word_label_end();
    for (int w = -1; w < end; ++w)
        for (int h = -1; h < end; ++h) (void)lm->word_prob({h, w}, w);
    return 0;
}

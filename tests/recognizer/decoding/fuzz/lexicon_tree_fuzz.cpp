// libFuzzer target: the first byte picks the reader. 0 and 1: the rest as a binary
// lexicon tree, read alone or against the fixture alphabet; otherwise the rest cut at
// a NUL byte into a lexicon and a tied list built over the fixture alphabet. A tree
// that loads is walked word by word and written back.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "fixture_alphabets.h"
#include "recognizer/decoding/lexicon_tree.h"
#include "tests/support/fuzz_input.h"

namespace {

void use(const DX_SR::LexiconTree& tree) {
    const int first = tree.first_word_label();
    for (int label = first - 1; label <= first + tree.word_count() && label - first < 256; ++label) {
        int n = 0;
        (void)tree.get_word(label);
        (void)tree.get_word_Prons(label, &n);
        (void)tree.left_context(first, label);
        (void)tree.right_context(label, first);
        (void)tree.both_context(first, label, first);
        (void)tree.left_context(-1, label);
        (void)tree.hmm_label(label % 8, 1, 2);
    }
    std::ostringstream out;
    (void)tree.write_bin(out);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const DX_SR::Alphabet& alphabet = yk_fuzz::list_alphabet();
    DX_SR::LexiconTree tree;
    if (data[0] <= 1) {
        std::istringstream in(std::string(reinterpret_cast<const char*>(data) + 1, size - 1));
        if (tree.read_bin(in, data[0] == 1 ? &alphabet : nullptr) == 0) use(tree);
        return 0;
    }
    static yk_fuzz::temp_file lexicon("lexicon"), tiedlist("tiedlist");
    const std::vector<std::string> parts = yk_fuzz::split_input(data + 1, size - 1, 2);
    if (tree.parse_resource(&alphabet, lexicon.write(parts[0]).c_str(), tiedlist.write(parts[1]).c_str()) == 0)
        use(tree);
    return 0;
}

// libFuzzer target: the first byte picks the reader. 0: the whole rest as an alphabet
// file; otherwise the rest cut at NUL bytes into the six list files of parse_resource
// (HMM names, monophones, words, classes, grammar symbols, expand symbols), with the
// byte's low bits choosing the type and partial flag. Each table is verified, looked
// up and written out.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "recognizer/decoding/alphabet.h"
#include "tests/support/fuzz_input.h"

namespace {

void use(const DX_SR::Alphabet& a) {
    if (a.verify() != 0) return;
    for (const char* name : {"sil", "sp", "a", "<s>", "</s>", "#phi", "go"}) {
        (void)a.word_index(name);
        (void)a.hmm_index(name);
        (void)a.mono_index(name);
        int count = 0;
        (void)a.word_start_index(name, count);
        (void)a.word_range(name);
    }
    for (int label = -1; label <= a.entry_count(); ++label) {
        (void)a.pron_of_index(label);
        (void)a.word_of_pron_index(label);
    }
    std::ostringstream out;
    out << a;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const uint8_t mode = data[0];
    if (mode == 0) {
        std::istringstream in(std::string(reinterpret_cast<const char*>(data) + 1, size - 1));
        DX_SR::Alphabet a;
        in >> a;
        use(a);
        return 0;
    }
    static yk_fuzz::temp_file files[6] = {yk_fuzz::temp_file("hmm"),     yk_fuzz::temp_file("mono"),
                                          yk_fuzz::temp_file("word"),    yk_fuzz::temp_file("class"),
                                          yk_fuzz::temp_file("grammar"), yk_fuzz::temp_file("expand")};
    const std::vector<std::string> parts = yk_fuzz::split_input(data + 1, size - 1, 6);
    const char* paths[6];
    for (int i = 0; i < 6; ++i) paths[i] = parts[i].empty() && i >= 3 ? nullptr : files[i].write(parts[i]).c_str();
    DX_SR::Alphabet a;
    if (a.parse_resource(mode & 1, paths[0], paths[1], paths[2], paths[3], paths[4], paths[5],
                         (mode & 2) != 0) == 0)
        use(a);
    return 0;
}

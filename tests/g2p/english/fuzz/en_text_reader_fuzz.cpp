// libFuzzer target: any bytes as EnText.dat. When they load, the lexicon, the rules and
// both models are used on a short sentence, so every offset the loader accepted is read.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "g2p/english/en_pipeline.h"
#include "g2p/english/en_text_lib.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<uint8_t> bytes(data, data + size);
    EnTextLib* lib = TextLibInitialENGFromBytes(bytes);
    if (lib == nullptr) return 0;
    EnLexEntry entry;
    for (const char* word : {"a", "the", "zebra", "'em", "abcdefghijklmnopqrstuv"}) (void)EnLexLookup(&lib->lexicon, word, &entry);
    EnTextHandle* handle = TextInitialENG(lib);
    TUTTERANCE* utt = AllocUtterance(nullptr);
    (void)TextAnalysisENG(handle, "The quick brown fox, IBM and 12 cats jumped.", utt);
    FreeUtterance(utt);
    TextFreeENG(handle);
    TextLibFreeENG(lib);
    return 0;
}

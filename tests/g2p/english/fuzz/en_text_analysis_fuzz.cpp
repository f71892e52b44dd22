// libFuzzer target: any bytes as English text, analysed sentence by sentence over a small
// EnText.dat laid out by the writer, with each text kind.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "g2p/english/en_pipeline.h"
#include "g2p/english/en_text_lib.h"
#include "tests/support/en_text_kit.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static EnTextLib* lib = TextLibInitialENGFromBytes(yk_test::tiny_en_text());
    if (lib == nullptr || size == 0) return 0;
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);  // NULs end the text
    EnTextHandle* handle = TextInitialENG(lib);
    handle->text_kind = data[0] % 3;
    const char* p = text.c_str();
    for (int sentences = 0; p != nullptr && *p != 0 && sentences < 64; ++sentences) {
        TUTTERANCE* utt = AllocUtterance(nullptr);
        const char* next = TextAnalysisENG(handle, p, utt);
        FreeUtterance(utt);
        ClearTextInfoENG(handle);
        if (next == p) break;  // a Chinese part is the other pipeline's
        p = next;
    }
    TextFreeENG(handle);
    return 0;
}

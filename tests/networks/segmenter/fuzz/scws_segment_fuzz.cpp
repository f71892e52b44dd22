// libFuzzer target: any bytes segmented over a small GBK dictionary. The first byte picks
// the options (bit 0 skip punctuation, bit 1 pairs of singles, bit 2 UTF-8, bits 3-6 the
// multi-segmentation bits); the rest is the text.
#include <cstddef>
#include <cstdint>
#include <string>

#include "networks/segmenter/scws.h"
#include "tests/support/fuzz_input.h"

namespace {

scws_t make_segmenter() {
    static yk_fuzz::temp_file dict("scws_dict");
    // X Y Z = zhong guo ren; also an "nr" pair and a word with ASCII inside.
    dict.write(
        "\xD6\xD0\xB9\xFA 2 2 ns\n\xD6\xD0\xB9\xFA\xC8\xCB 3 3 n\n\xB9\xFA\xC8\xCB 1 1 n\n"
        "\xCE\xD2\xC3\xC7 2 2 nr\n\xC8\xCB 1 1 v\nA\xD6\xD0 1 1 nz\n\xD6\xD0\xB9\xFA\xC8\xCB\xC3\xF1 4 4 n\n");
    scws_t s = scws_new();
    scws_set_dict(s, dict.path().c_str(), DICT_OPEN_TEXT);
    return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static scws_t base = make_segmenter();
    if (size == 0) return 0;
    scws_t s = scws_fork(base);
    const unsigned options = data[0];
    scws_set_ignore(s, options & 1);
    scws_set_duality(s, (options >> 1) & 1);
    scws_set_charset(s, (options & 4) ? "utf8" : "gbk");
    scws_set_multi(s, static_cast<int>(((options >> 3) & 0xF) << 12));
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    scws_send_text(s, text.data(), static_cast<int>(text.size()));
    while (scws_res_t r = scws_get_result(s)) {
        for (scws_res_t w = r; w != nullptr; w = w->next)
            if (w->off < 0 || w->len < 0 || w->off + w->len > static_cast<int>(text.size())) __builtin_trap();
        scws_free_result(r);
    }
    scws_free_tops(scws_get_tops(s, 3, nullptr));
    scws_free(s);
    return 0;
}

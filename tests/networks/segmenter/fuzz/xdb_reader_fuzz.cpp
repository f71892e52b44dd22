// libFuzzer target: any bytes as an XDB file: open, look-ups of keys taken from the
// input, and the copy into an in-memory tree.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "networks/segmenter/xdb.h"
#include "tests/support/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static yk_fuzz::temp_file file("xdb");
    // First byte n: the next n bytes are keys to look up, separated by line feeds; the
    // rest is the file.
    if (size == 0) return 0;
    const size_t n = std::min<size_t>(data[0], size - 1);
    const auto parts = yk_fuzz::split_input(data + 1, n, 4, '\n');
    const std::string bytes(reinterpret_cast<const char*>(data + 1 + n), size - 1 - n);
    xdb_t x = xdb_open(file.write(bytes).c_str(), 'r');
    if (x == nullptr) return 0;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        unsigned int vlen = 0;
        void* value = xdb_nget(x, parts[i].data(), static_cast<int>(parts[i].size()), &vlen);
        std::free(value);
    }
    xtree_t xt = xdb_to_xtree(x, nullptr);
    if (xt != nullptr) {
        xtree_optimize(xt);
        for (std::size_t i = 0; i < parts.size(); ++i)
            xtree_nget(xt, parts[i].data(), static_cast<int>(parts[i].size()), nullptr);
        xtree_free(xt);
    }
    xdb_close(x);
    return 0;
}

// libFuzzer target: any bytes as a key-value configuration, both as a text in memory
// and as a file, then looked up through every typed getter.
#include <cstddef>
#include <cstdint>
#include <string>

#include "base/configure.h"
#include "tests/support/fuzz_input.h"

namespace {

void look_up(base_tools::configure& config) {
    for (const char* key : {"a", "/a/b", "key", "a.b", "[", ""}) {
        std::string text;
        int number = 0;
        float real = 0.0f;
        double wide = 0.0;
        bool flag = false;
        char buffer[8];
        config.get_prop(key, text);
        config.get_prop(key, number);
        config.get_prop(key, real);
        config.get_prop(key, wide);
        config.get_prop(key, flag);
        config.get_prop(key, buffer, sizeof buffer);
        config.has_category(key);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static yk_fuzz::temp_file file("configure");
    const std::string text(reinterpret_cast<const char*>(data), size);
    {
        base_tools::configure config;
        config.load_configure_str(text.c_str());
        look_up(config);
    }
    {
        base_tools::configure config;
        config.load_configure(file.write(text).c_str());
        look_up(config);
    }
    return 0;
}

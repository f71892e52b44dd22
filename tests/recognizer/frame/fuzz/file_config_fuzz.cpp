// libFuzzer target: any bytes as the recogniser's configuration file, then every kind
// of look-up over what it read.
#include <cstddef>
#include <cstdint>
#include <string>

#include "recognizer/frame/file_config.h"
#include "tests/support/fuzz_input.h"

// The configuration is loaded by path, so each input goes through a file first.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Static, so one temporary file object serves all runs in the process.
    static yk_fuzz::temp_file file("file_config");
    file.write(std::string(reinterpret_cast<const char*>(data), size));
    qbl::CFileConfig config;
    // A rejected input is a normal outcome and the look-ups still run afterwards. Other exceptions
    // are not caught and so count as findings.
    try {
        config.Init(file.path());
    } catch (const qbl::conf_load_error&) {
    }
    const std::string fallback = "none";
    // Includes the empty path and paths with a leading backslash, which the joins below turn into
    // keys with empty parts.
    for (const std::string& path : {std::string(), std::string("\\"), std::string("DX_SR"),
                                    std::string("\\DX_SR\\Models")}) {
        for (const std::string& child : config.GetSubPath(path)) {
            (void)config.GetPairs(path + "\\" + child);
            (void)config.GetDomains(path + "\\" + child);
        }
        (void)config.GetPairs(path);
        (void)config.GetDomains(path);
        (void)config.getvalue(path + "\\key", fallback);
        // Unlike getvalue, operator[] throws when the key is absent.
        try {
            (void)config[path + "\\key"];
        } catch (const qbl::conf_not_find&) {
        }
    }
    return 0;
}

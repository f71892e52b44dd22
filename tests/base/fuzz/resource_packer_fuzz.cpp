// libFuzzer target: any bytes as a resource package, opened, walked record by record,
// rewound and searched by the ids it gave.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/resource_packer.h"
#include "tests/support/fuzz_input.h"

using yk_asr_resource_packer::resource_packer;
using yk_asr_resource_packer::resource_t;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static yk_fuzz::temp_file file("package");
    file.write(std::string(reinterpret_cast<const char*>(data), size));
    resource_packer packer;
    if (!packer.load_packer(file.path())) return 0;
    yk_asr_resource_packer::packer_info_t info;
    packer.pack_info(&info);
    std::vector<std::string> ids;
    resource_t record;
    while (ids.size() < 64 && packer.next(&record)) ids.push_back(record.rid);
    packer.reset();
    for (const std::string& id : ids) packer.get_resource(id, record);
    packer.get_resource("missing", record);
    packer.close_pack();
    return 0;
}

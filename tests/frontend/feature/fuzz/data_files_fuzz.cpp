// libFuzzer target: any bytes as a CMS or HLDA file. Byte 0 picks the reader (even:
// CMS, odd: HLDA), bytes 1-2 the expected dimension (CMS dim, HLDA in) and byte 3 the
// expected HLDA out; the rest is the file. A file that reads whole drives the stage
// it seeds over one frame.
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "frontend/feature/cms_online_extractor.h"
#include "frontend/feature/feature_data_files.h"
#include "frontend/feature/hlda_extractor.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    const int32_t dim = 1 + ((static_cast<int32_t>(data[1]) << 8 | data[2]) % 512);
    const int32_t out_dim = 1 + data[3] % 64;
    std::istringstream in(std::string(reinterpret_cast<const char*>(data) + 4, size - 4));
    std::string result;
    if (data[0] % 2 == 0) {
        yk_asr_feature::cms_file cms;
        if (yk_asr_feature::read_cms(in, dim, cms) != yk_asr_feature::file_error::none) return 0;
        std::vector<int32_t> flags(static_cast<size_t>(dim), 0);
        yk_asr_feature::cms_online_extractor stage(4.0f, dim, cms.means(), cms.vars(), flags.data());
        stage.extract(std::string(static_cast<size_t>(dim) * 4, '\x3f'), result, true);
    } else {
        yk_asr_feature::hlda_file hlda;
        if (yk_asr_feature::read_hlda(in, dim, out_dim, hlda) != yk_asr_feature::file_error::none) return 0;
        yk_asr_feature::hlda_extractor stage(hlda.in, hlda.out, hlda.matrix.data());
        stage.extract(std::string(static_cast<size_t>(dim) * 4, '\x3f'), result, true);
    }
    return 0;
}

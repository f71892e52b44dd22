/*
 * Writes projection and normalisation values as raw bytes behind a small dimension header, once
 * the sizes are known to agree, so that a mismatch fails before the target file is opened.
 */
#include "feature_files.h"

#include "kit_common.h"

namespace enkit {

int write_hlda_file(const std::string& path, const std::vector<double>& matrix, int32_t in_dim, int32_t out_dim) {
    // Both factors are widened first, so that the product is not computed in 32 bits.
    if (in_dim < 1 || out_dim < 1 || matrix.size() != static_cast<size_t>(in_dim) * static_cast<size_t>(out_dim)) return -1;
    const bool written = write_file(path, [&](std::ostream& f) {
        f.write(reinterpret_cast<const char*>(&in_dim), 4);
        f.write(reinterpret_cast<const char*>(&out_dim), 4);
        f.write(reinterpret_cast<const char*>(matrix.data()), static_cast<std::streamsize>(matrix.size() * 8));
        // Stream errors are left to write_file, which tests the stream after closing it.
        return true;
    });
    return written ? 0 : -1;
}

int write_cms_file(const std::string& path, const std::vector<double>& means, const std::vector<double>& vars) {
    // The dimension is stored in 16 bits, hence the upper limit.
    if (means.empty() || means.size() != vars.size() || means.size() > 65535) return -1;
    const bool written = write_file(path, [&](std::ostream& f) {
        const uint16_t head[2] = {static_cast<uint16_t>(means.size()), 0};
        f.write(reinterpret_cast<const char*>(head), 4);
        for (const auto* v : {&means, &vars})
            for (double x : *v) {
                const float y = static_cast<float>(x);
                f.write(reinterpret_cast<const char*>(&y), 4);
            }
        return true;
    });
    return written ? 0 : -1;
}

}  // namespace enkit

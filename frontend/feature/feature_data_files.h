#pragma once

#include <cstdint>
#include <istream>
#include <vector>

namespace yk_asr_feature {

/// Outcome of reading a CMS or HLDA file.
enum class file_error {
    none,          ///< read whole
    short_header,  ///< the file ends inside its header
    dim_mismatch,  ///< the header's dimensions differ from the expected ones
    short_data,    ///< the file ends before the values its header announces
    bad_value,     ///< a value is not finite, or a CMS variance is negative
};

/// CMS file (little-endian): uint16 dim, uint16 ignored, dim float32 means, dim
/// float32 variances; bytes after them are ignored.
struct cms_file {
    int32_t dim = 0;            ///< values per frame, from the header
    std::vector<float> values;  ///< means then variances, 2 x dim
    const float* means() const { return values.data(); }
    const float* vars() const { return values.data() + dim; }
};

/// HLDA file (little-endian): int32 in, int32 out, float64[out][in] row after row.
struct hlda_file {
    int32_t in = 0;               ///< values per input frame
    int32_t out = 0;              ///< values per output frame
    std::vector<double> matrix;   ///< element (j, i) at j * in + i
};

/// Reads a CMS file whose dim must be `expected_dim`. The header is filled
/// whenever it was read (also on dim_mismatch); the values only on success.
/// Memory grows only with the bytes actually present. Values that are not finite,
/// and negative variances, give bad_value.
file_error read_cms(std::istream& in, int32_t expected_dim, cms_file& out);

/// Reads an HLDA file whose in and out must be `expected_in` and `expected_out`
/// (both at least 1). Header and values as for read_cms; a value that is not
/// finite, or beyond float's range, gives bad_value.
file_error read_hlda(std::istream& in, int32_t expected_in, int32_t expected_out, hlda_file& out);

}  // namespace yk_asr_feature

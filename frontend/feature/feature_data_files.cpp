/*
 * Parses the two binary data files in the same steps: header, dimension check, values, then a
 * check of the values. Each reader first clears its result and drops values that fail the last
 * check, so a caller never sees stale or rejected numbers. Both go through the small helpers,
 * which treat a short read as failure.
 */
#include "frontend/feature/feature_data_files.h"

#include <algorithm>
#include <cstring>

#include "frontend/hlda.h"
#include "frontend/online_cms.h"

namespace yk_asr_feature {

namespace {

// Appends `count` values of T read from `in`, a block at a time so that a header
// announcing more than the file holds costs no more memory than the file.
template <class T>
bool read_values(std::istream& in, uint64_t count, std::vector<T>& out) {
    constexpr uint64_t block = 65536;
    out.clear();
    while (out.size() < count) {
        // A count of 100000 is read as 65536 and then 34464 values; a short read in either block
        // discards everything.
        const uint64_t n = std::min<uint64_t>(block, count - out.size());
        const size_t old = out.size();
        out.resize(old + n);
        in.read(reinterpret_cast<char*>(out.data() + old), static_cast<std::streamsize>(n * sizeof(T)));
        if (static_cast<uint64_t>(in.gcount()) != n * sizeof(T)) {
            out.clear();
            return false;
        }
    }
    return true;
}

template <class T>
bool read_scalar(std::istream& in, T& value) {
    char bytes[sizeof(T)];
    in.read(bytes, sizeof(T));
    if (static_cast<size_t>(in.gcount()) != sizeof(T)) return false;
    // Bytes are taken in host order, so the files' little-endian layout relies on a little-endian
    // machine.
    std::memcpy(&value, bytes, sizeof(T));
    return true;
}

}  // namespace

file_error read_cms(std::istream& in, int32_t expected_dim, cms_file& out) {
    out = cms_file();
    uint16_t dim = 0, ignored = 0;
    if (!read_scalar(in, dim) || !read_scalar(in, ignored)) return file_error::short_header;
    out.dim = dim;
    // Checked before any value is read, so a wrong header costs no data read; out.dim is already
    // set and the caller can report it.
    if (expected_dim < 1 || out.dim != expected_dim) return file_error::dim_mismatch;
    if (!read_values(in, 2 * static_cast<uint64_t>(dim), out.values)) return file_error::short_data;
    if (!DX_SR::FeatExtractors::cms_values_usable(out.values, dim)) {
        out.values.clear();
        return file_error::bad_value;
    }
    return file_error::none;
}

file_error read_hlda(std::istream& in, int32_t expected_in, int32_t expected_out, hlda_file& out) {
    out = hlda_file();
    if (!read_scalar(in, out.in) || !read_scalar(in, out.out)) return file_error::short_header;
    // Equality with expected sizes of at least 1 also rules out negative header values, which
    // would turn into huge counts in the unsigned product below.
    if (expected_in < 1 || expected_out < 1 || out.in != expected_in || out.out != expected_out)
        return file_error::dim_mismatch;
    if (!read_values(in, static_cast<uint64_t>(out.in) * static_cast<uint64_t>(out.out), out.matrix))
        return file_error::short_data;
    if (!DX_SR::FeatExtractors::hlda_values_usable(out.matrix)) {
        out.matrix.clear();
        return file_error::bad_value;
    }
    return file_error::none;
}

}  // namespace yk_asr_feature

/*
 * Loads and checks the data of the fMPE stage: two Gaussian mixture models, a table from code
 * words to code-book mixtures, and a matrix. read_config takes the settings and paths and calls
 * load_resource, which reads the models first because the table and matrix are checked against
 * their sizes. Each reader fills local data and moves it into place only when everything has
 * passed, reporting problems through a message and -1. The write functions produce the layouts
 * that the readers expect.
 */
#include "frontend/fmpe_resource.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "recognizer/frame/file_config.h"
#include "base/regular_file.h"

namespace DX_SR {

namespace {

constexpr const char* kSource = "src/HyperfeatDataStruct";
constexpr double kLog2Pi = 1.8378770666290452;
// No model of this stage comes near these; larger counts are damage.
constexpr int64_t kMaxValues = int64_t{1} << 26;

// Takes exactly two ints; a format with a single %d is fine, as printf ignores surplus arguments.
// Text beyond 255 characters is cut off.
std::string format(const char* fmt, int a, int b) {
    char buf[256];
    std::snprintf(buf, sizeof buf, fmt, a, b);
    return buf;
}

// Copies four raw bytes, so the files are in the byte order of the machine; a short read gives
// false.
bool read_i32(std::istream& is, int32_t& v) { return static_cast<bool>(is.read(reinterpret_cast<char*>(&v), 4)); }

bool read_floats(std::istream& is, std::vector<float>& v, int64_t n) {
    // Grow in steps so a damaged count cannot ask for memory the stream does not back.
    v.clear();
    constexpr int64_t kStep = 1 << 16;
    // For n = 100000 the vector grows to 65536 and then to 100000 floats, and a stream that ends
    // early stops the growth at the current step. n = 0 succeeds with an empty vector.
    for (int64_t done = 0; done < n;) {
        const int64_t take = std::min(kStep, n - done);
        v.resize(static_cast<size_t>(done + take));
        if (!is.read(reinterpret_cast<char*>(v.data() + done), static_cast<std::streamsize>(take * 4))) return false;
        done += take;
    }
    return true;
}

// Index of the first value that is not finite, or -1.
int64_t first_not_finite(const std::vector<float>& v) {
    const auto it = std::find_if(v.begin(), v.end(), [](float x) { return !std::isfinite(x); });
    return it == v.end() ? -1 : it - v.begin();
}

void write_i32(std::ostream& os, int32_t v) { os.write(reinterpret_cast<const char*>(&v), 4); }

}  // namespace

// Keeps the message in last_error_, prints it with its source position, and returns -1 so that
// callers can write "return fail(...)".
int FmpeResource::fail(const char* source, int line, const std::string& message) {
    last_error_ = message;
    std::fprintf(stderr, "\aERROR(%s:%d)\n\"%s\"\n", source, line, message.c_str());
    return -1;
}

// Expects the two sizes, then weights, means, inverse variances and one constant per mixture. m is
// assigned only at the end, so a failed read leaves it unchanged.
int FmpeResource::read_gmm(std::istream& is, Fmpe::GMMParam& m, std::string& error) {
    int32_t mixtures = 0, dimension = 0;
    if (!read_i32(is, mixtures) || !read_i32(is, dimension)) {
        error = "mixture file header is truncated";
        return -1;
    }
    // The product is formed in 64 bits because two large int32 sizes could overflow. The limit of
    // 2^26 values also keeps the int index k * dimension + d below in range.
    if (mixtures <= 0 || dimension <= 0 || int64_t{mixtures} * dimension > kMaxValues) {
        error = format("bad mixture file sizes %d x %d", mixtures, dimension);
        return -1;
    }
    const int64_t values = int64_t{mixtures} * dimension;
    Fmpe::GMMParam r;
    r.mixtures = mixtures;
    r.dimension = dimension;
    std::vector<float> consts;
    // The || chain reads the blocks in file order and stops at the first short one. consts has to
    // be present but is not kept, since the constants are worked out again below.
    if (!read_floats(is, r.pfWeightBuf, mixtures) || !read_floats(is, r.pfMeanBuf, values) ||
        !read_floats(is, r.pfDiagCovBuf, values) || !read_floats(is, consts, mixtures)) {
        error = format("mixture file of %d x %d is truncated", mixtures, dimension);
        return -1;
    }
    // A non-finite mean scores its mixture NaN or −∞ on every frame.
    if (const int64_t i = first_not_finite(r.pfMeanBuf); i >= 0) {
        error = format("mean of mixture %d, dimension %d is not finite", static_cast<int>(i / dimension),
                       static_cast<int>(i % dimension));
        return -1;
    }
    r.pfMatBuf.resize(static_cast<size_t>(mixtures));
    for (int32_t k = 0; k < mixtures; ++k) {
        double s = 0.0;
        for (int32_t d = 0; d < dimension; ++d) {
            const float iv = r.pfDiagCovBuf[static_cast<size_t>(k * dimension + d)];
            // Written as !(iv > 0) so that NaN is caught too; the logarithm below needs a positive
            // finite value. Despite its name, pfDiagCovBuf holds inverse variances.
            if (!(iv > 0.0f) || !std::isfinite(iv)) {
                error = format("inverse variance of mixture %d, dimension %d is not positive", k, d);
                return -1;
            }
            s += std::log(static_cast<double>(iv));
        }
        // Log of the Gaussian's normalising factor, without the mixture weight. For dimension 2
        // and inverse variances 1 and 4 it is -1.8379 + 0.5 * 1.3863 = -1.1447.
        r.pfMatBuf[static_cast<size_t>(k)] = -0.5 * dimension * kLog2Pi + 0.5 * s;
    }
    m = std::move(r);
    return 0;
}

int FmpeResource::LoadGMMModel(const std::string& path, Fmpe::GMMParam& mixture) {
    std::ifstream in = base_tools::ifstream_regular(path, std::ios::binary);
    if (!in.is_open()) return fail(kSource, __LINE__, "Cannot open " + path);
    std::string error;
    if (read_gmm(in, mixture, error) != 0) return fail(kSource, __LINE__, error);
    return 0;
}

// Needs both models loaded, as the two header sizes must equal their mixture counts. Then follows,
// for each code word, a count and that many code-book indices; a count of 0 is allowed and gives
// an empty list.
int FmpeResource::read_map(std::istream& is, std::string& error) {
    int32_t cw = 0, cb = 0;
    if (!read_i32(is, cw) || !read_i32(is, cb)) {
        error = "map table header is truncated";
        return -1;
    }
    if (cw != code_word.mixtures) {
        error = format("codeword size not equal! table(%d):model(%d)", cw, code_word.mixtures);
        return -1;
    }
    if (cb != code_book.mixtures) {
        error = format("codebook size not equal! table(%d):model(%d)", cb, code_book.mixtures);
        return -1;
    }
    std::vector<std::vector<int32_t>> m(static_cast<size_t>(cw));
    int64_t total = 0;
    for (int32_t w = 0; w < cw; ++w) {
        int32_t count = 0;
        if (!read_i32(is, count)) {
            error = "map table is truncated";
            return -1;
        }
        // Checked before the resize, so a damaged count cannot cause a huge allocation. With 8
        // code-book mixtures, lists of 3 and 4 leave room for one more index, and a next count of
        // 2 fails here.
        if (count < 0 || total + count > cb) {
            error = format("maptale elements not equal to codebook size %d-%d", static_cast<int>(total + count), cb);
            return -1;
        }
        total += count;
        std::vector<int32_t>& list = m[static_cast<size_t>(w)];
        list.resize(static_cast<size_t>(count));
        if (count > 0 && !is.read(reinterpret_cast<char*>(list.data()), static_cast<std::streamsize>(count) * 4)) {
            error = "map table is truncated";
            return -1;
        }
        for (int32_t g : list)
            if (g < 0 || g >= cb) {
                error = format("map index %d outside the %d code-book mixtures", g, cb);
                return -1;
            }
    }
    // The loop only rules out too many entries; this catches too few, such as 7 for a code book of
    // 8.
    if (total != cb) {
        error = format("maptale elements not equal to codebook size %d-%d", static_cast<int>(total), cb);
        return -1;
    }
    map = std::move(m);
    return 0;
}

// Must follow the code-book load, which supplies the row count and part of the width. A
// context_size of 3 with 100 mixtures needs a width of 300, and with dimension 40 that makes 12000
// floats.
int FmpeResource::read_matrix(std::istream& is, std::string& error) {
    int32_t first = 0, width = 0;
    if (!read_i32(is, first) || !read_i32(is, width)) {
        error = "matrix header is truncated";
        return -1;
    }
    // Computed in 64 bits, so a large context_size cannot wrap around to a value that happens to
    // match the header.
    const int64_t want = int64_t{context_size} * code_book.mixtures;
    if (width != want) {
        error = format("matrix width not match: %d:%d", width, static_cast<int>(want));
        return -1;
    }
    const int64_t values = int64_t{code_book.dimension} * width;
    if (values > kMaxValues) {
        error = "matrix is too large";
        return -1;
    }
    std::vector<float> m;
    if (!read_floats(is, m, values)) {
        error = format("matrix of %d x %d is truncated", code_book.dimension, width);
        return -1;
    }
    // One non-finite value would reach every frame whose posteriors touch its column.
    if (const int64_t i = first_not_finite(m); i >= 0) {
        // Values are stored row by row: with a width of 300, index 305 is row 1, column 5.
        error = format("matrix value at row %d, column %d is not finite", static_cast<int>(i / width),
                       static_cast<int>(i % width));
        return -1;
    }
    matrix = std::move(m);
    rows = code_book.dimension;
    return 0;
}

// The order is fixed: context_size and both models feed the checks on the table and the matrix. If
// a later file fails, the parts loaded before it stay replaced, so after -1 the object may hold a
// mix of old and new data.
int FmpeResource::load_resource(const std::string& cb_path, const std::string& cw_path, const std::string& map_path,
                                const std::string& mat_path) {
    last_error_.clear();
    if (context_size < 2)
        return fail("src/hyperfeat", __LINE__, format("Wrong Context Size settings, should larger than 1: %d", context_size, 0));
    if (LoadGMMModel(cb_path, code_book) != 0 || LoadGMMModel(cw_path, code_word) != 0) return -1;
    if (code_book.dimension != code_word.dimension)
        return fail(kSource, __LINE__,
                    format("the two GMM should yield the same vector size, %d!=%d", code_book.dimension, code_word.dimension));
    // Both models use the same file layout, so swapped paths would still load; the mixture counts
    // tell them apart. Equal counts are refused as well.
    if (code_book.mixtures <= code_word.mixtures)
        return fail(kSource, __LINE__,
                    format("code word and code book model inversed? %d<%d", code_book.mixtures, code_word.mixtures));
    std::string error;
    std::ifstream map_in = base_tools::ifstream_regular(map_path, std::ios::binary);
    if (!map_in.is_open()) return fail(kSource, __LINE__, "Cannot open " + map_path);
    if (read_map(map_in, error) != 0) return fail(kSource, __LINE__, error);
    std::ifstream mat_in = base_tools::ifstream_regular(mat_path, std::ios::binary);
    if (!mat_in.is_open()) return fail(kSource, __LINE__, "Cannot open " + mat_path);
    if (read_matrix(mat_in, error) != 0) return fail(kSource, __LINE__, error);
    return 0;
}

// std::atoi gives 0 for text that does not start with a number, and a context_size of 0 is then
// refused by load_resource. do_convert is only stored here: the files are loaded whatever its
// value.
int FmpeResource::read_config(const qbl::CConfig& config, const std::string& section) {
    const std::string base = "DX_SR\\Extractor\\" + section + "\\Fmpe\\";
    do_convert = std::atoi(config[base + "do_convert"].c_str()) != 0;
    context_size = std::atoi(config[base + "context_size"].c_str());
    prune_beam = std::atoi(config[base + "prune_beam"].c_str());
    top_best = std::atoi(config[base + "top_best"].c_str());
    const std::string cb = config[base + "fmpe_cb_model"];
    const std::string cw = config[base + "fmpe_cw_model"];
    const std::string map_path = config[base + "fmpe_map_table"];
    const std::string mat = config[base + "fmpe_mat"];
    // An empty code-book path counts as "no fMPE configured" and is thrown, which lets a caller
    // tell it from the -1 of a failed load. The four settings above have already been changed by
    // then.
    if (cb.empty()) throw qbl::conf_not_find("no fmpe");
    return load_resource(cb, cw, map_path, mat);
}

// The header comes from the size fields and the blocks from the vectors, so the two must agree for
// read_gmm to accept the result. Zeros fill the block of constants, which read_gmm reads past and
// recomputes.
void FmpeResource::write_gmm(std::ostream& os, const Fmpe::GMMParam& m) {
    write_i32(os, m.mixtures);
    write_i32(os, m.dimension);
    os.write(reinterpret_cast<const char*>(m.pfWeightBuf.data()), static_cast<std::streamsize>(m.pfWeightBuf.size() * 4));
    os.write(reinterpret_cast<const char*>(m.pfMeanBuf.data()), static_cast<std::streamsize>(m.pfMeanBuf.size() * 4));
    os.write(reinterpret_cast<const char*>(m.pfDiagCovBuf.data()), static_cast<std::streamsize>(m.pfDiagCovBuf.size() * 4));
    const std::vector<float> zeros(static_cast<size_t>(m.mixtures), 0.0f);
    os.write(reinterpret_cast<const char*>(zeros.data()), static_cast<std::streamsize>(zeros.size() * 4));
}

// read_map accepts the result only if the list lengths add up to code_books and that number
// matches the loaded code book.
void FmpeResource::write_map(std::ostream& os, const std::vector<std::vector<int32_t>>& map, int32_t code_books) {
    write_i32(os, static_cast<int32_t>(map.size()));
    write_i32(os, code_books);
    for (const std::vector<int32_t>& list : map) {
        write_i32(os, static_cast<int32_t>(list.size()));
        for (int32_t g : list) write_i32(os, g);
    }
}

// values must hold rows * width floats, row by row; the header is written from the parameters and
// not from the vector's size.
void FmpeResource::write_matrix(std::ostream& os, int32_t rows, int32_t width, const std::vector<float>& values) {
    write_i32(os, rows);
    write_i32(os, width);
    os.write(reinterpret_cast<const char*>(values.data()), static_cast<std::streamsize>(values.size() * 4));
}

}  // namespace DX_SR

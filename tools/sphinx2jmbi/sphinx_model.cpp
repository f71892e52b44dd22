/*
 * Loads a CMU Sphinx acoustic model directory and rebuilds it as a DX_SR::GmmModelSet. S3File
 * holds a binary file in memory with a read position, so the readers must take header counts in
 * file order before the float block behind them. They compare those counts with the stored total
 * before allocating for the data. read_model_dir then cross-checks the five files against each
 * other, and convert_model_dir indexes the arrays without further bounds checks because of it.
 * Failures travel up as a false or -1 result with the reason in `error`.
 */
#include "sphinx_model.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <vector>

namespace sphinx2jmbi {

namespace {

// A Sphinx binary parameter file: "s3" line, "key value" header lines up to "endhdr",
// a 32-bit byte-order mark 0x11223344, then 32-bit integers and floats (and a trailing
// checksum when the header says "chksum0 yes", which is not verified here).
class S3File {
public:
    // Leaves pos_ on the first integer after the byte-order mark, with swap_ settled, so i32 and
    // floats may only be called once this has returned true.
    bool open(const std::string& path, std::string& error) {
        std::ifstream f(path, std::ios::binary);
        if (!f) return fail(error, "cannot open " + path);
        bytes_.assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
        name_ = path;
        if (bytes_.size() < 3 || std::memcmp(bytes_.data(), "s3\n", 3) != 0) return fail(error, path + ": not an s3 file");
        pos_ = 3;
        // Header keys are read only to find "endhdr"; their values are dropped. Each pass moves
        // pos_ past a newline, so the loop ends at "endhdr" or when no newline is left.
        for (;;) {
            const size_t eol = find_eol();
            if (eol == std::string::npos) return fail(error, path + ": header has no endhdr");
            std::string line(bytes_.begin() + static_cast<long>(pos_), bytes_.begin() + static_cast<long>(eol));
            pos_ = eol + 1;
            std::istringstream ls(line);
            std::string key;
            ls >> key;
            if (key == "endhdr") break;
        }
        // The mark is copied in the machine's own byte order. A file written on a machine of the
        // opposite order therefore shows up as 0x44332211, and each later 32-bit value has to be
        // swapped.
        uint32_t mark = 0;
        if (!raw(&mark, 4)) return fail(error, path + ": no byte-order mark");
        if (mark == 0x11223344u) {
            swap_ = false;
        } else if (mark == 0x44332211u) {
            swap_ = true;
        } else {
            return fail(error, path + ": bad byte-order mark");
        }
        return true;
    }
    // The swap is done on an unsigned copy and the bits are then copied into `v`, so negative
    // values survive unchanged. `v` keeps its old value when fewer than 4 bytes remain.
    bool i32(int32_t& v) {
        uint32_t u;
        if (!raw(&u, 4)) return false;
        if (swap_) u = __builtin_bswap32(u);
        std::memcpy(&v, &u, 4);
        return true;
    }
    bool floats(std::vector<float>& v, int64_t n) {
        // Checked before the resize so that a damaged count cannot ask for a huge allocation.
        // Dividing the remaining bytes by 4, rather than multiplying n, avoids overflow; it also
        // guarantees that the raw calls below succeed, which is why their result is not tested.
        if (n < 0 || static_cast<uint64_t>(n) > (bytes_.size() - pos_) / 4) return false;
        v.resize(static_cast<size_t>(n));
        for (auto& x : v) {
            uint32_t u = 0;
            raw(&u, 4);
            if (swap_) u = __builtin_bswap32(u);
            std::memcpy(&x, &u, 4);
        }
        return true;
    }
    const std::string& name() const { return name_; }

private:
    static bool fail(std::string& error, const std::string& why) {
        error = why;
        return false;
    }
    size_t find_eol() const {
        for (size_t i = pos_; i < bytes_.size(); ++i)
            if (bytes_[i] == '\n') return i;
        return std::string::npos;
    }
    // Copies n bytes or nothing: pos_ moves only on success. It never passes the end of bytes_, so
    // the unsigned subtraction here and in floats cannot wrap.
    bool raw(void* dst, size_t n) {
        if (n > bytes_.size() - pos_) return false;
        std::memcpy(dst, bytes_.data() + pos_, n);
        pos_ += n;
        return true;
    }
    std::vector<char> bytes_;
    size_t pos_ = 0;
    bool swap_ = false;
    std::string name_;
};

// The whole token as a decimal int32 (a damaged field must not read as 0).
bool whole_int(const std::string& token, int32_t& value) {
    // from_chars stops at the first character that does not fit, so "12x" parses as 12 but leaves
    // ptr short of the end and is refused. An empty token or a value beyond int32 sets ec instead.
    const char* end = token.data() + token.size();
    const auto result = std::from_chars(token.data(), end, value);
    return result.ec == std::errc() && result.ptr == end;
}

// n1 x n2 x n3 of non-negative counts, or false when the product does not fit in
// 64 bits (three 32-bit counts can pass it).
bool checked_product(int64_t n1, int64_t n2, int64_t n3, int64_t& out) {
    int64_t partial = 0;
    return !__builtin_mul_overflow(n1, n2, &partial) && !__builtin_mul_overflow(partial, n3, &out);
}

struct Gauden {
    int32_t n_mgau = 0, n_density = 0, veclen = 0;
    std::vector<float> values;  // n_mgau x n_density x veclen
};

// Narrows the multi-stream reader to one stream and moves its values out rather than copying them.
// `g` is written only after the stream count has passed.
bool read_gauden(const std::string& path, Gauden& g, std::string& error) {
    GaudenStreams all;
    if (!read_gauden_streams(path, all, error)) return false;
    if (all.veclen.size() != 1) return (error = path + ": only single-stream models are supported", false);
    g.n_mgau = all.n_mgau;
    g.n_density = all.n_density;
    g.veclen = all.veclen[0];
    g.values = std::move(all.values[0]);
    return true;
}

bool read_mixw(const std::string& path, int32_t& n_mgau, int32_t& n_density, std::vector<float>& w,
               std::string& error) {
    S3File f;
    if (!f.open(path, error)) return false;
    int32_t n_feat = 0, total = 0;
    if (!f.i32(n_mgau) || !f.i32(n_feat) || !f.i32(n_density) || !f.i32(total))
        return (error = path + ": short header", false);
    // Two 32-bit counts cannot overflow a 64-bit product, so checked_product is not needed here.
    // The weights themselves are not examined; convert_model_dir replaces unusable ones.
    if (n_feat != 1 || n_mgau < 1 || n_density < 1 || int64_t{n_mgau} * int64_t{n_density} != total)
        return (error = path + ": inconsistent counts", false);
    if (!f.floats(w, total)) return (error = path + ": truncated data", false);
    return true;
}

}  // namespace

// Header fields go straight into `g`, so after a failure it may be partly filled and must not be
// used.
bool read_gauden_streams(const std::string& path, GaudenStreams& g, std::string& error) {
    S3File f;
    if (!f.open(path, error)) return false;
    int32_t n_feat = 0, total = 0;
    if (!f.i32(g.n_mgau) || !f.i32(n_feat) || !f.i32(g.n_density)) return (error = path + ": short header", false);
    if (g.n_mgau < 1 || g.n_density < 1 || n_feat < 1 || n_feat > 16) return (error = path + ": inconsistent counts", false);
    g.veclen.assign(static_cast<size_t>(n_feat), 0);
    int64_t sum = 0;
    for (auto& v : g.veclen) {
        if (!f.i32(v)) return (error = path + ": short header", false);
        int64_t block = 0;
        if (v < 1) return (error = path + ": inconsistent counts", false);
        // Both the block size and the running sum are guarded, since a wrapped sum could happen to
        // equal the stored total and let wrong counts through.
        if (!checked_product(g.n_mgau, g.n_density, v, block) || __builtin_add_overflow(sum, block, &sum))
            return (error = path + ": counts overflow", false);
    }
    if (!f.i32(total)) return (error = path + ": short header", false);
    if (sum != total) return (error = path + ": inconsistent counts", false);
    // Stored codebook by codebook, the streams of each one after another.
    std::vector<float> all;
    if (!f.floats(all, total)) return (error = path + ": truncated data", false);
    // The model set takes any mean as it stands: a NaN would turn every score of its
    // Gaussian into NaN.
    for (const float v : all)
        if (!std::isfinite(v)) return (error = path + ": a value is not a finite number", false);
    g.values.assign(g.veclen.size(), {});
    for (size_t s = 0; s < g.veclen.size(); ++s)
        g.values[s].reserve(static_cast<size_t>(g.n_mgau) * static_cast<size_t>(g.n_density) * static_cast<size_t>(g.veclen[s]));
    // Regroups the data from codebook order to stream order. With 2 codebooks, 1 Gaussian and
    // stream lengths 2 and 1, the file values a b c d e f become a b d e for stream 0 and c f for
    // stream 1.
    size_t at = 0;
    for (int32_t m = 0; m < g.n_mgau; ++m)
        for (size_t s = 0; s < g.veclen.size(); ++s) {
            const size_t n = static_cast<size_t>(g.n_density) * static_cast<size_t>(g.veclen[s]);
            g.values[s].insert(g.values[s].end(), all.begin() + static_cast<long>(at), all.begin() + static_cast<long>(at + n));
            at += n;
        }
    return true;
}

bool read_tmat(const std::string& path, int32_t& n_tmat, int32_t& n_rows, std::vector<float>& t, std::string& error) {
    S3File f;
    if (!f.open(path, error)) return false;
    int32_t n_cols = 0, total = 0;
    if (!f.i32(n_tmat) || !f.i32(n_rows) || !f.i32(n_cols) || !f.i32(total))
        return (error = path + ": short header", false);
    // Widened to 64 bits because n_rows + 1 would overflow for the largest int32.
    if (n_tmat < 1 || n_rows < 1 || int64_t{n_cols} != int64_t{n_rows} + 1)
        return (error = path + ": inconsistent counts", false);
    int64_t product = 0;
    if (!checked_product(n_tmat, n_rows, n_cols, product)) return (error = path + ": counts overflow", false);
    if (product != total) return (error = path + ": inconsistent counts", false);
    if (!f.floats(t, total)) return (error = path + ": truncated data", false);
    return true;
}

// Phones are appended to `phones`, so it must come in empty: the closing check compares its whole
// size with n_base + n_tri.
bool read_mdef(const std::string& path, int32_t& n_tied_state, std::vector<Phone>& phones, std::string& error) {
    std::ifstream f(path);
    if (!f) return (error = "cannot open " + path, false);
    std::string line;
    // -1 marks a count not seen yet, which lets the final check reject a file lacking one of these
    // lines.
    int32_t n_base = -1, n_tri = -1;
    n_tied_state = -1;
    bool version = false;
    while (std::getline(f, line)) {
        const size_t hash = line.find('#');
        if (hash != std::string::npos) line.resize(hash);
        std::istringstream ls(line);
        std::vector<std::string> tok;
        for (std::string t; ls >> t;) tok.push_back(t);
        if (tok.empty()) continue;
        if (!version) {
            if (tok[0] != "0.3") return (error = path + ": unsupported mdef version " + tok[0], false);
            version = true;
            continue;
        }
        // A count line is a number and a keyword. Keywords other than the three below are accepted
        // and ignored, though their number must still parse.
        if (tok.size() == 2 && std::isdigit(static_cast<unsigned char>(tok[0][0]))) {
            int32_t v = 0;
            if (!whole_int(tok[0], v)) return (error = path + ": bad count line: " + line, false);
            if (tok[1] == "n_base") n_base = v;
            if (tok[1] == "n_tri") n_tri = v;
            if (tok[1] == "n_tied_state") n_tied_state = v;
            continue;
        }
        // base lft rt p attrib tmat state... N
        if (tok.size() < 8 || tok.back() != "N") return (error = path + ": bad phone line: " + line, false);
        // For example, "AA B D i n/a 3 120 121 122 N" gives the name "B-AA+D/i", matrix 3 and
        // senones 120, 121, 122. The loop stops one token early to leave out the closing "N".
        Phone p;
        p.name = tok[1] == "-" ? tok[0] : tok[1] + "-" + tok[0] + "+" + tok[2] + "/" + tok[3];
        bool numbers = whole_int(tok[5], p.tmat);
        for (size_t i = 6; numbers && i + 1 < tok.size(); ++i) {
            int32_t senone = 0;
            numbers = whole_int(tok[i], senone);
            p.senones.push_back(senone);
        }
        if (!numbers) return (error = path + ": bad phone line: " + line, false);
        phones.push_back(std::move(p));
    }
    if (n_base < 0 || n_tri < 0 || n_tied_state < 1 || static_cast<int64_t>(phones.size()) != int64_t{n_base} + n_tri)
        return (error = path + ": counts do not match the phone lines", false);
    return true;
}

int read_model_dir(const std::string& dir, SphinxModel& out, std::string& error) {
    // An empty `dir` stays empty, so the names resolve against the current directory instead of
    // the root.
    const std::string base = dir.empty() || dir.back() == '/' ? dir : dir + "/";
    Gauden means, vars;
    int32_t n_tied = 0, mw_mgau = 0, mw_density = 0;
    SphinxModel m;
    if (!read_mdef(base + "mdef", n_tied, m.phones, error) || !read_gauden(base + "means", means, error) ||
        !read_gauden(base + "variances", vars, error) ||
        !read_mixw(base + "mixture_weights", mw_mgau, mw_density, m.mixw, error) ||
        !read_tmat(base + "transition_matrices", m.n_tmat, m.n_rows, m.tmat, error))
        return -1;
    // These equalities, with those on density and vector length below, make one (senone, Gaussian)
    // offset valid in the means, variances and weights alike.
    if (means.n_mgau != n_tied || vars.n_mgau != n_tied || mw_mgau != n_tied)
        return (error = "only continuous models (one codebook per tied state) are supported", -1);
    if (means.n_density != vars.n_density || means.veclen != vars.veclen || mw_density != means.n_density)
        return (error = "means, variances and mixture weights disagree", -1);
    // A phone needs one senone per matrix row, or its state list would not match the matrix size
    // once entry and exit are added.
    for (const Phone& ph : m.phones)
        if (static_cast<int32_t>(ph.senones.size()) != m.n_rows || ph.tmat < 0 || ph.tmat >= m.n_tmat)
            return (error = "phone " + ph.name + " does not match the transition matrices", -1);
    for (const Phone& ph : m.phones)
        for (int32_t s : ph.senones)
            if (s < 0 || s >= n_tied) return (error = "phone " + ph.name + " names a missing senone", -1);
    m.n_tied = n_tied;
    m.n_density = means.n_density;
    m.veclen = means.veclen;
    m.means = std::move(means.values);
    m.vars = std::move(vars.values);
    // `out` is assigned only here, so a failed read leaves the caller's model as it was.
    out = std::move(m);
    return 0;
}

int convert_model_dir(const std::string& dir, const Options& options, DX_SR::GmmModelSet& out, std::string& error) {
    SphinxModel model;
    if (read_model_dir(dir, model, error) != 0) return -1;
    const int32_t n_tied = model.n_tied, n_tmat = model.n_tmat, n_rows = model.n_rows;
    const std::vector<float>& mixw = model.mixw;
    const std::vector<float>& tmat = model.tmat;
    const std::vector<Phone>& phones = model.phones;
    DX_SR::GmmModelSet set;
    const int32_t n = model.veclen;
    const int32_t k = model.n_density;
    set.set_vec_size(n);
    for (int32_t s = 0; s < n_tied; ++s) {
        std::vector<int32_t> mi, vi;
        for (int32_t d = 0; d < k; ++d) {
            // Start of Gaussian d of senone s: with 8 Gaussians of 39 values, senone 2 and
            // Gaussian 3 start at (2 * 8 + 3) * 39 = 741.
            const size_t at = (static_cast<size_t>(s) * k + d) * n;
            const std::string name = std::to_string(s) + "_" + std::to_string(d);
            std::vector<float> m(model.means.begin() + at, model.means.begin() + at + n);
            std::vector<float> v(model.vars.begin() + at, model.vars.begin() + at + n);
            mi.push_back(set.addMeanVec(name, m));
            vi.push_back(set.addVarVec(name, v, options.var_floor));
            if (mi.back() < 0 || vi.back() < 0) return (error = "invalid Gaussian " + name, -1);
        }
        set.addMixture(std::to_string(s), mi, vi);
        std::vector<float> w(mixw.begin() + static_cast<long>(s) * k, mixw.begin() + static_cast<long>(s + 1) * k);
        // Weights may be counts, as the division by the sum normalises them: 3, 1, 0 with floor
        // 1e-7 become about 0.75, 0.25 and 2.5e-8. NaN needs its own test because it compares
        // false with the floor.
        double sum = 0;
        for (float& x : w) {
            if (!std::isfinite(x) || x < options.mixw_floor) x = options.mixw_floor;
            sum += x;
        }
        for (float& x : w) x = static_cast<float>(x / sum);
        // The senone number serves as mixture index here and as state entry in addHMM, so senones
        // must be added in order from 0 with no gaps.
        if (set.addGMM(std::to_string(s), s, w) < 0) return (error = "invalid mixture weights", -1);
    }
    // The model set holds matrices of up to 32767 states (entry and exit added here).
    if (n_rows > 32765) return (error = "transition matrices have too many states", -1);
    // State 0 is the entry, 1 to n_rows emit, and n_rows + 1 is the exit.
    const int32_t states = n_rows + 2;
    for (int32_t t = 0; t < n_tmat; ++t) {
        std::vector<float> p(static_cast<size_t>(states) * states, 0.0f);
        p[1] = 1.0f;  // entry -> first emitting state
        // Source cell (r, c) moves to (r + 1, c + 1). With 3 rows, the last row's exit column, r =
        // 2 and c = 3, lands at 3 * 5 + 4 = 19. Negative and non-finite cells count as zero, and
        // the exit state's own row stays zero.
        for (int32_t r = 0; r < n_rows; ++r) {
            const float* row = tmat.data() + (static_cast<size_t>(t) * n_rows + r) * (n_rows + 1);
            double sum = 0;
            for (int32_t c = 0; c <= n_rows; ++c) sum += std::isfinite(row[c]) && row[c] > 0 ? row[c] : 0;
            if (!(sum > 0)) return (error = "transition matrix " + std::to_string(t) + " has an empty row", -1);
            for (int32_t c = 0; c <= n_rows; ++c)
                if (std::isfinite(row[c]) && row[c] > 0)
                    p[static_cast<size_t>(r + 1) * states + c + 1] = static_cast<float>(row[c] / sum);
        }
        if (set.addTransMatrix("tmat" + std::to_string(t), states, p) < 0) return (error = "invalid tmat", -1);
    }
    for (const Phone& ph : phones) {
        // Three senones give five entries, -1 at both ends, matching the `states` of the matrix.
        std::vector<int32_t> g{-1};
        g.insert(g.end(), ph.senones.begin(), ph.senones.end());
        g.push_back(-1);
        set.addHMM(ph.name, g, ph.tmat);
    }
    // Must follow the last add call. The set is built locally and moved to `out` only after this
    // succeeds, so a failure leaves the caller's set alone.
    if (set.finish() != 0) return (error = "converted set is invalid: " + set.last_error(), -1);
    out = std::move(set);
    return 0;
}

// A mistyped floor must not pass as 0.
int parse_floor_options(int argc, char** argv, int first, const char* program, Options& options) {
    for (int i = first; i + 1 < argc; i += 2) {
        const std::string flag = argv[i];
        float* target = flag == "-varfloor" ? &options.var_floor : flag == "-mixwfloor" ? &options.mixw_floor : nullptr;
        if (target == nullptr) {
            std::fprintf(stderr, "unknown option %s\n", argv[i]);
            return 2;
        }
        char* end = nullptr;
        *target = std::strtof(argv[i + 1], &end);
        // Refuses text with no number, trailing characters as in "1e-4x", and "nan" or "inf",
        // which strtof accepts. The target has already been overwritten by then, so `options` must
        // not be used after a return of 2.
        if (end == argv[i + 1] || *end != '\0' || !std::isfinite(*target) || *target < 0) {
            std::fprintf(stderr, "%s: %s wants a number of at least 0, not %s\n", program, argv[i], argv[i + 1]);
            return 2;
        }
    }
    return 0;
}

}  // namespace sphinx2jmbi

#pragma once

// Test-side writer of network files and prior files, laying the bytes out by hand (not
// through the library's writers), and a double-precision reference of the layers, so
// the readers and the 16-bit forward pass are checked against an independent form.
//
// Network file, binary: tokens are their characters and one space; numbers a size byte
// 4 and 4 little-endian bytes; matrices "FM " rows cols values; vectors "FV " dim values.
// Prior file: plain int32 cols, int32 rows, floats.
#include <algorithm>
#include <stdlib.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace yk_test {

/// Bytes of a network file under construction.
struct NetBytes {
    std::string s;

    NetBytes& token(const std::string& t) {
        s += t;
        s += ' ';
        return *this;
    }
    NetBytes& raw(const void* p, size_t n) {
        s.append(static_cast<const char*>(p), n);
        return *this;
    }
    NetBytes& i32(int32_t v) {
        s.push_back(4);
        return raw(&v, 4);
    }
    NetBytes& f32(float v) {
        s.push_back(4);
        return raw(&v, 4);
    }
    NetBytes& floats(const std::vector<float>& v) { return raw(v.data(), v.size() * 4); }
    NetBytes& matrix(int32_t rows, int32_t cols, const std::vector<float>& values) {
        token("FM").i32(rows).i32(cols);
        return floats(values);
    }
    NetBytes& vec(const std::vector<float>& values) {
        token("FV").i32(static_cast<int32_t>(values.size()));
        return floats(values);
    }
};

/// An affine layer: w is out × in, row-major.
struct AffineSpec {
    int out = 0, in = 0;
    std::vector<float> w, b;
};

/// A projected LSTM layer: gx 4K × in, gr 4K × out, bias 4K (blocks g, i, f, o),
/// peepholes K each, proj out × K.
struct LstmSpec {
    int in = 0, cells = 0, out = 0;
    std::vector<float> gx, gr, bias, pi, pf, po, proj;
};

inline std::string affine_record(const AffineSpec& a, bool coefs = false, bool max_norm = false) {
    NetBytes n;
    n.token("<AffineTransform>").i32(a.out).i32(a.in);
    if (coefs) n.token("<LearnRateCoef>").f32(1.0f).token("<BiasLearnRateCoef>").f32(0.5f);
    if (max_norm) n.token("<MaxNorm>").f32(0.0f);
    n.matrix(a.out, a.in, a.w).vec(a.b);
    return n.s;
}

inline std::string lstm_record(const LstmSpec& l) {
    NetBytes n;
    n.token("<LstmProjectedStreams>").i32(l.out).i32(l.in);
    n.token("<CellDim>").i32(l.cells).token("<ClipGradient>").f32(5.0f);
    n.matrix(4 * l.cells, l.in, l.gx).matrix(4 * l.cells, l.out, l.gr).vec(l.bias).vec(l.pi).vec(l.pf).vec(l.po);
    n.matrix(l.out, l.cells, l.proj);
    return n.s;
}

inline std::string softmax_record(int dim) { return NetBytes().token("<Softmax>").i32(dim).i32(dim).s; }

inline std::string prior_file(const std::vector<float>& log_prior) {
    NetBytes n;
    const int32_t cols = static_cast<int32_t>(log_prior.size()), rows = 1;
    n.raw(&cols, 4).raw(&rows, 4);
    return n.floats(log_prior).s;
}

inline std::vector<float> random_values(std::mt19937& rng, size_t n, float scale) {
    std::uniform_real_distribution<float> d(-scale, scale);
    std::vector<float> v(n);
    for (float& x : v) x = d(rng);
    return v;
}

inline AffineSpec random_affine(std::mt19937& rng, int out, int in, float scale = 0.5f) {
    return {out, in, random_values(rng, static_cast<size_t>(out) * in, scale), random_values(rng, out, scale)};
}

inline LstmSpec random_lstm(std::mt19937& rng, int in, int cells, int out, float scale = 0.5f) {
    const size_t k = static_cast<size_t>(cells);
    return {in,
            cells,
            out,
            random_values(rng, 4 * k * in, scale),
            random_values(rng, 4 * k * out, scale),
            random_values(rng, 4 * k, scale),
            random_values(rng, k, scale),
            random_values(rng, k, scale),
            random_values(rng, k, scale),
            random_values(rng, static_cast<size_t>(out) * k, scale)};
}

/// LSTM side file: int32 T, T float matrices (cols, rows, values), then the int32 map
/// (one row per HMM: state count, outputs of the emitting states, transition index).
inline std::string side_file(const std::vector<std::vector<std::vector<float>>>& transitions,
                             const std::vector<std::vector<int32_t>>& map) {
    NetBytes n;
    const int32_t t = static_cast<int32_t>(transitions.size());
    n.raw(&t, 4);
    for (const auto& m : transitions) {
        const int32_t rows = static_cast<int32_t>(m.size()), cols = rows > 0 ? static_cast<int32_t>(m[0].size()) : 0;
        n.raw(&cols, 4).raw(&rows, 4);
        for (const auto& row : m) n.floats(row);
    }
    const int32_t rows = static_cast<int32_t>(map.size()), cols = rows > 0 ? static_cast<int32_t>(map[0].size()) : 0;
    n.raw(&cols, 4).raw(&rows, 4);
    for (const auto& row : map) n.raw(row.data(), row.size() * 4);
    return n.s;
}

/// A temporary folder removed with the object.
class NnetTempDir {
public:
    NnetTempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "yk_nnet_XXXXXX").string();
        path_ = mkdtemp(pattern.data()) != nullptr ? pattern : std::string();
    }
    ~NnetTempDir() {
        std::error_code ec;
        if (!path_.empty()) std::filesystem::remove_all(path_, ec);
    }
    NnetTempDir(const NnetTempDir&) = delete;
    NnetTempDir& operator=(const NnetTempDir&) = delete;
    /// Writes `bytes` to the file `name` in the folder; returns its path.
    std::string write(const std::string& name, const std::string& bytes) const {
        const std::string p = (std::filesystem::path(path_) / name).string();
        std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
        return p;
    }
    std::string path(const std::string& name) const { return (std::filesystem::path(path_) / name).string(); }

private:
    std::string path_;
};

// ---- double-precision reference ----

using Rows = std::vector<std::vector<double>>;

inline Rows ref_affine(const AffineSpec& a, const Rows& x) {
    Rows y;
    for (const auto& row : x) {
        std::vector<double> o(static_cast<size_t>(a.out));
        for (int j = 0; j < a.out; ++j) {
            double s = a.b[static_cast<size_t>(j)];
            for (int i = 0; i < a.in; ++i) s += static_cast<double>(a.w[static_cast<size_t>(j * a.in + i)]) * row[static_cast<size_t>(i)];
            o[static_cast<size_t>(j)] = s;
        }
        y.push_back(o);
    }
    return y;
}

inline Rows ref_log_softmax(const Rows& x) {
    Rows y;
    for (const auto& row : x) {
        const double m = *std::max_element(row.begin(), row.end());
        double sum = 0.0;
        for (double v : row) sum += std::exp(v - m);
        std::vector<double> o;
        for (double v : row) o.push_back(v - m - std::log(sum));
        y.push_back(o);
    }
    return y;
}

/// The LSTM equations frame by frame from the state (c, r), which is updated.
inline Rows ref_lstm(const LstmSpec& l, const Rows& x, std::vector<double>& c, std::vector<double>& r) {
    const int K = l.cells, R = l.out, I = l.in;
    auto sig = [](double v) { return 1.0 / (1.0 + std::exp(-v)); };
    c.resize(static_cast<size_t>(K), 0.0);
    r.resize(static_cast<size_t>(R), 0.0);
    Rows y;
    for (const auto& row : x) {
        std::vector<double> z(static_cast<size_t>(4 * K));
        for (int g = 0; g < 4 * K; ++g) {
            double s = l.bias[static_cast<size_t>(g)];
            for (int i = 0; i < I; ++i) s += l.gx[static_cast<size_t>(g * I + i)] * row[static_cast<size_t>(i)];
            for (int i = 0; i < R; ++i) s += l.gr[static_cast<size_t>(g * R + i)] * r[static_cast<size_t>(i)];
            z[static_cast<size_t>(g)] = s;
        }
        std::vector<double> m(static_cast<size_t>(K));
        for (int k = 0; k < K; ++k) {
            const size_t u = static_cast<size_t>(k);
            const double gg = std::tanh(z[u]);
            const double ig = sig(z[u + K] + l.pi[u] * c[u]);
            const double fg = sig(z[u + 2 * K] + l.pf[u] * c[u]);
            const double cn = std::clamp(gg * ig + fg * c[u], -50.0, 50.0);
            const double og = sig(z[u + 3 * K] + l.po[u] * cn);
            c[u] = cn;
            m[u] = og * std::tanh(cn);
        }
        std::vector<double> o(static_cast<size_t>(R));
        for (int j = 0; j < R; ++j) {
            double s = 0.0;
            for (int k = 0; k < K; ++k) s += l.proj[static_cast<size_t>(j * K + k)] * m[static_cast<size_t>(k)];
            o[static_cast<size_t>(j)] = s;
        }
        r = o;
        y.push_back(o);
    }
    return y;
}

inline Rows random_rows(std::mt19937& rng, int n, int dim, float scale) {
    Rows x;
    for (int i = 0; i < n; ++i) {
        const auto v = random_values(rng, static_cast<size_t>(dim), scale);
        x.emplace_back(v.begin(), v.end());
    }
    return x;
}

}  // namespace yk_test

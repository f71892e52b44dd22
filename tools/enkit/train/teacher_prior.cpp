/*
 * Samples training frames from a phonetically tied Sphinx model and carries them into another
 * feature space. read_teacher_densities loads Gaussians and quantised weights, checks that their
 * counts agree and calls prepare, on whose cumulative table weight and draw depend.
 * fit_feature_map solves a least-squares affine map from paired frames, with teacher_features as
 * the input side, and FeatureMap::apply then moves a drawn frame across and adds the noise the map
 * could not explain. Randomness comes from the caller's generator, so the same seed and order of
 * calls repeat the same frames.
 */
#include "teacher_prior.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>

#include "sphinx_front_end.h"
#include "sphinx_model.h"
#include "stable_random.h"

namespace enkit_train {

namespace {

// Stored weights are -log w in base 1.0001, shifted right by 10 bits.
const double kWeightBase = std::pow(1.0001, 1024.0);
// A header with this many strings and no closing zero length is refused as broken.
constexpr int32_t kMaxHeaderStrings = 4096;

// Needs pos <= b.size(), or the unsigned subtraction would wrap; callers keep this by checking
// each length before they advance. The bytes are copied as they stand, so the host must be
// little-endian like the data.
bool le32(const std::vector<char>& b, size_t& pos, int32_t& v) {
    if (b.size() - pos < 4) return false;
    std::memcpy(&v, b.data() + pos, 4);
    pos += 4;
    return true;
}

// "sendump": length-prefixed header strings up to a zero length, then the density and
// tied-state counts, then one byte per stream, density and tied state in that order.
int read_sendump(const std::string& path, size_t streams, int32_t n_density, int32_t n_senones,
                 std::vector<uint8_t>& out, std::string& error) {
    std::ifstream f(path, std::ios::binary);
    if (!f) return (error = "cannot open " + path, -1);
    const std::vector<char> b((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    size_t pos = 0;
    // Starting len at -1 lets the first length be read; a stored zero ends the loop after its four
    // bytes are consumed.
    for (int32_t k = 0, len = -1; len != 0; ++k) {
        if (k == kMaxHeaderStrings || !le32(b, pos, len) || len < 0 || static_cast<size_t>(len) > b.size() - pos)
            return (error = path + ": broken header", -1);
        pos += static_cast<size_t>(len);
    }
    int32_t density = 0, senones = 0;
    if (!le32(b, pos, density) || !le32(b, pos, senones)) return (error = path + ": broken header", -1);
    // The weight bytes carry no shape of their own, so the two counts must match the Gaussians and
    // the tied states before the block can be indexed.
    if (density != n_density || senones != n_senones)
        return (error = path + ": " + std::to_string(density) + " densities and " + std::to_string(senones) +
                        " tied states, the model has " + std::to_string(n_density) + " and " + std::to_string(n_senones),
                -1);
    // One byte per weight: 3 streams, 128 densities and 5000 tied states need 1,920,000 bytes.
    // Bytes after the block are ignored.
    const size_t n = streams * static_cast<size_t>(density) * static_cast<size_t>(senones);
    if (b.size() - pos < n) return (error = path + ": truncated data", -1);
    out.assign(reinterpret_cast<const uint8_t*>(b.data() + pos), reinterpret_cast<const uint8_t*>(b.data() + pos) + n);
    return 0;
}

}  // namespace

int32_t TeacherDensities::dim() const {
    int32_t n = 0;
    for (const int32_t v : veclen) n += v;
    return n;
}

// Taken back from the running sums: with 0.2, 0.5, 1.0 density 1 weighs 0.5 - 0.2 = 0.3.
double TeacherDensities::weight(size_t f, size_t d, size_t s) const {
    const double* c = cumulative_.data() + (s * streams() + f) * static_cast<size_t>(n_density);
    return d == 0 ? c[0] : c[d] - c[d - 1];
}

// Reorders the weights from stream, density, state to state, stream, density, so that a draw
// searches one contiguous run. A larger byte is a smaller weight: 0 gives 1 and 10 gives about
// 0.36 before normalisation. Even 255 stays above zero, so the sum can be divided by.
void TeacherDensities::prepare() {
    const size_t D = static_cast<size_t>(n_density), S = static_cast<size_t>(n_senones), F = streams();
    cumulative_.assign(S * F * D, 0.0);
    for (size_t s = 0; s < S; ++s)
        for (size_t f = 0; f < F; ++f) {
            double* c = cumulative_.data() + (s * F + f) * D;
            double sum = 0;
            for (size_t d = 0; d < D; ++d) c[d] = sum += std::pow(kWeightBase, -static_cast<double>(mixw[(f * D + d) * S + s]));
            for (size_t d = 0; d < D; ++d) c[d] /= sum;
        }
}

// The state must have a codebook: -1 passes the reader's check but would index before the
// Gaussians here. The trainer's prior_draws tests for it first.
void TeacherDensities::draw(int32_t senone, std::mt19937_64& random, float* out) const {
    const size_t D = static_cast<size_t>(n_density), F = streams(), s = static_cast<size_t>(senone);
    const size_t cb = static_cast<size_t>(codebook[s]);
    for (size_t f = 0, o = 0; f < F; o += static_cast<size_t>(veclen[f]), ++f) {
        const double* c = cumulative_.data() + (s * F + f) * D;
        // Picks the first running sum above the uniform value: with 0.2, 0.5, 1.0 a value of 0.3
        // picks density 1. The clamp covers a last sum that rounding left slightly below one.
        const size_t pick =
            std::min<size_t>(D - 1, static_cast<size_t>(std::upper_bound(c, c + D, enkit::unit_uniform(random)) - c));
        const size_t L = static_cast<size_t>(veclen[f]);
        const float* m = means[f].data() + (cb * D + pick) * L;
        const float* v = vars[f].data() + (cb * D + pick) * L;
        for (size_t k = 0; k < L; ++k) out[o + k] = static_cast<float>(m[k] + std::sqrt(std::max(0.0f, v[k])) * enkit::standard_normal(random));
    }
}

int read_teacher_densities(const std::string& dir, const std::vector<int32_t>& codebook, TeacherDensities& out,
                           std::string& error) {
    sphinx2jmbi::GaudenStreams means, vars;
    if (!sphinx2jmbi::read_gauden_streams(dir + "/means", means, error) ||
        !sphinx2jmbi::read_gauden_streams(dir + "/variances", vars, error))
        return -1;
    if (means.n_mgau != vars.n_mgau || means.n_density != vars.n_density || means.veclen != vars.veclen)
        return (error = dir + ": means and variances disagree", -1);
    for (const int32_t c : codebook)
        if (c < -1 || c >= means.n_mgau) return (error = dir + ": a tied state names a missing codebook", -1);
    TeacherDensities d;
    d.n_codebooks = means.n_mgau;
    d.n_density = means.n_density;
    d.n_senones = static_cast<int32_t>(codebook.size());
    d.veclen = means.veclen;
    d.means = std::move(means.values);
    d.vars = std::move(vars.values);
    d.codebook = codebook;
    // Read last because its expected size comes from the counts set above; prepare then needs the
    // bytes it delivers.
    if (read_sendump(dir + "/sendump", d.streams(), d.n_density, d.n_senones, d.mixw, error) != 0) return -1;
    d.prepare();
    out = std::move(d);
    return 0;
}

FeatureMatrix teacher_features(const std::vector<int16_t>& pcm) {
    // Initialised once even when several workers arrive together, as the language guarantees for
    // local statics; the trainer calls this from parallel_for.
    static const sphinx2jmbi::FrontEnd kTeacher{25, 130.0, 6800.0, 13, true, 22};
    const sphinx2jmbi::Frames f = sphinx2jmbi::features(sphinx2jmbi::cepstra(pcm, kTeacher));
    FeatureMatrix out;
    out.dim = 3 * kTeacher.cepstra;
    out.data.reserve(f.size() * static_cast<size_t>(out.dim));
    for (const auto& row : f) out.data.insert(out.data.end(), row.begin(), row.end());
    return out;
}

void FeatureMap::apply(const float* x, std::mt19937_64& random, float* y) const {
    const size_t cols = static_cast<size_t>(in) + 1;
    for (size_t o = 0; o < static_cast<size_t>(out); ++o) {
        const double* row = a.data() + o * cols;
        double v = row[in];
        for (size_t i = 0; i < static_cast<size_t>(in); ++i) v += row[i] * x[i];
        // The noise gives back the variance that the map leaves unexplained; without it the mapped
        // frames would be too tightly clustered.
        y[o] = static_cast<float>(v + std::sqrt(residual[o]) * enkit::standard_normal(random));
    }
}

int fit_feature_map(const std::vector<const FeatureMatrix*>& xs, const std::vector<const FeatureMatrix*>& ys,
                    FeatureMap& out, std::string& error) {
    if (xs.empty() || xs.size() != ys.size()) return (error = "feature map: no paired recordings", -1);
    const size_t I = static_cast<size_t>(xs[0]->dim), O = static_cast<size_t>(ys[0]->dim), C = I + 1;
    for (size_t k = 0; k < xs.size(); ++k)
        if (xs[k]->dim != xs[0]->dim || ys[k]->dim != ys[0]->dim) return (error = "feature map: dimensions differ", -1);
    // Normal equations over [x, 1].
    std::vector<double> xtx(C * C, 0.0), xty(C * O, 0.0), ysum(O, 0.0), ysq(O, 0.0), x(C);
    double n = 0;
    for (size_t k = 0; k < xs.size(); ++k) {
        // The two front ends may cut a recording into different numbers of frames; only the shared
        // leading ones are paired.
        const size_t T = std::min(xs[k]->frames(), ys[k]->frames());
        for (size_t t = 0; t < T; ++t) {
            const float* xr = xs[k]->row(t);
            const float* yr = ys[k]->row(t);
            for (size_t i = 0; i < I; ++i) x[i] = xr[i];
            x[I] = 1.0;
            for (size_t i = 0; i < C; ++i) {
                // Only the lower triangle is summed, as X'X is symmetric; it is mirrored after the
                // loop.
                for (size_t j = 0; j <= i; ++j) xtx[i * C + j] += x[i] * x[j];
                for (size_t o = 0; o < O; ++o) xty[i * O + o] += x[i] * yr[o];
            }
            for (size_t o = 0; o < O; ++o) ysum[o] += yr[o], ysq[o] += static_cast<double>(yr[o]) * yr[o];
            n += 1;
        }
    }
    // Asks for ten frames per unknown: 39 inputs and the offset make 40 columns, so 400 frames.
    if (n < static_cast<double>(10 * C)) return (error = "feature map: too few paired frames", -1);
    for (size_t i = 0; i < C; ++i)
        for (size_t j = i + 1; j < C; ++j) xtx[i * C + j] = xtx[j * C + i];
    // Cholesky factor of X'X, then two triangular solves per output.
    std::vector<double> L(C * C, 0.0);
    for (size_t i = 0; i < C; ++i)
        for (size_t j = 0; j <= i; ++j) {
            double s = xtx[i * C + j];
            for (size_t k = 0; k < j; ++k) s -= L[i * C + k] * L[j * C + k];
            if (i == j) {
                // The pivot limit grows with the frame count, as the scatter does. An input that
                // is constant or a linear mix of others fails here, and the negated comparison
                // also catches NaN.
                if (!(s > 1e-9 * n)) return (error = "feature map: singular input scatter", -1);
                L[i * C + i] = std::sqrt(s);
            } else {
                L[i * C + j] = s / L[j * C + j];
            }
        }
    FeatureMap m;
    m.in = static_cast<int32_t>(I);
    m.out = static_cast<int32_t>(O);
    m.a.assign(O * C, 0.0);
    m.residual.assign(O, 0.0);
    m.explained.assign(O, 0.0);
    std::vector<double> z(C);
    for (size_t o = 0; o < O; ++o) {
        double* b = m.a.data() + o * C;
        // Forward substitution solves L z = X'y; the loop after it solves L' b = z from the last
        // row up, reading L by columns as its transpose.
        for (size_t i = 0; i < C; ++i) {
            double s = xty[i * O + o];
            for (size_t k = 0; k < i; ++k) s -= L[i * C + k] * z[k];
            z[i] = s / L[i * C + i];
        }
        for (size_t i = C; i-- > 0;) {
            double s = z[i];
            for (size_t k = i + 1; k < C; ++k) s -= L[k * C + i] * b[k];
            b[i] = s / L[i * C + i];
        }
        // At the least-squares solution the residual sum is y'y - b'X'y.
        double bxy = 0;
        for (size_t i = 0; i < C; ++i) bxy += b[i] * xty[i * O + o];
        const double mean = ysum[o] / n, var = ysq[o] / n - mean * mean;
        // Rounding can push a near-perfect fit slightly below zero, which apply could not take the
        // root of.
        m.residual[o] = std::max(0.0, (ysq[o] - bxy) / n);
        // A constant output has no variance to explain and reports 0 instead of dividing by zero.
        m.explained[o] = var > 0 ? 1.0 - m.residual[o] / var : 0.0;
    }
    out = std::move(m);
    return 0;
}

}  // namespace enkit_train

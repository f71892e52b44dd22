/*
 * Turns 16 kHz recordings into frame features and derives the linear projection that shortens
 * them. Samples from read_wav go through raw_features, which runs the engine's extractor with the
 * projection stage off; estimate_lda then learns a matrix from such frames and their class labels,
 * and project applies it. extractor_config supplies the settings for the extraction and also feeds
 * extractor_conf_text, so that the written configuration describes the same front end. The
 * functions keep no state between calls, and the matrix does not depend on the number of threads.
 */
#include "model_features.h"

#include <algorithm>
#include <atomic>
#include <thread>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>

#include "frontend/extractor_factory.h"
#include "stable_random.h"

namespace enkit_train {

namespace {

// The top byte is widened to unsigned before its shift, because 0x80 or more shifted by 24 does
// not fit the int it would be promoted to.
uint32_t le32(const unsigned char* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }
uint16_t le16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

// Symmetric eigen-decomposition by cyclic Jacobi rotations: a (n x n, destroyed) ->
// eigenvalues in `values`, eigenvectors as the columns of `vectors`.
void jacobi(std::vector<double>& a, int n, std::vector<double>& values, std::vector<double>& vectors) {
    // Starts from the identity and gathers the rotations in it, so that column i ends as the unit
    // eigenvector of values[i]. The pairs come out unsorted.
    vectors.assign(static_cast<size_t>(n) * n, 0.0);
    for (int i = 0; i < n; ++i) vectors[static_cast<size_t>(i) * n + i] = 1.0;
    auto A = [&](int i, int j) -> double& { return a[static_cast<size_t>(i) * n + j]; };
    auto V = [&](int i, int j) -> double& { return vectors[static_cast<size_t>(i) * n + j]; };
    for (int sweep = 0; sweep < 100; ++sweep) {
        double off = 0, diag = 0;
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j) (i == j ? diag : off) += A(i, j) * A(i, j);
        // The test is relative, so the scale of the input does not matter, and an all-zero matrix
        // stops at once because 0 <= 0. The cap of 100 sweeps ends the loop when the limit is not
        // reached.
        if (off <= 1e-22 * diag) break;
        for (int p = 0; p < n; ++p)
            for (int q = p + 1; q < n; ++q) {
                // Such an entry needs no rotation, and dividing by it below could overflow or
                // divide by zero.
                if (std::fabs(A(p, q)) < 1e-300) continue;
                const double theta = (A(q, q) - A(p, p)) / (2 * A(p, q));
                // Takes the smaller root for the tangent, so |t| <= 1 and the angle stays within
                // 45 degrees, which keeps the sweeps converging. For [[2, 1], [1, 2]] theta is 0,
                // t is 1, c = s = 0.707, and the diagonal becomes 1 and 3.
                const double t = (theta >= 0 ? 1 : -1) / (std::fabs(theta) + std::sqrt(theta * theta + 1));
                const double c = 1 / std::sqrt(t * t + 1), s = t * c;
                for (int k = 0; k < n; ++k) {
                    const double akp = A(k, p), akq = A(k, q);
                    A(k, p) = c * akp - s * akq;
                    A(k, q) = s * akp + c * akq;
                }
                // Has to work on the columns already rotated above: the two passes together give
                // J^T A J, which keeps the matrix symmetric and brings A(p, q) to zero up to
                // rounding.
                for (int k = 0; k < n; ++k) {
                    const double apk = A(p, k), aqk = A(q, k);
                    A(p, k) = c * apk - s * aqk;
                    A(q, k) = s * apk + c * aqk;
                }
                for (int k = 0; k < n; ++k) {
                    const double vkp = V(k, p), vkq = V(k, q);
                    V(k, p) = c * vkp - s * vkq;
                    V(k, q) = s * vkp + c * vkq;
                }
            }
    }
    values.resize(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) values[static_cast<size_t>(i)] = A(i, i);
}

}  // namespace

DX_SR::ExtractorConfig extractor_config(bool projection, float warp) {
    DX_SR::ExtractorConfig c;
    // At a factor of 1 the three warp fields keep the defaults of the struct.
    if (warp != 1.0f) {
        c.warp_freq = warp;
        c.warp_lower_cut_off = kWarpLowerCutOff;
        c.warp_upper_cut_off = kWarpUpperCutOff;
    }
    c.which_remover = 0;  // frames must line up with the labels
    c.only_fbank = 1;
    c.num_chans = kChannels;
    c.low_fbank_freq = 64.0f;
    c.hi_fbank_freq = 7600.0f;
    c.voice_frame_size = 400;
    c.ham_win_size = 400;
    c.frame_rate = 160;
    c.src_samp_rate = 625;
    c.pre_emphasis = 0.97f;
    c.use_ham = 1;
    c.use_power = 1;
    // Two orders of deltas next to the static values are the factor 3 in kRawDim, so this,
    // num_chans and kRawDim have to change together.
    c.max_order = 2;
    c.is_off_line = 1;
    c.use_hlda = projection ? 1 : 0;
    c.num_plp_dim = kRawDim;
    c.num_hlda_dim = kDim;
    return c;
}

// Only the values streamed from c follow extractor_config. The others, such as 0.97, 64 and 7600,
// are repeated as text, so a change there has to be made here as well or the model would run on
// features it was not trained on.
std::string extractor_conf_text() {
    const DX_SR::ExtractorConfig c = extractor_config(true);
    std::ostringstream s;
    s << "cms_path = en.cms\nhlda_path = en.hlda\nwhich_remover = " << c.which_remover << "\nis_off_line = "
      << c.is_off_line << "\nframe_rate = " << c.frame_rate << "\nsrc_samp_rate = " << c.src_samp_rate
      << "\ncompress_fact = 0.33\nnum_cep_coef = 12\nnum_hlda_dim = " << c.num_hlda_dim << "\nnum_plp_dim = "
      << c.num_plp_dim << "\ncep_lifter = 22\nonly_fbank = 1\nmax_order = " << c.max_order << "\nnum_chans = "
      << c.num_chans << "\npre_emphasis = 0.97\nuse_ham = 1\nlpc_order = 12\ncep_scale = 1.0\nvoice_frame_size = "
      << c.voice_frame_size << "\nlow_fbank_freq = 64\nhi_fbank_freq = 7600\nuse_power = 1\ndouble_fft = 0\n"
      << "warp_freq = 1.0\nwarp_lower_cut_off = 0\nwarp_upper_cut_off = 0\nis_half_online = 0\ncms_win = 0\n"
      << "use_hlda = 1\ncms_scale = 1.0\nham_win_size = " << c.ham_win_size << "\npitch = 0\nneed_erase_di = 0\n";
    return s.str();
}

// Walks the chunks and returns at the first data chunk, so the format chunk has to come before it.
// pcm is left untouched on failure; an empty data chunk is a success with no samples.
int read_wav(const std::string& path, std::vector<int16_t>& pcm, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return (error = "cannot open " + path, -1);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
    if (bytes.size() < 12 || std::memcmp(b, "RIFF", 4) != 0 || std::memcmp(b + 8, "WAVE", 4) != 0)
        return (error = path + ": not a RIFF WAVE file", -1);
    bool format_ok = false;
    for (size_t pos = 12; pos + 8 <= bytes.size();) {
        const uint32_t len = le32(b + pos + 4);
        // The loop condition guarantees pos + 8 <= size, so the subtraction cannot wrap. Passing
        // this check keeps the field reads and the copy below inside the buffer.
        if (len > bytes.size() - pos - 8) return (error = path + ": chunk runs past the file end", -1);
        if (std::memcmp(b + pos, "fmt ", 4) == 0) {
            if (len < 16) return (error = path + ": short format chunk", -1);
            // Offsets include the 8 bytes of chunk id and length: format tag (1 is PCM) at 8,
            // channels at 10, sample rate at 12, bits per sample at 22. The minimum length of 16
            // covers them all.
            format_ok = le16(b + pos + 8) == 1 && le16(b + pos + 10) == 1 && le32(b + pos + 12) == 16000 &&
                        le16(b + pos + 22) == 16;
        } else if (std::memcmp(b + pos, "data", 4) == 0) {
            if (!format_ok) return (error = path + ": not 16-bit mono 16 kHz PCM", -1);
            // An odd last byte is dropped: a length of 5 gives 2 samples. The plain copy relies on
            // a little-endian host.
            pcm.assign(len / 2, 0);
            if (!pcm.empty()) std::memcpy(pcm.data(), b + pos + 8, pcm.size() * 2);
            return 0;
        }
        // RIFF pads chunks to an even size without counting the pad byte, so a chunk of length 5
        // moves pos by 14.
        pos += 8 + len + (len & 1);
    }
    return (error = path + ": no data chunk", -1);
}

int raw_features(const std::vector<int16_t>& pcm, FeatureMatrix& out, std::string& error, float warp) {
    std::string why;
    auto chain = DX_SR::new_extractor(extractor_config(false, warp), &why);
    if (!chain) return (error = "feature pipeline refused its settings: " + why, -1);
    const std::string audio(reinterpret_cast<const char*>(pcm.data()), pcm.size() * 2);
    std::string head, tail;
    if (chain->extract(audio, head) != 0 || chain->extract("", tail) != 0) return (error = "feature pipeline failed", -1);
    head += tail;
    out.dim = kRawDim;
    out.data.resize(head.size() / 4);
    if (!out.data.empty()) std::memcpy(out.data.data(), head.data(), out.data.size() * 4);
    // frames() rounds down, so this cuts off an incomplete last frame: 250 values become 2 frames,
    // 246 values.
    out.data.resize(out.frames() * kRawDim);
    return 0;
}

std::vector<float> warp_factors(const std::string& id, int32_t copies, double spread, uint64_t seed) {
    std::vector<float> out;
    if (copies < 1) return out;
    // Mixing in the id gives each utterance its own sequence, whatever the order in which
    // utterances are processed.
    std::mt19937_64 random(seed ^ enkit::stable_hash(id));
    const double width = 2.0 * spread / copies;
    for (int32_t c = 0; c < copies; ++c) {
        const double u = enkit::unit_uniform(random);
        // With 4 copies and a spread of 0.1 the width is 0.05; u = 0.5 gives 0.925 for the first
        // copy and 1.075 for the last. The cast comes before the test below because a double close
        // to 1 can round to exactly 1.0f.
        float factor = static_cast<float>(1.0 - spread + width * (c + u));
        // The trainer tells a copy from its recording by a factor other than 1.
        if (factor == 1.0f) factor = std::nextafter(1.0f, 2.0f);
        out.push_back(factor);
    }
    return out;
}

// The matrix must hold out_dim rows of raw.dim values.
FeatureMatrix project(const FeatureMatrix& raw, const std::vector<double>& matrix, int32_t out_dim) {
    FeatureMatrix out;
    out.dim = out_dim;
    const size_t n = raw.frames(), in = static_cast<size_t>(raw.dim), m = static_cast<size_t>(out_dim);
    out.data.resize(n * m);
    // Column-major copy so that all outputs advance together; each output still adds
    // its terms in input order, as the pipeline's stage does.
    std::vector<double> cols(in * m);
    for (size_t j = 0; j < m; ++j)
        for (size_t i = 0; i < in; ++i) cols[i * m + j] = matrix[j * in + i];
    std::vector<float> acc(m);
    for (size_t t = 0; t < n; ++t) {
        const float* x = raw.row(t);
        std::fill(acc.begin(), acc.end(), 0.0f);
        for (size_t i = 0; i < in; ++i) {
            const double* c = &cols[i * m];
            // The sum is formed in double and rounded to float after every term. A double
            // accumulator or another order of i would change the last bits, and training would see
            // slightly different values from the pipeline's.
            for (size_t j = 0; j < m; ++j) acc[j] = static_cast<float>(c[j] * x[i] + acc[j]);
        }
        std::copy(acc.begin(), acc.end(), out.data.begin() + static_cast<long>(t * m));
    }
    return out;
}

// Gathers class counts, sums and second moments in parallel, forms the within-class and
// between-class scatter, whitens by the first and takes the leading eigenvectors of the second.
// All matrices in feats must have the dimension of the first one.
std::vector<double> estimate_lda(const std::vector<const FeatureMatrix*>& feats,
                                 const std::vector<const std::vector<int32_t>*>& labels, int32_t classes,
                                 int32_t out_dim, int32_t jobs) {
    if (feats.empty() || feats.size() != labels.size() || classes < 2) return {};
    const int n = feats[0]->dim;
    if (out_dim < 1 || out_dim > n) return {};
    const size_t N = static_cast<size_t>(n);
    // Statistics per utterance group, summed in a fixed order (deterministic for any thread count).
    const size_t groups = std::min<size_t>(feats.size(), 64);
    struct Stats {
        std::vector<double> count, sum, total, gsum;
        double frames = 0;
    };
    std::vector<Stats> part(groups);
    std::atomic<size_t> next{0};
    auto work = [&]() {
        // Group g takes utterances g, g + groups, g + 2 * groups and so on: of 130 utterances,
        // group 0 gets 0, 64 and 128. Threads only race for group numbers, so each Stats has one
        // writer and needs no lock.
        for (size_t g; (g = next.fetch_add(1)) < groups;) {
            Stats& st = part[g];
            st.count.assign(static_cast<size_t>(classes), 0);
            st.sum.assign(static_cast<size_t>(classes) * N, 0);
            st.total.assign(N * N, 0);
            st.gsum.assign(N, 0);
            for (size_t u = g; u < feats.size(); u += groups) {
                const FeatureMatrix& f = *feats[u];
                for (size_t t = 0; t < f.frames() && t < labels[u]->size(); ++t) {
                    const int32_t c = (*labels[u])[t];
                    if (c < 0 || c >= classes) continue;
                    const float* x = f.row(t);
                    st.count[static_cast<size_t>(c)] += 1;
                    st.frames += 1;
                    for (size_t i = 0; i < N; ++i) {
                        st.sum[static_cast<size_t>(c) * N + i] += x[i];
                        st.gsum[i] += x[i];
                        const double xi = x[i];
                        double* row = &st.total[i * N];
                        // Only the lower triangle is summed; the scatter step below mirrors it.
                        for (size_t j = 0; j <= i; ++j) row[j] += xi * x[j];
                    }
                }
            }
        }
    };
    std::vector<std::thread> threads;
    // The calling thread does a share too, so jobs = 1 starts no thread.
    for (int32_t w = 1; w < jobs; ++w) threads.emplace_back(work);
    work();
    for (auto& t : threads) t.join();
    std::vector<double> count(static_cast<size_t>(classes), 0), sum(static_cast<size_t>(classes) * N, 0);
    std::vector<double> total(N * N, 0), gsum(N, 0);
    double frames = 0;
    // Floating-point sums depend on their order, so the parts are added by group number and not as
    // threads finish.
    for (const Stats& st : part) {
        for (size_t i = 0; i < count.size(); ++i) count[i] += st.count[i];
        for (size_t i = 0; i < sum.size(); ++i) sum[i] += st.sum[i];
        for (size_t i = 0; i < total.size(); ++i) total[i] += st.total[i];
        for (size_t i = 0; i < N; ++i) gsum[i] += st.gsum[i];
        frames += st.frames;
    }
    if (frames < 2) return {};
    // Within = total - sum_c n_c m_c m_c^T; between = sum_c n_c m_c m_c^T - n m m^T.
    std::vector<double> W(N * N), B(N * N);
    for (size_t i = 0; i < N; ++i)
        for (size_t j = 0; j <= i; ++j) {
            // In one dimension, with values 1 and 3 in one class and 5 and 7 in another, total is
            // 84, cls is 16/2 + 144/2 = 80 and gsum is 16. That gives W = (84 - 80) / 4 = 1 and B
            // = (80 - 64) / 4 = 4. Classes without frames are skipped to avoid 0/0.
            double cls = 0;
            for (size_t c = 0; c < static_cast<size_t>(classes); ++c)
                if (count[c] > 0) cls += sum[c * N + i] * sum[c * N + j] / count[c];
            W[i * N + j] = W[j * N + i] = (total[i * N + j] - cls) / frames;
            B[i * N + j] = B[j * N + i] = (cls - gsum[i] * gsum[j] / frames) / frames;
        }
    // Whitening by W = U diag(l) U^T: P = diag(l)^-1/2 U^T; eigenvectors of P B P^T.
    std::vector<double> wl, wu;
    jacobi(W, n, wl, wu);
    // Written as a negation so that NaN is refused too. A tiny eigenvalue means a direction
    // without within-class spread, whose scale 1 / sqrt(l) would blow up.
    for (double l : wl)
        if (!(l > 1e-10)) return {};
    std::vector<double> P(N * N);
    for (size_t k = 0; k < N; ++k)
        for (size_t i = 0; i < N; ++i) P[k * N + i] = wu[i * N + k] / std::sqrt(wl[k]);
    std::vector<double> C(N * N, 0), PB(N * N, 0);
    for (size_t k = 0; k < N; ++k)
        for (size_t j = 0; j < N; ++j) {
            double s = 0;
            for (size_t i = 0; i < N; ++i) s += P[k * N + i] * B[i * N + j];
            PB[k * N + j] = s;
        }
    // C = P B P^T is symmetric, as jacobi requires. In this space the within-class scatter is the
    // identity, so plain eigenvectors of C rank directions by the ratio of the two scatters.
    for (size_t k = 0; k < N; ++k)
        for (size_t m = 0; m < N; ++m) {
            double s = 0;
            for (size_t j = 0; j < N; ++j) s += PB[k * N + j] * P[m * N + j];
            C[k * N + m] = s;
        }
    std::vector<double> bl, bu;
    jacobi(C, n, bl, bu);
    std::vector<size_t> order(N);
    for (size_t i = 0; i < N; ++i) order[i] = i;
    // Largest ratio first; the stable sort keeps equal ones in index order, so the result is
    // repeatable.
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return bl[a] > bl[b]; });
    std::vector<double> out(static_cast<size_t>(out_dim) * N, 0);
    for (size_t r = 0; r < static_cast<size_t>(out_dim); ++r) {
        const size_t e = order[r];
        // Row = u_e^T P, sign fixed so the largest weight is positive (deterministic).
        double big = 0;
        for (size_t i = 0; i < N; ++i) {
            double s = 0;
            for (size_t k = 0; k < N; ++k) s += bu[k * N + e] * P[k * N + i];
            out[r * N + i] = s;
            if (std::fabs(s) > std::fabs(big)) big = s;
        }
        // An eigenvector is only defined up to its sign. A row 0.2, -0.9, 0.5 becomes -0.2, 0.9,
        // -0.5.
        if (big < 0)
            for (size_t i = 0; i < N; ++i) out[r * N + i] = -out[r * N + i];
    }
    return out;
}

}  // namespace enkit_train

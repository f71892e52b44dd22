/*
 * Stores per-state Gaussian mixtures, together with the projection they were estimated under, in a
 * compact binary file, and draws synthetic frames from a mixture. The writer and the reader mirror
 * each other field by field: magic, dimensions, state count, projection, then for each state its
 * frame count and components. Means and log variances are kept as scaled 16-bit integers, so a
 * round trip is close but not exact. Any change of layout has to be made in both functions.
 */
#include "real_speech.h"

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>

#include "stable_random.h"

namespace enkit_train {

namespace {

constexpr char kMagic[8] = {'E', 'N', 'R', 'S', 'P', 'K', '0', '1'};
constexpr int32_t kMaxDim = 4096;
constexpr int32_t kMaxComponents = 256;

// Appends the bytes in host order without padding. Callers name T because its size is part of the
// file layout.
template <typename T>
void put(std::string& b, T v) {
    b.append(reinterpret_cast<const char*>(&v), sizeof v);
}

// Rounds first and then checks the range; the negated test also refuses NaN. With a scale of 1000,
// 1.234 is stored as 1234, while 40 would need 40000 and is refused.
bool quantise(double v, double scale, int16_t& out) {
    const double q = std::round(v * scale);
    if (!(q >= std::numeric_limits<int16_t>::min() && q <= std::numeric_limits<int16_t>::max())) return false;
    out = static_cast<int16_t>(q);
    return true;
}

// Cursor over the loaded file. pos never passes the end, so the subtraction in get cannot wrap,
// and a failed get changes neither pos nor v. Values are copied out with memcpy because they are
// not aligned: the projection's doubles start at byte 20.
struct Reader {
    const std::vector<char>& b;
    size_t pos = 0;
    template <typename T>
    bool get(T& v) {
        if (b.size() - pos < sizeof v) return false;
        std::memcpy(&v, b.data() + pos, sizeof v);
        pos += sizeof v;
        return true;
    }
};

}  // namespace

// Builds the whole file in memory and opens the path only at the end, so statistics that fail a
// check leave an existing file as it was. Mean and variance vectors must hold dim values each,
// since the reader counts on that.
int write_real_speech(const std::string& path, const RealSpeech& s, std::string& error) {
    const size_t states = s.frames.size();
    if (s.gmms.size() != states || s.dim <= 0 || s.raw_dim <= 0 ||
        s.projection.size() != static_cast<size_t>(s.dim) * static_cast<size_t>(s.raw_dim))
        return (error = "real speech statistics: counts do not agree", -1);
    std::string b(kMagic, sizeof kMagic);
    put<int32_t>(b, s.raw_dim);
    put<int32_t>(b, s.dim);
    put<int32_t>(b, static_cast<int32_t>(states));
    for (const double v : s.projection) put<double>(b, v);
    for (size_t k = 0; k < states; ++k) {
        const DiagGmm& g = s.gmms[k];
        // An empty mixture may carry any dimension, as a default-constructed one has 0.
        if (g.size() > 0 && g.dim != s.dim) return (error = "real speech statistics: a mixture of another dimension", -1);
        put<int32_t>(b, s.frames[k]);
        put<int32_t>(b, static_cast<int32_t>(g.size()));
        for (size_t c = 0; c < g.size(); ++c) {
            put<float>(b, static_cast<float>(g.weights[c]));
            for (const double m : g.means[c]) {
                int16_t q = 0;
                if (!quantise(m, kMeanScale, q)) return (error = "real speech statistics: a mean outside the file's range", -1);
                put<int16_t>(b, q);
            }
            for (const double v : g.vars[c]) {
                int16_t q = 0;
                // The positivity test comes before the logarithm. Storing the logarithm makes the
                // rounding error relative to the variance, and the reader's exp gives a positive
                // value again.
                if (!(v > 0) || !quantise(std::log(v), kLogVarScale, q))
                    return (error = "real speech statistics: a variance outside the file's range", -1);
                put<int16_t>(b, q);
            }
        }
    }
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out.write(b.data(), static_cast<std::streamsize>(b.size())) || !out.flush())
        return (error = "cannot write " + path, -1);
    return 0;
}

int read_real_speech(const std::string& path, int32_t tied_states, int32_t raw_dim, int32_t dim, RealSpeech& out,
                     std::string& error) {
    std::ifstream f(path, std::ios::binary);
    if (!f) return (error = "cannot open " + path, -1);
    const std::vector<char> b((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    Reader r{b};
    if (b.size() < sizeof kMagic || std::memcmp(b.data(), kMagic, sizeof kMagic) != 0)
        return (error = path + ": not a real speech statistics file", -1);
    r.pos = sizeof kMagic;
    RealSpeech s;
    int32_t states = 0;
    if (!r.get(s.raw_dim) || !r.get(s.dim) || !r.get(states)) return (error = path + ": truncated header", -1);
    // Has to come before the resize calls, so that a damaged header cannot ask for huge buffers.
    // The projection is only usable with exactly these dimensions.
    if (s.raw_dim != raw_dim || s.dim != dim || states != tied_states || dim <= 0 || dim > kMaxDim || raw_dim <= 0 ||
        raw_dim > kMaxDim)
        return (error = path + ": made for " + std::to_string(states) + " tied states and " + std::to_string(s.raw_dim) +
                        " -> " + std::to_string(s.dim) + " values, the model has " + std::to_string(tied_states) +
                        " and " + std::to_string(raw_dim) + " -> " + std::to_string(dim),
                -1);
    s.projection.resize(static_cast<size_t>(dim) * static_cast<size_t>(raw_dim));
    for (double& v : s.projection)
        if (!r.get(v) || !std::isfinite(v)) return (error = path + ": truncated or broken projection", -1);
    s.frames.resize(static_cast<size_t>(states));
    s.gmms.resize(static_cast<size_t>(states));
    for (int32_t k = 0; k < states; ++k) {
        int32_t components = 0;
        if (!r.get(s.frames[static_cast<size_t>(k)]) || !r.get(components))
            return (error = path + ": truncated at tied state " + std::to_string(k), -1);
        // A state has components exactly when it has frames; one without the other is refused.
        if (s.frames[static_cast<size_t>(k)] < 0 || components < 0 || components > kMaxComponents ||
            (components > 0) != (s.frames[static_cast<size_t>(k)] > 0))
            return (error = path + ": broken counts at tied state " + std::to_string(k), -1);
        DiagGmm& g = s.gmms[static_cast<size_t>(k)];
        g.dim = dim;
        double total = 0;
        for (int32_t c = 0; c < components; ++c) {
            float w = 0;
            if (!r.get(w)) return (error = path + ": truncated at tied state " + std::to_string(k), -1);
            if (!(w > 0 && w <= 1)) return (error = path + ": a weight outside (0, 1] at tied state " + std::to_string(k), -1);
            g.weights.push_back(w);
            total += w;
            std::vector<double> mean(static_cast<size_t>(dim)), var(static_cast<size_t>(dim));
            for (auto* v : {&mean, &var})
                for (double& x : *v) {
                    int16_t q = 0;
                    if (!r.get(q)) return (error = path + ": truncated at tied state " + std::to_string(k), -1);
                    // All means of a component come before its variances, in the order of the
                    // pointer list above.
                    x = v == &mean ? q / kMeanScale : std::exp(q / kLogVarScale);
                }
            g.means.push_back(std::move(mean));
            g.vars.push_back(std::move(var));
        }
        // Weights were rounded to float, so the sum is compared with a tolerance.
        if (components > 0 && std::fabs(total - 1.0) > 1e-3)
            return (error = path + ": weights of tied state " + std::to_string(k) + " do not sum to 1", -1);
        // The per-component constants are not in the file and must be computed before
        // log_likelihood is used.
        if (components > 0) g.prepare();
    }
    if (r.pos != b.size()) return (error = path + ": unexpected bytes after the last tied state", -1);
    // out is replaced only after the whole file has passed, so a failed read leaves it unchanged.
    out = std::move(s);
    return 0;
}

// Needs a mixture with at least one component when n > 0, and room for n * dim floats in out. Each
// frame uses one uniform draw and then dim normal ones, so the order of calls on a shared
// generator affects the results.
void draw_frames(const DiagGmm& g, size_t n, std::mt19937_64& random, float* out) {
    const size_t dim = static_cast<size_t>(g.dim);
    for (size_t i = 0; i < n; ++i) {
        double u = enkit::unit_uniform(random), sum = 0;
        // Walks the cumulative weights: for 0.2, 0.5, 0.3 and u = 0.6 the sums are 0.2 and 0.7, so
        // component 1 is chosen. The last component is taken without a test, so weights summing to
        // just under 1 cannot run past the end.
        size_t c = 0;
        for (; c + 1 < g.size(); ++c)
            if (u < (sum += g.weights[c])) break;
        for (size_t d = 0; d < dim; ++d)
            out[i * dim + d] =
                static_cast<float>(g.means[c][d] + std::sqrt(g.vars[c][d]) * enkit::standard_normal(random));
    }
}

}  // namespace enkit_train

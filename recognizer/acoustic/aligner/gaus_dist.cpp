/*
 * Holds a diagonal-covariance Gaussian mixture and computes the log likelihood of a feature frame
 * under it. Init sizes the storage and the readers or CopyFrom fill it. PrepareGausParam then
 * folds each mixture's weight and variances into one constant, which GetProb combines with the
 * distances from the means. Both readers run Valid on the values they parse before deriving these
 * constants. GetProb writes its per-dimension terms into m_work, so scoring changes the object.
 * The writers leave the constants out, because reading derives them again.
 */
#include "recognizer/acoustic/aligner/gaus_dist.h"

#include <xmmintrin.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/decimal.h"
#include "base/ftoken_stream.h"
#include "base/log_math.h"
#include "recognizer/acoustic/aligner/aligner_log.h"
#include "recognizer/acoustic/aligner/h_memory.h"
#include "recognizer/acoustic/aligner/hmm_model_set.h"

using base_tools::LogMath;
using base_tools::format_scientific;
using base_tools::str_util::ftoken_stream;

namespace {

// Reads `n` numbers into `out`; false when the stream ends or a token is no number.
bool read_floats(ftoken_stream& in, float* out, int32_t n) {
    // The whole token has to be a number, so "1.5x" is refused. On failure the values read before
    // it are already in `out`.
    for (int32_t i = 0; i < n; ++i) {
        const char* token = in.next();
        if (token == nullptr) return false;
        const char* end = nullptr;
        out[i] = base_tools::read_float(token, &end, true);
        if (end == token || *end != '\0') return false;
    }
    return true;
}

// Unlike read_floats, this also refuses infinities and NaN. Callers range-check the result and
// convert it to an integer, and a NaN would pass a test such as `m < 1 || m > kMaxMix`, where both
// comparisons are false.
bool read_number(ftoken_stream& in, double& out) {
    const char* token = in.next();
    if (token == nullptr) return false;
    const char* end = nullptr;
    out = base_tools::read_double(token, &end, true);
    return end != token && *end == '\0' && std::isfinite(out);
}

}  // namespace

GausDist::~GausDist() { Release(); }

// m_var is not freed on its own because it points into the block of m_mean. Clearing the pointers
// and sizes keeps a later Init from taking its reuse path on freed storage.
void GausDist::Release() {
    HFree(m_mean);
    HFree(m_work);
    std::free(m_weight);
    std::free(m_lognorm);
    m_mean = m_var = m_work = m_weight = m_lognorm = nullptr;
    m_dim = m_mix = 0;
}

bool GausDist::Init(int32_t dim, int32_t mix) {
    if (mix < 1 || mix > kMaxMix || dim < 1 || dim > kMaxDim) {
        HSEG_LOG(3, "GausDist init failed,invalid mixs %d or dim %d", mix, dim);
        return false;
    }
    // With unchanged sizes the old values stay in place, weights and constants included; the
    // defaults are written to fresh storage only.
    if (dim == m_dim && mix == m_mix && m_mean != nullptr) return true;
    Release();
    const size_t count = static_cast<size_t>(mix) * static_cast<size_t>(dim);
    const size_t aligned = HAlignedSize(count * sizeof(float));
    m_work = static_cast<float*>(HMalloc(aligned));
    m_mean = static_cast<float*>(HMalloc(2 * aligned));
    if (m_work == nullptr || m_mean == nullptr) {
        HSEG_LOG(3, "GausDist::Init failed,malloc mear and var memory for GausDist failed");
        Release();
        return false;
    }
    // The variances start at the aligned offset, not right behind the last mean, because
    // _mm_load_ps in GetProb needs 16-byte alignment. With 3 mixtures of 13 dimensions the means
    // end at byte 156, which is no multiple of 16.
    m_var = m_mean + aligned / sizeof(float);
    // Padding up to the aligned end is read by the four-wide loop: keep it finite.
    std::memset(m_mean, 0, 2 * aligned);
    std::memset(m_work, 0, aligned);
    // Overwrites the zeros of the memset, padding included: GetProb divides by the padding too,
    // and 0 / 0 there would be NaN.
    for (size_t i = 0; i < aligned / sizeof(float); ++i) m_var[i] = 1.0f;
    m_weight = static_cast<float*>(std::calloc(static_cast<size_t>(mix), sizeof(float)));
    if (m_weight == nullptr) {
        HSEG_LOG(3, "GausDist::Init failed,malloc for GausDist mix weight failed");
        Release();
        return false;
    }
    m_lognorm = static_cast<float*>(std::calloc(static_cast<size_t>(mix), sizeof(float)));
    if (m_lognorm == nullptr) {
        HSEG_LOG(3, "GausDist::Init failed,malloc for GausDist mix det param failed");
        Release();
        return false;
    }
    // The sizes are set last, so after a failed allocation they stay 0 and the object counts as
    // empty.
    m_dim = dim;
    m_mix = mix;
    return true;
}

// Takes over the normalisers with the values, so a prepared source needs no new PrepareGausParam
// here. m_work is left out because GetProb rewrites it for each frame. An empty source is refused
// before this mixture is touched.
bool GausDist::CopyFrom(const GausDist& other) {
    if (other.m_dim < 1 || other.m_mix < 1) return false;
    if (&other == this) return true;
    if (!Init(other.m_dim, other.m_mix)) return false;
    const size_t count = static_cast<size_t>(m_mix) * m_dim;
    std::memcpy(m_mean, other.m_mean, count * sizeof(float));
    std::memcpy(m_var, other.m_var, count * sizeof(float));
    std::memcpy(m_weight, other.m_weight, m_mix * sizeof(float));
    std::memcpy(m_lognorm, other.m_lognorm, m_mix * sizeof(float));
    return true;
}

// A weight of 0 passes but a variance of 0 does not, since GetProb divides by it and
// PrepareGausParam takes its logarithm. Whether the weights sum to 1 is not checked.
bool GausDist::Valid() const {
    if (m_mix < 1 || m_dim < 1) return false;
    const size_t count = static_cast<size_t>(m_mix) * m_dim;
    for (size_t i = 0; i < count; ++i)
        if (!std::isfinite(m_mean[i]) || !std::isfinite(m_var[i]) || !(m_var[i] > 0)) return false;
    for (int32_t m = 0; m < m_mix; ++m)
        if (!std::isfinite(m_weight[m]) || m_weight[m] < 0) return false;
    return true;
}

namespace {
const char kInvalidValues[] = "GausDist::ReadFile failed ,variance not positive or value not finite";
}

// Has to run again after a weight or variance changes through SetWeight or GetVar, or GetProb
// scores with the old constant. The means do not enter it. With one dimension, variance 1 and
// weight 1 the result is -ln(2 pi) / 2, about -0.919.
void GausDist::PrepareGausParam() {
    for (int32_t m = 0; m < m_mix; ++m) {
        // ln(w) - (dim ln(2 pi) + sum ln var) / 2, the product taken in the log domain
        // so that it cannot overflow for large dimensions.
        double log_det = m_dim * std::log(LogMath::TPI);
        const float* var = GetVar(m);
        for (int32_t d = 0; d < m_dim; ++d) log_det += LogMath::Log(static_cast<double>(var[d]));
        m_lognorm[m] = static_cast<float>(LogMath::Log(static_cast<double>(m_weight[m])) - log_det / 2);
    }
}

// Works in two passes: the first fills m_work with the scaled squared distances of all mixtures,
// the second sums them per mixture and adds the mixtures up in the log domain.
float GausDist::GetProb(const float* x) {
    const size_t count = static_cast<size_t>(m_mix) * m_dim;
    // The steps of four run straight across mixture boundaries, which works because `x` repeats
    // the frame in the same layout as the means. With 39 values the last step starts at 36 and
    // also touches index 39, which is padding and is not summed below.
    for (size_t i = 0; i < count; i += 4) {
        const __m128 d = _mm_sub_ps(_mm_load_ps(x + i), _mm_load_ps(m_mean + i));
        _mm_store_ps(m_work + i, _mm_div_ps(_mm_mul_ps(d, d), _mm_load_ps(m_var + i)));
    }
    // The log of zero is the starting value of the sum, to which LogAdd adds one mixture after
    // another.
    float acc = static_cast<float>(LogMath::LOGZERO);
    for (int32_t m = 0; m < m_mix; ++m) {
        const float* w = m_work + static_cast<size_t>(m) * m_dim;
        float s = 0;
        for (int32_t d = 0; d < m_dim; ++d) s += w[d];
        // With one dimension, mean 0, variance 1, weight 1 and x = 2, s is 4 and the term is
        // -0.919 - 2 = -2.919.
        const float term = static_cast<float>(static_cast<double>(m_lognorm[m]) - s / 2.0);
        acc = LogMath::LogAdd(acc, term);
    }
    return acc < LogMath::LOGZERO ? static_cast<float>(LogMath::LOGZERO) : acc;
}

// Reads the fields in the order in which WriteFileBin stores them. A failure after Init returns
// with the sizes set and the values only partly read, so the mixture must not be scored then.
bool GausDist::ReadFileBin(FILE* file, int64_t remaining) {
    int32_t dim = 0, mix = 0;
    if (std::fread(&dim, 4, 1, file) != 1 || dim < 1 || dim > kMaxDim) {
        HSEG_LOG(3, "HmmVad Read model file failed,read GausDist feature dim failed");
        return false;
    }
    // This bound is wider than kMaxMix: a count from 1001 to 10000 passes here and is refused by
    // Init.
    if (std::fread(&mix, 4, 1, file) != 1 || mix < 1 || mix > 10000) {
        HSEG_LOG(3, "HmmVad Read model file failed,read GausDist mix_num failed");
        return false;
    }
    // The size test below takes off the 8 header bytes already read and asks for 8 bytes per
    // value, a float of mean and one of variance. Two mixtures of 39 dimensions give 78 values, so
    // `remaining` must be at least 632.
    const int64_t count = int64_t{mix} * dim;
    // A record longer than the rest of the file is truncated: refuse it before sizing
    // storage for it.
    if (remaining - 8 < count * 8) {
        HSEG_LOG(3, "HmmVad Read model file failed,read GausDist mean and var failed");
        return false;
    }
    if (!Init(dim, mix)) return false;
    if (std::fread(m_mean, 4, count, file) != static_cast<size_t>(count) ||
        std::fread(m_var, 4, count, file) != static_cast<size_t>(count)) {
        HSEG_LOG(3, "HmmVad Read model file failed,read GausDist mean and var failed");
        return false;
    }
    // The weights are not part of the size test above, so a file that ends within them is caught
    // by this short read.
    if (std::fread(m_weight, 4, mix, file) != static_cast<size_t>(mix)) {
        HSEG_LOG(3, "HmmVad Read model file failed,read for GausDist mix weight failed");
        return false;
    }
    if (!Valid()) {
        HSEG_LOG(3, "%s", kInvalidValues);
        return false;
    }
    PrepareGausParam();
    return true;
}

// Refuses an empty mixture, whose zero sizes ReadFileBin would not accept either.
bool GausDist::WriteFileBin(FILE* file) const {
    if (m_mix < 1 || m_dim < 1 || m_mean == nullptr || m_weight == nullptr) return false;
    const size_t count = static_cast<size_t>(m_mix) * m_dim;
    return std::fwrite(&m_dim, 4, 1, file) == 1 && std::fwrite(&m_mix, 4, 1, file) == 1 &&
           std::fwrite(m_mean, 4, count, file) == count && std::fwrite(m_var, 4, count, file) == count &&
           std::fwrite(m_weight, 4, m_mix, file) == static_cast<size_t>(m_mix);
}

// Consumes tokens until as many variance vectors as mixtures have been read, then validates,
// prepares and returns. What follows the last variance, such as a <GCONST>, stays in the stream
// for the caller. Without <NUMMIXES> and <MIXTURE> the definition is a single mixture of weight 1.
bool GausDist::ReadFileTxt(ftoken_stream& in, const HmmModelSet* set, std::string* shared_name) {
    int32_t mix_num = 1;
    int32_t current = 1;
    float pending_weight = 1.0f;
    int32_t variances_read = 0;
    bool ready = false;  // storage sized by the first "<MEAN>"
    for (const char* token = in.next(); token != nullptr; token = in.next()) {
        const std::string tag = token;
        if (tag == "~s") {
            const char* name = in.next();
            if (shared_name != nullptr) {
                if (name == nullptr) return false;
                *shared_name = name;
                return true;
            }
            // Without a name, a set or a matching state the reference fails. Otherwise this
            // mixture gets values of its own, independent of the shared state.
            const GausDist* shared = name != nullptr && set != nullptr ? set->GetSharedStateGausDist(name) : nullptr;
            return shared != nullptr && CopyFrom(*shared);
        }
        if (tag == "<NUMMIXES>") {
            double m = 0;
            // Once the first <MEAN> has sized the storage, a repeated count must match it, because
            // later indices are checked against mix_num and then used on that storage.
            if (!read_number(in, m) || m < 1 || m > kMaxMix || (ready && static_cast<int32_t>(m) != m_mix)) {
                HSEG_LOG(3, "GausDist::ReadFile failed ,invalid <NUMMIXES>");
                return false;
            }
            mix_num = static_cast<int32_t>(m);
        } else if (tag == "<MIXTURE>") {
            double index = 0, weight = 0;
            if (!read_number(in, index) || !read_number(in, weight) || index < 1 || index > mix_num ||
                index != std::floor(index)) {
                HSEG_LOG(3, "GausDist::ReadFile failed ,invalid <MIXTURE> index");
                return false;
            }
            current = static_cast<int32_t>(index);
            if (current == 1) {
                // The weight array does not exist until the first <MEAN> gives the dimension, so
                // this weight waits in pending_weight.
                pending_weight = static_cast<float>(weight);
            } else if (!ready) {
                // Later mixtures need the storage that the first "<MEAN>" sizes.
                HSEG_LOG(3, "GausDist::ReadFile failed ,<MIXTURE> %d before the first <MEAN>", current);
                return false;
            } else {
                m_weight[current - 1] = static_cast<float>(weight);
            }
        } else if (tag == "<MEAN>") {
            double d = 0;
            if (!read_number(in, d)) {
                HSEG_LOG(3, "GausDist::ReadFile failed , Read means num smaller than dim");
                return false;
            }
            if (current == 1 && !ready) {
                // Out-of-range values are mapped to 0 or kMaxDim + 1, both of which Init refuses.
                // A value such as 1e12 thus becomes 10001 and is never cast to an int32_t that
                // cannot hold it.
                const int32_t dim = d < 1 ? 0 : d > kMaxDim ? kMaxDim + 1 : static_cast<int32_t>(d);
                if (!Init(dim, mix_num)) return false;
                m_weight[0] = pending_weight;
                ready = true;
            } else if (!ready) {
                HSEG_LOG(3, "GausDist::ReadFile failed ,<MEAN> of mixture %d before the first", current);
                return false;
            }
            // For later mixtures the number after the tag is only consumed; how many values are
            // read depends on m_dim.
            if (!read_floats(in, GetMean(current - 1), m_dim)) {
                HSEG_LOG(3, "GausDist::ReadFile failed , Read means num smaller than dim");
                return false;
            }
        } else if (tag == "<VARIANCE>") {
            double d = 0;
            if (!ready) {
                HSEG_LOG(3, "GausDist::ReadFile failed ,<VARIANCE> before <MEAN>");
                return false;
            }
            if (!read_number(in, d) || !read_floats(in, GetVar(current - 1), m_dim)) {
                HSEG_LOG(3, "GausDist::ReadFile failed , Read varance num smaller than dim");
                return false;
            }
            // m_mix is the count that Init was given at the first <MEAN>.
            if (++variances_read == m_mix) {
                if (!Valid()) {
                    HSEG_LOG(3, "%s", kInvalidValues);
                    return false;
                }
                PrepareGausParam();
                return true;
            }
        } else if (tag == "<GCONST>") {
            // The stored constant is skipped with the rest of its line, since PrepareGausParam
            // computes it from the weight and variances.
            in.next_line();
        } else {
            HSEG_LOG(3, "GausDist::ReadFile failed ,Unknow Token Indicator: %s ", token);
            return false;
        }
    }
    // The stream ended before the last variance vector was complete.
    return false;
}

// Leaves out <NUMMIXES> and <MIXTURE> for a single mixture, and ReadFileTxt then falls back on its
// defaults of one mixture and weight 1.
bool GausDist::WriteFileTxt(FILE* file) const {
    if (m_mix < 1 || m_dim < 1 || m_mean == nullptr || m_weight == nullptr) return false;
    if (m_mix > 1) std::fprintf(file, "<NUMMIXES> %d \n", m_mix);
    for (int32_t m = 0; m < m_mix; ++m) {
        if (m_mix > 1) std::fprintf(file, "<MIXTURE> %d %s \n", m + 1, format_scientific(m_weight[m]).c_str());
        std::fprintf(file, "<MEAN> %d \n", m_dim);
        for (int32_t d = 0; d < m_dim; ++d) std::fprintf(file, "%s ", format_scientific(GetMean(m)[d]).c_str());
        std::fprintf(file, "\n<VARIANCE> %d \n", m_dim);
        for (int32_t d = 0; d < m_dim; ++d) std::fprintf(file, "%s ", format_scientific(GetVar(m)[d]).c_str());
        std::fprintf(file, "\n");
    }
    // The stream's error flag stays set once a write has failed, so one check at the end covers
    // all the prints above.
    return !std::ferror(file);
}

#pragma once

// One emitting state of the aligner's HMMs: a diagonal-covariance Gaussian mixture.

#include <cstdint>
#include <cstdio>
#include <string>

namespace base_tools::str_util {
class ftoken_stream;
}

class HmmModelSet;

class GausDist {
public:
    static constexpr int32_t kMaxDim = 10000;
    static constexpr int32_t kMaxMix = 1000;

    GausDist() = default;
    ~GausDist();
    GausDist(const GausDist&) = delete;
    GausDist& operator=(const GausDist&) = delete;

    /// Sizes the mixture (1..kMaxMix mixtures of 1..kMaxDim dimensions); keeps the
    /// storage when the sizes do not change. Values start at mean 0, variance 1,
    /// weight 0. Failure: logged, false.
    bool Init(int32_t dim, int32_t mix);
    /// Frees the storage and zeroes the sizes.
    void Release();
    /// Becomes a copy of `other` (which must have at least one mixture and dimension).
    bool CopyFrom(const GausDist& other);

    /// Binary record: dim, mixtures, means, variances, weights. `remaining` is the byte
    /// count left in the file, so a record can never ask for more than the file holds.
    bool ReadFileBin(FILE* file, int64_t remaining);
    bool WriteFileBin(FILE* file) const;
    /// Text mixture definition; `set` resolves "~s" references (may be null) into a copy.
    /// With `shared_name`, a "~s" reference is not copied: its macro name is stored there
    /// for the caller to share the state, and this mixture stays empty.
    bool ReadFileTxt(base_tools::str_util::ftoken_stream& in, const HmmModelSet* set,
                     std::string* shared_name = nullptr);
    bool WriteFileTxt(FILE* file) const;

    /// True when every mean is finite, every variance finite and positive and every
    /// weight finite and not negative (the readers refuse other mixtures).
    bool Valid() const;
    /// Log normaliser per mixture: ln(weight / sqrt((2 pi)^dim prod var)).
    void PrepareGausParam();
    /// Log likelihood (natural log, floored at -1e10) of a frame. `x` holds the frame
    /// repeated once per mixture, back to back, 16-byte aligned and readable up to the
    /// next multiple of four floats. Writes the work vector: one thread at a time.
    float GetProb(const float* x);

    int32_t GetDim() const { return m_dim; }
    int32_t GetMixNum() const { return m_mix; }
    float* GetMean(int32_t mix) { return m_mean + static_cast<size_t>(mix) * m_dim; }
    float* GetVar(int32_t mix) { return m_var + static_cast<size_t>(mix) * m_dim; }
    const float* GetMean(int32_t mix) const { return m_mean + static_cast<size_t>(mix) * m_dim; }
    const float* GetVar(int32_t mix) const { return m_var + static_cast<size_t>(mix) * m_dim; }
    float GetWeight(int32_t mix) const { return m_weight[mix]; }
    void SetWeight(int32_t mix, float w) { m_weight[mix] = w; }
    float GetLogNorm(int32_t mix) const { return m_lognorm[mix]; }

private:
    int32_t m_dim = 0;
    int32_t m_mix = 0;
    float* m_mean = nullptr;     ///< mixture-major; one aligned block with the variances
    float* m_var = nullptr;      ///< inside the block of m_mean, at the aligned offset
    float* m_weight = nullptr;
    float* m_lognorm = nullptr;  ///< per mixture, from PrepareGausParam
    float* m_work = nullptr;     ///< (x - mean)^2 / var of the last frame, aligned
};

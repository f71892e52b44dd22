#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <limits>
#include <algorithm>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/big_block.h"

namespace DX_SR {

/// A Gaussian-mixture HMM set with tied parameters: shared mean and variance vectors,
/// mixtures combining them into components, GMMs weighting a mixture's components,
/// transition matrices and HMMs. This is the record the model factory keeps for a
/// model of type "gmm" (its `_if_config`); it is loaded once, read-only afterwards and
/// shared by every HTKFlatModels built on it.
///
/// The "JMBI" file: little-endian int32 and float32 fields without gaps; a header of
/// the tag and seven counts (vecSize, nMeanVecs, nVarVecs, nMixtures, nGMMs,
/// nTransMats, nHMMs), the records in that order ("JMMN", "JMVR", "JMMX", "JMGM",
/// "JMTM", "JMHM", each with a name length and name), then the hybridMode byte and,
/// for hybrid sets, one log prior per HMM.
///
/// Record names are kept as the file holds them (L bytes, normally the text and its
/// terminating zero; builders store the text plus that zero); the writer writes them
/// back unchanged and look-ups compare them as zero-terminated text.
///
/// A loaded or finished set is well formed: every index lies in its array, GMM g uses
/// mixture g with as many weights as the mixture has components, every variance is
/// positive with a finite inverse, every HMM has as many states as its transition matrix (at most 32767) and
/// every successor is a state of its matrix; all dense transition matrices together hold
/// at most 2^24 entries (a damaged state count cannot blow up memory).
class GmmModelSet {
public:
    static constexpr float kLogZero = std::numeric_limits<float>::lowest();

    // Mean and variance values live in the set's own large blocks (tens of thousands
    // of small vectors each in an allocation of its own cost more to load than to read);
    // they stay where they are for the set's life, moves included.
    struct MeanVec {
        std::string name;
        std::span<const float> means;  // vecSize values
    };
    struct VarVec {
        std::string name;
        std::span<const float> vars;               // vecSize variances, all > 0
        std::span<const float> minusHalfOverVars;  // -0.5 / vars[d]
        float sumLogVarPlusNObsLog2Pi = 0;     // log normaliser of the Gaussian
    };
    struct Mixture {
        std::string name;
        std::vector<int32_t> meanVecInds;  // per component
        std::vector<int32_t> varVecInds;   // per component
        int32_t nComps() const { return static_cast<int32_t>(meanVecInds.size()); }
    };
    struct GMM {
        std::string name;
        int32_t mixtureInd = 0;
        std::vector<float> compWeights;
        std::vector<float> logCompWeights;  // natural log; kLogZero for weight 0
    };
    struct TransMatrix {
        std::string name;
        int32_t nStates = 0;
        std::vector<int32_t> nSucs;                  // successors per state
        std::vector<std::vector<int32_t>> sucs;      // ascending successor states per state
        std::vector<std::vector<float>> probs;       // per successor
        std::vector<std::vector<float>> logProbs;    // per successor, natural log
        // Built by finish():
        std::vector<float> dense;                    // nStates x nStates log probabilities
        std::vector<const float*> trP;               // row pointers into dense
        std::vector<std::pair<int16_t, int16_t>> startEnd;  // per destination state s >= 1:
                                                            // [first, last + 1) of its sources
    };
    struct HMM {
        std::string name;
        int32_t nStates = 0;           // entry and exit included
        std::vector<int32_t> gmmInds;  // per state; -1 allowed for entry and exit
        int32_t transMatrixInd = 0;
        float teeLogProb = kLogZero;   // entry-to-exit log probability (built by finish())
    };

    GmmModelSet() = default;
    GmmModelSet(const GmmModelSet&) = delete;
    GmmModelSet& operator=(const GmmModelSet&) = delete;
    GmmModelSet(GmmModelSet&&) = default;
    GmmModelSet& operator=(GmmModelSet&&) = default;

    /// Reads a "JMBI" file. Returns 0, or -1 after writing the reason to standard error
    /// (also kept in last_error()); on failure the set is left empty.
    int read_binary(const std::string& path);
    /// As read_binary, from bytes in memory.
    int read_buffer(const void* data, size_t size);
    /// Writes the set as a "JMBI" file. Returns 0, or -1 when the stream fails.
    int write_binary(std::ostream& out) const;
    int write_binary(const std::string& path) const;

    // Builders (for tools and tests). Each returns the new record's index or -1 after
    // an error message; call finish() once the set is complete.
    void set_vec_size(int32_t n) { vecSize_ = n; }
    int addMeanVec(const std::string& name, std::span<const float> means);
    int addMeanVec(const std::string& name, const std::vector<float>& means) {
        return addMeanVec(name, std::span<const float>(means));
    }
    /// Variances below `floor` are raised to it; a variance that stays <= 0 or whose
    /// inverse overflows is an error.
    int addVarVec(const std::string& name, std::span<const float> vars, float floor = 0.0f);
    int addVarVec(const std::string& name, const std::vector<float>& vars, float floor = 0.0f) {
        return addVarVec(name, std::span<const float>(vars), floor);
    }
    int addMixture(const std::string& name, const std::vector<int32_t>& meanVecInds,
                   const std::vector<int32_t>& varVecInds);
    /// Log weights are the natural logs of `weights` (kLogZero for 0).
    int addGMM(const std::string& name, int32_t mixtureInd, const std::vector<float>& weights);
    /// `probs`: nStates x nStates row-major; entries > 0 become successors.
    int addTransMatrix(const std::string& name, int32_t nStates, const std::vector<float>& probs);
    int addHMM(const std::string& name, const std::vector<int32_t>& gmmInds, int32_t transMatrixInd);
    void set_hybrid(bool hybrid, std::vector<float> logPriors);

    /// Checks the set and builds the tee probabilities, dense matrices and start-end
    /// indexes. Returns 0, or -1 after an error message.
    int finish();

    bool loaded() const { return loaded_; }
    const std::string& last_error() const { return last_error_; }

    /// Confidence switch that each model copies into its conf type (0 after construction).
    int32_t confidence_switch() const { return confidence_; }
    void set_confidence_switch(int32_t value) { confidence_ = value; }
    /// With quiet set, a failing read keeps its reason in last_error() only (for a read
    /// ahead whose failure a later read reports).
    void set_quiet(bool quiet) { quiet_ = quiet; }

    int32_t vecSize() const { return vecSize_; }
    const std::vector<MeanVec>& meanVecs() const { return meanVecs_; }
    const std::vector<VarVec>& varVecs() const { return varVecs_; }
    const std::vector<Mixture>& mixtures() const { return mixtures_; }
    const std::vector<GMM>& gmms() const { return gmms_; }
    const std::vector<TransMatrix>& transMats() const { return transMats_; }
    const std::vector<HMM>& hmms() const { return hmms_; }
    bool hybridMode() const { return hybridMode_; }
    const std::vector<float>& logPriors() const { return logPriors_; }

    /// Index of the first record with that name (compared as text, up to the stored
    /// name's first zero byte; records without a name are skipped), or -1.
    int getHMM(const std::string& name) const;

    /// A stored name as text: its bytes before the first zero byte.
    static std::string_view name_text(const std::string& stored) {
        return std::string_view(stored.data(), std::min(stored.size(), stored.find('\0')));
    }

private:
    class Reader;

    // Blocks of floats handed out in runs that never move; a moved-from store is empty.
    class FloatStore {
    public:
        FloatStore() = default;
        FloatStore(FloatStore&& other) noexcept { *this = std::move(other); }
        FloatStore& operator=(FloatStore&& other) noexcept;
        /// Makes one block hold the next `count` floats taken (a reader that knows its sizes).
        void reserve(size_t count);
        /// A run of n floats, zero-filled; throws std::bad_alloc when no memory.
        float* take(size_t n);
        void clear();

    private:
        std::vector<base_tools::big_array<float>> blocks_;
        float* top_ = nullptr;  // next free float of the last block
        size_t left_ = 0;       // floats free behind top_
    };

    /// Fills the set from the reader's image; 0, or -1 (set left empty) after a message.
    int parse(Reader& reader);
    void clear();
    int createTrPandSEIndex();
    int fail(const char* file, int line, const std::string& message);

    int32_t confidence_ = 0;
    int32_t vecSize_ = 0;
    FloatStore floats_;  // values of meanVecs_ and varVecs_
    std::vector<MeanVec> meanVecs_;
    std::vector<VarVec> varVecs_;
    std::vector<Mixture> mixtures_;
    std::vector<GMM> gmms_;
    std::vector<TransMatrix> transMats_;
    std::vector<HMM> hmms_;
    bool hybridMode_ = false;
    std::vector<float> logPriors_;  // one per HMM when hybrid
    bool loaded_ = false;           // true once finish() succeeded
    std::string last_error_;
    bool quiet_ = false;  // failures not written to standard error
};

}  // namespace DX_SR

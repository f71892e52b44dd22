#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "recognizer/acoustic/gmm_model_set.h"
#include "recognizer/acoustic/i_models.h"

namespace DX_SR {

/// Topology of a Gaussian-mixture HMM set and a frame-by-frame GMM scorer over it.
/// The set (GmmModelSet) is shared and read-only; it must outlive this object.
/// Abstract: the scoring interface of IModels is left to HTKFlatModels.
class HTKModels : public IModels {
public:
    HTKModels() = default;

    int32_t getNumHMMs() override { return nHMMs; }
    int32_t getInputVecSize() override { return vecSize; }
    int32_t get_frame_window_size() override { return 1; }
    int32_t get_frame_jump_size() override { return 1; }
    bool get_is_jump_wfst() override { return false; }
    /// 0 for an HMM number outside the set.
    int32_t getNumStates(int hmm) override;
    /// The lowest float for an HMM number outside the set or without a tee transition.
    float getTeeLogProb(int hmm) override;
    /// Dense rows (impossible moves hold the lowest float); null outside the set.
    const float* const* getTransMat(int hmm) override;

    /// Start-end source ranges of the HMM's transition matrix, indexed by destination
    /// state 1 ... nStates - 1: sources j with a move j -> s lie in [first, second).
    const std::pair<int16_t, int16_t>* getStartEndIndex(int hmm) const;

    // Frame-by-frame scorer (a second path; the decodable uses HTKFlatModels' blocks).
    /// Makes `input[0]` (vecSize floats, caller-owned until the next call) the current
    /// frame. Frames must follow each other (frame 0 or current + 1). Returns 0 or -1.
    int newFrame(int frame, const float* const* input, int nFrame);
    /// Log likelihood of the GMM of `state` of `hmm` for the current frame (hybrid
    /// sets: the input value of the HMM less its log prior). The lowest float, after a
    /// message on standard error, for a state, HMM, GMM or mixture outside the set or
    /// when no frame is current.
    float calcOutput(int hmm, int state);
    float calcOutput(int gmm);
    float calcGMMOutput(int gmm);
    float calcMixtureOutput(int mixture, const float* logWeights);

    /// Index of the first record with that name, or -1.
    int getGMM(const std::string& name) const;
    int getMixture(const std::string& name) const;
    int getTransMatrix(const std::string& name) const;

protected:
    /// Shares the set's records; resets the frame-by-frame scorer.
    void attach(const GmmModelSet& set);
    /// The frame-by-frame scorer's caches for the attached set, none computed.
    void make_frame_caches();

    const GmmModelSet* set_ = nullptr;  // shared, read-only
    int32_t vecSize = 0;                // feature values per frame
    int32_t nHMMs = 0;
    int32_t nGMMs = 0;
    int32_t nMixtures = 0;
    bool hybridMode = false;

private:
    int32_t current_frame_ = -1;                  // frame of the frame-by-frame scorer
    const float* input_ = nullptr;                // its features
    std::vector<float> gmm_cache_;                // per GMM; lowest float = not computed
    std::vector<std::vector<float>> comp_cache_;  // per mixture: component log densities
    std::vector<char> comp_cached_;               // per mixture: comp_cache_ valid
    bool frame_caches_made_ = false;              // the three caches above fit the set
};

}  // namespace DX_SR

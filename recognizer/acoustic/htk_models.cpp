/*
 * Answers topology queries about an attached model set and scores its Gaussian mixtures one frame
 * at a time. attach must come first, then newFrame for each frame, then the calc methods, which
 * work on the frame newFrame stored. A state score passes from HMM and state to a GMM, then to its
 * mixture. Results are kept at two levels, per GMM and per component, until the next frame, so
 * states sharing a GMM or mixture cost little extra.
 */
#include "recognizer/acoustic/htk_models.h"

#include <cstdio>

#include "recognizer/frame/torch.h"

namespace DX_SR {

void HTKModels::attach(const GmmModelSet& set) {
    set_ = &set;
    vecSize = set.vecSize();
    nHMMs = static_cast<int32_t>(set.hmms().size());
    nGMMs = static_cast<int32_t>(set.gmms().size());
    nMixtures = static_cast<int32_t>(set.mixtures().size());
    hybridMode = set.hybridMode();
    // With -1 here, newFrame refuses a first frame of 1 or more, so a sequence starts at 0.
    current_frame_ = -1;
    // A null input makes the calc methods return before they index the caches emptied below.
    input_ = nullptr;
    // The frame-by-frame scorer's caches are made at its first frame: most models
    // score through the flat blocks and never use them.
    gmm_cache_.clear();
    comp_cache_.clear();
    comp_cached_.clear();
    frame_caches_made_ = false;
}

void HTKModels::make_frame_caches() {
    gmm_cache_.assign(nGMMs, GmmModelSet::kLogZero);
    comp_cache_.assign(nMixtures, {});
    for (int32_t m = 0; m < nMixtures; ++m) comp_cache_[m].assign(set_->mixtures()[m].nComps(), GmmModelSet::kLogZero);
    comp_cached_.assign(nMixtures, 0);
    frame_caches_made_ = true;
}

int32_t HTKModels::getNumStates(int hmm) {
    if (hmm < 0 || hmm >= nHMMs) return 0;
    return set_->hmms()[hmm].nStates;
}

float HTKModels::getTeeLogProb(int hmm) {
    if (hmm < 0 || hmm >= nHMMs) return GmmModelSet::kLogZero;
    return set_->hmms()[hmm].teeLogProb;
}

const float* const* HTKModels::getTransMat(int hmm) {
    if (hmm < 0 || hmm >= nHMMs) return nullptr;
    return set_->transMats()[set_->hmms()[hmm].transMatrixInd].trP.data();
}

const std::pair<int16_t, int16_t>* HTKModels::getStartEndIndex(int hmm) const {
    if (hmm < 0 || hmm >= nHMMs) return nullptr;
    return set_->transMats()[set_->hmms()[hmm].transMatrixInd].startEnd.data();
}

int HTKModels::newFrame(int frame, const float* const* input, int nFrame) {
    if (nFrame <= 0 || input == nullptr || input[0] == nullptr || set_ == nullptr) {
        Torch::error("HTKModels::newFrame - no input");
        return -1;
    }
    // After frame 7, frame 8 passes while 7 and 9 are refused; frame 0 passes at any point and
    // restarts the sequence.
    if (frame > 0 && frame != current_frame_ + 1) {
        Torch::error("HTKModels::newFrame - invalid frame");
        return -1;
    }
    if (!frame_caches_made_) {
        make_frame_caches();
    } else if (!hybridMode && current_frame_ >= 0) {
        // Clearing the flags is enough: the old component values stay in place but are overwritten
        // before they are read again. Skipping either fill would return the previous frame's
        // scores.
        std::fill(comp_cached_.begin(), comp_cached_.end(), 0);
        std::fill(gmm_cache_.begin(), gmm_cache_.end(), GmmModelSet::kLogZero);
    }
    current_frame_ = frame;
    input_ = input[0];
    return 0;
}

float HTKModels::calcOutput(int hmm, int state) {
    // In hybrid mode the state is ignored and the HMM number selects the network output.
    if (hybridMode) return calcOutput(hmm);
    if (hmm < 0 || hmm >= nHMMs || state < 0 || state >= set_->hmms()[hmm].nStates) {
        std::fprintf(stderr, "%s:%d:HTKModels::calcOutput - no state %d of HMM %d\n", __FILE_NAME__, __LINE__, state,
                     hmm);
        return GmmModelSet::kLogZero;
    }
    return calcGMMOutput(set_->hmms()[hmm].gmmInds[state]);
}

float HTKModels::calcOutput(int gmm) {
    if (!hybridMode) return calcGMMOutput(gmm);
    // Hybrid: the input holds one network output per HMM.
    if (gmm < 0 || gmm >= nHMMs || input_ == nullptr || static_cast<size_t>(gmm) >= set_->logPriors().size()) {
        std::fprintf(stderr, "%s:%d:HTKModels::calcOutput - no output %d\n", __FILE_NAME__, __LINE__, gmm);
        return GmmModelSet::kLogZero;
    }
    // Subtracting logs divides by the prior, so the result may exceed 0: an input of -1 with a log
    // prior of -3 gives 2.
    return input_[gmm] - set_->logPriors()[gmm];
}

float HTKModels::calcGMMOutput(int gmm) {
    if (gmm < 0 || gmm >= nGMMs || input_ == nullptr) return GmmModelSet::kLogZero;
    float& entry = gmm_cache_[gmm];
    // The lowest float doubles as the "not computed" mark, so a GMM that really scores that low is
    // evaluated again on each call, though from cached components.
    if (entry <= GmmModelSet::kLogZero) {
        const GmmModelSet::GMM& g = set_->gmms()[gmm];
        entry = calcMixtureOutput(g.mixtureInd, g.logCompWeights.data());
    }
    return entry;
}

// Component densities are cached without weights, so GMMs that share a mixture reuse them with
// their own weights. logWeights must hold one value per component; its length is not checked.
float HTKModels::calcMixtureOutput(int mixture, const float* logWeights) {
    if (mixture < 0 || mixture >= nMixtures || logWeights == nullptr || input_ == nullptr) {
        std::fprintf(stderr, "%s:%d:HTKModels::calcMixtureOutput - no mixture %d or no frame\n", __FILE_NAME__,
                     __LINE__, mixture);
        return GmmModelSet::kLogZero;
    }
    const GmmModelSet::Mixture& mx = set_->mixtures()[mixture];
    std::vector<float>& cache = comp_cache_[mixture];
    if (!comp_cached_[mixture]) {
        for (int c = 0; c < mx.nComps(); ++c) {
            const GmmModelSet::MeanVec& mv = set_->meanVecs()[mx.meanVecInds[c]];
            const GmmModelSet::VarVec& vv = set_->varVecs()[mx.varVecInds[c]];
            float sum = vv.sumLogVarPlusNObsLog2Pi;
            for (int d = 0; d < vecSize; ++d) {
                const float diff = input_[d] - mv.means[d];
                // With a factor of -0.5, a difference of 2 adds -2 to the log density.
                sum += diff * diff * vv.minusHalfOverVars[d];
            }
            cache[c] = sum;
        }
        comp_cached_[mixture] = 1;
    }
    float acc = GmmModelSet::kLogZero;
    // Sums the weighted densities in the log domain: two components at -1 each give about -0.31. A
    // mixture without components stays at log zero.
    for (int c = 0; c < mx.nComps(); ++c) acc = Torch::logAdd(acc, cache[c] + logWeights[c]);
    return acc;
}

namespace {
template <class Records>
int find_name(const Records& records, const std::string& name) {
    // Scans from the front, so the lowest index wins among duplicate names and the cost grows with
    // the number of records.
    for (size_t i = 0; i < records.size(); ++i)
        if (!records[i].name.empty() && GmmModelSet::name_text(records[i].name) == name) return static_cast<int>(i);
    return -1;
}
}  // namespace

int HTKModels::getGMM(const std::string& name) const { return set_ ? find_name(set_->gmms(), name) : -1; }
int HTKModels::getMixture(const std::string& name) const { return set_ ? find_name(set_->mixtures(), name) : -1; }
int HTKModels::getTransMatrix(const std::string& name) const {
    return set_ ? find_name(set_->transMats(), name) : -1;
}

}  // namespace DX_SR

#include "recognizer/acoustic/htk_flat_models.h"

#include <algorithm>
#include <cstdio>
#include <new>

#include "recognizer/frame/torch.h"

namespace DX_SR {

namespace {
// Every component gets its own copy of its mean and inverse-variance vectors, so
// components that share vectors cost more memory than file bytes. Flat arrays past
// this many floats (1 GiB) are refused rather than attempted; real continuous
// models need a small fraction of it.
constexpr uint64_t kMaxFlatFloats = uint64_t{1} << 28;
}  // namespace

int HTKFlatModels::init(const GmmModelSet& set) {
    if (!set.loaded()) {
        Torch::error("HTKFlatModels::init - model set not loaded");
        return -1;
    }
    if (set.hybridMode()) {
        // This scorer only evaluates Gaussians; a hybrid set would be scored wrongly.
        Torch::error("HTKFlatModels::init - hybrid model sets are not supported");
        return -1;
    }
    init_from_config(set);

    // Mixtures lie one after another, each taking exactly its own component count,
    // so memory follows the components the file declares.
    uint64_t slots = 0;
    for (const auto& m : set.mixtures()) slots += static_cast<uint64_t>(m.nComps());
    const uint64_t n = static_cast<uint64_t>(vecSize);
    if (slots > kMaxFlatFloats || slots * (1 + 2 * n) > kMaxFlatFloats) {
        Torch::error("fail to allocate memory for HTKFlatModels");
        return -1;
    }
    const uint64_t total = slots * (1 + 2 * n);
    try {
        block_.reset(new float[std::max<uint64_t>(total, 1)]);
        table_.assign(nMixtures, TableEntry{0, 0});
    } catch (const std::bad_alloc&) {
        Torch::error("fail to allocate memory for HTKFlatModels");
        return -1;
    }
    flat_vec_size_ = vecSize;
    comp_slots_ = static_cast<int32_t>(slots);
    block_size_ = 0;
    normalisers_ = block_.get();
    means_ = normalisers_ + slots;
    inv_vars_ = means_ + slots * n;

    int32_t first = 0;
    for (int32_t m = 0; m < nMixtures; ++m) {
        const auto& mx = set.mixtures()[m];
        table_[m] = TableEntry{mx.nComps(), first};
        for (int32_t c = 0; c < mx.nComps(); ++c) {
            const size_t slot = static_cast<size_t>(first) + c;
            const auto& mv = set.meanVecs()[mx.meanVecInds[c]];
            const auto& vv = set.varVecs()[mx.varVecInds[c]];
            std::copy(mv.means.begin(), mv.means.end(), means_ + slot * n);
            for (int32_t d = 0; d < vecSize; ++d) inv_vars_[slot * n + d] = 1.0f / vv.vars[d];
            normalisers_[slot] = vv.sumLogVarPlusNObsLog2Pi;
        }
        first += mx.nComps();
    }
    // GMM g uses mixture g (checked when the set was loaded).
    for (int32_t g = 0; g < nGMMs; ++g) {
        const auto& gm = set.gmms()[g];
        float* det = normalisers_ + table_[g].first_slot;
        for (int32_t c = 0; c < table_[g].components; ++c) det[c] += gm.logCompWeights[c];
    }
    return 0;
}

void HTKFlatModels::init_from_config(const GmmModelSet& set) {
    // Flat arrays of an earlier set would be addressed with this set's counts.
    block_.reset();
    table_.clear();
    comp_slots_ = 0;
    normalisers_ = means_ = inv_vars_ = nullptr;
    attach(set);
    set_conf_type(set.confidence_switch() == 1 ? CONF_POSTERIOR : CONF_NONE);
}

int32_t HTKFlatModels::gmm_index(const int& hmm, const int& state) {
    if (hmm < 0 || hmm >= nHMMs) return -1;
    const auto& h = set_->hmms()[hmm];
    if (state < 0 || state >= h.nStates) return -1;
    return h.gmmInds[state];
}

int32_t HTKFlatModels::set_vec_size_and_frame_window(int size) {
    if (size != vecSize) {
        std::fprintf(stderr, "%s:%d:HTKFlatModels - frame size %d differs from the model's vecSize %d\n",
                     __FILE_NAME__, __LINE__, size, vecSize);
        return -1;
    }
    return 0;
}

int HTKFlatModels::setBlockSize(int bs) {
    if (bs < 1 || bs > 20) {
        Torch::error("HTKFlatModels::setBlockSize fnBlock should be fQueue [1, 20]");
        return -1;
    }
    block_size_ = bs;
    return 0;
}

int32_t HTKFlatModels::calc_feat_likelihood(const int& start, const int& end, const int& gmm) {
    const Batch& b = batch_;
    if (b.frames == nullptr || b.scores == nullptr || start < b.start_index || end > b.end_index ||
        start < 0 || end > b.array_length || gmm < 0 || gmm >= nGMMs || block_ == nullptr) {
        std::fprintf(stderr, "%s:%d:error calc_feat_likelihood\n", __FILE_NAME__, __LINE__);
        return 2;
    }
    const float* det = fDet(gmm);
    const float* mean0 = fMean(gmm);
    const float* ivar0 = fVar(gmm);
    const int32_t k = table_[gmm].components;
    const int32_t n = flat_vec_size_;
    for (int t = start; t < end; ++t) {
        const float* x = b.frames[t];
        float acc = GmmModelSet::kLogZero;
        const float* mean = mean0;
        const float* ivar = ivar0;
        for (int32_t c = 0; c < k; ++c, mean += n, ivar += n) {
            float sum = 0.0f;
            for (int32_t d = 0; d < n; ++d) {
                const float diff = x[d] - mean[d];
                sum += diff * diff * ivar[d];
            }
            const float comp = static_cast<float>(-0.5 * static_cast<double>(sum) + static_cast<double>(det[c]));
            acc = Torch::logAdd(acc, comp);
        }
        b.scores[t][gmm] = acc;
    }
    return 1;
}

void HTKFlatModels::calc(const int* requested, const int&) {
    const Batch& b = batch_;
    if (b.start_index == b.end_index) return;
    if (requested == nullptr || b.frames == nullptr || b.scores == nullptr || b.start_index < 0 ||
        b.end_index < b.start_index || b.end_index > b.array_length) {
        std::fprintf(stderr, "%s:%d:error calc: invalid batch\n", __FILE_NAME__, __LINE__);
        return;
    }
    const int n = nGMMs;
    const int first = b.start_index;
    const int last = b.end_index;
    for (int g = 0; g < n; ++g) {
        if (requested[g] > 0 && b.scores[first][g] == 0.0f) {
            if (calc_feat_likelihood(first, last, g) != 1) {
                // An unscored output must not read as the excellent log score 0.
                for (int t = first; t < last; ++t) b.scores[t][g] = GmmModelSet::kLogZero;
            }
        }
    }
    if (!do_calc_confidence() || b.posteriors == nullptr) return;
    for (int t = first; t < last; ++t) {
        float* post = b.posteriors[t];
        if (post == nullptr) continue;
        const float* score = b.scores[t];
        // Only outputs computed for this frame take part; 0 marks "not computed".
        float norm = GmmModelSet::kLogZero;
        for (int g = 0; g < n; ++g)
            if (score[g] != 0.0f) norm = Torch::logAdd(norm, score[g]);
        for (int g = 0; g < n; ++g)
            if (requested[g] > 0) post[g] = score[g] != 0.0f ? score[g] - norm : GmmModelSet::kLogZero;
    }
}

}  // namespace DX_SR

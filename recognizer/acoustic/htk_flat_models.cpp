#include "recognizer/acoustic/htk_flat_models.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <mutex>
#include <new>
#include <utility>

#include "recognizer/acoustic/gmm_kernels.h"
#include "recognizer/acoustic/log_sum_exp.h"
#include "recognizer/acoustic/nnet/cpu_features.h"
#include "recognizer/frame/torch.h"

namespace DX_SR {

namespace {
// Every component gets its own copy of its mean and inverse-variance vectors, so
// components that share vectors cost more memory than file bytes. Flat arrays past
// this many floats (1 GiB) are refused rather than attempted; real continuous
// models need a small fraction of it.
constexpr uint64_t kMaxFlatFloats = uint64_t{1} << 28;
}  // namespace

bool HTKFlatModels::kernel_supported(Kernel k) {
    switch (k) {
        case Kernel::kScalar: return true;
        case Kernel::kAvx2: return yk_decoder::cpu_has_avx2_fma();
        case Kernel::kAvx512: return yk_decoder::cpu_has_avx512f();
    }
    return false;
}

HTKFlatModels::Kernel HTKFlatModels::best_kernel() {
    if (kernel_supported(Kernel::kAvx512)) return Kernel::kAvx512;
    if (kernel_supported(Kernel::kAvx2)) return Kernel::kAvx2;
    return Kernel::kScalar;
}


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
    if (slots > kMaxFlatFloats) {
        Torch::error("fail to allocate memory for HTKFlatModels");
        return -1;
    }
    try {
        table_.assign(nMixtures, TableEntry{0, 0});
    } catch (const std::bad_alloc&) {
        Torch::error("fail to allocate memory for HTKFlatModels");
        return -1;
    }
    int32_t first = 0;
    for (int32_t m = 0; m < nMixtures; ++m) {
        table_[m] = TableEntry{set.mixtures()[m].nComps(), first};
        first += set.mixtures()[m].nComps();
    }
    flat_vec_size_ = vecSize;
    comp_slots_ = static_cast<int32_t>(slots);
    block_size_ = 0;
    if (use_kernel(best_kernel()) != 0) {
        table_.clear();
        comp_slots_ = 0;
        return -1;
    }
    return 0;
}

int HTKFlatModels::use_kernel(Kernel k) {
    if (set_ == nullptr || table_.size() != static_cast<size_t>(nMixtures)) {
        Torch::error("HTKFlatModels::use_kernel - model not initialised");
        return -1;
    }
    if (!kernel_supported(k)) {
        Torch::error("HTKFlatModels::use_kernel - kernel %d not supported by this processor", static_cast<int>(k));
        return -1;
    }
    drop_arrays();
    scratch_.clear();
    kernel_ = k;
    try {
        int status = 0;
        std::shared_ptr<const Arrays> arrays = shared_arrays(k, status);
        if (arrays == nullptr) return status;
        if (k == Kernel::kScalar) {
            const uint64_t slots = static_cast<uint64_t>(comp_slots_);
            block_ = normalisers_ = arrays->block.get();
            means_ = normalisers_ + slots;
            inv_vars_ = means_ + slots * static_cast<uint64_t>(vecSize);
        } else {
            scratch_.assign(static_cast<size_t>(kGmmTile * arrays->widest), 0.0f);
            packed_table_ = arrays->packed_table.data();
            packed_ = arrays->packed.get();
            packed_norms_ = arrays->packed_norms.get();
        }
        arrays_ = std::move(arrays);
        return 0;
    } catch (const std::bad_alloc&) {
        drop_arrays();
        Torch::error("fail to allocate memory for HTKFlatModels");
        return -1;
    }
}

void HTKFlatModels::drop_arrays() {
    arrays_.reset();
    block_ = normalisers_ = means_ = inv_vars_ = nullptr;
    packed_table_ = nullptr;
    packed_ = packed_norms_ = nullptr;
}

namespace {
// Arrays by set and kernel while some model uses them. A model never outlives its set,
// so a live entry always belongs to the set now at that address.
std::mutex g_arrays_lock;
std::map<std::pair<const GmmModelSet*, int>, std::weak_ptr<const void>> g_arrays;
}  // namespace

std::shared_ptr<const HTKFlatModels::Arrays> HTKFlatModels::shared_arrays(Kernel k, int& status) const {
    const std::pair<const GmmModelSet*, int> key(set_, static_cast<int>(k));
    // Held while building, so two channels opened at once build once.
    std::lock_guard<std::mutex> guard(g_arrays_lock);
    if (std::shared_ptr<const void> held = g_arrays[key].lock())
        return std::shared_ptr<const Arrays>(held, static_cast<const Arrays*>(held.get()));
    auto built = std::make_shared<Arrays>();
    status = k == Kernel::kScalar ? build_plain_arrays(*built) : build_packed_arrays(k == Kernel::kAvx512 ? 16 : 8, *built);
    if (status != 0) {
        g_arrays.erase(key);
        return nullptr;
    }
    std::shared_ptr<const Arrays> arrays = std::move(built);
    g_arrays[key] = std::shared_ptr<const void>(arrays, arrays.get());
    // Entries of sets whose models are all gone.
    for (auto it = g_arrays.begin(); it != g_arrays.end();) it = it->second.expired() ? g_arrays.erase(it) : std::next(it);
    return arrays;
}

int HTKFlatModels::build_plain_arrays(Arrays& out) const {
    const GmmModelSet& set = *set_;
    const uint64_t slots = static_cast<uint64_t>(comp_slots_);
    const uint64_t n = static_cast<uint64_t>(vecSize);
    if (slots * (1 + 2 * n) > kMaxFlatFloats) {
        Torch::error("fail to allocate memory for HTKFlatModels");
        return -1;
    }
    const uint64_t total = slots * (1 + 2 * n);
    out.block = base_tools::make_big_array<float>(total);
    if (out.block == nullptr) {
        Torch::error("fail to allocate memory for HTKFlatModels");
        return -1;
    }
    float* const normalisers = out.block.get();
    float* const means = normalisers + slots;
    float* const inv_vars = means + slots * n;

    for (int32_t m = 0; m < nMixtures; ++m) {
        const auto& mx = set.mixtures()[m];
        const int32_t first = table_[m].first_slot;
        for (int32_t c = 0; c < mx.nComps(); ++c) {
            const size_t slot = static_cast<size_t>(first) + c;
            const auto& mv = set.meanVecs()[mx.meanVecInds[c]];
            const auto& vv = set.varVecs()[mx.varVecInds[c]];
            std::copy(mv.means.begin(), mv.means.end(), means + slot * n);
            for (int32_t d = 0; d < vecSize; ++d) inv_vars[slot * n + d] = 1.0f / vv.vars[d];
            normalisers[slot] = vv.sumLogVarPlusNObsLog2Pi;
        }
    }
    // GMM g uses mixture g (checked when the set was loaded).
    for (int32_t g = 0; g < nGMMs; ++g) {
        const auto& gm = set.gmms()[g];
        float* det = normalisers + table_[g].first_slot;
        for (int32_t c = 0; c < table_[g].components; ++c) det[c] += gm.logCompWeights[c];
    }
    return 0;
}

int HTKFlatModels::build_packed_arrays(int32_t max_lanes, Arrays& out) const {
    const GmmModelSet& set = *set_;
    const uint64_t n = static_cast<uint64_t>(vecSize);
    uint64_t values = 0, norms = 0, scratch = 0;
    std::vector<PackedEntry>& packed_table = out.packed_table;
    packed_table.resize(static_cast<size_t>(nMixtures));
    for (int32_t m = 0; m < nMixtures; ++m) {
        // The narrowest lanes that hold the mixture: small mixtures, common in tied-state
        // models, then cost fewer bytes and operations.
        const int32_t k = table_[m].components;
        const int32_t lanes = k <= 4 ? 4 : k <= 8 ? 8 : max_lanes;
        const int32_t groups = (k + lanes - 1) / lanes;
        const uint64_t step = static_cast<uint64_t>(lanes);
        values = (values + step - 1) / step * step;
        norms = (norms + step - 1) / step * step;
        packed_table[m] = PackedEntry{static_cast<size_t>(values), static_cast<size_t>(norms), groups, lanes};
        values += static_cast<uint64_t>(groups) * step * 2 * n;
        norms += static_cast<uint64_t>(groups) * step;
        scratch = std::max(scratch, static_cast<uint64_t>(groups) * step);
        if (values + norms > kMaxFlatFloats) {
            Torch::error("fail to allocate memory for HTKFlatModels");
            return -1;
        }
    }
    // Zero-filled, 64-byte aligned (the vector kernels' loads).
    out.packed = base_tools::make_big_array<float>(values);
    out.packed_norms = base_tools::make_big_array<float>(norms);
    if (out.packed == nullptr || out.packed_norms == nullptr) {
        Torch::error("fail to allocate memory for HTKFlatModels");
        return -1;
    }
    std::fill(out.packed_norms.get(), out.packed_norms.get() + norms, GmmModelSet::kLogZero);
    out.widest = scratch;

    for (int32_t m = 0; m < nMixtures; ++m) {
        const auto& mx = set.mixtures()[m];
        const PackedEntry& e = packed_table[m];
        // Weights of GMM m (GMM g uses mixture g); a mixture without GMM gets none.
        const std::vector<float>* log_weights = m < nGMMs ? &set.gmms()[m].logCompWeights : nullptr;
        for (int32_t c = 0; c < mx.nComps(); ++c) {
            const auto& mv = set.meanVecs()[mx.meanVecInds[c]];
            const auto& vv = set.varVecs()[mx.varVecInds[c]];
            const int32_t lanes = e.lanes;
            float* group = out.packed.get() + e.values + static_cast<size_t>(c / lanes) * lanes * 2 * n;
            const int32_t lane = c % lanes;
            for (uint64_t d = 0; d < n; ++d) {
                const float s = std::sqrt(1.0f / vv.vars[d]);
                group[d * 2 * lanes + lane] = mv.means[d] * s;
                group[d * 2 * lanes + lanes + lane] = s;
            }
            float norm = vv.sumLogVarPlusNObsLog2Pi;
            if (log_weights != nullptr) norm += (*log_weights)[c];
            out.packed_norms[e.norms + c] = norm;
        }
    }
    return 0;
}

void HTKFlatModels::init_from_config(const GmmModelSet& set) {
    // Flat arrays of an earlier set would be addressed with this set's counts.
    drop_arrays();
    table_.clear();
    comp_slots_ = 0;
    attach(set);
    set_conf_type(set.confidence_switch() == 1 ? CONF_POSTERIOR : CONF_NONE);
}

int32_t HTKFlatModels::gmm_index(const int& hmm, const int& state) {
    if (hmm < 0 || hmm >= nHMMs) return -1;
    const auto& h = set_->hmms()[hmm];
    if (state < 0 || state >= h.nStates) return -1;
    return h.gmmInds[state];
}

std::unique_ptr<IModels> HTKFlatModels::clone_scorer() const {
    if (set_ == nullptr || arrays_ == nullptr) return nullptr;
    auto copy = std::make_unique<HTKFlatModels>();
    // The set's arrays for a kernel are built once: the copy finds them.
    if (copy->init(*set_) != 0) return nullptr;
    if (copy->kernel() != kernel_ && copy->use_kernel(kernel_) != 0) return nullptr;
    copy->set_conf_type(do_calc_confidence() ? CONF_POSTERIOR : CONF_NONE);
    return copy;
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
        start < 0 || end > b.array_length || gmm < 0 || gmm >= nGMMs ||
        (block_ == nullptr && packed_ == nullptr)) {
        std::fprintf(stderr, "%s:%d:error calc_feat_likelihood\n", __FILE_NAME__, __LINE__);
        return 2;
    }
    if (packed_ != nullptr) {
        const PackedEntry& e = packed_table_[gmm];
        const float* values = packed_ + e.values;
        const float* norms = packed_norms_ + e.norms;
        gmm_block_vector(values, norms, e.groups, e.lanes, flat_vec_size_, b.frames, start, end, b.scores, gmm,
                         scratch_.data());
        return 1;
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
    bool scored = false;
    for (int g = 0; g < n; ++g) {
        if (requested[g] > 0 && b.scores[first][g] == 0.0f) {
            scored = true;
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
        float* kept = b.normalisers != nullptr ? b.normalisers[t] : nullptr;
        // Posteriors change only with the frame's scores, and scores change only here, for
        // the whole block: without new scores a kept normaliser and the posteriors written
        // with it still hold, in this pass and every later one over the recording.
        if (!scored && kept != nullptr && (*kept != 0.0f || t != first)) continue;
        const float* score = b.scores[t];
        // Only outputs computed for this frame take part; 0 marks "not computed".
        const float norm = log_sum_exp_computed(score, n);
        ++normalisations_;
        if (kept != nullptr) *kept = norm;
        // Every output, requested or not, so that the kept posteriors serve any later request.
        for (int g = 0; g < n; ++g) post[g] = score[g] != 0.0f ? score[g] - norm : GmmModelSet::kLogZero;
    }
}

}  // namespace DX_SR

/*
 * Adds to each frame an offset computed from the mixture posteriors of the frames around it.
 * Frames are scored once on arrival in add_data and queued with their posteriors; get_data gathers
 * the neighbours' posteriors into context slots, multiplies them by the matrix and drops frames
 * that have gone out of reach. Positions are counted from the start of the stream, and first_kept_
 * turns them into queue places. The slot accumulators are scratch space shared by successive
 * frames, so they must be back at zero before the next gathering.
 */
#include "frontend/hyper_feat.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "frontend/fmpe_log_math.h"
#include "frontend/fmpe_vector_ops.h"

namespace Fmpe {

namespace {

// Matches the furthest reach of kSlots on either side, so it sets both the output delay and the
// history kept. A slot reaching past 9 needs a larger value here.
constexpr int64_t kHoldBack = 9;

// Both ends are inclusive: -9 to -6 covers four frames at weight 0.25, so a fully covered slot
// holds an average.
struct Slot {
    int32_t first, last;  // frame offsets from t
    float weight;
};
// 0.333333 as written, not the float nearest one third.
constexpr Slot kSlots[7] = {{-9, -6, 0.25f}, {-5, -3, 0.333333f}, {-2, -1, 0.5f}, {0, 0, 1.0f},
                            {1, 2, 0.5f},    {3, 5, 0.333333f},   {6, 9, 0.25f}};

}  // namespace

HyperFeat::HyperFeat(std::shared_ptr<const DX_SR::FmpeResource> resource) : resource_(std::move(resource)) {
    // The sizes are read through resource_ because the parameter has already been moved from.
    code_words_ = resource_->code_word.mixtures;
    code_books_ = resource_->code_book.mixtures;
    dimension_ = resource_->code_book.dimension;
    context_size_ = resource_->context_size;
    accumulators_.assign(static_cast<size_t>(context_size_), std::vector<float>(static_cast<size_t>(code_books_), 0.0f));
    touched_.assign(static_cast<size_t>(context_size_), {});
    touched_flags_.assign(static_cast<size_t>(context_size_), std::vector<uint8_t>(static_cast<size_t>(code_books_), 0));
}

void HyperFeat::reset() {
    ResetContextHF();
    frames_.clear();
    first_kept_ = received_ = emitted_ = 0;
}

BaseHFpair HyperFeat::CalcBaseHF(const float* x) const {
    const DX_SR::FmpeResource& r = *resource_;
    std::vector<std::pair<int32_t, float>> words(static_cast<size_t>(code_words_));
    for (int32_t w = 0; w < code_words_; ++w) {
        float score = 0.0f;
        ippsLogGaussSingle_32f(x, &r.code_word.pfMeanBuf[static_cast<size_t>(w) * dimension_],
                               &r.code_word.pfDiagCovBuf[static_cast<size_t>(w) * dimension_], dimension_, &score,
                               r.code_word.pfMatBuf[static_cast<size_t>(w)]);
        words[static_cast<size_t>(w)] = {w, score};
    }
    // A stable sort keeps words with equal scores in index order, so the selection is repeatable.
    std::stable_sort(words.begin(), words.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    // A setting above the number of words takes them all; zero or less selects none and yields an
    // empty pair.
    const int32_t top = std::clamp(r.top_best, 0, code_words_);
    std::vector<int32_t> books;
    std::vector<float> scores;
    float best = -3.4028235e38f;
    for (int32_t i = 0; i < top; ++i)
        for (int32_t g : r.map[static_cast<size_t>(words[static_cast<size_t>(i)].first)]) {
            float score = 0.0f;
            ippsLogGaussSingle_32f(x, &r.code_book.pfMeanBuf[static_cast<size_t>(g) * dimension_],
                                   &r.code_book.pfDiagCovBuf[static_cast<size_t>(g) * dimension_], dimension_, &score,
                                   r.code_book.pfMatBuf[static_cast<size_t>(g)]);
            books.push_back(g);
            scores.push_back(score);
            best = std::max(best, score);
        }
    BaseHFpair pair;
    double log_sum = LOGMath::kLogZero;
    // The beam is relative to the best score found: with best -40 and beam 10, a mixture at -52 is
    // dropped and gets no posterior.
    const float floor = best - static_cast<float>(r.prune_beam);
    for (size_t i = 0; i < books.size(); ++i)
        if (scores[i] >= floor) log_sum = LOGMath::LogAdd(log_sum, scores[i]);
    for (size_t i = 0; i < books.size(); ++i)
        if (scores[i] >= floor) {
            pair.indices.push_back(books[i]);
            // Only survivors went into log_sum, so their posteriors add up to about 1: two scores
            // of -40 give a sum near -39.307 and 0.5 each.
            pair.posteriors.push_back(static_cast<float>(std::exp(static_cast<double>(scores[i]) - log_sum)));
        }
    pair.count = static_cast<int32_t>(pair.indices.size());
    return pair;
}

int HyperFeat::add_data(const std::string& frames) {
    const size_t size = static_cast<size_t>(GetVecSize());
    // The zero test must come first, as it guards the modulo. An empty string passes and adds
    // nothing.
    if (size == 0 || frames.size() % size != 0) {
        std::fprintf(stderr, "src/hyperfeat:%d:error, feature size:%zu not right\n", __LINE__, frames.size());
        return -1;
    }
    for (size_t off = 0; off < frames.size(); off += size) {
        std::vector<float> f(static_cast<size_t>(dimension_));
        std::memcpy(f.data(), frames.data() + off, size);
        // Scoring must precede the move of f below. The stored pair then serves up to 19 output
        // frames, from 9 before this one to 9 after.
        BaseHFpair pair = CalcBaseHF(f.data());
        frames_.emplace_back(std::move(f), std::move(pair));
        ++received_;
    }
    return 0;
}

void HyperFeat::GetContextHF(int64_t t) {
    for (int32_t j = 0; j < context_size_; ++j) {
        // Slots beyond the seventh take the current frame alone at full weight.
        const Slot slot = j < 7 ? kSlots[j] : Slot{0, 0, 1.0f};
        std::vector<float>& acc = accumulators_[static_cast<size_t>(j)];
        std::vector<int32_t>& list = touched_[static_cast<size_t>(j)];
        std::vector<uint8_t>& flags = touched_flags_[static_cast<size_t>(j)];
        for (int64_t u = t + slot.first; u <= t + slot.last; ++u) {
            // Neighbours outside the stream are skipped and the weights are not rescaled. At frame
            // 7 the first slot spans -2 to 1, so only two of its four frames count, for a total
            // weight of about 0.5.
            if (u < first_kept_ || u >= received_) continue;
            const BaseHFpair& pair = frames_[static_cast<size_t>(u - first_kept_)].second;
            for (int32_t i = 0; i < pair.count; ++i) {
                const int32_t g = pair.indices[static_cast<size_t>(i)];
                acc[static_cast<size_t>(g)] += slot.weight * pair.posteriors[static_cast<size_t>(i)];
                // The flag lists a mixture once per slot however many frames reach it; a second
                // entry would make get_data add its product twice.
                if (!flags[static_cast<size_t>(g)]) {
                    flags[static_cast<size_t>(g)] = 1;
                    list.push_back(g);
                }
            }
        }
    }
}

void HyperFeat::ResetContextHF() {
    for (int32_t j = 0; j < context_size_; ++j) {
        // Clearing only listed entries avoids sweeping the whole code book for each frame. It
        // relies on GetContextHF listing every entry it adds to.
        for (int32_t g : touched_[static_cast<size_t>(j)]) {
            accumulators_[static_cast<size_t>(j)][static_cast<size_t>(g)] = 0.0f;
            touched_flags_[static_cast<size_t>(j)][static_cast<size_t>(g)] = 0;
        }
        touched_[static_cast<size_t>(j)].clear();
    }
}

int HyperFeat::get_data(std::string& output, int type) {
    // With 12 frames received, an ordinary call stops at 3 and emits frames 0 to 2, while type 1
    // goes on to 12. With fewer than 9 the end is negative and nothing leaves.
    const int64_t end = type == 1 ? received_ : received_ - kHoldBack;
    const DX_SR::FmpeResource& r = *resource_;
    const size_t width = static_cast<size_t>(context_size_) * static_cast<size_t>(code_books_);
    std::vector<float> y(static_cast<size_t>(dimension_));
    for (; emitted_ < end; ++emitted_) {
        GetContextHF(emitted_);
        const std::vector<float>& x = frames_[static_cast<size_t>(emitted_ - first_kept_)].first;
        for (int32_t d = 0; d < dimension_; ++d) {
            // A row holds one block of code_books_ values per slot: with 100 mixtures, slot 2 and
            // mixture 5 use column 205. Untouched accumulators are zero, so summing the touched
            // ones gives the full product.
            const float* row = &r.matrix[static_cast<size_t>(d) * width];
            float v = x[static_cast<size_t>(d)];
            for (int32_t j = 0; j < context_size_; ++j)
                for (int32_t g : touched_[static_cast<size_t>(j)])
                    v += accumulators_[static_cast<size_t>(j)][static_cast<size_t>(g)] *
                         row[static_cast<size_t>(j) * code_books_ + g];
            y[static_cast<size_t>(d)] = v;
        }
        output.append(reinterpret_cast<const char*>(y.data()), y.size() * 4);
        ResetContextHF();
    }
    // Frames more than 9 behind the next one to emit are never read again.
    while (first_kept_ < emitted_ - kHoldBack && !frames_.empty()) {
        // Both steps must go together to keep queue places right. Once emitted_ is 12, dropping
        // stops at frame 3, the earliest that frame 12 reads.
        frames_.pop_front();
        ++first_kept_;
    }
    return 0;
}

}  // namespace Fmpe

/*
 * Trains a recogniser's tied-state Gaussian mixtures and an aligner's monophone set from a corpus
 * labelled by the teacher, and writes both with the extractor's files and a report. train drives
 * the stages over one Run, whose utterances, backoff table, variance floor and mixtures the stages
 * share: estimate turns the per-frame state positions into mixtures, and realign turns the
 * mixtures into new positions. The projection, the floor and any prior or real speech data must be
 * ready before the first estimate. Parallel loops write only to slots of their own index or
 * worker, so they need no locks. The output grows in a temporary folder that takes the place of
 * the target at the end.
 */
#include "trainer.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <thread>

#include "frontend/feature/yk_asr_feature.h"
#include "hseg_model.h"
#include "kit_common.h"
#include "real_speech.h"
#include "recognizer/acoustic/aligner/hmm_model_set.h"
#include "stable_random.h"
#include "teacher_prior.h"

namespace enkit_train {

namespace {

// Stands for log 0 but stays finite, so sums remain comparable. Reachability tests compare with
// half of it, which leaves room for scores added on top.
constexpr double kLogZero = -1e30;
// At 100 frames per second this allows each phone 300 ms on either side of the teacher's segment.
constexpr int32_t kBand = 30;              // frames around the teacher's segment searched by the forced alignment
constexpr size_t kMaxStateFrames = 20000;  // frames per state used for estimation (even stride beyond)
constexpr size_t kMaxAlignerFrames = 6000; // the same for the aligner's monophone states
constexpr int32_t kGopComponents = 8;       // mixtures of the native CI models that judge real segments
// These floors only feed the counts in the report; which segments are kept depends on the option
// real_gop_floor alone.
constexpr std::array<double, 7> kGopCurve = {0.5, 1, 2, 3, 4, 6, 8};  // floors the report counts kept frames at

double safe_log(double p) { return p > 0 ? std::log(p) : kLogZero; }

// Keeps `keep` evenly spaced entries of `v` (all when it holds no more).
void keep_evenly(std::vector<const float*>& v, size_t keep) {
    if (v.size() <= keep) return;
    std::vector<const float*> kept;
    // Ten entries cut to four give a stride of 2.5 and keep entries 0, 2, 5 and 7. The order is
    // preserved and the last entry need not be among them.
    const double stride = static_cast<double>(v.size()) / static_cast<double>(keep);
    for (size_t k = 0; k < keep; ++k) kept.push_back(v[static_cast<size_t>(static_cast<double>(k) * stride)]);
    v.swap(kept);
}

// One recording, or a warped copy of one, with its labels. pos holds one entry per frame covered
// by segs, in segment order, and the frame loops walk pos and the feature rows with a single
// running counter, so these must keep matching lengths. Frame lists hold pointers into feat, which
// must not be resized or moved while they are in use.
struct UttData {
    Utterance utt;
    std::vector<LabelledSegment> segs;
    FeatureMatrix raw;   // normalised 123 values, freed after projection
    FeatureMatrix feat;  // model features
    // Features from the feature library for the aligner's set; they stay empty for warped copies.
    FeatureMatrix align_feat;
    std::vector<int32_t> pos;  // state position per frame
    bool heldout = false;
    float warp = 1.0f;  // != 1: a warped copy of another utterance's features
};

// Cuts the segments to the frames the front end made (the last one stretched or cut).
void fit_segments(std::vector<LabelledSegment>& segs, int32_t frames) {
    while (!segs.empty() && segs.back().start >= frames) segs.pop_back();
    // With 100 frames, a last segment 90-120 becomes 90-100 and a last segment 90-95 is stretched
    // to 90-100. Segments starting at 100 or later were dropped above.
    if (!segs.empty()) segs.back().end = frames;
}

// Gives the first labels, before any model exists: each segment is divided into three nearly equal
// parts. Seven frames become 0 0 0 1 1 2 2, two frames become 0 1, and an empty segment adds
// nothing.
std::vector<int32_t> even_positions(const std::vector<LabelledSegment>& segs) {
    std::vector<int32_t> pos;
    for (const auto& s : segs) {
        const int32_t len = s.end - s.start;
        for (int32_t i = 0; i < len; ++i) pos.push_back(std::min(kStates - 1, i * kStates / len));
    }
    return pos;
}

std::string seconds(double s) {
    std::ostringstream o;
    o.precision(1);
    o << std::fixed << s << " s";
    return o.str();
}

}  // namespace

// Hands out indices from a shared counter, so their order and the worker that gets each one are
// not fixed; results stay repeatable only when fn depends on the index alone. The second argument
// is the worker's number, below max(1, jobs), which lets callers keep one resource per worker. It
// returns after all the work is done. fn must not throw, since an exception leaving a thread ends
// the program.
void parallel_for(size_t n, int32_t jobs, const std::function<void(size_t, int32_t)>& fn) {
    const int32_t workers = std::max<int32_t>(1, std::min<int32_t>(jobs, static_cast<int32_t>(std::max<size_t>(n, 1))));
    std::atomic<size_t> next{0};
    auto run = [&](int32_t w) {
        for (size_t i; (i = next.fetch_add(1)) < n;) fn(i, w);
    };
    std::vector<std::thread> threads;
    for (int32_t w = 1; w < workers; ++w) threads.emplace_back(run, w);
    // The calling thread is worker 0, so one job, or a single item, starts no thread.
    run(0);
    for (auto& t : threads) t.join();
}

// Finds the best state for each frame of one phone by Viterbi search. The path starts in state 0,
// stays or moves forward, may skip a state if the matrix allows it, and must be able to leave
// through the exit column. The result has one position per frame, or is empty when there are no
// frames or no such path exists, for instance a single frame when state 0 has no direct exit.
std::vector<int32_t> align_segment(const std::vector<std::array<double, kStates>>& scores,
                                   const std::array<float, kStates*(kStates + 1)>& tmat) {
    const size_t T = scores.size();
    if (T == 0) return {};
    auto tr = [&](int from, int to) { return safe_log(tmat[static_cast<size_t>(from * (kStates + 1) + to)]); };
    std::vector<std::array<double, kStates>> d(T);
    std::vector<std::array<int32_t, kStates>> bp(T);
    // Only state 0 can hold the first frame; the others start as unreachable.
    for (int k = 0; k < kStates; ++k) d[0][static_cast<size_t>(k)] = k == 0 ? scores[0][0] : kLogZero;
    for (size_t t = 1; t < T; ++t)
        for (int k = 0; k < kStates; ++k) {
            double best = kLogZero;
            int32_t arg = -1;
            // Only moves from the same or an earlier state are tried, so any backward probability
            // in the matrix has no effect.
            for (int j = 0; j <= k; ++j) {
                const double v = d[t - 1][static_cast<size_t>(j)] + tr(j, k);
                // Unreachable predecessors are skipped. A transition of probability zero gives a
                // value no higher than kLogZero, so it cannot win either, and arg stays -1 when
                // nothing leads here.
                if (d[t - 1][static_cast<size_t>(j)] > kLogZero / 2 && v > best) best = v, arg = j;
            }
            d[t][static_cast<size_t>(k)] = arg < 0 ? kLogZero : best + scores[t][static_cast<size_t>(k)];
            bp[t][static_cast<size_t>(k)] = arg;
        }
    double best = kLogZero;
    int32_t k = -1;
    for (int j = 0; j < kStates; ++j) {
        // The exit probability is part of the choice: the state with the best score so far loses
        // if the phone cannot be left from it.
        const double v = d[T - 1][static_cast<size_t>(j)] + tr(j, kStates);
        if (d[T - 1][static_cast<size_t>(j)] > kLogZero / 2 && tr(j, kStates) > kLogZero / 2 && v > best) best = v, k = j;
    }
    if (k < 0) return {};
    std::vector<int32_t> path(T);
    // Walks the stored predecessors from the last frame to the first. Row 0 of bp is never read,
    // as the first frame has no predecessor.
    for (size_t t = T; t-- > 0;) {
        path[t] = k;
        if (t > 0) k = bp[t][static_cast<size_t>(k)];
    }
    return path;
}

// Puts the teacher's topology and the trained mixtures together into the recogniser's set. There
// must be one non-empty mixture per tied state, all of one dimension; estimate keeps this by
// filling states without data from others. `out` is assigned only after finish accepts the set.
int build_model_set(const Teacher& teacher, const std::vector<DiagGmm>& gmms, DX_SR::GmmModelSet& out,
                    std::string& error) {
    if (gmms.size() != static_cast<size_t>(teacher.n_senones)) return (error = "one mixture per tied state expected", -1);
    DX_SR::GmmModelSet set;
    const int32_t dim = gmms.empty() ? 0 : gmms[0].dim;
    set.set_vec_size(dim);
    for (size_t s = 0; s < gmms.size(); ++s) {
        const DiagGmm& g = gmms[s];
        if (g.dim != dim || g.size() == 0) return (error = "tied state " + std::to_string(s) + " has no mixture", -1);
        std::vector<int32_t> mi, vi;
        std::vector<float> w;
        for (size_t c = 0; c < g.size(); ++c) {
            // Mean and variance of a Gaussian share a name built from state and component, such as
            // 17_2 for component 2 of state 17.
            const std::string name = std::to_string(s) + "_" + std::to_string(c);
            mi.push_back(set.addMeanVec(name, std::vector<float>(g.means[c].begin(), g.means[c].end())));
            vi.push_back(set.addVarVec(name, std::vector<float>(g.vars[c].begin(), g.vars[c].end())));
            if (mi.back() < 0 || vi.back() < 0) return (error = "invalid Gaussian " + name + ": " + set.last_error(), -1);
            w.push_back(static_cast<float>(g.weights[c]));
        }
        if (set.addMixture(std::to_string(s), mi, vi) < 0 || set.addGMM(std::to_string(s), static_cast<int32_t>(s), w) < 0)
            return (error = "invalid mixture " + std::to_string(s) + ": " + set.last_error(), -1);
    }
    constexpr int32_t n = kStates + 2;
    for (size_t m = 0; m < teacher.tmats.size(); ++m) {
        // The set's matrices are 5 x 5, with an entry state before and an exit state after the
        // three emitting ones. Each teacher row therefore moves one row down and one column right:
        // row 0 lands in cells 6 to 9, with its exit probability in cell 9.
        std::vector<float> p(static_cast<size_t>(n * n), 0.0f);
        p[1] = 1.0f;  // entry -> first emitting state
        for (int r = 0; r < kStates; ++r)
            for (int c = 0; c <= kStates; ++c)
                p[static_cast<size_t>((r + 1) * n + c + 1)] = teacher.tmats[m][static_cast<size_t>(r * (kStates + 1) + c)];
        if (set.addTransMatrix("tmat" + std::to_string(m), n, p) < 0) return (error = "invalid transition matrix", -1);
    }
    auto hmm = [&](const std::string& name, const TeacherPhone& tp) {
        // -1 marks the entry and exit states, which have no mixture. tp.tmat is used as the set's
        // matrix number, which relies on the teacher's matrices having been added first and in
        // their own order; a matrix added before them would shift the numbers.
        return set.addHMM(name, {-1, tp.senones[0], tp.senones[1], tp.senones[2], -1}, tp.tmat);
    };
    const TeacherPhone& sil = teacher.base.at("sil");
    for (const std::string& p : teacher.phones)
        if (hmm(p, teacher.base.at(p)) < 0) return (error = "HMM " + p + ": " + set.last_error(), -1);
    // Short pause: one emitting state (silence's middle one) that can be skipped.
    const int tm = set.addTransMatrix("sp_tmat", 3, {0, 0.7f, 0.3f, 0, 0.6f, 0.4f, 0, 0, 0});
    // Read row by row, the 3 x 3 matrix enters the emitting state with 0.7 or passes straight to
    // the exit with 0.3; once inside it stays with 0.6 and leaves with 0.4.
    if (tm < 0 || set.addHMM("sp", {-1, sil.senones[1], -1}, tm) < 0) return (error = "sp model failed", -1);
    for (const auto& [name, tp] : teacher.triphones)
        if (hmm(name, tp) < 0) return (error = "HMM " + name + ": " + set.last_error(), -1);
    if (set.finish() != 0) return (error = "model set invalid: " + set.last_error(), -1);
    out = std::move(set);
    return 0;
}

// Builds one five-state HMM per base phone for the aligner. gmms follows the order of
// teacher.phones, with one mixture for each of the three positions. empty_states counts the
// positions that had to borrow silence's mixture, and the build fails if silence's own middle
// state is empty, as nothing is left to borrow.
int build_aligner_set(const Teacher& teacher, const std::vector<std::array<DiagGmm, kStates>>& gmms, HmmModelSet& out,
                      int32_t& empty_states, std::string& error) {
    const std::vector<std::string>& aphones = teacher.phones;
    if (gmms.size() != aphones.size()) return (error = "one mixture triple per phone expected", -1);
    const size_t sil = static_cast<size_t>(std::find(aphones.begin(), aphones.end(), "sil") - aphones.begin());
    if (sil >= aphones.size()) return (error = "the teacher has no silence", -1);
    empty_states = 0;
    for (size_t p = 0; p < aphones.size(); ++p) {
        auto hmm = std::make_unique<HmmModel>();
        const TeacherPhone& tp = teacher.base.at(aphones[p]);
        if (!hmm->Init(aphones[p].c_str(), kStates + 2)) return (error = "cannot create aligner HMM " + aphones[p], -1);
        for (int k = 0; k < kStates; ++k) {
            const DiagGmm* g = &gmms[p][static_cast<size_t>(k)];
            if (g->size() == 0) {
                ++empty_states;  // no frames: the silence middle state stands in
                g = &gmms[sil][1];
                if (g->size() == 0) return (error = "no silence frames for the aligner set", -1);
            }
            const int32_t dim = g->dim;
            // State 0 of the HMM is its entry, so emitting position k is state k + 1.
            GausDist& st = hmm->GetState(k + 1);
            if (!st.Init(dim, static_cast<int32_t>(g->size()))) return (error = "cannot size an aligner state", -1);
            for (size_t c = 0; c < g->size(); ++c) {
                for (int32_t d = 0; d < dim; ++d) {
                    st.GetMean(static_cast<int32_t>(c))[d] = static_cast<float>(g->means[c][static_cast<size_t>(d)]);
                    st.GetVar(static_cast<int32_t>(c))[d] = static_cast<float>(g->vars[c][static_cast<size_t>(d)]);
                }
                st.SetWeight(static_cast<int32_t>(c), static_cast<float>(g->weights[c]));
            }
            st.PrepareGausParam();
        }
        // The aligner moves to the same or the next state only: skips fold into the next move.
        float* trans = hmm->GetTrans();
        constexpr int n = kStates + 2;
        trans[1] = 1.0f;
        const auto& m = teacher.tmats[static_cast<size_t>(tp.tmat)];
        for (int r = 0; r < kStates; ++r) {
            double stay = 0, next = 0;
            // Columns up to the row's own count as staying and later ones as moving on. A row 0 of
            // 0.6, 0.3, 0.1, 0 becomes stay 0.6 and next 0.4. In the last row only the exit column
            // is left for moving on.
            for (int c = 0; c <= kStates; ++c) (c <= r ? stay : next) += m[static_cast<size_t>(r * (kStates + 1) + c)];
            float* row = trans + (r + 1) * n;
            row[r + 1] = static_cast<float>(stay / (stay + next));
            row[r + 2] = static_cast<float>(next / (stay + next));
            if (!sphinx2hseg::settle_row(row, n)) return (error = "cannot normalise a transition row of " + aphones[p], -1);
        }
        if (!hmm->CheckParam() || !out.AddHmmModel(std::move(hmm))) return (error = "aligner HMM " + aphones[p] + " invalid", -1);
    }
    return 0;
}

namespace {

// The trainer's state between stages.
struct Run {
    // The options are kept by reference and must outlive the Run.
    explicit Run(const TrainOptions& options) : opt(options) {}
    const TrainOptions& opt;
    Teacher teacher;
    std::vector<UttData> utts;
    // Lowest variance allowed per model feature. train fills it before the first call that trains
    // a mixture.
    std::vector<double> floor;
    // Indexed by tied state; replaced as a whole by each estimate.
    std::vector<DiagGmm> gmms;
    std::vector<int32_t> ci_of;  // per senone: CI senone (backoff)
    // Prior data: frames drawn from each tied state's teacher densities, carried into the
    // model's features (none when `prior_frames` is 0).
    TeacherDensities densities;
    FeatureMap prior_map;
    int32_t prior_frames = 0;
    // Real speech statistics whose draws join each tied state's data (none when empty).
    RealSpeech real;
    std::ostringstream log;
    int32_t trained = 0, backed_off = 0, unused = 0, ci_empty = 0;

    // The tied state behind a frame label: the segment supplies the phone in context, pos the
    // emitting position 0 to 2.
    int32_t senone(const UttData& u, size_t seg, int32_t pos) const {
        return u.segs[seg].states.senones[static_cast<size_t>(pos)];
    }

    // The teacher's draws for tied state s in the model's features (none without prior
    // data). The same draws every time: the generator is seeded by the state alone.
    FeatureMatrix prior_draws(size_t s) const {
        FeatureMatrix drawn;
        // An empty result means no prior data is in use, no kept phone uses the state, or it has
        // no codebook to draw from. Testing the codebook here is what allows the draw below to
        // index by it.
        if (prior_frames <= 0 || ci_of[s] < 0 || densities.codebook[s] < 0) return drawn;
        // A generator of its own per state makes the draws independent of which worker runs first,
        // so the same seed gives the same prior frames in each pass.
        std::mt19937_64 random(opt.seed ^ enkit::stable_hash("prior " + std::to_string(s)));
        drawn.dim = kDim;
        drawn.data.resize(static_cast<size_t>(prior_frames) * kDim);
        std::vector<float> x(static_cast<size_t>(densities.dim()));
        for (size_t i = 0; i < static_cast<size_t>(prior_frames); ++i) {
            densities.draw(static_cast<int32_t>(s), random, x.data());
            prior_map.apply(x.data(), random, drawn.data.data() + i * kDim);
        }
        return drawn;
    }

    // Estimates every tied state from the current labels (training utterances only).
    void estimate(int32_t max_components) {
        const size_t S = static_cast<size_t>(teacher.n_senones);
        std::vector<std::vector<const float*>> frames(S);
        // Collects pointers to the feature rows by tied state without copying them. Held-out
        // utterances stay out; warped copies are included, since they are not marked as held out.
        for (const UttData& u : utts) {
            if (u.heldout) continue;
            size_t t = 0;
            for (size_t i = 0; i < u.segs.size(); ++i)
                for (int32_t f = u.segs[i].start; f < u.segs[i].end; ++f, ++t) {
                    const int32_t s = senone(u, i, u.pos[t]);
                    const float* x = u.feat.row(t);
                    frames[static_cast<size_t>(s)].push_back(x);
                    const int32_t ci = ci_of[static_cast<size_t>(s)];
                    // The frame also counts for the CI state, so that states with little data have
                    // a well-fed one to back off to. The test for ci != s keeps a frame already
                    // labelled with a CI state from counting twice.
                    if (ci >= 0 && ci != s) frames[static_cast<size_t>(ci)].push_back(x);
                }
        }
        GmmOptions go;
        go.max_components = max_components;
        go.frames_per_component = opt.frames_per_component;
        std::vector<DiagGmm> next(S);
        std::vector<char> own(S, 0);
        parallel_for(S, opt.jobs, [&](size_t s, int32_t) {
            const bool is_ci = ci_of[s] == static_cast<int32_t>(s);
            std::vector<const float*>& use = frames[s];
            FeatureMatrix drawn = prior_draws(s);
            FeatureMatrix real_drawn;
            if (!real.gmms.empty() && real.gmms[s].size() > 0) {
                // The number of draws follows the real frames behind the state: a weight of 0.5
                // and 300 frames give 150 draws. As with the prior, the seed depends on the state
                // and not on the worker.
                const auto n = static_cast<size_t>(std::lround(opt.real_weight * real.frames[s]));
                std::mt19937_64 random(opt.seed ^ enkit::stable_hash("real " + std::to_string(s)));
                real_drawn.dim = kDim;
                real_drawn.data.resize(n * kDim);
                draw_frames(real.gmms[s], n, random, real_drawn.data.data());
            }
            // Recordings and draws share the cap in proportion.
            const size_t total = use.size() + drawn.frames() + real_drawn.frames();
            // All three shares are scaled by the same total, which is why it is taken before any
            // of them shrinks. With 30000 recorded and 10000 drawn frames the cap of 20000 leaves
            // 15000 and 5000. Recordings are thinned evenly because their frames are in corpus
            // order; draws are independent of each other, so cutting the tail is enough.
            if (total > kMaxStateFrames) {
                keep_evenly(use, use.size() * kMaxStateFrames / total);
                drawn.data.resize(drawn.frames() * kMaxStateFrames / total * kDim);
                real_drawn.data.resize(real_drawn.frames() * kMaxStateFrames / total * kDim);
            }
            // Row pointers are taken only after the resizing above. They point into drawn and
            // real_drawn, which live until this worker has trained the state.
            for (size_t t = 0; t < drawn.frames(); ++t) use.push_back(drawn.row(t));
            for (size_t t = 0; t < real_drawn.frames(); ++t) use.push_back(real_drawn.row(t));
            // Draws count towards the minimum. A CI state is trained on whatever it has, since
            // others depend on it; any other state with too few frames is left for the backoff
            // below.
            if (use.size() >= static_cast<size_t>(opt.min_state_frames) || (is_ci && !use.empty())) {
                next[s] = train_gmm(use, kDim, floor, go);
                own[s] = 1;
            }
        });
        // Global single Gaussian for CI states without data.
        DiagGmm global;
        {
            // Every seventh frame is enough for one Gaussian over all the training speech.
            std::vector<const float*> all;
            for (const UttData& u : utts)
                if (!u.heldout)
                    for (size_t t = 0; t < u.feat.frames(); t += 7) all.push_back(u.feat.row(t));
            GmmOptions one;
            one.max_components = 1;
            global = train_gmm(all, kDim, floor, one);
        }
        // The counters describe one estimate, so the report shows the last one.
        trained = backed_off = unused = ci_empty = 0;
        const int32_t sil_mid = teacher.base.at("sil").senones[1];
        // CI states are completed first: those without data get the global Gaussian. The next loop
        // copies from them, so running it earlier could copy an empty mixture into a backed-off
        // state.
        for (size_t s = 0; s < S; ++s) {
            if (own[s]) {
                ++trained;
                continue;
            }
            const int32_t ci = ci_of[s];
            if (ci < 0) {
                ++unused;
                continue;
            }
            if (ci == static_cast<int32_t>(s)) {
                ++ci_empty;
                next[s] = global;
            }
        }
        // A state without its own mixture takes a full copy of its CI state's. It keeps its own
        // number, so the set still has one mixture per tied state.
        for (size_t s = 0; s < S; ++s)
            if (!own[s] && ci_of[s] >= 0 && ci_of[s] != static_cast<int32_t>(s)) {
                next[s] = next[static_cast<size_t>(ci_of[s])];
                ++backed_off;
            }
        // States that no kept phone uses get silence's middle mixture, because build_model_set
        // rejects an empty one. This comes last, when that CI state is sure to be filled.
        for (size_t s = 0; s < S; ++s)
            if (ci_of[s] < 0) next[s] = next[static_cast<size_t>(sil_mid)];
        gmms = std::move(next);
    }

    // True when the source starts with the configured prefix. The test on warp leaves warped
    // copies out, although they carry the same source name.
    bool is_real(const UttData& u) const { return u.warp == 1.0f && u.utt.source.rfind(opt.real_source, 0) == 0; }

    // Mixtures of the CI states from everything but the real recordings: the synthetic
    // corpus and the teacher's draws, the native speech the real segments are judged by.
    std::vector<DiagGmm> native_ci_models() const {
        const size_t S = static_cast<size_t>(teacher.n_senones);
        std::vector<std::vector<const float*>> frames(S);
        for (const UttData& u : utts) {
            if (u.heldout || is_real(u)) continue;
            size_t t = 0;
            for (size_t i = 0; i < u.segs.size(); ++i)
                for (int32_t f = u.segs[i].start; f < u.segs[i].end; ++f, ++t) {
                    const int32_t ci = ci_of[static_cast<size_t>(senone(u, i, u.pos[t]))];
                    if (ci >= 0) frames[static_cast<size_t>(ci)].push_back(u.feat.row(t));
                }
        }
        GmmOptions go;
        go.max_components = kGopComponents;
        go.frames_per_component = opt.frames_per_component;
        std::vector<DiagGmm> out(S);
        parallel_for(S, opt.jobs, [&](size_t s, int32_t) {
            // Only CI states get a mixture. The other slots stay empty, and real_segments_kept
            // uses the size to tell which states to score.
            if (ci_of[s] != static_cast<int32_t>(s)) return;
            std::vector<const float*>& use = frames[s];
            const FeatureMatrix drawn = prior_draws(s);
            // Here the cap applies to the recordings alone, and the draws are added on top;
            // estimate makes both share it.
            keep_evenly(use, kMaxStateFrames);
            for (size_t t = 0; t < drawn.frames(); ++t) use.push_back(drawn.row(t));
            if (!use.empty()) out[s] = train_gmm(use, kDim, floor, go);
        });
        return out;
    }

    // Per real utterance and phone segment: whether its frames enter the statistics. With
    // a floor set, a segment enters when its own phone scores, per frame on average, no
    // more than the floor below the best phone of the native CI models (goodness of
    // pronunciation): the learners' voices and channels are kept, their mispronunciations not.
    std::vector<std::vector<char>> real_segments_kept(int64_t& kept_frames, int64_t& all_frames,
                                                      std::array<int64_t, kGopCurve.size()>& gop_curve) const {
        // Utterances that are not real speech keep an empty list, so callers must test is_real
        // before they index by segment.
        std::vector<std::vector<char>> keep(utts.size());
        for (size_t k = 0; k < utts.size(); ++k)
            if (is_real(utts[k])) keep[k].assign(utts[k].segs.size(), 1);
        kept_frames = all_frames = 0;
        // A negative floor turns the judging off: all real frames are kept, no native models are
        // trained and the curve is left as it came in.
        if (opt.real_gop_floor < 0) {
            for (size_t k = 0; k < utts.size(); ++k)
                if (is_real(utts[k])) all_frames += static_cast<int64_t>(utts[k].pos.size());
            kept_frames = all_frames;
            return keep;
        }
        const std::vector<DiagGmm> ci = native_ci_models();
        std::vector<int32_t> ci_states;
        for (size_t s = 0; s < ci.size(); ++s)
            if (ci[s].size() > 0) ci_states.push_back(static_cast<int32_t>(s));
        // Each worker counts in the slots of its own utterance; the sums are formed after the
        // loop, without locks.
        std::vector<int64_t> kept(utts.size(), 0), all(utts.size(), 0);
        std::vector<std::array<int64_t, kGopCurve.size()>> curve(utts.size());
        parallel_for(utts.size(), opt.jobs, [&](size_t k, int32_t) {
            const UttData& u = utts[k];
            if (!is_real(u)) return;
            // Reused from frame to frame. Only the states in ci_states are scored anew each time;
            // the others keep kLogZero, so a phone state without a native mixture can never look
            // like a match.
            std::vector<double> ll(ci.size(), kLogZero);
            size_t t = 0;
            for (size_t i = 0; i < u.segs.size(); ++i) {
                const size_t t0 = t;
                double gop = 0;
                for (int32_t f = u.segs[i].start; f < u.segs[i].end; ++f, ++t) {
                    double best = kLogZero;
                    for (const int32_t s : ci_states) {
                        ll[static_cast<size_t>(s)] = ci[static_cast<size_t>(s)].log_likelihood(u.feat.row(t));
                        best = std::max(best, ll[static_cast<size_t>(s)]);
                    }
                    // The phone is represented by the best of its three states, whatever position
                    // the frame was labelled with, so a shifted state boundary inside the phone
                    // costs nothing. As `best` covers these states too, the difference is zero or
                    // negative.
                    double own = kLogZero;
                    for (int32_t p = 0; p < kStates; ++p) {
                        const int32_t c = ci_of[static_cast<size_t>(senone(u, i, p))];
                        if (c >= 0) own = std::max(own, ll[static_cast<size_t>(c)]);
                    }
                    gop += own - best;
                }
                const auto len = static_cast<int64_t>(t - t0);
                all[k] += len;
                // Ten frames with a summed difference of -25 give -2.5 per frame. The segment then
                // counts in the curve at floors 3, 4, 6 and 8, and is kept when the configured
                // floor is 2.5 or more. Segments are kept or dropped whole.
                const double per_frame = len > 0 ? gop / static_cast<double>(len) : 0.0;
                for (size_t c = 0; c < kGopCurve.size(); ++c)
                    if (per_frame >= -kGopCurve[c]) curve[k][c] += len;
                if (per_frame < -opt.real_gop_floor) keep[k][i] = 0;
                else kept[k] += len;
            }
        });
        for (size_t k = 0; k < utts.size(); ++k) {
            // The curve is added to and not reset, unlike the two frame totals, so the caller must
            // pass it in zeroed.
            kept_frames += kept[k], all_frames += all[k];
            for (size_t c = 0; c < kGopCurve.size(); ++c) gop_curve[c] += curve[k][c];
        }
        return keep;
    }

    // Mixtures of the real recordings' frames (source `opt.real_source`) per tied state,
    // each frame also counted for its CI state, as the estimation does.
    int write_real(const std::vector<double>& projection, RealSpeech& out, int64_t& kept_frames, int64_t& all_frames,
                   std::array<int64_t, kGopCurve.size()>& gop_curve, std::string& error) const {
        const size_t S = static_cast<size_t>(teacher.n_senones);
        std::vector<std::vector<const float*>> frames(S);
        const std::vector<std::vector<char>> keep = real_segments_kept(kept_frames, all_frames, gop_curve);
        for (size_t k = 0; k < utts.size(); ++k) {
            const UttData& u = utts[k];
            if (!is_real(u)) continue;
            size_t t = 0;
            for (size_t i = 0; i < u.segs.size(); ++i)
                for (int32_t f = u.segs[i].start; f < u.segs[i].end; ++f, ++t) {
                    // Skipping still runs the loop's ++t, which keeps the counter in step with pos
                    // and the feature rows for the segments that follow.
                    if (!keep[k][i]) continue;
                    const int32_t s = senone(u, i, u.pos[t]);
                    frames[static_cast<size_t>(s)].push_back(u.feat.row(t));
                    const int32_t ci = ci_of[static_cast<size_t>(s)];
                    if (ci >= 0 && ci != s) frames[static_cast<size_t>(ci)].push_back(u.feat.row(t));
                }
        }
        // The projection travels with the mixtures because their means and variances have meaning
        // only in the space it produces; a later run that loads them must project with it.
        out.raw_dim = kRawDim;
        out.dim = kDim;
        out.projection = projection;
        out.frames.assign(S, 0);
        out.gmms.assign(S, DiagGmm{});
        GmmOptions go;
        go.max_components = opt.real_components;
        go.frames_per_component = opt.frames_per_component;
        size_t total = 0;
        for (size_t s = 0; s < S; ++s) {
            std::vector<const float*>& use = frames[s];
            // Counted before the thinning, so the error below means that no real frame was left at
            // all.
            total += use.size();
            keep_evenly(use, kMaxStateFrames);
        }
        if (total == 0) return (error = "no corpus utterance has a source starting with " + opt.real_source, -1);
        parallel_for(S, opt.jobs, [&](size_t s, int32_t) {
            // States below the minimum keep an empty mixture and a frame count of 0, CI states
            // included. This is stricter than estimate, where a CI state takes any amount of data.
            if (frames[s].size() < static_cast<size_t>(opt.min_state_frames)) return;
            out.gmms[s] = train_gmm(frames[s], kDim, floor, go);
            // The count is the one left after thinning, at most kMaxStateFrames. estimate
            // multiplies it by the weight to decide how many frames to draw.
            out.frames[s] = out.gmms[s].size() > 0 ? static_cast<int32_t>(frames[s].size()) : 0;
        });
        return 0;
    }

    // Re-aligns the states inside each phone segment with the current model.
    void realign(bool heldout_too) {
        parallel_for(utts.size(), opt.jobs, [&](size_t k, int32_t) {
            UttData& u = utts[k];
            // Held-out utterances keep their evenly divided labels through the training passes and
            // are aligned only when asked for, with the final model.
            if (u.heldout && !heldout_too) return;
            size_t t0 = 0;
            for (size_t i = 0; i < u.segs.size(); ++i) {
                const size_t len = static_cast<size_t>(u.segs[i].end - u.segs[i].start);
                // Scores each frame of the segment against the phone's three states. The segment's
                // own limits do not move; only the states inside it are decided anew.
                std::vector<std::array<double, kStates>> sc(len);
                for (size_t f = 0; f < len; ++f)
                    for (int s = 0; s < kStates; ++s)
                        sc[f][static_cast<size_t>(s)] =
                            gmms[static_cast<size_t>(senone(u, i, s))].log_likelihood(u.feat.row(t0 + f));
                const auto path = align_segment(sc, teacher.tmats[static_cast<size_t>(u.segs[i].states.tmat)]);
                // Without a path, as in a segment too short for its matrix, the earlier labels
                // stay. t0 moves on either way, so the next segment reads its own frames.
                if (path.size() == len) std::copy(path.begin(), path.end(), u.pos.begin() + static_cast<long>(t0));
                t0 += len;
            }
        });
    }

    // Average log likelihood per frame under the current labels.
    double average_ll(bool heldout) const {
        double sum = 0, n = 0;
        // Sums are kept per utterance and added in corpus order, so the figure does not depend on
        // how the workers were scheduled.
        std::vector<double> per(utts.size(), 0.0), cnt(utts.size(), 0.0);
        parallel_for(utts.size(), opt.jobs, [&](size_t k, int32_t) {
            const UttData& u = utts[k];
            if (u.heldout != heldout) return;
            size_t t = 0;
            for (size_t i = 0; i < u.segs.size(); ++i)
                for (int32_t f = u.segs[i].start; f < u.segs[i].end; ++f, ++t) {
                    per[k] += gmms[static_cast<size_t>(senone(u, i, u.pos[t]))].log_likelihood(u.feat.row(t));
                    cnt[k] += 1;
                }
        });
        for (size_t k = 0; k < utts.size(); ++k) sum += per[k], n += cnt[k];
        return n > 0 ? sum / n : 0.0;
    }

    // Phone boundaries of a whole-utterance forced alignment over the teacher's phone
    // sequence (a band around the teacher's segments), against the teacher's.
    void boundary_agreement(int64_t& total, int64_t& within20, int64_t& within50, int64_t& failed, int64_t& words,
                            int64_t& words50) const {
        std::vector<int64_t> tot(utts.size(), 0), w20(utts.size(), 0), w50(utts.size(), 0), bad(utts.size(), 0);
        std::vector<int64_t> wtot(utts.size(), 0), ww50(utts.size(), 0);
        parallel_for(utts.size(), opt.jobs, [&](size_t k, int32_t) {
            const UttData& u = utts[k];
            // At least two phones are needed for a boundary between phones.
            if (!u.heldout || u.segs.size() < 2) return;
            std::vector<int32_t> bounds;
            if (forced_alignment(u, bounds) != 0) {
                bad[k] = 1;
                return;
            }
            // Starts at 1 because the first phone begins with the recording and would always
            // agree.
            for (size_t i = 1; i < u.segs.size(); ++i) {
                const int32_t e = std::abs(bounds[i] - u.segs[i].start);
                ++tot[k];
                // Frames are 10 ms apart, so a difference of 2 is 20 ms and 5 is 50 ms, both
                // limits included.
                if (e <= 2) ++w20[k];
                if (e <= 5) ++w50[k];
            }
            // Word starts: the first phone of each word.
            for (size_t i = 0; i < u.segs.size(); ++i)
                if (u.segs[i].word >= 0 && (i == 0 || u.segs[i - 1].word != u.segs[i].word)) {
                    // Counted for a phone that belongs to a word when the phone before it belongs
                    // to another word or to none. The first phone counts here, unlike in the phone
                    // boundaries above.
                    ++wtot[k];
                    if (std::abs(bounds[i] - u.segs[i].start) <= 5) ++ww50[k];
                }
        });
        total = within20 = within50 = failed = words = words50 = 0;
        for (size_t k = 0; k < utts.size(); ++k) {
            total += tot[k], within20 += w20[k], within50 += w50[k], failed += bad[k];
            words += wtot[k], words50 += ww50[k];
        }
    }

    // Viterbi over the chain of the segments' states; `starts[i]` = first frame of phone i.
    int forced_alignment(const UttData& u, std::vector<int32_t>& starts) const {
        // The segments become one chain of states, three per phone: state 1 of phone 4 is number
        // 13, and dividing by 3 gives the phone back. Returns 0 with the starts filled in, or -1
        // when no path through the bands reaches the end, which includes a recording without
        // frames.
        const int32_t T = static_cast<int32_t>(u.feat.frames());
        const int32_t P = static_cast<int32_t>(u.segs.size());
        const int32_t J = P * kStates;
        // A state may be used only from kBand frames before its phone's segment up to kBand frames
        // after it. This limits the work per frame and how far a boundary can drift from the
        // teacher's.
        auto lo = [&](int32_t j) { return u.segs[static_cast<size_t>(j / kStates)].start - kBand; };
        auto hi = [&](int32_t j) { return u.segs[static_cast<size_t>(j / kStates)].end + kBand; };
        auto tr = [&](int32_t j, int to) {
            return safe_log(teacher.tmats[static_cast<size_t>(u.segs[static_cast<size_t>(j / kStates)].states.tmat)]
                                         [static_cast<size_t>((j % kStates) * (kStates + 1) + to)]);
        };
        std::vector<double> prev(static_cast<size_t>(J), kLogZero), cur(static_cast<size_t>(J));
        // Predecessors are stored only for the states inside each frame's band; `first` keeps the
        // band's lowest state, so state j sits at offset j - first[t].
        std::vector<std::vector<int32_t>> bp(static_cast<size_t>(T));
        std::vector<int32_t> first(static_cast<size_t>(T), 0);
        // The lower edge only moves forward, since segment ends grow along the chain and a state
        // whose band has passed cannot return.
        int32_t jlo = 0;
        for (int32_t t = 0; t < T; ++t) {
            while (jlo < J && hi(jlo) <= t) ++jlo;
            int32_t jhi = jlo;
            while (jhi < J && lo(jhi) <= t) ++jhi;
            first[static_cast<size_t>(t)] = jlo;
            bp[static_cast<size_t>(t)].assign(static_cast<size_t>(std::max(0, jhi - jlo)), -1);
            std::fill(cur.begin(), cur.end(), kLogZero);
            for (int32_t j = jlo; j < jhi; ++j) {
                double best = kLogZero;
                int32_t arg = -1;
                if (t == 0) {
                    // The path must begin in the first state of the first phone; arg 0 only marks
                    // it as reachable.
                    if (j == 0) best = 0, arg = 0;
                } else {
                    const int32_t pos = j % kStates;
                    // The range reaches back over the whole previous phone from any position: from
                    // state 0 of a phone its states are j - 3 to j - 1. Pairs that are not a legal
                    // move are dropped below.
                    for (int32_t from = std::max(0, j - kStates - 1); from <= j; ++from) {
                        if (prev[static_cast<size_t>(from)] <= kLogZero / 2) continue;
                        double w;
                        if (from / kStates == j / kStates) {
                            // Within a phone its own matrix gives the move. Entering a new phone
                            // is possible only at its state 0, at the price of the previous
                            // phone's exit probability, so no phone can be skipped.
                            w = tr(from, pos);
                        } else if (from / kStates + 1 == j / kStates && pos == 0) {
                            w = tr(from, kStates);
                        } else {
                            continue;
                        }
                        const double v = prev[static_cast<size_t>(from)] + w;
                        if (w > kLogZero / 2 && v > best) best = v, arg = from;
                    }
                }
                if (arg < 0) continue;
                const size_t s = static_cast<size_t>(u.segs[static_cast<size_t>(j / kStates)].states.senones[static_cast<size_t>(j % kStates)]);
                cur[static_cast<size_t>(j)] = best + gmms[s].log_likelihood(u.feat.row(static_cast<size_t>(t)));
                bp[static_cast<size_t>(t)][static_cast<size_t>(j - jlo)] = arg;
            }
            // prev becomes the finished column; cur is cleared at the top of the next frame, so
            // old scores cannot leak in.
            prev.swap(cur);
        }
        double best = kLogZero;
        int32_t j = -1;
        // The path must end in the last phone, in a state from which that phone can be left.
        for (int32_t k = J - kStates; k < J; ++k) {
            const double v = prev[static_cast<size_t>(k)] + tr(k, kStates);
            if (prev[static_cast<size_t>(k)] > kLogZero / 2 && tr(k, kStates) > kLogZero / 2 && v > best) best = v, j = k;
        }
        if (j < 0) return -1;
        starts.assign(static_cast<size_t>(P), 0);
        for (int32_t t = T - 1; t >= 0; --t) {
            // Written for each frame while walking backwards, so the value that remains is the
            // earliest frame of the phone. No phone is skipped on a path, so each start gets
            // written.
            starts[static_cast<size_t>(j / kStates)] = t;
            if (t > 0) {
                const int32_t off = j - first[static_cast<size_t>(t)];
                // Stops the walk if a state lies outside the stored band of its frame, before the
                // lookup would leave the row.
                if (off < 0 || off >= static_cast<int32_t>(bp[static_cast<size_t>(t)].size())) return -1;
                j = bp[static_cast<size_t>(t)][static_cast<size_t>(off)];
            }
        }
        return 0;
    }
};

}  // namespace

// Runs the whole training and returns 0, or -1 with the reason in `error`. The target folder is
// untouched until all results have been written beside it. `summary` may be null.
int train(const TrainOptions& opt, std::string& report, std::string& error, TrainSummary* summary) {
    using Clock = std::chrono::steady_clock;
    auto since = [](Clock::time_point a) { return std::chrono::duration<double>(Clock::now() - a).count(); };
    const auto t_all = Clock::now();
    Run run(opt);
    if (opt.out_dir.empty()) return (error = "no output directory", -1);
    const std::filesystem::path out(opt.out_dir);
    // The temporary folder stands next to the target, which keeps the final rename within one
    // parent folder, and the process id separates runs working at the same time.
    const std::filesystem::path tmp = out.string() + ".tmp" + std::to_string(getpid());
    std::error_code ec;
    // Only an earlier model (or an empty folder) is replaced, never another folder.
    if (std::filesystem::exists(out, ec) &&
        !(std::filesystem::is_directory(out, ec) &&
          (std::filesystem::is_empty(out, ec) || std::filesystem::exists(out / "en.jmbi", ec))))
        return (error = out.string() + " exists and holds no model; not replacing it", -1);
    // Clears what an earlier process with the same id may have left; create_directories reports
    // false for a folder that already exists.
    std::filesystem::remove_all(tmp, ec);
    if (!std::filesystem::create_directories(tmp, ec)) return (error = "cannot create " + tmp.string(), -1);
    // The error returns from here on go through this, so that a failed run leaves no temporary
    // folder behind.
    auto fail = [&](const std::string& why) {
        std::filesystem::remove_all(tmp, ec);
        error = why;
        return -1;
    };
    std::ostringstream rep;

    // Teacher and corpus.
    auto t0 = Clock::now();
    // The temporary folder also serves as the work folder for the converted mdef text.
    if (load_teacher(opt.mdef_converter, opt.teacher_dir, tmp.string(), run.teacher, error) != 0) return fail(error);
    run.ci_of = run.teacher.backoff;
    std::vector<Utterance> corpus;
    if (read_corpus(opt.corpus_dir, run.teacher.phones, corpus, error) != 0) return fail(error);
    run.utts.resize(corpus.size());
    for (size_t i = 0; i < corpus.size(); ++i) {
        run.utts[i].utt = std::move(corpus[i]);
        // From ten utterances on, numbers 5, 15, 25 and so on are held out; with two to nine only
        // the last one is, and a single utterance is used for training.
        run.utts[i].heldout = corpus.size() >= 10 ? i % 10 == 5 : (corpus.size() >= 2 && i == corpus.size() - 1);
    }
    rep << "teacher: " << opt.teacher_dir << ": " << run.teacher.phones.size() << " phones, "
        << run.teacher.n_senones << " tied states, " << run.teacher.triphones.size() << " triphones (collapsed), "
        << run.teacher.tmats.size() << " transition matrices\n";

    // Features and labels.
    std::vector<std::string> errors(run.utts.size());
    parallel_for(run.utts.size(), opt.jobs, [&](size_t k, int32_t) {
        UttData& u = run.utts[k];
        std::vector<int16_t> pcm;
        std::string why;
        // The steps stop at the first failure, and `why` then holds its reason. Errors are
        // collected per utterance because a worker cannot return from train.
        if (read_wav(u.utt.wav, pcm, why) != 0 || raw_features(pcm, u.raw, why) != 0 ||
            label_segments(u.utt.segments, run.teacher, u.segs, why) != 0) {
            errors[k] = u.utt.id + ": " + why;
            return;
        }
        fit_segments(u.segs, static_cast<int32_t>(u.raw.frames()));
        if (u.segs.empty()) errors[k] = u.utt.id + ": no frames";
        // Cuts the feature rows to the end of the last segment, so that rows, segments and the
        // positions made next cover the same frames.
        u.raw.data.resize(static_cast<size_t>(u.segs.empty() ? 0 : u.segs.back().end) * kRawDim);
        u.pos = even_positions(u.segs);
    });
    // Reports the first failure in corpus order, whichever worker met its error first.
    for (const auto& e : errors)
        if (!e.empty()) return fail(e);
    const double t_features = since(t0);

    // Projection: LDA over the CI states of the evenly divided segments, or the one the
    // real speech statistics were fitted in.
    t0 = Clock::now();
    std::vector<double> lda;
    if (!opt.real_speech.empty()) {
        // Loaded statistics were fitted in the projection stored with them, so the corpus must be
        // projected the same way; estimating a new one would put their draws in another space.
        if (read_real_speech(opt.real_speech, run.teacher.n_senones, kRawDim, kDim, run.real, error) != 0)
            return fail(error);
        lda = run.real.projection;
    } else {
        // Numbers the CI states from 0 without gaps, as class labels for the estimate. A state
        // shared by two phones keeps its first number.
        std::map<int32_t, int32_t> cls;
        for (const auto& [name, tp] : run.teacher.base)
            for (int32_t s : tp.senones) cls.emplace(s, static_cast<int32_t>(cls.size()));
        std::vector<std::vector<int32_t>> labels(run.utts.size());
        std::vector<const FeatureMatrix*> fs;
        std::vector<const std::vector<int32_t>*> ls;
        for (size_t k = 0; k < run.utts.size(); ++k) {
            const UttData& u = run.utts[k];
            if (u.heldout) continue;
            for (size_t i = 0, t = 0; i < u.segs.size(); ++i)
                for (int32_t f = u.segs[i].start; f < u.segs[i].end; ++f, ++t) {
                    // Frames are classed by the CI state of their tied state. Those without one,
                    // and every second frame, get label -1 and belong to no class.
                    const int32_t ci = run.ci_of[static_cast<size_t>(run.senone(u, i, u.pos[t]))];
                    // Every other frame is plenty for the scatter matrices.
                    labels[k].push_back(ci < 0 || t % 2 == 1 ? -1 : cls.at(ci));
                }
            fs.push_back(&u.raw);
            ls.push_back(&labels[k]);
        }
        lda = estimate_lda(fs, ls, static_cast<int32_t>(cls.size()), kDim, opt.jobs);
        if (lda.empty()) return fail("the corpus is too small for the projection (singular within-class scatter)");
    }
    // The raw values are already normalised per recording, so the cms file carries zero means and
    // unit variances.
    if (write_hlda_file((tmp / "en.hlda").string(), lda, kRawDim, kDim) != 0 ||
        write_cms_file((tmp / "en.cms").string(), std::vector<double>(kRawDim, 0.0), std::vector<double>(kRawDim, 1.0)) != 0 ||
        !enkit::write_text((tmp / "extractor.conf").string(), extractor_conf_text()))
        return fail("cannot write the extractor files in " + tmp.string());
    // The raw values are dropped as soon as an utterance is projected, which frees far more memory
    // than the model features take.
    parallel_for(run.utts.size(), opt.jobs, [&](size_t k, int32_t) {
        run.utts[k].feat = project(run.utts[k].raw, lda, kDim);
        run.utts[k].raw = FeatureMatrix{};
    });
    const double t_projection = since(t0);

    // Vocal tract length perturbation: warped copies of the training utterances' features,
    // projected by the same LDA (estimated on the unwarped features only).
    t0 = Clock::now();
    if (opt.warped_copies > 0) {
        const size_t originals = run.utts.size();
        // One entry per copy, naming the source utterance and its factor, flattens the nested
        // loops so that the copies can be shared out among the workers.
        std::vector<size_t> from;
        std::vector<float> factors;
        for (size_t k = 0; k < originals; ++k) {
            if (run.utts[k].heldout) continue;
            for (const float w : warp_factors(run.utts[k].utt.id, opt.warped_copies, opt.warp_spread, opt.seed)) {
                from.push_back(k);
                factors.push_back(w);
            }
        }
        // The copies grow in a vector of their own because the workers read run.utts meanwhile;
        // appending there could move the utterances under them.
        std::vector<UttData> copies(from.size());
        std::vector<std::string> why_copy(from.size());
        parallel_for(from.size(), opt.jobs, [&](size_t c, int32_t) {
            const UttData& src = run.utts[from[c]];
            UttData& u = copies[c];
            std::vector<int16_t> pcm;
            std::string why;
            if (read_wav(src.utt.wav, pcm, why) != 0 || raw_features(pcm, u.raw, why, factors[c]) != 0) {
                why_copy[c] = src.utt.id + ": " + why;
                return;
            }
            // The same samples and frame rate give the same frame count as the original.
            if (u.raw.frames() < src.feat.frames()) {
                why_copy[c] = src.utt.id + ": the warped copy has fewer frames";
                return;
            }
            // Extra frames are cut so that the segments and positions copied from the source fit
            // the rows exactly.
            u.raw.data.resize(src.feat.frames() * kRawDim);
            u.feat = project(u.raw, lda, kDim);
            u.raw = FeatureMatrix{};
            u.utt.id = src.utt.id;
            u.utt.source = src.utt.source;
            // Warping changes the spectrum and not the timing, so the source's labels serve as a
            // start. Later passes align the copy on its own.
            u.segs = src.segs;
            u.pos = src.pos;
            u.warp = factors[c];
        });
        for (const auto& e : why_copy)
            if (!e.empty()) return fail(e);
        for (auto& c : copies) run.utts.push_back(std::move(c));
    }
    const double t_warp = since(t0);
    {
        // Variance floor: a fraction of the global variance.
        std::vector<double> s1(kDim, 0), s2(kDim, 0);
        double n = 0;
        for (const UttData& u : run.utts)
            if (!u.heldout)
                for (size_t t = 0; t < u.feat.frames(); ++t, n += 1)
                    for (int d = 0; d < kDim; ++d) {
                        s1[static_cast<size_t>(d)] += u.feat.row(t)[d];
                        s2[static_cast<size_t>(d)] += static_cast<double>(u.feat.row(t)[d]) * u.feat.row(t)[d];
                    }
        run.floor.resize(kDim);
        // The variance is the mean square minus the squared mean over the training frames. With a
        // variance of 4 and a fraction of 0.01 the floor is 0.04; 1e-6 keeps it positive for a
        // feature that does not vary.
        for (size_t d = 0; d < kDim; ++d) {
            const double m = s1[d] / std::max(n, 1.0);
            run.floor[d] = std::max(1e-6, opt.var_floor * (s2[d] / std::max(n, 1.0) - m * m));
        }
    }

    // The teacher's densities as prior data, carried over by a map fitted on the training
    // recordings through both front ends.
    t0 = Clock::now();
    double map_explained = 0;
    if (opt.teacher_samples > 0) {
        if (read_teacher_densities(opt.teacher_dir, run.teacher.codebook, run.densities, error) != 0) return fail(error);
        std::vector<FeatureMatrix> tfeat(run.utts.size());
        std::vector<std::string> why_map(run.utts.size());
        parallel_for(run.utts.size(), opt.jobs, [&](size_t k, int32_t) {
            const UttData& u = run.utts[k];
            // The map is fitted on unwarped training recordings only: a held-out one would leak
            // into training, and a copy's features no longer match the audio the teacher's front
            // end would read.
            if (u.heldout || u.warp != 1.0f) return;
            std::vector<int16_t> pcm;
            if (read_wav(u.utt.wav, pcm, why_map[k]) == 0) tfeat[k] = teacher_features(pcm);
        });
        for (const auto& e : why_map)
            if (!e.empty()) return fail(e);
        std::vector<const FeatureMatrix*> xs, ys;
        for (size_t k = 0; k < run.utts.size(); ++k)
            if (tfeat[k].frames() > 0) xs.push_back(&tfeat[k]), ys.push_back(&run.utts[k].feat);
        // The densities' frames are the map's input later on, so both must have the same width; a
        // mismatch would make apply read past a drawn frame.
        if (!xs.empty() && xs[0]->dim != run.densities.dim())
            return fail(opt.teacher_dir + ": the densities are not over the teacher's 39 feature values");
        if (fit_feature_map(xs, ys, run.prior_map, error) != 0) return fail(error);
        // Averages the explained share over the outputs: shares of 0.9 and 0.7 add up to 0.8.
        for (const double e : run.prior_map.explained) map_explained += e / run.prior_map.out;
        // Set only now, since a count above zero is what makes prior_draws use the densities and
        // the map.
        run.prior_frames = opt.teacher_samples;
    }
    const double t_prior = since(t0);

    // Estimation and re-alignment.
    t0 = Clock::now();
    // These passes use at most four components per state, as they only have to improve the labels.
    // The mixtures that are written come from the full-size estimate after the loop, which runs
    // even when no passes are asked for.
    for (int32_t pass = 0; pass < opt.realign_passes; ++pass) {
        run.estimate(std::min(opt.max_components, 4));
        run.realign(false);
    }
    run.estimate(opt.max_components);
    run.realign(true);  // held-out labels follow the final model too
    const double t_train = since(t0);
    int64_t real_frames = 0, real_kept = 0, real_all = 0;
    std::array<int64_t, kGopCurve.size()> gop_curve{};
    // Comes after the final alignment, so real frames are gathered under the final labels. Inside
    // the block, `out` is the statistics and hides the folder of the same name.
    if (!opt.write_real_speech.empty()) {
        RealSpeech out;
        if (run.write_real(lda, out, real_kept, real_all, gop_curve, error) != 0 ||
            write_real_speech(opt.write_real_speech, out, error) != 0)
            return fail(error);
        // Each real frame also counts for its CI state, so this sum can exceed the number of
        // frames in the recordings.
        for (const int32_t n : out.frames) real_frames += n;
    }

    // Quality figures.
    t0 = Clock::now();
    const double ll_train = run.average_ll(false), ll_held = run.average_ll(true);
    int64_t bounds = 0, w20 = 0, w50 = 0, unaligned = 0, words = 0, words50 = 0;
    run.boundary_agreement(bounds, w20, w50, unaligned, words, words50);
    const double t_eval = since(t0);

    // Real speech never trained on: is the best-scoring tied state of each speech frame one of
    // the teacher's phone's? A steadier figure than word errors on a handful of recordings.
    int64_t dev_frames = 0, dev_right = 0;
    if (!opt.dev_dir.empty()) {
        std::vector<Utterance> dev;
        if (read_corpus(opt.dev_dir, run.teacher.phones, dev, error) != 0) return fail("dev corpus: " + error);
        // Only CI states get a name. A triphone's state reaches its phone through ci_of in the
        // comparison below.
        std::vector<std::string> phone_of(static_cast<size_t>(run.teacher.n_senones));
        for (const auto& [name, tp] : run.teacher.base)
            for (const int32_t s : tp.senones) phone_of[static_cast<size_t>(s)] = name;
        // States no kept phone uses hold copies of silence's mixture and would only tie with it,
        // so they are left out of the contest.
        std::vector<int32_t> used;
        for (size_t s = 0; s < phone_of.size(); ++s)
            if (run.ci_of[s] >= 0) used.push_back(static_cast<int32_t>(s));
        std::vector<int64_t> frames(dev.size(), 0), right(dev.size(), 0);
        std::vector<std::string> why_dev(dev.size());
        parallel_for(dev.size(), opt.jobs, [&](size_t k, int32_t) {
            std::vector<int16_t> pcm;
            FeatureMatrix raw;
            std::string why;
            if (read_wav(dev[k].wav, pcm, why) != 0 || raw_features(pcm, raw, why) != 0) {
                why_dev[k] = dev[k].id + ": " + why;
                return;
            }
            const FeatureMatrix f = project(raw, lda, kDim);
            for (const Segment& seg : dev[k].segments) {
                if (seg.phone == "sil") continue;
                // The labels may run beyond the frames the front end made; the second condition
                // stops there.
                for (int32_t t = seg.start; t < seg.end && static_cast<size_t>(t) < f.frames(); ++t) {
                    double best = kLogZero;
                    int32_t arg = -1;
                    for (const int32_t s : used) {
                        const double ll = run.gmms[static_cast<size_t>(s)].log_likelihood(f.row(static_cast<size_t>(t)));
                        if (ll > best) best = ll, arg = s;
                    }
                    ++frames[k];
                    // The winning state is taken to its CI state and then to that state's phone,
                    // so any context of the right phone counts as a hit.
                    if (arg >= 0 && phone_of[static_cast<size_t>(run.ci_of[static_cast<size_t>(arg)])] == seg.phone)
                        ++right[k];
                }
            }
        });
        for (const auto& e : why_dev)
            if (!e.empty()) return fail("dev corpus: " + e);
        for (size_t k = 0; k < dev.size(); ++k) dev_frames += frames[k], dev_right += right[k];
    }
    const double dev_accuracy = dev_frames ? 100.0 * static_cast<double>(dev_right) / static_cast<double>(dev_frames) : 0.0;

    // The recogniser's model set.
    t0 = Clock::now();
    DX_SR::GmmModelSet set;
    if (build_model_set(run.teacher, run.gmms, set, error) != 0) return fail(error);
    if (set.write_binary((tmp / "en.jmbi").string()) != 0) return fail("cannot write en.jmbi: " + set.last_error());

    // The aligner's monophone set on the feature library's features.
    std::vector<void*> handles(static_cast<size_t>(std::max(1, opt.jobs)), nullptr);
    if (FE_Init() != 0) return fail("the feature library does not start");
    for (auto& h : handles)
        if (FE_GetHandle(&h, opt.align_feature.c_str(), nullptr, nullptr) != 0) {
            for (auto& g : handles) FE_ReleaseHandle(&g);
            return fail("the feature library has no category " + opt.align_feature);
        }
    parallel_for(run.utts.size(), opt.jobs, [&](size_t k, int32_t w) {
        UttData& u = run.utts[k];
        if (u.warp != 1.0f) return;  // the aligner's set learns from the recordings as they are
        std::vector<int16_t> pcm;
        std::string why;
        FeatData* block = nullptr;
        void* h = handles[static_cast<size_t>(w)];
        if (read_wav(u.utt.wav, pcm, why) != 0 || FE_Reset(h) != 0 ||
            FE_ExtractFeat(h, reinterpret_cast<const char*>(pcm.data()), pcm.size() * 2, &block, 1) != 0 || block == nullptr) {
            errors[k] = u.utt.id + ": aligner features failed " + why;
            return;
        }
        // feat_size is divided by the four bytes of a float to give the number of values per
        // frame, which the copy below uses as its row width.
        u.align_feat.dim = block->feat_size / 4;
        u.align_feat.data.assign(block->feat_data, block->feat_data + static_cast<size_t>(block->frame_num) * static_cast<size_t>(u.align_feat.dim));
    });
    for (auto& h : handles) FE_ReleaseHandle(&h);
    for (const auto& e : errors)
        if (!e.empty()) return fail(e);
    const int32_t adim = run.utts.empty() ? 0 : run.utts[0].align_feat.dim;
    std::map<std::string, std::array<std::vector<const float*>, kStates>> aframes;
    // Creates an entry for each phone up front. The parallel training below reads the map with
    // operator[], which would insert a missing key and so change the map under the other workers.
    for (const std::string& p : run.teacher.phones) aframes[p];
    std::vector<double> afloor(static_cast<size_t>(adim), 0.0);
    {
        std::vector<double> s1(static_cast<size_t>(adim), 0), s2(static_cast<size_t>(adim), 0);
        double n = 0;
        for (const UttData& u : run.utts) {
            if (u.heldout || u.warp != 1.0f || u.align_feat.dim != adim) continue;
            size_t t = 0;
            for (size_t i = 0; i < u.segs.size(); ++i)
                for (int32_t f = u.segs[i].start; f < u.segs[i].end; ++f, ++t) {
                    // The feature library may give fewer frames than the trainer's front end. t
                    // then stays where it is, so the remaining segments stop here at once too.
                    if (t >= u.align_feat.frames()) break;
                    const float* x = u.align_feat.row(t);
                    // Uses the positions of the final alignment, so the aligner's monophones learn
                    // from the same state boundaries as the recogniser's set.
                    aframes[u.segs[i].phone][static_cast<size_t>(u.pos[t])].push_back(x);
                    for (size_t d = 0; d < static_cast<size_t>(adim); ++d) s1[d] += x[d], s2[d] += static_cast<double>(x[d]) * x[d];
                    n += 1;
                }
        }
        for (size_t d = 0; d < static_cast<size_t>(adim); ++d) {
            const double m = s1[d] / std::max(n, 1.0);
            // The same floor rule as for the model features, here over the aligner's own values.
            afloor[d] = std::max(1e-6, opt.var_floor * (s2[d] / std::max(n, 1.0) - m * m));
        }
    }
    const std::vector<std::string>& aphones = run.teacher.phones;
    std::vector<std::array<DiagGmm, kStates>> agmm(aphones.size());
    GmmOptions ago;
    ago.max_components = opt.align_components;
    ago.frames_per_component = opt.frames_per_component;
    // One index covers phone and position: 7 is position 1 of phone 2.
    parallel_for(aphones.size() * kStates, opt.jobs, [&](size_t k, int32_t) {
        auto& fr = aframes[aphones[k / kStates]][k % kStates];
        std::vector<const float*> use = fr;
        keep_evenly(use, kMaxAlignerFrames);
        agmm[k / kStates][k % kStates] = train_gmm(use, adim, afloor, ago);
    });
    HmmModelSet aligner;
    int32_t aligner_empty = 0;
    if (build_aligner_set(run.teacher, agmm, aligner, aligner_empty, error) != 0) return fail(error);
    if (!aligner.WriteFile((tmp / "en_align.hmm").string().c_str(), false) ||
        !enkit::write_text((tmp / "align_feature.txt").string(), opt.align_feature + "\n"))
        return fail("cannot write the aligner set");
    const double t_write = since(t0);

    // Report.
    std::map<std::string, std::pair<int64_t, int64_t>> per_source;  // frames, utterances
    int64_t train_frames = 0, held_frames = 0, warped_frames = 0, warped_utts = 0;
    for (const UttData& u : run.utts) {
        // Warped copies are counted apart, so the training and source figures describe recorded
        // speech only.
        if (u.warp != 1.0f) {
            warped_frames += static_cast<int64_t>(u.feat.frames());
            ++warped_utts;
            continue;
        }
        // Sources grouped by voice ("engine:voice"), perturbations folded in.
        const std::string& src = u.utt.source;
        // Cuts the name at its second colon: a:b:c is counted under a:b. With one colon or none c2
        // is npos, and the whole name is used.
        const size_t c1 = src.find(':'), c2 = c1 == std::string::npos ? c1 : src.find(':', c1 + 1);
        auto& e = per_source[src.substr(0, c2)];
        e.first += static_cast<int64_t>(u.feat.frames());
        e.second += 1;
        (u.heldout ? held_frames : train_frames) += static_cast<int64_t>(u.feat.frames());
    }
    std::map<size_t, int32_t> sizes;
    std::map<size_t, int32_t> asizes;
    // Counts how many states have each mixture size, copies made by the backoff included.
    for (size_t s = 0; s < run.gmms.size(); ++s) ++sizes[run.gmms[s].size()];
    for (const auto& a : agmm)
        for (const auto& g : a) ++asizes[g.size()];
    size_t gaussians = 0;
    for (const auto& g : run.gmms) gaussians += g.size();
    rep << "corpus: " << opt.corpus_dir << ": " << run.utts.size() << " utterances, " << train_frames
        << " training frames (" << seconds(static_cast<double>(train_frames) / 100.0) << "), " << held_frames
        << " held-out frames (every tenth utterance)\n";
    if (opt.warped_copies > 0)
        rep << "vocal tract length perturbation: " << warped_utts << " warped copies (" << opt.warped_copies
            << " per training utterance, factors within 1 -+ " << opt.warp_spread << ", cut-offs " << kWarpLowerCutOff
            << "-" << kWarpUpperCutOff << " Hz), " << warped_frames << " frames\n";
    for (const auto& [src, e] : per_source)
        rep << "  source " << src << ": " << e.second << " utterances, " << e.first << " frames ("
            << seconds(static_cast<double>(e.first) / 100.0) << ")\n";
    rep << "features: " << kChannels << " log mel channels + log energy, deltas of 2 orders, whole-recording "
        << "mean/variance normalisation, LDA " << kRawDim << " -> " << kDim << " (classes: CI states)\n";
    if (run.prior_frames > 0) {
        rep << "prior data: " << run.prior_frames << " frames drawn per tied state from the teacher's densities ("
            << opt.teacher_dir << "), carried over by an affine map that explains " << std::lround(100 * map_explained)
            << " % of the features' variance on the training recordings (per value:";
        for (const double e : run.prior_map.explained) rep << " " << std::lround(100 * e);
        rep << ")\n";
    }
    rep << "tied states: " << run.teacher.n_senones << "; trained " << run.trained << ", backed off to the CI state "
        << run.backed_off << ", CI states without data (global Gaussian) " << run.ci_empty << ", unused by kept phones "
        << run.unused << "\n";
    rep << "mixture sizes (components: states):";
    for (const auto& [k, v] : sizes) rep << " " << k << ":" << v;
    rep << "\nGaussians: " << gaussians << "; HMMs: " << set.hmms().size() << "; en.jmbi: "
        << std::filesystem::file_size(tmp / "en.jmbi", ec) << " bytes; re-alignment passes: " << opt.realign_passes
        << "\n";
    // Applies to all the numbers that follow; the floors further down switch to the shortest form
    // and back.
    rep.precision(3);
    rep << std::fixed << "average log-likelihood per frame: training " << ll_train << ", held-out " << ll_held << "\n";
    rep << "forced alignment against the teacher on held-out utterances: " << bounds << " phone boundaries, "
        << (bounds ? 100.0 * static_cast<double>(w20) / static_cast<double>(bounds) : 0.0) << " % within 20 ms, "
        << (bounds ? 100.0 * static_cast<double>(w50) / static_cast<double>(bounds) : 0.0) << " % within 50 ms ("
        << unaligned << " utterances without a path); word starts: " << words << ", "
        << (words ? 100.0 * static_cast<double>(words50) / static_cast<double>(words) : 0.0) << " % within 50 ms\n";
    if (!run.real.gmms.empty()) {
        int64_t n = 0, states = 0;
        // The comparison adds 1 for each state that has real frames.
        for (const int32_t f : run.real.frames) n += f, states += f > 0;
        rep << "real speech statistics: " << opt.real_speech << ": " << states << " tied states, " << n
            << " frames, drawn " << opt.real_weight << " per frame; their projection used\n";
    }
    if (!opt.write_real_speech.empty())
        rep << "real speech statistics written to " << opt.write_real_speech << ": " << real_frames
            << " frames of sources " << opt.real_source << "*\n";
    if (!opt.write_real_speech.empty() && opt.real_gop_floor >= 0) {
        rep << "  segments whose phone scores at most " << std::defaultfloat << opt.real_gop_floor
            << " per frame below the best native phone: " << real_kept << " of " << real_all
            << " frames kept (at other floors:";
        for (size_t c = 0; c < kGopCurve.size(); ++c) rep << " " << kGopCurve[c] << ": " << gop_curve[c];
        rep << std::fixed << ")\n";
    }
    if (!opt.dev_dir.empty())
        rep << "real speech never trained on (" << opt.dev_dir << "): " << dev_frames
            << " speech frames, the best-scoring tied state belongs to the teacher's phone in " << dev_accuracy
            << " %\n";
    rep << "aligner set: " << aphones.size() << " monophones on " << opt.align_feature << " (" << adim
        << " values), mixture sizes:";
    for (const auto& [k, v] : asizes) rep << " " << k << ":" << v;
    rep << "; states without data " << aligner_empty << "\n";
    rep << "time: features " << seconds(t_features) << ", projection " << seconds(t_projection) << ", warped copies "
        << seconds(t_warp) << ", prior map " << seconds(t_prior) << ", estimation "
        << seconds(t_train) << ", evaluation " << seconds(t_eval) << ", writing " << seconds(t_write) << ", total "
        << seconds(since(t_all)) << " on " << opt.jobs << " threads\n";
    report = rep.str();
    // Report and summary are filled before the last file steps, so a caller should rely on them
    // only when 0 is returned.
    if (summary != nullptr) {
        summary->train_frames = train_frames;
        summary->heldout_frames = held_frames;
        summary->states_trained = run.trained;
        summary->states_backed_off = run.backed_off;
        summary->gaussians = static_cast<int64_t>(gaussians);
        summary->ll_train = ll_train;
        summary->ll_heldout = ll_held;
        summary->boundaries = bounds;
        summary->within_20ms = bounds ? 100.0 * static_cast<double>(w20) / static_cast<double>(bounds) : 0.0;
        summary->unaligned = unaligned;
        summary->word_starts = words;
        summary->word_starts_within_50ms = words ? 100.0 * static_cast<double>(words50) / static_cast<double>(words) : 0.0;
        summary->dev_frames = dev_frames;
        summary->dev_phone_accuracy = dev_accuracy;
        summary->map_explained = map_explained;
        summary->real_frames = real_frames;
        summary->real_frames_judged = real_all;
        summary->real_frames_kept = real_kept;
        summary->within_50ms = bounds ? 100.0 * static_cast<double>(w50) / static_cast<double>(bounds) : 0.0;
    }
    if (!enkit::write_text((tmp / "report.txt").string(), report)) return fail("cannot write report.txt");
    // The earlier model goes first, because a rename does not replace a folder that still has
    // content. The check at the start made sure that only a model or an empty folder can stand
    // here.
    std::filesystem::remove_all(out, ec);
    std::filesystem::rename(tmp, out, ec);
    // ec now holds the outcome of the rename, which overwrote that of the removal.
    if (ec) return fail("cannot move the model into " + out.string() + ": " + ec.message());
    return 0;
}

}  // namespace enkit_train

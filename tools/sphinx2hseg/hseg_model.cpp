/*
 * Builds aligner HMMs from a model directory that sphinx2jmbi::read_model_dir has loaded. For each
 * phone kept, convert_model_dir fills the emitting states from the phone's senones, then reduces
 * each source transition row to a stay and a move to the next state. settle_row adjusts that row
 * so that its float sum holds both in memory and after the text form. A finished HMM must pass
 * CheckParam before it moves into the output set. A failure part way leaves the HMMs added so far
 * in that set.
 */
#include "hseg_model.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace sphinx2hseg {

namespace {

// The value the text form's "%e" gives back.
float through_text(float x) {
    // "%e" keeps seven significant digits, fewer than a float may need: 1/3 is held as about
    // 0.33333334 and comes back from "3.333333e-01" as about 0.3333333.
    char buf[32];
    std::snprintf(buf, sizeof buf, "%e", static_cast<double>(x));
    return std::strtof(buf, nullptr);
}

// The reader's check: the row summed in float, in order, within one float epsilon of 1.
bool sums_to_one(const float* row, int n) {
    // Float addition rounds at each step, so another order or a double sum could give a different
    // verdict. Just four sums pass: 1 - eps, 1 - eps/2, 1 and 1 + eps, since floats below 1 lie
    // half as far apart.
    float sum = 0;
    for (int j = 0; j < n; ++j) sum += row[j];
    return std::fabs(sum - 1.0f) <= FLT_EPSILON;
}

}  // namespace

// Rounds the row as the text form stores it, then nudges its largest entry ulp by ulp
// until the float sum passes.
bool settle_row(float* row, int n) {
    // row[largest] is already rounded whenever it is compared, because largest never runs ahead of
    // j. On a tie the first entry stays.
    int largest = 0;
    for (int j = 0; j < n; ++j) {
        row[j] = through_text(row[j]);
        if (row[j] > row[largest]) largest = j;
    }
    if (sums_to_one(row, n)) return true;
    const float base = row[largest];
    // Tries +1, -1, +2, -2 ulps and so on, each counted from base, so the smallest change that
    // works is the one kept.
    for (int k = 1; k <= 256; ++k) {
        for (const float direction : {1.0f, -1.0f}) {
            float candidate = base;
            for (int i = 0; i < k; ++i) candidate = std::nextafter(candidate, direction * 2.0f);
            // Between 0.5 and 1 the text steps by 1e-7 but floats by about 6e-8, so some floats
            // have no text of their own; such a candidate would read back as another value and
            // spoil the sum.
            if (through_text(candidate) != candidate) continue;
            row[largest] = candidate;
            if (sums_to_one(row, n)) return true;
        }
    }
    row[largest] = base;
    return false;
}

int convert_model_dir(const std::string& dir, const sphinx2jmbi::Options& options, HmmModelSet& out,
                      std::string& error) {
    sphinx2jmbi::SphinxModel model;
    if (sphinx2jmbi::read_model_dir(dir, model, error) != 0) return -1;
    const int32_t dim = model.veclen;
    const int32_t mix = model.n_density;
    if (dim > GausDist::kMaxDim || mix > GausDist::kMaxMix) return (error = "mixtures too large for the aligner", -1);
    if (model.n_rows + 2 > HmmModel::kMaxStates) return (error = "transition matrices have too many states", -1);
    // Adds the entry and exit states: three emitting states give n = 5, with 0 the entry, 1 to 3
    // emitting and 4 the exit.
    const int32_t n = model.n_rows + 2;
    for (const sphinx2jmbi::Phone& phone : model.phones) {
        if (phone.name.find('-') != std::string::npos) continue;  // context-dependent
        auto hmm = std::make_unique<HmmModel>();
        const std::string name = phone.name == "SIL" ? "sil" : phone.name;
        if (!hmm->Init(name.c_str(), n)) return (error = "cannot create HMM " + name, -1);
        for (int32_t k = 1; k <= model.n_rows; ++k) {
            const int32_t senone = phone.senones[static_cast<size_t>(k - 1)];
            GausDist& state = hmm->GetState(k);
            if (!state.Init(dim, mix)) return (error = "cannot create a state of " + name, -1);
            double weight_sum = 0;
            std::vector<float> weights(static_cast<size_t>(mix));
            for (int32_t m = 0; m < mix; ++m) {
                // Means and variances lie by senone, then mixture, then dimension: with mix 8 and
                // dim 39, senone 2 and mixture 3 start at (2 * 8 + 3) * 39 = 741.
                const size_t at = (static_cast<size_t>(senone) * mix + m) * dim;
                for (int32_t d = 0; d < dim; ++d) {
                    state.GetMean(m)[d] = model.means[at + d];
                    const float v = model.vars[at + d];
                    state.GetVar(m)[d] = v < options.var_floor ? options.var_floor : v;
                }
                float w = model.mixw[static_cast<size_t>(senone) * mix + m];
                // NaN compares false with the floor, so it needs the isfinite test; one left in
                // would turn weight_sum and every weight of the state into NaN.
                if (!std::isfinite(w) || w < options.mixw_floor) w = options.mixw_floor;
                weights[static_cast<size_t>(m)] = w;
                weight_sum += w;
            }
            for (int32_t m = 0; m < mix; ++m)
                state.SetWeight(m, static_cast<float>(weights[static_cast<size_t>(m)] / weight_sum));
            if (!state.Valid()) return (error = "invalid Gaussian in " + name, -1);
            state.PrepareGausParam();
        }
        float* trans = hmm->GetTrans();
        trans[1] = 1.0f;  // entry -> first emitting state
        for (int32_t r = 0; r < model.n_rows; ++r) {
            const float* src = model.tmat.data() + (static_cast<size_t>(phone.tmat) * model.n_rows + r) *
                                                       (model.n_rows + 1);
            // Columns up to r count as staying, so backward moves are folded in there; later
            // columns count as moving on. Row 0 of {0.6, 0.3, 0.1, 0} gives stay 0.6 and next 0.4.
            double stay = 0, next = 0;
            for (int32_t c = 0; c <= model.n_rows; ++c) {
                const double p = std::isfinite(src[c]) && src[c] > 0 ? src[c] : 0;
                (c <= r ? stay : next) += p;
            }
            if (!(stay + next > 0)) return (error = "transition matrix of " + name + " has an empty row", -1);
            // Source row r belongs to state r + 1. For the last of three rows, r = 2, the cells
            // are 3 and 4, the latter being the exit. Other cells keep what Init left, and
            // settle_row counts them in its sum.
            float* row = trans + static_cast<size_t>(r + 1) * n;
            row[r + 1] = static_cast<float>(stay / (stay + next));
            row[r + 2] = static_cast<float>(next / (stay + next));
            if (!settle_row(row, n)) return (error = "cannot normalise a transition row of " + name, -1);
        }
        if (!hmm->CheckParam()) return (error = "converted HMM " + name + " fails the transition check", -1);
        // Ownership passes to the set. A model with both "SIL" and "sil" ends here, as both map to
        // one name.
        if (!out.AddHmmModel(std::move(hmm))) return (error = "duplicate phone " + name, -1);
    }
    if (out.GetHmmModel("sil") == nullptr) return (error = "the model has no silence phone", -1);
    return 0;
}

}  // namespace sphinx2hseg

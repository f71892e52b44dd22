#pragma once

// Acoustic model training on a corpus directory with the teacher's phone segments:
// the recogniser's model set (en.jmbi) with the teacher's tying and transitions,
// its extractor settings, and the phone aligner's monophone set.

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "corpus.h"
#include "model_features.h"
#include "gmm.h"
#include "recognizer/acoustic/aligner/hmm_model_set.h"
#include "recognizer/acoustic/gmm_model_set.h"
#include "teacher.h"

namespace enkit_train {

struct TrainOptions {
    std::string corpus_dir;
    std::string out_dir;
    int32_t jobs = 1;
    std::string teacher_dir = "/usr/share/pocketsphinx/model/en-us/en-us";
    std::string mdef_converter = "pocketsphinx_mdef_convert";
    int32_t max_components = 16;     ///< final mixtures of the recogniser's states
    int32_t align_components = 8;    ///< mixtures of the aligner's states
    int32_t realign_passes = 2;      ///< state re-alignments inside the phone segments
    double frames_per_component = 40;
    int32_t min_state_frames = 30;   ///< below this a tied state takes its CI state's mixture
    double var_floor = 0.1;          ///< fraction of the global variance
    /// Vocal tract length perturbation: every training utterance also enters with this
    /// many copies of its features at other filter-bank warps (same frames, same labels).
    int32_t warped_copies = 0;
    double warp_spread = 0.12;       ///< warp factors within 1 -+ this
    uint64_t seed = 20240601;
    /// Optional: a corpus folder of real recordings never trained on (utts.txt and the
    /// teacher's phone segments) on which the report measures the final model.
    std::string dev_dir;
    /// Frames drawn from each tied state of the teacher's own densities (trained on real
    /// speech), carried into the model's features by a fitted affine map, added to the
    /// state's data at every estimation (0: none).
    int32_t teacher_samples = 2000;
    std::string align_feature = "FBank_16k_E_D2_C_120_Offline";
    /// Real speech statistics (real_speech.h): frames drawn from each tied state's real
    /// mixture join its data at every estimation, and the file's projection replaces the
    /// one estimated from the corpus (empty: none).
    std::string real_speech;
    double real_weight = 1.0;  ///< frames drawn per real frame the state's mixture was fitted on
    /// Where to write the statistics of the corpus utterances whose source starts with
    /// `real_source`, taken at the final alignment (empty: not written).
    std::string write_real_speech;
    std::string real_source = "learner:";
    int32_t real_components = 2;  ///< components of each tied state's written mixture
    /// With a value >= 0, a real phone segment enters the written statistics only when its
    /// phone scores, per frame on average, at most this far below the best phone of CI
    /// models trained without the real recordings (natural log; negative: every segment).
    double real_gop_floor = -1;
};

/// Runs `fn(i, worker)` for i in 0..n-1 on `jobs` threads (worker 0..jobs-1).
void parallel_for(size_t n, int32_t jobs, const std::function<void(size_t, int32_t)>& fn);

/// Best state path through one phone segment: `scores` holds, per frame, the log
/// likelihood of each of the three states; `tmat` is the teacher's row-normalised
/// kStates x (kStates + 1) matrix. The path starts in state 0 and leaves through a
/// state with an exit move. Returns the state per frame, or empty when no path exists.
std::vector<int32_t> align_segment(const std::vector<std::array<double, kStates>>& scores,
                                   const std::array<float, kStates*(kStates + 1)>& tmat);

/// Writes the recogniser's model set: one mixture and GMM per teacher tied state
/// (`gmms[s]`, named after s), the teacher's matrices with entry and exit states,
/// HMMs "sil", "sp" (one-state tee model on sil's middle state), every base phone and
/// every collapsed triphone "l-c+r". Returns 0, or -1 with the reason.
int build_model_set(const Teacher& teacher, const std::vector<DiagGmm>& gmms, DX_SR::GmmModelSet& out,
                    std::string& error);

/// Builds the phone aligner's set: per teacher base phone (`gmms` in the order of
/// teacher.phones) an HMM of entry, three emitting states and exit, the teacher's
/// transitions with skips folded into the next-state move. A state without data takes
/// silence's middle state (counted in `empty_states`). Returns 0, or -1 with the reason.
int build_aligner_set(const Teacher& teacher, const std::vector<std::array<DiagGmm, kStates>>& gmms, HmmModelSet& out,
                      int32_t& empty_states, std::string& error);

/// Figures of one training run (also in report.txt).
struct TrainSummary {
    int64_t train_frames = 0, heldout_frames = 0;
    int32_t states_trained = 0, states_backed_off = 0;
    int64_t gaussians = 0;
    double ll_train = 0, ll_heldout = 0;         ///< average log likelihood per frame
    int64_t boundaries = 0;                      ///< held-out phone boundaries compared
    double within_20ms = 0, within_50ms = 0;     ///< percent of them
    int64_t unaligned = 0;
    int64_t word_starts = 0;                     ///< held-out word starts compared
    double word_starts_within_50ms = 0;          ///< percent of them
    int64_t dev_frames = 0;                      ///< speech frames of `dev_dir`
    double dev_phone_accuracy = 0;               ///< percent of them whose best tied state is the teacher's phone's
    double map_explained = 0;                    ///< the prior's feature map: mean share of variance explained
    int64_t real_frames = 0;                     ///< frames the written real speech statistics were fitted on
    int64_t real_frames_judged = 0;              ///< frames of the real recordings
    int64_t real_frames_kept = 0;                ///< of them, in segments the floor kept
};

/// Trains and writes the model directory (into a temporary directory beside
/// `out_dir`, renamed into place at the end). `report` receives report.txt's text.
/// Returns 0, or -1 with the reason in `error`.
int train(const TrainOptions& options, std::string& report, std::string& error, TrainSummary* summary = nullptr);

}  // namespace enkit_train

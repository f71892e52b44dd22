#pragma once

// Integer-binned score histogram for histogram pruning: after recording the scores of
// a frame it yields the score above which about N of them lie.
//
// Scores are natural-log floats, rounded half away from zero (in double precision)
// before they are binned. Bin i covers [minScore_ + i * binWidth_, that + binWidth_ - 1].
//
// Errors (a bad range at construction, a score above the range given to addScore, an
// inconsistent histogram in calcThresh) are reported through Torch::error and never
// end the process. A histogram whose construction failed has no bins, records nothing
// and never cuts (valid() is false).

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <vector>

namespace Juicer {

class Histogram {
 public:
  struct Bin {
    int32_t min = 0;          // lowest rounded score of the bin
    int32_t max = 0;          // highest rounded score of the bin
    int32_t cnt = 0;          // scores counted in the bin
    float best = -FLT_MAX;    // extremes seen by addScore
    float worst = FLT_MAX;
  };

  /// More bins than this is refused (a beam that large is a configuration error).
  static constexpr int64_t kMaxBins = int64_t{1} << 20;
  /// The score vector reserves 50 entries per allowed hypothesis, at most this many.
  static constexpr int64_t kMaxReserve = int64_t{1} << 22;

  /// Bins of width bin_width covering trunc(min_score - 1) .. trunc(max_score + 1),
  /// the top widened to a whole bin. max_active sizes the score vector (50 per hypothesis).
  Histogram(int bin_width, float min_score, float max_score, int max_active);
  virtual ~Histogram();
  Histogram(const Histogram&) = delete;
  Histogram& operator=(const Histogram&) = delete;

  bool valid() const { return nBins > 0; }

  /// Records a score for calcThresh (after update); scores outside the range are
  /// dropped silently and not counted.
  void addScore2(float score);
  /// addScore2 and its binning at once: the score goes straight into its bin, so
  /// calcThresh needs no update for it. The search calls it for every emitted state.
  void countScore(float score) { count += bin_score(score); }
  /// countScore but for count: 1 when the score went into a bin (to be added to count
  /// by the caller, which may sum several), else 0.
  int bin_score(float score) {
    // Rounded as round_score does; a float that far out lies outside every int32 range.
    const double d = score;
    if (!(d > -0x1p62 && d < 0x1p62)) return 0;
    // d - 0.5 below zero, d + 0.5 otherwise (-0.0 gives 0 either way), without a branch
    // on the sign, which the search's scores change at random.
    const int64_t r = static_cast<int64_t>(d + std::copysign(0.5, d));
    if (r < minScore_ || r > maxScore_) return 0;
    ++bins[static_cast<std::size_t>(bin_of(static_cast<int32_t>(r)))].cnt;
    return 1;
  }
  /// Counts a score directly in its bin; when old_score > -FLT_MAX, that score leaves
  /// its bin (a hypothesis whose score changed). Returns 0, or -1 after an error
  /// (score or old score above the range: nothing more is changed).
  int addScore(float score, float old_score = -FLT_MAX);
  /// Puts the scores recorded by addScore2 into their bins (count is unchanged).
  void update();
  /// A score, on a bin edge (bin min - 0.5), above which about n recorded scores lie;
  /// the lowest bin's edge when n covers every score. -FLT_MAX for an invalid histogram.
  float calcThresh(int n);
  void reset();
  void resetBin(int i);
  /// Prints the bins to standard output.
  void outputText() const;

  int32_t count = 0;           // scores recorded since the last reset
  float best = -FLT_MAX;       // extremes recorded by addScore
  float worst = FLT_MAX;
  int32_t nBins = 0;           // 0 when construction failed
  int32_t minScore_ = 0;       // lowest rounded score covered
  int32_t maxScore_ = -1;      // highest rounded score covered
  int32_t binWidth_ = 0;
  std::vector<int32_t> scores; // rounded scores of addScore2, not yet binned
  int64_t capacity = 0;        // 50 x the maximum active count
  std::vector<Bin> bins;

 private:
  // The search's histograms have bins of one value: no division for them. A flag of its
  // own, since the compiler folds "w == 1 ? x : x / w" into the division.
  int32_t bin_of(int32_t rounded) const {
    return unit_bins_ ? rounded - minScore_ : (rounded - minScore_) / binWidth_;
  }
  bool unit_bins_ = false;  // binWidth_ is 1
};

/// x rounded half away from zero and truncated, in double precision (NaN stays NaN).
double round_score(float x);

}  // namespace Juicer

/*
 * Counts scores in integer bins and derives from them the cut that keeps roughly the n best.
 * Scores come in through addScore2, which only queues them until update bins them, or through
 * addScore, which bins them at once. Both raise count straight away, so update has to run before
 * calcThresh, which sums the bins from the top down. A constructor that fails leaves nBins at 0;
 * such a histogram then records nothing and cuts nothing.
 */
#include "recognizer/decoding/histogram.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>

#include "recognizer/frame/torch.h"

namespace Juicer {

// Half is added away from zero before truncating: 2.5 gives 3 and -2.5 gives -3. NaN takes the
// second branch and stays NaN.
double round_score(float x) {
  const double d = x;
  return d < 0.0 ? std::trunc(d - 0.5) : std::trunc(d + 0.5);
}

Histogram::Histogram(int bin_width, float min_score, float max_score, int max_active) {
  if (!(min_score < max_score)) {  // NaN refused as well
    Torch::error("Histogram::Histogram - minScore_ >= maxScore_");
    return;
  }
  const double low = std::trunc(static_cast<double>(min_score) - 1.0);
  const double high = std::trunc(static_cast<double>(max_score) + 1.0);
  // Tested while still double, so an infinite bound is refused before the cast to int64_t, which
  // could not hold it.
  if (low < INT_MIN || high > INT_MAX) {
    Torch::error("Histogram::Histogram - score range too wide");
    return;
  }
  if (bin_width < 1) {
    Torch::error("Histogram::Histogram - binWidth_ <= 0");
    return;
  }
  const int64_t lo = static_cast<int64_t>(low);
  int64_t hi = static_cast<int64_t>(high);
  const int64_t w = bin_width;
  // Widens the top to a whole bin: width 10 with scores -5 to 5 gives lo -6 and hi 6, which is 13
  // values, so hi becomes 13 and n becomes 2.
  if ((hi - lo + 1) % w != 0) hi = lo + ((hi - lo + 1) / w + 1) * w - 1;
  const int64_t n = (hi - lo + 1) / w;
  if (hi > INT_MAX || n > kMaxBins) {
    Torch::error("Histogram::Histogram - score range too wide");
    return;
  }
  bins.resize(static_cast<std::size_t>(n));
  for (int64_t i = 0; i < n; ++i) {
    Bin& b = bins[static_cast<std::size_t>(i)];
    b.min = static_cast<int32_t>(w * i + lo);
    b.max = b.min + bin_width - 1;
  }
  if (bins.back().max != hi) {
    Torch::error("Histogram::Histogram - unexpected maxScore");
    bins.clear();
    return;
  }
  minScore_ = static_cast<int32_t>(lo);
  maxScore_ = static_cast<int32_t>(hi);
  binWidth_ = bin_width;
  unit_bins_ = bin_width == 1;
  nBins = static_cast<int32_t>(n);
  capacity = 50 * static_cast<int64_t>(std::max(max_active, 0));
  scores.reserve(static_cast<std::size_t>(std::min(capacity, kMaxReserve)));
}

Histogram::~Histogram() = default;

// A failed histogram needs no test of its own, as its range 0 to -1 admits nothing. The negated
// comparison also drops NaN.
void Histogram::addScore2(float score) {
  const double r = round_score(score);
  if (!(r >= minScore_ && r <= maxScore_)) return;
  scores.push_back(static_cast<int32_t>(r));
  ++count;
}

int Histogram::addScore(float score, float old_score) {
  if (!valid()) return -1;
  const double r = round_score(score);
  if (r > maxScore_) {
    Torch::error("Histogram::addScore - score > maxScore");
    return -1;
  }
  if (!(r >= minScore_)) return 0;
  Bin& b = bins[static_cast<std::size_t>(bin_of(static_cast<int32_t>(r)))];
  ++b.cnt;
  b.best = std::max(b.best, score);
  b.worst = std::min(b.worst, score);
  ++count;
  best = std::max(best, score);
  worst = std::min(worst, score);
  // The new score is already counted here. An old score of -7.6 replaced by -3.2 moves one entry
  // from bin -8 to bin -3 and count ends unchanged; an old score below the range was never
  // counted, so count stays one higher.
  if (old_score > -FLT_MAX) {
    const double o = round_score(old_score);
    if (!(o >= minScore_)) return 0;
    if (o > maxScore_) {
      Torch::error("Histogram::addScore - oldScore > maxScore");
      return -1;
    }
    --bins[static_cast<std::size_t>(bin_of(static_cast<int32_t>(o)))].cnt;
    --count;
  }
  return 0;
}

// The scores stay queued, so a second call before reset would count them twice.
void Histogram::update() {
  for (const int32_t r : scores) ++bins[static_cast<std::size_t>(bin_of(r))].cnt;
}

// Whole bins are kept, so more than n scores may pass: with 2 scores in bin -1, 3 in bin -2 and n
// = 4, the sum reaches 5 at bin -2 and the result is -2.5.
float Histogram::calcThresh(int n) {
  if (!valid()) return -FLT_MAX;
  const float all = static_cast<float>(bins[0].min) - 0.5f;
  if (n >= count) return all;
  int64_t sum = 0;
  for (int32_t i = nBins - 1; i >= 0; --i) {
    sum += bins[static_cast<std::size_t>(i)].cnt;
    if (sum >= n) return static_cast<float>(bins[static_cast<std::size_t>(i)].min) - 0.5f;
  }
  // The bins hold fewer scores than counted (update not run): keep everything.
  Torch::error("Histogram::calcThresh - there is a problem");
  return all;
}

void Histogram::reset() {
  count = 0;
  scores.clear();
  best = -FLT_MAX;
  worst = FLT_MAX;
  for (int32_t i = 0; i < nBins; ++i) resetBin(i);
}

void Histogram::resetBin(int i) {
  if (i < 0 || i >= nBins) return;
  Bin& b = bins[static_cast<std::size_t>(i)];
  b.cnt = 0;
  b.best = -FLT_MAX;
  b.worst = FLT_MAX;
}

void Histogram::outputText() const {
  std::printf("*** HISTOGRAM nBins=%d minScore=%d maxScore=%d ***\n", nBins, minScore_, maxScore_);
  int64_t total = 0;
  for (int32_t i = 0; i < nBins; ++i) {
    const Bin& b = bins[static_cast<std::size_t>(i)];
    std::printf("Bin %d: min=%d max=%d cnt=%d best=%.4f worst=%.4f\n", i, b.min, b.max, b.cnt,
                static_cast<double>(b.best), static_cast<double>(b.worst));
    total += b.cnt;
  }
  std::printf(" total count is %d\n", static_cast<int>(total));
  std::printf("*** END HISTOGRAM OUTPUT ***\n");
  std::fflush(stdout);
}

}  // namespace Juicer

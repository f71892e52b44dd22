#pragma once

#include <cstdint>
#include <vector>

namespace DX_SR {

/// The frames of one recording, in order, each with its feature vector, score buffer
/// and optional posterior buffer and normaliser (none owned). One thread at a time.
class ObservationStream {
public:
    struct Observation {
        float* features = nullptr;
        float* scores = nullptr;      // one float per model output
        float* posteriors = nullptr;  // same length, or none
        float* normaliser = nullptr;  // one float: log-sum of the scores (0 = not known), or none
    };

    /// No locking needed: scores are written by the only thread using the stream.
    struct ScoreWriteLock {
        ScoreWriteLock(ObservationStream&, int, int) {}
    };

    void add_observation(float* features, float* scores, float* posteriors, float* normaliser = nullptr) {
        observations_.push_back(Observation{features, scores, posteriors, normaliser});
    }
    int32_t size() const { return static_cast<int32_t>(observations_.size()); }
    void clear() { observations_.clear(); }
    const Observation& at(int frame) const { return observations_[frame]; }

    /// score := scores[output] of `frame`; posterior := posteriors[output] when the frame
    /// has a posterior buffer. Returns 0, or -1 (nothing written) for a frame that is
    /// not stored, a frame without a score buffer or a negative output. `output` must be
    /// below the output count, which the caller checks.
    int32_t ping(const int& frame, const int& output, float& score, float& posterior) const {
        if (frame < 0 || frame >= size() || output < 0) return -1;
        const Observation& o = observations_[frame];
        if (o.scores == nullptr) return -1;
        score = o.scores[output];
        if (o.posteriors != nullptr) posterior = o.posteriors[output];
        return 0;
    }

private:
    std::vector<Observation> observations_;
};

}  // namespace DX_SR

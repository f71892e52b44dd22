#pragma once

#include <cassert>
#include <cstdint>
#include <vector>

namespace DX_SR {

/// The frames of one recording, in order, each with its feature vector, score buffer
/// and optional posterior buffer (none owned). One thread at a time.
class ObservationStream {
public:
    struct Observation {
        float* features = nullptr;
        float* scores = nullptr;      // one float per model output
        float* posteriors = nullptr;  // same length, or none
    };

    /// No locking needed: scores are written by the only thread using the stream.
    struct ScoreWriteLock {
        ScoreWriteLock(ObservationStream&, int, int) {}
    };

    void add_observation(float* features, float* scores, float* posteriors) {
        observations_.push_back(Observation{features, scores, posteriors});
    }
    int32_t size() const { return static_cast<int32_t>(observations_.size()); }
    void clear() { observations_.clear(); }
    const Observation& at(int frame) const { return observations_[frame]; }

    /// score := scores[output] of `frame`; posterior := posteriors[output] when the frame
    /// has a posterior buffer. Returns 0. `frame` must be stored and `output` below the
    /// output count.
    int32_t ping(const int& frame, const int& output, float& score, float& posterior) const {
        assert(frame >= 0 && frame < size());
        const Observation& o = observations_[frame];
        score = o.scores[output];
        if (o.posteriors != nullptr) posterior = o.posteriors[output];
        return 0;
    }

private:
    std::vector<Observation> observations_;
};

}  // namespace DX_SR

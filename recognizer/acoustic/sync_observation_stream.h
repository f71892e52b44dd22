#pragma once

#include <cstdint>
#include <deque>
#include <mutex>
#include <shared_mutex>
#include <vector>

namespace DX_SR {

/// ObservationStream for decoders whose worker threads share one decodable: each frame
/// carries a read-write lock; ping() reads under it and scores, posteriors and the
/// normaliser are written under it (ScoreWriteLock). Appending and clearing take the stream's own lock, so readers may
/// ping while frames are added.
class SyncObservationStream {
public:
    struct Observation {
        Observation(float* f, float* s, float* p, float* n) : features(f), scores(s), posteriors(p), normaliser(n) {}
        float* features = nullptr;
        float* scores = nullptr;
        float* posteriors = nullptr;
        float* normaliser = nullptr;     // one float: log-sum of the scores (0 = not known), or none
        mutable std::shared_mutex lock;  // guards the frame's score buffer
    };

    /// Holds the write locks of frames [first, last) while a model fills their scores.
    class ScoreWriteLock {
    public:
        ScoreWriteLock(SyncObservationStream& stream, int first, int last);
        ~ScoreWriteLock();
        ScoreWriteLock(const ScoreWriteLock&) = delete;
        ScoreWriteLock& operator=(const ScoreWriteLock&) = delete;

    private:
        std::shared_lock<std::shared_mutex> structure_;
        std::vector<std::shared_mutex*> held_;
    };

    void add_observation(float* features, float* scores, float* posteriors, float* normaliser = nullptr);
    int32_t size() const;
    void clear();
    /// Only for the thread that adds frames (no other thread appends meanwhile).
    const Observation& at(int frame) const { return observations_[frame]; }

    /// Returns -1, touching nothing, when the frame is not stored or the score is still
    /// 0 (not computed); otherwise score := scores[output], returns 0. Never writes
    /// posterior. `output` must be below the output count.
    int32_t ping(const int& frame, const int& output, float& score, float& posterior) const;

private:
    mutable std::shared_mutex structure_;  // guards the deque itself
    std::deque<Observation> observations_;  // a deque never moves stored records
};

}  // namespace DX_SR

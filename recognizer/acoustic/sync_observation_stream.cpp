/*
 * Keeps per-frame buffer pointers in a deque guarded by two levels of locks. The functions here
 * take the structure lock first and a frame's lock second, and new code has to keep that order.
 * Appending and clearing need the structure lock exclusively, so they wait for running pings and
 * for any live ScoreWriteLock.
 */
#include "recognizer/acoustic/sync_observation_stream.h"

#include <algorithm>

#include "recognizer/acoustic/rw_mutex_read_locker.h"

namespace DX_SR {

// The shared structure lock is held for the object's lifetime, so clear() cannot destroy the
// mutexes that held_ points to. The range is clipped: [-2, 5) over three frames locks 0, 1 and 2.
SyncObservationStream::ScoreWriteLock::ScoreWriteLock(SyncObservationStream& stream, int first, int last)
    : structure_(stream.structure_) {
    const int n = static_cast<int>(stream.observations_.size());
    // Ascending order; readers hold at most one frame lock at a time, so no deadlock.
    for (int f = std::max(first, 0); f < std::min(last, n); ++f) {
        std::shared_mutex* m = &stream.observations_[f].lock;
        m->lock();
        held_.push_back(m);
    }
}

SyncObservationStream::ScoreWriteLock::~ScoreWriteLock() {
    // Frame locks are released here, before the member structure_ lets go of the deque.
    for (auto it = held_.rbegin(); it != held_.rend(); ++it) (*it)->unlock();
}

void SyncObservationStream::add_observation(float* features, float* scores, float* posteriors, float* normaliser) {
    std::unique_lock<std::shared_mutex> guard(structure_);
    observations_.emplace_back(features, scores, posteriors, normaliser);
}

int32_t SyncObservationStream::size() const {
    std::shared_lock<std::shared_mutex> guard(structure_);
    return static_cast<int32_t>(observations_.size());
}

void SyncObservationStream::clear() {
    std::unique_lock<std::shared_mutex> guard(structure_);
    observations_.clear();
}

int32_t SyncObservationStream::ping(const int& frame, const int& output, float& score, float&) const {
    std::shared_lock<std::shared_mutex> guard(structure_);
    if (frame < 0 || frame >= static_cast<int>(observations_.size())) return -1;
    const Observation& o = observations_[frame];
    RwMutexReadLocker lock(o.lock);
    if (o.scores == nullptr || o.scores[output] == 0.0f) return -1;
    score = o.scores[output];
    return 0;
}

}  // namespace DX_SR

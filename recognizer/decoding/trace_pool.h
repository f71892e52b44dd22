#pragma once

// Trace records of the grammar decoder and the pool they come from. A search makes a
// record at every phone exit and word arc, several thousand per frame, and almost all
// of them end on paths that the beams cut soon after: kept until the utterance ends,
// they would need about 60 MB per 3 s of audio. The pool reclaims them during the
// utterance by mark and sweep: the owner marks the newest record of every path it
// still holds (keep), sweep frees every record that no kept path runs through, and the
// freed records serve the next requests. Records already marked stop the walk, so a
// collection costs one visit per held record and per path.
//
// Blocks stay with the pool across utterances (recycle), so a decoder that serves
// session after session stops taking memory once it has seen its largest utterance.
// One pool, one thread: no lock. The process-wide peaks (trace_pool_peaks) are atomics.
//
// Records are named by 32-bit handles, not addresses: every token of the search holds
// one, and the narrower field keeps a five-state HMM instance in two cache lines. A
// pool numbers at most kMaxRecords records (about 80 GB of them); past that it refuses
// new blocks as it does when memory runs out.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace DX_SR {

/// Handle of a trace record in its pool: 1 + the record's number; 0 names none.
using TraceRef = uint32_t;

/// Trace record: one per phone left and per word arc passed. Records are shared by
/// every token whose path runs through them (a tree growing towards the newest).
struct WordRst {
  TraceRef prev = 0;        // older record of the same path; 0 for the first; free: next free record
  int32_t label = 0;        // HMM or word label of the arc, or the silence / start symbol
  int32_t frame = 0;        // decoder frame when the record was made
  float conf_sum = 0.0f;    // the token's confidence sum at that moment
  uint32_t stamp = 0;       // the pool's: 0 free, else the collection that last kept it (1: none yet)
};

class TracePool {
 public:
  /// block_records: records per block taken from the allocator (at least 1, raised to
  /// a power of two); min_batch: records made before the first collection and between
  /// any two; max_records: most records the pool numbers (at most kMaxRecords), in
  /// whole blocks.
  explicit TracePool(std::size_t block_records = kBlockRecords, std::size_t min_batch = kMinBatch,
                     std::size_t max_records = kMaxRecords);
  ~TracePool();
  TracePool(const TracePool&) = delete;
  TracePool& operator=(const TracePool&) = delete;

  /// A new record. Throws std::runtime_error "error to get more memory " when a block
  /// cannot be had or would take the pool past its most records (the pool keeps what
  /// it had; freed records still serve).
  TraceRef make(TraceRef prev, int32_t label, int32_t frame, float conf_sum);

  /// The record of a handle that make returned and no sweep or recycle freed since.
  WordRst& at(TraceRef r) {
    const std::size_t i = static_cast<std::size_t>(r) - 1;
    return blocks_[i >> block_shift_][i & block_mask_];
  }
  const WordRst& at(TraceRef r) const {
    const std::size_t i = static_cast<std::size_t>(r) - 1;
    return blocks_[i >> block_shift_][i & block_mask_];
  }

  /// Starts a collection: from here until sweep, keep marks what survives it.
  void begin_collection();
  /// Keeps r and every older record of its path (0 is ignored).
  void keep(TraceRef r) {
    while (r != 0) {
      WordRst& w = at(r);
      if (w.stamp == epoch_) break;
      w.stamp = epoch_;
      r = w.prev;
    }
  }
  /// Frees every record not kept since begin_collection. Returns the number freed.
  std::size_t sweep();
  /// True when enough records were made since the last sweep for a collection to cost
  /// no more than a small share of making them: twice the records the last sweep left,
  /// and at least the minimum batch. A collection also walks every token of the search,
  /// which costs about as much whatever it frees: the batch keeps their number down.
  bool collection_due() const { return made_since_sweep_ >= max_of(2 * kept_at_sweep_, min_batch_); }

  /// Drops every record at once; the blocks serve the next records.
  void recycle();

  /// Records handed out and not freed.
  std::size_t held() const { return held_; }
  /// Most records held at once since construction.
  std::size_t peak_held() const { return peak_held_; }
  /// Bytes of the blocks taken.
  std::size_t bytes() const { return blocks_.size() * block_records_ * sizeof(WordRst); }

  static constexpr std::size_t kBlockRecords = std::size_t{1} << 14;
  /// About 3 MB of records: on the English kit a search makes that many in 20 frames.
  static constexpr std::size_t kMinBatch = std::size_t{1} << 17;
  /// Handles are 32 bits and 0 names none.
  static constexpr std::size_t kMaxRecords = UINT32_MAX;

 private:
  static std::size_t max_of(std::size_t a, std::size_t b) { return a > b ? a : b; }
  /// Publishes the pool's peaks to the process-wide ones.
  void publish() const;

  std::vector<WordRst*> blocks_;         // owned, block_records_ records each
  std::size_t block_records_;            // records per block, a power of two
  uint32_t block_shift_;                 // log2 of block_records_
  std::size_t block_mask_;               // block_records_ - 1
  std::size_t min_batch_;                // fewest records made between collections
  std::size_t max_blocks_;               // most blocks, so that every handle fits
  std::size_t open_blocks_ = 0;          // blocks_[0, open_blocks_) have handed out records since the last recycle
  std::size_t next_in_block_ = 0;        // records of blocks_[open_blocks_ - 1] handed out
  TraceRef free_ = 0;                    // freed records, linked through prev
  uint32_t epoch_ = 1;                   // stamp of the current (or last) collection
  std::size_t held_ = 0;                 // records in use
  std::size_t peak_held_ = 0;            // most records in use at once
  std::size_t made_since_sweep_ = 0;     // records made since the last sweep or recycle
  std::size_t kept_at_sweep_ = 0;        // records the last sweep left
};

/// Largest figures any trace pool of the process reached: records held at once and
/// bytes taken by one pool. A pool publishes them at its collections, its recycles and
/// its destruction.
struct TracePoolPeaks {
  std::size_t records = 0;
  std::size_t bytes = 0;
};
TracePoolPeaks trace_pool_peaks();
/// Sets both process-wide peaks to 0 (for a measurement that starts now).
void reset_trace_pool_peaks();

}  // namespace DX_SR

/*
 * Hands out trace records from malloc'd blocks and reclaims them by mark and sweep. make takes a
 * freed record if there is one, then the next unused slot of the last open block, and only then
 * opens a further block. Callers run begin_collection, then keep for each path they hold, then
 * sweep, where the stamp left in a record decides its fate. Blocks never move, so growing the pool
 * leaves handles and record addresses valid.
 */
#include "recognizer/decoding/trace_pool.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdlib>
#include <exception>
#include <limits>
#include <stdexcept>

namespace DX_SR {
namespace {

constexpr uint32_t kFree = 0;
constexpr uint32_t kUnkept = 1;  // made since the last collection began

std::atomic<std::size_t> g_peak_records{0};
std::atomic<std::size_t> g_peak_bytes{0};

void raise_to(std::atomic<std::size_t>& peak, std::size_t value) {
  std::size_t seen = peak.load(std::memory_order_relaxed);
  while (value > seen && !peak.compare_exchange_weak(seen, value, std::memory_order_relaxed)) {
  }
}

}  // namespace

// A request for 5000 records per block becomes 8192, with shift 13 and mask 8191. The block limit
// rounds down, so a max_records below one block makes the first make throw.
TracePool::TracePool(std::size_t block_records, std::size_t min_batch, std::size_t max_records)
    : block_records_(std::bit_ceil(std::clamp<std::size_t>(block_records, 1, kMaxRecords))),
      block_shift_(static_cast<uint32_t>(std::countr_zero(block_records_))),
      block_mask_(block_records_ - 1),
      min_batch_(min_batch == 0 ? 1 : min_batch),
      max_blocks_(std::min(max_records, kMaxRecords) / block_records_) {}

TracePool::~TracePool() {
  publish();
  for (WordRst* b : blocks_) std::free(b);
}

TraceRef TracePool::make(TraceRef prev, int32_t label, int32_t frame, float conf_sum) {
  TraceRef h = free_;
  WordRst* r = nullptr;
  if (h != 0) {
    r = &at(h);
    free_ = r->prev;
    // The free list was linked at the last sweep, long out of cache by now, and runs
    // mostly up through memory: the lines a few records ahead are fetched now.
    __builtin_prefetch(reinterpret_cast<const char*>(r) + 256, 1);
  } else {
    if (open_blocks_ == 0 || next_in_block_ == block_records_) {
      if (open_blocks_ == blocks_.size()) {
        // Blocks beyond max_blocks_ would hold records no handle can name.
        if (blocks_.size() >= max_blocks_) throw std::runtime_error("error to get more memory ");
        // Room for the pointer is reserved before the malloc, so push_back cannot throw and leak
        // the new block.
        try {
          blocks_.reserve(blocks_.size() + 1);
        } catch (const std::exception&) {
          throw std::runtime_error("error to get more memory ");
        }
        void* block = std::malloc(block_records_ * sizeof(WordRst));
        if (block == nullptr) throw std::runtime_error("error to get more memory ");
        blocks_.push_back(static_cast<WordRst*>(block));
      }
      ++open_blocks_;
      next_in_block_ = 0;
    }
    // With a shift of 14, two open blocks and 5 slots used, the handle is 16384 + 5 + 1 = 16390;
    // at subtracts 1 and finds block 1, slot 5.
    h = static_cast<TraceRef>(((open_blocks_ - 1) << block_shift_) + next_in_block_ + 1);
    r = blocks_[open_blocks_ - 1] + next_in_block_++;
  }
  r->prev = prev;
  r->label = label;
  r->frame = frame;
  r->conf_sum = conf_sum;
  // A record made between begin_collection and sweep is freed as well unless keep reaches it.
  r->stamp = kUnkept;
  ++made_since_sweep_;
  if (++held_ > peak_held_) peak_held_ = held_;
  return h;
}

void TracePool::begin_collection() {
  publish();
  if (epoch_ == std::numeric_limits<uint32_t>::max()) {
    // Stamps start over; every held record counts as not kept yet.
    for (std::size_t b = 0; b < open_blocks_; ++b) {
      // The last open block is filled only up to next_in_block_; the slots beyond may be
      // uninitialised memory, so their stamps must not be read.
      const std::size_t n = b + 1 == open_blocks_ ? next_in_block_ : block_records_;
      for (WordRst* r = blocks_[b]; r != blocks_[b] + n; ++r)
        if (r->stamp != kFree) r->stamp = kUnkept;
    }
    epoch_ = kUnkept;
  }
  ++epoch_;
}

std::size_t TracePool::sweep() {
  // The free list is rebuilt from the top down, so the lowest addresses serve first.
  std::size_t freed = 0;
  std::size_t kept = 0;
  free_ = 0;
  for (std::size_t b = open_blocks_; b-- > 0;) {
    const std::size_t n = b + 1 == open_blocks_ ? next_in_block_ : block_records_;
    // Handle of blocks_[b][i]: first + i.
    const TraceRef first = static_cast<TraceRef>((b << block_shift_) + 1);
    for (std::size_t i = n; i-- > 0;) {
      WordRst* r = blocks_[b] + i;
      if (r->stamp == epoch_) {
        ++kept;
        continue;
      }
      // A record that was already free is linked again, because the list restarts empty, but it is
      // not counted.
      if (r->stamp != kFree) {
        r->stamp = kFree;
        ++freed;
      }
      r->prev = free_;
      free_ = first + static_cast<TraceRef>(i);
    }
  }
  held_ = kept;
  kept_at_sweep_ = kept;
  made_since_sweep_ = 0;
  return freed;
}

// Old stamps stay in the blocks, but make rewrites a slot before a later sweep can reach it.
void TracePool::recycle() {
  publish();
  open_blocks_ = 0;
  next_in_block_ = 0;
  free_ = 0;
  held_ = 0;
  made_since_sweep_ = 0;
  kept_at_sweep_ = 0;
}

void TracePool::publish() const {
  raise_to(g_peak_records, peak_held_);
  raise_to(g_peak_bytes, bytes());
}

TracePoolPeaks trace_pool_peaks() {
  return TracePoolPeaks{g_peak_records.load(std::memory_order_relaxed), g_peak_bytes.load(std::memory_order_relaxed)};
}

void reset_trace_pool_peaks() {
  g_peak_records.store(0, std::memory_order_relaxed);
  g_peak_bytes.store(0, std::memory_order_relaxed);
}

}  // namespace DX_SR

#include "recognizer/decoding/trace_pool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <set>
#include <stdexcept>
#include <vector>

namespace {

using DX_SR::TracePool;
using DX_SR::TraceRef;
using DX_SR::WordRst;

std::vector<int32_t> labels_of(const TracePool& pool, TraceRef r) {
  std::vector<int32_t> out;
  for (; r != 0; r = pool.at(r).prev) out.push_back(pool.at(r).label);
  return out;
}

// The tree 0 <- 1 <- 2, 1 <- 3, 0 <- 4 (labels 10 + index), in blocks of four records.
TEST(TracePool, SweepFreesWhatNoKeptPathReaches) {
  struct Case {
    std::vector<int> kept;
    std::size_t freed;
  };
  const Case cases[] = {{{}, 5}, {{2}, 2}, {{3, 4}, 1}, {{2, 3, 4}, 0}, {{0}, 4}, {{2, 2, 1}, 2}};
  for (const Case& c : cases) {
    TracePool pool(4);
    std::vector<TraceRef> r;
    r.push_back(pool.make(0, 10, 0, 0.5f));
    r.push_back(pool.make(r[0], 11, 1, 1.0f));
    r.push_back(pool.make(r[1], 12, 2, 1.5f));
    r.push_back(pool.make(r[1], 13, 2, 2.0f));
    r.push_back(pool.make(r[0], 14, 3, 2.5f));
    ASSERT_EQ(pool.bytes(), 2 * 4 * sizeof(WordRst));
    pool.begin_collection();
    for (int k : c.kept) pool.keep(r[static_cast<std::size_t>(k)]);
    EXPECT_EQ(pool.sweep(), c.freed);
    EXPECT_EQ(pool.held(), 5 - c.freed);
    EXPECT_EQ(pool.peak_held(), 5u);
    for (int k : c.kept) {
      std::vector<int32_t> want;
      for (int i = k; i >= 0; i = i == 2 || i == 3 ? 1 : i - (i == 4 ? 4 : 1)) want.push_back(10 + i);
      EXPECT_EQ(labels_of(pool, r[static_cast<std::size_t>(k)]), want);
    }
    // Freed records serve the next requests before any new block.
    std::set<TraceRef> reused;
    for (std::size_t i = 0; i < c.freed; ++i) reused.insert(pool.make(0, 0, 4, 0.0f));
    for (int k : c.kept) EXPECT_EQ(reused.count(r[static_cast<std::size_t>(k)]), 0u);
    EXPECT_EQ(reused.size(), c.freed);
    EXPECT_EQ(pool.bytes(), 2 * 4 * sizeof(WordRst));
  }
}

// Handles are 1 + the record's number, blocks of a power of two records (3 asked: 4).
TEST(TracePool, HandlesNumberTheRecordsFromOne) {
  TracePool pool(3);
  std::vector<TraceRef> r;
  for (int i = 0; i < 9; ++i) r.push_back(pool.make(r.empty() ? 0 : r.back(), 20 + i, i, 0.25f * i));
  EXPECT_EQ(r, (std::vector<TraceRef>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
  EXPECT_EQ(pool.bytes(), 3 * 4 * sizeof(WordRst));
  for (int i = 0; i < 9; ++i) {
    const WordRst& w = pool.at(r[static_cast<std::size_t>(i)]);
    EXPECT_EQ(w.prev, i == 0 ? 0u : static_cast<TraceRef>(i));
    EXPECT_EQ(w.label, 20 + i);
    EXPECT_EQ(w.frame, i);
    EXPECT_EQ(w.conf_sum, 0.25f * i);
  }
}

// Records past the most a pool numbers are refused like memory that cannot be had;
// freed ones still serve.
TEST(TracePool, RefusesRecordsBeyondItsMost) {
  TracePool pool(4, TracePool::kMinBatch, 10);  // two whole blocks: eight records
  std::vector<TraceRef> r;
  for (int i = 0; i < 8; ++i) r.push_back(pool.make(r.empty() ? 0 : r.back(), i, i, 0.0f));
  try {
    pool.make(r.back(), 8, 8, 0.0f);
    ADD_FAILURE() << "a ninth record was made";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "error to get more memory ");
  }
  EXPECT_EQ(pool.held(), 8u);
  EXPECT_EQ(pool.bytes(), 2 * 4 * sizeof(WordRst));
  EXPECT_EQ(labels_of(pool, r.back()), (std::vector<int32_t>{7, 6, 5, 4, 3, 2, 1, 0}));
  pool.begin_collection();
  pool.keep(r[4]);
  EXPECT_EQ(pool.sweep(), 3u);
  std::set<TraceRef> reused;
  for (int i = 0; i < 3; ++i) reused.insert(pool.make(r[4], 9, 9, 0.0f));
  EXPECT_EQ(reused, (std::set<TraceRef>{6, 7, 8}));
  EXPECT_THROW(pool.make(0, 10, 10, 0.0f), std::runtime_error);
}

// 32-bit handles with 0 for none name 2^32 - 1 records: a block of 2^32 is never taken.
TEST(TracePool, NoBlockHoldsMoreRecordsThanHandlesName) {
  EXPECT_EQ(TracePool::kMaxRecords, 4294967295u);
  TracePool pool(std::size_t{1} << 32, 1, SIZE_MAX);
  EXPECT_THROW(pool.make(0, 1, 0, 0.0f), std::runtime_error);
  EXPECT_EQ(pool.bytes(), 0u);
  EXPECT_EQ(pool.held(), 0u);
}

TEST(TracePool, CollectionIsDueAfterTheBatchOrTwiceWhatTheLastSweepKept) {
  TracePool pool(4, 5);
  std::vector<TraceRef> r;
  for (int i = 0; i < 4; ++i) r.push_back(pool.make(r.empty() ? 0 : r.back(), i, i, 0.0f));
  EXPECT_FALSE(pool.collection_due());
  r.push_back(pool.make(r.back(), 4, 4, 0.0f));
  EXPECT_TRUE(pool.collection_due());
  // Six kept: the next collection waits for twelve more records.
  r.push_back(pool.make(r.back(), 5, 5, 0.0f));
  pool.begin_collection();
  pool.keep(r.back());
  EXPECT_EQ(pool.sweep(), 0u);
  for (int i = 0; i < 11; ++i) pool.make(0, 0, 0, 0.0f);
  EXPECT_FALSE(pool.collection_due());
  pool.make(0, 0, 0, 0.0f);
  EXPECT_TRUE(pool.collection_due());
  // One kept: the batch rules again.
  pool.begin_collection();
  pool.keep(r[0]);
  EXPECT_EQ(pool.sweep(), 17u);
  for (int i = 0; i < 4; ++i) pool.make(0, 0, 0, 0.0f);
  EXPECT_FALSE(pool.collection_due());
  pool.make(0, 0, 0, 0.0f);
  EXPECT_TRUE(pool.collection_due());
}

TEST(TracePool, RecycleKeepsTheBlocks) {
  TracePool pool(4);
  for (int i = 0; i < 10; ++i) pool.make(0, i, 0, 0.0f);
  const std::size_t bytes = pool.bytes();
  pool.recycle();
  EXPECT_EQ(pool.held(), 0u);
  EXPECT_FALSE(pool.collection_due());
  for (int i = 0; i < 10; ++i) pool.make(0, i, 0, 0.0f);
  EXPECT_EQ(pool.bytes(), bytes);
  EXPECT_EQ(pool.held(), 10u);
}

// A search in miniature: every frame each live path grows by a record and some paths
// die or split; collected whenever due, the paths read back as a plain copy of them
// says, and a sweep leaves exactly the records the paths reach (counted by walking
// them), so the pool holds at most about three times those however many were made.
TEST(TracePool, LongRunKeepsExactlyWhatThePathsReach) {
  struct Path {
    TraceRef newest;
    std::vector<int32_t> labels;  // newest first, the newest few only
  };
  std::mt19937 rng(3);
  TracePool pool(64, 64);
  std::vector<Path> paths{{pool.make(0, 0, 0, 0.0f), {0}}};
  std::size_t collections = 0, made = 1, most_reached = 0;
  for (int frame = 1; frame < 20000; ++frame) {
    std::vector<Path> next;
    for (std::size_t k = 0; k < paths.size(); ++k) {
      const Path& p = paths[k];
      const int fate = std::uniform_int_distribution<int>(0, 9)(rng);
      // The last path lives on when every other has died.
      const int copies = fate == 0 && (!next.empty() || k + 1 < paths.size()) ? 0 : fate == 9 && paths.size() < 40 ? 2 : 1;
      for (int c = 0; c < copies; ++c) {
        const int32_t label = std::uniform_int_distribution<int32_t>(1, 1000)(rng);
        Path q{pool.make(p.newest, label, frame, 0.0f), {label}};
        ++made;
        for (std::size_t i = 0; i < p.labels.size() && i < 7; ++i) q.labels.push_back(p.labels[i]);
        next.push_back(q);
      }
    }
    paths.swap(next);
    if (!pool.collection_due()) continue;
    pool.begin_collection();
    for (const Path& p : paths) pool.keep(p.newest);
    pool.sweep();
    ++collections;
    std::set<TraceRef> reached;
    for (const Path& p : paths) {
      std::vector<int32_t> got;
      for (TraceRef r = p.newest; r != 0; r = pool.at(r).prev) {
        if (got.size() < p.labels.size()) got.push_back(pool.at(r).label);
        if (!reached.insert(r).second && got.size() == p.labels.size()) break;
      }
      ASSERT_EQ(got, p.labels);
      EXPECT_EQ(pool.at(p.newest).frame, frame);
    }
    ASSERT_EQ(pool.held(), reached.size());
    most_reached = std::max(most_reached, reached.size());
  }
  EXPECT_GT(collections, 10u);
  EXPECT_LE(pool.peak_held(), 3 * most_reached + 64 + 80);
  EXPECT_LT(pool.peak_held(), made / 3);
}

TEST(TracePool, PublishesItsPeaksToTheProcess) {
  DX_SR::reset_trace_pool_peaks();
  EXPECT_EQ(DX_SR::trace_pool_peaks().records, 0u);
  {
    TracePool pool(4);
    for (int i = 0; i < 9; ++i) pool.make(0, i, 0, 0.0f);
  }
  EXPECT_EQ(DX_SR::trace_pool_peaks().records, 9u);
  EXPECT_EQ(DX_SR::trace_pool_peaks().bytes, 3 * 4 * sizeof(WordRst));
}

}  // namespace

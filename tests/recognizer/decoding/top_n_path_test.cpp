#include "recognizer/decoding/top_n_path.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <map>
#include <random>
#include <vector>

namespace {

using DX_SR::latt_path;
using DX_SR::top_n_path;

// Scores of the list from worst to best.
std::vector<float> scores(const top_n_path& list) {
  std::vector<float> out;
  for (auto* n = list.first(); n != nullptr; n = n->next) out.push_back(n->score);
  return out;
}

struct Paths {
  // Single-state paths with the given label and score.
  latt_path* make(int label, float score) {
    latt_path* p = pool.create_path();
    p->label = label;
    p->score = score;
    return p;
  }
  DX_SR::path_pool pool{1000, 16};
};

TEST(PathPool, FreshPathsAndLimit) {
  DX_SR::path_pool pool(3, 2);
  latt_path* p = pool.create_path();
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->label, -1);
  EXPECT_EQ(p->prev, nullptr);
  EXPECT_EQ(p->state, nullptr);
  EXPECT_EQ(p->score, 0.0f);
  EXPECT_EQ(p->refs, 0);
  EXPECT_NE(pool.create_path(), nullptr);
  EXPECT_NE(pool.create_path(), nullptr);
  EXPECT_EQ(pool.create_path(), nullptr);
}

TEST(TopNPath, KeepsAscendingOrderNewerAfterEqual) {
  Paths ps;
  top_n_path list(5);
  EXPECT_EQ(list.get_thresh(), -FLT_MAX);
  latt_path* first_two = ps.make(1, -2.0f);
  ASSERT_EQ(list.insert(ps.make(0, -3.0f), false), 1);
  ASSERT_EQ(list.insert(first_two, false), 1);
  ASSERT_EQ(list.insert(ps.make(2, -1.0f), false), 1);
  latt_path* second_two = ps.make(3, -2.0f);
  ASSERT_EQ(list.insert(second_two, false), 1);
  EXPECT_EQ(scores(list), (std::vector<float>{-3.0f, -2.0f, -2.0f, -1.0f}));
  EXPECT_EQ(list.first()->next->path, first_two);
  EXPECT_EQ(list.first()->next->next->path, second_two);
  EXPECT_EQ(list.get_thresh(), -FLT_MAX);  // not full yet
  EXPECT_EQ(list.count, 4);
}

TEST(TopNPath, FullListReplacesWorstAndRefusesBelow) {
  Paths ps;
  top_n_path list(3);
  for (float s : {-5.0f, -3.0f, -1.0f}) list.insert(ps.make(static_cast<int>(s), s), false);
  EXPECT_EQ(list.get_thresh(), -5.0f);
  EXPECT_EQ(list.insert(ps.make(9, -6.0f), false), 0);
  EXPECT_EQ(scores(list), (std::vector<float>{-5.0f, -3.0f, -1.0f}));
  latt_path* equal = ps.make(10, -5.0f);
  EXPECT_EQ(list.insert(equal, false), 1);  // equal to the worst: replaces it
  EXPECT_EQ(list.first()->path, equal);
  EXPECT_EQ(list.insert(ps.make(11, -2.0f), false), 1);
  EXPECT_EQ(scores(list), (std::vector<float>{-3.0f, -2.0f, -1.0f}));
  EXPECT_EQ(list.insert(ps.make(12, 0.0f), false), 1);
  EXPECT_EQ(scores(list), (std::vector<float>{-2.0f, -1.0f, 0.0f}));
  EXPECT_EQ(list.count, 3);
  EXPECT_EQ(list.get_thresh(), -2.0f);
}

TEST(TopNPath, CheckSameMergesKeepingBetterScore) {
  Paths ps;
  top_n_path list(4);
  list.insert(ps.make(1, -4.0f), true);
  list.insert(ps.make(2, -3.0f), true);
  latt_path* better = ps.make(1, -1.0f);
  EXPECT_EQ(list.insert(better, true), 1);
  EXPECT_EQ(list.count, 2);
  EXPECT_EQ(scores(list), (std::vector<float>{-3.0f, -1.0f}));  // moved up by resort
  EXPECT_EQ(list.first()->next->path, better);
  EXPECT_EQ(list.insert(ps.make(2, -9.0f), true), 1);  // worse copy: merged, nothing changes
  EXPECT_EQ(list.count, 2);
  EXPECT_EQ(scores(list), (std::vector<float>{-3.0f, -1.0f}));

  // A full list merges too, and refuses a copy below the worst kept score.
  top_n_path full(2);
  full.insert(ps.make(1, -4.0f), true);
  full.insert(ps.make(2, -2.0f), true);
  EXPECT_EQ(full.insert(ps.make(1, -3.0f), true), 1);
  EXPECT_EQ(scores(full), (std::vector<float>{-3.0f, -2.0f}));
  EXPECT_EQ(full.insert(ps.make(2, -8.0f), true), 0);
}

TEST(TopNPath, SameListComparesWholeChains) {
  latt_path a0, a1, b0, b1, c0;
  a0.label = 5;
  a1.label = 6;
  a1.prev = &a0;
  b0.label = 5;
  b1.label = 6;
  b1.prev = &b0;
  c0.label = 6;
  EXPECT_TRUE(top_n_path::same_list(&a1, &b1));
  EXPECT_FALSE(top_n_path::same_list(&a1, &c0));  // same last label, shorter chain
  b0.label = 4;
  EXPECT_FALSE(top_n_path::same_list(&a1, &b1));
}

TEST(TopNPath, RefCountsAlongTheChain) {
  latt_path root, mid, tip;
  mid.prev = &root;
  tip.prev = &mid;
  top_n_path::add_ref(&tip);
  top_n_path::add_ref(&mid);
  EXPECT_EQ(root.refs, 2);
  EXPECT_EQ(mid.refs, 2);
  EXPECT_EQ(tip.refs, 1);
  top_n_path::de_ref(&tip, nullptr);
  EXPECT_EQ(root.refs, 1);
  EXPECT_EQ(tip.refs, 0);
}

// Random insertions against a sorted reference: without merging, the list holds the
// highest `capacity` scores inserted so far, in ascending order, and refuses exactly the
// scores below the worst kept one of a full list. With merging, each label sequence
// keeps one node whose score is the best inserted for it while it stayed in the list.
TEST(TopNPath, RandomInsertionsKeepTheBestScores) {
  std::mt19937 rng(7);
  for (int trial = 0; trial < 300; ++trial) {
    SCOPED_TRACE(trial);
    Paths ps;
    const int capacity = 1 + static_cast<int>(rng() % 6);
    const bool check_same = trial % 2 == 1;
    top_n_path list(capacity);
    std::vector<float> all;                // no merging: every inserted score
    std::map<int, float> kept;             // merging: label -> score of its node
    for (int step = 0; step < 40; ++step) {
      const int label = static_cast<int>(rng() % 8);
      const float s = static_cast<float>(rng() % 10) - 5.0f;
      const bool full = list.count >= capacity;
      const float worst = list.first() != nullptr ? list.first()->score : -FLT_MAX;
      const int worst_label = list.first() != nullptr ? list.first()->path->label : -1;
      const int taken = list.insert(ps.make(label, s), check_same);
      if (!check_same) {
        EXPECT_EQ(taken, full && s < worst ? 0 : 1);
        all.push_back(s);
        std::vector<float> best = all;
        std::sort(best.begin(), best.end());
        if (static_cast<int>(best.size()) > capacity) best.erase(best.begin(), best.end() - capacity);
        ASSERT_EQ(scores(list), best);
        continue;
      }
      const auto it = kept.find(label);
      if (it != kept.end()) {
        EXPECT_EQ(taken, full && s < worst ? 0 : 1);
        it->second = std::max(it->second, s);
      } else if (!full) {
        EXPECT_EQ(taken, 1);
        kept[label] = s;
      } else if (s < worst) {
        EXPECT_EQ(taken, 0);
      } else {
        EXPECT_EQ(taken, 1);
        kept.erase(worst_label);  // the worst node is reused
        kept[label] = s;
      }
      std::map<int, float> in_list;
      std::vector<float> sorted;
      for (auto* n = list.first(); n != nullptr; n = n->next) {
        EXPECT_TRUE(in_list.emplace(n->path->label, n->score).second) << "label " << n->path->label << " twice";
        EXPECT_EQ(n->score, n->path->score);
        sorted.push_back(n->score);
      }
      EXPECT_TRUE(std::is_sorted(sorted.begin(), sorted.end()));
      ASSERT_EQ(in_list, kept);
      EXPECT_EQ(list.count, static_cast<int>(kept.size()));
    }
  }
}

}  // namespace

#include "recognizer/decoding/position_table.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <tuple>
#include <vector>

namespace {

using DX_SR::GramWfstPosition;
using DX_SR::PositionTable;
using Juicer::WFSTTransition;

GramWfstPosition at(const WFSTTransition* arc, const WFSTTransition* return_arc, uint32_t lm_state, int net = 0) {
  GramWfstPosition p;
  p.arc = arc;
  p.net = net;
  p.return_arc = return_arc;
  p.return_net = return_arc != nullptr ? 1 : -1;
  p.lm_state = lm_state;
  return p;
}

TEST(PositionTable, KeysDifferInEveryPartButTheSlots) {
  WFSTTransition arcs[3]{};
  int values[8]{};
  PositionTable<int> table;
  const struct {
    GramWfstPosition pos;
    bool stored;   // insert's answer
    int* found;    // what find gives afterwards
  } cases[] = {
      {at(&arcs[0], nullptr, 0), true, &values[0]},
      {at(&arcs[0], nullptr, 0, 5), false, &values[0]},  // another slot: the same position
      {at(&arcs[1], nullptr, 0), true, &values[2]},
      {at(&arcs[0], nullptr, 7), true, &values[3]},
      {at(&arcs[0], &arcs[2], 0), true, &values[4]},
      {at(&arcs[0], &arcs[2], 7), true, &values[5]},
      {at(&arcs[0], &arcs[2], 7), false, &values[5]},  // the first value stays
      {at(nullptr, nullptr, 0), true, &values[7]},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(table.insert(cases[i].pos, &values[i]), cases[i].stored);
  }
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(table.find(cases[i].pos), cases[i].found);
  }
  EXPECT_EQ(table.size(), 6u);
  EXPECT_EQ(table.find(at(&arcs[1], nullptr, 7)), nullptr);
  EXPECT_EQ(table.find(at(&arcs[2], nullptr, 0)), nullptr);
}

// Positions of one arc that differ only in the language-model state: a probe that runs
// through the others must not stop at them.
TEST(PositionTable, StatesOfOneArcStayApart) {
  WFSTTransition arc{};
  int values[10]{};
  PositionTable<int> table;
  for (uint32_t s = 0; s < 10; ++s) ASSERT_TRUE(table.insert(at(&arc, nullptr, s), &values[s]));
  for (uint32_t s = 0; s < 10; ++s) EXPECT_EQ(table.find(at(&arc, nullptr, s)), &values[s]) << s;
  for (uint32_t s = 10; s < 400; ++s) ASSERT_EQ(table.find(at(&arc, nullptr, s)), nullptr) << s;
}

// Against std::map over many positions that share arcs (as a network's arcs do), through
// several doublings and clears.
TEST(PositionTable, AgreesWithAnOrderedMapThroughGrowthAndClear) {
  std::vector<WFSTTransition> arcs(300);
  std::vector<int> values(5000);
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> arc(0, 299), state(0, 40), child(0, 4);
  PositionTable<int> table(10);
  using Key = std::tuple<const void*, const void*, uint32_t>;
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    std::map<Key, int*> reference;
    for (int i = 0; i < 4000; ++i) {
      const int c = child(rng);
      const GramWfstPosition p = at(&arcs[arc(rng)], c == 0 ? &arcs[static_cast<std::size_t>(arc(rng))] : nullptr,
                                    static_cast<uint32_t>(state(rng)));
      const Key k{p.arc, p.return_arc, p.lm_state};
      const bool fresh = reference.emplace(k, &values[static_cast<std::size_t>(i)]).second;
      ASSERT_EQ(table.insert(p, &values[static_cast<std::size_t>(i)]), fresh) << i;
    }
    ASSERT_EQ(table.size(), reference.size());
    EXPECT_LE(2 * table.size(), table.capacity()) << "at most half full";
    for (const auto& [k, v] : reference)
      ASSERT_EQ(table.find(at(static_cast<const WFSTTransition*>(std::get<0>(k)),
                              static_cast<const WFSTTransition*>(std::get<1>(k)), std::get<2>(k))),
                v);
    const std::size_t capacity = table.capacity();
    table.clear();
    EXPECT_EQ(table.size(), 0u);
    EXPECT_EQ(table.capacity(), capacity) << "clear keeps the memory";
    for (const auto& [k, v] : reference)
      ASSERT_EQ(table.find(at(static_cast<const WFSTTransition*>(std::get<0>(k)),
                              static_cast<const WFSTTransition*>(std::get<1>(k)), std::get<2>(k))),
                nullptr);
  }
}

// Erasing closes its gap: in a small table whose probe runs are long and wrap around the
// end, every entry left must still be found after any mix of erasures and insertions.
TEST(PositionTable, EraseKeepsTheOtherEntriesFindable) {
  std::vector<WFSTTransition> arcs(6);
  std::vector<int> values(400);
  std::mt19937 rng(11);
  std::uniform_int_distribution<int> arc(0, 5), state(0, 9), coin(0, 2);
  PositionTable<int> table(2);
  using Key = std::tuple<const void*, const void*, uint32_t>;
  std::map<Key, int*> reference;
  std::vector<GramWfstPosition> keys;
  for (int i = 0; i < 400; ++i) {
    SCOPED_TRACE(i);
    if (coin(rng) == 0 && !keys.empty()) {
      const std::size_t pick = static_cast<std::size_t>(rng() % keys.size());
      const GramWfstPosition p = keys[pick];
      const Key k{p.arc, p.return_arc, p.lm_state};
      ASSERT_EQ(table.erase(p), reference.erase(k) == 1);
      ASSERT_FALSE(table.erase(p)) << "erased twice";
    } else {
      const GramWfstPosition p = at(&arcs[static_cast<std::size_t>(arc(rng))], nullptr, static_cast<uint32_t>(state(rng)));
      keys.push_back(p);
      const bool fresh = reference.emplace(Key{p.arc, p.return_arc, p.lm_state}, &values[static_cast<std::size_t>(i)]).second;
      ASSERT_EQ(table.insert(p, &values[static_cast<std::size_t>(i)]), fresh);
    }
    ASSERT_EQ(table.size(), reference.size());
    for (const GramWfstPosition& p : keys) {
      const auto it = reference.find(Key{p.arc, p.return_arc, p.lm_state});
      ASSERT_EQ(table.find(p), it == reference.end() ? nullptr : it->second);
    }
  }
  EXPECT_GT(reference.size(), 20u) << "the table never got crowded";
}

}  // namespace

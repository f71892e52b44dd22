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

// A value that holds its own position, as the search's instances do: the table keeps a
// hash of the position beside it and compares the position through the value.
struct Held {
  GramWfstPosition pos;
};
static_assert(DX_SR::HoldsPosition<Held>);
static_assert(!DX_SR::HoldsPosition<int>);

const WFSTTransition* arc_at(uintptr_t address) { return reinterpret_cast<const WFSTTransition*>(address); }

// The key packs the arc, the return arc shifted by 17 and the state shifted by 32 with
// exclusive or, so positions built to cancel out share one key: each keeps its value.
TEST(PositionTable, OwnPositionsOfOneKeyStayApart) {
  const uintptr_t a = 0x7f0000001000u;
  const uintptr_t r = 0x7f0000200000u;
  Held held[5];
  held[0].pos = at(arc_at(a), nullptr, 1);
  held[1].pos = at(arc_at(a ^ (uintptr_t{1} << 32)), nullptr, 0);             // state bit moved into the arc
  held[2].pos = at(arc_at(a), arc_at(r), 0);
  held[3].pos = at(arc_at(a ^ (r << 17)), nullptr, 0);                          // return arc moved into the arc
  held[4].pos = at(arc_at(a ^ (r << 17)), arc_at(r), 1);                      // the return arc cancels: 0's key
  const GramWfstPosition unstored = at(arc_at(a ^ (uintptr_t{3} << 32)), nullptr, 2);  // 0's key too
  PositionTable<Held> table(2);
  for (Held& h : held) ASSERT_TRUE(table.insert(h.pos, &h));
  for (Held& h : held) EXPECT_EQ(table.find(h.pos), &h);
  EXPECT_EQ(table.find(unstored), nullptr);
  EXPECT_FALSE(table.insert(held[0].pos, &held[1])) << "a stored position keeps its value";
  EXPECT_EQ(table.find(held[0].pos), &held[0]);
  // Erasing one of them leaves the others where a probe finds them.
  EXPECT_TRUE(table.erase(held[1].pos));
  EXPECT_FALSE(table.erase(held[1].pos));
  EXPECT_FALSE(table.erase(unstored));
  EXPECT_EQ(table.find(held[1].pos), nullptr);
  for (int i : {0, 2, 3, 4}) EXPECT_EQ(table.find(held[i].pos), &held[i]) << i;
  EXPECT_EQ(table.size(), 4u);
}

// Against std::map, with values that hold their positions, through insertions and
// erasures that crowd a small table, its doublings and a clear.
TEST(PositionTable, OwnPositionsAgreeWithAnOrderedMap) {
  std::vector<WFSTTransition> arcs(40);
  std::vector<Held> values(3000);
  std::mt19937 rng(5);
  std::uniform_int_distribution<int> arc(0, 39), state(0, 12), coin(0, 3);
  PositionTable<Held> table(2);
  using Key = std::tuple<const void*, const void*, uint32_t>;
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    std::map<Key, Held*> reference;
    std::vector<GramWfstPosition> keys;
    for (std::size_t i = 0; i < values.size(); ++i) {
      if (coin(rng) == 0 && !keys.empty()) {
        const GramWfstPosition p = keys[static_cast<std::size_t>(rng() % keys.size())];
        ASSERT_EQ(table.erase(p), reference.erase(Key{p.arc, p.return_arc, p.lm_state}) == 1) << i;
        continue;
      }
      const WFSTTransition* ret = coin(rng) == 1 ? &arcs[static_cast<std::size_t>(arc(rng))] : nullptr;
      Held& h = values[i];
      h.pos = at(&arcs[static_cast<std::size_t>(arc(rng))], ret, static_cast<uint32_t>(state(rng)));
      keys.push_back(h.pos);
      const bool fresh = reference.emplace(Key{h.pos.arc, h.pos.return_arc, h.pos.lm_state}, &h).second;
      ASSERT_EQ(table.insert(h.pos, &h), fresh) << i;
    }
    ASSERT_EQ(table.size(), reference.size());
    EXPECT_GT(reference.size(), 500u) << "the table never grew";
    for (const GramWfstPosition& p : keys) {
      const auto it = reference.find(Key{p.arc, p.return_arc, p.lm_state});
      ASSERT_EQ(table.find(p), it == reference.end() ? nullptr : it->second);
    }
    table.clear();
    EXPECT_EQ(table.size(), 0u);
    for (const GramWfstPosition& p : keys) ASSERT_EQ(table.find(p), nullptr);
  }
}

}  // namespace

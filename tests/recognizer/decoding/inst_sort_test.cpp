#include "recognizer/decoding/inst_sort.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <deque>
#include <random>
#include <string>
#include <vector>

#include "tests/recognizer/decoding/inst_test_types.h"

namespace {

using yk_test::TestInst;

// Instances named by a letter, of 3 or 5 states, with the given exit score.
struct Named {
  TestInst* add(char name, int states, float exit_score) {
    insts.emplace_back(states, name);
    insts.back().tokens[static_cast<std::size_t>(states - 1)].score = exit_score;
    insts.back().tokens[1].score = 100.0f;  // inner states do not matter
    if (insts.size() > 1) insts[insts.size() - 2].next = &insts.back();
    return &insts.back();
  }
  TestInst* head() { return insts.empty() ? nullptr : &insts.front(); }
  std::deque<TestInst> insts;
};

std::string walk(const TestInst* head) {
  std::string out;
  for (const TestInst* i = head; i != nullptr && out.size() < 100; i = i->next) out += static_cast<char>(i->hmm);
  return out;
}

const float kDead = -FLT_MAX;

// A to F with exits -5, dead, -1, -20, `e_exit` and -3 (three and five states).
void add_six(Named& n, float e_exit) {
  n.add('A', 5, -5.0f);
  n.add('B', 3, kDead);
  n.add('C', 3, -1.0f);
  n.add('D', 5, -20.0f);
  n.add('E', 5, e_exit);
  n.add('F', 3, -3.0f);
}

TEST(InstSort, PassingFirstBestFirstTheRestReversed) {
  struct Case {
    float threshold;
    std::string order;  // expected, worked by hand
    char tail;
  };
  // Walking order A..F with exit scores -5, dead, -1, -20, dead, -3.
  const Case cases[] = {
      {-10.0f, "CFAEDB", 'B'},
      {kDead, "CFADEB", 'B'},    // every live exit passes; the dead ones stay behind, reversed
      {-3.0f, "CFEDBA", 'A'},    // -3 is not above -3
      {0.0f, "FEDCBA", 'A'},     // none passes: head is the last walked, tail the first
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.threshold);
    Named n;
    add_six(n, kDead);
    TestInst* head = n.head();
    TestInst* tail = nullptr;
    DX_SR::InstSort<TestInst> sorter;
    sorter.sort(head, tail, c.threshold);
    EXPECT_EQ(walk(head), c.order);
    ASSERT_NE(tail, nullptr);
    EXPECT_EQ(tail->hmm, c.tail);
    EXPECT_EQ(tail->next, nullptr);
  }
}

TEST(InstSort, EveryInstancePassing) {
  Named n;
  n.add('A', 3, -2.0f);
  n.add('B', 5, -1.0f);
  n.add('C', 3, -4.0f);
  TestInst* head = n.head();
  TestInst* tail = nullptr;
  DX_SR::InstSort<TestInst> sorter;
  sorter.sort(head, tail, -100.0f);
  EXPECT_EQ(walk(head), "BAC");
  EXPECT_EQ(tail->hmm, 'C');
  // The sorter is reused next frame with new scores.
  n.insts[2].tokens[2].score = 5.0f;
  sorter.sort(head, tail, -100.0f);
  EXPECT_EQ(walk(head), "CBA");
  EXPECT_EQ(tail->hmm, 'A');
}

TEST(InstSort, EmptyListAndNaN) {
  DX_SR::InstSort<TestInst> sorter;
  TestInst* head = nullptr;
  TestInst* tail = reinterpret_cast<TestInst*>(&sorter);  // must be cleared
  sorter.sort(head, tail, 0.0f);
  EXPECT_EQ(head, nullptr);
  EXPECT_EQ(tail, nullptr);

  Named n;
  n.add('A', 3, std::nanf(""));
  n.add('B', 3, 1.0f);
  head = n.head();
  sorter.sort(head, tail, 0.0f);
  EXPECT_EQ(walk(head), "BA");  // a NaN exit never counts as passing
  EXPECT_EQ(tail->hmm, 'A');
}

TEST(InstSort, CompareByExitScore) {
  TestInst a(3), b(5);
  a.tokens[2].score = -1.0f;
  b.tokens[4].score = -2.0f;
  b.tokens[2].score = 10.0f;  // not b's exit
  EXPECT_TRUE(DX_SR::InstSort<TestInst>::comp_inst(&a, &b));
  EXPECT_FALSE(DX_SR::InstSort<TestInst>::comp_inst(&b, &a));
  EXPECT_FALSE(DX_SR::InstSort<TestInst>::comp_inst(&a, &a));
}

TEST(InstSort, OtherInstanceLayoutsThroughAccess) {
  yk_test::PlainInst x, y;
  x.states = 3;
  x.score[2] = -4.0f;
  x.link = &y;
  y.states = 5;
  y.score[4] = -1.0f;
  yk_test::PlainInst* head = &x;
  yk_test::PlainInst* tail = nullptr;
  DX_SR::InstSort<yk_test::PlainInst> sorter;
  sorter.sort(head, tail, -10.0f);
  EXPECT_EQ(head, &y);
  EXPECT_EQ(y.link, &x);
  EXPECT_EQ(tail, &x);
  EXPECT_EQ(x.link, nullptr);
}

}  // namespace

namespace {

// Best first, equal scores in walking order: std::stable_sort of the passing instances
// by exit score. The decoder's results depend on the order of equal scores.
std::vector<const TestInst*> stable_order(TestInst* head, float threshold) {
  std::vector<const TestInst*> passed;
  for (TestInst* i = head; i != nullptr; i = i->next)
    if (i->tokens[static_cast<std::size_t>(i->state_count() - 1)].score > threshold) passed.push_back(i);
  std::stable_sort(passed.begin(), passed.end(), DX_SR::InstSort<TestInst>::comp_inst);
  return passed;
}

TEST(InstSort, EqualScoresKeepTheirWalkingOrder) {
  std::mt19937 rng(11);
  // Short lists take the comparison sort, long ones the radix sort. Few distinct scores
  // give long runs of ties; the wide mix spans every digit of the key, both signs, -0
  // beside +0 (equal) and the infinities.
  const std::vector<float> wide = {-1e30f, -7.5f, -0.0f, 0.0f, 1e-30f, 3.25f, 2e20f,
                                   INFINITY, -INFINITY, -1.0f, -1.0000001f, 0.5f};
  const struct {
    int count, distinct;
    bool wide_scores;
  } cases[] = {{17, 1, false}, {40, 3, false}, {63, 4, true}, {64, 2, false},
               {200, 5, false}, {1000, 20, false}, {3000, 2, false}, {5000, 0, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.count);
    std::uniform_int_distribution<int> pick(0, c.wide_scores ? static_cast<int>(wide.size()) - 1 : c.distinct - 1);
    std::deque<TestInst> insts;
    for (int i = 0; i < c.count; ++i) {
      insts.emplace_back(i % 2 == 0 ? 3 : 5, static_cast<char>('A' + i % 26));
      TestInst& t = insts.back();
      const int k = pick(rng);
      t.tokens[static_cast<std::size_t>(t.state_count() - 1)].score =
          c.wide_scores ? wide[static_cast<std::size_t>(k)] : -static_cast<float>(k);
      if (i > 0) insts[static_cast<std::size_t>(i - 1)].next = &t;
    }
    const float threshold = c.wide_scores ? -2e30f : -1.5f;
    const std::vector<const TestInst*> want = stable_order(&insts.front(), threshold);
    ASSERT_GT(want.size(), 0u);
    TestInst* head = &insts.front();
    TestInst* tail = nullptr;
    DX_SR::InstSort<TestInst> sorter;
    for (int round = 0; round < 2; ++round) {  // buffers reused on the second
      head = &insts.front();
      for (std::size_t i = 0; i + 1 < insts.size(); ++i) insts[i].next = &insts[i + 1];
      insts.back().next = nullptr;
      sorter.sort(head, tail, threshold);
      const TestInst* got = head;
      for (std::size_t i = 0; i < want.size(); ++i, got = got->next) {
        ASSERT_NE(got, nullptr);
        ASSERT_EQ(got, want[i]) << "position " << i;
      }
    }
  }
}

// The steps give sort's list, and tell how many lead it and the best exit behind them
// (worked by hand from the scores: A -5, B dead, C -1, D -20, E NaN, F -3).
TEST(InstSort, StepsGiveTheSortsListAndWhatIsBehindThePassed) {
  const struct {
    float threshold;
    const char* order;
    std::size_t passed;
    float others_best;
  } cases[] = {{-10.0f, "CFAEDB", 3, -20.0f}, {-3.0f, "CFEDBA", 1, -3.0f}, {0.0f, "FEDCBA", 0, -1.0f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.threshold);
    Named n;
    add_six(n, std::nanf(""));
    DX_SR::InstSort<TestInst> sorter;
    sorter.begin();
    for (TestInst* i = n.head(); i != nullptr;) {
      TestInst* following = i->next;
      sorter.add(i, c.threshold);
      i = following;
    }
    TestInst* head = nullptr;
    TestInst* tail = nullptr;
    sorter.finish(head, tail);
    EXPECT_EQ(walk(head), c.order);
    EXPECT_EQ(tail->next, nullptr);
    EXPECT_EQ(sorter.passed_count(), c.passed);
    EXPECT_EQ(sorter.others_best(), c.others_best);
  }
}

// list_order names the sorted list from its head, for sort and for the steps alike,
// and is refilled (not appended to) by the next sort (orders worked by hand above).
TEST(InstSort, ListOrderNamesTheListFromHead) {
  const struct {
    float threshold;
    const char* order;
  } cases[] = {{-10.0f, "CFAEDB"}, {-3.0f, "CFEDBA"}, {0.0f, "FEDCBA"}};
  const auto names = [](const std::vector<TestInst*>& v) {
    std::string out;
    for (const TestInst* i : v) out += static_cast<char>(i->hmm);
    return out;
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.threshold);
    Named n;
    add_six(n, kDead);
    DX_SR::InstSort<TestInst> sorter;
    std::vector<TestInst*> order{nullptr, nullptr};  // stale entries must go
    TestInst* head = n.head();
    TestInst* tail = nullptr;
    sorter.sort(head, tail, c.threshold);
    sorter.list_order(order);
    EXPECT_EQ(names(order), c.order);
    EXPECT_EQ(names(order), walk(head));
    // The steps over the sorted list again: the order of the list they leave.
    sorter.begin();
    for (TestInst* i = head; i != nullptr;) {
      TestInst* following = i->next;
      sorter.add(i, c.threshold);
      i = following;
    }
    sorter.finish(head, tail);
    sorter.list_order(order);
    EXPECT_EQ(order.size(), 6u);
    EXPECT_EQ(names(order), walk(head));
  }
}

}  // namespace

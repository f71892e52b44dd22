// The worker thread and its two events.
#include "clients/sdk/evaluation_thread.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "clients/sdk/event_pair.h"

using namespace std::chrono_literals;
using yk_oral_score::EvaluationThread;
using yk_oral_score::event_pair;

namespace {

// Counts its steps; a step can be made to run until the thread is stopped.
class counting_thread : public EvaluationThread {
public:
  ~counting_thread() override { Join(); }

  bool wait_runs(int n, std::chrono::milliseconds limit = 5s) {
    std::unique_lock<std::mutex> lock(m_lock);
    return m_changed.wait_for(lock, limit, [&] { return m_runs >= n; });
  }
  int runs() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_runs;
  }
  std::atomic<bool> hold{false};       // the step spins until stopped
  std::atomic<bool> in_step{false};
  std::atomic<bool> join_from_inside{false};
  std::atomic<int> inner_join_result{-1};
  std::atomic<int> step_ms{0};             // each step takes this long, stopped or not
  std::atomic<bool> stop_from_inside{false};
  std::atomic<bool> inner_stop_returned{false};
  std::atomic<bool> stop_returned{false};  // set by the test once its Stop returned
  std::atomic<bool> ran_after_stop{false};
  std::thread::id worker;

protected:
  void Run() override {
    in_step = true;
    worker = std::this_thread::get_id();
    if (join_from_inside) inner_join_result = Join() ? 1 : 0;
    if (stop_from_inside) {
      Stop();
      inner_stop_returned = true;
    }
    while (hold && !IsStopped()) std::this_thread::sleep_for(1ms);
    if (step_ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(step_ms.load()));
    if (stop_returned) ran_after_stop = true;
    in_step = false;
    {
      std::lock_guard<std::mutex> guard(m_lock);
      ++m_runs;
    }
    m_changed.notify_all();
  }

private:
  std::mutex m_lock;
  std::condition_variable m_changed;
  int m_runs = 0;
};

TEST(EventPair, BothSignalledGiveTheFirstThenTheSecond) {
  event_pair events;
  events.set(1);
  events.set(0);
  events.set(0);  // does not add up
  EXPECT_EQ(events.wait_any(), 0);
  EXPECT_EQ(events.wait_any(), 1);
  std::thread later([&] {
    std::this_thread::sleep_for(20ms);
    events.set(1);
  });
  EXPECT_EQ(events.wait_any(), 1);
  later.join();
}

TEST(EvaluationThread, StartTwiceRunsTwiceOnOneThread) {
  counting_thread t;
  t.Start();
  ASSERT_TRUE(t.wait_runs(1));
  const std::thread::id first = t.worker;
  t.Start();
  ASSERT_TRUE(t.wait_runs(2));
  EXPECT_EQ(t.worker, first);
  EXPECT_NE(first, std::this_thread::get_id());
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(t.runs(), 2);
  t.Stop();
  EXPECT_TRUE(t.Join());
}

TEST(EvaluationThread, StopBeforeStartEndsTheLaterThreadAtOnce) {
  counting_thread t;
  t.Stop();
  EXPECT_TRUE(t.IsStopped());
  EXPECT_FALSE(t.Join());  // no thread yet
  t.Start();
  EXPECT_TRUE(t.Join());
  EXPECT_EQ(t.runs(), 0);
}

TEST(EvaluationThread, CreateWaitsForStart) {
  counting_thread t;
  t.Create();
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(t.runs(), 0);
  t.Start();
  EXPECT_TRUE(t.wait_runs(1));
}

TEST(EvaluationThread, StopEndsARunningStep) {
  counting_thread t;
  t.hold = true;
  t.Start();
  while (!t.in_step) std::this_thread::sleep_for(1ms);
  t.Stop();
  EXPECT_TRUE(t.Join());
  EXPECT_FALSE(t.in_step);
  EXPECT_EQ(t.runs(), 1);
}

// A step that does not watch the flag: Stop waits for it to end, and none follows.
TEST(EvaluationThread, StopWaitsForTheRunningStep) {
  counting_thread t;
  t.step_ms = 150;
  t.Start();
  while (!t.in_step) std::this_thread::sleep_for(1ms);
  t.Start();  // a second step is signalled; it must not start after Stop
  t.Stop();
  t.stop_returned = true;
  EXPECT_FALSE(t.in_step);
  EXPECT_EQ(t.runs(), 1);
  std::this_thread::sleep_for(200ms);
  EXPECT_FALSE(t.ran_after_stop);
  EXPECT_EQ(t.runs(), 1);
  EXPECT_TRUE(t.Join());
}

// Stop from inside the step cannot wait for it: it returns, the step ends normally,
// and no further step starts.
TEST(EvaluationThread, StopOnTheWorkerReturnsAndEndsTheThread) {
  counting_thread t;
  t.stop_from_inside = true;
  t.Start();
  ASSERT_TRUE(t.wait_runs(1));
  EXPECT_TRUE(t.inner_stop_returned);
  EXPECT_TRUE(t.IsStopped());
  t.Start();
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(t.runs(), 1);
  EXPECT_TRUE(t.Join());
}

TEST(EvaluationThread, JoinOnTheWorkerDoesNotWaitForItself) {
  counting_thread t;
  t.join_from_inside = true;
  t.Start();
  ASSERT_TRUE(t.wait_runs(1));
  EXPECT_EQ(t.inner_join_result, 0);
  t.Stop();
  EXPECT_TRUE(t.Join());
}

}  // namespace

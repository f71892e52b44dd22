#pragma once

// A worker thread that waits for a work or a quit signal and runs one step per work
// signal.
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "clients/sdk/event_pair.h"

namespace yk_oral_score {

class EvaluationThread {
public:
  EvaluationThread() = default;
  /// Stops and joins. A derived class must stop and join in its own destructor
  /// first: here Run can no longer be called. Never destroy on the worker itself.
  virtual ~EvaluationThread();
  EvaluationThread(const EvaluationThread&) = delete;
  EvaluationThread& operator=(const EvaluationThread&) = delete;

  /// Creates the thread (once; later calls do nothing). It stays paused until Start.
  void Create();
  /// Creates the thread on first use, unpauses it and signals one work step.
  void Start();
  /// Asks the worker to end and waits for a step in progress to return: once Stop
  /// returns, Run is not running and never starts again. Called on the worker itself
  /// (from inside Run, or a callback Run makes) it cannot wait for its own step: it
  /// returns at once, the step goes on to its end, and no step follows it. The caller
  /// must hold nothing the step needs (see AskToStop).
  void Stop();
  /// Stop without the wait: no step starts after this returns, but one in progress
  /// may still be running. For callers that hold a lock the step may need; they call
  /// WaitForStep once they have let go of it.
  void AskToStop();
  /// Waits until no step is in progress. False (and no wait) on the worker itself.
  bool WaitForStep();
  /// Signals quit and waits for the thread to end. False (and no wait) when called
  /// on the worker itself or when there is no thread.
  bool Join();
  bool IsStopped() const { return m_stop.load(); }

  /// True on the worker thread of any EvaluationThread (inside a step).
  static bool OnAnyWorker();

protected:
  /// One work step, on the worker thread.
  virtual void Run() = 0;
  /// Called by AskToStop (and Stop) after the flag is set, on the stopping thread: a
  /// Run that waits for something of its own wakes here and looks at IsStopped.
  virtual void Interrupt() {}

private:
  void Loop();
  bool OnWorker() const { return std::this_thread::get_id() == m_worker.load(); }

  std::atomic<bool> m_stop{false};     // the worker is to end
  std::atomic<bool> m_created{false};  // the thread exists (or existed)
  std::atomic<bool> m_paused{true};    // Run waits for Start
  std::mutex m_thread_lock;            // guards m_thread
  std::thread m_thread;
  std::atomic<std::thread::id> m_worker{};  // the thread's id once created
  std::mutex m_step_lock;              // guards m_in_step; orders it with m_stop
  std::condition_variable m_step_done;
  bool m_in_step = false;              // Run is running
  event_pair m_events;                 // 0 work, 1 quit
};

}  // namespace yk_oral_score

#pragma once

// A worker thread that waits for a work or a quit signal and runs one step per work
// signal.
#include <atomic>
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
  /// Asks the worker to end: no Run starts after this returns; a Run in progress
  /// should watch IsStopped. Does not wait.
  void Stop();
  /// Signals quit and waits for the thread to end. False (and no wait) when called
  /// on the worker itself or when there is no thread.
  bool Join();
  bool IsStopped() const { return m_stop.load(); }

protected:
  /// One work step, on the worker thread.
  virtual void Run() = 0;

private:
  void Loop();

  std::atomic<bool> m_stop{false};     // the worker is to end
  std::atomic<bool> m_created{false};  // the thread exists (or existed)
  std::atomic<bool> m_paused{true};    // Run waits for Start
  std::mutex m_thread_lock;            // guards m_thread
  std::thread m_thread;
  event_pair m_events;                 // 0 work, 1 quit
};

}  // namespace yk_oral_score

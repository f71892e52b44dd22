#include "clients/sdk/evaluation_thread.h"

namespace yk_oral_score {

namespace {
constexpr int kWork = 0;
constexpr int kQuit = 1;

// Set for the life of a worker thread's loop.
thread_local bool t_on_worker = false;
}  // namespace

EvaluationThread::~EvaluationThread() {
  m_stop = true;
  Join();
}

void EvaluationThread::Create() {
  std::lock_guard<std::mutex> guard(m_thread_lock);
  if (m_created.exchange(true)) return;
  m_thread = std::thread([this] { Loop(); });
  m_worker = m_thread.get_id();
}

void EvaluationThread::Start() {
  Create();
  m_paused = false;
  m_events.set(kWork);
}

void EvaluationThread::Stop() {
  AskToStop();
  WaitForStep();
}

void EvaluationThread::AskToStop() {
  m_stop = true;
  Interrupt();
  m_events.set(kWork);
  m_events.set(kQuit);
}

bool EvaluationThread::WaitForStep() {
  if (OnWorker()) return false;
  std::unique_lock<std::mutex> lock(m_step_lock);
  m_step_done.wait(lock, [this] { return !m_in_step; });
  return true;
}

bool EvaluationThread::Join() {
  std::lock_guard<std::mutex> guard(m_thread_lock);
  if (!m_thread.joinable() || m_thread.get_id() == std::this_thread::get_id()) return false;
  m_events.set(kQuit);
  m_thread.join();
  return true;
}

bool EvaluationThread::OnAnyWorker() { return t_on_worker; }

void EvaluationThread::Loop() {
  t_on_worker = true;
  for (;;) {
    const int signalled = m_events.wait_any();
    if (signalled == kQuit || m_stop) return;
    // A work signal while paused is dropped; Start unpauses before it signals.
    if (m_paused) continue;
    {
      // Read under the step lock: a Stop that found no step in progress has set the
      // flag before, so no step starts after it.
      std::lock_guard<std::mutex> guard(m_step_lock);
      if (m_stop) return;
      m_in_step = true;
    }
    try {
      Run();
    } catch (...) {
      // Nothing may end the host's process from here; the step is over either way.
    }
    {
      std::lock_guard<std::mutex> guard(m_step_lock);
      m_in_step = false;
    }
    m_step_done.notify_all();
  }
}

}  // namespace yk_oral_score

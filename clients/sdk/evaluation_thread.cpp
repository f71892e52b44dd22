#include "clients/sdk/evaluation_thread.h"

namespace yk_oral_score {

namespace {
constexpr int kWork = 0;
constexpr int kQuit = 1;
}  // namespace

EvaluationThread::~EvaluationThread() {
  m_stop = true;
  Join();
}

void EvaluationThread::Create() {
  std::lock_guard<std::mutex> guard(m_thread_lock);
  if (m_created.exchange(true)) return;
  m_thread = std::thread([this] { Loop(); });
}

void EvaluationThread::Start() {
  Create();
  m_paused = false;
  m_events.set(kWork);
}

void EvaluationThread::Stop() {
  m_stop = true;
  m_events.set(kWork);
  m_events.set(kQuit);
}

bool EvaluationThread::Join() {
  std::lock_guard<std::mutex> guard(m_thread_lock);
  if (!m_thread.joinable() || m_thread.get_id() == std::this_thread::get_id()) return false;
  m_events.set(kQuit);
  m_thread.join();
  return true;
}

void EvaluationThread::Loop() {
  for (;;) {
    const int signalled = m_events.wait_any();
    if (signalled == kQuit || m_stop) return;
    // A work signal while paused is dropped; Start unpauses before it signals.
    if (m_paused) continue;
    Run();
  }
}

}  // namespace yk_oral_score

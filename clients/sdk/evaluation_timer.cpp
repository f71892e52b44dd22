#include "clients/sdk/evaluation_timer.h"

#include <chrono>

#include "clients/sdk/timer_service.h"

namespace yk_oral_score {

EvaluationTimer::~EvaluationTimer() { Kill(); }

void EvaluationTimer::Start(std::uint32_t period_ms) {
  m_period_ms = period_ms;
  m_active = true;
  const std::uint64_t id =
      timer_service::instance().add(std::chrono::milliseconds(period_ms), &EvaluationTimer::TimerProc, this);
  // One timer per object: whichever was there before is removed.
  timer_service::instance().remove(m_timer_id.exchange(id));
}

void EvaluationTimer::Restart() { Start(m_period_ms); }

void EvaluationTimer::SetSeconds(std::uint32_t seconds) { m_period_ms = seconds * 1000u; }

void EvaluationTimer::Stop() {
  m_active = false;
  Kill();
}

void EvaluationTimer::Kill() {
  const std::uint64_t id = m_timer_id.exchange(0);
  if (id != 0) timer_service::instance().remove(id);
  // Also a tick whose timer is already gone (killed from inside the handler) may still
  // be running OnTimer.
  timer_service::wait_for_handler(this);
}

void EvaluationTimer::TimerProc(void* user) {
  auto* timer = static_cast<EvaluationTimer*>(user);
  if (timer->m_active) timer->OnTimer();
}

}  // namespace yk_oral_score

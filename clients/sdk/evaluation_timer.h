#pragma once

// A periodic timer that calls a virtual handler on the process's timer thread.
#include <atomic>
#include <cstdint>

namespace yk_oral_score {

class EvaluationTimer {
public:
  EvaluationTimer() = default;
  /// Kills the timer. A derived class must stop it in its own destructor first: here
  /// OnTimer can no longer be called.
  virtual ~EvaluationTimer();
  EvaluationTimer(const EvaluationTimer&) = delete;
  EvaluationTimer& operator=(const EvaluationTimer&) = delete;

  /// Starts a periodic timer of `period_ms` (stored), replacing a running one.
  void Start(std::uint32_t period_ms);
  /// Start with the stored period.
  void Restart();
  /// Stores a period of `seconds`.
  void SetSeconds(std::uint32_t seconds);
  /// Stores a period in milliseconds.
  void SetPeriod(std::uint32_t period_ms) { m_period_ms = period_ms; }
  /// Inactive, then Kill.
  void Stop();
  /// Removes the timer. Once this returns OnTimer is not running and does not run
  /// again: one in flight is waited for (also when its timer was already removed),
  /// unless Kill is called from OnTimer itself, which then goes on to its end.
  void Kill();
  bool IsActive() const { return m_active.load(); }

  /// The timer thread's entry; `user` is the EvaluationTimer.
  static void TimerProc(void* user);

protected:
  /// The handler, on the timer thread.
  virtual void OnTimer() = 0;

private:
  std::atomic<std::uint64_t> m_timer_id{0};  // 0: no timer
  std::atomic<bool> m_active{false};         // handler calls wanted
  std::atomic<std::uint32_t> m_period_ms{0};
};

}  // namespace yk_oral_score

#include "clients/sdk/timer_service.h"

#include <algorithm>

namespace yk_oral_score {

timer_service& timer_service::instance() {
  // Never destroyed: timers may be removed by destructors that run at exit.
  static timer_service* service = new timer_service;
  return *service;
}

std::uint64_t timer_service::add(std::chrono::milliseconds period, handler fn, void* user) {
  period = std::max(period, std::chrono::milliseconds(1));
  std::uint64_t id = 0;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    if (!m_thread.joinable()) {
      m_thread = std::thread([this] { loop(); });
      m_thread_id = m_thread.get_id();
    }
    id = m_next_id++;
    m_timers[id] = entry{std::chrono::steady_clock::now() + period, period, fn, user};
  }
  m_changed.notify_all();
  return id;
}

void timer_service::remove(std::uint64_t id) {
  if (id == 0) return;
  std::unique_lock<std::mutex> lock(m_lock);
  m_timers.erase(id);
  if (std::this_thread::get_id() == m_thread_id) return;
  m_finished.wait(lock, [&] { return m_running != id; });
}

std::size_t timer_service::size() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return m_timers.size();
}

bool timer_service::on_service_thread() const {
  std::lock_guard<std::mutex> guard(m_lock);
  return std::this_thread::get_id() == m_thread_id;
}

void timer_service::loop() {
  std::unique_lock<std::mutex> lock(m_lock);
  for (;;) {
    if (m_timers.empty()) {
      m_changed.wait(lock);
      continue;
    }
    auto next = std::min_element(m_timers.begin(), m_timers.end(),
                                 [](const auto& a, const auto& b) { return a.second.due < b.second.due; });
    const auto now = std::chrono::steady_clock::now();
    if (next->second.due > now) {
      // A copy: the entry may go while this thread waits.
      const auto due = next->second.due;
      m_changed.wait_until(lock, due);
      continue;
    }
    const std::uint64_t id = next->first;
    const entry e = next->second;
    // Periodic: the next tick counts from now, so a late handler does not bunch ticks.
    next->second.due = now + e.period;
    m_running = id;
    lock.unlock();
    e.fn(e.user);
    lock.lock();
    m_running = 0;
    m_finished.notify_all();
  }
}

}  // namespace yk_oral_score

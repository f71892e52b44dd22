#include "clients/sdk/timer_service.h"

#include <algorithm>
#include <atomic>

namespace yk_oral_score {

namespace {

std::atomic<timer_service*> g_service{nullptr};
std::mutex g_service_create;

// At exit or unload: an idle service (no thread, no timer) is freed, so that loading
// the library again does not lose one. A busy one is left alone: destructors that run
// at exit may still remove their timers.
struct service_reclaim {
  ~service_reclaim() { timer_service::reclaim_if_idle(); }
};
service_reclaim g_reclaim;

}  // namespace

timer_service& timer_service::instance() {
  timer_service* s = g_service.load(std::memory_order_acquire);
  if (s != nullptr) return *s;
  std::lock_guard<std::mutex> guard(g_service_create);
  s = g_service.load(std::memory_order_relaxed);
  if (s == nullptr) {
    s = new timer_service;
    g_service.store(s, std::memory_order_release);
  }
  return *s;
}

bool timer_service::stop_idle_thread() {
  timer_service* s = g_service.load(std::memory_order_acquire);
  return s == nullptr || s->stop_thread();
}

void timer_service::reclaim_if_idle() {
  std::lock_guard<std::mutex> guard(g_service_create);
  timer_service* s = g_service.load(std::memory_order_relaxed);
  if (s == nullptr) return;
  {
    std::lock_guard<std::mutex> lock(s->m_lock);
    if (s->m_thread.joinable() || !s->m_timers.empty()) return;
  }
  g_service.store(nullptr, std::memory_order_release);
  delete s;
}

void timer_service::wait_for_handler(const void* user) {
  timer_service* s = g_service.load(std::memory_order_acquire);
  if (s == nullptr) return;
  std::unique_lock<std::mutex> lock(s->m_lock);
  if (std::this_thread::get_id() == s->m_thread_id) return;
  s->m_finished.wait(lock, [&] { return s->m_running_user != user; });
}

bool timer_service::stop_thread() {
  std::thread old;
  {
    std::unique_lock<std::mutex> lock(m_lock);
    if (!m_thread.joinable()) return true;
    if (std::this_thread::get_id() == m_thread_id) return false;
    // A handler still running (its timer removed from inside it) finishes first, so
    // that the old thread touches nothing once a new one may have started.
    m_finished.wait(lock, [&] { return m_running == 0 || !m_timers.empty(); });
    if (!m_timers.empty()) return false;
    ++m_generation;
    old = std::move(m_thread);
    m_thread_id = std::thread::id();
  }
  m_changed.notify_all();
  old.join();
  return true;
}

std::uint64_t timer_service::add(std::chrono::milliseconds period, handler fn, void* user) {
  period = std::max(period, std::chrono::milliseconds(1));
  std::uint64_t id = 0;
  {
    std::lock_guard<std::mutex> guard(m_lock);
    if (!m_thread.joinable()) {
      m_thread = std::thread([this, generation = m_generation] { loop(generation); });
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

void timer_service::loop(std::uint64_t generation) {
  std::unique_lock<std::mutex> lock(m_lock);
  for (;;) {
    if (m_generation != generation) return;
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
    m_running_user = e.user;
    lock.unlock();
    e.fn(e.user);
    lock.lock();
    m_running = 0;
    m_running_user = nullptr;
    m_finished.notify_all();
  }
}

}  // namespace yk_oral_score

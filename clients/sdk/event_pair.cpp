/*
 * Keeps two flags under one mutex: set raises one, and wait_any sleeps until it can take one.
 */
#include "clients/sdk/event_pair.h"

namespace yk_oral_score {

void event_pair::set(int which) {
  {
    std::lock_guard<std::mutex> guard(m_lock);
    m_signalled[which != 0 ? 1 : 0] = true;
  }
  m_changed.notify_all();
}

int event_pair::wait_any() {
  std::unique_lock<std::mutex> lock(m_lock);
  m_changed.wait(lock, [this] { return m_signalled[0] || m_signalled[1]; });
  const int which = m_signalled[0] ? 0 : 1;
  // The other flag stays raised, so the next wait returns at once.
  m_signalled[which] = false;
  return which;
}

}  // namespace yk_oral_score

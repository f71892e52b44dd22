#pragma once

// Two auto-reset events that one thread waits on together.
#include <condition_variable>
#include <mutex>

namespace yk_oral_score {

class event_pair {
public:
  /// Signals event 0 or 1; a signal stays until a wait takes it (signals of one
  /// event do not add up).
  void set(int which);
  /// Waits until either event is signalled and resets it; when both are, event 0
  /// is taken first. Returns 0 or 1.
  int wait_any();

private:
  std::mutex m_lock;
  std::condition_variable m_changed;
  bool m_signalled[2] = {false, false};  // the two events' states
};

}  // namespace yk_oral_score

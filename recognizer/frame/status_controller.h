#pragma once

#include <cstdint>

namespace DX_SR {

/// The order of calls on a channel: idle (0) -> start -> running (1) -> end -> ended
/// (2). Audio and decode steps are allowed while running or ended, reads while running
/// or ended; every illegal call returns the channel to idle.
class StatusController {
 public:
  enum ACTION : int32_t { START = 0, FEED = 1, END = 2, READ = 3, REJECT = 4 };
  enum STATE : int32_t { IDLE = 0, RUNNING = 1, ENDED = 2 };

  /// Idle; another state only for inspection in tests.
  explicit StatusController(int32_t state = IDLE) : state_(state) {}

  /// Whether `action` is allowed in the current state (nothing outside 0..2 is).
  bool is_legal(int32_t action) const;
  /// The next state after `action`, taken whether or not it was legal; a state outside
  /// 0..2 stays as it is.
  void move(int32_t action);
  void reset() { state_ = IDLE; }
  int32_t state() const { return state_; }

 private:
  int32_t state_;  // IDLE, RUNNING or ENDED
};

}  // namespace DX_SR

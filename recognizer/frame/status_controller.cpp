/*
 * Tracks where a channel is in its cycle of calls. is_legal only tests an action and move only
 * changes the state, so an illegal call reaches idle only when REJECT is passed to move.
 */
#include "recognizer/frame/status_controller.h"

namespace DX_SR {

bool StatusController::is_legal(int32_t action) const {
  switch (state_) {
    case IDLE:
      return action == START;
    case RUNNING:
      return action == FEED || action == END || action == READ;
    case ENDED:
      return action == START || action == FEED || action == READ;
    default:
      return false;
  }
}

void StatusController::move(int32_t action) {
  // With a state outside 0..2 even REJECT changes nothing; only reset() leaves it.
  if (state_ < IDLE || state_ > ENDED) return;
  if (action == REJECT) {
    reset();
    return;
  }
  switch (state_) {
    case IDLE:
      if (action == START) state_ = RUNNING;
      break;
    case RUNNING:
      if (action == END) state_ = ENDED;
      break;
    case ENDED:
      if (action == START) state_ = RUNNING;
      else if (action == READ) state_ = IDLE;
      break;
    default:
      break;
  }
}

}  // namespace DX_SR

/*
 * Drives the state machine through each pairing of its three states and six actions, then from a
 * state outside them, comparing is_legal and move with tables.
 */
#include "recognizer/frame/status_controller.h"

#include <gtest/gtest.h>

namespace {

using DX_SR::StatusController;

TEST(StatusController, LegalActionsAndMoves) {
  // Rows: state; columns: actions 0 start, 1 feed, 2 end, 3 read, 4 reject, 5 other.
  const bool legal[3][6] = {
      {true, false, false, false, false, false},
      {false, true, true, true, false, false},
      {true, true, false, true, false, false},
  };
  // Legality does not gate move: action 4 is illegal in states 1 and 2, yet takes both back to 0.
  const int next[3][6] = {
      {1, 0, 0, 0, 0, 0},
      {1, 1, 2, 1, 0, 1},
      {1, 2, 2, 0, 0, 2},
  };
  for (int s = 0; s < 3; ++s)
    for (int a = 0; a < 6; ++a) {
      // A fresh controller per pair, since move changes the state.
      StatusController c(s);
      EXPECT_EQ(c.is_legal(a), legal[s][a]) << s << " " << a;
      c.move(a);
      EXPECT_EQ(c.state(), next[s][a]) << s << " " << a;
    }
}

TEST(StatusController, StateOutsideTheMachine) {
  StatusController c(7);
  for (int a = 0; a < 5; ++a) {
    EXPECT_FALSE(c.is_legal(a));
    c.move(a);
    EXPECT_EQ(c.state(), 7);
  }
  c.reset();
  EXPECT_EQ(c.state(), 0);
  EXPECT_EQ(StatusController().state(), 0);
}

}  // namespace

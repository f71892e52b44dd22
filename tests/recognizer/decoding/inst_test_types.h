#pragma once

// HMM instance types for the per-frame template tests.
#include <cfloat>
#include <vector>

#include "recognizer/decoding/inst_access.h"

namespace yk_test {

// Shaped like the decoders' own instances (default access).
struct TestInst {
  struct Token {
    float score = -FLT_MAX;
  };
  explicit TestInst(const int& n, int hmm_number = 0) : count(n), hmm(hmm_number), tokens(static_cast<std::size_t>(n)) {}
  int state_count() const { return count; }
  int hmm_index() const { return hmm; }

  TestInst* next = nullptr;
  int count;
  int hmm;
  std::vector<Token> tokens;
};

// Stored integers and a plain score array, reached through a specialisation.
struct PlainInst {
  PlainInst* link = nullptr;
  int states = 0;
  int hmm = 0;
  float score[8] = {-FLT_MAX, -FLT_MAX, -FLT_MAX, -FLT_MAX, -FLT_MAX, -FLT_MAX, -FLT_MAX, -FLT_MAX};
};

}  // namespace yk_test

template <>
struct DX_SR::InstAccess<yk_test::PlainInst> {
  static int state_count(const yk_test::PlainInst* i) { return i->states; }
  static int hmm_index(const yk_test::PlainInst* i) { return i->hmm; }
  static float score(const yk_test::PlainInst* i, int s) { return i->score[s]; }
  static yk_test::PlainInst*& next(yk_test::PlainInst* i) { return i->link; }
};

// The grammar decoder when memory runs out. This program defines operator new, so that
// the n-th allocation after arming can be refused (std::bad_alloc, or null for the
// nothrow forms): every allocation a start or a frame makes is refused in turn.
#include <gtest/gtest.h>

#include <atomic>
#include <cfloat>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "recognizer/decoding/gram_decoder.h"
#include "recognizer/frame/i_lattice.h"
#include "tests/support/decoder_kit.h"

namespace {
std::atomic<bool> g_armed{false};
std::atomic<int> g_seen{0};       // allocations since arming
std::atomic<int> g_refuse_at{0};  // the one refused (1 first)
std::atomic<int> g_refused{0};    // refusals so far
std::atomic<int> g_thrown{0};     // refusals that threw std::bad_alloc

bool refuse_now() { return g_armed.load() && ++g_seen == g_refuse_at.load() && ++g_refused > 0; }
}  // namespace

void* operator new(std::size_t size) {
  if (refuse_now()) {
    ++g_thrown;
    throw std::bad_alloc();
  }
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return refuse_now() ? nullptr : std::malloc(size == 0 ? 1 : size);
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new[](std::size_t size, const std::nothrow_t& t) noexcept { return operator new(size, t); }
// The replaced forms allocate with malloc, so free is their match.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace {

using DX_SR::ILattice;
using DX_SR::GramDecoder::GramDecoder;
using yk_test::ScriptedDecodable;
using yk_test::ToySettings;

// Words "ab", "ba" and "cab" in a loop with silence and short pause; beams tight enough
// that instances empty and are given back during the frames.
const std::string kNet =
    "0 1 15 0\n1 1 1 0 0.2\n1 2 3 0\n2 3 4 0\n3 6 12 0\n1 4 4 0\n4 5 3 0\n5 6 13 0\n"
    "1 7 5 0 0.5\n7 8 3 0\n8 9 4 0\n9 6 14 0\n6 10 2 0 0.1\n6 10 1 0\n10 10 1 0 0.2\n6 1 1 0 0.3\n10\n";
constexpr int kFrames = 40;

struct Outcome {
  float best = -FLT_MAX;
  std::vector<std::string> chain;  // "label:frame" per lattice state, oldest first
  bool operator==(const Outcome&) const = default;
};

Outcome outcome(GramDecoder& g) {
  Outcome o;
  o.best = g.best_score();
  ILattice lattice;
  EXPECT_EQ(g.get_lattice(&lattice), 0);
  for (const ILattice::State* s = lattice.start; s != nullptr; s = s->out_arcs != nullptr ? s->out_arcs->to : nullptr)
    o.chain.push_back(std::to_string(s->label) + ":" + std::to_string(s->frame));
  return o;
}

struct Searcher {
  ToySettings set{kNet};
  std::unique_ptr<ScriptedDecodable> model = ScriptedDecodable::toy();
  std::unique_ptr<GramDecoder> decoder;
  Searcher() {
    EXPECT_TRUE(set.ok);
    set.set_beams(6, 1, 1, 6, 40);
    yk_test::fill_random_frames(*model, kFrames, 3);
    // Confidences on: the frame's walk does the internal moves, emission and ordering
    // at once and relinks the list at its end.
    model->set_calc_confidence(true);
    decoder = std::make_unique<GramDecoder>(&set.config, model.get(), 0);
  }
};

void arm(int at) {
  g_seen = 0;
  g_refused = 0;
  g_thrown = 0;
  g_refuse_at = at;
  g_armed = true;
}

// A refused allocation in a frame ends the search with -1 (no exception): later calls
// decode nothing until the next start, the best end reached before stays readable, and
// the next start searches as a fresh decoder does.
TEST(GramDecoderExhausted, RefusedAllocationInAFrameStopsTheSearchUntilTheNextStart) {
  Searcher fresh;
  fresh.model->reset();
  ASSERT_EQ(fresh.decoder->reset(), 0);
  ASSERT_EQ(fresh.decoder->decode(fresh.model.get(), kFrames), 0);
  const Outcome want = outcome(*fresh.decoder);
  ASSERT_GT(want.best, -FLT_MAX);
  ASSERT_GT(want.chain.size(), 4u);

  int refused = 0;
  for (int frame = 0; frame < kFrames; ++frame) {
    for (int at = 1;; ++at) {
      SCOPED_TRACE(testing::Message() << "frame " << frame << ", allocation " << at);
      Searcher r;
      r.model->reset();
      ASSERT_EQ(r.decoder->reset(), 0);
      ASSERT_EQ(r.decoder->decode(r.model.get(), frame), 0);
      arm(at);
      int rc = 0;
      bool threw = false;
      try {
        rc = r.decoder->decode(r.model.get(), 1);
      } catch (...) {
        threw = true;
      }
      g_armed = false;
      if (g_refused == 0) break;  // the frame made fewer allocations
      EXPECT_FALSE(threw);
      if (g_thrown == 0) {
        // A nothrow allocation refused: its user does without.
        EXPECT_EQ(rc, 0);
        ASSERT_EQ(r.decoder->decode(r.model.get(), kFrames), 0);
        EXPECT_EQ(outcome(*r.decoder), want);
        continue;
      }
      ++refused;
      EXPECT_EQ(rc, -1);
      EXPECT_EQ(r.decoder->decode(r.model.get(), kFrames), -1) << "a failed search goes on";
      std::vector<SR_RESULT> results;
      EXPECT_EQ(r.decoder->get_nbest(results), 0);
      r.model->reset();
      ASSERT_EQ(r.decoder->reset(), 0);
      ASSERT_EQ(r.decoder->decode(r.model.get(), kFrames), 0);
      EXPECT_EQ(outcome(*r.decoder), want);
    }
  }
  EXPECT_GT(refused, 20) << "the frames made too few allocations to refuse";
}

// A start that fails half way leaves nothing to decode until a start succeeds.
TEST(GramDecoderExhausted, FailedStartDecodesNothing) {
  Searcher fresh;
  fresh.model->reset();
  ASSERT_EQ(fresh.decoder->reset(), 0);
  ASSERT_EQ(fresh.decoder->decode(fresh.model.get(), kFrames), 0);
  const Outcome want = outcome(*fresh.decoder);

  int refused = 0;
  for (int at = 1;; ++at) {
    SCOPED_TRACE(at);
    Searcher r;
    r.model->reset();
    arm(at);
    bool threw = false;
    try {
      r.decoder->reset();
    } catch (...) {
      threw = true;
    }
    g_armed = false;
    if (g_refused == 0) break;
    ++refused;
    if (threw) {
      EXPECT_EQ(r.decoder->decode(r.model.get(), kFrames), -1) << "a half-made start is decoded";
    }
    r.model->reset();
    ASSERT_EQ(r.decoder->reset(), 0);
    ASSERT_EQ(r.decoder->decode(r.model.get(), kFrames), 0);
    EXPECT_EQ(outcome(*r.decoder), want);
  }
  EXPECT_GT(refused, 0);
}

}  // namespace

// Per-frame pruning work of the grammar decoder: recording and cutting a frame's
// scores, and reordering the active list.
#include <benchmark/benchmark.h>

#include <cfloat>
#include <random>
#include <vector>

#include "recognizer/decoding/hist_group.h"
#include "recognizer/decoding/inst_sort.h"
#include "recognizer/decoding/wfst_network.h"

namespace {

// Times one frame's pruning: n scores go into group 0, then calc_thresh derives the cut. The
// scores are drawn before the loop, so random number generation is not timed and every pass sees
// the same values.
void BM_HistGroupFrame(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  float beams[1] = {250.0f};
  int limits[1] = {5000};
  DX_SR::HistGroup group(1, beams, limits);
  Juicer::WFSTTransition arc;
  const Juicer::WFSTTransition* available[1] = {&arc};
  group.set_available(available);
  std::mt19937 rng(7);
  std::normal_distribution<float> dist(-60.0f, 40.0f);
  std::vector<float> scores(static_cast<std::size_t>(n));
  for (float& s : scores) s = dist(rng);
  for (auto _ : state) {
    for (float s : scores) group.add_score(0, s);
    float* th = nullptr;
    group.calc_thresh(th);
    benchmark::DoNotOptimize(th);
  }
  state.SetItemsProcessed(state.iterations() * n);
}
// The two sizes lie on either side of the limit of 5000 set above.
BENCHMARK(BM_HistGroupFrame)->Arg(1000)->Arg(20000);

// List node with the members the sort template needs. Only the last of the three tokens, index 2,
// is ever given a score; the others stay at -FLT_MAX, below any drawn value.
struct Inst {
  struct Token {
    float score;
  };
  int state_count() const { return 3; }
  int hmm_index() const { return 0; }
  Inst* next = nullptr;
  Token tokens[3] = {{-FLT_MAX}, {-FLT_MAX}, {-FLT_MAX}};
};

void BM_InstSortFrame(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  std::vector<Inst> insts(static_cast<std::size_t>(n));
  std::mt19937 rng(11);
  std::uniform_real_distribution<float> dist(-200.0f, 0.0f);
  DX_SR::InstSort<Inst> sorter;
  for (auto _ : state) {
    state.PauseTiming();
    // Each pass draws new scores and relinks the nodes in array order, untimed, so no pass starts
    // from an already sorted list.
    for (std::size_t i = 0; i < insts.size(); ++i) {
      insts[i].tokens[2].score = dist(rng);
      insts[i].next = i + 1 < insts.size() ? &insts[i + 1] : nullptr;
    }
    Inst* head = insts.data();
    Inst* tail = nullptr;
    state.ResumeTiming();
    // -100 is the middle of the -200 to 0 range, so about 500 of 1000 scores fall on each side.
    sorter.sort(head, tail, -100.0f);
    benchmark::DoNotOptimize(tail);
  }
  state.SetItemsProcessed(state.iterations() * n);
}
BENCHMARK(BM_InstSortFrame)->Arg(1000)->Arg(20000);

}  // namespace

// Search-only speed of the lattice and CTC decoders on scripted frame scores over a
// 10,000-arc network (a ladder of 2,500 states, four HMM arcs between neighbours, a
// word arc and a sentence end every tenth state), reported as frames per second; and the N-best search
// (n = 10) over a 162-state word lattice of 40 positions with four words each.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <string>

#include "recognizer/alt_decoders/ctc_decoder.h"
#include "recognizer/alt_decoders/lattice_decoder.h"
#include "recognizer/frame/i_lattice.h"
#include "tests/support/array_lattice.h"
#include "tests/support/decoder_kit.h"

namespace {

constexpr int kStates = 2500;
constexpr int kFrames = 200;

class UnitDecodable : public yk_test::ScriptedDecodable {
 public:
  float log_likelihood(int hmm, int state, float& posterior) override {
    return ScriptedDecodable::log_likelihood(hmm, state == -1 ? 1 : state, posterior);
  }
};

struct Setup {
  Setup() : set(yk_test::ladder_network(kStates, true)) {
    set.set_beams(60, 40, 40, 40, 2000);
    auto toy = yk_test::ScriptedDecodable::toy();
    for (int h = 0; h < toy->num_hmms(); ++h) model.add_hmm(toy->hmm(h));
    model.set_output_count(10);
    yk_test::fill_random_frames(model, kFrames, 45);
  }
  yk_test::ToySettings set;
  UnitDecodable model;
};

Setup& setup() {
  static Setup s;
  return s;
}

template <class Decoder>
void run_decoder(benchmark::State& state) {
  Setup& s = setup();
  Decoder decoder(&s.set.config, &s.model, 0);
  for (auto _ : state) {
    s.model.reset();
    decoder.reset();
    decoder.decode(&s.model, kFrames);
  }
  state.counters["frames_per_second"] =
      benchmark::Counter(static_cast<double>(kFrames) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_LatticeDecoder(benchmark::State& state) { run_decoder<DX_SR::LatticeDecoder::LatticeDecoder>(state); }
void BM_CtcDecoder(benchmark::State& state) { run_decoder<DX_SR::CTCDecoder::CTCDecoder>(state); }

// A word lattice of the shape decoding leaves: 40 word positions with four competing
// words each, every word linked to every word of the next position.
void BM_NBest10(benchmark::State& state) {
  constexpr int kPositions = 40, kAlternatives = 4;
  std::vector<std::string> words{"<s>"};
  std::vector<yk_test::LatticeArc> arcs;
  std::mt19937 rng(10);
  std::uniform_real_distribution<float> score(-30.0f, -1.0f);
  auto id = [](int p, int k) { return 1 + p * kAlternatives + k; };
  for (int p = 0; p < kPositions; ++p)
    for (int k = 0; k < kAlternatives; ++k) words.push_back("w" + std::to_string(p) + "_" + std::to_string(k));
  words.push_back("</s>");
  const int end = static_cast<int>(words.size()) - 1;
  for (int k = 0; k < kAlternatives; ++k) arcs.push_back({0, id(0, k), score(rng), score(rng)});
  for (int p = 0; p + 1 < kPositions; ++p)
    for (int k = 0; k < kAlternatives; ++k)
      for (int j = 0; j < kAlternatives; ++j) arcs.push_back({id(p, k), id(p + 1, j), score(rng), score(rng)});
  for (int k = 0; k < kAlternatives; ++k) arcs.push_back({id(kPositions - 1, k), end, score(rng), 0.0f});
  DX_SR::ILattice lattice;
  yk_test::build_array_lattice(lattice, words, arcs);
  state.counters["lattice_states"] = lattice.num_states;
  for (auto _ : state) {
    DX_SR::ILattice out;
    benchmark::DoNotOptimize(lattice.decode_n_best(out, 10, true, nullptr));
  }
}

BENCHMARK(BM_LatticeDecoder)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CtcDecoder)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NBest10)->Unit(benchmark::kMillisecond);

}  // namespace

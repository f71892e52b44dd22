// Search-only speed of the lattice and CTC decoders on scripted frame scores over a
// 10,000-arc network (a ladder of 2,500 states, four HMM arcs between neighbours, a
// word arc and a sentence end every tenth state), reported as frames per second; and the N-best search
// (n = 10) over a 162-state word lattice of 40 positions with four words each, and over
// the lattices a "Lattice" channel leaves on the an4 kit's five `cards` recordings (with
// the completion bound, as decode_n_best runs it, and without, for comparison).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "recognizer/alt_decoders/ctc_decoder.h"
#include "recognizer/alt_decoders/lattice_decoder.h"
#include "recognizer/frame/i_lattice.h"
#include "tests/support/an4_card_lattice.h"
#include "tests/support/array_lattice.h"
#include "tests/support/decoder_kit.h"
#include "tests/support/nbest_search.h"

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
void ladder_lattice(DX_SR::ILattice& lattice) {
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
  yk_test::build_array_lattice(lattice, words, arcs);
}

void BM_NBest10(benchmark::State& state) {
  DX_SR::ILattice lattice;
  ladder_lattice(lattice);
  state.counters["lattice_states"] = lattice.num_states;
  for (auto _ : state) {
    DX_SR::ILattice out;
    benchmark::DoNotOptimize(lattice.decode_n_best(out, 10, true, nullptr));
  }
  state.counters["peak_paths"] = yk_test::run_nbest(lattice, 10, true).paths;
}

// The same search without the completion bound.
void BM_NBest10Unbounded(benchmark::State& state) {
  DX_SR::ILattice lattice;
  ladder_lattice(lattice);
  state.counters["lattice_states"] = lattice.num_states;
  int paths = 0;
  for (auto _ : state) paths = yk_test::run_nbest(lattice, 10, false).paths;
  state.counters["peak_paths"] = paths;
}

// Lattices of the card recordings, decoded once per process.
struct CardLattices {
  CardLattices() {
    std::vector<an4kit::Utterance> cards;
    std::string bytes;
    if (TSInit(YK_AN4_DIR, "sr.conf", 0) != 0 || yk_test::an4_cards_network(YK_AN4_DIR, cards, bytes, error) != 0) {
      if (error.empty()) error = "engine did not start on " + std::string(YK_AN4_DIR);
      return;
    }
    for (const auto& u : cards) {
      lattices.push_back(std::make_unique<DX_SR::ILattice>());
      if (yk_test::an4_recording_lattice(bytes, u, *lattices.back(), error) != 0) {
        lattices.clear();
        return;
      }
      names.push_back(u.name);
    }
  }
  std::vector<std::unique_ptr<DX_SR::ILattice>> lattices;
  std::vector<std::string> names;
  std::string error;
};

CardLattices& card_lattices() {
  static CardLattices c;
  return c;
}

void real_nbest(benchmark::State& state, bool bounded) {
  CardLattices& c = card_lattices();
  const auto k = static_cast<std::size_t>(state.range(0));
  if (k >= c.lattices.size()) {
    state.SkipWithError(("no card lattice: " + c.error).c_str());
    return;
  }
  DX_SR::ILattice& lattice = *c.lattices[k];
  state.SetLabel(c.names[k]);
  state.counters["lattice_states"] = lattice.num_states;
  state.counters["lattice_arcs"] = lattice.num_arcs;
  int paths = 0;
  for (auto _ : state) {
    if (bounded) {
      DX_SR::ILattice out;
      benchmark::DoNotOptimize(lattice.decode_n_best(out, 10, true, nullptr));
    } else {
      paths = yk_test::run_nbest(lattice, 10, false).paths;
    }
  }
  // Paths of one search (the bounded search's count comes from the same search by hand).
  state.counters["peak_paths"] = bounded ? yk_test::run_nbest(lattice, 10, true).paths : paths;
}

void BM_NBest10RealLattice(benchmark::State& state) { real_nbest(state, true); }
void BM_NBest10RealLatticeUnbounded(benchmark::State& state) { real_nbest(state, false); }

BENCHMARK(BM_LatticeDecoder)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CtcDecoder)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NBest10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NBest10Unbounded)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NBest10RealLattice)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NBest10RealLatticeUnbounded)->DenseRange(0, 4)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

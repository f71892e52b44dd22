// Search-only speed of the lattice and CTC decoders on scripted frame scores over a
// 10,000-arc network (a ladder of 2,500 states, four HMM arcs between neighbours, a
// word arc and a sentence end every tenth state), reported as frames per second; and the N-best search
// (n = 10) over a 162-state word lattice of 40 positions with four words each.
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <sstream>
#include <string>

#include "recognizer/alt_decoders/ctc_decoder.h"
#include "recognizer/alt_decoders/lattice_decoder.h"
#include "recognizer/frame/i_lattice.h"
#include "tests/support/array_lattice.h"
#include "tests/support/decoder_kit.h"

namespace {

constexpr int kStates = 2500;
constexpr int kFrames = 200;

std::string ladder() {
  std::ostringstream text;
  text << "0 1 15 0\n";
  for (int s = 1; s < kStates; ++s) {
    for (int label : {1, 3, 4, 5}) text << s << ' ' << s + 1 << ' ' << label << " 0 " << (label == 1 ? 0.5 : 0.1) << '\n';
  }
  // Word ends every tenth state, towards the same next state.
  // and a sentence end from there, so every frame can close the lattice.
  for (int s = 10; s < kStates; s += 10) {
    text << s << ' ' << s + 1 << ' ' << 12 + (s / 10) % 3 << " 0 0.2\n";
    text << s << ' ' << kStates + 1 << " 11 0 3.0\n";
  }
  text << kStates << ' ' << kStates + 1 << " 11 0\n" << kStates + 1 << '\n';
  return text.str();
}

class UnitDecodable : public yk_test::ScriptedDecodable {
 public:
  float log_likelihood(int hmm, int state, float& posterior) override {
    return ScriptedDecodable::log_likelihood(hmm, state == -1 ? 1 : state, posterior);
  }
};

struct Setup {
  Setup() : set(ladder()) {
    set.set_beams(60, 40, 40, 40, 2000);
    auto toy = yk_test::ScriptedDecodable::toy();
    for (int h = 0; h < toy->num_hmms(); ++h) model.add_hmm(toy->hmm(h));
    model.set_output_count(10);
    std::mt19937 rng(45);
    std::uniform_real_distribution<float> score(-6.0f, -0.5f);
    model.add_frames(kFrames);
    for (int f = 0; f < kFrames; ++f)
      for (int h = 0; h < model.num_hmms(); ++h)
        for (int s = 1; s + 1 < model.state_count(h); ++s) model.set_score(f, h, s, score(rng));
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

// Search-only speed of the single-network and trellis decoders on scripted frame
// scores over a 10,000-arc network (a ladder of 2,500 states, four HMM arcs between
// neighbours, a word every tenth state), as frames per second; and the mix decoder's
// wall-clock speed-up with 2 and 4 grammar sub-decoders over running the same decoders
// one after another (counter "speedup").
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "recognizer/alt_decoders/forward_decoder.h"
#include "recognizer/alt_decoders/mix_decoder.h"
#include "recognizer/alt_decoders/wfst_decoder_lite.h"
#include "recognizer/decoding/gram_decoder.h"
#include "tests/support/decoder_kit.h"

namespace {

constexpr int kStates = 2500;
constexpr int kFrames = 200;

struct Setup {
  Setup()
      : set(yk_test::ladder_network(kStates, false)),
        toy(yk_test::ScriptedDecodable::toy()),
        five(yk_test::ScriptedDecodable::five_state()) {
    set.set_beams(60, 40, 40, 40, 2000);
    yk_test::fill_random_frames(*toy, kFrames, 46);
    yk_test::fill_random_frames(*five, kFrames, 46);
  }
  yk_test::ToySettings set;
  std::unique_ptr<yk_test::ScriptedDecodable> toy;
  std::unique_ptr<yk_test::ScriptedDecodable> five;
};

Setup& setup() {
  static Setup s;
  return s;
}

void frames_counter(benchmark::State& state) {
  state.counters["frames_per_second"] = benchmark::Counter(
      static_cast<double>(kFrames) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_LiteDecode(benchmark::State& state) {
  Setup& s = setup();
  Juicer::WFSTDecoderLite decoder(s.set.pair.wfst_network.get(), s.set.pair.alphabet.get(), s.toy.get(), 40.0f,
                                  60.0f, 40.0f, 40.0f, 2000, 60, 60, state.range(0) != 0, false);
  for (auto _ : state) {
    s.toy->reset();
    decoder.reset();
    decoder.decode(s.toy.get(), kFrames);
  }
  frames_counter(state);
}
BENCHMARK(BM_LiteDecode)->Arg(0)->Arg(1)->ArgName("fast_lookup");

void BM_TrellisDecode(benchmark::State& state) {
  Setup& s = setup();
  DX_SR::ForwardDecoder decoder(&s.set.config, s.five.get(), 0);
  for (auto _ : state) {
    s.five->reset();
    decoder.reset();
    decoder.decode(s.five.get(), kFrames);
  }
  frames_counter(state);
}
BENCHMARK(BM_TrellisDecode);

// n grammar decoders over n copies of the ladder set: in a mix decoder, and one after
// another on the same frames.
void BM_MixSpeedup(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  Setup& s = setup();
  DX_SR::DecoderConfigFactory::Decoder_config config;
  for (int i = 0; i < n; ++i) config.wfst_pairs[i] = &s.set.pair;
  config.wfst_pair_num = n;
  std::vector<DX_SR::IDecoder*> subs;
  constexpr auto own = DX_SR::WfstCollect::SetScope::kOwnSetOnly;
  for (int i = 0; i < n; ++i) subs.push_back(new DX_SR::GramDecoder::GramDecoder(&config, s.toy.get(), i, false, own));
  DX_SR::MixDecoder::MixDecoder mix(subs.data(), n);
  std::vector<std::unique_ptr<DX_SR::GramDecoder::GramDecoder>> alone;
  for (int i = 0; i < n; ++i)
    alone.push_back(std::make_unique<DX_SR::GramDecoder::GramDecoder>(&config, s.toy.get(), i, false, own));
  double serial = 0.0, parallel = 0.0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    for (auto& d : alone) {
      s.toy->reset();
      d->reset();
      d->decode(s.toy.get(), kFrames);
    }
    auto t1 = std::chrono::steady_clock::now();
    s.toy->reset();
    mix.reset();
    mix.decode(s.toy.get(), kFrames);
    auto t2 = std::chrono::steady_clock::now();
    serial += std::chrono::duration<double>(t1 - t0).count();
    parallel += std::chrono::duration<double>(t2 - t1).count();
  }
  state.counters["speedup"] = parallel > 0.0 ? serial / parallel : 0.0;
}
BENCHMARK(BM_MixSpeedup)->Arg(2)->Arg(4)->ArgName("sub_decoders")->UseRealTime();

}  // namespace

// A recognition channel end to end (features, GMM scores, search) on the test
// recordings with the an4 kit: real-time factor ("rtf" = processing time / audio
// duration), and engine start time (the first start reads every file; a repeated one
// in the same process finds the loaders' sections in place).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "an4_features.h"
#include "an4_resources.h"
#include "recognizer/frame/channel.h"
#include "recognizer/frame/dx_sr.h"

namespace {

// The kit, written once per run into a temporary folder and started.
struct Kit {
  std::string dir;
  bool ok = false;
  struct Rec {
    std::string network;
    std::vector<int16_t> pcm;
  };
  std::vector<Rec> recs;
  double first_start_ms = 0;  // the process's first engine start: every file read
  Kit() {
    dir = (std::filesystem::temp_directory_path() / ("an4_bench_" + std::to_string(::getpid()))).string();
    std::string error;
    if (an4kit::write_resources(dir, error) != 0) {
      std::fprintf(stderr, "an4 kit: %s\n", error.c_str());
      return;
    }
    for (const auto& u : an4kit::utterances()) {
      Rec r;
      std::ifstream in(dir + "/ref_" + u.name + ".txt");
      std::stringstream text;
      text << in.rdbuf();
      r.network = text.str();
      if (an4kit::read_pcm16(u.audio, r.pcm, error) != 0) return;
      recs.push_back(std::move(r));
    }
    const auto t0 = std::chrono::steady_clock::now();
    ok = TSInit(dir.c_str(), "sr.conf", 0) == 0;
    first_start_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  }
  ~Kit() {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
};

Kit& kit() {
  static Kit k;
  return k;
}

bool decode(const Kit::Rec& r) {
  std::unique_ptr<DX_SR::Channel> ch(
      static_cast<DX_SR::Channel*>(TSGetHandle("an4", "an4", "an4", "Gram", -1, false)));
  if (!ch || TSSetParam(ch.get(), 18, nullptr, 0) != 0 || TSAddChildNet(ch.get(), r.network, "", "") != 0 ||
      TSStart(ch.get(), true) != 0)
    return false;
  std::string bytes(reinterpret_cast<const char*>(r.pcm.data()), r.pcm.size() * 2);
  const std::size_t block = 4800 * 2;
  for (std::size_t at = 0; at < bytes.size(); at += block) {
    const int n = static_cast<int>(std::min(block, bytes.size() - at));
    if (TSAddData(ch.get(), bytes.data() + at, n) != 0 || TSDecode(ch.get(), 1 << 20) != 0) return false;
  }
  std::vector<SR_RESULT> results;
  return TSEnd(ch.get()) == 0 && TSGetResult(ch.get(), results, 1) == 0 && !results.empty();
}

void BM_ChannelRealTimeFactor(benchmark::State& state) {
  Kit& k = kit();
  if (!k.ok) return state.SkipWithError("an4 kit could not be made or started");
  double audio_s = 0;
  for (const auto& r : k.recs) audio_s += static_cast<double>(r.pcm.size()) / 16000.0;
  double busy = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    for (const auto& r : k.recs)
      if (!decode(r)) return state.SkipWithError("decode failed");
    busy += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  }
  state.counters["rtf"] = busy / (audio_s * static_cast<double>(state.iterations()));
  state.counters["audio_s"] = audio_s;
}
BENCHMARK(BM_ChannelRealTimeFactor)->Unit(benchmark::kMillisecond);

void BM_EngineStart(benchmark::State& state) {
  Kit& k = kit();
  if (!k.ok) return state.SkipWithError("an4 kit could not be made or started");
  for (auto _ : state)
    if (TSInit(k.dir.c_str(), "sr.conf", 0) != 0) return state.SkipWithError("TSInit failed");
  // Later starts in the same process find the sections already loaded.
  state.counters["first_start_ms"] = k.first_start_ms;
}
BENCHMARK(BM_EngineStart)->Unit(benchmark::kMillisecond);

}  // namespace

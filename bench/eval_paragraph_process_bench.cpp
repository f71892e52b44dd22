// Paragraph-mode cost of a 2-minute reading of a 200-word paragraph fed in 100 ms
// chunks through the exports, with a recogniser and detector that cost nothing (the
// scripted fakes): what remains is the mode's own work. Utterances of 9 s with 400 ms
// pauses; the hypothesis grows by a word every 600 ms and revises its last word every
// other block. Reported per session: CPU time, the slowest Process call, the
// evaluations (alignment and scoring) run and the lattice reads, with middle results
// off (0) and on (1).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "eval/modes/pron_evaluate_mode.h"
#include "eval/modes/pron_evaluate_server_mode_paragrapha_en.h"
#include "eval/pron_evaluate_server_testing.h"
#include "eval/yk_asr_pron_eval.h"
#include "tests/support/utterance_rig.h"

namespace {

using yk_asr_pronunciation_evaluate::pron_evaluate_mode_adapter;
using yk_asr_pronunciation_evaluate::pron_evaluate_server_mode_paragrapha_en;

const char* const kWords[] = {"hello", "world", "big", "cat", "the", "dog", "bag"};

std::string paragraph() {
  std::string text;
  for (int i = 0; i < 200; ++i) text += std::string(i == 0 ? "" : " ") + kWords[(i * 3) % 7];
  return text;
}

// Words spoken so far in the utterance, continuing the paragraph from `first`.
yk_test::best_path hypothesis(std::size_t first, std::size_t decoded) {
  const std::size_t words = decoded / 19200;
  std::vector<yk_test::spoken> heard;
  for (std::size_t i = 0; i < words; ++i) {
    std::size_t pick = ((first + i) * 3) % 7;
    if (i + 1 == words && (decoded / yk_test::kBlockBytes) % 2 == 1) pick = (pick + 1) % 7;
    heard.push_back(yk_test::say(kWords[pick], 0.8f, 12));
  }
  return yk_test::path_of(heard);
}

void BM_ParagraphSession(benchmark::State& state) {
  const bool middle = state.range(0) != 0;
  pron_evaluate_server_mode_paragrapha_en* mode = nullptr;
  const yk_asr_pronunciation_evaluate::pron_evaluate_mode_factory factory =
      [&mode](int index, yk_asr_pronunciation_evaluate::pron_evaluate_server_base* base)
      -> std::unique_ptr<yk_asr_pronunciation_evaluate::pron_evaluate_mode_api> {
    if (index != yk_test::kParagraphMode) return yk_asr_pronunciation_evaluate::make_pron_evaluate_mode(index, base);
    auto adapter = std::make_unique<pron_evaluate_mode_adapter<pron_evaluate_server_mode_paragrapha_en>>(base);
    mode = &adapter->mode();
    return adapter;
  };
  yk_asr_pronunciation_evaluate::set_mode_factory(&factory);
  yk_test::utterance_rig u;
  if (!u.initialised) {
    yk_asr_pronunciation_evaluate::set_mode_factory(nullptr);
    state.SkipWithError("Init failed");
    return;
  }
  std::string script;
  while (script.size() < 600) script += std::string(45, 's') + "--";
  const std::string text = paragraph();
  constexpr std::size_t kChunk = 3200;  // 100 ms
  const std::size_t chunks = 600 * yk_test::kBlockBytes / kChunk;
  double slowest_us = 0.0, evaluations = 0.0, reads = 0.0;
  for (auto _ : state) {
    state.PauseTiming();
    if (u.begin(yk_test::kParagraphMode, text.c_str(), script, {}, "", middle) != 0 || mode == nullptr) {
      state.SkipWithError("session set-up failed");
      break;
    }
    auto& channels = u.rig.fakes.channels;
    std::size_t utterance_words = 0;
    int last_start = 0;
    channels.path_source = [&](const std::string&) {
      // Each utterance carries on where the previous one ended.
      if (channels.starts != last_start) {
        last_start = channels.starts;
        utterance_words = static_cast<std::size_t>(channels.starts - 1) * 23;
      }
      return hypothesis(utterance_words, channels.audio_since_start);
    };
    u.rig.fakes.journal.clear();
    state.ResumeTiming();
    for (std::size_t i = 0; i < chunks; ++i) {
      const auto t0 = std::chrono::steady_clock::now();
      const int result = u.feed_more(kChunk);
      const double us = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count();
      slowest_us = std::max(slowest_us, us);
      if (result != 0) {
        state.SkipWithError("Process failed");
        break;
      }
    }
    if (u.end() != 0) state.SkipWithError("EndSession failed");
    state.PauseTiming();
    evaluations += static_cast<double>(mode->evaluations_run());
    reads += static_cast<double>(u.rig.fakes.calls("lattice ").size());
    u.rig.fakes.journal.clear();
    state.ResumeTiming();
  }
  yk_asr_pronunciation_evaluate::set_mode_factory(nullptr);
  const double sessions = static_cast<double>(state.iterations());
  state.counters["slowest_process_us"] = slowest_us;
  state.counters["evaluations_per_session"] = sessions > 0 ? evaluations / sessions : 0.0;
  state.counters["lattice_reads_per_session"] = sessions > 0 ? reads / sessions : 0.0;
}
BENCHMARK(BM_ParagraphSession)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

}  // namespace

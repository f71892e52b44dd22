// Eight channels of one engine decode at the same time, each over its own recording and
// reference network; every result equals the one decoded alone. Shared are the
// feature, model and network resources of the an4 kit. Built with ThreadSanitizer too.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "an4_features.h"
#include "an4_resources.h"
#include "recognizer/frame/channel.h"
#include "recognizer/frame/dx_sr.h"
#include "recognizer/frame/i_lattice.h"
#include "tests/support/debian_data.h"
#include "tests/support/files.h"

namespace {

const std::string kDir = std::string(YK_TEST_BINARY_DIR) + "/an4_resources";

// Holds everything one decode needs. The threads only read their jobs, so the jobs can be used
// without a lock.
struct Job {
  std::string network;
  std::vector<int16_t> pcm;
};

// Result text, word times and the lattice chain (label:frame) as one text; "" on failure.
std::string decode(const Job& job) {
  // Each call opens a channel of its own, and the pointer closes it on every early return. Between
  // concurrent calls only the engine's resources are shared.
  std::unique_ptr<DX_SR::Channel> ch(
      static_cast<DX_SR::Channel*>(TSGetHandle("an4", "an4", "an4", "Gram", -1, false)));
  if (!ch || TSSetParam(ch.get(), 18, nullptr, 0) != 0 || TSAddChildNet(ch.get(), job.network, "", "") != 0 ||
      TSStart(ch.get(), true) != 0)
    return "";
  std::string bytes(reinterpret_cast<const char*>(job.pcm.data()), job.pcm.size() * 2);
  // Offsets here count bytes, two to a sample: 10000 samples are 20000 bytes, fed as 9600, 9600
  // and a last 800.
  const std::size_t block = 4800 * 2;  // 300 ms
  for (std::size_t at = 0; at < bytes.size(); at += block) {
    const int n = static_cast<int>(std::min(block, bytes.size() - at));
    if (TSAddData(ch.get(), bytes.data() + at, n) != 0 || TSDecode(ch.get(), 1 << 20) != 0) return "";
  }
  std::vector<SR_RESULT> results;
  if (TSEnd(ch.get()) != 0 || TSGetResult(ch.get(), results, 1) != 0 || results.size() != 1) return "";
  std::string out = results[0].text + " |";
  for (const auto& w : results[0].words)
    out += " " + w.word + "@" + std::to_string(w.begin_ms) + "-" + std::to_string(w.end_ms);
  // The results are copied into the text before this restart. No audio is added after it: the
  // frames already stored are decoded again for the lattice.
  if (TSStart(ch.get(), false) != 0 || TSEnd(ch.get()) != 0) return "";
  DX_SR::ILattice lattice;
  DX_SR::ILattice* p = &lattice;
  if (TSGetLattice(ch.get(), p) != 0) return "";
  out += " |";
  // Follows the first arc out of each state and stops at a state without one.
  for (const DX_SR::ILattice::State* s = lattice.start; s != nullptr;
       s = s->out_arcs != nullptr ? s->out_arcs->to : nullptr)
    out += " " + std::to_string(s->label) + ":" + std::to_string(s->frame);
  return out;
}

TEST(DxSrParallel, EightChannelsDecodeAsTheyDoAlone) {
  ASSERT_TRUE(yk_test::debian_data_present(yk_test::pocketsphinx_testdata("goforward.raw")));
  testing::internal::CaptureStderr();
  const int started = TSInit(kDir.c_str(), "sr.conf", 0);
  const std::string log = testing::internal::GetCapturedStderr();
  ASSERT_EQ(started, 0) << log;
  // Six recordings with their references, two more with the substituted references.
  std::vector<Job> jobs;
  const auto utterances = an4kit::utterances();
  for (std::size_t k = 0; k < 8; ++k) {
    // With six recordings, k = 6 and 7 wrap to recordings 0 and 1, which then get their "sub_"
    // networks.
    const auto& u = utterances[k % utterances.size()];
    Job job;
    std::string error;
    ASSERT_EQ(an4kit::read_pcm16(u.audio, job.pcm, error), 0) << error;
    job.network = yk_test::read_file(kDir + "/" + (k < utterances.size() ? "ref_" : "sub_") + u.name + ".txt");
    ASSERT_FALSE(job.network.empty());
    jobs.push_back(std::move(job));
  }
  // The capture redirects stderr for the whole process, so it is opened once around all decodes
  // and not inside decode(), where threads would collide.
  testing::internal::CaptureStderr();
  std::vector<std::string> alone;
  for (const auto& job : jobs) alone.push_back(decode(job));
  // Sized before the threads start: each thread writes only its own element and nothing
  // reallocates.
  std::vector<std::string> together(jobs.size());
  {
    std::vector<std::thread> threads;
    // k is copied because the loop goes on changing it. What is captured by reference outlives the
    // joins below.
    for (std::size_t k = 0; k < jobs.size(); ++k)
      threads.emplace_back([&, k] { together[k] = decode(jobs[k]); });
    for (auto& t : threads) t.join();
  }
  testing::internal::GetCapturedStderr();
  for (std::size_t k = 0; k < jobs.size(); ++k) {
    // Without this check a decode failing both times would pass as "" equal to "".
    EXPECT_NE(alone[k], "") << k;
    EXPECT_EQ(together[k], alone[k]) << k;
  }
  // Jobs 0 and 6 hold the same audio, so their different words come from the networks alone.
  EXPECT_EQ(alone[0].substr(0, alone[0].find(" |")), "go forward ten meters");
  EXPECT_EQ(alone[6].substr(0, alone[6].find(" |")), "go forward two meters");
}

}  // namespace

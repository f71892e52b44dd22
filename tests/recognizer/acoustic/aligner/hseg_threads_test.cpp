// Aligners opened on several threads at once over one model file (built under
// ThreadSanitizer by scripts/test): the file is parsed once for the process, every
// handle scores on a copy of its own, and each thread's alignment is the one worked out
// by hand for one-dimensional Gaussians far apart (sil at 0, a at 10).
#include "recognizer/acoustic/aligner/hseg.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/files.h"

namespace {

namespace fs = std::filesystem;

// One emitting state (its text given); entry to it, then stay or leave.
std::string one_state_hmm(const std::string& name, const char* state, const char* rows) {
    return "~h \"" + name + "\"\n<BEGINHMM>\n<NUMSTATES> 3\n<STATE> 2\n" + state + "\n<TRANSP> 3\n" + rows +
           "<ENDHMM>\n";
}

TEST(AlignerThreads, HandlesOpenedAtOnceAlignAlike) {
    const fs::path dir = fs::temp_directory_path() / ("yk_hseg_threads_" + std::to_string(getpid()));
    fs::create_directories(dir);
    const std::string model = (dir / "set.txt").string();
    // "a" names a shared state, which each handle's copy must hold on its own too.
    yk_test::write_file(model, "~s \"ten\"\n<MEAN> 1\n10\n<VARIANCE> 1\n1.0\n" +
                                   one_state_hmm("sil", "<MEAN> 1\n0\n<VARIANCE> 1\n1.0", "0 1 0\n0 0.9 0.1\n0 0 0\n") +
                                   one_state_hmm("a", "~s \"ten\"", "0 1 0\n0 0.5 0.5\n0 0 0\n"));
    const std::string config = (dir / "eval.cfg").string();
    yk_test::write_file(config, "[cat.hmmalign]\nhmm_model = " + model +
                                    "\nwave.sample.rate = 16000\nfeature.name = FBank_16k_E_40\n");

    constexpr int kThreads = 8;
    std::atomic<int> ready{0};
    std::vector<std::vector<align_mono_t>> results(kThreads);
    std::vector<int> codes(kThreads, -1);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            ++ready;
            while (ready.load() < kThreads) std::this_thread::yield();
            HSEG_HANDLE handle = nullptr;
            if (HSEG_GetHandle(&handle, config.c_str(), "cat.hmmalign") != 0) return;
            // 3 frames at 0, 4 at 10, 3 at 0: silence, a, silence.
            std::vector<float> frames = {0, 0, 0, 10, 10, 10, 10, 0, 0, 0};
            FeatData feat{4, 16000, 25, 10, static_cast<int32_t>(frames.size()), 4, frames.data()};
            codes[t] = HSEG_DecodeFeat(handle, &feat, HSEG_PhoneLists{{"a"}}, results[t]);
            HSEG_ReleaseHandle(&handle);
        });
    }
    for (auto& th : threads) th.join();
    fs::remove_all(dir);

    for (int t = 0; t < kThreads; ++t) {
        SCOPED_TRACE(t);
        ASSERT_EQ(codes[t], 0);
        ASSERT_EQ(results[t].size(), 3u);
        const struct {
            int64_t begin, end;
            const char* mono;
        } want[] = {{0, 20, "sil"}, {20, 60, "a"}, {60, 80, "sil"}};
        for (size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(results[t][i].mono, want[i].mono) << i;
            EXPECT_EQ(results[t][i].begin_ms, want[i].begin) << i;
            EXPECT_EQ(results[t][i].end_ms, want[i].end) << i;
        }
    }
}

}  // namespace

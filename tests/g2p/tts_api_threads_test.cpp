// Front ends opened, used and closed on two threads at once over one data directory;
// run under ThreadSanitizer by scripts/test.
#include <gtest/gtest.h>

#include <barrier>
#include <string>
#include <thread>
#include <vector>

#include "g2p/tts_api.h"
#include "tests/support/iconv_text.h"
#include "tests/support/tts_data_kit.h"

namespace {

using results = std::vector<tts_pairs>;

// Mixed English and Chinese texts in GB (encoding 1), traditional GBK (2) and Big5 (3).
struct text {
    std::string bytes;
    int encoding;
};
// Made once, before any thread starts (iconv is not for threads here).
const std::vector<text>& texts() {
    static const std::vector<text> all = {{"cat", 2},
            {yk_test::gbk("你好中文"), 1},
            {"hello world", 1},
            {yk_test::gbk("華人語言"), 2},
            {"the doctor is smith", 2},
            {yk_test::iconv_text("中文。我們", "UTF-8", "BIG5"), 3},
            {yk_test::gbk("行业") + " elephant", 0},
            {"elephant and orange", 1}};
    return all;
}

// Each text analysed once on a fresh front end opened by this call.
results run(const std::string& dir, int rounds, std::barrier<>* start) {
    if (start != nullptr) start->arrive_and_wait();
    results all;
    for (int r = 0; r < rounds; ++r) {
        long long h = 0;
        if (ttsInitialByLibPath(dir.c_str(), &h) != 1) return {};
        for (const text& t : texts()) {
            tts_pairs out;
            if (ttsPrepare(h, t.bytes.c_str(), t.encoding, out) != 1) out.push_back({'!', "failed"});
            all.push_back(out);
        }
        ttsClose(h);
    }
    return all;
}

TEST(tts_threads, two_threads_open_and_analyse_at_once) {
    yk_test::tts_data_kit kit;
    const results single = run(kit.dir(), 1, nullptr);
    ASSERT_EQ(single.size(), texts().size());
    for (const tts_pairs& p : single) ASSERT_FALSE(p.empty());
    constexpr int kRounds = 20;
    results expected;
    for (int r = 0; r < kRounds; ++r) expected.insert(expected.end(), single.begin(), single.end());
    std::barrier<> start(2);
    results a, b;
    std::thread ta([&] { a = run(kit.dir(), kRounds, &start); });
    std::thread tb([&] { b = run(kit.dir(), kRounds, &start); });
    ta.join();
    tb.join();
    EXPECT_EQ(a, expected);
    EXPECT_EQ(b, expected);
}

// Two long-lived front ends analysing in parallel while a third thread opens and closes
// front ends over the same data.
TEST(tts_threads, handles_analyse_while_others_open_and_close) {
    yk_test::tts_data_kit kit;
    const results single = run(kit.dir(), 1, nullptr);
    std::barrier<> start(3);
    auto worker = [&](results& got) {
        long long h = 0;
        if (ttsInitialByLibPath(kit.dir().c_str(), &h) != 1) return;
        start.arrive_and_wait();
        for (int r = 0; r < 20; ++r)
            for (const text& t : texts()) {
                tts_pairs out;
                if (ttsPrepare(h, t.bytes.c_str(), t.encoding, out) != 1) out.push_back({'!', "failed"});
                got.push_back(out);
            }
        ttsClose(h);
    };
    results a, b;
    std::thread ta(worker, std::ref(a));
    std::thread tb(worker, std::ref(b));
    std::thread churn([&] { run(kit.dir(), 20, &start); });
    ta.join();
    tb.join();
    churn.join();
    results expected;
    for (int r = 0; r < 20; ++r) expected.insert(expected.end(), single.begin(), single.end());
    EXPECT_EQ(a, expected);
    EXPECT_EQ(b, expected);
}

}  // namespace

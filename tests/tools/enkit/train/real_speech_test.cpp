// Real speech statistics file: bytes laid out here by hand, read back value by value,
// the writer's bytes against the same layout, every damaged form refused with its reason,
// and draws that follow the stored mixture.
#include "real_speech.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "tests/support/files.h"

namespace {

namespace fs = std::filesystem;

template <typename T>
void put(std::string& b, T v) {
    b.append(reinterpret_cast<const char*>(&v), sizeof v);
}

// Two raw values projected to one; three tied states: the first with two components,
// the second without frames, the third with one.
std::string fixture() {
    std::string b = "ENRSPK01";
    put<int32_t>(b, 2);
    put<int32_t>(b, 1);
    put<int32_t>(b, 3);
    put<double>(b, 0.5);
    put<double>(b, -2.0);
    // State 0: 120 frames; 0.25 at mean 1 (512), variance e^0 (0); 0.75 at mean -3
    // (-1536), variance e^1 (2048).
    put<int32_t>(b, 120);
    put<int32_t>(b, 2);
    put<float>(b, 0.25f);
    put<int16_t>(b, 512);
    put<int16_t>(b, 0);
    put<float>(b, 0.75f);
    put<int16_t>(b, -1536);
    put<int16_t>(b, 2048);
    put<int32_t>(b, 0);
    put<int32_t>(b, 0);
    // State 2: 40 frames, mean 0.5 (256), variance e^-2 (-4096).
    put<int32_t>(b, 40);
    put<int32_t>(b, 1);
    put<float>(b, 1.0f);
    put<int16_t>(b, 256);
    put<int16_t>(b, -4096);
    return b;
}

class RealSpeechFile : public ::testing::Test {
protected:
    void SetUp() override {
        path = fs::temp_directory_path() / ("real_speech_" + std::to_string(::getpid()) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    }
    void TearDown() override { fs::remove(path); }
    int read(const std::string& bytes, enkit_train::RealSpeech& out, std::string& error, int32_t states = 3) {
        yk_test::write_file(path, bytes);
        return enkit_train::read_real_speech(path.string(), states, 2, 1, out, error);
    }
    fs::path path;
};

TEST_F(RealSpeechFile, ReadsTheProjectionCountsAndMixtures) {
    enkit_train::RealSpeech s;
    std::string error;
    ASSERT_EQ(read(fixture(), s, error), 0) << error;
    EXPECT_EQ(s.projection, (std::vector<double>{0.5, -2.0}));
    EXPECT_EQ(s.frames, (std::vector<int32_t>{120, 0, 40}));
    ASSERT_EQ(s.gmms.size(), 3u);
    ASSERT_EQ(s.gmms[0].size(), 2u);
    EXPECT_EQ(s.gmms[1].size(), 0u);
    ASSERT_EQ(s.gmms[2].size(), 1u);
    EXPECT_DOUBLE_EQ(s.gmms[0].weights[1], 0.75);
    EXPECT_DOUBLE_EQ(s.gmms[0].means[0][0], 1.0);
    EXPECT_DOUBLE_EQ(s.gmms[0].means[1][0], -3.0);
    EXPECT_NEAR(s.gmms[0].vars[1][0], std::exp(1.0), 1e-12);
    EXPECT_DOUBLE_EQ(s.gmms[2].means[0][0], 0.5);
    EXPECT_NEAR(s.gmms[2].vars[0][0], std::exp(-2.0), 1e-12);
    // The mixture is ready to score: one component at 0.5 with variance e^-2, at its mean.
    const float x = 0.5f;
    EXPECT_NEAR(s.gmms[2].log_likelihood(&x), -0.5 * (std::log(2 * M_PI) - 2.0), 1e-9);
}

TEST_F(RealSpeechFile, WritesTheSameBytes) {
    enkit_train::RealSpeech s;
    std::string error;
    ASSERT_EQ(read(fixture(), s, error), 0) << error;
    // Values between the file's steps are rounded to them.
    s.gmms[2].means[0][0] = 0.5 + 0.4 / enkit_train::kMeanScale;
    ASSERT_EQ(enkit_train::write_real_speech(path.string(), s, error), 0) << error;
    EXPECT_EQ(yk_test::read_file(path), fixture());
}

TEST_F(RealSpeechFile, RefusesDamagedFiles) {
    const std::string good = fixture();
    const size_t state0 = 8 + 12 + 16;  // magic, header, projection
    struct Case {
        const char* what;
        std::string bytes;
        int32_t states;
        const char* reason;
    } cases[] = {
        {"other magic", "ENRSPK02" + good.substr(8), 3, "not a real speech statistics file"},
        {"other state count", good, 4, "made for 3 tied states"},
        {"header cut", good.substr(0, 14), 3, "truncated header"},
        {"projection cut", good.substr(0, 30), 3, "truncated or broken projection"},
        {"mixture cut", good.substr(0, good.size() - 2), 3, "truncated at tied state 2"},
        {"bytes after the end", good + "x", 3, "unexpected bytes"},
        {"negative frames", yk_test::patched_u32(good, state0, 0xffffffffu), 3, "broken counts at tied state 0"},
        {"frames without components", yk_test::patched_u32(good, state0 + 8 + 2 * 8, 1), 3,
         "broken counts at tied state 1"},
        {"too many components", yk_test::patched_u32(good, state0 + 4, 100000), 3, "broken counts at tied state 0"},
    };
    for (const Case& c : cases) {
        enkit_train::RealSpeech s;
        std::string error;
        EXPECT_EQ(read(c.bytes, s, error, c.states), -1) << c.what;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.what << ": " << error;
    }
    // Weights that do not sum to one.
    std::string bad = good;
    const float w = 0.5f;
    std::memcpy(&bad[state0 + 8], &w, 4);
    enkit_train::RealSpeech s;
    std::string error;
    EXPECT_EQ(read(bad, s, error), -1);
    EXPECT_NE(error.find("do not sum to 1"), std::string::npos) << error;
}

TEST(RealSpeechDraws, FollowTheMixture) {
    // 0.25 N(1, 1) + 0.75 N(-3, 4): mean -2, variance 0.25*2 + 0.75*13 - 4 = 6.25.
    enkit_train::DiagGmm g;
    g.dim = 1;
    g.weights = {0.25, 0.75};
    g.means = {{1.0}, {-3.0}};
    g.vars = {{1.0}, {4.0}};
    std::mt19937_64 random(7);
    std::vector<float> x(200000);
    enkit_train::draw_frames(g, x.size(), random, x.data());
    double s1 = 0, s2 = 0, above = 0;
    for (const float v : x) s1 += v, s2 += static_cast<double>(v) * v, above += v > -1.0f;
    const double n = static_cast<double>(x.size()), mean = s1 / n;
    EXPECT_NEAR(mean, -2.0, 0.02);
    EXPECT_NEAR(s2 / n - mean * mean, 6.25, 0.08);
    // P(x > -1) = 0.25 P(N(1,1) > -1) + 0.75 P(N(-3,4) > -1) = 0.25 * 0.97725 + 0.75 * 0.15866.
    EXPECT_NEAR(above / n, 0.25 * 0.97725 + 0.75 * 0.15866, 0.005);
}

}  // namespace

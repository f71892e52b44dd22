// The teacher's densities as prior data: a tied-mixture folder laid out byte by byte
// here, draws checked against hand-worked weights, the teacher's front end against
// pocketsphinx's own cepstra of a real recording, and the least-squares feature map on
// pairs with a known answer.
#include "teacher_prior.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <random>
#include <string>
#include <vector>

#include "tests/support/files.h"
#include "teacher.h"
#include "tests/support/debian_data.h"

namespace {

namespace fs = std::filesystem;

void put32(std::string& b, int32_t v) { b.append(reinterpret_cast<const char*>(&v), 4); }

// An s3 Gaussian file: header, byte-order mark, codebooks, streams, densities, the
// streams' lengths, the value count and the values.
std::string gauden(int32_t codebooks, int32_t density, std::initializer_list<int32_t> veclen,
                   const std::vector<float>& values, int32_t stated = -1) {
    std::string b = "s3\nversion 1.0\nendhdr\n";
    put32(b, 0x11223344);
    put32(b, codebooks);
    put32(b, static_cast<int32_t>(veclen.size()));
    put32(b, density);
    for (int32_t v : veclen) put32(b, v);
    put32(b, stated >= 0 ? stated : static_cast<int32_t>(values.size()));
    for (float v : values) b.append(reinterpret_cast<const char*>(&v), 4);
    return b;
}

// A sendump: two header strings, the end mark, the counts and one byte per stream,
// density and tied state.
std::string sendump(int32_t density, int32_t senones, const std::vector<uint8_t>& weights) {
    std::string b;
    for (const char* h : {"BEGIN FILE FORMAT DESCRIPTION", "feature_count 2"}) {
        put32(b, static_cast<int32_t>(std::strlen(h) + 1));
        b.append(h, std::strlen(h) + 1);
    }
    put32(b, 0);
    put32(b, density);
    put32(b, senones);
    b.append(reinterpret_cast<const char*>(weights.data()), weights.size());
    return b;
}

class TeacherFolder : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("teacher_prior_" + std::to_string(::getpid()) + "_" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
        // Two codebooks, streams of 1 and 2 values, two densities: per codebook stream 0's
        // two means, then stream 1's two pairs.
        write("means", gauden(2, 2, {1, 2}, {1, 2, 3, 4, 5, 6, 11, 12, 13, 14, 15, 16}));
        write("variances", gauden(2, 2, {1, 2}, std::vector<float>(12, 1.0f)));
        // Three tied states; stream 0 then stream 1, density 0 then 1, states 0 1 2.
        write("sendump", sendump(2, 3, {0, 10, 0, 0, 0, 255, 0, 0, 7, 0, 0, 0}));
    }
    void TearDown() override { fs::remove_all(dir); }
    void write(const char* name, const std::string& bytes) { yk_test::write_file(dir / name, bytes); }
    int read(enkit_train::TeacherDensities& d, std::string& error, std::vector<int32_t> codebook = {0, 1, 1}) {
        return enkit_train::read_teacher_densities(dir.string(), codebook, d, error);
    }

    fs::path dir;
};

TEST_F(TeacherFolder, ReadsCodebooksStreamsAndQuantisedWeights) {
    enkit_train::TeacherDensities d;
    std::string error;
    ASSERT_EQ(read(d, error), 0) << error;
    EXPECT_EQ(d.n_codebooks, 2);
    EXPECT_EQ(d.n_density, 2);
    EXPECT_EQ(d.n_senones, 3);
    EXPECT_EQ(d.dim(), 3);
    EXPECT_EQ(d.means[0], (std::vector<float>{1, 2, 11, 12}));
    EXPECT_EQ(d.means[1], (std::vector<float>{3, 4, 5, 6, 13, 14, 15, 16}));
    // A stored byte v weighs 1.0001^(-1024 v): v = 10 against 0 is e^(-1.02395) = 0.35918
    // against 1, so 0.26426 and 0.73574 after normalising; 255 leaves about 4e-12.
    EXPECT_NEAR(d.weight(0, 0, 1), 0.26426, 1e-4);
    EXPECT_NEAR(d.weight(0, 1, 1), 0.73574, 1e-4);
    EXPECT_NEAR(d.weight(0, 0, 2), 1.0, 1e-9);
    EXPECT_NEAR(d.weight(1, 0, 0), 0.5, 1e-12);
    // v = 7: e^(-0.71677) = 0.48833 against 1.
    EXPECT_NEAR(d.weight(1, 0, 2), 0.48833 / 1.48833, 1e-4);
}

TEST_F(TeacherFolder, RefusesFoldersThatDoNotFit) {
    struct Case {
        const char* file;
        std::string bytes;
        std::vector<int32_t> codebook;
        std::string error;
    } cases[] = {
        {"sendump", sendump(2, 4, std::vector<uint8_t>(16, 0)), {0, 1, 1},
         "sendump: 2 densities and 4 tied states, the model has 2 and 3"},
        {"sendump", sendump(2, 3, std::vector<uint8_t>(11, 0)), {0, 1, 1}, "sendump: truncated data"},
        {"sendump", std::string("\x40\x00\x00\x00short", 9), {0, 1, 1}, "sendump: broken header"},
        {"variances", gauden(2, 2, {2, 1}, std::vector<float>(12, 1.0f)), {0, 1, 1}, "means and variances disagree"},
        {"variances", gauden(2, 2, {1, 2}, std::vector<float>(11, 1.0f), 12), {0, 1, 1}, "variances: truncated data"},
        {"means", gauden(2, 2, {1, 2}, std::vector<float>(12, 1.0f), 10), {0, 1, 1}, "means: inconsistent counts"},
        {"sendump", sendump(2, 3, std::vector<uint8_t>(12, 0)), {0, 2, 1}, "a tied state names a missing codebook"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        SetUp();
        write(c.file, c.bytes);
        enkit_train::TeacherDensities d;
        std::string error;
        EXPECT_EQ(read(d, error, c.codebook), -1);
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
}

// Tied state 1 of the folder: stream 0 picks density 0 (mean 11) with 0.26426 and
// density 1 (mean 12) with 0.73574 of codebook 1; stream 1 takes (13, 14) or (15, 16) at
// even odds. Every variance is 1.
TEST_F(TeacherFolder, DrawsFollowTheWeights) {
    write("means", gauden(2, 2, {1, 2}, {1, 2, 3, 4, 5, 6, -10, 10, 13, 14, 15, 16}));
    enkit_train::TeacherDensities d;
    std::string error;
    ASSERT_EQ(read(d, error), 0) << error;
    std::mt19937_64 random(7);
    const int n = 40000;
    int high = 0;
    double sum0 = 0, sum1 = 0, spread = 0;
    for (int i = 0; i < n; ++i) {
        float x[3];
        d.draw(1, random, x);
        high += x[0] > 0;
        sum0 += x[0];
        sum1 += x[1];
        const double centre = x[0] > 0 ? 10 : -10;
        spread += (x[0] - centre) * (x[0] - centre);
    }
    EXPECT_NEAR(static_cast<double>(high) / n, 0.73574, 0.01);
    EXPECT_NEAR(sum0 / n, 0.73574 * 10 - 0.26426 * 10, 0.15);
    EXPECT_NEAR(sum1 / n, 14.0, 0.05);
    EXPECT_NEAR(spread / n, 1.0, 0.05);
}

// pocketsphinx's own front end, with the teacher's feature settings, writes the cepstra
// of goforward.raw; ours follow them value by value.
TEST(TeacherFeatures, FollowThePocketsphinxCepstraOfARealRecording) {
    const std::string data = yk_test::pocketsphinx_testdata("");
    const std::string model = yk_test::pocketsphinx_en_us("");
    ASSERT_TRUE(yk_test::debian_data_present(data + "goforward.raw"));
    ASSERT_TRUE(yk_test::debian_data_present(model + "en-us/feat.params"));
    const fs::path dir = fs::temp_directory_path() / ("teacher_features_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "mfc");
    yk_test::write_file(dir / "run.ctl", "goforward\n");
    ASSERT_EQ(enkit_train::run_program({"pocketsphinx_batch", "-hmm", model + "en-us", "-dict", model + "cmudict-en-us.dict",
                                        "-lm", model + "en-us.lm.bin", "-ctl", (dir / "run.ctl").string(), "-cepdir", data,
                                        "-cepext", ".raw", "-adcin", "yes", "-remove_silence", "no", "-mfclogdir", (dir / "mfc").string(), "-hyp",
                                        (dir / "hyp.txt").string()}),
              0);
    const std::string mfc = yk_test::read_file(dir / "mfc" / "000000000.mfc");
    fs::remove_all(dir);
    ASSERT_GT(mfc.size(), 4u);
    int32_t count = 0;
    std::memcpy(&count, mfc.data(), 4);
    ASSERT_EQ(mfc.size(), 4u + 4u * static_cast<size_t>(count));
    std::vector<float> theirs(static_cast<size_t>(count));
    std::memcpy(theirs.data(), mfc.data() + 4, theirs.size() * 4);
    const size_t frames = theirs.size() / 13;

    const std::string raw = yk_test::read_file(data + "goforward.raw");
    std::vector<int16_t> pcm(raw.size() / 2);
    std::memcpy(pcm.data(), raw.data(), pcm.size() * 2);
    const enkit_train::FeatureMatrix ours = enkit_train::teacher_features(pcm);
    ASSERT_EQ(ours.dim, 39);
    ASSERT_LE(std::abs(static_cast<long>(ours.frames()) - static_cast<long>(frames)), 2);
    // Per cepstrum over the shared frames: correlation and least-squares slope (ours are
    // mean-free; the correlation and slope do not see the mean).
    const size_t n = std::min(ours.frames(), frames);
    for (size_t d = 0; d < 13; ++d) {
        double sx = 0, sy = 0, sxx = 0, syy = 0, sxy = 0;
        for (size_t t = 0; t < n; ++t) {
            const double x = ours.row(t)[d], y = theirs[t * 13 + d];
            sx += x, sy += y, sxx += x * x, syy += y * y, sxy += x * y;
        }
        const double cx = sxx / n - sx * sx / n / n, cy = syy / n - sy * sy / n / n, cxy = sxy / n - sx * sy / n / n;
        SCOPED_TRACE("cepstrum " + std::to_string(d));
        EXPECT_GE(cxy / std::sqrt(cx * cy), 0.9);
        EXPECT_NEAR(cxy / cx, 1.0, 0.2);
    }
}

// y0 = 2 x0 - x1 + 3 exactly; y1 = 0.5 x1 plus noise of variance 0.25, so with x1 of unit
// variance the map explains 0.25 / 0.5 of y1's variance.
TEST(FeatureMap, RecoversAKnownAffineMapAndWhatItLeaves) {
    std::mt19937_64 random(11);
    std::normal_distribution<double> unit(0.0, 1.0);
    enkit_train::FeatureMatrix x, y;
    x.dim = 2;
    y.dim = 2;
    for (int t = 0; t < 20000; ++t) {
        const double x0 = unit(random), x1 = unit(random);
        x.data.insert(x.data.end(), {static_cast<float>(x0), static_cast<float>(x1)});
        y.data.insert(y.data.end(), {static_cast<float>(2 * x0 - x1 + 3), static_cast<float>(0.5 * x1 + 0.5 * unit(random))});
    }
    enkit_train::FeatureMap m;
    std::string error;
    ASSERT_EQ(enkit_train::fit_feature_map({&x}, {&y}, m, error), 0) << error;
    ASSERT_EQ(m.a.size(), 6u);
    EXPECT_NEAR(m.a[0], 2.0, 1e-4);
    EXPECT_NEAR(m.a[1], -1.0, 1e-4);
    EXPECT_NEAR(m.a[2], 3.0, 1e-4);
    EXPECT_NEAR(m.a[3], 0.0, 0.02);
    EXPECT_NEAR(m.a[4], 0.5, 0.02);
    EXPECT_NEAR(m.residual[0], 0.0, 1e-6);
    EXPECT_NEAR(m.residual[1], 0.25, 0.01);
    EXPECT_NEAR(m.explained[0], 1.0, 1e-6);
    EXPECT_NEAR(m.explained[1], 0.5, 0.02);

    // The drawn part has the residual's spread around the exact part.
    double sum = 0, sq = 0;
    const float in[2] = {1.0f, 2.0f};
    for (int i = 0; i < 20000; ++i) {
        float out[2];
        m.apply(in, random, out);
        sum += out[1] - (m.a[3] + 2 * m.a[4] + m.a[5]);
        sq += (out[1] - (m.a[3] + 2 * m.a[4] + m.a[5])) * (out[1] - (m.a[3] + 2 * m.a[4] + m.a[5]));
    }
    EXPECT_NEAR(sum / 20000, 0.0, 0.02);
    EXPECT_NEAR(sq / 20000, 0.25, 0.02);
}

TEST(FeatureMap, RefusesTooFewOrDegeneratePairs) {
    enkit_train::FeatureMatrix x, y;
    x.dim = 2;
    y.dim = 1;
    for (int t = 0; t < 100; ++t) {
        x.data.insert(x.data.end(), {static_cast<float>(t), static_cast<float>(2 * t)});  // x1 = 2 x0
        y.data.push_back(static_cast<float>(t));
    }
    enkit_train::FeatureMap m;
    std::string error;
    EXPECT_EQ(enkit_train::fit_feature_map({&x}, {&y}, m, error), -1);
    EXPECT_EQ(error, "feature map: singular input scatter");
    x.data.resize(20);
    y.data.resize(10);
    EXPECT_EQ(enkit_train::fit_feature_map({&x}, {&y}, m, error), -1);
    EXPECT_EQ(error, "feature map: too few paired frames");
    EXPECT_EQ(enkit_train::fit_feature_map({}, {}, m, error), -1);
    EXPECT_EQ(error, "feature map: no paired recordings");
}

}  // namespace

/*
 * Checks the features the acoustic model is trained on. The central test sends one recording
 * through raw_features() and project(), and again through the recogniser's own configured
 * pipeline, and demands identical bytes, since a model trained on other features than it meets at
 * run time would score wrongly. The rest covers column normalisation, the LDA estimate, the wave
 * reader and the frequency-warped copies. Several tests need the goforward.raw recording and fail
 * when it is absent.
 */
#include "model_features.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <random>

#include "frontend/extractor_factory.h"
#include "recognizer/frame/file_config.h"
#include "tests/support/debian_data.h"
#include "tests/support/files.h"
#include "runtime_features.h"

namespace {

namespace fs = std::filesystem;
using enkit_train::FeatureMatrix;

// Reads headerless 16-bit samples in the machine's byte order; an odd last byte is dropped by the
// division.
std::vector<int16_t> read_raw(const std::string& path) {
  const std::string bytes = yk_test::read_file(path);
  std::vector<int16_t> pcm(bytes.size() / 2);
  std::memcpy(pcm.data(), bytes.data(), pcm.size() * 2);
  return pcm;
}

class ModelFeaturesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and test name keep tests that run at the same time out of each other's
    // directories.
    dir = fs::temp_directory_path() / ("enkit_features_" + std::to_string(getpid()) + "_" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }
  fs::path dir;
};

TEST_F(ModelFeaturesTest, TrainingFeaturesEqualTheConfiguredPipeline) {
  const std::string audio = yk_test::pocketsphinx_testdata("goforward.raw");
  ASSERT_TRUE(yk_test::debian_data_present(audio));
  const std::vector<int16_t> pcm = read_raw(audio);
  // Any full 39 x 123 matrix does; this one mixes every input into every output.
  std::vector<double> m(static_cast<size_t>(enkit_train::kDim) * enkit_train::kRawDim);
  for (size_t j = 0; j < static_cast<size_t>(enkit_train::kDim); ++j)
    for (size_t i = 0; i < static_cast<size_t>(enkit_train::kRawDim); ++i)
      m[j * enkit_train::kRawDim + i] = std::cos(0.37 * static_cast<double>((j + 1) * (i + 2))) / 7.0;
  // The names en.hlda and en.cms are fixed: runtime_features() searches extractor.conf for them
  // and replaces them with full paths into dir. All three files must be in place before it is
  // called.
  ASSERT_EQ(enkit_train::write_hlda_file((dir / "en.hlda").string(), m, enkit_train::kRawDim, enkit_train::kDim), 0);
  // Neither raw_features() nor project() is given these vectors, so other values than zeros and
  // ones could make the two sides differ.
  ASSERT_EQ(enkit_train::write_cms_file((dir / "en.cms").string(), std::vector<double>(enkit_train::kRawDim, 0.0),
                                        std::vector<double>(enkit_train::kRawDim, 1.0)),
            0);
  yk_test::write_file(dir / "extractor.conf", enkit_train::extractor_conf_text());

  FeatureMatrix raw;
  std::string error;
  ASSERT_EQ(enkit_train::raw_features(pcm, raw, error), 0) << error;
  // Windows of 400 samples start 160 apart and a partial last one is dropped: 16000 samples would
  // give 15600 / 160 + 1 = 98 frames.
  EXPECT_EQ(raw.frames(), (pcm.size() - 400) / 160 + 1);
  const FeatureMatrix train = enkit_train::project(raw, m, enkit_train::kDim);
  const std::string runtime = enkit_test::runtime_features(dir, pcm);
  // On failure runtime_features() returns a short text instead of features, so the size differs
  // and the start of that text is printed. The size check must also come first to keep memcmp
  // within both buffers.
  ASSERT_EQ(runtime.size(), train.data.size() * 4) << runtime.substr(0, 40);
  // Compares bits, with no tolerance, so even a reordered float sum on one side can break it.
  EXPECT_EQ(std::memcmp(runtime.data(), train.data.data(), runtime.size()), 0);
}

TEST(ModelFeatures, NormalisedColumnsHaveZeroMeanAndUnitSpread) {
  const std::string audio = yk_test::pocketsphinx_testdata("goforward.raw");
  ASSERT_TRUE(yk_test::debian_data_present(audio));
  FeatureMatrix raw;
  std::string error;
  ASSERT_EQ(enkit_train::raw_features(read_raw(audio), raw, error), 0) << error;
  const double n = static_cast<double>(raw.frames());
  // Samples the 123 columns at both ends and around 40.
  for (int d : {0, 39, 40, 41, 122}) {
    double s = 0, q = 0;
    for (size_t t = 0; t < raw.frames(); ++t) s += raw.row(t)[d], q += raw.row(t)[d] * static_cast<double>(raw.row(t)[d]);
    EXPECT_NEAR(s / n, 0.0, 1e-3) << d;
    EXPECT_NEAR((q - s * s / n) / (n - 1), 1.0, 1e-3) << d;  // sample deviation 1
  }
}

// Two classes apart along the first axis only, unit spread inside each: the one LDA
// direction is that axis, scaled to unit within-class variance.
TEST(ModelFeatures, LdaFindsTheSeparatingAxis) {
  std::mt19937 rng(5);
  std::normal_distribution<double> g(0.0, 1.0);
  FeatureMatrix f;
  f.dim = 3;
  std::vector<int32_t> labels;
  for (int i = 0; i < 20000; ++i) {
    // Alternating labels give both classes 10000 frames.
    const int c = i % 2;
    f.data.push_back(static_cast<float>((c ? 3.0 : -3.0) + 2.0 * g(rng)));  // within-class sd 2
    f.data.push_back(static_cast<float>(g(rng)));
    // The offset of 5 is the same in both classes, so it separates nothing and must not earn this
    // column a weight.
    f.data.push_back(static_cast<float>(5.0 + 0.5 * g(rng)));
    labels.push_back(c);
  }
  // Two classes and one output direction give a single row of three weights.
  const auto m = enkit_train::estimate_lda({&f}, {&labels}, 2, 1);
  ASSERT_EQ(m.size(), 3u);
  // An LDA direction is mathematically free in sign, so expecting +0.5 also pins the sign that
  // estimate_lda() returns.
  EXPECT_NEAR(m[0], 0.5, 0.01);  // 1 / within-class sd
  EXPECT_NEAR(m[1], 0.0, 0.05);
  // Twice the tolerance of m[1], because this column's spread is 0.5 and the same estimation error
  // therefore shows up doubled in its weight.
  EXPECT_NEAR(m[2], 0.0, 0.1);
  // A constant column leaves the within-class scatter singular.
  for (size_t t = 0; t < f.frames(); ++t) f.data[t * 3 + 1] = 1.0f;
  EXPECT_TRUE(enkit_train::estimate_lda({&f}, {&labels}, 2, 1).empty());
}

TEST(ModelFeatures, RejectsWavesOfOtherFormats) {
  const fs::path p = fs::temp_directory_path() / ("enkit_wav_" + std::to_string(getpid()) + ".wav");
  auto wav = [](uint16_t channels, uint32_t rate) {
    // The dots fill the RIFF size field. The first case must still be read, so the reader may not
    // insist on a correct size there.
    std::string b = "RIFF....WAVEfmt ";
    const uint32_t fmt_len = 16, byte_rate = rate * 2 * channels, data_len = 4;
    const uint16_t pcm = 1, align = static_cast<uint16_t>(2 * channels), bits = 16;
    b.append(reinterpret_cast<const char*>(&fmt_len), 4);
    b.append(reinterpret_cast<const char*>(&pcm), 2);
    b.append(reinterpret_cast<const char*>(&channels), 2);
    b.append(reinterpret_cast<const char*>(&rate), 4);
    b.append(reinterpret_cast<const char*>(&byte_rate), 4);
    b.append(reinterpret_cast<const char*>(&align), 2);
    b.append(reinterpret_cast<const char*>(&bits), 2);
    b += "data";
    b.append(reinterpret_cast<const char*>(&data_len), 4);
    // The explicit length is needed because the data contains a zero byte. In little-endian order
    // the four bytes are the samples 1 and -1.
    b += std::string("\x01\x00\xff\xff", 4);
    return b;
  };
  // The complete file is 44 header bytes plus 4 of data, so cutting it at 46 leaves a data chunk
  // that states 4 bytes but holds 2.
  const struct {
    std::string bytes;
    const char* message;  // "" = read
  } cases[] = {
      {wav(1, 16000), ""},
      {wav(1, 8000), "not 16-bit mono 16 kHz PCM"},
      {wav(2, 16000), "not 16-bit mono 16 kHz PCM"},
      {"RIFX", "not a RIFF WAVE file"},
      {wav(1, 16000).substr(0, 46), "chunk runs past the file end"},
  };
  for (const auto& c : cases) {
    yk_test::write_file(p, c.bytes);
    std::vector<int16_t> pcm;
    std::string error;
    const int rc = enkit_train::read_wav(p.string(), pcm, error);
    if (*c.message == '\0') {
      ASSERT_EQ(rc, 0) << error;
      EXPECT_EQ(pcm, (std::vector<int16_t>{1, -1}));
    } else {
      EXPECT_EQ(rc, -1);
      EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
  }
  fs::remove(p);
}

// Each extra copy's factor lies in its own equal part of [1 - spread, 1 + spread], the same
// id always gives the same factors, another id others.
TEST(ModelFeatures, WarpFactorsFillTheirPartsOfTheRange) {
  const struct {
    int32_t copies;
    double spread;
  } cases[] = {{1, 0.12}, {2, 0.12}, {4, 0.1}, {3, 0.06}};
  for (const auto& c : cases) {
    const std::vector<float> f = enkit_train::warp_factors("s000123", c.copies, c.spread, 20240601);
    ASSERT_EQ(f.size(), static_cast<size_t>(c.copies));
    // Two copies at spread 0.12 have width 0.12, so the parts are 0.88 to 1.00 and 1.00 to 1.12.
    // The 1e-6 below allows for factors being rounded to float.
    const double width = 2 * c.spread / c.copies;
    for (int32_t k = 0; k < c.copies; ++k) {
      EXPECT_GE(f[static_cast<size_t>(k)], 1 - c.spread + width * k - 1e-6) << c.copies << " " << k;
      EXPECT_LE(f[static_cast<size_t>(k)], 1 - c.spread + width * (k + 1) + 1e-6) << c.copies << " " << k;
    }
    EXPECT_EQ(f, enkit_train::warp_factors("s000123", c.copies, c.spread, 20240601));
    EXPECT_NE(f, enkit_train::warp_factors("s000124", c.copies, c.spread, 20240601));
    // The last argument matters as much as the id: changing it alone must change the factors.
    EXPECT_NE(f, enkit_train::warp_factors("s000123", c.copies, c.spread, 7));
  }
  EXPECT_TRUE(enkit_train::warp_factors("s000123", 0, 0.12, 1).empty());
}

// The trainer takes an utterance whose factor is 1 for a recording, not a copy (it has no
// audio path of its own). Utterance "u1468169" draws u = 3.9e-7 in the upper part of two at
// spread 0.12, and 1 + 0.12 u rounds to 1 in float; the factor must stay above 1.
TEST(ModelFeatures, WarpFactorIsNeverOne) {
  const std::vector<float> f = enkit_train::warp_factors("u1468169", 2, 0.12, 20240601);
  ASSERT_EQ(f.size(), 2u);
  // Floats just above 1 are about 1.2e-7 apart, and 0.12 x 3.9e-7 is about 4.7e-8, less than half
  // a step, so plain rounding would land on 1. The upper limit checks that the factor is moved by
  // no more than a tiny amount.
  EXPECT_GT(f[1], 1.0f);
  EXPECT_LE(f[1], 1.0f + 1e-6f);
  EXPECT_LT(f[0], 1.0f);
}

// A warped copy keeps the frames (the labels still fit) but not the values; factor 1 is the
// plain pipeline, and two factors give two different copies.
TEST(ModelFeatures, WarpedFeaturesKeepTheFrames) {
  const std::string audio = yk_test::pocketsphinx_testdata("goforward.raw");
  ASSERT_TRUE(yk_test::debian_data_present(audio));
  const std::vector<int16_t> pcm = read_raw(audio);
  FeatureMatrix plain, one, up, down;
  std::string error;
  ASSERT_EQ(enkit_train::raw_features(pcm, plain, error), 0) << error;
  ASSERT_EQ(enkit_train::raw_features(pcm, one, error, 1.0f), 0) << error;
  ASSERT_EQ(enkit_train::raw_features(pcm, up, error, 1.12f), 0) << error;
  ASSERT_EQ(enkit_train::raw_features(pcm, down, error, 0.88f), 0) << error;
  EXPECT_EQ(one.data, plain.data);
  // Equal frame counts are asserted first; otherwise the inequalities below could hold merely
  // because the sizes differ.
  ASSERT_EQ(up.frames(), plain.frames());
  ASSERT_EQ(down.frames(), plain.frames());
  EXPECT_NE(up.data, plain.data);
  EXPECT_NE(down.data, plain.data);
  EXPECT_NE(up.data, down.data);
}

}  // namespace

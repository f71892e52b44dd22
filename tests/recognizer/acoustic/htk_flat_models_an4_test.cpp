// The converted an4 continuous model (CMU Sphinx test data) scored through the
// decodable on a real recording: silence must win at both ends.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "recognizer/acoustic/htk_flat_models.h"
#include "recognizer/acoustic/simple_decodable.h"
#include "sphinx_model.h"
#include "tests/support/debian_data.h"

namespace DX_SR {
namespace {

const std::string kModelDir = yk_test::pocketsphinx_testdata("an4_ci_cont");
const std::string kAudio = yk_test::pocketsphinx_testdata("goforward.raw");  // 16 kHz, "go forward ten meters"

// Stand-in pipeline of 39-value frames, for feature input.
class FeaturePassThrough : public IExtractor {
public:
    int32_t extract(const std::string&, std::string& out) override {
        out.clear();
        return 0;
    }
    int32_t input_feature_size() override { return 39 * 4; }
    int32_t feature_size() override { return 39 * 4; }
    int32_t reset() override { return 0; }
};

// Mel cepstra of 16 kHz 16-bit audio with the model's front-end settings (40 filters,
// 133.33 to 6855.50 Hz, 410-sample Hamming window every 160 samples, pre-emphasis 0.97,
// 512-point spectrum, 13 cepstra), written out plainly here.
std::vector<std::vector<float>> mel_cepstra(const std::vector<int16_t>& pcm) {
    const int win = 410, shift = 160, nfft = 512, nfilt = 40, ncep = 13;
    auto mel = [](double f) { return 2595.0 * std::log10(1.0 + f / 700.0); };
    auto hz = [](double m) { return 700.0 * (std::pow(10.0, m / 2595.0) - 1.0); };
    std::vector<double> edges(nfilt + 2);
    for (int i = 0; i < nfilt + 2; ++i) edges[i] = hz(mel(133.3334) + i * (mel(6855.4976) - mel(133.3334)) / (nfilt + 1));
    std::vector<double> cosine(nfft), sine(nfft);
    for (int i = 0; i < nfft; ++i) {
        cosine[i] = std::cos(2 * M_PI * i / nfft);
        sine[i] = std::sin(2 * M_PI * i / nfft);
    }
    std::vector<std::vector<float>> out;
    std::vector<double> x(win), power(nfft / 2 + 1), logspec(nfilt);
    for (size_t start = 1; start + win <= pcm.size(); start += shift) {
        for (int n = 0; n < win; ++n) {
            const double pre = pcm[start + n] - 0.97 * pcm[start + n - 1];
            x[n] = pre * (0.54 - 0.46 * std::cos(2 * M_PI * n / (win - 1)));
        }
        for (int k = 0; k <= nfft / 2; ++k) {
            double re = 0, im = 0;
            for (int n = 0; n < win; ++n) {
                re += x[n] * cosine[(n * k) % nfft];
                im -= x[n] * sine[(n * k) % nfft];
            }
            power[k] = re * re + im * im;
        }
        for (int j = 0; j < nfilt; ++j) {
            double e = 0;
            for (int k = 0; k <= nfft / 2; ++k) {
                const double f = k * 16000.0 / nfft;
                double w = 0;
                if (f > edges[j] && f <= edges[j + 1]) w = (f - edges[j]) / (edges[j + 1] - edges[j]);
                if (f > edges[j + 1] && f < edges[j + 2]) w = (edges[j + 2] - f) / (edges[j + 2] - edges[j + 1]);
                e += w * power[k];
            }
            logspec[j] = std::log(std::max(e, 1e-5));
        }
        std::vector<float> c(ncep);
        for (int i = 0; i < ncep; ++i) {
            double sum = 0;
            for (int j = 0; j < nfilt; ++j) sum += logspec[j] * std::cos(M_PI * i * (j + 0.5) / nfilt);
            c[i] = static_cast<float>(sum / nfilt);
        }
        out.push_back(c);
    }
    return out;
}

std::vector<int16_t> read_raw(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    std::vector<int16_t> pcm(bytes.size() / 2);
    std::memcpy(pcm.data(), bytes.data(), pcm.size() * 2);
    return pcm;
}

// The model's front end: current-utterance mean removed, then c, c(t+2) - c(t-2) and
// (c(t+3) - c(t-1)) - (c(t+1) - c(t-3)), edges repeated.
std::vector<float> features_1s_c_d_dd(std::vector<std::vector<float>> c) {
    const int n = static_cast<int>(c.size());
    std::vector<double> mean(13, 0.0);
    for (const auto& f : c)
        for (int d = 0; d < 13; ++d) mean[d] += f[d] / n;
    for (auto& f : c)
        for (int d = 0; d < 13; ++d) f[d] -= static_cast<float>(mean[d]);
    auto at = [&](int t, int d) { return c[std::clamp(t, 0, n - 1)][d]; };
    std::vector<float> out;
    for (int t = 0; t < n; ++t) {
        for (int d = 0; d < 13; ++d) out.push_back(at(t, d));
        for (int d = 0; d < 13; ++d) out.push_back(at(t + 2, d) - at(t - 2, d));
        for (int d = 0; d < 13; ++d) out.push_back((at(t + 3, d) - at(t - 1, d)) - (at(t + 1, d) - at(t - 3, d)));
    }
    return out;
}

TEST(An4ModelTest, ConvertedModelLoadsAndFindsSilenceAtBothEnds) {
    ASSERT_TRUE(yk_test::debian_data_present(kModelDir));
    ASSERT_TRUE(yk_test::debian_data_present(kAudio));
    GmmModelSet converted;
    std::string error;
    ASSERT_EQ(sphinx2jmbi::convert_model_dir(kModelDir, {}, converted, error), 0) << error;
    const std::string path = std::string(YK_TEST_BINARY_DIR) + "/an4_ci_cont.jmbi";
    ASSERT_EQ(converted.write_binary(path), 0);
    GmmModelSet set;
    ASSERT_EQ(set.read_binary(path), 0) << set.last_error();
    std::remove(path.c_str());
    EXPECT_EQ(set.vecSize(), 39);
    EXPECT_EQ(set.hmms().size(), 34u);
    EXPECT_EQ(set.gmms().size(), 102u);
    const int sil = set.getHMM("SIL");
    ASSERT_GE(sil, 0);

    auto* model = new HTKFlatModels;
    ASSERT_EQ(model->init(set), 0);
    SimpleDecodable<ObservationStream> dec(model, new FeaturePassThrough);
    dec.SetInputType(IDecoderable::INPUT_FEATURES);
    std::vector<float> feats = features_1s_c_d_dd(mel_cepstra(read_raw(kAudio)));
    ASSERT_GT(feats.size(), 39u * 100);
    ASSERT_EQ(dec.add_voice(reinterpret_cast<unsigned char*>(feats.data()), static_cast<int>(feats.size() * 4)), 0);
    ASSERT_EQ(dec.add_voice(nullptr, 0), 0);

    std::vector<int> requested(set.gmms().size(), 1);
    std::vector<int> best_hmm;
    while (dec.next_frame() == 0) {
        dec.set_pre_calc(requested.data());
        float best = GmmModelSet::kLogZero, post = 0;
        int arg = -1;
        for (int h = 0; h < dec.num_hmms(); ++h) {
            for (int s = 1; s + 1 < dec.state_count(h); ++s) {
                const float score = dec.log_likelihood(h, s, post);
                ASSERT_NE(score, 0.0f);
                if (score > best) {
                    best = score;
                    arg = h;
                }
            }
        }
        best_hmm.push_back(arg);
    }
    ASSERT_GT(best_hmm.size(), 20u);
    // Silence wins at least 8 of the first 10 and 16 of the last 20 frames (edge frames
    // of the deltas may stray), and the very first and last frame.
    auto sil_count = [&](size_t from, size_t to) {
        int n = 0;
        for (size_t i = from; i < to; ++i) n += best_hmm[i] == sil;
        return n;
    };
    EXPECT_GE(sil_count(0, 10), 8);
    EXPECT_GE(sil_count(best_hmm.size() - 20, best_hmm.size()), 16);
    EXPECT_EQ(best_hmm.front(), sil);
    EXPECT_EQ(best_hmm.back(), sil);
    // Speech in between: some frames are won by phones other than silence.
    int speech = 0;
    for (int h : best_hmm) speech += h != sil;
    EXPECT_GT(speech, static_cast<int>(best_hmm.size()) / 4);
}

}  // namespace
}  // namespace DX_SR

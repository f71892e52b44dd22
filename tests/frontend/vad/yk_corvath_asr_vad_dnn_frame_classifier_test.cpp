/*
 * Checks the DNN speech/silence classifier against networks built during the test, whose output is
 * either known in advance or fitted on the spot. One helper writes a single-layer network and
 * another the config section naming it, and init loads both before score is called. The early
 * tests derive by hand how many scores audio split over several calls must give, then cover the
 * threshold and refusals of init. The last test takes WebRTC GMM decisions as labels, trains a
 * logistic layer on them and compares both classifiers on other recordings. Frames are held
 * between calls, so reset separates one recording from the next.
 */
#include "frontend/vad/yk_corvath_asr_vad_dnn_frame_classifier.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "frontend/feature/yk_asr_feature.h"
#include "frontend/vad/yk_corvath_asr_vad_gmm_webrtc_frame_classifier.h"
#include "frontend/vad/yk_corvath_dnn.h"
#include "tests/frontend/vad/vad_test_kit.h"
#include "tests/support/debian_data.h"
#include "tests/support/log_capture.h"

using namespace yk_asr_audio_vad;
using namespace yk_corvath_asr_acoustic::dnn;
using namespace yk_vad_test;

namespace {

constexpr int kDim = 40;  // FBank_16k_E_40: 39 channels and the energy

// One log-softmax layer over `width` inputs, written with the library's writer.
// `speech_weights` empty: a single zero output, so e^output is exactly 1.
std::string write_network(const temp_dir& dir, uint64_t width, const std::vector<float>& speech_weights = {},
                          float speech_bias = 0.0f) {
    DnnModelResource res;
    res.layers.resize(1);
    Component& c = res.layers[0];
    c.type = 1;
    const uint64_t outputs = speech_weights.empty() ? 1 : 2;
    // EXPECT is used because ASSERT leaves through a bare return, which does not compile in a
    // function that returns a value.
    EXPECT_TRUE(c.weights.resize(outputs, width));
    EXPECT_TRUE(c.bias.resize(1, outputs));
    if (!speech_weights.empty()) {
        // Only row 1 and its bias are filled, so output 0 relies on resize leaving zeros.
        // Log-softmax then weighs 0 for silence against the speech logit z, giving a silence
        // probability of 1 / (1 + e^z).
        for (uint64_t i = 0; i < width; ++i) c.weights.row(1)[i] = speech_weights[i];
        c.bias.row(0)[1] = speech_bias;
    }
    res.layer_count = 1;
    res.input_vec_size = static_cast<int32_t>(width);
    const std::string path = (dir.path() / "vad.net").string();
    // The stream is closed on leaving the function, so the network is complete on disk before the
    // caller passes its path to init.
    std::ofstream out(path, std::ios::binary);
    EXPECT_TRUE(res.write_ostream(out));
    return path;
}

std::string classifier_config(const std::string& model, const std::string& win, const std::string& thresh = "1.0",
                              const std::string& frame = "20") {
    return "[d]\nmodel = " + model + "\nsil_thresh = " + thresh + "\nnet_input_win = " + win +
           "\nclassifier_frame_mtm = " + frame + "\nfeature.name = FBank_16k_E_40\n";
}

struct dnn_rig {
    // Declared before the classifier and therefore destroyed after it, so the directory outlives
    // the object that was set up from its files.
    temp_dir dir;
    yk_corvath_asr_vad_dnn_frame_classifier cls;
    bool open(const std::string& win, uint64_t width, const std::string& thresh = "1.0",
              const std::string& frame = "20") {
        const std::string cfg = dir.write("vad.cfg", classifier_config(write_network(dir, width), win, thresh, frame));
        return cls.init(cfg.c_str(), "d");
    }
};

// FBank frames are 400 samples long, 160 apart, and pre-emphasis needs the sample
// before each: 561 samples make 2 frames, every further 160 samples one more.
TEST(DnnFrameClassifier, ContextWindowArithmetic) {
    dnn_rig rig;
    ASSERT_TRUE(rig.open("4:1:0", 5 * kDim));
    EXPECT_EQ(rig.cls.frame_mtm(), 20);
    EXPECT_EQ(rig.cls.get_sample_rate(), 16000);
    const std::string pcm = patterned_audio(10);
    std::vector<float> scores;
    // 2 frames: 4 copies of the first + 2 = 6 in the context, 2 rows, 1 score, 4 kept.
    ASSERT_TRUE(rig.cls.score(pcm.data(), 1122, false, scores));
    EXPECT_EQ(scores, std::vector<float>{1.0f});
    EXPECT_EQ(rig.cls.context_frames(), 4u);
    // 3 frames more: 3 rows, 1 score, one probability waits.
    ASSERT_TRUE(rig.cls.score(pcm.data() + 1122, 960, false, scores));
    EXPECT_EQ(scores.size(), 1u);
    // 1 frame more completes the waiting classifier frame.
    ASSERT_TRUE(rig.cls.score(pcm.data() + 2082, 320, false, scores));
    // The same vector goes into each call and its size is 1 again, so score replaces the old
    // contents instead of appending to them.
    EXPECT_EQ(scores.size(), 1u);
    EXPECT_EQ(rig.cls.context_frames(), 4u);
    // A reset starts a recording again: the first frame is copied in front anew.
    rig.cls.reset();
    EXPECT_EQ(rig.cls.context_frames(), 0u);
    // Without fresh copies in front, these 2 frames would fall short of the 5 that a row needs and
    // there would be no score. Getting one shows that reset also made the classifier forget that a
    // recording had begun.
    ASSERT_TRUE(rig.cls.score(pcm.data(), 1122, false, scores));
    EXPECT_EQ(scores.size(), 1u);
}

TEST(DnnFrameClassifier, EndFlushesWithoutAudio) {
    dnn_rig rig;
    ASSERT_TRUE(rig.open("2:1:2", 5 * kDim, "1.0", "10"));  // r = 1
    const std::string pcm = patterned_audio(10);
    std::vector<float> scores;
    // 2 frames: 2 copies + 2 = 4 in the context, fewer than the 5 a row needs.
    ASSERT_TRUE(rig.cls.score(pcm.data(), 1122, false, scores));
    EXPECT_TRUE(scores.empty());
    // The flush brings no frame; the end still appends the last frame twice:
    // 6 frames, 2 rows, 2 scores.
    ASSERT_TRUE(rig.cls.score(nullptr, 0, true, scores));
    EXPECT_EQ(scores.size(), 2u);
}

TEST(DnnFrameClassifier, ThresholdIsInclusive) {
    struct Case {
        const char* thresh;
        float expected;
    };
    // The single-output network gives a silence probability of exactly 1.
    for (const Case c : {Case{"1.0", 1.0f}, Case{"0.999", 0.0f}}) {
        dnn_rig rig;
        ASSERT_TRUE(rig.open("0:1:0", kDim, c.thresh));
        const std::string pcm = patterned_audio(10);
        std::vector<float> scores;
        ASSERT_TRUE(rig.cls.score(pcm.data(), 6400, true, scores));
        // An empty result would let the loop below pass without comparing anything.
        ASSERT_FALSE(scores.empty());
        for (float s : scores) EXPECT_EQ(s, c.expected) << c.thresh;
    }
}

TEST(DnnFrameClassifier, InitRefusals) {
    struct Case {
        const char* name;
        std::string win;
        uint64_t width;
        std::string frame;
        const char* message;
    };
    // Each row breaks one thing. In the last, the window 3:1:0 asks for 4 x 40 = 160 values while
    // the network takes 200; the same network fits 4:1:0, which needs 5 x 40.
    const Case cases[] = {
        {"two pieces", "4::0", 5 * kDim, "20",
         "init failed, net_input_win: 4::0 format invalid : valid format : D:D:D  D is int digit > 0"},
        {"not a number", "4:x:0", 5 * kDim, "20",
         "init failed, net_input_win: 4:x:0 format invalid : valid format : D:D:D  D is int digit > 0"},
        {"negative", "-4:1:0", 5 * kDim, "20",
         "init failed, net_input_win: -4:1:0 format invalid : valid format : D:D:D  D is int digit > 0"},
        {"frame below the feature shift", "4:1:0", 5 * kDim, "5",
         "init failed, feature size 160 shift 10 ms do not fit a classifier frame of 5 ms"},
        {"network too narrow", "3:1:0", 5 * kDim, "20", "init failed, network input 200 != (3 + 0 + 1) x 40 feature values"},
    };
    for (const Case& c : cases) {
        dnn_rig rig;
        log_capture log;
        const std::string cfg =
            rig.dir.write("vad.cfg", classifier_config(write_network(rig.dir, c.width), c.win, "0.5", c.frame));
        EXPECT_FALSE(rig.cls.init(cfg.c_str(), "d")) << c.name;
        EXPECT_TRUE(log.contains(3, c.message)) << c.name << "\n" << log.all();
    }
    struct Missing {
        std::string text;
        const char* message;
    };
    // Each text adds one key to the one before, so the expected messages also pin the order of the
    // checks. The model called m does not exist, yet the complaint is about the next missing key,
    // so loading must come after all four keys are found.
    const Missing missing[] = {
        {"[d]\nsil_thresh = 0.5\n", "init failed, model property must specify "},
        {"[d]\nmodel = m\n", "init failed, sil_thresh property must specify "},
        {"[d]\nmodel = m\nsil_thresh = 0.5\n", "init failed, net_input_win  must specify "},
        {"[d]\nmodel = m\nsil_thresh = 0.5\nnet_input_win = 1:1:1\n", "init failed, classifier_frame_mtm property must specify "},
        {"[d]\nmodel = /nonexistent.net\nsil_thresh = 0.5\nnet_input_win = 1:1:1\nclassifier_frame_mtm = 20\n",
         "init failed : dnn model load failed: /nonexistent.net"},
    };
    for (const Missing& m : missing) {
        temp_dir dir;
        yk_corvath_asr_vad_dnn_frame_classifier cls;
        log_capture log;
        EXPECT_FALSE(cls.init(dir.write("vad.cfg", m.text).c_str(), "d")) << m.text;
        EXPECT_TRUE(log.contains(3, m.message)) << log.all();
    }
}

// ---------------------------------------------------------------------------------
// A logistic speech/silence layer fitted at test time to "gmm_rtc" decisions on some
// recordings agrees with "gmm_rtc" on recordings it has not seen.

struct labelled {
    // Row n and label n belong to the same 10 ms frame. They are appended in pairs, and the
    // training loop indexes both with n.
    std::vector<std::vector<float>> rows;  // feature frames
    std::vector<float> labels;             // 1 speech, per feature frame
};

std::string recording(const std::string& relative) {
    const std::string path = yk_test::pocketsphinx_testdata(relative);
    return relative.ends_with(".raw") ? yk_test::read_file(path) : read_wav_pcm(path);
}

std::vector<float> gmm_scores(const std::string& pcm, const temp_dir& dir) {
    // A new classifier for each recording keeps the adaptive state of one from influencing the
    // labels of the next.
    yk_corvath_asr_vad_gmm_webrtc_frame_classifier gmm;
    const std::string cfg = dir.write("gmm.cfg", "[g]\nstringent = 2\n");
    EXPECT_TRUE(gmm.init(cfg.c_str(), "g"));
    std::vector<float> s;
    // Dividing by 2 and multiplying again rounds down to whole 16-bit samples, so 1001 bytes are
    // passed as 1000.
    gmm.score(pcm.data(), pcm.size() / 2 * 2, true, s);
    return s;
}

void add_recording(const std::string& pcm, const temp_dir& dir, labelled& data) {
    const std::vector<float> labels = gmm_scores(pcm, dir);
    FE_Init();
    FE_HANDLE fe = nullptr;
    ASSERT_EQ(FE_GetHandle(&fe, "FBank_16k_E_40", nullptr, nullptr), 0);
    FeatData* block = nullptr;
    ASSERT_EQ(FE_ExtractFeat(fe, pcm.data(), pcm.size() / 2 * 2, &block, 1), 0);
    ASSERT_NE(block, nullptr);
    // The size is in bytes: 40 floats of 4 bytes make 160.
    ASSERT_EQ(block->feat_size, kDim * 4);
    // Two 10 ms feature frames share one 20 ms label, so frames 6 and 7 both take label 3. The
    // loop ends early when the labels run out, because a trailing partial GMM frame gets none.
    for (int k = 0; k < block->frame_num && static_cast<size_t>(k / 2) < labels.size(); ++k) {
        // Frames are frame_bytes apart, which need not equal the 40 values used. The values are
        // copied into the row, so the block is no longer needed once the handle is released.
        const float* f = block->feat_data + static_cast<size_t>(k) * (block->frame_bytes / 4);
        data.rows.emplace_back(f, f + kDim);
        data.labels.push_back(labels[static_cast<size_t>(k / 2)]);
    }
    FE_ReleaseHandle(&fe);
}

TEST(DnnFrameClassifier, FittedNetworkAgreesWithWebRtcOnUnseenSpeech) {
    const std::vector<std::string> train = {"goforward.raw", "cards/001.wav", "cards/002.wav", "cards/003.wav"};
    const std::vector<std::string> held_out = {"cards/004.wav", "cards/005.wav",
                                               "librivox/sense_and_sensibility_01_austen_64kb-0880.wav"};
    for (const auto& f : train) ASSERT_TRUE(yk_test::debian_data_present(yk_test::pocketsphinx_testdata(f)));
    for (const auto& f : held_out) ASSERT_TRUE(yk_test::debian_data_present(yk_test::pocketsphinx_testdata(f)));
    temp_dir dir;
    labelled data;
    for (const auto& f : train) add_recording(recording(f), dir, data);
    ASSERT_GT(data.rows.size(), 500u);

    // Standardised inputs, then plain gradient descent on the logistic loss.
    std::vector<double> mean(kDim, 0.0), sd(kDim, 0.0);
    for (const auto& r : data.rows)
        for (int i = 0; i < kDim; ++i) mean[i] += r[i];
    for (auto& m : mean) m /= static_cast<double>(data.rows.size());
    for (const auto& r : data.rows)
        for (int i = 0; i < kDim; ++i) sd[i] += (r[i] - mean[i]) * (r[i] - mean[i]);
    // The added 1e-3 keeps the divisions below finite for a channel that never changes.
    for (auto& s : sd) s = std::sqrt(s / static_cast<double>(data.rows.size())) + 1e-3;
    std::vector<double> w(kDim, 0.0);
    double b = 0.0;
    // The gradient is summed over all rows before the weights move. Everything starts at 0, with
    // no random numbers, so the first pass predicts 0.5 everywhere and the error is -0.5 for a
    // speech row and 0.5 for a silence row.
    for (int it = 0; it < 400; ++it) {
        std::vector<double> gw(kDim, 0.0);
        double gb = 0.0;
        for (size_t n = 0; n < data.rows.size(); ++n) {
            double z = b;
            for (int i = 0; i < kDim; ++i) z += w[i] * (data.rows[n][i] - mean[i]) / sd[i];
            const double err = 1.0 / (1.0 + std::exp(-z)) - data.labels[n];
            for (int i = 0; i < kDim; ++i) gw[i] += err * (data.rows[n][i] - mean[i]) / sd[i];
            gb += err;
        }
        const double step = 0.5 / static_cast<double>(data.rows.size());
        for (int i = 0; i < kDim; ++i) w[i] -= step * gw[i];
        b -= step * gb;
    }
    // Output 0 (silence) stays 0, output 1 is the speech logit on raw features.
    std::vector<float> weights(kDim);
    double bias = b;
    // The classifier feeds raw features, so the standardising is folded into the layer. With w =
    // 2, mean = 3, sd = 4 and b = 1, the weight is 0.5 and the bias 1 - 1.5 = -0.5; a feature of 7
    // gives 3 either way.
    for (int i = 0; i < kDim; ++i) {
        weights[i] = static_cast<float>(w[i] / sd[i]);
        bias -= w[i] * mean[i] / sd[i];
    }
    const std::string model = write_network(dir, kDim, weights, static_cast<float>(bias));
    // No context frames are used because training saw single frames. A threshold of 0.5 on silence
    // corresponds to a speech logit of 0.
    const std::string cfg = dir.write("vad.cfg", classifier_config(model, "0:1:0", "0.5", "20"));
    yk_corvath_asr_vad_dnn_frame_classifier cls;
    ASSERT_TRUE(cls.init(cfg.c_str(), "d"));

    for (const auto& f : held_out) {
        const std::string pcm = recording(f);
        const std::vector<float> expected = gmm_scores(pcm, dir);
        cls.reset();
        std::vector<float> got;
        ASSERT_TRUE(cls.score(pcm.data(), pcm.size() / 2 * 2, true, got));
        ASSERT_GT(got.size(), 50u) << f;
        // The two classifiers treat the end of a recording differently, so only the scores both
        // have are compared.
        const size_t n = std::min(got.size(), expected.size());
        size_t agree = 0, speech = 0;
        for (size_t j = 0; j < n; ++j) {
            agree += got[j] == expected[j];
            speech += expected[j] == 1.0f;
        }
        // This also gives the next check its force. With n = 100 at least 21 frames are speech, so
        // a network always answering silence would agree on at most 79 and miss the 0.8 limit.
        EXPECT_GT(speech, n / 5) << f << ": the recording should hold speech";
        EXPECT_GE(static_cast<double>(agree) / static_cast<double>(n), 0.8) << f << ": " << agree << " of " << n;
    }
}

}  // namespace

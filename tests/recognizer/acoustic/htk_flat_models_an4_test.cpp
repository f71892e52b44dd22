// The converted an4 continuous model (CMU Sphinx test data) scored through the
// decodable on a real recording: silence must win at both ends.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "an4_features.h"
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
    // The model's own front end, written out plainly by the an4 kit.
    std::vector<int16_t> pcm;
    std::string read_error;
    ASSERT_EQ(an4kit::read_pcm16(kAudio, pcm, read_error), 0) << read_error;
    std::vector<float> feats;
    for (const auto& frame : an4kit::sphinx_features(an4kit::sphinx_cepstra(pcm)))
        feats.insert(feats.end(), frame.begin(), frame.end());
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

/*
 * Joins the outputs of several extractors fed with the same input into one wide frame, and checks
 * when frames may leave and what fills the gaps at the end. A scripted member, which ignores its
 * input and emits a preset number of frames per call, lets the tests put one member ahead of or
 * behind another. The last test repeats the join with the real PLP and pitch stages on a synthetic
 * tone.
 */
#include "frontend/feature/parallel_extractor.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "frontend/feature/pitch_extractor.h"
#include "frontend/feature/plp_extractor.h"
#include "tests/frontend/test_audio.h"

namespace {

using yk_asr_feature::extractor_base;
using yk_asr_feature::parallel_extractor;

/// Emits, per call, the next count of its script as frames of `dim` values, each
/// value tag + frame number.
class scripted : public extractor_base {
public:
    // The tag tells members apart in the joined output, while input is only the unit size reported
    // to the group, which compares it when a member is added.
    scripted(int dim, float tag, std::deque<int> counts, int input = 1)
        : m_dim(dim), m_tag(tag), m_counts(std::move(counts)), m_input(input) {}
    bool extract(const std::string&, std::string& out, bool) override {
        out.clear();
        // Once the script has run out, each further call yields no frames.
        const int n = m_counts.empty() ? 0 : m_counts.front();
        if (!m_counts.empty()) m_counts.pop_front();
        std::vector<float> f;
        // m_made runs on across calls, so a value names its frame: tag 100 with counts 3 and 2
        // gives 100 to 102, then 103 and 104.
        for (int i = 0; i < n; ++i, ++m_made) f.insert(f.end(), m_dim, m_tag + m_made);
        out = fe_test::floats_to_bytes(f);
        return true;
    }
    int32_t input_feature_size() override { return m_input; }
    int32_t feature_size() override { return 4 * m_dim; }
    bool reset() override { return true; }

private:
    int m_dim;
    float m_tag;
    std::deque<int> m_counts;
    int m_input;
    int m_made = 0;
};

TEST(ParallelExtractor, JoinsFramesSideBySideOnceEveryMemberHasThem) {
    parallel_extractor g;
    // Without members there is no count to take a minimum of, and the largest int32 is returned.
    EXPECT_EQ(g.min_buffed_frame(), 2147483647);
    ASSERT_TRUE(g.add_extractor(new scripted(2, 100, {3, 2})));
    ASSERT_TRUE(g.add_extractor(new scripted(1, 200, {5, 0})));
    EXPECT_FALSE(g.add_extractor(new scripted(1, 0, {}, 4)));  // other input unit
    EXPECT_FALSE(g.add_extractor(nullptr));
    // Three floats a frame, 2 from the first member and 1 from the second; the two refused members
    // add nothing.
    EXPECT_EQ(g.feature_size(), 12);
    EXPECT_EQ(g.input_feature_size(), 1);
    std::string out;
    g.extract("a", out, false);
    EXPECT_EQ(g.min_buffed_frame(), 0);  // everything joined: 3 frames
    EXPECT_EQ(fe_test::to_floats(out),
              (std::vector<float>{100, 100, 200, 101, 101, 201, 102, 102, 202}));
    // The second member emits nothing here. Its frames 203 and 204 were left over from the first
    // call, where it made 5 and only 3 could be joined.
    g.extract("b", out, false);
    EXPECT_EQ(fe_test::to_floats(out), (std::vector<float>{103, 103, 203, 104, 104, 204}));
}

TEST(ParallelExtractor, MinBuffedFrameIsTheSmallestPendingCount) {
    parallel_extractor g;
    g.add_extractor(new scripted(1, 0, {3}));
    g.add_extractor(new scripted(1, 0, {5}));
    g.add_extractor(new scripted(1, 0, {0}));
    std::string out;
    g.extract("a", out, false);
    EXPECT_TRUE(out.empty());
    // One member without frames holds back the whole group, whatever the others have pending.
    EXPECT_EQ(g.min_buffed_frame(), 0);
    parallel_extractor h;
    h.add_extractor(new scripted(1, 0, {3}));
    h.add_extractor(new scripted(2, 0, {5}));
    h.extract("a", out, false);
    // Members holding 3 and 5 frames join 3; 2 stay pending in the second.
    EXPECT_EQ(out.size(), 3u * 12);
    EXPECT_EQ(h.min_buffed_frame(), 0);
}

TEST(ParallelExtractor, AtTheEndTheFirstMembersFramesDecideAndLaggingMembersRepeatTheirBorder) {
    // Only the output of the closing call is compared. In the first case the opening call has
    // already emitted frames 100 and 101, so the end yields 102 and 103, both beside the repeated
    // 201.
    struct {
        std::deque<int> first, second;
        std::vector<float> end_output;
    } cases[] = {
        // Second member behind: its last frame (201) is repeated.
        {{2, 2}, {2, 0}, {102, 201, 103, 201}},
        // Second member ahead: its extra frame is dropped.
        {{1, 1}, {1, 2}, {101, 201}},
        // Second member never produced: zeros stand in.
        {{0, 2}, {0, 0}, {100, 0, 101, 0}},
    };
    for (const auto& c : cases) {
        parallel_extractor g;
        g.add_extractor(new scripted(1, 100, c.first));
        g.add_extractor(new scripted(1, 200, c.second));
        std::string out;
        g.extract("a", out, false);
        // The end flag lifts the rule that every member must have a frame: the first member's
        // pending count alone sets how many come out.
        g.extract("b", out, true);
        EXPECT_EQ(fe_test::to_floats(out), c.end_output);
    }
}

TEST(ParallelExtractor, PlpAndPitchJoinThirteenAndOneValues) {
    auto* plp = new yk_asr_feature::plp_extractor();
    plp->set_compress_fact(0.33f);
    plp->set_num_cep_coef(12);
    plp->set_cep_lifter(22);
    plp->set_pre_emph(0.97f);
    plp->set_use_ham(1);
    plp->set_cep_scale(10.0f);
    plp->set_frame_size(400);
    plp->set_frame_rate(160);
    plp->set_num_chans(24);
    plp->set_lpc_order(12);
    ASSERT_TRUE(plp->init_fbank_plp(-1.0f, -1.0f, 0, 625, 1.0f, 0.0f, 0.0f));
    parallel_extractor g;
    ASSERT_TRUE(g.add_extractor(plp));
    ASSERT_TRUE(g.add_extractor(new yk_asr_feature::pitch_extractor(625, 400, 160)));
    // 13 PLP values and 1 pitch value of 4 bytes each.
    EXPECT_EQ(g.feature_size(), 56);
    const std::string audio = fe_test::to_bytes(fe_test::voiced_tone(160, 16000, 8000));
    std::string out;
    g.extract(audio, out, true);
    const auto f = fe_test::to_floats(out);
    // The first frame needs 401 samples and each further one 160 more, so 8000 samples give (8000
    // - 241) / 160 = 48 frames of 14 values.
    ASSERT_EQ(f.size(), 14u * ((8000 - 241) / 160));
    // The tone's pitch, over 100, sits in the last value of the middle frames.
    EXPECT_NEAR(f[14 * 20 + 13], 1.60f, 0.05f);
    // A reset starts over with nothing pending.
    EXPECT_TRUE(g.reset());
    EXPECT_EQ(g.min_buffed_frame(), 0);
}

}  // namespace

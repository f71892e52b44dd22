/*
 * Checks that looking up a stored frame and output copies out its score and posterior, while a
 * refused lookup returns -1 and leaves both variables as they were.
 */
#include "recognizer/acoustic/observation_stream.h"

#include <gtest/gtest.h>

namespace DX_SR {
namespace {

TEST(ObservationStreamTest, PingReadsStoredFramesAndRefusesOthers) {
    ObservationStream s;
    float features[2] = {1.0f, 2.0f};
    float scores[3] = {-1.0f, -2.0f, -3.0f};
    float posts[3] = {-0.1f, -0.2f, -0.3f};
    float score = 7.0f, posterior = 7.0f;
    EXPECT_EQ(s.ping(0, 0, score, posterior), -1);  // nothing stored: refused, not a crash
    s.add_observation(features, scores, posts);
    s.add_observation(features, nullptr, nullptr);
    ASSERT_EQ(s.ping(0, 2, score, posterior), 0);
    EXPECT_EQ(score, -3.0f);
    EXPECT_EQ(posterior, -0.3f);
    struct Case {
        int frame, output;
    } refused[] = {{-1, 0}, {2, 0}, {0, -1}, {1, 0}};  // frame 1 has no score buffer
    for (const auto& c : refused) {
        // 7 matches no stored value, so a write by a refused call shows; setting it again keeps
        // one case's failure out of the next.
        score = posterior = 7.0f;
        EXPECT_EQ(s.ping(c.frame, c.output, score, posterior), -1) << c.frame << " " << c.output;
        EXPECT_EQ(score, 7.0f);
        EXPECT_EQ(posterior, 7.0f);
    }
}

}  // namespace
}  // namespace DX_SR

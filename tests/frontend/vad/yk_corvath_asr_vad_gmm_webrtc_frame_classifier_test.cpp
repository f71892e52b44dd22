/*
 * Tests the WebRTC-based classifier on how it cuts audio into 20 ms frames, what it answers for
 * speech and silence, and which configs init refuses. A small rig writes the config, hands down a
 * sample rate and then calls init, since a rate in the config has to win over the one handed down.
 * Bytes short of a whole frame are carried to the next score call until the recording ends or
 * reset is called, so the results depend on the order of calls.
 */
#include "frontend/vad/yk_corvath_asr_vad_gmm_webrtc_frame_classifier.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/frontend/vad/vad_test_kit.h"
#include "tests/support/debian_data.h"
#include "tests/support/log_capture.h"

using namespace yk_asr_audio_vad;
using namespace yk_vad_test;

namespace {

struct gmm_rig {
    temp_dir dir;
    yk_corvath_asr_vad_gmm_webrtc_frame_classifier cls;
    bool open(const std::string& keys = "stringent = 2\n", int rate = 16000) {
        const std::string cfg = dir.write("vad.cfg", "[c]\n" + keys);
        cls.set_sample_rate(rate);
        return cls.init(cfg.c_str(), "c");
    }
    std::vector<float> score(const std::string& pcm, size_t from, size_t bytes, bool is_end = false) {
        // The vector starts with a value that is never a score, so a call that leaves old contents
        // in place fails the comparison even when no frame is complete.
        std::vector<float> s = {42.0f};
        EXPECT_TRUE(cls.score(pcm.data() + from, bytes, is_end, s));
        return s;
    }
};

TEST(GmmFrameClassifier, WholeFramesAndRemainders) {
    // Zero samples score 0 in each frame, so the cases only have to state how many scores they
    // expect. At 16 kHz a frame is 320 samples, or 640 bytes.
    const std::string pcm(20000, '\0');
    struct Step {
        size_t bytes;
        bool is_end;
        size_t scores;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    const std::vector<Case> cases = {
        // 1000 bytes: one 640-byte frame; the 360 left wait for the next block.
        {"remainder carried", {{1000, false, 1}, {280, false, 1}, {640, false, 1}}},
        {"half frames", {{320, false, 0}, {320, false, 1}, {320, false, 0}}},
        // The end of the recording drops what is left.
        {"dropped at the end", {{1000, true, 1}, {280, false, 0}, {360, false, 1}}},
        {"several frames", {{6400, false, 10}, {0, true, 0}}},
    };
    for (const Case& c : cases) {
        gmm_rig rig;
        ASSERT_TRUE(rig.open());
        size_t at = 0;
        for (const Step& s : c.steps) {
            const std::vector<float> scores = rig.score(pcm, at, s.bytes, s.is_end);
            EXPECT_EQ(scores, std::vector<float>(s.scores, 0.0f)) << c.name << " at " << at;
            at += s.bytes;
        }
    }
    // Reset drops a held remainder too.
    gmm_rig rig;
    ASSERT_TRUE(rig.open());
    EXPECT_EQ(rig.score(pcm, 0, 1000).size(), 1u);
    rig.cls.reset();
    // With the 360 bytes still held, these 280 would make a full frame; no score shows they are
    // gone.
    EXPECT_EQ(rig.score(pcm, 0, 280).size(), 0u);
}

TEST(GmmFrameClassifier, SpeechIsActiveSilenceIsNot) {
    const std::string path = yk_test::pocketsphinx_testdata("goforward.raw");
    ASSERT_TRUE(yk_test::debian_data_present(path));
    const std::string speech = yk_test::read_file(path);
    gmm_rig rig;
    ASSERT_TRUE(rig.open());
    EXPECT_EQ(rig.cls.frame_mtm(), 20);
    EXPECT_EQ(rig.cls.get_name(), "gmm_frame_classifier");
    const std::vector<float> first = rig.score(speech, 0, speech.size(), true);
    // The last partial frame is dropped at the end, so the count is the size divided by 640,
    // rounded down.
    ASSERT_EQ(first.size(), speech.size() / 640);
    size_t active = 0;
    for (float s : first) {
        EXPECT_TRUE(s == 0.0f || s == 1.0f);
        active += s == 1.0f;
    }
    EXPECT_GT(active, first.size() / 4);
    // After a reset the adaptive state starts over: the same audio scores the same.
    rig.cls.reset();
    EXPECT_EQ(rig.score(speech, 0, speech.size(), true), first);
    const std::string silence(32000, '\0');
    // There is no reset before this block, so silence must score 0 from its first frame even
    // straight after speech. 32000 / 640 gives the 50 scores.
    EXPECT_EQ(rig.score(silence, 0, silence.size()), std::vector<float>(50, 0.0f));
}

TEST(GmmFrameClassifier, UnsupportedRateScoresNothingActive) {
    const std::string path = yk_test::pocketsphinx_testdata("goforward.raw");
    ASSERT_TRUE(yk_test::debian_data_present(path));
    const std::string speech = yk_test::read_file(path);
    gmm_rig rig;
    // Init accepts this rate; the refusal comes frame by frame while scoring, and score still
    // returns true.
    ASSERT_TRUE(rig.open("stringent = 2\n", 44100));
    // 20 ms at 44.1 kHz: 1760 bytes a frame, which WebRTC refuses: all non-speech.
    const std::vector<float> scores = rig.score(speech, 0, 17600, true);
    EXPECT_EQ(scores, std::vector<float>(10, 0.0f));
}

TEST(GmmFrameClassifier, InitRefusals) {
    struct Case {
        std::string keys;
        const char* category;
        const char* message;
    };
    // WebRTC knows modes 0 to 3, so 7 is refused. The last row has valid keys but asks for a
    // section that the file does not contain.
    const Case cases[] = {
        {"sample_rate = 16000\n", "c", "init failed, stringent property must specify "},
        {"stringent = 7\n", "c", "init failed, WebRtcVad mode 7 not accepted"},
        {"stringent = 2\nsample_rate = 100\n", "c", "init failed, sample_rate 100 not valid"},
        {"stringent = 2\n", "d", "libvad init failed: load configure failed, category : d not exist !"},
    };
    for (const Case& c : cases) {
        temp_dir dir;
        const std::string cfg = dir.write("vad.cfg", "[c]\n" + c.keys);
        yk_corvath_asr_vad_gmm_webrtc_frame_classifier cls;
        log_capture log;
        EXPECT_FALSE(cls.init(cfg.c_str(), c.category)) << c.keys;
        EXPECT_TRUE(log.contains(3, c.message)) << log.all();
    }
    // "sample_rate" overrides the rate handed down.
    gmm_rig rig;
    // The rig hands down 16000 before init, so reading back 8000 shows that the config value
    // replaced it.
    ASSERT_TRUE(rig.open("stringent = 0\nsample_rate = 8000\n"));
    EXPECT_EQ(rig.cls.get_sample_rate(), 8000);
}

}  // namespace

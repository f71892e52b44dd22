/*
 * Covers the way from decoder output to phone and word timings, and their comparison with a
 * synthesizer's timings. The word pass settles which pronunciation was spoken for each transcript
 * word; the phone pass is then checked against those pronunciations and turned into gapless
 * segments, from which word spans follow. Timings printed by flite or saved by festival are parsed
 * into one common form, and boundary errors against them feed running statistics. Failures return
 * false with a message, which the tests match by substring.
 */
#include "utterance_alignment.h"

#include <gtest/gtest.h>

namespace {

enkit::HypUtterance hyp(const std::vector<std::pair<std::string, int>>& segments, int frames) {
    enkit::HypUtterance u;
    u.id = "u1";
    for (const auto& [word, start] : segments) u.segments.push_back({word, start});
    u.frame_count = frames;
    return u;
}

// "the" is added twice on purpose: the order of adding numbers the variants, so plain "the" means
// "dh ah" and "the(2)" means "dh iy".
enkit::PronouncingDictionary small_dictionary() {
    enkit::PronouncingDictionary d;
    d.add("the", {"dh", "ah"});
    d.add("the", {"dh", "iy"});
    d.add("cat", {"k", "ae", "t"});
    return d;
}

TEST(UtteranceAlignment, WordPassPicksTheDecodedVariant) {
    const auto dict = small_dictionary();
    std::vector<std::vector<std::string>> phones;
    std::string error;
    // Silence and "[NOISE]" take no transcript word, so four segments still give two
    // pronunciations, one per word in transcript order.
    ASSERT_TRUE(enkit::chosen_pronunciations(hyp({{"<sil>", 0}, {"the(2)", 5}, {"[NOISE]", 9}, {"cat", 12}}, 30),
                                             {"the", "cat"}, dict, phones, error))
        << error;
    EXPECT_EQ(phones, (std::vector<std::vector<std::string>>{{"dh", "iy"}, {"k", "ae", "t"}}));
}

TEST(UtteranceAlignment, WordPassRejections) {
    const auto dict = small_dictionary();
    // In turn: words in the wrong order, a word too many, a variant number above the two in the
    // dictionary, and a transcript word not reached by the end.
    const struct {
        std::vector<std::pair<std::string, int>> segments;
        const char* message;
    } cases[] = {
        {{{"cat", 0}, {"the", 5}}, "does not follow the transcript at 'cat'"},
        {{{"the", 0}, {"cat", 5}, {"cat", 9}}, "does not follow the transcript at 'cat'"},
        {{{"the(3)", 0}, {"cat", 5}}, "unknown variant the(3)"},
        {{{"the", 0}}, "misses words"},
    };
    for (const auto& c : cases) {
        std::vector<std::vector<std::string>> phones;
        std::string error;
        EXPECT_FALSE(enkit::chosen_pronunciations(hyp(c.segments, 20), {"the", "cat"}, dict, phones, error));
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
}

// "the cat" with a pause between the words and silence at both ends: the last segment reaches the
// audio's frame count, not the decoder's, and the neighbouring silences merge.
TEST(UtteranceAlignment, PhoneSegmentsAreContiguousAndTagged) {
    std::vector<enkit::PhoneSegment> phones;
    std::string error;
    ASSERT_TRUE(enkit::phone_segments(
        hyp({{"sil", 0}, {"dh", 10}, {"ah", 14}, {"sil", 20}, {"k", 25}, {"ae", 30}, {"t", 40}, {"sil", 45}}, 60),
        {{"dh", "ah"}, {"k", "ae", "t"}}, 62, phones, error))
        << error;
    // A line holds start, end, phone and the index of its word, with -1 for silence. A segment
    // ends where the next one starts, so "dh" runs from 10 to 14.
    EXPECT_EQ(enkit::phones_text(phones),
              "0 10 sil -1\n10 14 dh 0\n14 20 ah 0\n20 25 sil -1\n25 30 k 1\n30 40 ae 1\n40 45 t 1\n45 62 sil -1\n");
    // A word runs from the start of its first phone to the end of its last, so "cat" covers k, ae
    // and t from 25 to 45 and the pause at 20 to 25 belongs to no word.
    EXPECT_EQ(enkit::words_text(enkit::word_segments(phones, {"the", "cat"})), "10 20 the\n25 45 cat\n");
}

TEST(UtteranceAlignment, PhoneSegmentsMergeSilencesAndStartAtZero) {
    std::vector<enkit::PhoneSegment> phones;
    std::string error;
    // The first segment is stretched back from frame 2 to 0 so that the audio is covered from its
    // start. "sil" and "<sil>" both count as silence, so the ones at 9 and 12 become a single
    // segment up to 20.
    ASSERT_TRUE(enkit::phone_segments(hyp({{"dh", 2}, {"ah", 6}, {"sil", 9}, {"<sil>", 12}}, 20), {{"dh", "ah"}}, 20,
                                      phones, error))
        << error;
    EXPECT_EQ(enkit::phones_text(phones), "0 6 dh 0\n6 9 ah 0\n9 20 sil -1\n");
}

TEST(UtteranceAlignment, PhoneSegmentRejections) {
    // The phones must match in full and in order, with nothing left over. In the last two cases
    // the names match but the times do not: a start at 25 lies outside 20 frames, and two starts
    // at 0 leave "dh" without length.
    const struct {
        std::vector<std::pair<std::string, int>> segments;
        int frames;
        const char* message;
    } cases[] = {
        {{{"dh", 0}, {"iy", 5}}, 20, "does not follow the pronunciation at 'iy'"},
        {{{"dh", 0}}, 20, "ends before the last phone"},
        {{{"dh", 0}, {"ah", 5}, {"ah", 8}}, 20, "does not follow the pronunciation at 'ah'"},
        {{{"dh", 0}, {"ah", 25}}, 20, "past the audio"},
        {{{"dh", 0}, {"ah", 0}}, 20, "empty segment"},
    };
    for (const auto& c : cases) {
        std::vector<enkit::PhoneSegment> phones;
        std::string error;
        EXPECT_FALSE(enkit::phone_segments(hyp(c.segments, c.frames), {{"dh", "ah"}}, c.frames, phones, error));
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
}

TEST(UtteranceAlignment, ParsesFliteDurations) {
    std::vector<enkit::TimedPhone> phones;
    std::string error;
    // The number is the phone's end time in seconds. Names are mapped to the teacher's set, "pau"
    // to "sil" and "ax" to "ah", as boundary matching compares names; the blank and newline at the
    // end are accepted.
    ASSERT_TRUE(enkit::parse_flite_durations("pau:0.220 dh:0.254 ax:0.304 pau:0.500 \n", phones, error)) << error;
    ASSERT_EQ(phones.size(), 4u);
    EXPECT_EQ(phones[0].phone, "sil");
    EXPECT_EQ(phones[2].phone, "ah");
    EXPECT_DOUBLE_EQ(phones[1].end_seconds, 0.254);
    // Besides a missing colon, name or number, an end time that goes back (0.3, then 0.2) and
    // characters after the number are errors.
    for (const char* bad : {"dh0.2", "dh:", "dh:x", "dh:0.3 ah:0.2", ":0.2", "dh:0.2x"}) {
        EXPECT_FALSE(enkit::parse_flite_durations(bad, phones, error)) << bad;
        EXPECT_NE(error.find("bad phone timing"), std::string::npos) << error;
    }
}

// The head of festival's saved segments for "the quick brown fox" (voice_kal_diphone, utt.save.segs).
TEST(UtteranceAlignment, ParsesFestivalSegments) {
    std::vector<enkit::TimedPhone> phones;
    std::string error;
    // Lines up to "#" are a header; after it come end time, a number and the phone.
    ASSERT_TRUE(enkit::parse_festival_segments("EST_File segment\n#\n0.2200 100 pau\n0.2569 100 dh\n0.3008 100 ax\n",
                                               phones, error))
        << error;
    ASSERT_EQ(phones.size(), 3u);
    EXPECT_EQ(phones[0].phone, "sil");
    EXPECT_EQ(phones[1].phone, "dh");
    EXPECT_EQ(phones[2].phone, "ah");
    EXPECT_DOUBLE_EQ(phones[1].end_seconds, 0.2569);
    // Without the "#" line there is no list at all; after it a line needs exactly three fields and
    // an end time not below the one before.
    const struct {
        const char* text;
        const char* message;
    } cases[] = {
        {"0.22 100 pau\n", "no segment list"},
        {"#\n0.22 pau\n", "bad segment line '0.22 pau'"},
        {"#\n0.22 100 pau x\n", "bad segment line"},
        {"#\n0.30 100 pau\n0.20 100 dh\n", "bad segment line '0.20 100 dh'"},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(enkit::parse_festival_segments(c.text, phones, error)) << c.text;
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
}

// Teacher: sil dh ah k ae t sil; reference: sil dh ah(ax) t sil with one extra phone "hh" before
// "t" and no "k ae", at half speed (times scaled by 2). Matched neighbours: sil|dh, dh|ah, t|sil.
TEST(UtteranceAlignment, BoundaryErrorsCompareMatchedNeighbours) {
    const std::vector<enkit::PhoneSegment> teacher = {{0, 10, "sil", -1}, {10, 14, "dh", 0}, {14, 20, "ah", 0},
                                                      {20, 25, "k", 1},   {25, 30, "ae", 1}, {30, 40, "t", 1},
                                                      {40, 50, "sil", -1}};
    const std::vector<enkit::TimedPhone> reference = {{"sil", 0.045}, {"dh", 0.080}, {"ah", 0.100},
                                                      {"hh", 0.130},  {"t", 0.190},  {"sil", 0.250}};
    // Both sides are brought to milliseconds: a teacher frame is 10 ms, so end frame 10 is 100,
    // and the reference's 0.045 s times 2.0 is 90. Errors are absolute, so a teacher boundary that
    // comes early (140 against 160) counts as 20, not -20.
    const auto errors = enkit::boundary_errors_ms(teacher, reference, 2.0);
    // sil|dh: 100 vs 90; dh|ah: 140 vs 160; t|sil: 400 vs 380.
    const std::vector<double> expected = {10.0, 20.0, 20.0};
    ASSERT_EQ(errors.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_NEAR(errors[i], expected[i], 1e-9);
    // Statistics add up over calls: 10, 20, 20 and 60 sum to 110, a mean of 27.5 over four. Errors
    // of 20 still count as within 20, giving three of four, and 60 falls outside both limits.
    enkit::BoundaryStats stats;
    stats.add(errors);
    stats.add({60.0});
    EXPECT_EQ(stats.count, 4);
    EXPECT_DOUBLE_EQ(stats.mean_ms(), 27.5);
    EXPECT_DOUBLE_EQ(stats.percent_within_20(), 75.0);
    EXPECT_DOUBLE_EQ(stats.percent_within_50(), 75.0);
}

}  // namespace

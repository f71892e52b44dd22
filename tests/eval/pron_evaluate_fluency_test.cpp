#include "eval/pron_evaluate_fluency.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/support/host_locale.h"
#include "tests/support/log_capture.h"

namespace {

using yk_asr_pronunciation_evaluate::mono_model_t;
using yk_asr_pronunciation_evaluate::pron_evaluate_fluency;

class Fluency : public ::testing::Test {
protected:
    void SetUp() override { pron_evaluate_fluency::mono_map.clear(); }
    void TearDown() override { pron_evaluate_fluency::mono_map.clear(); }
    pron_evaluate_fluency fluency;
};

mono_model_t model(float mean, float var) {
    mono_model_t m;
    m.mono = "aa";
    m.mean = mean;
    m.var = var;
    return m;
}

TEST_F(Fluency, PhoneScoreTable) {
    // Spread 0.05 s, mean 0.1 s, c = -0.04: score = 1 - 0.04 * excess / spread, floor 0.3.
    struct score_case {
        float duration;
        float expected;
    };
    const score_case cases[] = {
        {0.05f, 1.0f},   {0.1f, 1.0f},  {0.105f, 0.996f}, {0.2f, 0.92f},
        {0.975f, 0.3f},  {2.0f, 0.3f},  {0.5f, 0.68f},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(fluency.gaus_prob(c.duration, model(0.1f, 0.05f), -0.04f), c.expected, 1e-5) << c.duration;
}

TEST_F(Fluency, ModelBinsFollowTheNormalDistribution) {
    ASSERT_TRUE(fluency.read_model_str("aa 0.1 0.05\nbb 0.2 0.1\n"));
    ASSERT_EQ(pron_evaluate_fluency::mono_map.size(), 2u);
    const mono_model_t& m = pron_evaluate_fluency::mono_map.at("aa");
    EXPECT_FLOAT_EQ(m.mean, 0.1f);
    EXPECT_FLOAT_EQ(m.var, 0.05f);
    // Mass within two spreads is erf(sqrt 2) = 0.9545; the 20-bin midpoint rule is within 0.005.
    EXPECT_NEAR(m.rest, 1.0 - std::erf(std::sqrt(2.0)), 0.005);
    // The largest bin is one of the two around the mean: width 0.01, centre 0.005 from it.
    const double width = 0.01;
    const double centre = std::exp(-0.005 * 0.005 / (2 * 0.05 * 0.05)) / (0.05 * std::sqrt(2 * M_PI)) * width;
    EXPECT_NEAR(m.max_bin, centre, 1e-5);
    EXPECT_NEAR(fluency.gaus_pdf_score(0.1f, 0.1f, 0.05f), 1.0 / (0.05 * std::sqrt(2 * M_PI)), 1e-4);
}

// The model's decimals are written with a point whatever locale the host has set; under a
// decimal comma "0.05" must not read as 0 (which fails the load as a zero spread).
TEST_F(Fluency, ModelReadsTheSameUnderTheHostLocale) {
    bool loaded = false;
    {
        decimal_comma_locale host;
        ASSERT_TRUE(host.entered());
        loaded = fluency.read_model_str("aa 0.1 0.05\nbb 1.25e-1 2.5E-2\n");
    }
    ASSERT_TRUE(loaded);
    ASSERT_EQ(pron_evaluate_fluency::mono_map.size(), 2u);
    EXPECT_EQ(pron_evaluate_fluency::mono_map.at("aa").mean, 0.1f);
    EXPECT_EQ(pron_evaluate_fluency::mono_map.at("aa").var, 0.05f);
    EXPECT_EQ(pron_evaluate_fluency::mono_map.at("bb").mean, 0.125f);
    EXPECT_EQ(pron_evaluate_fluency::mono_map.at("bb").var, 0.025f);
}

TEST_F(Fluency, MalformedModelLinesFailTheLoad) {
    struct bad_case {
        const char* text;
        const char* message;
    };
    const bad_case cases[] = {
        {"aa 0.1\n", "pron_evaluate_fluency::read_model failed, invalid mono model format"},
        {"aa 0.1 0.05 7\n", "pron_evaluate_fluency::read_model failed, invalid mono model format"},
        {"aa 0.1 0.05\n\nbb 0.1 0.05\n", "pron_evaluate_fluency::read_model failed, invalid mono model format"},
        {"aa 0.1 0\n", "pron_evaluate_fluency::read_model failed, invalid spread in mono model: aa 0.1 0"},
        {"aa 0.1 -0.2\n", "pron_evaluate_fluency::read_model failed, invalid spread in mono model: aa 0.1 -0.2"},
        {"aa 0.1 x\n", "pron_evaluate_fluency::read_model failed, invalid spread in mono model: aa 0.1 x"},
        // A subnormal spread overflows the bin densities to infinity.
        {"aa 0.1 1e-40\n", "pron_evaluate_fluency::read_model failed, invalid spread in mono model: aa 0.1 1e-40"},
    };
    for (const auto& c : cases) {
        log_capture log;
        EXPECT_FALSE(fluency.read_model_str(c.text)) << c.text;
        EXPECT_TRUE(log.contains(c.message)) << c.text << "\n" << log.all();
    }
    log_capture log;
    EXPECT_FALSE(fluency.read_model_str(""));
    EXPECT_TRUE(log.contains("pron_evaluate_fluency::read_model_str failed, input model data is null"));
    EXPECT_FALSE(fluency.read_model("/nonexistent/fluency.model"));
    EXPECT_TRUE(log.contains("pron_evaluate_fluency::read_model failed, open file: /nonexistent/fluency.model failed"));
}

TEST_F(Fluency, ASecondLoadReplacesTheModel) {
    ASSERT_TRUE(fluency.read_model_str("aa 0.1 0.05\n"));
    ASSERT_TRUE(fluency.read_model_str("bb 0.1 0.05\n"));
    EXPECT_EQ(pron_evaluate_fluency::mono_map.count("aa"), 0u);
    EXPECT_EQ(pron_evaluate_fluency::mono_map.count("bb"), 1u);
}

YK_ASR_PronEval_Phone ph(const std::string& name, int b, int e) {
    YK_ASR_PronEval_Phone p;
    p.phone = name;
    p.mbtm = b;
    p.metm = e;
    return p;
}

YK_ASR_PronEval_Word word(int tag, int b, int e, std::vector<YK_ASR_PronEval_Phone> phones) {
    YK_ASR_PronEval_Word w;
    w.word = "w";
    w.tag = static_cast<YK_ASR_PronEval_WordTag>(tag);
    w.mbtm = b;
    w.metm = e;
    w.phones = std::move(phones);
    return w;
}

TEST_F(Fluency, WordFluencyAveragesPhonesAndMatchedWords) {
    ASSERT_TRUE(fluency.read_model_str("aa 0.1 0.05\n#s 0.0 1\n"));
    YKASR_PronEvalRes res;
    // Phones of 100 ms (1.0) and 200 ms (0.92): word 0.96. Second word 500 ms: 0.68.
    res.words.push_back(word(0, 0, 300, {ph("aa", 0, 100), ph("aa", 100, 300)}));
    res.words.push_back(word(0, 300, 800, {ph("aa", 300, 800)}));
    res.words.push_back(word(3, 800, 900, {ph("zz", 800, 900)}));  // not matched: not scored
    res.words.push_back(word(0, 900, 900, {}));                    // nothing to score
    ASSERT_TRUE(fluency.process_word(res, -0.04f));
    EXPECT_NEAR(res.words[0].pron_fluency, 0.96f, 1e-5);
    EXPECT_NEAR(res.words[1].pron_fluency, 0.68f, 1e-5);
    EXPECT_FLOAT_EQ(res.words[2].pron_fluency, -1.0f);
    EXPECT_FLOAT_EQ(res.words[3].pron_fluency, -1.0f);
    EXPECT_NEAR(res.pron_fluency, (0.96f + 0.68f) / 2, 1e-5);

    // An unknown phone fails; the "#" phone must exist in the word operation.
    YKASR_PronEvalRes unknown;
    unknown.words.push_back(word(0, 0, 100, {ph("#x", 0, 100)}));
    log_capture log;
    EXPECT_FALSE(fluency.process_word(unknown, -0.04f));
    ASSERT_EQ(log.at(3).size(), 1u) << log.all();
    const std::string entry = log.at(3)[0];
    EXPECT_EQ(entry.rfind("src/yk_asr_pron_eval_fluency:process_word():", 0), 0u) << entry;
    EXPECT_NE(entry.find(" pron_evaluate_fluency::process_word failed,find unknow mono: #x"), std::string::npos)
        << entry;
}

// With c = 0 no duration is penalised: 1 + excess / spread * 0 = 1, even when the excess
// over a tiny spread is beyond the float range.
TEST_F(Fluency, ZeroCoefficientScoresEveryPhoneOne) {
    ASSERT_TRUE(fluency.read_model_str("aa 0.1 2e-38\n"));
    YKASR_PronEvalRes res;
    res.words.push_back(word(0, 0, 10000, {ph("aa", 0, 10000)}));
    ASSERT_TRUE(fluency.process_word(res, 0.0f));
    EXPECT_EQ(res.words[0].pron_fluency, 1.0f);
    EXPECT_EQ(res.pron_fluency, 1.0f);
    ASSERT_TRUE(fluency.process_sentence(res, 0.0f, 0.9f, 90.0f));
    EXPECT_EQ(res.pron_fluency, 1.0f);
    // A negative coefficient reaches the floor.
    ASSERT_TRUE(fluency.process_word(res, -0.04f));
    EXPECT_EQ(res.pron_fluency, 0.3f);
}

TEST_F(Fluency, SentenceSilencePenaltyTable) {
    ASSERT_TRUE(fluency.read_model_str("aa 0.1 0.05\n"));
    struct gap_case {
        std::vector<int> begins;  // words of 100 ms of one phone "aa" each
        std::vector<int> tags;
        float expected;
    };
    // Each word lasts 100 ms (score 1), so the fluency is the penalty alone.
    const gap_case cases[] = {
        {{0, 100, 291}, {0, 0, 0}, 0.9f},            // 1091 - 1000 style gap of 91 > 90
        {{0, 100, 290}, {0, 0, 0}, 1.0f},            // a gap of exactly 90 is no silence
        {{500, 700, 900, 1100}, {0, 0, 0, 0}, 0.729f},  // three silences
        {{0, 300}, {0, 0}, 0.9f},                    // the first word ends at 100 > 0
        {{0, 300, 600}, {0, 2, 0}, 0.9f},            // a deleted word neither counts nor moves the end
        // A substituted or inserted word is not scored, but it was spoken: the pauses
        // before and after it are two silences, not the one from 100 to 600 ms.
        {{0, 300, 600}, {0, 3, 0}, 0.81f},
        {{0, 300, 600}, {0, 1, 0}, 0.81f},
        // ... and its end is where the next pause starts: 50 ms each side, no silence.
        {{0, 150, 300}, {0, 3, 0}, 1.0f},
    };
    for (const auto& c : cases) {
        YKASR_PronEvalRes res;
        for (size_t i = 0; i < c.begins.size(); ++i)
            res.words.push_back(word(c.tags[i], c.begins[i], c.begins[i] + 100,
                                     {ph("aa", c.begins[i], c.begins[i] + 100)}));
        ASSERT_TRUE(fluency.process_sentence(res, -0.04f, 0.9f, 90.0f));
        EXPECT_NEAR(res.pron_fluency, c.expected, 1e-5) << c.begins.back();
    }
    // A word that ended at 0 ms never starts a silence.
    YKASR_PronEvalRes at_zero;
    at_zero.words.push_back(word(0, 0, 0, {ph("aa", 0, 0)}));
    at_zero.words.push_back(word(0, 500, 600, {ph("aa", 500, 600)}));
    ASSERT_TRUE(fluency.process_sentence(at_zero, -0.04f, 0.9f, 90.0f));
    EXPECT_FLOAT_EQ(at_zero.pron_fluency, 1.0f);
}

TEST_F(Fluency, SentenceSkipsMarkerPhonesAndUnscorableWords) {
    ASSERT_TRUE(fluency.read_model_str("aa 0.1 0.05\n"));
    YKASR_PronEvalRes res;
    res.words.push_back(word(0, 0, 300, {ph("#a#", 0, 0), ph("aa", 0, 200)}));  // 0.92
    res.words.push_back(word(0, 300, 400, {ph("#b#", 300, 400)}));             // nothing scored
    ASSERT_TRUE(fluency.process_sentence(res, -0.04f, 0.9f, 90.0f));
    EXPECT_NEAR(res.words[0].pron_fluency, 0.92f, 1e-5);
    EXPECT_FLOAT_EQ(res.words[1].pron_fluency, -1.0f);
    EXPECT_NEAR(res.pron_fluency, 0.92f, 1e-5);

    YKASR_PronEvalRes none;
    none.words.push_back(word(2, 0, 100, {ph("aa", 0, 100)}));
    none.words.push_back(word(3, 100, 200, {ph("aa", 100, 200)}));
    ASSERT_TRUE(fluency.process_sentence(none, -0.04f, 0.9f, 90.0f));
    EXPECT_FLOAT_EQ(none.pron_fluency, -1.0f);
    ASSERT_TRUE(fluency.process_word(none, -0.04f));
    EXPECT_FLOAT_EQ(none.pron_fluency, -1.0f);
}

}  // namespace

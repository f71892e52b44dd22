/*
 * Checks on-demand composition of a reverse and a full grammar, where a word's weight is the full
 * grammar's score minus the reverse grammar's. The fixture parses the alphabet, writes it to a
 * directory of its own and loads both networks, and make() passes raw pointers to them to the
 * object under test. Tests take a composed state from start() and feed the next state of one
 * get_trans() call into the following one. Fixed grammars pin single numbers and the handling of a
 * mixed-in grammar, while seeded random grammars are compared with plain walkers over the same arc
 * lists.
 */
#include "recognizer/decoding/on_demand_wfst.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <limits>
#include <map>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>
#include <unistd.h>

#include "recognizer/decoding/alphabet.h"
#include "recognizer/decoding/dynamic_interpolation.h"
#include "recognizer/decoding/gram_wfst_network.h"
#include "tests/support/files.h"
#include "tests/support/gram_image.h"
#include "tests/support/mix_grammars.h"

namespace {

using DX_SR::GramWfstNetwork;
using DX_SR::OnDemandWfst;
using yk_test::gram_arc;

using namespace yk_test::mix_grammars;

// Reads a network from an in-memory image. The check is EXPECT because gtest's ASSERT macros need
// a void function, so a failed read is reported but the network is still returned.
std::unique_ptr<GramWfstNetwork> load(const std::string& image) {
    auto net = std::make_unique<GramWfstNetwork>();
    std::istringstream in(image);
    EXPECT_EQ(net->read_stream(in), 0);
    return net;
}

// Owns what the compositions only point to. The networks are members, so they outlive any
// OnDemandWfst local to a test body.
class OnDemandWfstTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::istringstream text(kAlphabet);
        text >> alphabet;
        // A fatal failure in SetUp makes gtest skip the test body, so no test runs on an alphabet
        // that did not verify.
        ASSERT_EQ(alphabet.verify(), 0);
        // The process id and the test name together keep tests that run in parallel from writing
        // to, or deleting, each other's files.
        dir = std::filesystem::temp_directory_path() /
              ("on_demand_" + std::to_string(getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir);
        alphabet_path = (dir / "adapt.alphabet").string();
        // The file holds the same text that was parsed above. Its byte sum is what a blob's
        // checksum has to match, so the tests can compute that sum from kAlphabet.
        yk_test::write_file(alphabet_path, kAlphabet);
        reverse = load(reverse_image());
        full = load(full_image());
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    // Builds a composition over the networks the fixture holds at this moment. A test that
    // replaces reverse or full has to do so before calling this, because the raw pointers are
    // taken here. With the defaults there is no offline mixed grammar and no state map.
    OnDemandWfst make(GramWfstNetwork* offline = nullptr, const std::unordered_map<int, int>* map = nullptr) {
        return OnDemandWfst(reverse.get(), full.get(), offline, map, kPhi, &alphabet, 1.0f, 0.0f);
    }
    // The mixed grammar wrapped with the byte sum of the alphabet text, so it installs only while
    // the file at alphabet_path still holds that text.
    std::string good_blob() const { return yk_test::blob(mixed_image(), yk_test::byte_sum(kAlphabet)); }

    DX_SR::Alphabet alphabet;
    std::filesystem::path dir;
    std::string alphabet_path;
    std::unique_ptr<GramWfstNetwork> reverse, full;
};

TEST_F(OnDemandWfstTest, CorrectionsWithBackOff) {
    OnDemandWfst od = make();
    const std::uint32_t s0 = od.start();
    EXPECT_EQ(s0, 0u);
    EXPECT_EQ(od.start(), 0u) << "a second start without reset gives the same id";
    OnDemandWfst::Transition t;
    ASSERT_EQ(od.get_trans(s0, kGo, &t), 1);
    // The full grammar scores "go" at -0.8 and the reverse grammar at -1.0, which leaves a
    // correction of 0.2.
    EXPECT_FLOAT_EQ(t.weight, -0.8f - -1.0f);
    EXPECT_EQ(t.label, kGo);
    const std::uint32_t s1 = t.next;
    EXPECT_EQ(s1, 1u);
    // "run" after "go": the reverse grammar backs off once (-0.5 - 2.0), the full grammar
    // twice (-0.4 - 0.2 - 1.6).
    ASSERT_EQ(od.get_trans(s1, kRun, &t), 1);
    // The sums are -0.5 - 2.0 = -2.5 and -0.4 - 0.2 - 1.6 = -2.2, so the correction is 0.3.
    EXPECT_NEAR(t.weight, -2.2f - -2.5f, 1e-6);
    const std::uint32_t s2 = t.next;
    ASSERT_EQ(od.get_trans(s1, kRan, &t), 1);
    EXPECT_NEAR(t.weight, -0.6f - -0.7f, 1e-6);
    EXPECT_EQ(t.next, s2) << "both reach the pair (2, 2)";
    EXPECT_EQ(od.get_trans(s1, kHi, &t), 0) << "the reverse grammar cannot reach hi";
    testing::internal::CaptureStderr();
    // No call has handed out state 99. The query is answered like an unreachable word, with 0 and
    // a log line, and does not abort.
    EXPECT_EQ(od.get_trans(99, kGo, &t), 0);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("src/OnDemandWfstImp:277:invalid composed state:99"),
              std::string::npos);
    ASSERT_EQ(od.get_trans(s1, kRun, &t), 1);
    const OnDemandWfst::Stats stats = od.stats();
    // The count takes in every call above: go, run, ran, the unreachable hi, the invalid state 99
    // and the second run. Only that second run was answered from the cache.
    EXPECT_EQ(stats.lookups, 6u);
    EXPECT_EQ(stats.cache_hits, 1u);
    od.reset();
    EXPECT_EQ(od.start(), 0u);
}

TEST_F(OnDemandWfstTest, InterpolationEnds) {
    GramWfstNetwork& g = *full;
    // Lambda is the share of the second score, b, so 0 returns a and 1 returns b. In between, both
    // scores are brought to probabilities through (x - o) / s, averaged, and taken back with * s +
    // o.
    const struct {
        float lambda, s, o, a, b, want;
    } cases[] = {
        {0.0f, 1.0f, 0.0f, -2.0f, -4.0f, -2.0f},
        {1.0f, 1.0f, 0.0f, -2.0f, -4.0f, -4.0f},
        {0.5f, 1.0f, 0.0f, -3.0f, -1.0f, kHiMix},
        // ln(0.75 e^-0.5 + 0.25 e^-1.5) * 2 - 1, worked out by hand.
        {0.25f, 2.0f, -1.0f, -2.0f, -4.0f, -2.3440221215f},
        // Far below float's range: -200 + ln(0.5 (1 + e^-10)) from the log-sum form.
        {0.5f, 1.0f, 0.0f, -200.0f, -210.0f, -200.6931017891f},
        // Probabilities near e^-102 are subnormal floats with a few bits left, which put
        // the plain form a tenth away; the last is ln(0.25 e^-102 + 0.75 e^-103).
        {0.0f, 1.0f, 0.0f, -102.0f, -1.0f, -102.0f},
        {0.5f, 1.0f, 0.0f, -102.0f, -102.0f, -102.0f},
        {0.75f, 1.0f, 0.0f, -102.0f, -103.0f, -102.6426259805f},
    };
    for (const auto& c : cases) {
        // The expected value depends on the two scores and the parameters alone, so the same
        // network can fill both grammar arguments.
        DX_SR::DynamicInterpolation di(&g, &g, &alphabet, c.lambda, 0.0f, c.s, c.o);
        EXPECT_NEAR(di.interp(c.a, c.b), c.want, 1e-4) << c.lambda << " " << c.a << " " << c.b;
    }
}

TEST_F(OnDemandWfstTest, OfflineWalksAndSubstitution) {
    auto mixed = load(mixed_image());
    std::unordered_map<int, int> map;
    testing::internal::CaptureStderr();
    {
        float lambda = 0.5f, kw = 0.0f, s = 1.0f, o = 0.0f;
        DX_SR::DynamicInterpolation di(mixed.get(), full.get(), &alphabet, lambda, kw, s, o);
        // The two walks write to different places. This one fills the state map and rewrites arcs
        // of the mixed grammar, while mix_wfst below rewrites arcs of the full grammar.
        EXPECT_EQ(di.get_id_map(map), 1);
        EXPECT_EQ(di.mix_wfst(), 1);
    }
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("src/DynamicInterpolation:166 mixed gram transes num is 0"), std::string::npos) << err;
    EXPECT_NE(err.find("src/DynamicInterpolation:243 mixed gram transes num is 0"), std::string::npos) << err;
    EXPECT_EQ(map, (std::unordered_map<int, int>{{1, 1}}));
    // id_map: only "run" (reached in the full grammar by backing off) changes in the mixed grammar.
    EXPECT_NEAR(mixed->transitions[2].weight, kRunMix, 1e-5);
    EXPECT_FLOAT_EQ(mixed->transitions[0].weight, -0.3f);
    EXPECT_FLOAT_EQ(mixed->transitions[3].weight, -0.2f);
    // mix_wfst: shared words near the start change in the full grammar.
    EXPECT_NEAR(full->transitions[0].weight, kGoMix, 1e-5);
    EXPECT_FLOAT_EQ(full->transitions[1].weight, -1.6f);
    EXPECT_NEAR(full->transitions[2].weight, kHiMix, 1e-5);
    EXPECT_NEAR(full->transitions[4].weight, kRanMix, 1e-5);
    EXPECT_FLOAT_EQ(full->transitions[3].weight, -0.4f) << "back-off arcs are left alone";

    OnDemandWfst od = make(mixed.get(), &map);
    OnDemandWfst::Transition t;
    ASSERT_EQ(od.get_trans(od.start(), kGo, &t), 1);
    // At the start state the score comes from the full grammar's arc, which mix_wfst has already
    // rewritten. Subtracting the reverse grammar's -1.0 gives the + 1.0.
    EXPECT_NEAR(t.weight, kGoMix + 1.0f, 1e-5);
    const std::uint32_t s1 = t.next;
    ASSERT_EQ(od.get_trans(s1, kRun, &t), 1);
    // The full grammar still reaches "run" only by backing off, at an unmixed -2.2. The expected
    // value can therefore only come from the mixed grammar's rewritten arc, found through the map.
    EXPECT_NEAR(t.weight, kRunMix + 2.5f, 1e-5) << "state 1 maps to the mixed grammar's state 1";
}

TEST_F(OnDemandWfstTest, BlobInstalledReplacedAndRemoved) {
    OnDemandWfst od = make();
    OnDemandWfst::Transition t;
    const std::uint32_t s0 = od.start();
    // This first lookup also puts the unmixed answer in the cache, which the install below has to
    // drop.
    ASSERT_EQ(od.get_trans(s0, kGo, &t), 1);
    EXPECT_NEAR(t.weight, 0.2f, 1e-6);

    testing::internal::CaptureStderr();
    ASSERT_EQ(od.add_mixed_net_buffer(good_blob(), 0.5f, alphabet_path), 0);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("src/DynamicInterpolation:27 mixed gram transes num is 0"), std::string::npos) << err;
    // The cache was cleared: the same question now gets the mixed score.
    ASSERT_EQ(od.get_trans(s0, kGo, &t), 1);
    EXPECT_NEAR(t.weight, kGoMix + 1.0f, 1e-5);
    const std::uint32_t s1 = t.next;
    ASSERT_EQ(od.get_trans(s1, kRun, &t), 1);
    EXPECT_NEAR(t.weight, kRunMix + 2.5f, 1e-5);
    ASSERT_EQ(od.get_trans(s1, kRan, &t), 1);
    EXPECT_NEAR(t.weight, kRanMix + 0.7f, 1e-5);
    ASSERT_EQ(od.get_trans(s0, kHi, &t), 0) << "the reverse grammar still rules out hi";

    // Replacing with lambda 0 (interp(a, b) = a) gives back the full grammar's scores.
    ASSERT_EQ(od.add_mixed_net_buffer(good_blob(), 0.0f, alphabet_path), 0);
    ASSERT_EQ(od.get_trans(s0, kGo, &t), 1);
    EXPECT_NEAR(t.weight, 0.2f, 1e-5);
    ASSERT_EQ(od.add_mixed_net_buffer(good_blob(), 1.0f, alphabet_path), 0);
    ASSERT_EQ(od.get_trans(s0, kGo, &t), 1);
    EXPECT_NEAR(t.weight, -0.3f + 1.0f, 1e-5) << "lambda 1 takes the mixed grammar's score";

    testing::internal::CaptureStderr();
    // An empty blob is the request to remove the installed grammar and counts as success. The
    // alphabet path still has to be given, since an empty one is refused even with an empty blob.
    ASSERT_EQ(od.add_mixed_net_buffer("", 0.5f, alphabet_path), 0);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("src/OnDemandWfstImp:164 delete online mixed wfst"),
              std::string::npos);
    ASSERT_EQ(od.get_trans(s0, kGo, &t), 1);
    EXPECT_NEAR(t.weight, 0.2f, 1e-6);
}

TEST_F(OnDemandWfstTest, BadBlobsKeepTheInstalledGrammar) {
    OnDemandWfst od = make();
    ASSERT_EQ(od.add_mixed_net_buffer(good_blob(), 0.5f, alphabet_path), 0);
    const std::uint32_t sum = yk_test::byte_sum(kAlphabet);
    const std::string body = mixed_image();
    std::string wrong_count = body;
    yk_test::put_u32(wrong_count, 20, 40);  // nStates 40: the body is far too short
    // Each row is refused for one reason, and a null message means that only the status is
    // checked. The row with both path and blob empty shows that the path is looked at first: were
    // the empty blob taken as a removal, the installed grammar would be gone and the score check
    // in the loop would fail.
    const struct {
        const char* what;
        std::string blob;
        std::string path;
        const char* message;
    } cases[] = {
        {"empty path", good_blob(), "", nullptr},
        {"empty path, empty blob", "", "", nullptr},
        {"missing alphabet", good_blob(), (dir / "none").string(), "179 Read alphabet file failed"},
        {"short", std::string(11, '\0'), alphabet_path, "shorter than its header"},
        {"magic", yk_test::blob(body, sum, 20180927u), alphabet_path, "200 magic number error"},
        {"checksum", yk_test::blob(body, sum + 1), alphabet_path, "205 summary not match"},
        {"length", yk_test::blob(body, sum, 20180926u, body.size() + 1), alphabet_path, "shorter than its header"},
        {"version 2", yk_test::blob(yk_test::gram_image({{{1, -0.3f, kGo}}, {}}, {{1, 0.0f}}, 1.0f, 0.0f, 2), sum),
         alphabet_path, "holds no valid network"},
        {"counts", yk_test::blob(wrong_count, sum), alphabet_path, "holds no valid network"},
        {"label", yk_test::blob(yk_test::gram_image({{{1, -0.3f, 16}}, {}}, {{1, 0.0f}}), sum), alphabet_path,
         "holds no valid network"},
    };
    for (const auto& c : cases) {
        testing::internal::CaptureStderr();
        EXPECT_EQ(od.add_mixed_net_buffer(c.blob, 0.5f, c.path), -1) << c.what;
        const std::string err = testing::internal::GetCapturedStderr();
        if (c.message != nullptr) {
            EXPECT_NE(err.find(c.message), std::string::npos) << c.what << ": " << err;
        }
        OnDemandWfst::Transition t;
        // Without the reset the query could be answered from transitions cached before the bad
        // blob, which would hide a lost or damaged grammar.
        od.reset();
        ASSERT_EQ(od.get_trans(od.start(), kGo, &t), 1);
        EXPECT_NEAR(t.weight, kGoMix + 1.0f, 1e-5) << c.what << ": the installed grammar stays";
    }
}

// The blob's checksum is compared with the alphabet file as it is now: a file replaced at
// the same path (a kit fixed or swapped in one process) gives its own sum, and a file
// that is gone can no longer be read.
TEST_F(OnDemandWfstTest, AlphabetFileReplacedAtTheSamePathIsSummedAgain) {
    const std::string body = mixed_image();
    const std::string old_text = kAlphabet;
    const std::string new_text = old_text + "\n";  // one byte more: a different sum
    ASSERT_NE(yk_test::byte_sum(old_text), yk_test::byte_sum(new_text));
    // The steps build on each other, since each one finds the file and the composition as the step
    // before left them. The third row pairs the new file with the old sum, and the fourth shows
    // that a refusal does not block a later good install.
    const struct {
        const char* what;
        const std::string* file;  // null: no file at the path
        std::uint32_t sum;
        int status;
        const char* message;
    } steps[] = {
        {"first file", &old_text, yk_test::byte_sum(old_text), 0, nullptr},
        {"replaced, its own sum", &new_text, yk_test::byte_sum(new_text), 0, nullptr},
        {"replaced, the old sum", &new_text, yk_test::byte_sum(old_text), -1, "205 summary not match"},
        {"back again", &old_text, yk_test::byte_sum(old_text), 0, nullptr},
        {"removed", nullptr, yk_test::byte_sum(old_text), -1, "179 Read alphabet file failed"},
    };
    // One composition serves all the steps, so a sum remembered from an earlier step would show up
    // as a wrong status in a later one.
    OnDemandWfst od = make();
    for (const auto& s : steps) {
        if (s.file != nullptr) {
            yk_test::write_file(alphabet_path, *s.file);
        } else {
            std::filesystem::remove(alphabet_path);
        }
        testing::internal::CaptureStderr();
        EXPECT_EQ(od.add_mixed_net_buffer(yk_test::blob(body, s.sum), 0.5f, alphabet_path), s.status) << s.what;
        const std::string err = testing::internal::GetCapturedStderr();
        if (s.message != nullptr) {
            EXPECT_NE(err.find(s.message), std::string::npos) << s.what << ": " << err;
        }
    }
}

TEST_F(OnDemandWfstTest, NanLambdaIsRefusedAndKeepsTheInstalledGrammar) {
    // A NaN weight would make every interpolated arc NaN and with it every score the
    // composition hands out.
    const std::string path = (dir / "mixed.gram").string();
    yk_test::write_file(path, mixed_image());
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Both ways of installing a grammar are tried, each on a fresh composition that already has a
    // good grammar in place.
    for (const bool from_path : {false, true}) {
        OnDemandWfst od = make();
        ASSERT_EQ(od.add_mixed_net_buffer(good_blob(), 0.5f, alphabet_path), 0);
        testing::internal::CaptureStderr();
        // The path form reads the bare grammar image. The buffer form takes the image wrapped in a
        // blob with a checksum, and so needs the alphabet file as well.
        const int status = from_path ? od.add_mixed_net_path(path, nan)
                                     : od.add_mixed_net_buffer(good_blob(), nan, alphabet_path);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(status, -1) << from_path;
        EXPECT_NE(err.find("mixing weight is not a number"), std::string::npos) << from_path << ": " << err;
        OnDemandWfst::Transition t;
        ASSERT_EQ(od.get_trans(od.start(), kGo, &t), 1);
        EXPECT_NEAR(t.weight, kGoMix + 1.0f, 1e-5) << from_path << ": the installed grammar stays";
        ASSERT_EQ(od.get_trans(t.next, kRun, &t), 1);
        EXPECT_NEAR(t.weight, kRunMix + 2.5f, 1e-5) << from_path;
    }
}

TEST_F(OnDemandWfstTest, GrammarFromPath) {
    OnDemandWfst od = make();
    const std::string path = (dir / "mixed.gram").string();
    yk_test::write_file(path, mixed_image());
    ASSERT_EQ(od.add_mixed_net_path(path, 0.5f), 0);
    OnDemandWfst::Transition t;
    ASSERT_EQ(od.get_trans(od.start(), kGo, &t), 1);
    EXPECT_NEAR(t.weight, kGoMix + 1.0f, 1e-5);
    testing::internal::CaptureStderr();
    EXPECT_EQ(od.add_mixed_net_path((dir / "missing.gram").string(), 0.5f), -1);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("error opening:"), std::string::npos);
    // Clears the cached answer for "go", so that the next score has to be worked out from the
    // grammar that is still installed.
    od.reset();
    ASSERT_EQ(od.get_trans(od.start(), kGo, &t), 1);
    EXPECT_NEAR(t.weight, kGoMix + 1.0f, 1e-5) << "an unopenable file keeps the installed grammar";
    // Here an empty path removes the grammar and returns 0, unlike the buffer form, which refuses
    // an empty alphabet path with -1.
    EXPECT_EQ(od.add_mixed_net_path("", 0.5f), 0);
    ASSERT_EQ(od.get_trans(od.start(), kGo, &t), 1);
    EXPECT_NEAR(t.weight, 0.2f, 1e-6);
}

TEST_F(OnDemandWfstTest, ContextBoost) {
    constexpr std::uint32_t kLvcsr = 11, kStart = 5, kEnd = 6;
    // Full grammar: 0 -LVCSR_0-> 1 -<s>-> 2 -<eps>-> 3; 3 -go-> 4; 4 has ran, hi, </s>.
    auto gram = load(yk_test::gram_image({{{1, -0.1f, kLvcsr}},
                                          {{2, -0.1f, kStart}},
                                          {{3, -0.1f, 0}},
                                          {{4, -1.0f, kGo}},
                                          {{5, -0.5f, kEnd}, {5, -1.0f, kRan}, {5, -2.0f, kHi}},
                                          {}},
                                         {{5, 0.0f}}, 1.0f, -0.5f));
    // Mixed grammar: sentences start with ran or hi.
    auto mixed = load(yk_test::gram_image(
        {{{1, -0.1f, kLvcsr}}, {{2, -0.1f, kStart}}, {{3, -1.0f, kRan}, {3, -1.0f, kHi}, {3, -1.0f, kPhi}}, {}},
        {{3, 0.0f}}, 1.0f, -0.5f));
    {
        float lambda = 0.5f, kw = 0.5f, s = 1.0f, o = -0.5f;
        DX_SR::DynamicInterpolation di(mixed.get(), gram.get(), &alphabet, lambda, kw, s, o);
        testing::internal::CaptureStderr();
        EXPECT_EQ(di.mix_gram_context(), 1);
        EXPECT_NE(testing::internal::GetCapturedStderr().find("gram wfst find transe in state: 3"), std::string::npos);
    }
    // (w - o) * (1 - 0.5) + o with o = -0.5.
    EXPECT_FLOAT_EQ(gram->transitions[4].weight, -0.5f) << "</s> is never boosted";
    // For ran, (-1.0 + 0.5) * 0.5 - 0.5 = -0.75. For hi, (-2.0 + 0.5) * 0.5 - 0.5 = -1.25.
    EXPECT_FLOAT_EQ(gram->transitions[5].weight, -0.75f);
    EXPECT_FLOAT_EQ(gram->transitions[6].weight, -1.25f);
    EXPECT_FLOAT_EQ(gram->transitions[3].weight, -1.0f) << "the context state itself is not boosted";

    // This grammar opens with <s> directly and has no arc labelled 11, so the walk finds no place
    // to begin and returns 0.
    auto no_lvcsr = load(yk_test::gram_image({{{1, -0.1f, kStart}}, {}}, {{1, 0.0f}}));
    float lambda = 0.5f, kw = 0.5f, s = 1.0f, o = -0.5f;
    DX_SR::DynamicInterpolation di(no_lvcsr.get(), gram.get(), &alphabet, lambda, kw, s, o);
    testing::internal::CaptureStderr();
    EXPECT_EQ(di.mix_gram_context(), 0);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("[ERROR] src/DynamicInterpolation:362 Can not find in "
                                                          "mixed wfst, label: 11"),
              std::string::npos);
}

// Random back-off grammars over the four words: along random word sequences, the
// corrections handed out add up to the full grammar's score minus the reverse grammar's,
// each worked out here by following word and back-off arcs on the arc lists themselves;
// a word either grammar cannot reach ends the sequence. Composed states and cached
// transitions are shared across sequences and rebuilt after a reset.
using Arcs = std::vector<std::vector<gram_arc>>;
constexpr std::uint32_t kWords[] = {kGo, kRun, kRan, kHi};

// 2 to 6 states; most states above 0 back off (label 0, sorting first) to a lower
// state, so chains end at 0; each word leaves a state with probability 1/2 (always
// from state 0 when all_at_start).
Arcs random_grammar(std::mt19937& rng, bool all_at_start) {
    const std::uint32_t n = 2 + static_cast<std::uint32_t>(rng() % 5);
    Arcs arcs(n);
    for (std::uint32_t s = 0; s < n; ++s) {
        if (s > 0 && rng() % 4 != 0) {
            // The target is drawn from 0 to s - 1, strictly below s. That rules out back-off
            // cycles, and the endless loop in follow() that would come with one.
            const auto to = static_cast<std::uint32_t>(rng() % s);
            arcs[s].push_back({to, -static_cast<float>(rng() % 8) / 8.0f, 0});
        }
        for (std::uint32_t w : kWords) {
            if ((s == 0 && all_at_start) || rng() % 2 == 0) {
                const auto to = static_cast<std::uint32_t>(rng() % n);
                // Weights are whole eighths, from 0 down to -3.875, which float holds exactly.
                // Differences found by the tests thus come from the composition and not from
                // rounding in the input.
                arcs[s].push_back({to, -static_cast<float>(rng() % 32) / 8.0f, w});
            }
        }
    }
    return arcs;
}

// (reached state, score) of a word after a state, or false.
bool follow(const Arcs& arcs, std::uint32_t& state, std::uint32_t w, double& score) {
    double acc = 0.0;
    for (;;) {
        const gram_arc* back_off = nullptr;
        for (const gram_arc& a : arcs[state]) {
            if (a.label == w) {
                state = a.to;
                score += acc + a.weight;
                return true;
            }
            if (a.label == 0) back_off = &a;
        }
        // Reached only after the whole arc list was scanned, so a word arc wins over the back-off
        // arc wherever it stands in the list.
        if (back_off == nullptr) return false;
        acc += back_off->weight;
        state = back_off->to;
    }
}

TEST_F(OnDemandWfstTest, RandomGrammarsComposeToTheScoreDifference) {
    const std::uint32_t* words = kWords;
    std::mt19937 rng(99);
    // The lambda hides the function of the same name, so the leading :: is needed to reach the
    // function from inside it.
    auto random_grammar = [&](bool all_at_start) { return ::random_grammar(rng, all_at_start); };
    for (int trial = 0; trial < 100; ++trial) {
        SCOPED_TRACE(trial);
        const Arcs rev = random_grammar(rng() % 2 == 0), gram = random_grammar(true);
        // The old networks are freed here. That is in order because the composition that pointed
        // to them is local to the loop body and ended with the previous trial.
        reverse = load(yk_test::gram_image(rev, {{0, 0.0f}}));
        full = load(yk_test::gram_image(gram, {{0, 0.0f}}));
        OnDemandWfst od = make();
        // The second round runs after a reset, so the ids must start at 0 again and the
        // corrections must still be right with nothing cached.
        for (int round = 0; round < 2; ++round) {
            const std::uint32_t start = od.start();
            EXPECT_EQ(start, 0u);
            for (int seq = 0; seq < 20; ++seq) {
                std::uint32_t composed = start, r = 0, g = 0;
                double r_score = 0.0, g_score = 0.0, sum = 0.0;
                for (int k = 0; k < 6; ++k) {
                    const std::uint32_t w = words[rng() % 4];
                    // follow() moves its state even when it fails, so the walk works on copies,
                    // which are taken over only once both grammars have accepted the word.
                    std::uint32_t r_next = r, g_next = g;
                    double r_new = r_score, g_new = g_score;
                    const bool reachable =
                        follow(rev, r_next, w, r_new) && follow(gram, g_next, w, g_new);
                    OnDemandWfst::Transition t;
                    ASSERT_EQ(od.get_trans(composed, w, &t), reachable ? 1 : 0) << "word " << w;
                    if (!reachable) break;
                    EXPECT_EQ(t.label, w);
                    sum += t.weight;
                    r = r_next, g = g_next, r_score = r_new, g_score = g_new;
                    composed = t.next;
                    // Each correction is one step of the full grammar minus one step of the
                    // reverse grammar, so their running sum must equal the difference of the two
                    // totals after every word.
                    EXPECT_NEAR(sum, g_score - r_score, 1e-4);
                }
            }
            od.reset();
        }
    }
}

// Random grammars whose states back off through a label-0 arc, a "#phi" arc (the last
// arc), both (label 0 goes first) or neither, against the composition spelled out here
// pair by pair: each correction is the full grammar's back-off score minus the reverse
// grammar's, and each new pair reached gets the next id, counted from 0 at every
// utterance, whatever the utterances before asked.
Arcs random_phi_grammar(std::mt19937& rng) {
    const std::uint32_t n = 2 + static_cast<std::uint32_t>(rng() % 5);
    Arcs arcs(n);
    for (std::uint32_t s = 0; s < n; ++s) {
        // The elements of a braced list are evaluated left to right, so the target is drawn before
        // the weight and a given seed yields the same grammars on every run.
        if (s > 0 && rng() % 2 == 0)
            arcs[s].push_back({static_cast<std::uint32_t>(rng() % s), -static_cast<float>(rng() % 8) / 8.0f, 0});
        for (std::uint32_t w : kWords)
            if (s == 0 || rng() % 2 == 0)
                arcs[s].push_back({static_cast<std::uint32_t>(rng() % n), -static_cast<float>(rng() % 32) / 8.0f, w});
        // Pushed last on purpose, because follow_phi looks for this arc only at the back of the
        // list, as it looks for label 0 only at the front.
        if (s > 0 && rng() % 2 == 0)
            arcs[s].push_back({static_cast<std::uint32_t>(rng() % s), -static_cast<float>(rng() % 8) / 8.0f, kPhi});
    }
    return arcs;
}

// Like follow(), but with two kinds of back-off arc. Both lead to a lower state and state 0 has
// all four words, so the walk ends, and it can fail only at a state above 0 that has neither kind.
bool follow_phi(const Arcs& arcs, std::uint32_t& state, std::uint32_t w, double& score) {
    double acc = 0.0;
    for (;;) {
        const std::vector<gram_arc>& out = arcs[state];
        for (const gram_arc& a : out) {
            if (a.label == w) {
                state = a.to;
                score += acc + a.weight;
                return true;
            }
        }
        // The label-0 arc is tested first, so in a state with both kinds the "#phi" arc is not
        // taken.
        if (!out.empty() && out.front().label == 0) {
            acc += out.front().weight;
            state = out.front().to;
        } else if (!out.empty() && out.back().label == kPhi) {
            acc += out.back().weight;
            state = out.back().to;
        } else {
            return false;
        }
    }
}

TEST_F(OnDemandWfstTest, PhiAndBackOffArcsAgainstAnExplicitComposition) {
    std::mt19937 rng(2024);
    int phi_steps = 0;
    for (int trial = 0; trial < 200; ++trial) {
        SCOPED_TRACE(trial);
        const Arcs rev = random_phi_grammar(rng), gram = random_phi_grammar(rng);
        reverse = load(yk_test::gram_image(rev, {{0, 0.0f}}));
        full = load(yk_test::gram_image(gram, {{0, 0.0f}}));
        OnDemandWfst od = make();
        for (int utterance = 0; utterance < 3; ++utterance) {
            od.reset();
            // The pair of start states is entered beforehand as id 0, so the first new pair that
            // is reached gets id 1.
            std::map<std::pair<std::uint32_t, std::uint32_t>, std::uint32_t> ids{{{0u, 0u}, 0u}};
            ASSERT_EQ(od.start(), 0u);
            for (int seq = 0; seq < 15; ++seq) {
                std::uint32_t composed = 0, r = 0, g = 0;
                for (int k = 0; k < 6; ++k) {
                    const std::uint32_t w = kWords[rng() % 4];
                    // The scores start from zero for every word, so each correction is checked by
                    // itself and errors cannot cancel out along a sequence.
                    double r_score = 0.0, g_score = 0.0;
                    std::uint32_t r_next = r, g_next = g;
                    const bool reachable = follow_phi(rev, r_next, w, r_score) && follow_phi(gram, g_next, w, g_score);
                    OnDemandWfst::Transition t;
                    ASSERT_EQ(od.get_trans(composed, w, &t), reachable ? 1 : 0) << "word " << w;
                    if (!reachable) break;
                    const auto pair = std::make_pair(r_next, g_next);
                    // The size is read before the insertion, so a new pair gets the next free
                    // number. For a known pair emplace changes nothing and returns the id stored
                    // earlier.
                    const auto id = ids.emplace(pair, static_cast<std::uint32_t>(ids.size())).first->second;
                    EXPECT_EQ(t.next, id) << "pair " << r_next << "," << g_next;
                    EXPECT_EQ(t.label, w);
                    ASSERT_NEAR(t.weight, g_score - r_score, 1e-5) << "word " << w << " after " << r << "," << g;
                    // Counts the words asked at a full-grammar state whose last arc is "#phi". It
                    // has to come before g moves on to the next state.
                    if (!gram[g].empty() && gram[g].back().label == kPhi) ++phi_steps;
                    r = r_next, g = g_next, composed = t.next;
                }
            }
        }
    }
    // Guards the test itself: if the generator stopped producing "#phi" arcs, the comparisons
    // above would still pass while covering much less.
    EXPECT_GT(phi_steps, 1000);
}

// interp against the formula worked in long double with a stable log-sum, over weights
// from near zero to far below float's exponential range.
TEST_F(OnDemandWfstTest, InterpolationAgainstALogSumReference) {
    GramWfstNetwork& g = *full;
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> weight(-400.0f, 0.0f), unit(0.0f, 1.0f);
    const float scales[] = {0.5f, 1.0f, 2.0f, 10.0f};
    const float penalties[] = {-2.0f, 0.0f, 1.0f};
    for (int i = 0; i < 20000; ++i) {
        // One case in ten has lambda exactly 0 and one in ten exactly 1, ends that a uniform draw
        // would hardly ever hit.
        const float lambda = i % 10 == 0 ? 0.0f : i % 10 == 1 ? 1.0f : unit(rng);
        const float s = scales[rng() % 4], o = penalties[rng() % 3];
        // Half the weights within [-4, 0], where the plain form is exact enough.
        const float a = weight(rng) * (rng() % 2 == 0 ? 1.0f : 0.01f);
        const float b = weight(rng) * (rng() % 2 == 0 ? 1.0f : 0.01f);
        DX_SR::DynamicInterpolation di(&g, &g, &alphabet, lambda, 0.0f, s, o);
        const long double la = (static_cast<long double>(a) - o) / s;
        const long double lb = (static_cast<long double>(b) - o) / s;
        long double want;
        // At either end the logarithm of one share would be minus infinity, so the reference takes
        // the other score as it stands.
        if (lambda == 0.0f) {
            want = a;
        } else if (lambda == 1.0f) {
            want = b;
        } else {
            const long double xa = la + std::log(1.0L - lambda);
            const long double xb = lb + std::log(static_cast<long double>(lambda));
            const long double hi = std::max(xa, xb), lo = std::min(xa, xb);
            // Factoring out the larger term leaves exp() with an argument of at most 0, so nothing
            // overflows and a vanishing smaller term does no harm. With a = -200, b = -210, lambda
            // 0.5, s = 1 and o = 0, the terms are -200.693 and -210.693, and the result is about
            // -200.6931.
            want = (hi + std::log1p(std::exp(lo - hi))) * s + o;
        }
        const float got = di.interp(a, b);
        // The allowance grows with the size of the score: about 0.0001 near zero and 0.0081 at
        // -400.
        const double tolerance = 2e-5 * std::fabs(static_cast<double>(want)) + 1e-4;
        ASSERT_NEAR(got, static_cast<double>(want), tolerance)
            << "lambda " << lambda << " s " << s << " o " << o << " a " << a << " b " << b;
    }
}

// Mixing in an adaptation grammar with lambda 0 leaves every score as it was: the
// interpolated weights are the full grammar's own, whether the word sits at the mapped
// state or is reached by backing off. The adaptation grammars are trees of up to four
// words, so that each of their states meets one grammar state in the walk (the walk
// rewrites a state's arcs for the grammar state it meets last).
TEST_F(OnDemandWfstTest, LambdaZeroMixingKeepsTheScoreDifference) {
    std::mt19937 rng(7);
    int compared = 0;
    for (int trial = 0; trial < 150; ++trial) {
        SCOPED_TRACE(trial);
        const Arcs rev = random_grammar(rng, rng() % 2 == 0), gram = random_grammar(rng, true);
        Arcs mixed(1);
        std::vector<int> depth{0};
        // The bound is read anew on each pass, so states appended in the body are visited later,
        // level by level. Depth 4 stops the growth, which limits the tree to 1 + 4 + 16 + 64 + 256
        // = 341 states.
        for (std::size_t s = 0; s < mixed.size(); ++s) {
            if (depth[s] == 4) continue;
            for (std::uint32_t w : kWords) {
                if (rng() % 2 == 0) continue;
                const float weight = -static_cast<float>(rng() % 32) / 8.0f;
                // The current size is the number of the child appended on the next line. mixed[s]
                // is indexed afresh for every word because that append may move the vector's
                // storage and would invalidate a kept reference.
                mixed[s].push_back({static_cast<std::uint32_t>(mixed.size()), weight, w});
                mixed.emplace_back();
                depth.push_back(depth[s] + 1);
            }
        }
        reverse = load(yk_test::gram_image(rev, {{0, 0.0f}}));
        full = load(yk_test::gram_image(gram, {{0, 0.0f}}));
        OnDemandWfst od = make();
        testing::internal::CaptureStderr();
        const int installed = od.add_mixed_net_buffer(
            yk_test::blob(yk_test::gram_image(mixed, {{0, 0.0f}}), yk_test::byte_sum(kAlphabet)), 0.0f, alphabet_path);
        testing::internal::GetCapturedStderr();
        // The tree can come out as a single state without arcs, when all four words are skipped at
        // the root, and that must install as well.
        ASSERT_EQ(installed, 0);
        for (int seq = 0; seq < 30; ++seq) {
            std::uint32_t composed = od.start(), r = 0, g = 0;
            double r_score = 0.0, g_score = 0.0, sum = 0.0;
            for (int k = 0; k < 6; ++k) {
                const std::uint32_t w = kWords[rng() % 4];
                // The states and totals are updated in place here. A failed follow() may leave
                // them half moved, but the break below ends the sequence before they are read
                // again.
                const bool reachable = follow(rev, r, w, r_score) && follow(gram, g, w, g_score);
                OnDemandWfst::Transition t;
                ASSERT_EQ(od.get_trans(composed, w, &t), reachable ? 1 : 0) << "word " << w;
                if (!reachable) break;
                sum += t.weight;
                composed = t.next;
                ASSERT_NEAR(sum, g_score - r_score, 1e-4) << "sequence " << seq << " word " << k;
                ++compared;
            }
        }
    }
    // Makes sure that enough words were really compared, since sequences end early at unreachable
    // words.
    EXPECT_GT(compared, 5000);
}

}  // namespace

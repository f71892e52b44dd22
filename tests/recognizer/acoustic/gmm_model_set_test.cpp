#include "recognizer/acoustic/gmm_model_set.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace DX_SR {
namespace {

constexpr float kLow = GmmModelSet::kLogZero;

// A 2-dimensional set: two GMMs (2 and 1 components), a 3-state and a 4-state matrix,
// one HMM on each.
void build_small_set(GmmModelSet& s) {
    s.set_vec_size(2);
    ASSERT_EQ(s.addMeanVec("m0", {0.0f, 1.0f}), 0);
    ASSERT_EQ(s.addMeanVec("m1", {2.0f, -1.0f}), 1);
    ASSERT_EQ(s.addVarVec("v0", {1.0f, 4.0f}), 0);
    ASSERT_EQ(s.addVarVec("v1", {0.5f, 2.0f}), 1);
    ASSERT_EQ(s.addMixture("x0", {0, 1}, {0, 1}), 0);
    ASSERT_EQ(s.addMixture("x1", {1}, {0}), 1);
    ASSERT_EQ(s.addGMM("g0", 0, {0.25f, 0.75f}), 0);
    ASSERT_EQ(s.addGMM("g1", 1, {1.0f}), 1);
    // 3 states: 0->1, 1->1, 1->2.
    ASSERT_EQ(s.addTransMatrix("t3", 3, {0, 1, 0, 0, 0.6f, 0.4f, 0, 0, 0}), 0);
    // 4 states with a tee: 0->1 (0.7), 0->3 (0.3), 1->1, 1->2, 2->2, 2->3.
    ASSERT_EQ(s.addTransMatrix("t4", 4, {0, 0.7f, 0, 0.3f, 0, 0.5f, 0.5f, 0, 0, 0, 0.9f, 0.1f, 0, 0, 0, 0}), 1);
    ASSERT_EQ(s.addHMM("a", {-1, 1, -1}, 0), 0);
    ASSERT_EQ(s.addHMM("b", {-1, 0, 1, -1}, 1), 1);
}

std::string to_bytes(const GmmModelSet& s) {
    std::ostringstream out;
    EXPECT_EQ(s.write_binary(out), 0);
    return out.str();
}

TEST(GmmModelSetTest, BuilderComputesDerivedValues) {
    GmmModelSet s;
    build_small_set(s);
    ASSERT_EQ(s.finish(), 0);
    const auto& v = s.varVecs()[0];
    EXPECT_FLOAT_EQ(v.minusHalfOverVars[1], -0.125f);
    // -0.5 (2 ln 2pi + ln 1 + ln 4)
    EXPECT_NEAR(v.sumLogVarPlusNObsLog2Pi, -0.5 * (2 * std::log(2 * M_PI) + std::log(4.0)), 1e-6);
    EXPECT_FLOAT_EQ(s.gmms()[0].logCompWeights[0], std::log(0.25f));
}

TEST(GmmModelSetTest, WriteReadRoundTrip) {
    GmmModelSet a;
    build_small_set(a);
    ASSERT_EQ(a.finish(), 0);
    const std::string bytes = to_bytes(a);
    GmmModelSet b;
    ASSERT_EQ(b.read_buffer(bytes.data(), bytes.size()), 0) << b.last_error();
    EXPECT_TRUE(b.loaded());
    EXPECT_EQ(b.vecSize(), 2);
    ASSERT_EQ(b.meanVecs().size(), 2u);
    EXPECT_EQ(b.meanVecs()[1].name, "m1");
    EXPECT_EQ(b.meanVecs()[1].means, a.meanVecs()[1].means);
    EXPECT_EQ(b.varVecs()[1].vars, a.varVecs()[1].vars);
    EXPECT_EQ(b.varVecs()[1].minusHalfOverVars, a.varVecs()[1].minusHalfOverVars);
    EXPECT_EQ(b.varVecs()[1].sumLogVarPlusNObsLog2Pi, a.varVecs()[1].sumLogVarPlusNObsLog2Pi);
    EXPECT_EQ(b.mixtures()[0].meanVecInds, a.mixtures()[0].meanVecInds);
    EXPECT_EQ(b.mixtures()[1].varVecInds, a.mixtures()[1].varVecInds);
    EXPECT_EQ(b.gmms()[0].compWeights, a.gmms()[0].compWeights);
    EXPECT_EQ(b.gmms()[0].logCompWeights, a.gmms()[0].logCompWeights);
    EXPECT_EQ(b.transMats()[1].sucs, a.transMats()[1].sucs);
    EXPECT_EQ(b.transMats()[1].logProbs, a.transMats()[1].logProbs);
    EXPECT_EQ(b.hmms()[1].gmmInds, a.hmms()[1].gmmInds);
    EXPECT_EQ(b.getHMM("b"), 1);
    // Writing what was read gives the same bytes.
    EXPECT_EQ(to_bytes(b), bytes);
}

TEST(GmmModelSetTest, TeeAndDenseMatrices) {
    GmmModelSet s;
    build_small_set(s);
    ASSERT_EQ(s.finish(), 0);
    EXPECT_EQ(s.hmms()[0].teeLogProb, kLow);
    EXPECT_FLOAT_EQ(s.hmms()[1].teeLogProb, std::log(0.3f));
    const auto& t = s.transMats()[0];
    EXPECT_FLOAT_EQ(t.trP[1][2], std::log(0.4f));
    EXPECT_EQ(t.trP[0][2], kLow);
    EXPECT_EQ(t.trP[2][0], kLow);  // state without successors: all log zero
    EXPECT_TRUE(t.sucs[2].empty());
    // Start-end pairs of the 3-state matrix: (0, 2) for state 1 and (1, 2) for state 2.
    EXPECT_EQ(t.startEnd[1], (std::pair<int16_t, int16_t>{0, 2}));
    EXPECT_EQ(t.startEnd[2], (std::pair<int16_t, int16_t>{1, 2}));
}

TEST(GmmModelSetTest, EmptySetStillReadsHybridByte) {
    GmmModelSet s;
    s.set_hybrid(true, {});
    const std::string bytes = to_bytes(s);
    EXPECT_EQ(bytes.size(), 4u + 7 * 4 + 1);
    GmmModelSet r;
    ASSERT_EQ(r.read_buffer(bytes.data(), bytes.size()), 0) << r.last_error();
    EXPECT_TRUE(r.hybridMode());
    EXPECT_TRUE(r.logPriors().empty());
    EXPECT_TRUE(r.hmms().empty());
    // Without the byte the file is short.
    EXPECT_EQ(r.read_buffer(bytes.data(), bytes.size() - 1), -1);
    EXPECT_NE(r.last_error().find("error reading hybridMode"), std::string::npos);
}

TEST(GmmModelSetTest, MissingFileFails) {
    GmmModelSet s;
    EXPECT_EQ(s.read_binary("/nonexistent/dir/model.jmbi"), -1);
    EXPECT_NE(s.last_error().find("error opening file"), std::string::npos);
}

void put_i32(std::string& b, size_t at, int32_t v) { std::memcpy(&b[at], &v, 4); }
void append_i32(std::string& b, int32_t v) { b.append(reinterpret_cast<const char*>(&v), 4); }

// A file of one unnamed transition matrix of `states` states without successors: 4 bytes
// per state on disk, states^2 floats once made dense.
std::string lone_matrix_file(int32_t states) {
    std::string b = "JMBI";
    for (int32_t v : {1, 0, 0, 0, 0, 1, 0}) append_i32(b, v);
    b += "JMTM";
    append_i32(b, 0);
    append_i32(b, states);
    for (int32_t s = 0; s < states; ++s) append_i32(b, 0);
    b += '\0';  // hybridMode
    return b;
}

TEST(GmmModelSetTest, DamagedFilesFailCleanly) {
    GmmModelSet good;
    build_small_set(good);
    ASSERT_EQ(good.finish(), 0);
    const std::string bytes = to_bytes(good);
    // Offsets of records in the small set (names "m0" etc. take 3 bytes).
    const size_t rec_head = 8 + 3;
    const size_t mean0 = 32;
    const size_t var0 = mean0 + 2 * (rec_head + 8);
    const size_t mix0 = var0 + 2 * (rec_head + 20);
    const size_t mix1 = mix0 + rec_head + 4 + 16;
    const size_t gmm0 = mix1 + rec_head + 4 + 8;
    const size_t gmm1 = gmm0 + rec_head + 8 + 16;
    const size_t tm0 = gmm1 + rec_head + 8 + 8;
    const size_t tm1 = tm0 + rec_head + 4 + 12 + 3 * 4 + 3 * 8;
    const size_t hmm0 = tm1 + rec_head + 4 + 16 + 6 * 4 + 6 * 8;
    const size_t hmm_head = 8 + 2;  // HMM names are one letter
    ASSERT_EQ(std::string(&bytes[mix0], 4), "JMMX");
    ASSERT_EQ(std::string(&bytes[gmm1], 4), "JMGM");
    ASSERT_EQ(std::string(&bytes[tm1], 4), "JMTM");
    ASSERT_EQ(std::string(&bytes[hmm0], 4), "JMHM");

    struct Case {
        const char* what;
        std::function<void(std::string&)> damage;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"bad file tag", [](std::string& b) { b[0] = 'X'; }, "readBinary - invalid ID = XMBI"},
        {"bad record tag", [&](std::string& b) { b[var0 + 3] = 'Q'; }, "readBinaryVarVec - invalid ID = JMVQ"},
        {"negative count", [](std::string& b) { put_i32(b, 8, -1); }, "negative nMeanVecs"},
        {"huge count", [](std::string& b) { put_i32(b, 28, 0x7fffffff); }, "exceeds the file size"},
        {"huge vecSize", [](std::string& b) { put_i32(b, 4, 0x7fffffff); }, "exceeds the file size"},
        {"huge name length", [&](std::string& b) { put_i32(b, mean0 + 4, 1 << 30); }, "error reading name"},
        {"negative nComps", [&](std::string& b) { put_i32(b, mix0 + rec_head, -5); }, "negative nComps"},
        {"mean index past array", [&](std::string& b) { put_i32(b, mix1 + rec_head + 4, 2); },
         "mean vector index out of range"},
        {"variance index negative", [&](std::string& b) { put_i32(b, mix1 + rec_head + 8, -1); },
         "variance vector index out of range"},
        {"GMM uses another mixture", [&](std::string& b) { put_i32(b, gmm1 + rec_head, 0); },
         "does not use the mixture of its own number"},
        {"successor >= state count", [&](std::string& b) { put_i32(b, tm0 + rec_head + 4 + 12, 3); },
         "successor state out of range"},
        {"successor count past states", [&](std::string& b) { put_i32(b, tm0 + rec_head + 4, 4); },
         "successor count out of range"},
        {"transition matrix index past array", [&](std::string& b) { put_i32(b, hmm0 + hmm_head + 4 + 12, 2); },
         "transition matrix index out of range"},
        {"GMM index past array", [&](std::string& b) { put_i32(b, hmm0 + hmm_head + 4 + 4, 2); },
         "GMM index out of range"},
        {"HMM states differ from its matrix", [&](std::string& b) { put_i32(b, hmm0 + hmm_head + 4 + 12, 1); },
         "differs from its transition matrix"},
        {"zero variance", [&](std::string& b) { put_i32(b, var0 + rec_head, 0); }, "variance not positive"},
        {"truncated in means", [&](std::string& b) { b.resize(mean0 + rec_head + 5); }, "exceeds the file size"},
        {"truncated in hmm", [&](std::string& b) { b.resize(b.size() - 3); }, "error reading"},
        {"truncated header", [](std::string& b) { b.resize(10); }, "error reading nMeanVecs"},
        {"empty file", [](std::string& b) { b.clear(); }, "error reading ID"},
        // 20 kB on disk would become 100 MB of dense matrix.
        {"huge state count", [](std::string& b) { b = lone_matrix_file(5000); }, "transition matrices too large"},
    };
    {
        const std::string small = lone_matrix_file(3);  // the same layout at a sane size loads
        GmmModelSet s;
        ASSERT_EQ(s.read_buffer(small.data(), small.size()), 0) << s.last_error();
    }
    for (const Case& c : cases) {
        std::string b = bytes;
        c.damage(b);
        GmmModelSet s;
        EXPECT_EQ(s.read_buffer(b.data(), b.size()), -1) << c.what;
        EXPECT_NE(s.last_error().find(c.message), std::string::npos) << c.what << ": " << s.last_error();
        EXPECT_FALSE(s.loaded()) << c.what;
        EXPECT_TRUE(s.hmms().empty()) << c.what;
    }
}

TEST(GmmModelSetTest, SecondTeeTransitionRejected) {
    // Hand-made file: a 3-state matrix whose entry state lists the exit state twice.
    GmmModelSet s;
    s.set_vec_size(1);
    s.addMeanVec("", {0.0f});
    s.addVarVec("", {1.0f});
    s.addMixture("", {0}, {0});
    s.addGMM("", 0, {1.0f});
    s.addTransMatrix("", 3, {0, 0.5f, 0.5f, 0, 0.5f, 0.5f, 0, 0, 0});
    s.addHMM("h", {-1, 0, -1}, 0);
    std::string b = to_bytes(s);
    const size_t tm = 32 + 12 + 20 + 20 + 24;  // header, then unnamed records
    ASSERT_EQ(std::string(&b[tm], 4), "JMTM");
    // Entry row successors {1, 2} become {2, 2}: not ascending, and a second tee.
    put_i32(b, tm + 8 + 4 + 12, 2);
    GmmModelSet r;
    EXPECT_EQ(r.read_buffer(b.data(), b.size()), -1);
    EXPECT_FALSE(r.last_error().empty());
}

TEST(GmmModelSetTest, HybridPriorsRoundTrip) {
    GmmModelSet s;
    build_small_set(s);
    s.set_hybrid(true, {-1.5f, -2.5f});
    ASSERT_EQ(s.finish(), 0);
    std::string b = to_bytes(s);
    GmmModelSet r;
    ASSERT_EQ(r.read_buffer(b.data(), b.size()), 0) << r.last_error();
    EXPECT_EQ(r.logPriors(), (std::vector<float>{-1.5f, -2.5f}));
    b.resize(b.size() - 2);
    EXPECT_EQ(r.read_buffer(b.data(), b.size()), -1);
    EXPECT_NE(r.last_error().find("error reading logPriors"), std::string::npos);
}

}  // namespace
}  // namespace DX_SR

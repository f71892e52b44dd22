/*
 * Builds Gaussian-mixture model sets in memory, writes them as JMBI bytes, reads them back and
 * compares values, derived numbers and error texts. Most tests start from one small set, call
 * finish() on it and serialise it; the damage tests then change or cut those bytes at computed
 * offsets. Files laid out by hand, one a fixture and others put together in the tests, check the
 * reader without relying on the writer. A set that fails to load must report the exact field or
 * rule at fault and stay empty.
 */
#include "recognizer/acoustic/gmm_model_set.h"

#include <gtest/gtest.h>

#include "../../support/files.h"

#include <cmath>
#include <filesystem>
#include <cstring>
#include <functional>
#include <limits>
#include <sstream>
#include <string>
#include <span>
#include <vector>

#include <unistd.h>

namespace DX_SR {
namespace {

// The set hands out its values as spans, which have no operator==; copies in vectors can be
// compared and printed by the test macros.
std::vector<float> values(std::span<const float> v) { return std::vector<float>(v.begin(), v.end()); }

// Marks a transition that does not exist, in the dense matrices and in an HMM's tee value.
constexpr float kLow = GmmModelSet::kLogZero;

// A 2-dimensional set: two GMMs (2 and 1 components), a 3-state and a 4-state matrix,
// one HMM on each.
void build_small_set(GmmModelSet& s) {
    // The vector size comes first and each later record refers to earlier ones by the index their
    // add call returned, so the order of the calls matters. finish() is left to the caller, which
    // lets a test add hybrid data before it.
    s.set_vec_size(2);
    ASSERT_EQ(s.addMeanVec("m0", {0.0f, 1.0f}), 0);
    ASSERT_EQ(s.addMeanVec("m1", {2.0f, -1.0f}), 1);
    ASSERT_EQ(s.addVarVec("v0", {1.0f, 4.0f}), 0);
    ASSERT_EQ(s.addVarVec("v1", {0.5f, 2.0f}), 1);
    ASSERT_EQ(s.addMixture("x0", {0, 1}, {0, 1}), 0);
    // Pairs mean 1 with variance 0, so a reader or writer that mixes up the two index lists is
    // noticed.
    ASSERT_EQ(s.addMixture("x1", {1}, {0}), 1);
    ASSERT_EQ(s.addGMM("g0", 0, {0.25f, 0.75f}), 0);
    ASSERT_EQ(s.addGMM("g1", 1, {1.0f}), 1);
    // 3 states: 0->1, 1->1, 1->2.
    ASSERT_EQ(s.addTransMatrix("t3", 3, {0, 1, 0, 0, 0.6f, 0.4f, 0, 0, 0}), 0);
    // 4 states with a tee: 0->1 (0.7), 0->3 (0.3), 1->1, 1->2, 2->2, 2->3.
    ASSERT_EQ(s.addTransMatrix("t4", 4, {0, 0.7f, 0, 0.3f, 0, 0.5f, 0.5f, 0, 0, 0, 0.9f, 0.1f, 0, 0, 0, 0}), 1);
    // One entry per state of the matrix named last; -1 marks the entry and exit states, which have
    // no GMM.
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
    // -0.5 / 4, the factor that the squared distance in dimension 1 is multiplied by.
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
    EXPECT_EQ(b.meanVecs()[1].name, std::string("m1\0", 3));  // the builder's text and its zero
    EXPECT_EQ(GmmModelSet::name_text(b.meanVecs()[1].name), "m1");
    EXPECT_EQ(values(b.meanVecs()[1].means), values(a.meanVecs()[1].means));
    EXPECT_EQ(values(b.varVecs()[1].vars), values(a.varVecs()[1].vars));
    // The derived values are stored in the file beside the variances, so they too must come back
    // bit for bit.
    EXPECT_EQ(values(b.varVecs()[1].minusHalfOverVars), values(a.varVecs()[1].minusHalfOverVars));
    EXPECT_EQ(b.varVecs()[1].sumLogVarPlusNObsLog2Pi, a.varVecs()[1].sumLogVarPlusNObsLog2Pi);
    EXPECT_EQ(b.mixtures()[0].meanVecInds, a.mixtures()[0].meanVecInds);
    EXPECT_EQ(b.mixtures()[1].varVecInds, a.mixtures()[1].varVecInds);
    EXPECT_EQ(b.gmms()[0].compWeights, a.gmms()[0].compWeights);
    EXPECT_EQ(b.gmms()[0].logCompWeights, a.gmms()[0].logCompWeights);
    EXPECT_EQ(b.transMats()[1].sucs, a.transMats()[1].sucs);
    EXPECT_EQ(b.transMats()[1].logProbs, a.transMats()[1].logProbs);
    EXPECT_EQ(b.hmms()[1].gmmInds, a.hmms()[1].gmmInds);
    // The lookup takes the name without the zero byte that the builder adds to it.
    EXPECT_EQ(b.getHMM("b"), 1);
    // Writing what was read gives the same bytes.
    EXPECT_EQ(to_bytes(b), bytes);
}

// Values live in shared blocks: they must stay put as blocks fill up, and a set moved
// from must not hand out room that the set it moved into still uses.
TEST(GmmModelSetTest, VectorValuesSurviveBlockChangesAndMoves) {
    constexpr int kVectors = 30000;  // 90,000 mean and 180,000 variance floats: several blocks
    // Each vector and dimension gets its own value, at most 119,998, which a float holds exactly.
    // A value read from the wrong place therefore shows up in an exact comparison.
    auto mean_of = [](int i, int d) { return static_cast<float>(i * 4 + d); };
    auto var_of = [](int i, int d) { return 0.5f + static_cast<float>((i + d) % 7); };
    GmmModelSet a;
    a.set_vec_size(3);
    for (int i = 0; i < kVectors; ++i) {
        // The same name is used for each vector; repeats are accepted and the returned index alone
        // tells them apart.
        ASSERT_EQ(a.addMeanVec("m", {mean_of(i, 0), mean_of(i, 1), mean_of(i, 2)}), i);
        ASSERT_EQ(a.addVarVec("v", {var_of(i, 0), var_of(i, 1), var_of(i, 2)}), i);
    }
    GmmModelSet b(std::move(a));
    ASSERT_EQ(b.meanVecs().size(), static_cast<size_t>(kVectors));
    // The step of 997 samples about thirty vectors spread over the whole range, and so over
    // several blocks.
    for (int i = 0; i < kVectors; i += 997) {
        for (int d = 0; d < 3; ++d) {
            EXPECT_EQ(b.meanVecs()[i].means[d], mean_of(i, d)) << i;
            EXPECT_EQ(b.varVecs()[i].vars[d], var_of(i, d)) << i;
            EXPECT_EQ(b.varVecs()[i].minusHalfOverVars[d], -0.5f / var_of(i, d)) << i;
        }
    }
    // Both sets add a vector after the move (the moved-from one is empty and usable);
    // neither may write over the other's.
    ASSERT_EQ(a.addMeanVec("a", {1.0f, 2.0f, 3.0f}), 0);
    ASSERT_EQ(b.addMeanVec("b", {7.0f, 8.0f, 9.0f}), kVectors);
    EXPECT_EQ(values(a.meanVecs()[0].means), (std::vector<float>{1.0f, 2.0f, 3.0f}));
    EXPECT_EQ(values(b.meanVecs()[kVectors].means), (std::vector<float>{7.0f, 8.0f, 9.0f}));
    // The last vector from before the move lies next to the newly added one and must not have been
    // overwritten.
    EXPECT_EQ(values(b.meanVecs()[kVectors - 1].means),
              (std::vector<float>{mean_of(kVectors - 1, 0), mean_of(kVectors - 1, 1), mean_of(kVectors - 1, 2)}));
}

TEST(GmmModelSetTest, TeeAndDenseMatrices) {
    GmmModelSet s;
    build_small_set(s);
    ASSERT_EQ(s.finish(), 0);
    // The 3-state matrix has no direct move from entry to exit, so its HMM has no tee; the other
    // has one with probability 0.3.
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

// Scoring divides by each variance: one whose inverse overflows a float (below about
// 2.9e-39) would score infinities and NaNs, and a set written with it would not read back.
TEST(GmmModelSetTest, VarianceWhoseInverseOverflowsIsRefused) {
    // The inverse of 2e-39 is 5e38, above the largest float of about 3.4e38, while -0.5 / 2e-39 =
    // -2.5e38 still fits. Testing the derived value alone would therefore let this variance
    // through.
    for (float var : {1e-40f, 2e-39f, 1e-45f}) {
        GmmModelSet s;
        s.set_vec_size(2);
        // Both streams are captured, and both captures must be fetched before the next round, as
        // googletest allows one capture per stream at a time.
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        EXPECT_EQ(s.addVarVec("v", {1.0f, var}), -1) << var;
        testing::internal::GetCapturedStdout();
        EXPECT_NE(testing::internal::GetCapturedStderr().find("GmmModelSet::addVarVec - variance not positive and finite"),
                  std::string::npos)
            << var;
        // The first dimension was valid, yet nothing of the refused vector may stay behind; the
        // next successful call must return index 0.
        EXPECT_TRUE(s.varVecs().empty());
        // The floor still raises such a value to a usable one.
        EXPECT_EQ(s.addVarVec("v", {1.0f, var}, 1e-3f), 0) << var;
    }
    // The smallest normal float has a finite inverse.
    GmmModelSet s;
    s.set_vec_size(1);
    // The smallest normal float is about 1.18e-38, so its inverse is about 8.5e37.
    EXPECT_EQ(s.addVarVec("v", {std::numeric_limits<float>::min()}), 0);
}

TEST(GmmModelSetTest, EmptySetStillReadsHybridByte) {
    GmmModelSet s;
    s.set_hybrid(true, {});
    const std::string bytes = to_bytes(s);
    // The tag, seven header integers and the hybrid byte: 4 + 28 + 1 = 33 bytes. With no GMMs and
    // no priors nothing follows the byte.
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
    EXPECT_EQ(s.last_error(), "IModelsFactory::_if_config::readBinary - error opening file: /nonexistent/dir/model.jmbi");
}

// Overwrites four bytes in place and leaves the length alone, so the offsets of later records stay
// valid. memcpy is used because record fields need not be aligned.
void put_i32(std::string& b, size_t at, int32_t v) { std::memcpy(&b[at], &v, 4); }
void append_i32(std::string& b, int32_t v) { b.append(reinterpret_cast<const char*>(&v), 4); }

// A file of one unnamed transition matrix of `states` states without successors: 4 bytes
// per state on disk, states^2 floats once made dense.
std::string lone_matrix_file(int32_t states) {
    std::string b = "JMBI";
    // The header order is vector size, then the counts of means, variances, mixtures, GMMs,
    // transition matrices and HMMs; just one matrix is declared.
    for (int32_t v : {1, 0, 0, 0, 0, 1, 0}) append_i32(b, v);
    b += "JMTM";
    append_i32(b, 0);
    append_i32(b, states);
    // A successor count of 0 for each state means that no successor or probability lists follow.
    // For 5000 states the file is 4 + 28 + 12 + 20,000 + 1 = 20,045 bytes.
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
    // The four-byte file tag and seven header integers.
    const size_t mean0 = 32;
    const size_t var0 = mean0 + 2 * (rec_head + 8);
    // A variance record holds two variances, their two derived factors and one sum: five floats,
    // 20 bytes.
    const size_t mix0 = var0 + 2 * (rec_head + 20);
    // The component count takes 4 bytes; two mean indices and two variance indices take 16.
    const size_t mix1 = mix0 + rec_head + 4 + 16;
    const size_t gmm0 = mix1 + rec_head + 4 + 8;
    // The mixture index and component count take 8 bytes, then two weights and their two
    // logarithms 16.
    const size_t gmm1 = gmm0 + rec_head + 8 + 16;
    const size_t tm0 = gmm1 + rec_head + 8 + 8;
    // The state count, three successor counts, three successors, then three probabilities and
    // their logarithms. This puts tm1 at 248 + 11 + 4 + 12 + 12 + 24 = 311.
    const size_t tm1 = tm0 + rec_head + 4 + 12 + 3 * 4 + 3 * 8;
    const size_t hmm0 = tm1 + rec_head + 4 + 16 + 6 * 4 + 6 * 8;
    const size_t hmm_head = 8 + 2;  // HMM names are one letter
    // If an offset has drifted, the test stops here instead of damaging the wrong field and
    // reporting a puzzling message.
    ASSERT_EQ(std::string(&bytes[mix0], 4), "JMMX");
    ASSERT_EQ(std::string(&bytes[gmm1], 4), "JMGM");
    ASSERT_EQ(std::string(&bytes[tm1], 4), "JMTM");
    ASSERT_EQ(std::string(&bytes[hmm0], 4), "JMHM");

    struct Case {
        // A label for failure output, a change applied to a copy of the good bytes, and the
        // expected error text without the common prefix P.
        const char* what;
        std::function<void(std::string&)> damage;
        const char* message;
    };
    const std::string P = "IModelsFactory::_if_config::";
    const std::vector<Case> cases = {
        {"bad file tag", [](std::string& b) { b[0] = 'X'; }, "readBinary - invalid ID = XMBI"},
        {"bad record tag", [&](std::string& b) { b[var0 + 3] = 'Q'; }, "readBinaryVarVec - invalid ID = JMVQ"},
        {"negative count", [](std::string& b) { put_i32(b, 8, -1); }, "readBinary - negative nMeanVecs"},
        // Far more HMMs declared than the file holds: the reader runs out of bytes
        // where the third HMM's tag should be (only the hybrid byte is left).
        {"huge count", [](std::string& b) { put_i32(b, 28, 0x7fffffff); }, "readBinaryHMM - error reading ID"},
        {"huge vecSize", [](std::string& b) { put_i32(b, 4, 0x7fffffff); }, "readBinaryMeanVec - error reading means"},
        {"huge name length", [&](std::string& b) { put_i32(b, mean0 + 4, 1 << 30); },
         "readBinaryMeanVec - error reading name"},
        {"negative nComps", [&](std::string& b) { put_i32(b, mix0 + rec_head, -5); },
         "readBinaryMixture - negative nComps in x0"},
        {"mean index past array", [&](std::string& b) { put_i32(b, mix1 + rec_head + 4, 2); },
         "mean vector index out of range in mixture x1"},
        {"variance index negative", [&](std::string& b) { put_i32(b, mix1 + rec_head + 8, -1); },
         "variance vector index out of range in mixture x1"},
        {"GMM uses another mixture", [&](std::string& b) { put_i32(b, gmm1 + rec_head, 0); },
         "GMM does not use the mixture of its own number: g1"},
        {"successor >= state count", [&](std::string& b) { put_i32(b, tm0 + rec_head + 4 + 12, 3); },
         "successor state out of range in transition matrix t3"},
        {"successors not ascending", [&](std::string& b) { put_i32(b, tm1 + rec_head + 4 + 16 + 12, 1); },  // row 1: 1, 1
         "successors not ascending in transition matrix t4"},
        {"successor count past states", [&](std::string& b) { put_i32(b, tm0 + rec_head + 4, 4); },
         "readBinaryTransMat - successor count out of range in t3"},
        {"transition matrix index past array", [&](std::string& b) { put_i32(b, hmm0 + hmm_head + 4 + 12, 2); },
         "transition matrix index out of range in HMM a"},
        {"GMM index past array", [&](std::string& b) { put_i32(b, hmm0 + hmm_head + 4 + 4, 2); },
         "GMM index out of range in HMM a"},
        {"HMM states differ from its matrix", [&](std::string& b) { put_i32(b, hmm0 + hmm_head + 4 + 12, 1); },
         "HMM state count differs from its transition matrix: a"},
        {"zero variance", [&](std::string& b) { put_i32(b, var0 + rec_head, 0); },
         "readBinaryVarVec - variance not positive and finite in v0"},
        // 2e-39 with its own finite -0.5 / variance; its inverse overflows to infinity.
        {"variance whose inverse overflows",
         [&](std::string& b) {
             const float var = 2e-39f, minus_half = -0.5f / var;
             std::memcpy(&b[var0 + rec_head], &var, 4);
             // The two variances of v0 take 8 bytes, so the factor for the first one follows at
             // offset 8 of the values.
             std::memcpy(&b[var0 + rec_head + 8], &minus_half, 4);
         },
         "readBinaryVarVec - variance not positive and finite in v0"},
        {"truncated header", [](std::string& b) { b.resize(10); }, "readBinary - error reading nMeanVecs"},
        {"empty file", [](std::string& b) { b.clear(); }, "readBinary - error reading ID"},
        // 20 kB on disk would become 100 MB of dense matrix.
        {"huge state count", [](std::string& b) { b = lone_matrix_file(5000); },
         "transition matrices too large: 25000000 entries"},
    };
    // A file cut inside each field of each record kind reports that field.
    struct Cut {
        // The number of leading bytes kept. Each one is chosen to fall inside or just before the
        // field that the message names.
        size_t at;
        const char* message;
    };
    const std::vector<Cut> cuts = {
        {4, "readBinary - error reading vecSize"},
        {30, "readBinary - error reading nHMMs"},
        {mean0 + 2, "readBinaryMeanVec - error reading ID"},
        {mean0 + 6, "readBinaryMeanVec - error reading name length"},
        {mean0 + 9, "readBinaryMeanVec - error reading name"},
        {mean0 + rec_head + 5, "readBinaryMeanVec - error reading means"},
        {var0 + rec_head + 10, "readBinaryVarVec - error reading vars+minusHalfOverVars"},
        {var0 + rec_head + 17, "readBinaryVarVec - error reading sumLogVarPlusNObsLog2Pi"},
        {mix0 + rec_head + 2, "readBinaryMixture - error reading nComps"},
        {mix0 + rec_head + 4 + 10, "readBinaryMixture - error reading meanVecInds+varVecInds"},
        {gmm0 + 1, "readBinaryGMM - error reading ID"},
        {gmm0 + rec_head + 2, "readBinaryGMM - error reading mixtureInd"},
        {gmm0 + rec_head + 6, "readBinaryGMM - error reading num components"},
        {gmm0 + rec_head + 8 + 10, "readBinaryGMM - error reading compWeights+nCompWeights"},
        {tm0 + rec_head + 2, "readBinaryTransMat - error reading nStates"},
        {tm0 + rec_head + 4 + 6, "readBinaryTransMat - error reading nSucs array"},
        {tm0 + rec_head + 4 + 12 + 5, "readBinaryTransMat - error reading sucs"},
        {tm0 + rec_head + 4 + 12 + 12 + 5, "readBinaryTransMat - error reading probs+logProbs"},
        {hmm0 + hmm_head + 2, "readBinaryHMM - error reading nStates"},
        {hmm0 + hmm_head + 4 + 5, "readBinaryHMM - error reading gmmInds"},
        {hmm0 + hmm_head + 4 + 12 + 2, "readBinaryHMM - error reading transMatrixInd"},
        {bytes.size() - 1, "readBinary - error reading hybridMode"},
    };
    for (const Cut& c : cuts) {
        GmmModelSet s;
        // The shorter length is passed with the same buffer; nothing is copied for a cut.
        EXPECT_EQ(s.read_buffer(bytes.data(), c.at), -1) << c.at;
        EXPECT_EQ(s.last_error(), P + c.message) << c.at;
        EXPECT_FALSE(s.loaded()) << c.at;
    }
    {
        const std::string small = lone_matrix_file(3);  // the same layout at a sane size loads
        GmmModelSet s;
        ASSERT_EQ(s.read_buffer(small.data(), small.size()), 0) << s.last_error();
    }
    for (const Case& c : cases) {
        // Each case damages its own copy, so no change carries over to the next.
        std::string b = bytes;
        c.damage(b);
        GmmModelSet s;
        EXPECT_EQ(s.read_buffer(b.data(), b.size()), -1) << c.what;
        EXPECT_EQ(s.last_error(), P + c.message) << c.what;
        EXPECT_FALSE(s.loaded()) << c.what;
        // HMMs come last in the file, so a set that kept records from a failed read would show it
        // here when the fault is found after them.
        EXPECT_TRUE(s.hmms().empty()) << c.what;
    }
}

// Little-endian fields appended one by one, for files laid out by hand.
struct Bytes {
    // Each method returns the object itself, so a record can be written as one chain in file
    // order. Integers and floats are copied as the machine holds them, which gives little-endian
    // fields on a little-endian machine.
    std::string b;
    // Takes exactly four characters; the literal's closing zero is not written.
    Bytes& tag(const char* t) {
        b.append(t, 4);
        return *this;
    }
    Bytes& i(std::initializer_list<int32_t> v) {
        for (int32_t x : v) b.append(reinterpret_cast<const char*>(&x), 4);
        return *this;
    }
    Bytes& f(std::initializer_list<float> v) {
        for (float x : v) b.append(reinterpret_cast<const char*>(&x), 4);
        return *this;
    }
    // Writes the length and then the bytes as given. No zero byte is added, so a caller that wants
    // one must include it in the string.
    Bytes& name(const std::string& n) {
        i({static_cast<int32_t>(n.size())});
        b += n;
        return *this;
    }
};

TEST(GmmModelSetTest, SecondTeeTransitionRejected) {
    // One unnamed Gaussian and a 3-state matrix whose entry row lists 1, 2, 2: from
    // position 1 on it reaches the exit state twice.
    const float l5 = std::log(0.5f), l25 = std::log(0.25f);
    Bytes f;
    // Vector size 1 and one record of each of the six kinds.
    f.tag("JMBI").i({1, 1, 1, 1, 1, 1, 1});
    f.tag("JMMN").name("").f({0.0f});
    // Variance 1, its factor -0.5 / 1, and -0.5 ln 2π for a single dimension.
    f.tag("JMVR").name("").f({1.0f, -0.5f, -0.9189385f});
    f.tag("JMMX").name("").i({1, 0, 0});
    f.tag("JMGM").name("").i({0, 1}).f({1.0f, 0.0f});
    // Three states with 3, 2 and 0 successors, then the lists run together: row 0 is 1, 2, 2 and
    // row 1 is 1, 2. The damaged-file test refuses a row 1, 1 as not ascending; here the message
    // about the tee has to come first.
    f.tag("JMTM").name("").i({3, 3, 2, 0}).i({1, 2, 2, 1, 2});
    f.f({0.5f, 0.25f, 0.25f, 0.5f, 0.5f}).f({l5, l25, l25, l5, l5});
    // Three states with GMMs -1, 0, -1, then matrix 0. The zero byte in the name must not appear
    // in the error text, which ends in plain "h".
    f.tag("JMHM").name(std::string("h\0", 2)).i({3, -1, 0, -1, 0});
    f.b += '\0';
    GmmModelSet r;
    EXPECT_EQ(r.read_buffer(f.b.data(), f.b.size()), -1);
    EXPECT_EQ(r.last_error(), "IModelsFactory::_if_config::addHMM more then one tee transition found in HMM:h");
    // With the row 1, 2 the same file loads, the tee being 0 -> 2.
    Bytes g;
    g.tag("JMBI").i({1, 1, 1, 1, 1, 1, 1});
    g.tag("JMMN").name("").f({0.0f});
    g.tag("JMVR").name("").f({1.0f, -0.5f, -0.9189385f});
    g.tag("JMMX").name("").i({1, 0, 0});
    g.tag("JMGM").name("").i({0, 1}).f({1.0f, 0.0f});
    g.tag("JMTM").name("").i({3, 2, 2, 0}).i({1, 2, 1, 2});
    g.f({0.5f, 0.5f, 0.5f, 0.5f}).f({l5, l5, l5, l5});
    g.tag("JMHM").name(std::string("h\0", 2)).i({3, -1, 0, -1, 0});
    g.b += '\0';
    // Reads into the object whose last read failed, so a failure must leave it fit for another
    // read.
    ASSERT_EQ(r.read_buffer(g.b.data(), g.b.size()), 0) << r.last_error();
    EXPECT_EQ(r.hmms()[0].teeLogProb, l5);
}

TEST(GmmModelSetTest, HandLaidFileReadsValueByValue) {
    const std::string path = std::string(YK_TEST_FIXTURES) + "/recognizer/tiny.jmbi";
    const std::string image = yk_test::read_file(path);
    // The size is checked before parsing, so a missing or regenerated fixture is reported as such
    // and not as a reader error.
    ASSERT_EQ(image.size(), 424u) << "fixture missing or changed: " << path << " (make_tiny_jmbi.py)";
    GmmModelSet s;
    ASSERT_EQ(s.read_binary(path), 0) << s.last_error();
    EXPECT_TRUE(s.loaded());
    EXPECT_EQ(s.vecSize(), 2);

    ASSERT_EQ(s.meanVecs().size(), 2u);
    EXPECT_EQ(s.meanVecs()[0].name, std::string("m0\0", 3));
    EXPECT_EQ(values(s.meanVecs()[0].means), (std::vector<float>{0.5f, -1.25f}));
    EXPECT_EQ(s.meanVecs()[1].name, "m1");  // no zero byte in the file: none added
    EXPECT_EQ(values(s.meanVecs()[1].means), (std::vector<float>{2.0f, 0.75f}));

    ASSERT_EQ(s.varVecs().size(), 2u);
    EXPECT_TRUE(s.varVecs()[0].name.empty());
    EXPECT_EQ(values(s.varVecs()[0].vars), (std::vector<float>{1.0f, 4.0f}));
    EXPECT_EQ(values(s.varVecs()[0].minusHalfOverVars), (std::vector<float>{-0.5f, -0.125f}));
    // The long constant is ln 2π. With variances 1 and 4 the sum of their logarithms is ln 4; for
    // the second vector, 0.25 and 2 give ln 0.5.
    EXPECT_FLOAT_EQ(s.varVecs()[0].sumLogVarPlusNObsLog2Pi, -0.5 * (2 * 1.8378770664093456 + std::log(4.0)));
    EXPECT_EQ(s.varVecs()[1].name, std::string("v1\0", 3));
    EXPECT_EQ(values(s.varVecs()[1].vars), (std::vector<float>{0.25f, 2.0f}));
    EXPECT_EQ(values(s.varVecs()[1].minusHalfOverVars), (std::vector<float>{-2.0f, -0.25f}));
    EXPECT_FLOAT_EQ(s.varVecs()[1].sumLogVarPlusNObsLog2Pi, -0.5 * (2 * 1.8378770664093456 + std::log(0.5)));

    ASSERT_EQ(s.mixtures().size(), 2u);
    EXPECT_EQ(s.mixtures()[0].name, std::string("x0\0ab", 5));  // bytes after the zero kept
    EXPECT_EQ(GmmModelSet::name_text(s.mixtures()[0].name), "x0");
    EXPECT_EQ(s.mixtures()[0].meanVecInds, (std::vector<int32_t>{0, 1}));
    EXPECT_EQ(s.mixtures()[0].varVecInds, (std::vector<int32_t>{0, 1}));
    EXPECT_EQ(s.mixtures()[1].meanVecInds, (std::vector<int32_t>{1}));
    // Variance 0 beside mean 1: a reader that filled both lists from the same field would fail
    // here.
    EXPECT_EQ(s.mixtures()[1].varVecInds, (std::vector<int32_t>{0}));

    ASSERT_EQ(s.gmms().size(), 2u);
    EXPECT_EQ(s.gmms()[0].mixtureInd, 0);
    EXPECT_EQ(s.gmms()[0].compWeights, (std::vector<float>{0.25f, 0.75f}));
    EXPECT_FLOAT_EQ(s.gmms()[0].logCompWeights[0], std::log(0.25));
    EXPECT_FLOAT_EQ(s.gmms()[0].logCompWeights[1], std::log(0.75));
    EXPECT_EQ(s.gmms()[1].mixtureInd, 1);
    EXPECT_EQ(s.gmms()[1].compWeights, (std::vector<float>{1.0f}));
    EXPECT_EQ(s.gmms()[1].logCompWeights, (std::vector<float>{0.0f}));

    ASSERT_EQ(s.transMats().size(), 1u);
    const auto& t = s.transMats()[0];
    EXPECT_EQ(GmmModelSet::name_text(t.name), "t4");
    EXPECT_EQ(t.nStates, 4);
    EXPECT_EQ(t.nSucs, (std::vector<int32_t>{2, 2, 2, 0}));
    // The file stores one run of six successors; the counts 2, 2, 2, 0 split it into rows, the
    // last of them empty.
    EXPECT_EQ(t.sucs, (std::vector<std::vector<int32_t>>{{1, 3}, {1, 2}, {2, 3}, {}}));
    EXPECT_EQ(t.probs, (std::vector<std::vector<float>>{{0.7f, 0.3f}, {0.5f, 0.5f}, {0.9f, 0.1f}, {}}));
    EXPECT_FLOAT_EQ(t.logProbs[2][1], std::log(0.1));
    // Dense rows: moves not listed hold the lowest float, the exit row has none.
    EXPECT_FLOAT_EQ(t.trP[0][1], std::log(0.7));
    EXPECT_FLOAT_EQ(t.trP[0][3], std::log(0.3));
    EXPECT_EQ(t.trP[0][2], kLow);
    EXPECT_FLOAT_EQ(t.trP[1][1], std::log(0.5));
    EXPECT_EQ(t.trP[2][1], kLow);
    // The exit state has no successors, yet its dense row exists and is filled, so it can be read
    // without a special case.
    for (int c = 0; c < 4; ++c) EXPECT_EQ(t.trP[3][c], kLow);
    // Start-end pairs, worked by hand: state 1 from 0 and 1: (0, 2); state 2 from 1
    // and 2: (1, 3); the exit state, searched from 1: from 2 only: (2, 3).
    EXPECT_EQ(t.startEnd[1], (std::pair<int16_t, int16_t>{0, 2}));
    EXPECT_EQ(t.startEnd[2], (std::pair<int16_t, int16_t>{1, 3}));
    EXPECT_EQ(t.startEnd[3], (std::pair<int16_t, int16_t>{2, 3}));

    ASSERT_EQ(s.hmms().size(), 2u);
    EXPECT_EQ(s.hmms()[0].name, std::string("a\0", 2));
    EXPECT_EQ(s.hmms()[0].gmmInds, (std::vector<int32_t>{-1, 0, 1, -1}));
    // The second HMM uses the same GMMs in reverse order and shares the matrix, which is why both
    // have the same tee value below.
    EXPECT_EQ(s.hmms()[1].gmmInds, (std::vector<int32_t>{-1, 1, 0, -1}));
    EXPECT_EQ(s.hmms()[0].transMatrixInd, 0);
    EXPECT_FLOAT_EQ(s.hmms()[0].teeLogProb, std::log(0.3));
    EXPECT_FLOAT_EQ(s.hmms()[1].teeLogProb, std::log(0.3));
    EXPECT_EQ(s.getHMM("a"), 0);
    EXPECT_EQ(s.getHMM(""), -1);  // the unnamed HMM is not found by name

    EXPECT_TRUE(s.hybridMode());
    EXPECT_EQ(s.logPriors(), (std::vector<float>{-1.5f, -2.5f}));

    // The writer gives back the very bytes, names included.
    EXPECT_EQ(to_bytes(s), image);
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
    // Takes half of the last prior away, so the hybrid byte and the first prior still read well.
    b.resize(b.size() - 2);
    EXPECT_EQ(r.read_buffer(b.data(), b.size()), -1);
    EXPECT_NE(r.last_error().find("error reading logPriors"), std::string::npos);
}

// A file is parsed as it is read, a block of 1 MiB at a time: a set of about 2 MiB
// reads from a file as from its bytes in memory, and a file cut anywhere, at the
// block edge and inside records that straddle it included, reports what the same
// bytes in memory report.
TEST(GmmModelSetTest, FileReadsAsItsBytesAcrossBlocks) {
    // A mean record with its name is about 170 bytes and a variance record about 330, so 4000 of
    // each come to roughly 2 MB; the mixtures and GMMs carry the file past the second block edge.
    constexpr int kDim = 39, kVectors = 4000;
    GmmModelSet a;
    a.set_vec_size(kDim);
    for (int v = 0; v < kVectors; ++v) {
        std::vector<float> means(kDim), vars(kDim);
        for (int d = 0; d < kDim; ++d) {
            means[d] = 0.25f * static_cast<float>(v - d);
            // Variances run from 0.5 to just under 1.5, well inside the accepted range, and vary
            // with vector and dimension so that shifted data is noticed.
            vars[d] = 0.5f + 0.001f * static_cast<float>((v * 7 + d) % 997);
        }
        ASSERT_EQ(a.addMeanVec("mean_" + std::to_string(v), means), v);
        ASSERT_EQ(a.addVarVec("var_" + std::to_string(v), vars), v);
    }
    for (int m = 0; m < kVectors; m += 2) {
        // The mean and variance lists are crossed on purpose. m goes up by two, so the returned
        // mixture number is m / 2, and the GMM added next must get that same number.
        const int x = a.addMixture("x" + std::to_string(m), {m, m + 1}, {m + 1, m});
        ASSERT_EQ(a.addGMM("g" + std::to_string(m), x, {0.4f, 0.6f}), x);
    }
    ASSERT_EQ(a.addTransMatrix("t3", 3, {0, 1, 0, 0, 0.6f, 0.4f, 0, 0, 0}), 0);
    ASSERT_EQ(a.addHMM("h", {-1, 5, -1}, 0), 0);
    ASSERT_EQ(a.finish(), 0);
    const std::string bytes = to_bytes(a);
    constexpr size_t kBlock = size_t{1} << 20;
    // These bounds keep the cuts below meaningful: both block edges must lie inside the file.
    ASSERT_GT(bytes.size(), 2 * kBlock);
    ASSERT_LT(bytes.size(), 3 * kBlock);

    // The process id in the name keeps test processes running at the same time from sharing a
    // file.
    const std::string path = (std::filesystem::temp_directory_path() /
                              ("gmm_blocks_" + std::to_string(::getpid()) + ".jmbi")).string();
    yk_test::write_file(path, bytes);
    GmmModelSet whole;
    ASSERT_EQ(whole.read_binary(path), 0) << whole.last_error();
    EXPECT_EQ(to_bytes(whole), bytes);  // every value and name as written
    ASSERT_EQ(whole.meanVecs().size(), static_cast<size_t>(kVectors));
    EXPECT_EQ(values(whole.varVecs()[3999].vars), values(a.varVecs()[3999].vars));
    EXPECT_EQ(values(whole.varVecs()[3999].minusHalfOverVars), values(a.varVecs()[3999].minusHalfOverVars));

    // Covers an empty file, a cut inside the header, cuts just before, at and after the first
    // block edge, cuts around the second one, and a file that lacks just its last byte.
    for (size_t cut : {size_t{0}, size_t{17}, kBlock - 1, kBlock, kBlock + 1, kBlock + 151, 2 * kBlock - 3,
                       2 * kBlock, bytes.size() - 1}) {
        yk_test::write_file(path, bytes.substr(0, cut));
        GmmModelSet from_file, from_memory;
        EXPECT_EQ(from_file.read_binary(path), -1) << cut;
        // The same prefix read from memory supplies the expected error, so no message has to be
        // worked out by hand for a cut that falls somewhere inside a record.
        EXPECT_EQ(from_memory.read_buffer(bytes.data(), cut), -1) << cut;
        EXPECT_EQ(from_file.last_error(), from_memory.last_error()) << cut;
        EXPECT_FALSE(from_file.loaded()) << cut;
        // Means read from earlier blocks must be dropped too when a later block turns out short.
        EXPECT_TRUE(from_file.meanVecs().empty()) << cut;
    }
    std::filesystem::remove(path);
}

}  // namespace
}  // namespace DX_SR

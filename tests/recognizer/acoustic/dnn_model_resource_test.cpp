/*
 * Checks reading, writing and validation of the DNN model file. FileBytes builds a tiny model as
 * raw bytes, and the tests read it back, patch single fields, cut it short or flip its bytes. A
 * damaged file must be refused with −1 and a message, or else yield a model whose sizes and
 * indices agree with one another. Since the tests find fields by byte offset, a change to
 * small_model also means changing those offsets.
 */
#include "recognizer/acoustic/dnn_model_resource.h"

#include <gtest/gtest.h>

#include <sstream>

namespace DX_SR::DNN {
namespace {

// The DNN model file laid out by hand, field by field.
struct FileBytes {
    std::string s;
    // Returns the object itself, so fields can be chained in file order.
    FileBytes& i32(int32_t v) {
        s.append(reinterpret_cast<const char*>(&v), 4);
        return *this;
    }
    // Takes rows first but writes columns first, as the file has them. The caller must pass rows ×
    // cols values, since the count is not checked here.
    FileBytes& mat(int32_t rows, int32_t cols, const std::vector<float>& v) {
        i32(cols).i32(rows);
        s.append(reinterpret_cast<const char*>(v.data()), v.size() * 4);
        return *this;
    }
    FileBytes& imat(int32_t rows, int32_t cols, const std::vector<int32_t>& v) {
        i32(cols).i32(rows);
        s.append(reinterpret_cast<const char*>(v.data()), v.size() * 4);
        return *this;
    }
};

// Two layers (4 → 3 sigmoid, 3 → 2 softmax), one 3×3 transition matrix, one HMM of
// 3 states scored by output 1, input size 2 with a window of 2.
FileBytes small_model(int32_t version = 1, bool chained = true) {
    FileBytes f;
    // The version and the layer count open the file; each layer is then a type, a weight matrix
    // and a one-row bias.
    f.i32(version).i32(2);
    f.i32(0).mat(3, 4, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}).mat(1, 3, {0.1f, 0.2f, 0.3f});
    if (chained) {
        f.i32(1).mat(2, 3, {1, 0, 1, 0, 1, 0}).mat(1, 2, {0.5f, -0.5f});
    } else {
        // This layer takes 4 inputs while layer 0 gives 3 outputs. Each matrix is well formed, so
        // only the check between layers can refuse it.
        f.i32(1).mat(2, 4, {1, 0, 1, 0, 1, 0, 1, 0}).mat(1, 2, {0.5f, -0.5f});
    }
    f.i32(1).mat(3, 3, {-1e30f, 0, -1e30f, -1e30f, -0.7f, -0.7f, -1e30f, -1e30f, -1e30f});
    f.mat(1, 2, {-0.7f, -0.9f});
    // The row reads as 3 states, output 1 for the middle state, and transition matrix 0. The first
    // and last states have no output.
    f.imat(1, 3, {3, 1, 0});
    // Input size 2 times window 2 gives the 4 inputs that layer 0 takes.
    f.i32(2).i32(2);
    return f;
}

TEST(DnnModelResourceTest, ReadsEveryField) {
    std::istringstream in(small_model().s);
    DnnModelResource m;
    testing::internal::CaptureStderr();
    ASSERT_EQ(m.read_istream(in), 0);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("state output is 2"), std::string::npos);
    EXPECT_EQ(m.component_count(), 2);
    EXPECT_EQ(m.components[0].type, 0);
    EXPECT_EQ(m.components[0].weights.row(2)[3], 12.0f);
    EXPECT_EQ(m.components[1].bias.row(0)[1], -0.5f);
    EXPECT_EQ(m.dnn_output_cnt(), 2);
    ASSERT_EQ(m.transition_count(), 1);
    EXPECT_EQ(m.transition_rows[0][1][2], -0.7f);
    EXPECT_EQ(m.state_output.row(0)[1], -0.9f);
    EXPECT_EQ(m.hmm_dnn_map.state_of_hmm(0, 1), 1);
    EXPECT_EQ(m.input_vec_size, 2);
    EXPECT_EQ(m.frame_window, 2);
    // Neither the scale nor the confidence flag is in the file, so a plain read leaves them at
    // these values.
    EXPECT_EQ(m.scale, 1.0f);
    EXPECT_EQ(m.calc_confidence, 0);

    // Written back, the file is byte for byte the one laid out above.
    std::ostringstream os;
    m.write_ostream(os);
    EXPECT_EQ(os.str(), small_model().s);
}

TEST(DnnModelResourceTest, DamagedFilesAreRefused) {
    const std::string good = small_model().s;
    // Overwrites four bytes in a copy of the good file, so each case carries one damaged field.
    auto patched = [&](size_t offset, int32_t v) {
        std::string s = good;
        std::memcpy(s.data() + offset, &v, 4);
        return s;
    };
    // Offsets of the fields in small_model().
    const size_t state_cols = good.size() - 8 - 20 - 16, map_entry = good.size() - 8 - 8;
    // The offsets above count back from the end: 8 bytes for the two sizes, 20 for the map (8 of
    // header, 12 of entries) and 16 for the state output (8 and 8). Offsets from the front start
    // with version, count, type and weight header, so layer 0's weights begin at byte 20.
    const struct {
        const char* name;
        std::string bytes;
        std::string message;
    } cases[] = {
        {"version 2", small_model(2).s, "Dnn model version not match!"},
        {"empty", "", "dnn model file is empty"},
        {"no layers", patched(4, 0), "bad layer count 0"},
        {"negative layers", patched(4, -3), "bad layer count -3"},
        {"layer does not chain", small_model(1, false).s, "layer 1 does not take the previous layer's outputs"},
        {"bias length", patched(4 + 4 + 4 + 8 + 48, 2), "layer 0 has a bad shape or type"},
        {"prior length", patched(state_cols, 3), "state output"},
        {"map output past the network", patched(map_entry, 7), "hmm map: hmm 0: output 7"},
        {"window times input size", patched(good.size() - 4, 3), "frame window x input size"},
        {"truncated", good.substr(0, good.size() - 2), "input size or frame window is missing"},
        // Values that are not finite: weight (1, 1) and bias 1 of layer 0, weight (1, 2) of layer 1.
        {"weight NaN", patched(20 + 4 * 5, 0x7fc00000), "layer 0 holds a value that is not finite"},
        {"bias infinite", patched(20 + 48 + 8 + 4, 0x7f800000), "layer 0 holds a value that is not finite"},
        {"weight minus infinity", patched(20 + 48 + 8 + 12 + 4 + 8 + 4 * 5, static_cast<int32_t>(0xff800000u)),
         "layer 1 holds a value that is not finite"},
        // A log prior of log zero would give its output an infinite score.
        {"log prior minus infinity", patched(state_cols + 8, static_cast<int32_t>(0xff800000u)),
         "state output holds a value that is not finite"},
        {"log prior NaN", patched(state_cols + 12, 0x7fc00000), "state output holds a value that is not finite"},
    };
    for (const auto& c : cases) {
        std::istringstream in(c.bytes);
        DnnModelResource m;
        testing::internal::CaptureStderr();
        EXPECT_EQ(m.read_istream(in), -1) << c.name;
        const std::string err = testing::internal::GetCapturedStderr();
        // Matching the message ensures the file was refused for the intended field and not for
        // some other reason.
        EXPECT_NE(err.find(c.message), std::string::npos) << c.name << ": " << err;
    }
}

// Every cut of the file and every damaged byte either fails with a reason or reads a
// model that the quantised scorer can use end to end.
TEST(DnnModelResourceTest, EveryPrefixAndDamagedByteIsHandled) {
    const std::string good = small_model().s;
    // Stops one byte short of the full file, so each prefix lacks something and must be refused.
    for (size_t cut = 0; cut < good.size(); ++cut) {
        std::istringstream in(good.substr(0, cut));
        DnnModelResource m;
        testing::internal::CaptureStderr();
        EXPECT_EQ(m.read_istream(in), -1) << "cut at " << cut;
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find("dnn_model_resource.cpp:"), std::string::npos) << "cut at " << cut;
    }
    for (size_t at = 0; at < good.size(); ++at) {
        // Flips the lowest bit, the highest bit or the whole byte. A low byte of 2 becomes 3, 130
        // or 253, which gives slightly wrong, large and, in top bytes, negative numbers.
        for (const unsigned char flip : {0x01u, 0x80u, 0xffu}) {
            std::string bad = good;
            bad[at] = static_cast<char>(static_cast<unsigned char>(bad[at]) ^ flip);
            std::istringstream in(bad);
            DnnModelResource m;
            testing::internal::CaptureStderr();
            const int rc = m.read_istream(in);
            // Ends the capture, which must happen before the next one begins. The text is not
            // checked because a flip may leave a readable model.
            testing::internal::GetCapturedStderr();
            ASSERT_TRUE(rc == 0 || rc == -1) << at;
            // A refusal is a valid outcome. A flip within a weight, though, often just gives
            // another finite number, and then the model has to hold together.
            if (rc != 0) continue;
            // What was accepted holds together: map entries point at outputs and at
            // transition matrices of the HMM's size, the first layer takes the window.
            ASSERT_EQ(m.components.front().weights.cols(), m.input_vec_size * m.frame_window) << at;
            for (const Component& layer : m.components) {
                ASSERT_TRUE(layer.type == 0 || layer.type == 1) << at;
                ASSERT_EQ(layer.bias.cols(), layer.weights.rows()) << at;
            }
            for (size_t i = 1; i < m.components.size(); ++i)
                ASSERT_EQ(m.components[i].weights.cols(), m.components[i - 1].weights.rows()) << at;
            for (int h = 0; h < m.hmm_dnn_map.hmm_cnt(); ++h) {
                const int n = m.hmm_dnn_map.state_cnt(h);
                ASSERT_GE(n, 2);
                ASSERT_LE(n, m.hmm_dnn_map.matrix().cols());
                // The first and last states are skipped because they score no output; with n = 3
                // only state 1 is checked.
                for (int st = 1; st + 1 < n; ++st) {
                    ASSERT_GE(m.hmm_dnn_map.state_of_hmm(h, st), 0);
                    ASSERT_LT(m.hmm_dnn_map.state_of_hmm(h, st), m.dnn_output_cnt());
                }
                const int t = m.hmm_dnn_map.trans_idx(h);
                ASSERT_GE(t, 0);
                ASSERT_LT(t, m.transition_count());
                ASSERT_EQ(m.transition_matrices[static_cast<size_t>(t)].rows(), n);
            }
            ASSERT_EQ(m.state_output.cols(), m.dnn_output_cnt());
        }
    }
}

}  // namespace
}  // namespace DX_SR::DNN

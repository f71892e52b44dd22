/*
 * Exercises the detector network's reader, writer and scorer on a small two-layer file built in
 * memory, so the expected scores follow from the constants below. A good file goes through
 * load_model and score, and the result is compared with a double-precision evaluation of the same
 * layers. The reader and writer are also driven directly on string streams, with files cut short
 * or patched at known byte offsets. Refusals are matched by their logged text as well as by the
 * return value, so rewording a message breaks these tests.
 */
#include "frontend/vad/yk_corvath_dnn.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "tests/frontend/vad/vad_test_kit.h"
#include "tests/support/log_capture.h"

using namespace yk_corvath_asr_acoustic::dnn;
using namespace yk_vad_test;

namespace {

// Layer 0: sigmoid, 3 outputs over 2 inputs; layer 1: log-softmax, 2 outputs over 3.
const std::vector<float> kW0 = {0.5f, -1.0f, 2.0f, 0.25f, -0.75f, 1.5f};
const std::vector<float> kB0 = {0.1f, -0.2f, 0.3f};
const std::vector<float> kW1 = {1.0f, -2.0f, 0.5f, -1.0f, 0.5f, 2.0f};
const std::vector<float> kB1 = {0.05f, -0.05f};

// Byte offsets of the file below: header 8, layer 0 [8, 64), layer 1 [64, 116),
// input_vec_size [116, 120), window [120, 124).
std::string two_layer_file(int32_t version = 1, int32_t count = 2) {
    std::string f;
    put_i32(f, version);
    put_i32(f, count);
    // A layer is its type, a weight matrix with one row per output, then the bias as a 1 x outputs
    // matrix. A matrix has an 8-byte header, columns before rows, and 4 bytes per value, so layer
    // 0 takes 4 + (8 + 24) + (8 + 12) = 56 bytes.
    put_i32(f, 0);
    put_matrix(f, 3, 2, kW0);
    put_matrix(f, 1, 3, kB0);
    put_i32(f, 1);
    put_matrix(f, 2, 3, kW1);
    put_matrix(f, 1, 2, kB1);
    put_i32(f, 2);  // input_vec_size
    put_i32(f, 5);  // window
    return f;
}

// The network evaluated in double, straight from the layer definitions.
std::vector<double> reference(const std::vector<float>& x) {
    std::vector<double> h(3);
    for (int r = 0; r < 3; ++r) {
        double s = kB0[r];
        // Weights are stored row by row: output 1 uses kW0[2] and kW0[3], that is 2.0 and 0.25.
        for (int c = 0; c < 2; ++c) s += static_cast<double>(kW0[r * 2 + c]) * x[c];
        h[r] = 1.0 / (1.0 + std::exp(-s));
    }
    std::vector<double> o(2);
    for (int r = 0; r < 2; ++r) {
        double s = kB1[r];
        for (int c = 0; c < 3; ++c) s += static_cast<double>(kW1[r * 3 + c]) * h[c];
        o[r] = s;
    }
    // Taking out the larger value keeps both exponents at or below 0, so exp cannot overflow, and
    // adding m back leaves the sum's logarithm unchanged. For the input {0, 0}, o is about
    // {-0.038, 0.799}, lse is 1.159 and the scores are near -1.197 and -0.360.
    const double m = std::max(o[0], o[1]);
    const double lse = m + std::log(std::exp(o[0] - m) + std::exp(o[1] - m));
    return {o[0] - lse, o[1] - lse};
}

TEST(DetectorNetwork, ScoresRowsLikeTheLayerDefinitions) {
    temp_dir dir;
    const std::string path = dir.write("net.bin", two_layer_file());
    yk_corvath_dnn net(1);
    ASSERT_TRUE(net.load_model(path.c_str()));
    EXPECT_EQ(net.input_size(), 2);
    EXPECT_EQ(net.output_size(), 2);
    const std::vector<std::vector<float>> rows = {{0.0f, 0.0f}, {1.0f, -1.0f}, {3.5f, 2.25f}};
    // The scorer takes one pointer per row, so rows has to stay alive and unmodified while ptrs is
    // in use.
    std::vector<const float*> ptrs;
    for (const auto& r : rows) ptrs.push_back(r.data());
    yk_corvath_dnn::dnn_score_t out;
    ASSERT_TRUE(net.score(ptrs.data(), ptrs.size(), 2, out));
    ASSERT_EQ(out.rows, 3u);
    ASSERT_EQ(out.cols, 2u);
    for (size_t r = 0; r < rows.size(); ++r) {
        const std::vector<double> ref = reference(rows[r]);
        // Rows are out.stride values apart, not out.cols, so the check still reads the right cells
        // if rows are padded.
        for (size_t c = 0; c < 2; ++c) EXPECT_NEAR(out.data[r * out.stride + c], ref[c], 1e-5) << r << "," << c;
    }
}

TEST(DetectorNetwork, ZeroRowsAndWrongWidths) {
    temp_dir dir;
    const std::string path = dir.write("net.bin", two_layer_file());
    yk_corvath_dnn net(1);
    ASSERT_TRUE(net.load_model(path.c_str()));
    yk_corvath_dnn::dnn_score_t out;
    // With a count of 0 the null row array is accepted, and the call succeeds with an empty result
    // instead of reporting an error.
    EXPECT_TRUE(net.score(nullptr, 0, 2, out));
    EXPECT_EQ(out.rows, 0u);
    EXPECT_EQ(out.data, nullptr);
    const float row[3] = {1, 2, 3};
    const float* ptr = row;
    log_capture log;
    EXPECT_FALSE(net.score(&ptr, 1, 3, out));
    EXPECT_EQ(out.rows, 0u);
    EXPECT_TRUE(log.contains(3, "score failed, input feature dim:3 != nn input dim:2")) << log.all();
    EXPECT_TRUE(log.contains(3, "dnn model score failed")) << log.all();
}

TEST(DetectorNetwork, WriterLaysOutTheSameBytes) {
    const std::string file = two_layer_file();
    std::istringstream in(file);
    DnnModelResource res;
    ASSERT_TRUE(res.read_istream(in));
    EXPECT_EQ(res.layer_count, 2);
    EXPECT_EQ(res.input_vec_size, 2);
    EXPECT_EQ(res.window_size, 5);
    std::ostringstream out;
    ASSERT_TRUE(res.write_ostream(out));
    // Comparing whole strings also pins what the field checks above cannot see, such as the order
    // of columns and rows in a matrix header.
    EXPECT_EQ(out.str(), file);
}

TEST(DetectorNetwork, TruncatedFilesFailWithTheirField) {
    const std::string file = two_layer_file();
    // The cuts below are offsets into this exact layout; if the format changes size, this stops
    // the test before they point at the wrong fields.
    ASSERT_EQ(file.size(), 124u);
    struct Case {
        size_t cut;
        const char* message;
    };
    const Case cases[] = {
        {0, "read_istream failed, read dnn version number failed"},
        {2, "read_istream failed, read dnn version number failed"},
        {4, "read_istream failed, read components cnt failed"},
        // Two layers cannot fit in no bytes: refused before reading any.
        {8, "read_istream failed, components cnt not valid: 2"},
        {66, "read_component failed , read component type failed"},
        {70, "read failed,read col number failed"},
        {74, "read failed,read row number failed"},
        {80, "read failed,read matrix data failed"},
        {112, "read failed,read matrix data failed"},
        {116, "read_istream failed, read input_vec_size failed"},
        {120, "read_istream failed, read window_size failed"},
    };
    for (const Case& c : cases) {
        std::istringstream in(file.substr(0, c.cut));
        DnnModelResource res;
        log_capture log;
        EXPECT_FALSE(res.read_istream(in)) << c.cut;
        EXPECT_TRUE(log.contains(3, c.message)) << c.cut << ":\n" << log.all();
        // Even a cut at 112, where layer 0 was complete and only the last bias was short, must
        // leave no layers behind.
        EXPECT_TRUE(res.layers.empty());
    }
}

TEST(DetectorNetwork, MalformedStructuresAreRefused) {
    const std::string good = two_layer_file();
    // A second layer taking 4 inputs after a layer of 3 outputs.
    std::string unchained;
    put_i32(unchained, 1);
    put_i32(unchained, 2);
    put_i32(unchained, 0);
    put_matrix(unchained, 3, 2, kW0);
    put_matrix(unchained, 1, 3, kB0);
    put_i32(unchained, 1);
    // The 2 x 4 weights and the 2-value bias agree with each other, so the only rule broken is
    // that a layer's inputs must equal the previous layer's outputs.
    put_matrix(unchained, 2, 4, std::vector<float>(8, 0.5f));
    put_matrix(unchained, 1, 2, kB1);
    put_i32(unchained, 2);
    put_i32(unchained, 5);
    struct Case {
        std::string name;
        std::string bytes;
        const char* message;
    };
    // Offset 16 is the row count of layer 0's weights and offset 44 the column count of its bias.
    // 0xfffffffd reads as -3 in a signed field. The row count 0x7fffffff would need about 17 GB of
    // values where 104 bytes are left.
    const std::vector<Case> cases = {
        {"version 2", two_layer_file(2), "read_istream failed, read dnn version number is not valid"},
        {"no layers", two_layer_file(1, 0), "read_istream failed, components cnt not valid: 0"},
        {"negative count", two_layer_file(1, -1), "read_istream failed, components cnt not valid: -1"},
        {"huge count", two_layer_file(1, 0x7fffffff), "read_istream failed, components cnt not valid: 2147483647"},
        {"negative rows", yk_test::patched_u32(good, 16, 0xfffffffdu), "read failed,matrix size not valid: cols 2 rows -3"},
        {"rows beyond the file", yk_test::patched_u32(good, 16, 0x7fffffffu), "read failed,read matrix data failed"},
        {"cols without rows", yk_test::patched_u32(good, 16, 0u), "read failed,matrix size not valid: cols 2 rows 0"},
        // Bias of layer 0 said to hold 2 values for 3 outputs (its extra float shifts the rest).
        {"short bias", yk_test::patched_u32(good, 44, 2u), "read_component failed, bias 1 x 2 does not fit 3 outputs"},
        {"unchained", unchained, "read_istream failed, layer 1 input dim 4 != layer 0 output dim 3"},
    };
    for (const Case& c : cases) {
        std::istringstream in(c.bytes);
        DnnModelResource res;
        log_capture log;
        EXPECT_FALSE(res.read_istream(in)) << c.name;
        EXPECT_TRUE(log.contains(3, c.message)) << c.name << ":\n" << log.all();
    }
}

// One network goes through each failure in turn and must stay unloaded throughout. The log is
// captured once for the whole test, so each check looks for a message that differs from the
// earlier ones.
TEST(DetectorNetwork, LoadFailuresAreLogged) {
    log_capture log;
    yk_corvath_dnn net(1);
    EXPECT_EQ(net.input_size(), -1);
    EXPECT_TRUE(log.contains(3, "not init dnn model, input_size call failed"));
    EXPECT_FALSE(net.load_model(nullptr));
    EXPECT_TRUE(log.contains(3, "load_model failed, input model path is null"));
    EXPECT_FALSE(net.load_model("/nonexistent/vad.net"));
    EXPECT_TRUE(log.contains(3, "error, can not open: /nonexistent/vad.net "));
    temp_dir dir;
    EXPECT_FALSE(net.load_model(dir.write("bad.net", two_layer_file(3)).c_str()));
    EXPECT_TRUE(log.contains(3, "load dnn model failed"));
    const float row[2] = {0, 0};
    const float* ptr = row;
    yk_corvath_dnn::dnn_score_t out;
    // The row has the right width of 2, so the refusal can only come from the missing model: a
    // failed load must not leave a network that can be scored.
    EXPECT_FALSE(net.score(&ptr, 1, 2, out));
    EXPECT_TRUE(log.contains(3, "not init dnn model, score call failed"));
}

}  // namespace

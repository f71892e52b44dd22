/*
 * Checks the vector, matrix and quantising kernels against references worked out in plain loops or
 * by hand. Where a kernel is tested on both paths, PathScope forces one at a time and the same
 * inputs go through each. Integer results must equal the reference, wrapping and pair saturation
 * included; the float dot product and sigmoid must also give the same bits on both paths. Kernels
 * work in blocks, so inputs are zero-padded past n, and guard values behind the outputs show how
 * far a kernel writes.
 */
#include "recognizer/acoustic/dnn_kernels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace DX_SR::DNN;

// The order matters where results are kept per path: index 0 is the scalar result and index 1 the
// SSE one.
constexpr KernelPath kPaths[] = {KernelPath::Scalar, KernelPath::Sse};

// Runs the kernels on one path for the scope, then back to the best one.
struct PathScope {
    // The returned path is compared with the requested one, so a request that was not honoured is
    // reported. EXPECT is used because the ASSERT macros return from the function and cannot stand
    // in a constructor.
    explicit PathScope(KernelPath p) { EXPECT_EQ(force_kernel_path(p), p) << "this processor lacks SSSE3/SSE4.1"; }
    // Sets Sse whatever was active before, so an inner scope would end an outer Scalar scope
    // early. Keep one scope per block.
    ~PathScope() { force_kernel_path(KernelPath::Sse); }
};

// Gives the float's bit pattern, so comparisons tell 0 from −0 and allow no rounding difference.
// memcpy avoids reading a float through an integer pointer.
uint32_t bits(float v) {
    uint32_t b;
    std::memcpy(&b, &v, 4);
    return b;
}

// Both vectors must hold n rounded up to a multiple of 16, since the reference sums the padding
// too. The result starts at −1, so a kernel that adds to it or leaves it alone is caught.
int32_t byte_product(const std::vector<int8_t>& w, const std::vector<uint8_t>& x, int n, KernelPath p) {
    PathScope scope(p);
    int32_t out = -1;
    vector_product(w.data(), x.data(), out, n);
    return out;
}

// The pairwise-saturated sum worked out directly, in 64 bits.
int64_t byte_reference(const std::vector<int8_t>& w, const std::vector<uint8_t>& x, int n) {
    int64_t sum = 0;
    // Rounds up to whole 16-byte blocks: n = 17 gives 32. The padding is zero in the callers, so
    // it adds nothing, but it must exist.
    const int end = (n + 15) / 16 * 16;
    for (int i = 0; i < end; i += 2) {
        const int64_t pair = int64_t{x[i]} * w[i] + int64_t{x[i + 1]} * w[i + 1];
        // The clamp applies to each pair, not to the total. One product cannot reach it, as 255 ×
        // −128 = −32640, but two can: 2 × 255 × 127 = 64770 becomes 32767.
        sum += std::clamp<int64_t>(pair, -32768, 32767);
    }
    return sum;
}

TEST(DnnKernels, BytePairsSaturateBeforeTheyAreSummed) {
    struct Case {
        std::vector<uint8_t> x;
        std::vector<int8_t> w;
        int32_t want;
    };
    // The second case stays in range: 200 × 100 − 100 × 50 = 15000. The fourth puts its two
    // extreme products in different pairs, so neither is clamped and the sum is −255.
    std::vector<Case> cases = {
        {std::vector<uint8_t>(16, 255), std::vector<int8_t>(16, 127), 262136},  // 8 × 32767, not 518160
        {{200, 100}, {100, -50}, 15000},
        {std::vector<uint8_t>(16, 255), std::vector<int8_t>(16, -128), -262144},  // 8 × −32768
        {{255, 0, 0, 255}, {127, 0, 0, -128}, 32385 - 32640},
    };
    for (const Case& c : cases) {
        // Short cases are widened to one block of zeros, while the kernel is still told the short
        // length.
        std::vector<uint8_t> x(16, 0);
        std::vector<int8_t> w(16, 0);
        std::copy(c.x.begin(), c.x.end(), x.begin());
        std::copy(c.w.begin(), c.w.end(), w.begin());
        for (KernelPath p : kPaths) EXPECT_EQ(byte_product(w, x, static_cast<int>(c.x.size()), p), c.want);
    }
}

TEST(DnnKernels, IntegerProductsAgreeOnEveryPathAtAwkwardLengths) {
    std::mt19937 rng(11);
    std::uniform_int_distribution<int> byte(0, 255);
    // The full 32-bit range makes the products and sums overflow, which is what the wrapped
    // reference below is for.
    std::uniform_int_distribution<int32_t> word(std::numeric_limits<int32_t>::min(),
                                                std::numeric_limits<int32_t>::max());
    for (int n : {1, 3, 5, 15, 16, 17, 31, 33, 100, 257}) {
        const int padded = (n + 15) / 16 * 16;
        std::vector<uint8_t> x(padded, 0);
        std::vector<int8_t> w(padded, 0);
        // Mostly extreme bytes, so many pairs saturate.
        for (int i = 0; i < n; ++i) {
            x[i] = static_cast<uint8_t>(i % 3 == 0 ? 255 : byte(rng));
            w[i] = static_cast<int8_t>(i % 5 == 0 ? -128 : byte(rng) - 128);
        }
        const int64_t want = byte_reference(w, x, n);
        // The kernel returns 32 bits, so the 64-bit reference must fit. The longest row, 257
        // padded to 272, has 136 pairs of at most 32768 in size, about 4.5 million.
        ASSERT_EQ(static_cast<int64_t>(static_cast<int32_t>(want)), want);
        for (KernelPath p : kPaths) EXPECT_EQ(byte_product(w, x, n, p), want) << n;

        std::vector<int32_t> a(padded, 0), b(padded, 0);
        for (int i = 0; i < n; ++i) {
            a[i] = word(rng);
            b[i] = word(rng);
        }
        // Unsigned arithmetic wraps modulo 2^32, where signed overflow would be undefined. The low
        // 32 bits are the same for signed and unsigned products, so this is a valid reference for
        // the signed kernel.
        uint32_t wrapped = 0;
        for (int i = 0; i < n; ++i) wrapped += static_cast<uint32_t>(a[i]) * static_cast<uint32_t>(b[i]);
        std::vector<int32_t> sums(padded, 0), plus(padded + 4, 0x5A5A5A5A);
        for (KernelPath p : kPaths) {
            PathScope scope(p);
            int32_t got = 0;
            vector_product(a.data(), b.data(), got, n);
            EXPECT_EQ(static_cast<uint32_t>(got), wrapped) << n;
            vector_plus(a.data(), b.data(), plus.data(), n);
            for (int i = 0; i < n; ++i)
                EXPECT_EQ(static_cast<uint32_t>(plus[i]), static_cast<uint32_t>(a[i]) + static_cast<uint32_t>(b[i]));
        }
    }
}

TEST(DnnKernels, FloatKernelsGiveTheSameBitsOnEveryPath) {
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> v(-30.0f, 30.0f);
    for (int n : {1, 2, 7, 8, 13, 64, 101}) {
        const int padded = (n + 3) / 4 * 4;
        std::vector<float> a(padded, 0.0f), b(padded, 0.0f);
        std::vector<int32_t> ints(padded, 0);
        for (int i = 0; i < n; ++i) {
            a[i] = v(rng);
            b[i] = v(rng);
            // Values reach ±120000, which the scale of 1/1000 below turns into ±120. That covers
            // both the curve and its flat ends.
            ints[i] = static_cast<int32_t>(v(rng) * 4000.0f);
        }
        double exact = 0.0;
        for (int i = 0; i < n; ++i) exact += double{a[i]} * b[i];
        float dot[2];
        std::vector<float> sig[2];
        std::vector<uint8_t> sig8[2];
        for (int p = 0; p < 2; ++p) {
            PathScope scope(kPaths[p]);
            vector_product(a.data(), b.data(), dot[p], n);
            sig[p].assign(padded, 0.0f);
            apply_sigmoid(a.data(), sig[p].data(), n);
            sig8[p].assign(padded, 0);
            apply_sigmoid_int2uchar(ints.data(), sig8[p].data(), n, 1.0f / 1000.0f);
        }
        // Float addition is not associative, so equal bits require both paths to add the products
        // in the same order.
        EXPECT_EQ(bits(dot[0]), bits(dot[1])) << n;
        // The tolerance grows with the sum and keeps a floor for sums near zero: 1e-4 at 0, about
        // 0.1 at 1000.
        EXPECT_NEAR(dot[0], exact, 1e-4 * (1.0 + std::fabs(exact)));
        for (int i = 0; i < n; ++i) {
            EXPECT_EQ(bits(sig[0][i]), bits(sig[1][i]));
            EXPECT_NEAR(sig[0][i], 1.0 / (1.0 + std::exp(-double{a[i]})), 1e-6);
            EXPECT_EQ(sig8[0][i], sig8[1][i]);
            const double s = 255.0 / (1.0 + std::exp(-ints[i] / 1000.0));
            // Rounding to a byte may move the value by up to 0.5; the extra 1e-3 leaves room for
            // the sigmoid's own error.
            EXPECT_NEAR(sig8[0][i], s, 0.5 + 1e-3);
        }
    }
}

// Every length through two 16-byte blocks plus a remainder, each starting off the 16-byte
// grid (row pointers handed in by callers, such as feature frames, need not be aligned):
// both paths against plain references, and nothing written past the next multiple of 4.
TEST(DnnKernels, EveryLengthAndMisalignedStartMatchesPlainReferences) {
    std::mt19937 rng(29);
    std::uniform_real_distribution<float> real(-20.0f, 20.0f);
    std::uniform_int_distribution<int> byte(0, 255);
    // No real result can equal this: the sums lie within ±40 and the sigmoids between 0 and 1.
    const float kGuard = -777.0f;
    for (int n = 1; n <= 67; ++n) {
        const int pad4 = (n + 3) / 4 * 4;
        const int pad16 = (n + 15) / 16 * 16;
        for (int off = 1; off <= 3; ++off) {
            // Element off of a 16-byte aligned block is never 16-byte aligned.
            alignas(16) float a_store[80 + 4] = {}, b_store[80 + 4] = {};
            // The longest row is 67 padded to 80; started at element 3 it ends at 83, inside these
            // 84 elements. Raising the loop limits means raising these sizes.
            alignas(16) int32_t ia_store[80 + 4] = {}, ib_store[80 + 4] = {};
            float* a = a_store + off;
            float* b = b_store + off;
            int32_t* ia = ia_store + off;
            int32_t* ib = ib_store + off;
            for (int i = 0; i < n; ++i) {
                a[i] = real(rng);
                b[i] = real(rng);
                ia[i] = static_cast<int32_t>(rng());
                ib[i] = static_cast<int32_t>(rng());
            }
            double exact = 0.0;
            uint32_t wrapped = 0;
            for (int i = 0; i < n; ++i) {
                exact += double{a[i]} * b[i];
                wrapped += static_cast<uint32_t>(ia[i]) * static_cast<uint32_t>(ib[i]);
            }
            // The documented lane order, so both paths must give these very bits.
            float lane[4] = {0.0f, 0.0f, 0.0f, 0.0f};
            // Product i goes to lane i mod 4, so with n = 5 lane 0 holds products 0 and 4. The
            // zero padding fills the last group without changing a lane's value.
            for (int i = 0; i < pad4; ++i) lane[i % 4] = lane[i % 4] + a[i] * b[i];
            const float lane_dot = (lane[0] + lane[1]) + (lane[2] + lane[3]);

            // Room for the worst case, byte offset 15 plus 80 padded bytes, which is 95 of the 96.
            alignas(16) uint8_t x_store[96] = {}, w_store[96] = {};
            uint8_t* x = x_store + off * 5;  // byte offsets 5, 10, 15
            int8_t* w = reinterpret_cast<int8_t*>(w_store + off * 5);
            // Zero-padded copies for byte_reference, kept apart from the misaligned rows the
            // kernel reads.
            std::vector<int8_t> wv(pad16, 0);
            std::vector<uint8_t> xv(pad16, 0);
            for (int i = 0; i < n; ++i) {
                xv[i] = x[i] = static_cast<uint8_t>(i % 4 == 0 ? 255 : byte(rng));
                // Places large weights against the 255 inputs. At i = 0 the product is −32640, so
                // a neighbouring product below −128 already saturates that pair.
                wv[i] = w[i] = static_cast<int8_t>(i % 3 == 0 ? (i % 2 ? 127 : -128) : byte(rng) - 128);
            }
            const int64_t byte_want = byte_reference(wv, xv, n);

            for (KernelPath p : kPaths) {
                PathScope scope(p);
                const std::string where = "n " + std::to_string(n) + " offset " + std::to_string(off) +
                                          " path " + std::to_string(static_cast<int>(p));
                float dot = 0.0f;
                vector_product(a, b, dot, n);
                EXPECT_EQ(bits(dot), bits(lane_dot)) << where;
                // Inputs stay within ±20, so a product is at most 400 in size. The bound allows an
                // error of 1e-5 of that per term, about 0.27 at n = 67.
                EXPECT_NEAR(dot, exact, 1e-5 * (n + 1) * 400.0) << where;
                int32_t idot = 0;
                vector_product(ia, ib, idot, n);
                EXPECT_EQ(static_cast<uint32_t>(idot), wrapped) << where;
                int32_t bdot = 0;
                vector_product(w, x, bdot, n);
                EXPECT_EQ(bdot, byte_want) << where;

                alignas(16) float out_store[80 + 8];
                std::fill(std::begin(out_store), std::end(out_store), kGuard);
                float* out = out_store + off;
                vector_plus(a, b, out, n);
                // Runs to pad4, not n: the sum also fills the last group of four, where the
                // padding gives 0 + 0.
                for (int i = 0; i < pad4; ++i) EXPECT_EQ(out[i], a[i] + b[i]) << where << " i " << i;
                EXPECT_EQ(out[pad4], kGuard) << where;

                // Fresh guards, so that sums left from the call above cannot pass for sigmoid
                // output.
                std::fill(std::begin(out_store), std::end(out_store), kGuard);
                apply_sigmoid(a, out, n);
                for (int i = 0; i < n; ++i)
                    EXPECT_NEAR(out[i], 1.0 / (1.0 + std::exp(-double{a[i]})), 1e-6) << where << " i " << i;
                EXPECT_EQ(out[pad4], kGuard) << where;

                alignas(16) uint8_t u_store[96];
                std::fill(std::begin(u_store), std::end(u_store), 0xA5);
                uint8_t* u = u_store + off;
                // The scale brings the full int32 range down to about ±21.5, where the sigmoid
                // runs from nearly 0 to nearly 1.
                apply_sigmoid_int2uchar(ia, u, n, 1.0f / 1e8f);
                for (int i = 0; i < n; ++i) {
                    // The integer goes through float first because values above 2^24 may not fit a
                    // float exactly. The reference then starts from the same rounded number as a
                    // kernel that converts to float.
                    const double s = 255.0 / (1.0 + std::exp(-double{static_cast<float>(ia[i])} / 1e8));
                    EXPECT_NEAR(u[i], s, 0.5 + 1e-3) << where << " i " << i;
                }
                EXPECT_EQ(u[pad4], 0xA5) << where;
            }
        }
    }
}

TEST(DnnKernels, SigmoidToBytesRoundsHalvesUp) {
    alignas(16) int32_t in[4] = {0, 1000000, -1000000, 0};
    uint8_t out[16] = {};
    for (KernelPath p : kPaths) {
        PathScope scope(p);
        // At an input of 0 the value is 255 × 0.5 = 127.5, a true half. For ±1000000 the
        // exponential does not fit a float, yet the outputs must still reach 255 and 0. Three
        // elements are asked for, and both arrays have room for a group of four.
        apply_sigmoid_int2uchar(in, out, 3, 1.0f);
        EXPECT_EQ(out[0], 128);  // 127.5 rounded away from zero
        EXPECT_EQ(out[1], 255);
        EXPECT_EQ(out[2], 0);
    }
}

// Separates kernels that stop exactly at n from those that round n up to a group of four. Callers
// must size their outputs accordingly.
TEST(DnnKernels, ElementwiseKernelsTouchTheStatedCounts) {
    const float a[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    const float b[8] = {1, 1, 1, 1, 1, 1, 1, 1};
    const int requested[5] = {1, 0, 2, 1, 0};
    float out[8];
    std::fill(out, out + 8, -9.0f);
    // Subtraction stops at n: element 4 is 5 − 1 = 4 and element 5 keeps its fill value.
    vector_minus(a, b, out, 5);
    EXPECT_EQ(out[4], 4.0f);
    EXPECT_EQ(out[5], -9.0f);
    std::fill(out, out + 8, -9.0f);
    // Entries with a zero request become 0 instead of keeping −9, and a request of 2 counts like
    // 1. Element 5 lies past n and is untouched.
    apply_scale(a, 0.5f, out, 5, requested);
    EXPECT_EQ(std::vector<float>(out, out + 6), (std::vector<float>{0.5f, 0.0f, 1.5f, 2.0f, 0.0f, -9.0f}));
    std::fill(out, out + 8, -9.0f);
    // With n = 5 the sum writes eight elements, so an output of only five floats would be overrun.
    vector_plus(a, b, out, 5);
    EXPECT_EQ(std::vector<float>(out, out + 8), (std::vector<float>{2, 3, 4, 5, 6, 7, 8, 9}));
}

TEST(DnnKernels, LogSoftmaxShiftsFromTheSmallestNormalFloat) {
    // ln(1 + e^−1) = 0.3132617, worked out by hand.
    float v[2] = {-1.0f, -2.0f};
    // Input and output are the same array, so the kernel has to work in place.
    apply_log_softmax(v, v, 2);
    EXPECT_NEAR(v[0], -0.3132617f, 1e-6f);
    EXPECT_NEAR(v[1], -1.3132617f, 1e-6f);
    // The shift is the smallest normal float, so the result is the unshifted formula's.
    const float m = 1.17549435e-38f;
    // m is far below the rounding step of a float near 1, so −1 − m is −1 again and the shift
    // leaves the result unchanged.
    const float s = std::exp(-1.0f - m) + std::exp(-2.0f - m);
    EXPECT_EQ(bits(v[0]), bits((-1.0f - m) - std::log(s)));
}

TEST(DnnKernels, LogSoftmaxOfVeryLowRowsStaysFinite) {
    // e^−200 is 0 in float, so a plain sum of exponentials would be 0 and its logarithm minus
    // infinity. The answer depends only on the difference of 1 between the entries, as in the test
    // above.
    float v[2] = {-200.0f, -201.0f};
    apply_log_softmax(v, v, 2);
    EXPECT_NEAR(v[0], -0.3132617f, 1e-5f);
    EXPECT_NEAR(v[1], -1.3132617f, 1e-5f);
    // Scaled, the entries are −300, 0.007 and −301. If the middle one were counted, out[0] would
    // be near −300; it is not requested, so it must be left out and its output kept at 42.
    const int32_t in[3] = {-300000, 7, -301000};
    const int req[3] = {1, 0, 3};
    float out[3] = {0.0f, 42.0f, 0.0f};
    apply_log_softmax_int2float(in, out, 3, 1.0f / 1000.0f, req);
    EXPECT_NEAR(out[0], -0.3132617f, 1e-5f);
    EXPECT_EQ(out[1], 42.0f);
    EXPECT_NEAR(out[2], -1.3132617f, 1e-5f);
}

TEST(DnnKernels, RequestedLogSoftmaxNormalisesOverRequestedEntriesOnly) {
    // The two requested entries are equal, so each has probability one half. The 5 and 9 would
    // dominate the sum if they were counted, and they must come back unchanged.
    float v[4] = {0.0f, 5.0f, 0.0f, 9.0f};
    const int req[4] = {1, 0, 2, 0};
    apply_log_softmax(v, v, 4, req);
    EXPECT_NEAR(v[0], -std::log(2.0f), 1e-6f);
    EXPECT_NEAR(v[2], -std::log(2.0f), 1e-6f);
    EXPECT_EQ(v[1], 5.0f);
    EXPECT_EQ(v[3], 9.0f);
    // Without a request array the sum covers all three entries.
    const int32_t in[3] = {1000, 2000, 3000};
    float out[3];
    apply_log_softmax_int2float(in, out, 3, 0.001f);
    const double l = std::log(std::exp(1.0) + std::exp(2.0) + std::exp(3.0));
    EXPECT_NEAR(out[0], 1.0 - l, 1e-6);
    EXPECT_NEAR(out[2], 3.0 - l, 1e-6);
}

// Fills a matrix from row-major values, of which v must hold rows × cols. Writing through row(r)
// matters because a row may be padded beyond cols.
Matrix<float> make(int rows, int cols, const std::vector<float>& v) {
    Matrix<float> m;
    m.resize(rows, cols);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c) m.row(r)[c] = v[static_cast<size_t>(r * cols + c)];
    return m;
}

TEST(DnnKernels, MatrixTimesChecksDimensionsAndSkipsComputedEntries) {
    const Matrix<float> A = make(3, 2, {1, 2, 3, 4, 5, 6});
    const Matrix<float> B = make(2, 2, {1, 1, 2, 0});
    Matrix<float> R;
    // Entry (r, c) of the result is row r of B times row c of A, so the shape is 2 × 3. For
    // example row 0 of B, {1, 1}, with row 2 of A, {5, 6}, gives 11.
    ASSERT_TRUE(matrix_times(A, B, R));
    ASSERT_EQ(R.rows(), 2);
    ASSERT_EQ(R.cols(), 3);
    EXPECT_EQ(std::vector<float>(R.row(0), R.row(0) + 3), (std::vector<float>{3, 7, 11}));
    EXPECT_EQ(std::vector<float>(R.row(1), R.row(1) + 3), (std::vector<float>{2, 6, 10}));

    Matrix<float> S;
    S.resize(2, 3);
    S.row(1)[1] = 99.0f;  // already computed: kept
    const int req[3] = {1, 1, 0};
    // Only row 1 is worked on. Entry 0 is requested and still 0, so it becomes 2; entry 1 is
    // non-zero and taken as done; entry 2 is not requested and stays 0.
    ASSERT_TRUE(matrix_times(A, B, S, req, 1));
    EXPECT_EQ(std::vector<float>(S.row(1), S.row(1) + 3), (std::vector<float>{2, 99, 0}));

    const Matrix<float> C = make(1, 3, {1, 2, 3});
    testing::internal::CaptureStderr();
    // A has rows of 2 and C rows of 3, so no product exists.
    EXPECT_FALSE(matrix_times(A, C, R));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("matrix dim not right"), std::string::npos);
}

TEST(DnnKernels, ByteMatrixProductsAndBias) {
    // Weights 2 × 3, activations 2 frames × 3; worked by hand.
    Matrix<int8_t> W;
    W.resize(2, 3);
    const int8_t w[2][3] = {{1, -2, 3}, {-4, 5, -6}};
    Matrix<uint8_t> X;
    X.resize(2, 3);
    const uint8_t x[2][3] = {{10, 20, 30}, {255, 0, 1}};
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 3; ++c) {
            W.row(r)[c] = w[r][c];
            X.row(r)[c] = x[r][c];
        }
    for (KernelPath p : kPaths) {
        PathScope scope(p);
        // A new result for each path, so entries from the scalar run cannot be taken for SSE
        // output.
        Matrix<int32_t> Y;
        ASSERT_TRUE(matrix_times_uchar_char(W, X, Y));
        ASSERT_EQ(Y.rows(), 2);
        ASSERT_EQ(Y.cols(), 2);
        EXPECT_EQ(Y.row(0)[0], 10 - 40 + 90);
        EXPECT_EQ(Y.row(0)[1], -40 + 100 - 180);
        EXPECT_EQ(Y.row(1)[0], 255 + 3);
        EXPECT_EQ(Y.row(1)[1], -1020 - 6);
        const int req[2] = {0, 1};
        // Drops the full product; otherwise entry 0 of row 1 would still hold 258 although it is
        // not requested now.
        Y.reset();
        ASSERT_TRUE(matrix_times_uchar_char(W, X, Y, req, 1));
        EXPECT_EQ(Y.row(1)[0], 0);
        EXPECT_EQ(Y.row(1)[1], -1026);
        // Row 2 lies past the two frames of X and is refused.
        EXPECT_FALSE(matrix_times_uchar_char(W, X, Y, req, 2));
        // Two columns are in use; the bias is aligned and padded to a group of four.
        alignas(16) const int32_t bias[4] = {100, -100, 0, 0};
        Matrix<int32_t> R;
        matrix_plus_vector(Y, bias, R);
        EXPECT_EQ(R.row(1)[1], -1126);
        EXPECT_EQ(R.row(0)[0], 100);
    }
}

TEST(DnnKernels, LinearQuantizeRoundsHalvesAwayAndSaturates) {
    const Matrix<float> in = make(1, 5, {1.0f, -1.0f, 2.0f, 0.25f, 1e12f});
    Matrix<int8_t> q8;
    // Each value is multiplied by 127 / 2 = 63.5, so an input equal to the given maximum of 2
    // lands on 127.
    linear_quantize(in, q8, 2.0f, 127.0f);
    EXPECT_EQ(q8.row(0)[0], 64);   // 63.5
    EXPECT_EQ(q8.row(0)[1], -64);  // −63.5
    EXPECT_EQ(q8.row(0)[2], 127);
    // The padding must be zero because the byte product sums whole blocks.
    for (int c = 5; c < q8.stride(); ++c) EXPECT_EQ(q8.row(0)[c], 0) << c;
    Matrix<int8_t> half;
    linear_quantize(make(1, 2, {0.25f, -0.5f}), half, 0.5f, 127.0f);
    EXPECT_EQ(half.row(0)[0], 64);
    EXPECT_EQ(half.row(0)[1], -127);
    Matrix<int32_t> q32;
    linear_quantize(in, q32, 2.0f, 127.0f);
    // 1e12 × 63.5 is far above the int32 range, so the conversion must clamp instead of
    // overflowing.
    EXPECT_EQ(q32.row(0)[4], std::numeric_limits<int32_t>::max());
    Matrix<uint8_t> u8;
    linear_quantize(make(1, 1, {0.5f}), u8, 1.0f, 255.0f);
    EXPECT_EQ(u8.row(0)[0], 128);
}

TEST(DnnKernels, AbsoluteMaxima) {
    const Matrix<float> m = make(2, 3, {0.5f, -3.0f, 1.0f, 2.0f, 2.5f, -0.1f});
    EXPECT_EQ(row_abs_max(m.row(0), 3), 3.0f);
    EXPECT_EQ(matrix_abs_max(m), 3.0f);
    // An empty matrix has a maximum of 0, so a caller that divides by the maximum must handle that
    // case.
    EXPECT_EQ(matrix_abs_max(Matrix<float>()), 0.0f);
}

}  // namespace

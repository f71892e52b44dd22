/*
 * Multiplies int8 matrices and vectors into int32 accumulators, and applies two activation
 * functions that bring int32 sums back to int8. The products settle a scale and dst's magnitude
 * first, mostly through prepare_destination, then add each scaled product to what dst holds. The
 * full matrix product also goes through zero-padded row copies and the routines in SSE, which,
 * apart from the minimum, work on whole 16-byte blocks. dst must already have the result's shape,
 * because it is checked here and not resized.
 */
#include "recognizer/acoustic/nnet/int8_kernels.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "recognizer/acoustic/nnet/matrix_util.h"
#include "recognizer/acoustic/nnet/nnet_error.h"
#include "recognizer/acoustic/nnet/saturate.h"

namespace yk_decoder {

namespace {

constexpr const char* kSource = "nnet/int8_kernels.cpp";
constexpr int32_t kBlock = 16;

// Rounds n up to whole blocks: 1 gives 16, 17 gives 32, and zero or less gives 0.
int32_t covered(int32_t n) { return n <= 0 ? 0 : (n + kBlock - 1) / kBlock * kBlock; }

// Zeroing, scale and destination magnitude shared by the three products: keep_mag = 1
// scales every product into dst's magnitude, otherwise dst takes m1 × m2 (its old
// contents requantised first when accumulating).
float prepare_destination(Matrix<int32_t>& dst, float m1, float m2, int32_t beta, int32_t keep_mag) {
    // The products add to dst whatever beta is, so beta = 0 works only because the old contents
    // are cleared here.
    if (beta == 0) dst.SetZero();
    // With dst at 2048 and operands at 127 and 64 the scale is about 0.252, so a product of 8128,
    // which is 1.0 in real terms, lands near 2048.
    if (keep_mag == 1) return (dst.Mag() / m1) / m2;
    const float m = m1 * m2;
    // The returned scale is 1, so old contents must be at the product magnitude before raw
    // products are added to them. An empty dst has nothing to convert.
    if (beta == 1 && dst.NumRows() > 0 && dst.NumCols() > 0) {
        LinearQuantize(dst, dst, dst.Mag(), m);
    }
    dst.SetMag(m);
    return 1.0f;
}

// The buffer is cleared on every call, so a reused one carries no shifted padding over from the
// previous row.
void copy_padded(const int8_t* row, int32_t n, std::vector<int8_t>& out) {
    out.assign(static_cast<size_t>(covered(n)), 0);
    if (n > 0) std::memcpy(out.data(), row, static_cast<size_t>(n));
}

}  // namespace

namespace SSE {

// Looks at the n real elements only, not at the padding, and gives 127 when n is 0.
void vector_char_min(const int8_t* p, int8_t& out, int32_t n) {
    int8_t m = 127;
    for (int32_t i = 0; i < n; ++i) m = std::min(m, p[i]);
    out = m;
}

// A sum such as 127 + 127 is stored as the byte 254, which is −2 when read as signed;
// vector_product_char_char reads it as unsigned and gets 254 back.
void vector_char_plus(int8_t* p, int8_t c, int32_t n) {
    const int32_t end = covered(n);
    for (int32_t i = 0; i < end; ++i)
        p[i] = static_cast<int8_t>(static_cast<uint8_t>(static_cast<uint8_t>(p[i]) + static_cast<uint8_t>(c)));
}

void vector_self_char_plus(const int8_t* p, int32_t& out, int32_t n) {
    const int32_t end = covered(n);
    // Unsigned sums wrap modulo 2^32 like the 32-bit vector lanes.
    uint32_t sum = 0;
    for (int32_t i = 0; i < end; ++i) sum += static_cast<uint32_t>(static_cast<int32_t>(p[i]));
    out = static_cast<int32_t>(sum);
}

// Each pair is clamped before it is summed, so 200 × 100 + 200 × 100 = 40000 counts as 32767. Both
// buffers must hold whole blocks, since the padding is read too.
void vector_product_char_char(const int8_t* a, const int8_t* b, int32_t& out, int32_t n) {
    const int32_t end = covered(n);
    uint32_t sum = 0;
    for (int32_t i = 0; i < end; i += 2) {
        const int32_t pair = static_cast<int32_t>(static_cast<uint8_t>(a[i])) * b[i] +
                             static_cast<int32_t>(static_cast<uint8_t>(a[i + 1])) * b[i + 1];
        sum += static_cast<uint32_t>(std::clamp(pair, -32768, 32767));
    }
    out = static_cast<int32_t>(sum);
}

}  // namespace SSE

// For a row (−3, 5) of v1 and a row (2, 4) of v2, the offset is 3 and the shifted row is (0, 8).
// The unsigned product is 32, the row sum 6 takes off 3 × 6 = 18, and 14 remains, which is the
// signed dot product.
void AddMatMat(Matrix<int32_t>& dst, const Matrix<int8_t>& v1, const Matrix<int8_t>& v2, int32_t beta,
               int32_t keep_mag) {
    YK_NNET_CHECK(kSource, v1.NumCols() == v2.NumCols());
    YK_NNET_CHECK(kSource, dst.NumRows() == v1.NumRows());
    YK_NNET_CHECK(kSource, dst.NumCols() == v2.NumRows());
    const float s = prepare_destination(dst, v1.Mag(), v2.Mag(), beta, keep_mag);
    const int32_t n = v1.NumCols();
    std::vector<std::vector<int8_t>> right(static_cast<size_t>(v2.NumRows()));
    std::vector<int32_t> right_sum(static_cast<size_t>(v2.NumRows()));
    // The padded rows of v2 and their sums do not depend on the row of v1, so they are built once
    // and reused for each i.
    for (int32_t j = 0; j < v2.NumRows(); ++j) {
        copy_padded(v2.Row(j), n, right[static_cast<size_t>(j)]);
        SSE::vector_self_char_plus(right[static_cast<size_t>(j)].data(), right_sum[static_cast<size_t>(j)], n);
    }
    std::vector<int8_t> left;
    for (int32_t i = 0; i < v1.NumRows(); ++i) {
        copy_padded(v1.Row(i), n, left);
        int8_t m = 127;
        SSE::vector_char_min(left.data(), m, n);
        // Negating −128 gives 128, which int8 cannot hold. The check runs per row, so dst is
        // already zeroed or rescaled and earlier rows are written when it fails.
        YK_NNET_CHECK_TEXT(kSource, m > -128, "min > -128");
        const int8_t offset = m < 0 ? static_cast<int8_t>(-m) : int8_t(0);
        SSE::vector_char_plus(left.data(), offset, n);
        // The shifted padding holds the offset, which meets the zero padding of v2.
        int32_t* out = dst.Row(i);
        for (int32_t j = 0; j < v2.NumRows(); ++j) {
            int32_t p = 0;
            SSE::vector_product_char_char(left.data(), right[static_cast<size_t>(j)].data(), p, n);
            // The offset correction wraps like the sums it corrects.
            p = static_cast<int32_t>(static_cast<uint32_t>(p) -
                                     static_cast<uint32_t>(right_sum[static_cast<size_t>(j)]) *
                                         static_cast<uint32_t>(static_cast<int32_t>(offset)));
            out[j] = saturate_trunc<int32_t>(static_cast<float>(out[j]) + static_cast<float>(p) * s);
        }
    }
}

void AddMatMatDiagVec(Matrix<int32_t>& dst, const Matrix<int8_t>& m1, const Vector<int8_t>& v2, int32_t beta,
                      int32_t keep_mag) {
    YK_NNET_CHECK(kSource, m1.NumCols() == v2.Dim());
    YK_NNET_CHECK(kSource, dst.NumRows() == m1.NumRows() && dst.NumCols() == v2.Dim());
    float s = 1.0f;
    // Column j of the product needs only v2[j], so no padded copies or offsets are involved here.
    if (keep_mag == 1) {
        // One division by the product here, where the other kernels divide twice.
        if (beta == 0) dst.SetZero();
        s = dst.Mag() / (m1.Mag() * v2.Mag());
    } else {
        s = prepare_destination(dst, m1.Mag(), v2.Mag(), beta, keep_mag);
    }
    for (int32_t i = 0; i < m1.NumRows(); ++i) {
        const int8_t* a = m1.Row(i);
        int32_t* out = dst.Row(i);
        for (int32_t j = 0; j < m1.NumCols(); ++j) {
            // An int8 product is at most 16384 in size and so exact in float; rounding can enter
            // only with the scale and the sum.
            const float p = static_cast<float>(static_cast<int32_t>(v2.Data()[j]) * a[j]);
            out[j] = saturate_trunc<int32_t>(p * s + static_cast<float>(out[j]));
        }
    }
}

void AddMatMatElements(Matrix<int32_t>& dst, const Matrix<int8_t>& v1, const Matrix<int8_t>& v2, int32_t beta,
                       int32_t keep_mag) {
    YK_NNET_CHECK(kSource, v1.NumCols() == v2.NumCols() && v1.NumRows() == v2.NumRows());
    YK_NNET_CHECK(kSource, v1.NumRows() == dst.NumRows() && dst.NumCols() == v1.NumCols());
    // The shapes are checked before this call because it already changes dst's contents and
    // magnitude.
    const float s = prepare_destination(dst, v1.Mag(), v2.Mag(), beta, keep_mag);
    for (int32_t i = 0; i < v1.NumRows(); ++i) {
        const int8_t* a = v1.Row(i);
        const int8_t* b = v2.Row(i);
        int32_t* out = dst.Row(i);
        for (int32_t j = 0; j < v1.NumCols(); ++j) {
            const float p = static_cast<float>(static_cast<int32_t>(b[j]) * a[j]);
            out[j] = saturate_trunc<int32_t>(p * s + static_cast<float>(out[j]));
        }
    }
}

void ApplySigmoid(Matrix<int8_t>& dst, const Matrix<int32_t>& src) {
    YK_NNET_CHECK(kSource, src.NumRows() == dst.NumRows() && src.NumCols() == dst.NumCols());
    for (int32_t i = 0; i < src.NumRows(); ++i) {
        const int32_t* in = src.Row(i);
        int8_t* out = dst.Row(i);
        for (int32_t j = 0; j < src.NumCols(); ++j) {
            const float x = static_cast<float>(in[j]) / src.Mag();
            // At x = 0 this is 127 / 2 = 63.5, stored as 63; large x approaches 127 and very
            // negative x gives 0.
            out[j] = saturate_trunc<int8_t>(127.0f / (std::exp(0.0f - x) + 1.0f));
        }
    }
    dst.SetMag(127.0f);
}

void ApplyTanh(Matrix<int8_t>& dst, const Matrix<int32_t>& src) {
    YK_NNET_CHECK(kSource, src.NumRows() == dst.NumRows() && src.NumCols() == dst.NumCols());
    for (int32_t i = 0; i < src.NumRows(); ++i) {
        const int32_t* in = src.Row(i);
        int8_t* out = dst.Row(i);
        for (int32_t j = 0; j < src.NumCols(); ++j) {
            const float x = static_cast<float>(in[j]) / src.Mag();
            // The cut-offs keep the exponentials finite: for large x, e would overflow to infinity
            // and the quotient would be NaN. In between, x = 0.5 gives about 58.7, stored as 58,
            // and x = −0.5 gives −58.
            if (x > 10.0f) {
                out[j] = 127;
            } else if (x < -10.0f) {
                out[j] = -127;
            } else {
                const float e = std::exp(x), f = std::exp(0.0f - x);
                out[j] = saturate_trunc<int8_t>(((e - f) * 127.0f) / (e + f));
            }
        }
    }
    dst.SetMag(127.0f);
}

}  // namespace yk_decoder

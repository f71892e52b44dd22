/*
 * Does the single-precision arithmetic of the float path: dot products, matrix and vector
 * combinations, activations and log softmax. The matrix kernels check shapes first, then walk raw
 * row pointers; none of them resizes its destination. Matrix products fetch one dot-product
 * routine for the processor and call it per pair of rows. The scalar, SSE and AVX routines all
 * reduce to four partial sums and end in one shared tail, which keeps their results identical. The
 * softmax entry points meet in one row routine that shifts its input in place, so their source is
 * changed by the call.
 */
#include "recognizer/acoustic/nnet/float_kernels.h"

#include <cmath>
#include <limits>

#include "recognizer/acoustic/nnet/cpu_features.h"
#include "recognizer/acoustic/nnet/nnet_error.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
// Guards the intrinsics below. Without it the SSE and AVX names still exist but forward to the
// scalar routine, so callers need no platform checks.
#define YK_NNET_X86 1
#endif

namespace yk_decoder {

namespace {

constexpr const char* kSource = "nnet/float_kernels.cpp";

using ProductFn = void (*)(const float*, const float*, float&, int32_t);

// The AVX routine may be chosen only after the processor check, because executing it elsewhere
// raises an illegal-instruction fault.
ProductFn product_fn() {
#ifdef YK_NNET_X86
    return cpu_has_avx() ? SSE::vector_product_avx : SSE::vector_product_sse;
#else
    return SSE::vector_product_ref;
#endif
}

// The tail after the lanes are folded, shared by every path.
float finish_product(const float lanes[4], const float* a, const float* b, int32_t from, int32_t n) {
    // Float addition is not associative, so this grouping is part of the result and must not be
    // rearranged. The tail starts where the blocks ended: with n = 11 one block covers 0 to 7 and
    // the loop adds elements 8, 9 and 10.
    float out = (lanes[0] + lanes[1]) + (lanes[2] + lanes[3]);
    for (int32_t i = from; i < n; ++i) out = out + a[i] * b[i];
    return out;
}

// Normalises one row in up to three passes: find the maximum, subtract it while summing
// exponentials, then subtract the log of the sum. The row {1, 3} is shifted to {-2, 0}, the sum is
// 1.1353, its log 0.1269, and out becomes {-2.1269, -0.1269}. A null pos selects every position.
void log_softmax_row(float* in, float* out, int32_t n, const int32_t* pos) {
    auto selected = [pos](int32_t i) { return pos == nullptr || pos[i] != 0; };
    float mx = 1.17549435e-38f;
    // Kept apart from mx, which cannot fall below its positive start value and so does not show
    // how far below zero a row lies.
    float row_max = -std::numeric_limits<float>::infinity();
    bool any = false;
    for (int32_t i = 0; i < n; ++i) {
        if (!selected(i)) continue;
        any = true;
        if (in[i] > mx) mx = in[i];
        if (in[i] > row_max) row_max = in[i];
    }
    // With nothing selected, or n of zero, in and out stay as they were.
    if (!any) return;
    float sum = 0.0f;
    for (int32_t i = 0; i < n; ++i) {
        if (!selected(i)) continue;
        in[i] = in[i] - mx;
        sum += std::exp(in[i]);
    }
    // Takes {-200, -201}: both exponentials are 0 in float, and the log of that sum would be minus
    // infinity. Shifting by about -200 gives {0, -1}, a sum of 1.3679 and outputs {-0.3133,
    // -1.3133}. The finite test keeps out a row of minus infinities, where the subtraction would
    // produce NaN.
    if (sum == 0.0f && std::isfinite(row_max)) {
        // Every exponential underflowed: shift by the row's own maximum instead.
        const float shift = row_max - mx;
        // The elements have already lost mx, which is why the shift is row_max - mx and not
        // row_max.
        sum = 0.0f;
        for (int32_t i = 0; i < n; ++i) {
            if (!selected(i)) continue;
            in[i] = in[i] - shift;
            sum += std::exp(in[i]);
        }
    }
    // The shifts need no undoing: the same constant was taken from each selected element and from
    // the log of the sum, so it cancels.
    const float l = std::log(sum);
    for (int32_t i = 0; i < n; ++i)
        if (selected(i)) out[i] = in[i] - l;
}

}  // namespace

namespace SSE {

void vector_product_ref(const float* a, const float* b, float& out, int32_t n) {
    float lanes[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    const int32_t blocks = n > 0 ? n / 8 : 0;
    for (int32_t k = 0; k < blocks; ++k) {
        for (int l = 0; l < 4; ++l) {
            // p and q are added to each other before they reach the lane; adding them one after
            // the other would round differently from the vector paths.
            const float p = a[8 * k + l] * b[8 * k + l];
            const float q = a[8 * k + 4 + l] * b[8 * k + 4 + l];
            lanes[l] = lanes[l] + (p + q);
        }
    }
    out = finish_product(lanes, a, b, 8 * blocks, n);
}

#ifdef YK_NNET_X86

void vector_product_sse(const float* a, const float* b, float& out, int32_t n) {
    __m128 acc = _mm_setzero_ps();
    const int32_t blocks = n > 0 ? n / 8 : 0;
    for (int32_t k = 0; k < blocks; ++k) {
        const __m128 p = _mm_mul_ps(_mm_loadu_ps(a + 8 * k), _mm_loadu_ps(b + 8 * k));
        const __m128 q = _mm_mul_ps(_mm_loadu_ps(a + 8 * k + 4), _mm_loadu_ps(b + 8 * k + 4));
        acc = _mm_add_ps(acc, _mm_add_ps(p, q));
    }
    // _mm_store_ps faults on an address that is not 16-byte aligned; the inputs use unaligned
    // loads and need no alignment.
    alignas(16) float lanes[4];
    _mm_store_ps(lanes, acc);
    out = finish_product(lanes, a, b, 8 * blocks, n);
}

// Eight products per multiply; folding the two halves gives exactly the four-lane sums.
__attribute__((target("avx"))) void vector_product_avx(const float* a, const float* b, float& out, int32_t n) {
    __m128 acc = _mm_setzero_ps();
    const int32_t blocks = n > 0 ? n / 8 : 0;
    for (int32_t k = 0; k < blocks; ++k) {
        const __m256 p = _mm256_mul_ps(_mm256_loadu_ps(a + 8 * k), _mm256_loadu_ps(b + 8 * k));
        // The low half holds products 0 to 3 of the block and the high half 4 to 7, so their sum
        // equals p + q of the scalar routine. An eight-lane accumulator, or a fused multiply-add
        // that skips rounding the product, could change the last bits.
        acc = _mm_add_ps(acc, _mm_add_ps(_mm256_castps256_ps128(p), _mm256_extractf128_ps(p, 1)));
    }
    alignas(16) float lanes[4];
    _mm_store_ps(lanes, acc);
    out = finish_product(lanes, a, b, 8 * blocks, n);
}

#else

void vector_product_sse(const float* a, const float* b, float& out, int32_t n) { vector_product_ref(a, b, out, n); }
void vector_product_avx(const float* a, const float* b, float& out, int32_t n) { vector_product_ref(a, b, out, n); }

#endif

void vector_product(const float* a, const float* b, float& out, int32_t n) { product_fn()(a, b, out, n); }

}  // namespace SSE

// Rows are multiplied with rows, so v2 acts as if transposed: 2x3 with 4x3 gives 2x4. dst must not
// share storage with v1 or v2, whose rows are read again after elements of dst are written.
void AddMatMat(Matrix<float>& dst, const Matrix<float>& v1, const Matrix<float>& v2, int32_t beta) {
    YK_NNET_CHECK(kSource, v1.NumCols() == v2.NumCols());
    YK_NNET_CHECK(kSource, dst.NumRows() == v1.NumRows());
    YK_NNET_CHECK(kSource, dst.NumCols() == v2.NumRows());
    const ProductFn product = product_fn();
    for (int32_t i = 0; i < v1.NumRows(); ++i) {
        const float* a = v1.Row(i);
        float* out = dst.Row(i);
        for (int32_t j = 0; j < v2.NumRows(); ++j) {
            float d = 0.0f;
            product(a, v2.Row(j), d, v1.NumCols());
            // beta is a switch here, not a factor: any value other than 1 overwrites, and the old
            // content of dst is then not read.
            out[j] = beta == 1 ? out[j] + d : d;
        }
    }
}

void AddMatMat(Matrix<float>& dst, const Matrix<float>& v1, const Matrix<float>& v2, int32_t beta,
               const int32_t* pos) {
    YK_NNET_CHECK(kSource, v1.NumCols() == v2.NumCols());
    YK_NNET_CHECK(kSource, dst.NumRows() == v1.NumRows());
    YK_NNET_CHECK(kSource, dst.NumCols() == v2.NumRows());
    const ProductFn product = product_fn();
    for (int32_t i = 0; i < v1.NumRows(); ++i) {
        const float* a = v1.Row(i);
        float* out = dst.Row(i);
        for (int32_t j = 0; j < v2.NumRows(); ++j) {
            // Skipped columns keep their old content even when beta is 0. pos needs one flag for
            // each row of v2.
            if (pos[j] == 0) continue;
            float d = 0.0f;
            product(a, v2.Row(j), d, v1.NumCols());
            out[j] = beta == 1 ? out[j] + d : d;
        }
    }
}

// Passing dst as its own source works because each element is read just before the same position
// is written.
void AddVecToRows(Matrix<float>& dst, const Vector<float>& v, int32_t alpha) { AddVecToRows(dst, dst, v, alpha); }

void AddVecToRows(Matrix<float>& dst, const Matrix<float>& src, const Vector<float>& v, int32_t alpha) {
    YK_NNET_CHECK(kSource, v.Dim() == dst.NumCols());
    YK_NNET_CHECK(kSource, src.NumRows() == dst.NumRows() && src.NumCols() == dst.NumCols());
    const float fa = static_cast<float>(alpha);
    const float* vd = v.Data();
    for (int32_t r = 0; r < dst.NumRows(); ++r) {
        const float* in = src.Row(r);
        float* out = dst.Row(r);
        for (int32_t c = 0; c < dst.NumCols(); ++c) out[c] = in[c] + fa * vd[c];
    }
}

// Treats v2 as a diagonal matrix that scales the columns of m1. Here beta is a real factor, and
// with 0 the old value is still read, so dst must hold finite numbers: infinity times 0 is NaN.
void AddMatMatDiagVec(Matrix<float>& dst, const Matrix<float>& m1, const Vector<float>& v2, int32_t beta) {
    YK_NNET_CHECK(kSource, m1.NumCols() == v2.Dim());
    YK_NNET_CHECK(kSource, dst.NumRows() == m1.NumRows() && dst.NumCols() == v2.Dim());
    const float fb = static_cast<float>(beta);
    const float* vd = v2.Data();
    for (int32_t i = 0; i < m1.NumRows(); ++i) {
        const float* in = m1.Row(i);
        float* out = dst.Row(i);
        for (int32_t j = 0; j < m1.NumCols(); ++j) out[j] = out[j] * fb + in[j] * vd[j];
    }
}

void AddMatMatElements(Matrix<float>& dst, const Matrix<float>& v1, const Matrix<float>& v2, int32_t beta) {
    YK_NNET_CHECK(kSource, v1.NumCols() == v2.NumCols() && v1.NumRows() == v2.NumRows());
    YK_NNET_CHECK(kSource, v1.NumRows() == dst.NumRows() && dst.NumCols() == v1.NumCols());
    const float fb = static_cast<float>(beta);
    for (int32_t i = 0; i < v1.NumRows(); ++i) {
        const float* a = v1.Row(i);
        const float* b = v2.Row(i);
        float* out = dst.Row(i);
        for (int32_t j = 0; j < v1.NumCols(); ++j) out[j] = out[j] * fb + a[j] * b[j];
    }
}

void ApplySigmoid(Matrix<float>& dst, const Matrix<float>& src) {
    YK_NNET_CHECK(kSource, src.NumRows() == dst.NumRows() && src.NumCols() == dst.NumCols());
    for (int32_t i = 0; i < src.NumRows(); ++i) {
        const float* in = src.Row(i);
        float* out = dst.Row(i);
        // For a very negative input the exponential overflows to infinity and the quotient becomes
        // 0, so no range check is needed.
        for (int32_t j = 0; j < src.NumCols(); ++j) out[j] = 1.0f / (std::exp(0.0f - in[j]) + 1.0f);
    }
}

void ApplyTanh(Matrix<float>& dst, const Matrix<float>& src) {
    YK_NNET_CHECK(kSource, src.NumRows() == dst.NumRows() && src.NumCols() == dst.NumCols());
    for (int32_t i = 0; i < src.NumRows(); ++i) {
        const float* in = src.Row(i);
        float* out = dst.Row(i);
        for (int32_t j = 0; j < src.NumCols(); ++j) {
            const float x = in[j];
            // Without the cutoffs a large input would overflow the exponential and give infinity
            // over infinity, which is NaN. At 10 the true value differs from 1 by about 4e-9, less
            // than a float can show, so the cutoff causes no jump.
            if (x > 10.0f) {
                out[j] = 1.0f;
            } else if (x < -10.0f) {
                out[j] = -1.0f;
            } else {
                const float e = std::exp(x);
                const float f = std::exp(0.0f - x);
                out[j] = (e - f) / (e + f);
            }
        }
    }
}

void ApplySoftmax(Matrix<float>& dst, Matrix<float>& src) {
    YK_NNET_CHECK(kSource, src.NumRows() == dst.NumRows() && src.NumCols() == dst.NumCols());
    for (int32_t i = 0; i < src.NumRows(); ++i) apply_log_softmax(src.Row(i), dst.Row(i), src.NumCols());
}

void ApplySoftmaxByPos(Matrix<float>& dst, Matrix<float>& src, const int32_t* pos) {
    YK_NNET_CHECK(kSource, src.NumRows() == dst.NumRows() && src.NumCols() == dst.NumCols());
    for (int32_t i = 0; i < src.NumRows(); ++i)
        apply_log_softmax_bypos(src.Row(i), dst.Row(i), src.NumCols(), pos);
}

// log_softmax_row reads a null mask as every position, which is why the masked variant below has
// to return on null before calling it.
void apply_log_softmax(float* in, float* out, int32_t n) { log_softmax_row(in, out, n, nullptr); }

void apply_log_softmax_bypos(float* in, float* out, int32_t n, const int32_t* pos) {
    // A null mask selects nothing here, never everything.
    if (pos == nullptr) return;
    log_softmax_row(in, out, n, pos);
}

void apply_log_sigmoid_bypos(const float* in, float* out, int32_t n, const int32_t* /*pos*/) {
    for (int32_t i = 0; i < n; ++i) out[i] = 1.0f / (std::exp(0.0f - in[i]) + 1.0f);
}

void AddColSumMat(Vector<float>& dst, const Matrix<float>& src) {
    YK_NNET_CHECK(kSource, dst.Dim() == src.NumRows());
    // The loop adds onto out[r], so it relies on this zeroing. Rows {1, 2} and {3, 4} give {3, 7}.
    dst.SetZero();
    float* out = dst.Data();
    for (int32_t r = 0; r < src.NumRows(); ++r) {
        const float* row = src.Row(r);
        for (int32_t c = 0; c < src.NumCols(); ++c) out[r] = out[r] + row[c];
    }
}

// v supplies one value per row, where AddVecToRows takes one per column; alpha scales dst here,
// not the vector.
void AddVecToCols(Matrix<float>& dst, const Vector<float>& v, float alpha, float beta) {
    YK_NNET_CHECK_TEXT(kSource, v.Dim() == dst.NumRows(), "src.Dim() == dst.NumRows()");
    const float* vd = v.Data();
    for (int32_t r = 0; r < dst.NumRows(); ++r) {
        float* row = dst.Row(r);
        for (int32_t c = 0; c < dst.NumCols(); ++c) row[c] = row[c] * alpha + vd[r] * beta;
    }
}

void VecScale(Vector<float>& v, float s) {
    float* d = v.Data();
    for (int32_t i = 0; i < v.Dim(); ++i) d[i] = d[i] * s;
}

// Follows std::pow: a negative element with a fractional p gives NaN, and p = 0 gives 1 even for a
// zero element.
void ApplyPow(Vector<float>& v, float p) {
    float* d = v.Data();
    for (int32_t i = 0; i < v.Dim(); ++i) d[i] = std::pow(d[i], p);
}

void InvertElements(Vector<float>& v) {
    float* d = v.Data();
    for (int32_t i = 0; i < v.Dim(); ++i)
        if (d[i] != 0.0f) d[i] = 1.0f / d[i];
}

void MulRowVec(Matrix<float>& dst, const Matrix<float>& src, const Vector<float>& v) {
    YK_NNET_CHECK(kSource, dst.NumRows() == src.NumRows() && dst.NumCols() == src.NumCols());
    // The vector supplies one factor per row; a shorter one would be read past its end.
    YK_NNET_CHECK(kSource, v.Dim() >= dst.NumRows());
    const float* vd = v.Data();
    for (int32_t r = 0; r < dst.NumRows(); ++r) {
        const float* in = src.Row(r);
        float* out = dst.Row(r);
        for (int32_t c = 0; c < dst.NumCols(); ++c) out[c] = in[c] * vd[r];
    }
}

}  // namespace yk_decoder

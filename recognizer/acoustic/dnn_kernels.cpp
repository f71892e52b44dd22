/*
 * Does the arithmetic of the feed-forward models on padded rows: products, sums, activations and
 * quantization. The product, sum and sigmoid kernels ask use_sse which path to run, while the
 * matrix functions walk the rows and leave the arithmetic to those kernels. The log-softmax forms
 * share one scalar template and differ in how they fill the output and which entries take part.
 * The only shared state is the path choice, made at first use or by force_kernel_path. Scalar
 * loops copy the lane order, wrapping and saturation of the vector code, so a change to one path
 * must be matched in the other.
 */
#include "recognizer/acoustic/dnn_kernels.h"

#include <immintrin.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "recognizer/acoustic/nnet/cpu_features.h"
#include "recognizer/acoustic/nnet/saturate.h"
#include "recognizer/acoustic/sse_mathfun.h"

namespace DX_SR::DNN {

namespace {

// The smallest positive normal float: where the log-softmax shift starts.
constexpr float kShiftStart = 1.17549435e-38f;

// -1 means not chosen yet, 0 scalar, 1 SSE. Relaxed access is enough because the number guards no
// other data.
std::atomic<int32_t> g_path{-1};

int32_t best_path() { return yk_decoder::cpu_has_ssse3_sse41() ? 1 : 0; }

// Detects the processor on the first call and caches the answer. Threads that race through that
// first call compute the same value, so it does not matter whose store comes last.
bool use_sse() {
    int32_t p = g_path.load(std::memory_order_relaxed);
    if (p < 0) {
        p = best_path();
        g_path.store(p, std::memory_order_relaxed);
    }
    return p == 1;
}

// Rounds a count up to whole lanes: 5 gives 8, and 8 stays 8. Kernels use the result as their loop
// end, so they touch elements past n.
int round4(int n) { return (n + 3) / 4 * 4; }
int round16(int n) { return (n + 15) / 16 * 16; }

// Multiplies as unsigned because signed overflow is undefined in C++; the low 32 bits kept are the
// ones _mm_mullo_epi32 keeps.
int32_t wrap_mul(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}
int32_t wrap_add(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

// std::round takes halves away from zero, so 2.5 gives 3 and -2.5 gives -3. Both paths convert
// through this function, since the SSE conversion instructions round halves to even by default and
// would differ on ties.
int32_t to_int(float v) { return yk_decoder::saturate_trunc<int32_t>(std::round(v)); }

// The target attribute lets this one function use SSE4.1 without building the whole file for it,
// so it may be called only after use_sse has returned true. n must already be a multiple of 4.
__attribute__((target("sse4.1"))) void int_product_sse(const int32_t* a, const int32_t* b, int32_t& out, int n) {
    __m128i acc = _mm_setzero_si128();
    for (int i = 0; i < n; i += 4) {
        const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i));
        const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
        acc = _mm_add_epi32(acc, _mm_mullo_epi32(x, y));
    }
    alignas(16) int32_t lanes[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes), acc);
    out = wrap_add(wrap_add(lanes[0], lanes[1]), wrap_add(lanes[2], lanes[3]));
}

__attribute__((target("ssse3,sse4.1"))) void byte_product_sse(const int8_t* w, const uint8_t* x, int32_t& out,
                                                               int n) {
    __m128i acc = _mm_setzero_si128();
    for (int i = 0; i < n; i += 16) {
        const __m128i xv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(x + i));
        const __m128i wv = _mm_loadu_si128(reinterpret_cast<const __m128i*>(w + i));
        // The first operand is read as unsigned bytes and the second as signed, so activations
        // must come before weights. Each of the eight results is the sum of two neighbouring
        // products, clamped to int16.
        const __m128i p = _mm_maddubs_epi16(xv, wv);
        // Widens the low four pair sums to int32 before adding; the next line shifts the high four
        // down and does the same. Adding in int16 would overflow after a few groups.
        acc = _mm_add_epi32(acc, _mm_cvtepi16_epi32(p));
        acc = _mm_add_epi32(acc, _mm_cvtepi16_epi32(_mm_srli_si128(p, 8)));
    }
    alignas(16) int32_t lanes[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(lanes), acc);
    out = wrap_add(wrap_add(lanes[0], lanes[1]), wrap_add(lanes[2], lanes[3]));
}

// Log-softmax over the entries taken(i), values value(i), results in out.
template <typename Taken, typename Value>
void log_softmax(float* out, int n, Taken taken, Value value) {
    // The shift is the largest taken value but not below this tiny start, so a row of negative
    // values is shifted by practically nothing. For values 1 and 3, m is 3, s is exp(-2) + 1 =
    // 1.135 and l is 0.127, giving about -2.127 and -0.127.
    float m = kShiftStart;
    for (int i = 0; i < n; ++i)
        if (taken(i) && value(i) > m) m = value(i);
    float s = 0.0f;
    for (int i = 0; i < n; ++i)
        if (taken(i)) s += std::exp(value(i) - m);
    // Happens, for example, when every value is -200, as exp(-200) is 0 in float. With the true
    // maximum as shift, the largest entry contributes exp(0) = 1 and the logarithm is finite. With
    // no entry taken s stays 0, but then nothing is written either.
    if (s == 0.0f) {
        // Every value lies far below the shift: take the true maximum so the row keeps
        // finite results.
        m = -std::numeric_limits<float>::infinity();
        for (int i = 0; i < n; ++i)
            if (taken(i) && value(i) > m) m = value(i);
        s = 0.0f;
        for (int i = 0; i < n; ++i)
            if (taken(i)) s += std::exp(value(i) - m);
    }
    const float l = std::log(s);
    // value(i) may read out[i] itself. That works because m and l are final by now and each entry
    // is read before it is overwritten.
    for (int i = 0; i < n; ++i)
        if (taken(i)) out[i] = (value(i) - m) - l;
}

// Maps a float to an integer as round(value / range * scale): 0.5 with range 2 and scale 127 is
// 31.75 and becomes 32. The range is a divisor and must not be 0.
template <typename Out>
void quantize_rows(const Matrix<float>& in, Matrix<Out>& out, float range, float scale) {
    out.resize(in.rows(), in.cols());
    const int used = round4(in.cols());
    for (int r = 0; r < in.rows(); ++r) {
        const float* src = in.row(r);
        Out* dst = out.row(r);
        int c = 0;
        for (; c < used && c < in.stride(); ++c) {
            const int32_t v = to_int((src[c] / range) * scale);
            // Byte outputs keep the low eight bits and do not clamp: -3 survives as int8, but 200
            // would turn into -56. Range and scale must therefore keep results within the byte
            // type.
            if constexpr (sizeof(Out) == 1)
                dst[c] = static_cast<Out>(static_cast<uint8_t>(static_cast<uint32_t>(v) & 0xFFu));
            else
                dst[c] = v;
        }
        // The byte product reads whole groups of 16, so the rest of the row is zeroed to add
        // nothing to the sums.
        for (; c < out.stride(); ++c) dst[c] = 0;
    }
}

}  // namespace

KernelPath kernel_path() { return use_sse() ? KernelPath::Sse : KernelPath::Scalar; }

// A request for SSE goes through the processor check, so forcing can never select instructions the
// machine lacks. Compare the returned path with the requested one to see whether it took effect.
KernelPath force_kernel_path(KernelPath path) {
    const int32_t p = path == KernelPath::Sse ? best_path() : 0;
    g_path.store(p, std::memory_order_relaxed);
    return p == 1 ? KernelPath::Sse : KernelPath::Scalar;
}

// With n = 6, eight elements of both inputs are read, and whatever stands in the padding enters
// the sum. At least one side must hold zeros there.
void vector_product(const float* a, const float* b, float& out, const int& n) {
    const int end = round4(n);
    if (use_sse()) {
        __m128 acc = _mm_setzero_ps();
        for (int i = 0; i < end; i += 4) acc = _mm_add_ps(acc, _mm_mul_ps(_mm_loadu_ps(a + i), _mm_loadu_ps(b + i)));
        alignas(16) float lanes[4];
        _mm_store_ps(lanes, acc);
        out = (lanes[0] + lanes[1]) + (lanes[2] + lanes[3]);
        return;
    }
    // Float addition is not associative, so a single running sum could differ in the last bits.
    // Four separate sums, added in the same order as above, reproduce the SSE result.
    float lanes[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    for (int i = 0; i < end; i += 4)
        for (int l = 0; l < 4; ++l) lanes[l] = lanes[l] + a[i + l] * b[i + l];
    out = (lanes[0] + lanes[1]) + (lanes[2] + lanes[3]);
}

void vector_product(const int32_t* a, const int32_t* b, int32_t& out, const int& n) {
    const int end = round4(n);
    if (use_sse()) {
        int_product_sse(a, b, out, end);
        return;
    }
    int32_t sum = 0;
    for (int i = 0; i < end; ++i) sum = wrap_add(sum, wrap_mul(a[i], b[i]));
    out = sum;
}

void vector_product(const int8_t* w, const uint8_t* x, int32_t& out, const int& n) {
    const int end = round16(n);
    if (use_sse()) {
        byte_product_sse(w, x, out, end);
        return;
    }
    int32_t sum = 0;
    // Works in pairs because saturation applies to each pair, not to the total: activations 255,
    // 255 with weights 127, 127 give 64770, which is clamped to 32767.
    for (int i = 0; i < end; i += 2) {
        const int32_t pair = static_cast<int32_t>(x[i]) * w[i] + static_cast<int32_t>(x[i + 1]) * w[i + 1];
        sum = wrap_add(sum, pair < -32768 ? -32768 : (pair > 32767 ? 32767 : pair));
    }
    out = sum;
}

void vector_plus(const float* a, const float* b, float* out, const int& n) {
    const int end = round4(n);
    if (use_sse()) {
        for (int i = 0; i < end; i += 4) _mm_storeu_ps(out + i, _mm_add_ps(_mm_loadu_ps(a + i), _mm_loadu_ps(b + i)));
        return;
    }
    for (int i = 0; i < end; ++i) out[i] = a[i] + b[i];
}

// Sums wrap on overflow in both paths; _mm_add_epi32 does so by itself and wrap_add imitates it.
void vector_plus(const int32_t* a, const int32_t* b, int32_t* out, const int& n) {
    const int end = round4(n);
    if (use_sse()) {
        for (int i = 0; i < end; i += 4) {
            const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i));
            const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_add_epi32(x, y));
        }
        return;
    }
    for (int i = 0; i < end; ++i) out[i] = wrap_add(a[i], b[i]);
}

void vector_minus(const float* a, const float* b, float* out, const int& n) {
    for (int i = 0; i < n; ++i) out[i] = a[i] - b[i];
}

void apply_scale(const float* in, const float& scale, float* out, const int& n, const int* requested) {
    for (int i = 0; i < n; ++i) out[i] = requested[i] >= 1 ? in[i] * scale : 0.0f;
}

// Input and output may be the same row, since each group is loaded before it is stored.
void apply_sigmoid(const float* in, float* out, const int& n) {
    const int end = round4(n);
    if (use_sse()) {
        const __m128 one = _mm_set1_ps(1.0f);
        for (int i = 0; i < end; i += 4) {
            const __m128 e = exp_ps(_mm_loadu_ps(in + i));
            _mm_storeu_ps(out + i, _mm_div_ps(e, _mm_add_ps(one, e)));
        }
        return;
    }
    for (int i = 0; i < end; ++i) {
        const float e = exp_ps_scalar(in[i]);
        out[i] = e / (1.0f + e);
    }
}

// The factor turns the integer sums back into float activations before the sigmoid. An input of 0
// gives 0.5 * 255 = 127.5 and is stored as 128.
void apply_sigmoid_int2uchar(const int32_t* in, uint8_t* out, const int& n, const float& factor) {
    const int end = round4(n);
    if (use_sse()) {
        const __m128 one = _mm_set1_ps(1.0f);
        const __m128 f = _mm_set1_ps(factor);
        alignas(16) float s[4];
        for (int i = 0; i < end; i += 4) {
            const __m128 x = _mm_mul_ps(_mm_cvtepi32_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i))), f);
            const __m128 e = exp_ps(x);
            _mm_store_ps(s, _mm_mul_ps(_mm_div_ps(e, _mm_add_ps(one, e)), _mm_set1_ps(255.0f)));
            // Rounds lane by lane through to_int, so ties fall as in the scalar loop.
            for (int l = 0; l < 4; ++l) out[i + l] = static_cast<uint8_t>(static_cast<uint32_t>(to_int(s[l])) & 0xFFu);
        }
        return;
    }
    for (int i = 0; i < end; ++i) {
        const float e = exp_ps_scalar(static_cast<float>(in[i]) * factor);
        out[i] = static_cast<uint8_t>(static_cast<uint32_t>(to_int((e / (1.0f + e)) * 255.0f)) & 0xFFu);
    }
}

void apply_log_softmax(const float* in, float* out, const int& n) {
    // The values are moved into out first and normalised there; memmove also copes with
    // overlapping buffers. A negative n is turned into 0, as it would otherwise become a huge byte
    // count.
    if (in != out) std::memmove(out, in, sizeof(float) * static_cast<size_t>(n > 0 ? n : 0));
    log_softmax(out, n, [](int) { return true; }, [out](int i) { return out[i]; });
}

// Normalises over the requested entries alone, so their probabilities add up to 1 among
// themselves, and the rest of out keeps its old contents. A negative flag counts as requested
// here, whereas the int form below wants a flag above 0.
void apply_log_softmax(const float* in, float* out, const int& n, const int* requested) {
    if (in != out)
        for (int i = 0; i < n; ++i)
            if (requested[i] != 0) out[i] = in[i];
    log_softmax(out, n, [requested](int i) { return requested[i] != 0; }, [out](int i) { return out[i]; });
}

void apply_log_softmax_int2float(const int32_t* in, float* out, const int& n, const float& factor) {
    for (int i = 0; i < n; ++i) out[i] = static_cast<float>(in[i]) * factor;
    log_softmax(out, n, [](int) { return true; }, [out](int i) { return out[i]; });
}

void apply_log_softmax_int2float(const int32_t* in, float* out, const int& n, const float& factor,
                                 const int* requested) {
    for (int i = 0; i < n; ++i)
        if (requested[i] > 0) out[i] = static_cast<float>(in[i]) * factor;
    log_softmax(out, n, [requested](int i) { return requested[i] > 0; }, [out](int i) { return out[i]; });
}

bool matrix_times_uchar_char(const Matrix<int8_t>& W, const Matrix<uint8_t>& X, Matrix<int32_t>& Y) {
    // Compares the rounded width because the kernel reads that far: 440 columns need a stride of
    // at least 448. The test precedes the resize so that a refusal leaves Y as it was.
    if (round16(W.cols()) > X.stride() && X.rows() > 0 && W.rows() > 0) return false;
    Y.resize(X.rows(), W.rows());
    for (int f = 0; f < X.rows(); ++f) {
        int32_t* y = Y.row(f);
        for (int o = 0; o < W.rows(); ++o) vector_product(W.row(o), X.row(f), y[o], W.cols());
    }
    return true;
}

// Fills one row on demand. Y must already have its shape, because rows and outputs that are not
// asked for are left alone.
bool matrix_times_uchar_char(const Matrix<int8_t>& W, const Matrix<uint8_t>& X, Matrix<int32_t>& Y,
                             const int* requested, const int& k) {
    if (k < 0 || k >= X.rows() || k >= Y.rows() || W.rows() > Y.cols() || round16(W.cols()) > X.stride()) return false;
    int32_t* y = Y.row(k);
    for (int o = 0; o < W.rows(); ++o)
        if (requested[o] != 0) vector_product(W.row(o), X.row(k), y[o], W.cols());
    return true;
}

void matrix_plus_vector(const Matrix<int32_t>& A, const int32_t* b, Matrix<int32_t>& R) {
    R.resize(A.rows(), A.cols());
    for (int r = 0; r < A.rows(); ++r) vector_plus(A.row(r), b, R.row(r), A.cols());
}

// Adds the bias to the whole row k whatever was requested, so sums of outputs that were not
// requested carry no meaning. A k outside A still gives R its shape.
void matrix_plus_vector(const Matrix<int32_t>& A, const int32_t* b, Matrix<int32_t>& R, const int* /*requested*/,
                        const int& k) {
    R.resize(A.rows(), A.cols());
    if (k < 0 || k >= A.rows()) return;
    vector_plus(A.row(k), b, R.row(k), A.cols());
}

// Both matrices keep their vectors in rows, so this is B times A transposed: A of 3 x 4 and B of 2
// x 4 give R of 2 x 3.
bool matrix_times_int_int(const Matrix<int32_t>& A, const Matrix<int32_t>& B, Matrix<int32_t>& R) {
    if (A.cols() != B.cols()) return false;
    R.resize(B.rows(), A.rows());
    for (int j = 0; j < B.rows(); ++j)
        for (int i = 0; i < A.rows(); ++i) vector_product(A.row(i), B.row(j), R.row(j)[i], A.cols());
    return true;
}

bool matrix_times(const Matrix<float>& A, const Matrix<float>& B, Matrix<float>& R) {
    if (A.cols() != B.cols()) {
        std::fprintf(stderr, "matrix dim not right\n");
        return false;
    }
    R.resize(B.rows(), A.rows());
    for (int j = 0; j < B.rows(); ++j)
        for (int i = 0; i < A.rows(); ++i) vector_product(A.row(i), B.row(j), R.row(j)[i], B.cols());
    return true;
}

bool matrix_times(const Matrix<float>& A, const Matrix<float>& B, Matrix<float>& R, const int* requested,
                  const int& k) {
    if (A.cols() != B.cols()) {
        std::fprintf(stderr, "matrix dim not right\n");
        return false;
    }
    R.resize(B.rows(), A.rows());
    if (k < 0 || k >= B.rows()) return true;
    float* r = R.row(k);
    // An entry that is not exactly 0 counts as computed already and is kept, so a row must hold
    // zeros before it is filled from new input.
    for (int i = 0; i < A.rows(); ++i)
        if (requested[i] != 0 && r[i] == 0.0f) vector_product(A.row(i), B.row(k), r[i], B.cols());
    return true;
}

// The three overloads differ only in the element type, which decides whether a result is cut to
// its low byte or kept as int32.
void linear_quantize(const Matrix<float>& in, Matrix<int8_t>& out, const float& range, const float& scale) {
    quantize_rows(in, out, range, scale);
}
void linear_quantize(const Matrix<float>& in, Matrix<uint8_t>& out, const float& range, const float& scale) {
    quantize_rows(in, out, range, scale);
}
void linear_quantize(const Matrix<float>& in, Matrix<int32_t>& out, const float& range, const float& scale) {
    quantize_rows(in, out, range, scale);
}

float row_abs_max(const float* row, const int& n) {
    float m = 0.0f;
    // A NaN fails the comparison and is skipped, so it cannot become the maximum. No values, or
    // only zeros, give 0.
    for (int i = 0; i < n; ++i) m = std::fabs(row[i]) > m ? std::fabs(row[i]) : m;
    return m;
}

float matrix_abs_max(const Matrix<float>& m) {
    float best = 0.0f;
    for (int r = 0; r < m.rows(); ++r) {
        // Looks at cols values and not at the stride, so padding cannot raise the maximum.
        const float v = row_abs_max(m.row(r), m.cols());
        if (v > best) best = v;
    }
    return best;
}

}  // namespace DX_SR::DNN

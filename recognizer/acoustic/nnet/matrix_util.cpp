/*
 * Converts matrices and vectors between number types and scales by changing stored values and
 * magnitude together, so the real values stay the same up to rounding and saturation. The
 * conversions fit the destination's shape, convert each element, and set the magnitude last. Other
 * helpers point views at column or row ranges, copy rows, subtract arrays, and compare a matrix
 * with its int32 counterpart in real units.
 */
#include "recognizer/acoustic/nnet/matrix_util.h"

#include <cmath>
#include <sstream>
#include <string>

#include "recognizer/acoustic/nnet/nnet_error.h"
#include "recognizer/acoustic/nnet/saturate.h"

namespace yk_decoder {

namespace {

constexpr const char* kSource = "nnet/matrix_util.h";

// The magnitude of a re-scaled result: src × b / a in float32, product first. A zero a
// (an all-zero source) would make it infinite; the stored zeros mean the same under any
// finite magnitude, and an infinite one would poison later products with 0 × inf.
float scaled_magnitude(float src_mag, float a, float b) {
    // With src_mag = 1, b = 2048 and a = 4 this gives 512; with a = 0 the quotient is infinite and
    // the fallback gives 2048.
    const float mag = src_mag * b / a;
    if (std::isfinite(mag)) return mag;
    return src_mag * b;
}

// Integers round halves away from zero and then saturate: 2.5 becomes 3, −2.5 becomes −3, and
// 40000 stored as int16 becomes 32767. A float destination is just narrowed.
template <typename Dst>
Dst store(double y) {
    if constexpr (std::same_as<Dst, float>) {
        return static_cast<float>(y);
    } else {
        return saturate_trunc<Dst>(std::round(y));
    }
}

template <typename Dst, typename Src>
void fit_shape(Matrix<Dst>& dst, const Matrix<Src>& src) {
    // Resize merely reports and returns when dst is a view, so its success has to be tested
    // afterwards. Equal shapes skip it, which lets a view of the right size serve as destination.
    if (dst.NumRows() != src.NumRows() || dst.NumCols() != src.NumCols()) dst.Resize(src.NumRows(), src.NumCols());
    // A view that could not take the shape must not be written past its end.
    YK_NNET_CHECK(kSource, dst.NumRows() == src.NumRows() && dst.NumCols() == src.NumCols());
}

}  // namespace

// With a largest value of 4.0 as a and b = 2048 the factor is 512: 4.0 is stored as 2048, 1.0 as
// 512, and a source magnitude of 1 becomes 512. Running in place works because each element is
// read before the same position is written.
template <typename Dst, typename Src>
    requires(!(std::same_as<Dst, int16_t> && std::same_as<Src, int32_t>))
void LinearQuantize(Matrix<Dst>& dst, const Matrix<Src>& src, float a, float b) {
    fit_shape(dst, src);
    const float f = b / a;
    const float mag = scaled_magnitude(src.Mag(), a, b);
    // A factor beyond the float range means values too small for any finite magnitude
    // (a = the largest of them): they lie below one step of the fallback magnitude and
    // are stored as zeros, not as the saturated products of an infinite factor.
    const bool vanishing = !std::same_as<Dst, float> && !std::isfinite(f);
    for (int32_t r = 0; r < src.NumRows(); ++r) {
        const Src* in = src.Row(r);
        Dst* out = dst.Row(r);
        for (int32_t c = 0; c < src.NumCols(); ++c) {
            const double x = static_cast<double>(in[c]);
            // Zeros are tested before multiplying, since zero times an infinite factor would be
            // NaN.
            out[c] = x == 0.0 || vanishing ? Dst(0) : store<Dst>(x * static_cast<double>(f));
        }
    }
    dst.SetMag(mag);
}

// Multiplies before dividing, so b / a is never rounded to float on its own as it is in the matrix
// form. With x = 3, b = 1 and a = 2 the quotient 1.5 is stored as 2 in an integer vector.
template <typename Dst, typename Src>
void LinearQuantize(Vector<Dst>& dst, const Vector<Src>& src, float a, float b) {
    if (dst.Dim() != src.Dim()) dst.Resize(src.Dim());
    const float mag = scaled_magnitude(src.Mag(), a, b);
    const Src* in = src.Data();
    Dst* out = dst.Data();
    for (int32_t i = 0; i < src.Dim(); ++i) {
        const double x = static_cast<double>(in[i]);
        // The zero test also covers a = 0, where 0 × b / a would be NaN.
        out[i] = x == 0.0 ? Dst(0) : store<Dst>((x * static_cast<double>(b)) / static_cast<double>(a));
    }
    dst.SetMag(mag);
}

// Uses the vector form's arithmetic on a matrix. An int32 of 1536 at magnitude 1024, with a = 1024
// and b = 1, becomes 1.5 at magnitude 1.
template <typename Dst, typename Src>
void LinearQuantize2(Matrix<Dst>& dst, const Matrix<Src>& src, float a, float b) {
    fit_shape(dst, src);
    const float mag = scaled_magnitude(src.Mag(), a, b);
    for (int32_t r = 0; r < src.NumRows(); ++r) {
        const Src* in = src.Row(r);
        Dst* out = dst.Row(r);
        for (int32_t c = 0; c < src.NumCols(); ++c) {
            const double x = static_cast<double>(in[c]);
            out[c] = x == 0.0 ? Dst(0) : store<Dst>((x * static_cast<double>(b)) / static_cast<double>(a));
        }
    }
    dst.SetMag(mag);
    // Has to follow SetMag, because the comparison divides by dst's magnitude. The returned count
    // is dropped, so a mismatch is reported but does not stop the caller.
    CompareMat(dst, src);
}

// The view keeps src's stride, so its rows step over the columns outside the range. For stride 16,
// c = 3 and n = 2, row r of the view starts at element 16r + 3 of src. Call it again once src gets
// fresh storage, as the old pointer would dangle.
template <SizedElement T>
void SetColRange(Matrix<T>& dst, Matrix<T>& src, int32_t c, int32_t n) {
    YK_NNET_CHECK(kSource, dst.IsSub() == true);
    YK_NNET_CHECK(kSource, src.NumRows() > 0);
    YK_NNET_CHECK(kSource, c >= 0 && n > 0 && c + n <= src.NumCols());
    dst.SetRows(src.NumRows());
    dst.SetCols(n, src.Stride());
    dst.SetData(src.Data() + c);
    // A copy of the value: a later SetMag on src does not reach the view.
    dst.SetMag(src.Mag());
}

// The checks run before the first setter, so a rejected range leaves dst as it was.
template <FloorableElement T>
void SetRowRange(Matrix<T>& dst, Matrix<T>& src, int32_t r1, int32_t num_rows) {
    YK_NNET_CHECK(kSource, dst.IsSub() == true);
    YK_NNET_CHECK(kSource, r1 >= 0 && r1 < src.NumRows() && r1 + num_rows <= src.NumRows() && num_rows > 0);
    dst.SetRows(num_rows);
    dst.SetCols(src.NumCols(), src.Stride());
    // Row already adds r1 × stride, so row 0 of the view is row r1 of src.
    dst.SetData(src.Row(r1));
    dst.SetMag(src.Mag());
}

// dst is never resized here; the caller must give it n rows and src's column count beforehand. The
// early returns leave its elements and magnitude untouched.
template <typename T>
    requires std::same_as<T, float> || std::same_as<T, int16_t>
void CopyFromMatByRow(Matrix<T>& dst, const Matrix<T>& src, int32_t r, int32_t n) {
    if (n != dst.NumRows()) {
        nnet_report(kSource, __LINE__, "copy mat from row : row is not equal");
        return;
    }
    if (n > src.NumRows() || src.NumCols() != dst.NumCols()) {
        nnet_report(kSource, __LINE__,
                    "copy mat from row error " + std::to_string(src.NumRows()) + " " + std::to_string(n));
        return;
    }
    if (n > 0) {
        // Both ends first, so a range past src fails before anything is copied.
        (void)src.Row(r);
        (void)src.Row(r + n - 1);
    }
    for (int32_t i = 0; i < n; ++i) {
        const T* in = src.Row(r + i);
        T* out = dst.Row(i);
        for (int32_t c = 0; c < src.NumCols(); ++c) out[c] = in[c];
    }
    dst.SetMag(src.Mag());
}

// Each position is read before it is written, so c may also be b. Ranges shifted against each
// other must not overlap.
void vector_minus(const float* a, const float* b, float* c, int32_t n) {
    for (int32_t i = 0; i < n; ++i) c[i] = a[i] - b[i];
}

// The tolerance is absolute and in real units, so it does not grow with the magnitudes: 1.5 at
// magnitude 1 matches 1536 at magnitude 1024, while 1700 there is about 1.66 and is reported.
template <typename T>
    requires std::same_as<T, float> || std::same_as<T, int16_t>
int32_t CompareMat(const Matrix<T>& mat1, const Matrix<int32_t>& mat2) {
    YK_NNET_CHECK(kSource, mat1.NumRows() == mat2.NumRows() && mat1.NumCols() == mat2.NumCols());
    int32_t reported = 0;
    for (int32_t r = 0; r < mat1.NumRows(); ++r) {
        const T* row1 = mat1.Row(r);
        const int32_t* row2 = mat2.Row(r);
        for (int32_t c = 0; c < mat1.NumCols(); ++c) {
            const float u = static_cast<float>(row1[c]) / mat1.Mag();
            const float v = static_cast<float>(row2[c]) / mat2.Mag();
            // A NaN difference compares false and is therefore not reported.
            if (std::fabs(u - v) > 0.1f) {
                std::ostringstream text;
                text << "error linearquantize " << r << " " << c << " " << +row1[c] << " " << row2[c] << " " << u
                     << " " << v;
                nnet_report(kSource, __LINE__, text.str());
                ++reported;
            }
        }
    }
    return reported;
}

// The template bodies are in this source file, so a new type pair needs its own line here or its
// callers will not link.
template void LinearQuantize<int16_t, float>(Matrix<int16_t>&, const Matrix<float>&, float, float);
template void LinearQuantize<int32_t, float>(Matrix<int32_t>&, const Matrix<float>&, float, float);
template void LinearQuantize<int32_t, int32_t>(Matrix<int32_t>&, const Matrix<int32_t>&, float, float);
template void LinearQuantize<float, int32_t>(Matrix<float>&, const Matrix<int32_t>&, float, float);
template void LinearQuantize<int32_t, float>(Vector<int32_t>&, const Vector<float>&, float, float);
template void LinearQuantize<int32_t, int32_t>(Vector<int32_t>&, const Vector<int32_t>&, float, float);
template void LinearQuantize<int16_t, float>(Vector<int16_t>&, const Vector<float>&, float, float);
template void LinearQuantize2<float, int32_t>(Matrix<float>&, const Matrix<int32_t>&, float, float);
template void SetColRange<float>(Matrix<float>&, Matrix<float>&, int32_t, int32_t);
template void SetColRange<int32_t>(Matrix<int32_t>&, Matrix<int32_t>&, int32_t, int32_t);
template void SetColRange<int16_t>(Matrix<int16_t>&, Matrix<int16_t>&, int32_t, int32_t);
template void SetRowRange<float>(Matrix<float>&, Matrix<float>&, int32_t, int32_t);
template void SetRowRange<int32_t>(Matrix<int32_t>&, Matrix<int32_t>&, int32_t, int32_t);
template void CopyFromMatByRow<float>(Matrix<float>&, const Matrix<float>&, int32_t, int32_t);
template void CopyFromMatByRow<int16_t>(Matrix<int16_t>&, const Matrix<int16_t>&, int32_t, int32_t);
template int32_t CompareMat<float>(const Matrix<float>&, const Matrix<int32_t>&);
template int32_t CompareMat<int16_t>(const Matrix<int16_t>&, const Matrix<int32_t>&);

}  // namespace yk_decoder

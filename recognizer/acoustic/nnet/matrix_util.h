#pragma once

#include <concepts>
#include <cstdint>

#include "recognizer/acoustic/nnet/matrix.h"
#include "recognizer/acoustic/nnet/vector.h"

namespace yk_decoder {

/// Re-scales src by b / a into dst: dst takes src's shape (a view destination must
/// already have it, else NnetError) and the magnitude src.Mag() × b / a, so a = the
/// source magnitude and b = a target magnitude bring integers to the target magnitude.
/// Per element, with f = b / a in float32:
///   integer destination from a matrix: round(x × f) in float64, halves away from zero;
///   float destination from an int32 matrix: x × f in float64, stored as float32.
/// dst and src may be the same matrix. Results outside the destination type saturate.
/// a = 0 (an all-zero source, whose largest magnitude is 0) stores zeros for zeros and
/// gives the finite magnitude src.Mag() × b instead of an infinite one. Likewise an a so
/// small that f overflows float stores zeros for an integer destination, at that magnitude.
/// Pairs: <int16, float>, <int32, float>, <int32, int32>, <float, int32>. The int32 to
/// int16 requantiser with clamping is the overload in int16_kernels.h.
template <typename Dst, typename Src>
    requires(!(std::same_as<Dst, int16_t> && std::same_as<Src, int32_t>))
void LinearQuantize(Matrix<Dst>& dst, const Matrix<Src>& src, float a, float b);

/// The vector form: round((x × b) / a) all in float64, magnitude src.Mag() × b / a, with
/// the same zero-source and saturation rules. dst is resized only when its dimension
/// differs, so dst and src may be the same vector. Pairs: <int32, float>, <int32, int32>,
/// <int16, float>.
template <typename Dst, typename Src>
void LinearQuantize(Vector<Dst>& dst, const Vector<Src>& src, float a, float b);

/// <float, int32>: y = (x × b) / a in float64 stored as float32, magnitude as above; then
/// CompareMat(dst, src).
template <typename Dst, typename Src>
void LinearQuantize2(Matrix<Dst>& dst, const Matrix<Src>& src, float a, float b);

/// Points the view dst at columns c … c + n − 1 of every row of src, with src's rows,
/// stride and (current) magnitude. Writing through the view changes src. NnetError when
/// dst is not a view ("dst.IsSub() == true"), src has no rows ("src.NumRows() > 0") or
/// the range leaves src ("c >= 0 && n > 0 && c + n <= src.NumCols()").
template <SizedElement T>
void SetColRange(Matrix<T>& dst, Matrix<T>& src, int32_t c, int32_t n);

/// Points the view dst at rows r1 … r1 + num_rows − 1 of src. NnetError when dst is not a
/// view or the range leaves src.
template <FloorableElement T>
void SetRowRange(Matrix<T>& dst, Matrix<T>& src, int32_t r1, int32_t num_rows);

/// Copies src rows r … r + n − 1 into dst rows 0 … n − 1 and takes src's magnitude.
/// n ≠ dst's rows, n > src's rows or different column counts are reported on standard
/// output and copy nothing; rows past src's end are an NnetError from Row.
template <typename T>
    requires std::same_as<T, float> || std::same_as<T, int16_t>
void CopyFromMatByRow(Matrix<T>& dst, const Matrix<T>& src, int32_t r, int32_t n);

/// c[i] = a[i] − b[i] for i < n; c may be a.
void vector_minus(const float* a, const float* b, float* c, int32_t n);

/// Reports on standard output every element whose real values (stored / magnitude, in
/// float) differ by more than 0.1. Shapes must agree (NnetError otherwise). Returns the
/// number of elements reported. mat1 is float or int16.
template <typename T>
    requires std::same_as<T, float> || std::same_as<T, int16_t>
int32_t CompareMat(const Matrix<T>& mat1, const Matrix<int32_t>& mat2);

// Debug printers, kept silent.
template <typename T>
inline void print_matrix_int(const Matrix<T>&) {}
template <typename T>
inline void print_matrix_float(const Matrix<T>&) {}
template <typename T>
inline void print_vector_int(const Vector<T>&) {}

}  // namespace yk_decoder

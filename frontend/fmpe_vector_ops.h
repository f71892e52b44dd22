#pragma once

// The vector routines of the fMPE stage, named after the signal-processing library
// functions they stand in for. Each returns 0. Lengths are element counts (≥ 0).
namespace Fmpe {

/// result = constant − 0.5 Σ_d (x_d − mean_d)² · inv_var_d, summed in double.
int ippsLogGaussSingle_32f(const float* x, const float* mean, const float* inv_var, int len, float* result,
                           double constant);
/// results[i] = the log-likelihood of the vector at x + i · step, i < count.
int ippsLogGauss_32f_D2(const float* x, int step, const float* mean, const float* inv_var, int len, float* results,
                        int count, double constant);
/// b_i = ln(e^a_i + e^b_i) in float, with the −23.0258509299405 cut and −9e9 floor.
int ippsLogAdd_32f(const float* a, float* b, int len, int hint);
int ippsCopy_32f(const float* src, float* dst, int len);
int ippsSum_32f(const float* src, int len, float* sum, int hint);
/// b_i −= a_i.
int ippsSub_32f_I(const float* a, float* b, int len);
/// dst_i = b_i − a_i.
int ippsSub_32f(const float* a, const float* b, float* dst, int len);
int ippsExp_32f_I(float* x, int len);
int ippsMulC_32f_I(float c, float* x, int len);
int ippsMulC_32f(const float* x, float c, float* dst, int len);
/// b_i += a_i.
int ippsAdd_32f_I(const float* a, float* b, int len);
int ippsZero_32f(float* x, int len);

}  // namespace Fmpe

#include "recognizer/acoustic/dnn_batch_steps.h"

#include <algorithm>
#include <cfloat>

#include "recognizer/acoustic/dnn_kernels.h"
#include "recognizer/frame/sr_report.h"

namespace DX_SR::DNN {

bool plan_batch(const IModels::Batch& batch, int32_t window, const char* who, BatchPlan& plan) {
    plan = BatchPlan();
    const int32_t half = (window - 1) / 2;
    const int32_t s = batch.start_index;
    const int32_t e = batch.end_index;
    const int32_t L = batch.array_length;
    if (window < 1 || batch.frames == nullptr || batch.scores == nullptr || L <= 0 || s < half || e < s || e > L) {
        SR_REPORT(who, "batch at frame %d lacks context (start %d, end %d, length %d, window %d)", batch.calc_start, s,
                  e, L, window);
        return false;
    }
    plan.half = half;
    plan.start = s;
    // A calc end past the end index names frames beyond it: they are scored only when
    // their window is in the arrays.
    plan.frames = std::max(batch.calc_end - batch.calc_start, e - s);
    int32_t n = (plan.frames + 1) / 2;
    // Computed frame k reads entries up to s − half + 2k + window − 1.
    // A negative room must give 0, not the 1 that truncating division would leave.
    const int32_t room = L - (s - half) - window;
    const int32_t fit = room < 0 ? 0 : room / 2 + 1;
    n = std::min(n, fit);
    // Arrays that end before the right context of the last frames: the frames whose
    // window is complete are scored, the others get log zero.
    if (e > L - half)
        SR_REPORT(who, "batch at frame %d: frames from %d on lack right context", batch.calc_start,
                  batch.calc_start + 2 * n);
    plan.computed = n;
    return true;
}

void mark_unscored(const IModels::Batch& batch, int32_t first, int32_t last, int32_t outputs) {
    if (batch.scores == nullptr) return;
    first = std::max(first, 0);
    last = std::min(last, batch.array_length);
    for (int32_t i = first; i < last; ++i) {
        float* s = batch.scores[i];
        if (s != nullptr) std::fill(s, s + outputs, -FLT_MAX);
    }
}

void first_layer_forward(const Component& layer, const IModels::Batch& batch, const BatchPlan& plan,
                         int32_t window, int32_t input_vec_size, Matrix<float>& out) {
    const int32_t outputs = layer.weights.rows();
    out.resize(plan.computed, outputs);
    const int32_t base = plan.start - plan.half;
    for (int32_t k = 0; k < plan.computed; ++k) {
        float* row = out.row(k);
        for (int32_t o = 0; o < outputs; ++o) {
            const float* w = layer.weights.row(o);
            float value = 0.0f;
            for (int32_t j = 0; j < window; ++j) {
                float part = 0.0f;
                vector_product(w + j * input_vec_size, batch.frames[base + 2 * k + j], part, input_vec_size);
                value = value + part;
            }
            row[o] = value;
        }
        vector_plus(row, layer.bias.row(0), row, outputs);
        if (layer.type == 0) apply_sigmoid(row, row, outputs);
    }
}

int32_t scored_entry(const IModels::Batch& batch, const BatchPlan& plan, int32_t frame, int32_t& k) {
    if (frame < plan.start || frame >= plan.start + plan.frames || frame >= batch.array_length) return -1;
    k = (frame - plan.start) / 2;
    return frame;
}

}  // namespace DX_SR::DNN

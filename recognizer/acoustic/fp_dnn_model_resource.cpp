/*
 * Turns a float model into one whose layers after the first are quantised. check reports what
 * keeps a source from being used this way; the constructor does not call it, so it has to run
 * beforehand. The constructor copies the tables, keeps layer 0 in float and sends the others
 * through quantize_component, so layers[i] comes from source component i + 1.
 */
#include "recognizer/acoustic/fp_dnn_model_resource.h"

#include "recognizer/acoustic/dnn_kernels.h"

namespace DX_SR::DNN {

std::string FPDnnModelResource::check(const DnnModelResource& source) {
    const int n = source.component_count();
    if (n < 3) return "a model needs at least 3 layers, this one has " + std::to_string(n);
    for (int i = 0; i < n; ++i) {
        const Component& c = source.components[static_cast<size_t>(i)];
        // Three layers must have types 0, 0, 1: FixPointDnnModel applies a sigmoid after its
        // hidden quantised layers and a log-softmax at the last without looking at the type.
        const int32_t want = i + 1 < n ? 0 : 1;
        if (c.type != want)
            return "layer " + std::to_string(i) + " has type " + std::to_string(c.type) + ", expected " +
                   std::to_string(want);
        if (c.bias.rows() != 1 || c.bias.cols() != c.weights.rows())
            return "layer " + std::to_string(i) + " bias does not match its outputs";
        if (i > 0 && c.weights.cols() != source.components[static_cast<size_t>(i - 1)].weights.rows())
            return "layer " + std::to_string(i) + " does not take the previous layer's outputs";
    }
    // DnnModelResource::read_istream lets 39 values per frame through; here 36 or 40 pass and 39
    // does not.
    if (source.input_vec_size <= 0 || source.input_vec_size % 4 != 0)
        return "input_vec_size " + std::to_string(source.input_vec_size) + " is not a positive multiple of 4";
    if (source.frame_window < 1) return "frame window " + std::to_string(source.frame_window) + " below 1";
    if (source.components[0].weights.cols() != source.frame_window * source.input_vec_size)
        return "first layer does not take frame window × input_vec_size values";
    if (source.state_output.rows() != 1 || source.state_output.cols() != source.dnn_output_cnt())
        return "state output does not hold one value per output";
    return "";
}

FixPointComponent quantize_component(const Component& layer) {
    FixPointComponent q;
    q.type = layer.type;
    float m = matrix_abs_max(layer.weights);
    // An all-zero layer would divide by 0: its weights and bias quantise to zeros.
    if (!(m > 0.0f)) m = 1.0f;
    q.weight_range = m;
    linear_quantize(layer.weights, q.weights, m, 127.0f);
    // 32385 is 255 × 127, the scale of an activation times a weight, so the bias can be added
    // straight to the accumulators. With m = 2, a weight of 2.0 becomes 127 and a bias of 2.0
    // becomes 32385.
    linear_quantize(layer.bias, q.bias, m, 32385.0f);
    return q;
}

FPDnnModelResource::FPDnnModelResource(const DnnModelResource& source)
    : calc_confidence(source.calc_confidence),
      transition_matrices(source.transition_matrices),
      state_output(source.state_output),
      hmm_dnn_map(source.hmm_dnn_map),
      input_vec_size(source.input_vec_size),
      frame_window(source.frame_window),
      scale(source.scale) {
    // Built over this object's own copies, since the source's row pointers would dangle once the
    // source is gone.
    transition_rows = build_transition_rows(transition_matrices);
    if (source.components.empty()) return;
    first_layer = source.components[0];
    for (size_t i = 1; i < source.components.size(); ++i) layers.push_back(quantize_component(source.components[i]));
    layer_count = static_cast<int32_t>(layers.size());
}

int FPDnnModelResource::dnn_output_cnt() const { return layers.empty() ? 0 : layers.back().weights.rows(); }

}  // namespace DX_SR::DNN

#pragma once

// A small random feed-forward DNN model (the float resource, ready to write with its
// writer), hand-made batches over it, and a double-precision forward pass computed
// directly from the float weights, for the DNN model tests and benchmarks.
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "recognizer/acoustic/dnn_model_resource.h"
#include "recognizer/acoustic/i_models.h"

namespace yk_test {

/// Layer widths: sizes[0] = window × input values, then each layer's outputs.
inline void random_dnn(DX_SR::DNN::DnnModelResource& r, std::mt19937& rng, int input_vec_size, int window,
                       const std::vector<int>& widths, float weight_scale = 0.5f) {
    using DX_SR::DNN::Matrix;
    r.components.clear();
    r.transition_matrices.clear();
    std::uniform_real_distribution<float> u(-weight_scale, weight_scale);
    int in = input_vec_size * window;
    for (size_t i = 0; i < widths.size(); ++i) {
        DX_SR::DNN::Component c;
        c.type = i + 1 < widths.size() ? 0 : 1;
        c.weights.resize(widths[i], in);
        for (int o = 0; o < widths[i]; ++o)
            for (int j = 0; j < in; ++j) c.weights.row(o)[j] = u(rng);
        c.bias.resize(1, widths[i]);
        for (int o = 0; o < widths[i]; ++o) c.bias.row(0)[o] = u(rng);
        r.components.push_back(c);
        in = widths[i];
    }
    const int outputs = widths.back();
    // One 3-emitting-state HMM per three outputs, all on one transition matrix.
    Matrix<float> t;
    t.resize(5, 5);
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 5; ++j) t.row(i)[j] = -3.4028235e38f;
    t.row(0)[1] = 0.0f;
    t.row(0)[4] = -2.0f;
    for (int i = 1; i < 4; ++i) {
        t.row(i)[i] = std::log(0.6f);
        t.row(i)[i + 1] = std::log(0.4f);
    }
    r.transition_matrices.push_back(t);
    r.transition_rows = DX_SR::DNN::build_transition_rows(r.transition_matrices);
    r.state_output.resize(1, outputs);
    std::uniform_real_distribution<float> prior(-4.0f, -0.5f);
    for (int o = 0; o < outputs; ++o) r.state_output.row(0)[o] = prior(rng);
    Matrix<int32_t>& map = r.hmm_dnn_map.matrix();
    const int hmms = outputs / 3;
    map.resize(hmms, 5);
    for (int h = 0; h < hmms; ++h) {
        int32_t* row = map.row(h);
        row[0] = 5;
        for (int s = 1; s <= 3; ++s) row[s] = 3 * h + s - 1;
        row[4] = 0;
    }
    r.input_vec_size = input_vec_size;
    r.frame_window = window;
    r.scale = 1.0f;
}

/// Frames and buffers of one batch as the decodable builds it for batch form 1: start
/// index = half the window, `scored` frames to score, the context on both sides.
struct DnnBatch {
    std::vector<std::vector<float>> frames, scores, posts;
    std::vector<float*> frame_ptr, score_ptr, post_ptr;
    DX_SR::IModels::Batch batch;

    DnnBatch(std::mt19937& rng, int dim, int window, int scored, int outputs) {
        const int half = (window - 1) / 2;
        const int length = scored + 2 * half;
        std::normal_distribution<float> g(0.0f, 1.0f);
        for (int i = 0; i < length; ++i) {
            frames.emplace_back(static_cast<size_t>(dim));
            for (float& v : frames.back()) v = g(rng);
            scores.emplace_back(static_cast<size_t>(outputs), 0.0f);
            posts.emplace_back(static_cast<size_t>(outputs), 0.0f);
        }
        for (int i = 0; i < length; ++i) {
            frame_ptr.push_back(frames[i].data());
            score_ptr.push_back(scores[i].data());
            post_ptr.push_back(posts[i].data());
        }
        batch.frames = frame_ptr.data();
        batch.scores = score_ptr.data();
        batch.posteriors = post_ptr.data();
        batch.start_index = half;
        batch.end_index = half + scored;
        batch.array_length = length;
        batch.calc_start = 5;
        batch.calc_end = 5 + scored;
    }
};

/// Log posteriors (over the requested outputs, −inf elsewhere) of the window of frames
/// first … first + window − 1, from the float weights in double precision.
inline std::vector<double> reference_log_posteriors_at(const DX_SR::DNN::DnnModelResource& r,
                                                       const std::vector<std::vector<float>>& frames, int first,
                                                       const std::vector<int>& requested) {
    std::vector<double> x;
    for (int j = 0; j < r.frame_window; ++j)
        for (int d = 0; d < r.input_vec_size; ++d) x.push_back(frames[static_cast<size_t>(first + j)][static_cast<size_t>(d)]);
    for (size_t l = 0; l < r.components.size(); ++l) {
        const DX_SR::DNN::Component& c = r.components[l];
        std::vector<double> y(static_cast<size_t>(c.weights.rows()));
        for (int o = 0; o < c.weights.rows(); ++o) {
            double v = c.bias.row(0)[o];
            for (int i = 0; i < c.weights.cols(); ++i) v += double{c.weights.row(o)[i]} * x[static_cast<size_t>(i)];
            y[static_cast<size_t>(o)] = l + 1 < r.components.size() ? 1.0 / (1.0 + std::exp(-v)) : v;
        }
        x = y;
    }
    double m = -INFINITY;
    for (size_t o = 0; o < x.size(); ++o)
        if (requested[o] > 0) m = std::max(m, x[o]);
    double s2 = 0.0;
    for (size_t o = 0; o < x.size(); ++o)
        if (requested[o] > 0) s2 += std::exp(x[o] - m);
    std::vector<double> out(x.size(), -INFINITY);
    for (size_t o = 0; o < x.size(); ++o)
        if (requested[o] > 0) out[o] = x[o] - m - std::log(s2);
    return out;
}

/// The same for the computed frame that array index `index` of a batch belongs to.
inline std::vector<double> reference_log_posteriors(const DX_SR::DNN::DnnModelResource& r, const DnnBatch& b, int index,
                                                    const std::vector<int>& requested) {
    const int half = (r.frame_window - 1) / 2;
    const int s = b.batch.start_index;
    return reference_log_posteriors_at(r, b.frames, s - half + 2 * ((index - s) / 2), requested);
}

}  // namespace yk_test

/*
 * Reads, checks and writes the float network with its transition matrices, log priors and HMM map.
 * read_istream follows the file order, and later checks lean on earlier parts: priors and map are
 * held against the output count of the last layer, the map also against the matrix sizes, and the
 * input sizes against the first layer. write_ostream emits the same order, so a field added to one
 * must be added to the other at the same place.
 */
#include "recognizer/acoustic/dnn_model_resource.h"

#include <cmath>
#include <cstdio>
#include <string>

namespace DX_SR::DNN {

namespace {

// Upper bounds on counts, far above any real model, that keep a damaged header from
// looping for long; the stream running out stops reading sooner.
constexpr int32_t kMaxLayers = 1 << 12;
constexpr int32_t kMaxTransitions = 1 << 20;

// The bytes go into v in the order they arrive, so the little-endian file reads correctly only on
// a little-endian host.
bool read_int(std::istream& is, int32_t& v) { return static_cast<bool>(is.read(reinterpret_cast<char*>(&v), 4)); }
void write_int(std::ostream& os, int32_t v) { os.write(reinterpret_cast<const char*>(&v), 4); }

bool all_finite(const Matrix<float>& m) {
    for (int r = 0; r < m.rows(); ++r)
        for (int c = 0; c < m.cols(); ++c)
            if (!std::isfinite(m.row(r)[c])) return false;
    return true;
}

int fail(int line, const std::string& what) {
    std::fprintf(stderr, "dnn_model_resource.cpp:%d:%s\n", line, what.c_str());
    return -1;
}

}  // namespace

int read_component(std::istream& is, Component& layer) {
    if (!read_int(is, layer.type)) return -1;
    if (read_matrix(is, layer.weights) != 0 || read_matrix(is, layer.bias) != 0) return -1;
    return 0;
}

int write_component(std::ostream& os, const Component& layer) {
    write_int(os, layer.type);
    write_matrix(os, layer.weights);
    write_matrix(os, layer.bias);
    return 0;
}

// Rows are padded, so a 3 × 3 matrix starts row 1 at element 4 and callers need a pointer per row.
// The pointers reach into the matrices' own storage and dangle once a matrix is reallocated or
// destroyed.
std::vector<std::vector<const float*>> build_transition_rows(const std::vector<Matrix<float>>& matrices) {
    std::vector<std::vector<const float*>> rows(matrices.size());
    for (size_t t = 0; t < matrices.size(); ++t)
        for (int r = 0; r < matrices[t].rows(); ++r) rows[t].push_back(matrices[t].row(r));
    return rows;
}

int DnnModelResource::read_istream(std::istream& is) {
    int32_t version = 0;
    if (!read_int(is, version)) return fail(__LINE__, "dnn model file is empty");
    if (version != dnn_file_version) {
        std::fprintf(stderr, "dnn_model_resource.cpp:%d:Dnn model version not match!\n", __LINE__);
        return -1;
    }
    int32_t n = 0;
    if (!read_int(is, n) || n < 1 || n > kMaxLayers) return fail(__LINE__, "bad layer count " + std::to_string(n));
    // A wrong version or layer count leaves the resource as it was; from here on a failure leaves
    // it partly replaced and not fit for use.
    components.clear();
    for (int32_t i = 0; i < n; ++i) {
        Component layer;
        if (read_component(is, layer) != 0) return fail(__LINE__, "layer " + std::to_string(i) + " is truncated");
        const int outputs = layer.weights.rows();
        if (outputs < 1 || layer.weights.cols() < 1 || (layer.type != 0 && layer.type != 1) ||
            layer.bias.rows() != 1 || layer.bias.cols() != outputs)
            return fail(__LINE__, "layer " + std::to_string(i) + " has a bad shape or type");
        // components still ends with the previous layer here: if that one has 512 rows (outputs),
        // this one needs 512 columns (inputs).
        if (i > 0 && layer.weights.cols() != components.back().weights.rows())
            return fail(__LINE__, "layer " + std::to_string(i) + " does not take the previous layer's outputs");
        // Quantised, a NaN would score as 0 and an infinity zero the whole layer; in float
        // either makes every score NaN.
        if (!all_finite(layer.weights) || !all_finite(layer.bias))
            return fail(__LINE__, "layer " + std::to_string(i) + " holds a value that is not finite");
        components.push_back(std::move(layer));
    }
    int32_t t = 0;
    if (!read_int(is, t) || t < 0 || t > kMaxTransitions)
        return fail(__LINE__, "bad transition count " + std::to_string(t));
    transition_matrices.clear();
    std::vector<int> sizes;
    for (int32_t i = 0; i < t; ++i) {
        Matrix<float> m;
        if (read_matrix(is, m) != 0) return fail(__LINE__, "transition matrix " + std::to_string(i) + " is truncated");
        // A 3 × 3 matrix gives 3, a 3 × 4 one gives −1, a size no square matrix has, which leaves
        // the verdict to verify.
        sizes.push_back(m.rows() == m.cols() ? m.rows() : -1);
        transition_matrices.push_back(std::move(m));
    }
    // Matrix has copy operations but no move, so growing the vector above copies its matrices into
    // new storage and frees the old. Row pointers taken inside the loop would dangle.
    transition_rows = build_transition_rows(transition_matrices);
    if (read_matrix(is, state_output) != 0) return fail(__LINE__, "state output is truncated");
    std::fprintf(stderr, "dnn_model_resource.cpp:%d:state output is %d\n", __LINE__, state_output.cols());
    if (state_output.rows() != 1 || state_output.cols() != dnn_output_cnt())
        return fail(__LINE__, "state output does not have one value per network output");
    // A log prior of log zero (or NaN) would give its output an infinite (or NaN) score.
    if (!all_finite(state_output)) return fail(__LINE__, "state output holds a value that is not finite");
    if (read_hmmdnn_map(is, hmm_dnn_map) != 0) return fail(__LINE__, "hmm map is truncated");
    const std::string bad_map = hmm_dnn_map.verify(dnn_output_cnt(), sizes);
    if (!bad_map.empty()) return fail(__LINE__, "hmm map: " + bad_map);
    if (!read_int(is, input_vec_size) || !read_int(is, frame_window))
        return fail(__LINE__, "input size or frame window is missing");
    // The cast widens before the multiplication, since 65536 × 65536 does not fit 32 bits. A
    // window of 11 frames with 40 values each needs a first layer of 440 columns.
    if (input_vec_size < 1 || frame_window < 1 ||
        static_cast<int64_t>(input_vec_size) * frame_window != components.front().weights.cols())
        return fail(__LINE__, "the first layer does not take frame window x input size values");
    return 0;
}

// Confidence flag and scale are not part of the file, so read_istream leaves them as they are. A
// failed write shows only in the state of os.
int DnnModelResource::write_ostream(std::ostream& os) const {
    write_int(os, dnn_file_version);
    write_int(os, component_count());
    for (const Component& layer : components) write_component(os, layer);
    write_int(os, transition_count());
    for (const Matrix<float>& m : transition_matrices) write_matrix(os, m);
    write_matrix(os, state_output);
    write_hmmdnn_map(os, hmm_dnn_map);
    write_int(os, input_vec_size);
    write_int(os, frame_window);
    return 0;
}

int DnnModelResource::dnn_output_cnt() const { return components.empty() ? 0 : components.back().weights.rows(); }

}  // namespace DX_SR::DNN

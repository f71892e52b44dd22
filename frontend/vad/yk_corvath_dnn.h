#pragma once

// The detector's own small feed-forward network: its file, the single-precision scorer
// and the wrapper the "dnn" frame classifier calls.
//
// File (little-endian, no padding): int32 version (1), int32 layer count N >= 1, N
// layers of {int32 type, weights, bias} with each matrix in the matrix coding (int32
// cols, int32 rows, rows x cols float32), int32 input_vec_size, int32 window size.
// Weights have one row per output unit and one column per input value; the bias is one
// row of one value per output unit; layer l + 1 takes layer l's outputs as inputs.
// Layer types: 0 sigmoid, 1 log-softmax, other values none.

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "frontend/vad/dnn_matrix.h"

namespace yk_corvath_asr_acoustic::dnn {

/// One layer.
struct Component {
    float_matrix weights;  // output units x input values
    float_matrix bias;     // 1 x output units
    int32_t type = 0;      // 0 sigmoid, 1 log-softmax, other none
};

/// The loaded network file.
class DnnModelResource {
public:
    /// Reads a whole network. Every count is checked before use: a version other than
    /// 1, a layer count below 1, matrices that do not fit the rest of the stream, a bias
    /// that is not 1 x the layer's outputs and layers whose sizes do not chain are
    /// refused (logged, false). Nothing after the window size is read.
    bool read_istream(std::istream& in);
    /// Writes the network; false when the stream goes bad.
    bool write_ostream(std::ostream& out) const;
    static bool read_component(std::istream& in, Component& c);
    static bool write_component(std::ostream& out, const Component& c);

    std::vector<Component> layers;  // input layer first
    int32_t layer_count = 0;
    int32_t input_vec_size = 0;     // stored and written only
    int32_t window_size = 0;        // stored and written only
};

/// Scores rows of input values through a resource it does not own.
class DnnModel {
public:
    explicit DnnModel(const DnnModelResource& resource);
    virtual ~DnnModel() = default;
    /// The first layer's column count.
    virtual int32_t getInputVecSize() const;
    /// output = the network applied to every row of input. False (logged, output empty)
    /// when the input's width is not the first layer's or memory runs out.
    bool score(const float_matrix& input, float_matrix& output);

private:
    float_matrix m_activation;      // reused from call to call
    float_matrix m_pre_activation;  // x times the transposed weights
    const DnnModelResource& m_resource;
    int32_t m_window_size;
    int32_t m_input_vec_size;
};

/// The classifier's handle on one network.
class yk_corvath_dnn {
public:
    /// One scoring result: `rows` rows of `cols` floats, `stride` floats apart, owned by
    /// the wrapper and valid until its next scoring.
    struct dnn_score_t {
        const float* data = nullptr;
        uint64_t rows = 0;
        uint64_t cols = 0;
        uint64_t stride = 0;
    };

    /// type 1: float network (the only kind with a scorer).
    explicit yk_corvath_dnn(int32_t type);
    ~yk_corvath_dnn();
    yk_corvath_dnn(const yk_corvath_dnn&) = delete;
    yk_corvath_dnn& operator=(const yk_corvath_dnn&) = delete;

    bool load_model(const char* path);
    /// Scores one row per pointer, each of `width` floats.
    bool score(const float* const* rows, uint64_t row_count, uint64_t width, dnn_score_t& out);
    /// First layer's columns / last layer's rows; -1 (logged) without a float scorer.
    int32_t input_size() const;
    int32_t output_size() const;

private:
    std::unique_ptr<DnnModel> m_model;
    std::unique_ptr<DnnModelResource> m_resource;
    float_matrix m_input;
    float_matrix m_output;
    int32_t m_dtype;
};

}  // namespace yk_corvath_asr_acoustic::dnn

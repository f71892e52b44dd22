/*
 * Loads a small feed-forward network from a binary file and runs rows of input values through it.
 * yk_corvath_dnn::load_model opens the file, lets DnnModelResource parse and check it, and for
 * type 1 builds a DnnModel that refers to that resource. Scoring copies the caller's rows into one
 * matrix, passes it through the layers in order and hands back a view of the result matrix. A load
 * must therefore come before scoring, and the wrapper has to keep the resource alive as long as
 * the model.
 */
#include "frontend/vad/yk_corvath_dnn.h"

#include <cstring>
#include <fstream>
#include <istream>
#include <ostream>

#include "base/logger.h"
#include "frontend/vad/dnn_kernels.h"
#include "base/regular_file.h"

namespace yk_corvath_asr_acoustic::dnn {

namespace {

// Takes the four bytes in the machine's own order, so the little-endian file needs a little-endian
// host. A short read gives false.
bool read_int32(std::istream& in, int32_t& v) {
    return static_cast<bool>(in.read(reinterpret_cast<char*>(&v), sizeof v));
}

void write_int32(std::ostream& out, int32_t v) { out.write(reinterpret_cast<const char*>(&v), sizeof v); }

// Smallest layer on file: type and two matrix headers.
constexpr int64_t kMinLayerBytes = 4 + 8 + 8;

}  // namespace

bool DnnModelResource::read_component(std::istream& in, Component& c) {
    if (!read_int32(in, c.type)) {
        YK_LOG(3, "%s failed , read component type failed", "read_component");
        return false;
    }
    if (!read_matrix(in, c.weights) || !read_matrix(in, c.bias)) return false;
    if (c.weights.rows() == 0) {
        YK_LOG(3, "%s failed, layer has no weights", "read_component");
        return false;
    }
    // Scoring adds bias row 0 to each output row over its full width, so a layer with 128 outputs
    // needs a bias of exactly 1 x 128.
    if (c.bias.rows() != 1 || c.bias.cols() != c.weights.rows()) {
        YK_LOG(3, "%s failed, bias %llu x %llu does not fit %llu outputs", "read_component",
               static_cast<unsigned long long>(c.bias.rows()), static_cast<unsigned long long>(c.bias.cols()),
               static_cast<unsigned long long>(c.weights.rows()));
        return false;
    }
    return true;
}

// Parses into a local vector and fills the members only after the last field has been read, so a
// failure leaves no layers and a layer_count of 0 instead of half a network.
bool DnnModelResource::read_istream(std::istream& in) {
    layers.clear();
    layer_count = 0;
    int32_t version = 0;
    if (!read_int32(in, version)) {
        YK_LOG(3, "%s failed, read dnn version number failed", "read_istream");
        return false;
    }
    if (version != 1) {
        YK_LOG(3, "%s failed, read dnn version number is not valid", "read_istream");
        return false;
    }
    int32_t count = 0;
    if (!read_int32(in, count)) {
        YK_LOG(3, "%s failed, read components cnt failed", "read_istream");
        return false;
    }
    // A negative result sets no limit. Otherwise 100 bytes left allow at most 5 layers of 20
    // bytes, and a count of 6 is refused before any layer is read. The product is formed in 64
    // bits because a large count times 20 would overflow an int32_t.
    const int64_t left = stream_bytes_left(in);
    if (count < 1 || (left >= 0 && static_cast<int64_t>(count) * kMinLayerBytes > left)) {
        YK_LOG(3, "%s failed, components cnt not valid: %d", "read_istream", count);
        return false;
    }
    std::vector<Component> read;
    // The reservation stops at 64 because the count may not have been checked against a length;
    // beyond that the vector grows as layers are really read.
    read.reserve(static_cast<size_t>(count < 64 ? count : 64));
    for (int32_t l = 0; l < count; ++l) {
        Component c;
        if (!read_component(in, c)) {
            YK_LOG(3, "%s failed,read componet failed", "read_istream");
            return false;
        }
        if (!read.empty() && c.weights.cols() != read.back().weights.rows()) {
            YK_LOG(3, "%s failed, layer %d input dim %llu != layer %d output dim %llu", "read_istream", l,
                   static_cast<unsigned long long>(c.weights.cols()), l - 1,
                   static_cast<unsigned long long>(read.back().weights.rows()));
            return false;
        }
        read.push_back(std::move(c));
    }
    int32_t input = 0;
    if (!read_int32(in, input)) {
        YK_LOG(3, "%s failed, read input_vec_size failed", "read_istream");
        return false;
    }
    int32_t window = 0;
    if (!read_int32(in, window)) {
        YK_LOG(3, "%s failed, read window_size failed", "read_istream");
        return false;
    }
    layers = std::move(read);
    layer_count = count;
    input_vec_size = input;
    window_size = window;
    return true;
}

bool DnnModelResource::write_component(std::ostream& out, const Component& c) {
    write_int32(out, c.type);
    if (!out) {
        YK_LOG(3, "%s failed,ostream is bad", "write");
        return false;
    }
    return write_matrix(out, c.weights) && write_matrix(out, c.bias);
}

// Emits the fields in the order read_istream expects, taking the count from the vector and not
// from layer_count. Stream errors persist, so the final test also catches a failed write of an
// earlier integer.
bool DnnModelResource::write_ostream(std::ostream& out) const {
    write_int32(out, 1);
    write_int32(out, static_cast<int32_t>(layers.size()));
    for (const Component& c : layers)
        if (!write_component(out, c)) return false;
    write_int32(out, input_vec_size);
    write_int32(out, window_size);
    return static_cast<bool>(out);
}

DnnModel::DnnModel(const DnnModelResource& resource)
    : m_resource(resource), m_window_size(resource.window_size), m_input_vec_size(resource.input_vec_size) {}

// Taken from the weights, not from the stored input_vec_size, which is not compared with them on
// reading.
int32_t DnnModel::getInputVecSize() const {
    return m_resource.layers.empty() ? -1 : static_cast<int32_t>(m_resource.layers.front().weights.cols());
}

// Each layer's product goes to m_pre_activation and the finished rows to m_activation, which then
// serves as the next layer's input. Two matrices are needed because the product still reads the
// previous activations while it is being written; for the same reason m_activation is resized only
// after the product is done.
bool DnnModel::score(const float_matrix& input, float_matrix& output) {
    output.resize(0, 0);
    if (m_resource.layers.empty() || input.cols() != m_resource.layers.front().weights.cols()) {
        YK_LOG(3, "%s failed, input feature dim:%d != nn input dim:%d", "score", static_cast<int>(input.cols()),
               static_cast<int>(getInputVecSize()));
        return false;
    }
    const float_matrix* x = &input;
    for (const Component& layer : m_resource.layers) {
        if (!matrix_times(layer.weights, *x, m_pre_activation)) return false;
        if (!m_activation.resize(m_pre_activation.rows(), m_pre_activation.cols())) {
            YK_LOG(3, "%s failed, matrix alloc memory failed", "my_malloc");
            return false;
        }
        const uint64_t cols = m_activation.cols();
        for (uint64_t r = 0; r < m_activation.rows(); ++r) {
            float* row = m_activation.row(r);
            vector_plus_sse(m_pre_activation.row(r), layer.bias.row(0), row, cols);
            if (layer.type == 0) {
                apply_sigmoid_sse(row, row, cols);
                // Spare floats back to zero: the next layer's products run over them.
                std::memset(row + cols, 0, (m_activation.stride() - cols) * sizeof(float));
            } else if (layer.type == 1) {
                apply_log_softmax(row, cols);
            }
        }
        x = &m_activation;
    }
    if (!output.resize(m_activation.rows(), m_activation.cols())) {
        YK_LOG(3, "%s failed, matrix alloc memory failed", "my_malloc");
        return false;
    }
    // The result is copied out because the next call overwrites m_activation; going row by row
    // leaves the padding between rows behind.
    for (uint64_t r = 0; r < m_activation.rows(); ++r)
        std::memcpy(output.row(r), m_activation.row(r), m_activation.cols() * sizeof(float));
    return true;
}

yk_corvath_dnn::yk_corvath_dnn(int32_t type) : m_dtype(type) {
    YK_LOG(1, "%s", type == 1 ? "float dnn model" : "fixpoint float dnn model");
}

yk_corvath_dnn::~yk_corvath_dnn() = default;

bool yk_corvath_dnn::load_model(const char* path) {
    YK_LOG(1, "load model");
    if (path == nullptr || path[0] == '\0') {
        YK_LOG(3, "%s failed, input model path is null", "load_model");
        return false;
    }
    // The old model refers to the old resource, so it is dropped before the resource is replaced.
    m_model.reset();
    m_resource = std::make_unique<DnnModelResource>();
    YK_LOG(0, "dnn resource read model : %s", path);
    std::ifstream in = base_tools::ifstream_regular(path, std::ios::binary);
    if (!in) {
        YK_LOG(3, "error, can not open: %s ", path);
        return false;
    }
    YK_LOG(0, "dnn resource begin read_istream ");
    if (!m_resource->read_istream(in)) {
        YK_LOG(3, "load dnn model failed");
        return false;
    }
    YK_LOG(0, "dnn resource read_istream ok");
    // Type 0 counts as loaded once its file parses but gets no scorer; a type other than 0 and 1
    // fails here.
    if (m_dtype != 1) return m_dtype == 0;
    m_model = std::make_unique<DnnModel>(*m_resource);
    const uint64_t out_dim = m_resource->layers.back().weights.rows();
    if (!m_input.resize(1, out_dim) || !m_output.resize(1, out_dim)) {
        YK_LOG(3, "%s failed, matrix alloc memory failed", "my_malloc");
        m_model.reset();
        return false;
    }
    YK_LOG(1, "dnn input dim:%d output dim: %d", input_size(), output_size());
    YK_LOG(0, "DNN LayNum: %d ", m_resource->layer_count);
    for (size_t l = 0; l < m_resource->layers.size(); ++l)
        YK_LOG(0, "DNN Lay_:%d StateNum %d  %d", static_cast<int>(l),
               static_cast<int>(m_resource->layers[l].weights.rows()),
               static_cast<int>(m_resource->layers[l].weights.cols()));
    return true;
}

// Zero rows or type 0 succeed with an empty result, so a caller has to look at out.rows and not
// just the return value. The width is not compared here; DnnModel::score refuses it when it
// differs from the first layer's columns.
bool yk_corvath_dnn::score(const float* const* rows, uint64_t row_count, uint64_t width, dnn_score_t& out) {
    out = dnn_score_t{};
    if (row_count == 0) return true;
    if (m_dtype == 0) return true;
    if (m_dtype != 1 || m_model == nullptr) {
        YK_LOG(3, "not init dnn model, %s call failed", "score");
        return false;
    }
    if (!m_input.resize(row_count, width)) {
        YK_LOG(3, "%s failed, matrix alloc memory failed", "my_malloc");
        return false;
    }
    for (uint64_t r = 0; r < row_count; ++r) std::memcpy(m_input.row(r), rows[r], width * sizeof(float));
    if (!m_model->score(m_input, m_output)) {
        YK_LOG(3, "dnn model score failed");
        return false;
    }
    // A later load_model can also resize m_output, which ends the validity of this view.
    out.data = m_output.data();
    out.rows = m_output.rows();
    out.cols = m_output.cols();
    out.stride = m_output.stride();
    return true;
}

int32_t yk_corvath_dnn::input_size() const {
    if (m_model == nullptr) {
        YK_LOG(3, "not init dnn model, %s call failed", "input_size");
        return -1;
    }
    return m_model->getInputVecSize();
}

int32_t yk_corvath_dnn::output_size() const {
    if (m_model == nullptr || m_resource == nullptr || m_resource->layers.empty()) {
        YK_LOG(3, "not init dnn model, %s call failed", "output_size");
        return -1;
    }
    return static_cast<int32_t>(m_resource->layers.back().weights.rows());
}

}  // namespace yk_corvath_asr_acoustic::dnn

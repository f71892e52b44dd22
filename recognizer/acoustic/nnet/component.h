#pragma once

#include <cstdint>
#include <istream>
#include <memory>
#include <ostream>
#include <string>

#include "recognizer/acoustic/nnet/matrix.h"

namespace yk_decoder {

/// Training coefficients every layer carries; stored and handed on, never read.
struct NnetTrainOptions {
    float learn_rate = 0.008f;
    float momentum = 0.0f;
    float l1_penalty = 0.0f;
    float l2_penalty = 0.0f;
};

/// One layer of the network: input and output dimension, its own parameters and its
/// propagation forms (one row per frame). Layers are created by type code, filled by
/// ReadData and afterwards only read, so one layer may serve several networks on
/// different threads: every PropagateFnc is const and writes only its arguments.
class Component {
public:
    enum ComponentType : int32_t {
        kUnknown = 0,
        kAffineTransform = 0x0101,
        kLstmProjectedStreams = 0x0103,
        kSoftmax = 0x0201,
        kSigmoid = 0x0202,
    };
    struct key_value {
        ComponentType key;
        const char* value;
    };
    /// Type code and marker token of every layer type, in the order 257, 259, 513, 514.
    static const key_value kMarkerMap[4];

    Component(int32_t input_dim, int32_t output_dim) : input_dim_(input_dim), output_dim_(output_dim) {}
    Component(const Component&) = delete;
    Component& operator=(const Component&) = delete;
    virtual ~Component() = default;

    virtual ComponentType GetType() const { return kUnknown; }
    virtual bool IsUpdatable() const { return true; }
    virtual void WriteData(std::ostream& /*os*/, bool /*binary*/) const {}
    virtual void SetTrainOptions(const NnetTrainOptions& opts) { train_opts = opts; }

    // Propagation forms; the base reports the 16-bit and 8-bit ones as missing and does
    // nothing for the others. out has been sized (rows of in × OutputDim()) and zeroed.
    virtual void PropagateFnc(const Matrix<float>& in, Matrix<float>& out) const;
    virtual void PropagateFnc(const Matrix<float>& in, Matrix<int32_t>& out) const;
    virtual void PropagateFnc(const Matrix<int16_t>& in, Matrix<int32_t>& out) const;
    virtual void PropagateFnc(const Matrix<int16_t>& in, Matrix<int16_t>& out) const;
    /// The recurrent 16-bit form: scratch buffers and the state belong to the caller.
    virtual void PropagateFnc(const Matrix<int16_t>& in, Matrix<int16_t>& out, Matrix<int16_t>& short_scratch,
                              Matrix<int32_t>& int_scratch, Matrix<float>& state) const;
    virtual void PropagateFnc(const Matrix<int8_t>& a, const Matrix<int8_t>& b, const Matrix<int8_t>& c,
                              Matrix<int32_t>& d, Matrix<int16_t>& e, Matrix<int32_t>& f) const;
    virtual void PropagateFnc(const Matrix<int8_t>& a, const Matrix<int8_t>& b, const Matrix<int8_t>& c,
                              Matrix<int32_t>& d) const;
    virtual void PropagateFnc(Matrix<int32_t> in, Matrix<int16_t>& out) const;
    virtual void PropagateFnc(const Matrix<int32_t>& in, Matrix<int8_t>& out) const;
    /// The recurrent float form.
    virtual void PropagateFnc(const Matrix<float>& in, Matrix<float>& out, Matrix<float>& scratch,
                              Matrix<float>& state) const;
    virtual void PropagateFnc(const Matrix<int8_t>& in, Matrix<int32_t>& out) const;
    virtual void PropagateFnc(const Matrix<int32_t>& in, Matrix<float>& out) const;
    /// Reads the layer's parameters (layout per type); false on any damage.
    virtual bool ReadData(std::istream& /*is*/, bool /*binary*/) { return true; }

    int32_t InputDim() const { return input_dim_; }
    int32_t OutputDim() const { return output_dim_; }

    /// A new layer of that type, or null (reported) for an unknown code.
    static std::unique_ptr<Component> NewComponentOfType(int32_t type, int32_t input_dim, int32_t output_dim);
    /// The marker of a type code, or null (reported "Unknown type ").
    static const char* TypeToMarker(int32_t type);
    /// The type code of a marker, 0 for any other text.
    static int32_t MarkerToType(const std::string& marker);

    /// Reads one layer record into `out`: null at "</Nnet>" or the end of the stream.
    /// False when the record is damaged or its marker is unknown (nothing more is read).
    static bool Read(std::istream& is, bool binary, std::unique_ptr<Component>& out);
    /// Writes the record header: marker, output and input dimension (the layers' data
    /// writers are in the test fixtures, not here).
    void Write(std::ostream& os, bool binary) const;

    // Propagation wrappers: a wrong input width is reported and returns false without
    // touching the layer; otherwise out is sized to (rows of in) × OutputDim(), zeroed,
    // and the matching form runs.
    bool Propagate(const Matrix<int32_t>& in, Matrix<float>& out) const;
    bool Propagate(const Matrix<int16_t>& in, Matrix<int32_t>& out) const;
    bool Propagate(const Matrix<int16_t>& in, Matrix<int16_t>& out, Matrix<int16_t>& short_scratch,
                   Matrix<int32_t>& int_scratch, Matrix<float>& state) const;
    bool Propagate(const Matrix<float>& in, Matrix<float>& out) const;
    bool Propagate(const Matrix<float>& in, Matrix<float>& out, Matrix<float>& scratch, Matrix<float>& state) const;

protected:
    int32_t input_dim_;           // values per input row
    int32_t output_dim_;          // values per output row
    NnetTrainOptions train_opts;  // stored, unused in propagation
};

}  // namespace yk_decoder

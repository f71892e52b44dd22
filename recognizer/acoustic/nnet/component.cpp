/*
 * Creates network layers from a model stream and guards the calls that run them. Read takes a
 * marker and two dimensions from each record, turns the marker into a type code, builds the
 * matching layer and lets it parse its own data. The Propagate wrappers check the input width,
 * prepare the output and then pick a virtual PropagateFnc by argument types. The base versions of
 * those functions answer for the forms a layer does not override.
 */
#include "recognizer/acoustic/nnet/component.h"

#include <cstring>

#include "recognizer/acoustic/nnet/affine_transform.h"
#include "recognizer/acoustic/nnet/lstm_projected_streams.h"
#include "recognizer/acoustic/nnet/nnet_error.h"
#include "recognizer/acoustic/nnet/nnet_io.h"
#include "recognizer/acoustic/nnet/sigmoid.h"
#include "recognizer/acoustic/nnet/softmax.h"

namespace yk_decoder {

namespace {

constexpr const char* kSource = "nnet/component.cpp";

// The line reported is that of this helper, so the message does not tell which of the 16-bit or
// 8-bit forms was called.
void short_not_implemented() { nnet_report(kSource, __LINE__, "propagate short in int out not implemented"); }
void int_not_implemented() { nnet_report(kSource, __LINE__, "propagate int in short out not implemented"); }

// Zeroing after the resize means that a form which writes nothing leaves zeros and not values from
// an earlier call.
template <typename T>
void size_and_zero(Matrix<T>& out, int32_t rows, int32_t cols) {
    out.Resize(rows, cols);
    out.SetZero();
}

}  // namespace

// Both lookups scan this table. A new layer type needs an entry here, a larger array bound in the
// class and a case in NewComponentOfType.
const Component::key_value Component::kMarkerMap[4] = {
    {Component::kAffineTransform, "<AffineTransform>"},
    {Component::kLstmProjectedStreams, "<LstmProjectedStreams>"},
    {Component::kSoftmax, "<Softmax>"},
    {Component::kSigmoid, "<Sigmoid>"},
};

// A layer without its own float form gives no message: through Propagate the caller gets true and
// an output of zeros.
void Component::PropagateFnc(const Matrix<float>&, Matrix<float>&) const {}
void Component::PropagateFnc(const Matrix<float>&, Matrix<int32_t>&) const {}
void Component::PropagateFnc(const Matrix<int16_t>&, Matrix<int32_t>&) const { short_not_implemented(); }
void Component::PropagateFnc(const Matrix<int16_t>&, Matrix<int16_t>&) const { short_not_implemented(); }
void Component::PropagateFnc(const Matrix<int16_t>&, Matrix<int16_t>&, Matrix<int16_t>&, Matrix<int32_t>&,
                             Matrix<float>&) const {
    short_not_implemented();
}
void Component::PropagateFnc(const Matrix<int8_t>&, const Matrix<int8_t>&, const Matrix<int8_t>&, Matrix<int32_t>&,
                             Matrix<int16_t>&, Matrix<int32_t>&) const {
    short_not_implemented();
}
void Component::PropagateFnc(const Matrix<int8_t>&, const Matrix<int8_t>&, const Matrix<int8_t>&,
                             Matrix<int32_t>&) const {
    short_not_implemented();
}
void Component::PropagateFnc(Matrix<int32_t>, Matrix<int16_t>&) const { int_not_implemented(); }
void Component::PropagateFnc(const Matrix<int32_t>&, Matrix<int8_t>&) const { int_not_implemented(); }
void Component::PropagateFnc(const Matrix<float>&, Matrix<float>&, Matrix<float>&, Matrix<float>&) const {}
void Component::PropagateFnc(const Matrix<int8_t>&, Matrix<int32_t>&) const {}
void Component::PropagateFnc(const Matrix<int32_t>&, Matrix<float>&) const {}

std::unique_ptr<Component> Component::NewComponentOfType(int32_t type, int32_t input_dim, int32_t output_dim) {
    switch (type) {
        case kAffineTransform:
            return std::make_unique<AffineTransform>(input_dim, output_dim);
        case kLstmProjectedStreams:
            return std::make_unique<LstmProjectedStreams>(input_dim, output_dim);
        case kSoftmax:
            return std::make_unique<Softmax>(input_dim, output_dim);
        case kSigmoid:
            return std::make_unique<Sigmoid>(input_dim, output_dim);
        default: {
            // TypeToMarker reports a code outside the table as well, so an unknown type produces
            // two messages. Its null result must not be appended to a std::string, hence the empty
            // text.
            const char* marker = TypeToMarker(type);
            nnet_report(kSource, __LINE__, std::string("Missing type: ") + (marker != nullptr ? marker : ""));
            return nullptr;
        }
    }
}

// The result points to a string literal in the table, so the caller must not free it and may keep
// it.
const char* Component::TypeToMarker(int32_t type) {
    for (const key_value& kv : kMarkerMap)
        if (kv.key == type) return kv.value;
    nnet_report(kSource, __LINE__, "Unknown type " + std::to_string(type));
    return nullptr;
}

// An unknown marker is not reported here; the message comes when NewComponentOfType is given the
// resulting 0.
int32_t Component::MarkerToType(const std::string& marker) {
    for (const key_value& kv : kMarkerMap)
        if (marker == kv.value) return kv.key;
    return kUnknown;
}

// Clears out first and sets it only after ReadData has succeeded, so a false return never hands
// over a half-read layer.
bool Component::Read(std::istream& is, bool binary, std::unique_ptr<Component>& out) {
    out.reset();
    is >> std::ws;  // trailing whitespace is the end of the stream, not a damaged record
    // Skipping whitespace on a stream already at its end sets failbit. Only that bit is cleared:
    // eofbit and badbit keep their meaning for the reads that follow.
    is.clear(is.rdstate() & ~std::ios::failbit);
    if (Peek(is, binary) == std::char_traits<char>::eof()) return true;
    std::string token;
    if (!ReadToken(is, binary, &token)) return false;
    // The opening token is optional and is consumed together with the first record. A stream that
    // ends right after it counts as an empty network, not as damage.
    if (token == "<Nnet>") {
        if (Peek(is, binary) == std::char_traits<char>::eof()) return true;
        if (!ReadToken(is, binary, &token)) return false;
    }
    if (token == "</Nnet>") return true;
    // The record stores the output dimension first, while the layer constructors take the input
    // dimension first.
    int32_t output_dim = 0, input_dim = 0;
    if (!ReadBasicType(is, binary, &output_dim) || !ReadBasicType(is, binary, &input_dim)) return false;
    // Refuses zero, negative and oversized dimensions before any layer is built from them.
    if (output_dim <= 0 || input_dim <= 0 || output_dim > kMaxReadElements || input_dim > kMaxReadElements) {
        nnet_report(kSource, __LINE__,
                    "error layer dim " + std::to_string(output_dim) + " " + std::to_string(input_dim));
        return false;
    }
    // An unknown marker fails the load: its data cannot be skipped, and stopping there
    // would silently truncate the network.
    std::unique_ptr<Component> layer = NewComponentOfType(MarkerToType(token), input_dim, output_dim);
    if (layer == nullptr) return false;
    if (!layer->ReadData(is, binary)) return false;
    out = std::move(layer);
    return true;
}

// Keeps the order Read expects, output before input. A layer whose type has no marker writes
// nothing.
void Component::Write(std::ostream& os, bool binary) const {
    const char* marker = TypeToMarker(GetType());
    if (marker == nullptr) return;
    WriteToken(os, binary, marker);
    WriteBasicType(os, binary, output_dim_);
    WriteBasicType(os, binary, input_dim_);
}

// For a layer of 40 inputs and 120 outputs, 8 rows of 40 columns make out 8 by 120, while 41
// columns are refused before out is resized.
bool Component::Propagate(const Matrix<int32_t>& in, Matrix<float>& out) const {
    if (in.NumCols() != input_dim_) {
        nnet_report(kSource, __LINE__, "error input dim");
        return false;
    }
    size_and_zero(out, in.NumRows(), output_dim_);
    PropagateFnc(in, out);
    return true;
}

bool Component::Propagate(const Matrix<int16_t>& in, Matrix<int32_t>& out) const {
    if (in.NumCols() != input_dim_) {
        nnet_report(kSource, __LINE__, "error input dim " + std::to_string(input_dim_));
        return false;
    }
    size_and_zero(out, in.NumRows(), output_dim_);
    PropagateFnc(in, out);
    return true;
}

// Only out is sized and zeroed here. The scratch buffers and state go to the layer as the caller
// left them, so clearing the state between independent inputs is the caller's task.
bool Component::Propagate(const Matrix<int16_t>& in, Matrix<int16_t>& out, Matrix<int16_t>& short_scratch,
                          Matrix<int32_t>& int_scratch, Matrix<float>& state) const {
    if (in.NumCols() != input_dim_) {
        nnet_report(kSource, __LINE__,
                    "error input dim " + std::to_string(input_dim_) + " " + std::to_string(in.NumCols()));
        return false;
    }
    size_and_zero(out, in.NumRows(), output_dim_);
    PropagateFnc(in, out, short_scratch, int_scratch, state);
    return true;
}

bool Component::Propagate(const Matrix<float>& in, Matrix<float>& out) const {
    if (in.NumCols() != input_dim_) {
        nnet_report(kSource, __LINE__, "error input dim");
        return false;
    }
    // The input and output must be different matrices, because out is resized and zeroed before
    // the layer reads in.
    size_and_zero(out, in.NumRows(), output_dim_);
    PropagateFnc(in, out);
    return true;
}

bool Component::Propagate(const Matrix<float>& in, Matrix<float>& out, Matrix<float>& scratch,
                          Matrix<float>& state) const {
    if (in.NumCols() != input_dim_) {
        nnet_report(kSource, __LINE__, "error input dim");
        return false;
    }
    size_and_zero(out, in.NumRows(), output_dim_);
    PropagateFnc(in, out, scratch, state);
    return true;
}

}  // namespace yk_decoder

#pragma once

#include <cstdint>
#include <istream>
#include <memory>
#include <string>
#include <vector>

#include "recognizer/acoustic/nnet/component.h"
#include "recognizer/acoustic/nnet/matrix.h"

namespace yk_decoder {

/// The layers of a network and its log prior, loaded once and shared read-only by every
/// Nnet bound to it.
class ComponentGroup {
public:
    ComponentGroup() = default;
    ComponentGroup(const ComponentGroup&) = delete;
    ComponentGroup& operator=(const ComponentGroup&) = delete;

    /// Reads the network file; with a non-zero key through the descrambling stream.
    /// The binary flag is ignored (the file is always binary). False when the file
    /// cannot be opened or any record is damaged; the group is then left empty.
    /// Defined beside the descrambling stream, in the acoustic library
    /// (component_group_file.cpp), which the network library does not link.
    bool Read(const std::string& file, bool binary, uint64_t key);
    /// Appends every layer record of the stream. False (reported, group cleared) on a
    /// damaged record, an unknown marker or a layer whose input dimension differs from
    /// the previous layer's output ("Dimensionality mismatch!").
    bool Read(std::istream& is, bool binary);
    /// Reads the prior file (plain cols, rows, floats) when binary is true.
    bool ReadPrior(std::istream& is, bool binary);

    int32_t NumComponents() const { return static_cast<int32_t>(components_.size()); }
    /// Layer i (NnetError "i < components_.size()" outside the list).
    const Component& Comp(int32_t i) const;
    const Matrix<float>& Prior() const { return prior; }
    Matrix<float>& MutablePrior() { return prior; }
    /// Appends a layer (tests and writers).
    void Append(std::unique_ptr<Component> layer) { components_.push_back(std::move(layer)); }

    /// Whether the 16-bit forward pass can run these layers: zero or more LSTM layers,
    /// one affine layer, one softmax layer, and a prior of one log value per output.
    /// Returns "" when it can, else why not.
    std::string CheckRunnable() const;

private:
    std::vector<std::unique_ptr<Component>> components_;  // input layer first
    Matrix<float> prior;                                   // row 0: log prior per output
};

}  // namespace yk_decoder

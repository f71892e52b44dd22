#pragma once

#include <cstdint>

#include "recognizer/acoustic/nnet/matrix.h"

namespace yk_decoder {

/// Vector of float, int32, int16 or int8 values of the network library, with the same
/// magnitude convention as Matrix. Storage is owned, holds Dim() rounded up to whole
/// 16-byte units and is not initialised: every Resize to a non-zero size discards the
/// contents, even to the current size.
/// Copies are deep; moving hands the storage over.
template <typename T>
class Vector {
public:
    Vector() = default;
    ~Vector() { Release(); }
    Vector(const Vector& other);
    Vector& operator=(const Vector& other);
    Vector(Vector&& other) noexcept;
    Vector& operator=(Vector&& other) noexcept;

    int32_t Dim() const { return dim_; }
    float Mag() const { return mag_; }
    T* Data() { return data_; }
    const T* Data() const { return data_; }

    void SetMag(float mag) requires std::same_as<T, int32_t> || std::same_as<T, int16_t> || std::same_as<T, int8_t> {
        mag_ = mag;
    }
    /// n = 0 releases; a negative n is reported ("error dim") and changes nothing; any
    /// other n gets fresh uninitialised storage. The magnitude is kept.
    void Resize(int32_t n) requires SizedElement<T>;
    /// Zeroes the whole capacity.
    void SetZero() requires std::same_as<T, float>;
    /// Frees the storage; Dim() becomes 0, capacity and magnitude are kept.
    void Release();

private:
    int32_t dim_ = 0;       // elements in use
    float mag_ = 1.0f;      // stored value = real value × mag_
    T* data_ = nullptr;     // owned storage of capacity_ elements
    int32_t capacity_ = 0;  // allocated elements, dim_ rounded up to 16 bytes
};

extern template class Vector<float>;
extern template class Vector<int32_t>;
extern template class Vector<int16_t>;
extern template class Vector<int8_t>;

}  // namespace yk_decoder

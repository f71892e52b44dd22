/*
 * Manages one owned heap array per vector, along with its length, rounded-up capacity and
 * magnitude. A Resize to zero or more frees the old array before allocating, so contents are lost.
 * Copies go through Resize and then copy only the elements in use, leaving the padding
 * uninitialised, while moves take the pointer and empty the source.
 */
#include "recognizer/acoustic/nnet/vector.h"

#include <cstring>
#include <limits>
#include <new>
#include <utility>

#include "recognizer/acoustic/nnet/nnet_error.h"

namespace yk_decoder {

namespace {
constexpr const char* kSource = "nnet/vector.h";
}  // namespace

template <typename T>
Vector<T>::Vector(const Vector& other) : mag_(other.mag_) {
    if constexpr (SizedElement<T>) {
        if (other.dim_ > 0 && other.data_ != nullptr) {
            Resize(other.dim_);
            std::memcpy(data_, other.data_, sizeof(T) * static_cast<std::size_t>(dim_));
        }
    }
}

template <typename T>
Vector<T>& Vector<T>::operator=(const Vector& other) {
    if (this != &other) {
        // Copying first means a failed allocation leaves this vector unchanged.
        Vector copy(other);
        *this = std::move(copy);
    }
    return *this;
}

template <typename T>
Vector<T>::Vector(Vector&& other) noexcept
    : dim_(other.dim_), mag_(other.mag_), data_(other.data_), capacity_(other.capacity_) {
    // Otherwise both destructors would delete the same array.
    other.data_ = nullptr;
    other.dim_ = other.capacity_ = 0;
}

template <typename T>
Vector<T>& Vector<T>::operator=(Vector&& other) noexcept {
    if (this == &other) return *this;
    // Must follow the self-check, or a self-move would free its own data.
    Release();
    dim_ = other.dim_;
    mag_ = other.mag_;
    data_ = other.data_;
    capacity_ = other.capacity_;
    other.data_ = nullptr;
    other.dim_ = other.capacity_ = 0;
    return *this;
}

// Five floats get capacity (5 + 3) / 4 * 4 = 8; the 64-bit sum cannot overflow near the int32
// limit.
template <typename T>
void Vector<T>::Resize(int32_t n) requires SizedElement<T> {
    if (n < 0) {
        nnet_report(kSource, __LINE__, "error dim");
        return;
    }
    Release();
    if (n == 0) return;
    const int64_t unit = kElementsPer16Bytes<T>;
    const int64_t capacity = (static_cast<int64_t>(n) + unit - 1) / unit * unit;
    if (capacity > std::numeric_limits<int32_t>::max()) throw std::bad_alloc();
    capacity_ = 0;
    data_ = new T[static_cast<std::size_t>(capacity)];
    capacity_ = static_cast<int32_t>(capacity);
    dim_ = n;
}

template <typename T>
void Vector<T>::SetZero() requires std::same_as<T, float> {
    if (data_ != nullptr) std::memset(data_, 0, sizeof(T) * static_cast<std::size_t>(capacity_));
}

template <typename T>
void Vector<T>::Release() {
    delete[] data_;
    data_ = nullptr;
    dim_ = 0;
}

// The member templates are defined in this file, so other element types would not link.
template class Vector<float>;
template class Vector<int32_t>;
template class Vector<int16_t>;
template class Vector<int8_t>;

}  // namespace yk_decoder

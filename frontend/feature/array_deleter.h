#pragma once

namespace yk_asr_feature {

/// Scoped owner of one array allocated with new[]; frees it when it leaves scope.
template <class T>
class ArrayDeleter {
public:
    explicit ArrayDeleter(T* array = nullptr) : m_array(array) {}
    ~ArrayDeleter() { delete[] m_array; }
    ArrayDeleter(const ArrayDeleter&) = delete;
    ArrayDeleter& operator=(const ArrayDeleter&) = delete;

    T* get() const { return m_array; }
    T& operator[](long i) const { return m_array[i]; }

private:
    T* m_array;  ///< owned array or null
};

}  // namespace yk_asr_feature

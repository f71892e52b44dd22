/*
 * Lays out a two-dimensional array in one calloc block, so a single free releases row pointers and
 * elements together.
 */
#include "networks/segmenter/darray.h"

#include <cstdlib>

void** darray_new(int rows, int cols, int size) {
    if (rows <= 0 || cols <= 0 || size <= 0) return nullptr;
    const std::size_t row_bytes = static_cast<std::size_t>(cols) * static_cast<std::size_t>(size);
    // Rows start 8-aligned so rows of pointers or floats are well aligned.
    const std::size_t stride = (row_bytes + 7) / 8 * 8;
    // With 8-byte pointers, 3 rows of 3 four-byte elements give row_bytes 12, stride 16 and head
    // 24: 72 bytes in all, row 2 at byte 56.
    const std::size_t head = static_cast<std::size_t>(rows) * sizeof(void*);
    auto* block = static_cast<char*>(std::calloc(1, head + stride * static_cast<std::size_t>(rows)));
    if (block == nullptr) return nullptr;
    auto** arr = reinterpret_cast<void**>(block);
    for (int r = 0; r < rows; ++r) arr[r] = block + head + stride * static_cast<std::size_t>(r);
    return arr;
}

void darray_free(void** arr) { std::free(arr); }

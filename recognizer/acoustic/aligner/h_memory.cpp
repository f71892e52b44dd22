/*
 * Hands out 16-byte aligned blocks, rounding each size up because std::aligned_alloc expects a
 * multiple of the alignment.
 */
#include "recognizer/acoustic/aligner/h_memory.h"

#include <cstdint>
#include <cstdlib>

size_t HAlignedSize(size_t size) { return (size + 15) / 16 * 16; }

void* HMalloc(size_t size) {
    if (size == 0 || size > SIZE_MAX - 15) return nullptr;
    return std::aligned_alloc(16, HAlignedSize(size));
}

void HFree(void* block) { std::free(block); }

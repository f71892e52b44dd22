#pragma once

// 16-byte aligned storage for the aligner's Gaussians and frame buffer, so that the
// likelihood can be evaluated four floats at a time.

#include <cstddef>

/// A 16-byte aligned block of `size` bytes (rounded up to a multiple of 16), or null
/// when memory cannot be had or `size` is 0. Free it with HFree.
void* HMalloc(size_t size);
/// Frees a block of HMalloc; null is ignored.
void HFree(void* block);
/// The smallest multiple of 16 that is not below `size` bytes.
size_t HAlignedSize(size_t size);

#pragma once

// Zero-filled memory for large arrays walked at random: search pools, model arrays,
// score buffers. A block of 2 MiB or more is mapped on its own, aligned to 2 MiB and
// offered to the kernel for transparent huge pages, so it faults in 2 MiB at a time
// (a fault costs as much as zeroing 8 KiB on a virtual machine) and takes few TLB
// entries. Where the kernel gives no huge pages the block simply uses small ones.
// Smaller blocks come from the heap, aligned to 64 bytes.

#include <cstddef>
#include <memory>

namespace base_tools {

/// Zero-filled block of at least one byte, 64-byte aligned; null when the memory
/// cannot be had.
void* big_alloc(std::size_t bytes) noexcept;
/// Gives back a block of big_alloc; bytes is the size it was asked with. Null is ignored.
void big_free(void* block, std::size_t bytes) noexcept;

/// Frees a big_alloc block of the size it holds.
struct big_block_free {
    std::size_t bytes = 0;
    void operator()(void* block) const noexcept { big_free(block, bytes); }
};

/// Owner of a zero-filled array of n trivially constructible T (n = 0 gives one element).
template <class T>
using big_array = std::unique_ptr<T[], big_block_free>;

/// A zero-filled array of n T; null when the memory cannot be had.
template <class T>
big_array<T> make_big_array(std::size_t n) noexcept {
    if (n == 0) n = 1;
    if (n > static_cast<std::size_t>(-1) / sizeof(T)) return big_array<T>(nullptr, big_block_free{0});
    const std::size_t bytes = n * sizeof(T);
    return big_array<T>(static_cast<T*>(big_alloc(bytes)), big_block_free{bytes});
}

}  // namespace base_tools

#include "base/big_block.h"

#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace base_tools {
namespace {

constexpr std::size_t kHugePage = std::size_t{2} << 20;
constexpr std::size_t kHeapAlign = 64;

std::size_t round_up(std::size_t bytes, std::size_t unit) { return (bytes + unit - 1) / unit * unit; }

// A mapping of `bytes` (a multiple of the huge page) starting on a huge-page boundary:
// a larger one is taken and its unaligned ends given back.
void* map_aligned(std::size_t bytes) {
    const std::size_t span = bytes + kHugePage;
    if (span < bytes) return nullptr;
    void* raw = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) return nullptr;
    const auto start = reinterpret_cast<std::uintptr_t>(raw);
    const std::uintptr_t aligned = round_up(start, kHugePage);
    if (aligned > start) munmap(raw, aligned - start);
    const std::size_t tail = start + span - (aligned + bytes);
    if (tail > 0) munmap(reinterpret_cast<void*>(aligned + bytes), tail);
    void* block = reinterpret_cast<void*>(aligned);
#ifdef MADV_HUGEPAGE
    // Advice only: a kernel without huge pages refuses it and the block keeps small ones.
    madvise(block, bytes, MADV_HUGEPAGE);
#endif
    return block;
}

// Under AddressSanitizer every block comes from the heap, where overruns are caught.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kMapLarge = false;
#else
constexpr bool kMapLarge = true;
#endif

}  // namespace

void* big_alloc(std::size_t bytes) noexcept {
    if (bytes == 0) bytes = 1;
    if (kMapLarge && bytes >= kHugePage) {
        const std::size_t mapped = round_up(bytes, kHugePage);
        if (mapped < bytes) return nullptr;
        return map_aligned(mapped);  // fresh mappings read as zeros
    }
    if (bytes > static_cast<std::size_t>(-1) - kHeapAlign) return nullptr;
    void* block = std::aligned_alloc(kHeapAlign, round_up(bytes, kHeapAlign));
    if (block != nullptr) std::memset(block, 0, bytes);
    return block;
}

void big_free(void* block, std::size_t bytes) noexcept {
    if (block == nullptr) return;
    if (bytes == 0) bytes = 1;
    if (kMapLarge && bytes >= kHugePage) {
        munmap(block, round_up(bytes, kHugePage));
        return;
    }
    std::free(block);
}

}  // namespace base_tools

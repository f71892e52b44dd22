#pragma once

// Region allocator: many small allocations, freed all at once by pool_free. Used by the
// in-memory trees and by the per-run records of the segmenter.
#include <cstddef>

struct pheap {
    int size;  // usable bytes of the block
    int used;  // bytes handed out
    char* block;
};

struct pclean {
    void* obj;
    pclean* nxt;
};

struct pool_st {
    int size;       // bytes obtained from the system (bookkeeping only)
    int dirty;      // bytes lost to alignment and block ends
    pheap* heap;    // current block
    pclean* clean;  // every block and large allocation, freed by pool_free
};
typedef pool_st* pool_t;

/// A new pool with one block; null when memory runs out.
pool_t pool_new();
/// Frees every allocation of the pool and the pool (null allowed).
void pool_free(pool_t p);
/// `len` bytes from the pool, aligned to 8 bytes; null when `len` < 0 or memory runs out.
void* pmalloc(pool_t p, int len);
/// As pmalloc, zero-filled.
void* pmalloc_z(pool_t p, int len);
/// As pmalloc, every byte set to `c`.
void* pmalloc_x(pool_t p, int len, char c);
/// A zero-terminated copy of `s` in the pool.
char* pstrdup(pool_t p, const char* s);
/// A zero-terminated copy of the first `len` bytes of `s` in the pool.
char* pstrndup(pool_t p, const char* s, int len);

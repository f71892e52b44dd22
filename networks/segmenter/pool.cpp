/*
 * Hands out pieces of a block by advancing an offset, and gives large requests an allocation of
 * their own. Blocks and large pieces are entered in the pool's clean list, which pool_free walks;
 * a single piece cannot be given back. The fill and copy helpers go through pmalloc and pass on
 * its null. There is no locking, so a pool serves one thread at a time.
 */
#include "networks/segmenter/pool.h"

#include <cstdlib>
#include <cstring>

namespace {

constexpr int kBlockBytes = 4096;
constexpr int kBlockUsable = kBlockBytes - 8;
// Every piece is 8-aligned: records hold pointers and floats on 64-bit hosts.
constexpr int kAlign = 8;

// Passes ownership of obj to the pool. On false the caller still owns it and must free it, as
// new_block and pmalloc do.
bool remember(pool_t p, void* obj) {
    auto* entry = static_cast<pclean*>(std::malloc(sizeof(pclean)));
    if (entry == nullptr) return false;
    entry->obj = obj;
    entry->nxt = p->clean;
    p->clean = entry;
    return true;
}

pheap* new_block(pool_t p) {
    auto* heap = static_cast<pheap*>(std::malloc(sizeof(pheap) + kBlockUsable));
    if (heap == nullptr) return nullptr;
    if (!remember(p, heap)) {
        std::free(heap);
        return nullptr;
    }
    heap->size = kBlockUsable;
    heap->used = 0;
    heap->block = reinterpret_cast<char*>(heap) + sizeof(pheap);
    return heap;
}

}  // namespace

pool_t pool_new() {
    auto* p = static_cast<pool_t>(std::calloc(1, sizeof(pool_st)));
    if (p == nullptr) return nullptr;
    p->heap = new_block(p);
    if (p->heap == nullptr) {
        std::free(p);
        return nullptr;
    }
    p->size = 4136;
    return p;
}

void pool_free(pool_t p) {
    if (p == nullptr) return;
    pclean* c = p->clean;
    while (c != nullptr) {
        // Read before c is freed. A block's header and data share one malloc, so freeing obj
        // covers both.
        pclean* next = c->nxt;
        std::free(c->obj);
        std::free(c);
        c = next;
    }
    std::free(p);
}

void* pmalloc(pool_t p, int len) {
    if (p == nullptr || len < 0) return nullptr;
    // The limit is 4088 / 4 = 1022 bytes: a request of 1023 gets its own malloc, so it cannot
    // force a half-used block to be abandoned.
    if (len > p->heap->size / 4) {
        void* own = std::malloc(static_cast<std::size_t>(len) + 1);
        if (own == nullptr) return nullptr;
        if (!remember(p, own)) {
            std::free(own);
            return nullptr;
        }
        p->size += len + 16;
        return own;
    }
    pheap* heap = p->heap;
    // Rounds the offset up to a multiple of 8: used = 13 gives a gap of 3, used = 16 gives 0.
    const int gap = (kAlign - heap->used % kAlign) % kAlign;
    if (heap->used + gap + len > heap->size) {
        pheap* fresh = new_block(p);
        if (fresh == nullptr) return nullptr;
        // The tail of the old block is given up, but the block stays on the clean list, so its
        // pieces remain valid until pool_free.
        p->dirty += heap->size - heap->used;
        p->size += kBlockBytes + 16;
        p->heap = heap = fresh;
    } else {
        heap->used += gap;
        p->dirty += gap;
    }
    void* out = heap->block + heap->used;
    heap->used += len;
    return out;
}

void* pmalloc_z(pool_t p, int len) { return pmalloc_x(p, len, 0); }

void* pmalloc_x(pool_t p, int len, char c) {
    void* out = pmalloc(p, len);
    if (out != nullptr) std::memset(out, c, static_cast<std::size_t>(len));
    return out;
}

char* pstrdup(pool_t p, const char* s) {
    if (s == nullptr) return nullptr;
    return pstrndup(p, s, static_cast<int>(std::strlen(s)));
}

char* pstrndup(pool_t p, const char* s, int len) {
    if (s == nullptr || len < 0) return nullptr;
    auto* out = static_cast<char*>(pmalloc(p, len + 1));
    if (out == nullptr) return nullptr;
    std::memcpy(out, s, static_cast<std::size_t>(len));
    out[len] = '\0';
    return out;
}

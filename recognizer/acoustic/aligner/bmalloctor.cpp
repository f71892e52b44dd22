/*
 * Hands out small records by moving an offset through blocks kept per rounded item size. allocate
 * finds or creates the size class, steps to its next block or has add_block fetch one, and takes
 * the next item; items are not freed singly. init rewinds the classes but keeps their blocks, and
 * later allocations walk the same chains again.
 */
#include "recognizer/acoustic/aligner/bmalloctor.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "recognizer/acoustic/aligner/aligner_log.h"

namespace {
constexpr int32_t kSlibStep = 128;
constexpr int32_t kBlockStep = 262144;
constexpr int32_t kBlockMax = 4194304;
}  // namespace

bmalloctor::bmalloctor() {
    m_slibs = static_cast<slib*>(std::calloc(kSlibStep, sizeof(slib)));
    // Without the array every allocate() fails, which fails the decode that asked.
    if (m_slibs != nullptr) m_slib_capacity = kSlibStep;
}

bmalloctor::~bmalloctor() {
    for (int32_t i = 0; i < m_slib_num; ++i) {
        for (block* b = m_slibs[i].first; b != nullptr;) {
            block* next = b->next;
            std::free(b);
            b = next;
        }
    }
    std::free(m_slibs);
}

bool bmalloctor::add_block(slib& s) {
    // Each block of a class is one step larger than the last: 262144 bytes, then 524288, reaching
    // the 4194304 limit at the sixteenth.
    int32_t capacity = std::min((s.block_num + 1) * kBlockStep, kBlockMax);
    // Cut to whole items: for 24-byte items 262144 becomes 262128.
    capacity -= capacity % s.item_size;
    void* memory = std::malloc(sizeof(block) + static_cast<size_t>(capacity));
    if (memory == nullptr) {
        HSEG_LOG(3, "bmalloctor alloc memory from system failed");
        return false;
    }
    block* b = static_cast<block*>(memory);
    b->data = static_cast<char*>(memory) + sizeof(block);
    b->capacity = capacity;
    b->used = 0;
    if (s.current == nullptr) {
        b->next = nullptr;
        s.first = b;
    } else {
        b->next = s.current->next;
        s.current->next = b;
    }
    s.current = b;
    ++s.block_num;
    m_total += sizeof(block) + static_cast<uint64_t>(capacity);
    return true;
}

void* bmalloctor::allocate(size_t size, size_t* rounded) {
    if (size > kMaxRequest) {
        HSEG_LOG(3, "bmalloctor alloc failed too big memory request %u ", static_cast<unsigned>(size));
        return nullptr;
    }
    if (size == 0) return nullptr;
    // Rounds up to a multiple of 8, so 13 bytes take 16 and share a class with requests of 16.
    const int32_t item = static_cast<int32_t>((size + 7) / 8 * 8);
    if (rounded != nullptr) *rounded = static_cast<size_t>(item);
    slib* s = nullptr;
    for (int32_t i = 0; i < m_slib_num && s == nullptr; ++i)
        if (m_slibs[i].item_size == item) s = &m_slibs[i];
    if (s == nullptr) {
        if (m_slib_num == m_slib_capacity) {
            const int32_t capacity = m_slib_capacity + kSlibStep;
            auto* grown = static_cast<slib*>(std::realloc(m_slibs, sizeof(slib) * static_cast<size_t>(capacity)));
            if (grown == nullptr) {
                HSEG_LOG(3, "bmalloctor realloc memory failed");
                return nullptr;
            }
            std::memset(grown + m_slib_capacity, 0, sizeof(slib) * kSlibStep);
            // The class array may move, but the blocks do not, so items already handed out stay
            // valid.
            m_slibs = grown;
            m_slib_capacity = capacity;
        }
        s = &m_slibs[m_slib_num++];
        *s = slib{item, 0, nullptr, nullptr};
    }
    if (s->current == nullptr || (s->current->used + item > s->current->capacity && s->current->next == nullptr)) {
        // If this fails for a new class, the class stays without a block and the next request
        // tries again.
        if (!add_block(*s)) return nullptr;
    } else if (s->current->used + item > s->current->capacity) {
        // A next block exists only after a rewind, which has set its used count to 0, so the item
        // fits.
        s->current = s->current->next;
    }
    void* out = s->current->data + s->current->used;
    s->current->used += item;
    return out;
}

void bmalloctor::init() {
    for (int32_t i = 0; i < m_slib_num; ++i) {
        // Every block is emptied, not just the first, because allocate steps into a next block
        // without resetting it.
        for (block* b = m_slibs[i].first; b != nullptr; b = b->next) b->used = 0;
        m_slibs[i].current = m_slibs[i].first;
    }
}

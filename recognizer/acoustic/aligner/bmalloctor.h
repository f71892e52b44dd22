#pragma once

// Slab allocator of the aligner's trace records: items of one rounded size share
// blocks that grow by 256 KiB each up to 4 MiB; init() rewinds every class for reuse
// without returning memory. One thread at a time.

#include <cstddef>
#include <cstdint>

class bmalloctor {
public:
    static constexpr uint32_t kMaxRequest = 65536;

    bmalloctor();
    ~bmalloctor();
    bmalloctor(const bmalloctor&) = delete;
    bmalloctor& operator=(const bmalloctor&) = delete;

    /// An item of `size` bytes rounded up to a multiple of 8 (the rounded size goes to
    /// *rounded when given), 8-byte aligned, valid until init() or destruction. Null for
    /// 0 bytes, for more than kMaxRequest bytes, and when memory cannot be had (logged).
    void* allocate(size_t size, size_t* rounded = nullptr);
    /// Every class back to its first block, every block empty.
    void init();
    /// Bytes taken from the system so far.
    uint64_t total_bytes() const { return m_total; }

private:
    struct block {
        char* data;
        int32_t capacity;  ///< bytes
        int32_t used;      ///< bytes
        block* next;
    };
    struct slib {
        int32_t item_size;  ///< bytes, a multiple of 8
        int32_t block_num;
        block* first;
        block* current;
    };
    bool add_block(slib& s);

    slib* m_slibs = nullptr;
    int32_t m_slib_num = 0;
    int32_t m_slib_capacity = 0;
    uint64_t m_total = 0;
};

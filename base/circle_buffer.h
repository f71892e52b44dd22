#pragma once

#include <cstdint>

namespace base_tools {

/// Byte ring buffer of fixed capacity. Writers append at the tail, readers take or
/// inspect bytes at the head; the storage wraps around. Counts and capacities are in
/// bytes. Not thread-safe: one user at a time.
///
/// Allocation failures never end the process: they are logged at error level and the
/// buffer stays usable (see `reserve` and `assign`).
class circle_buffer {
public:
    /// Empty buffer of `capacity` bytes; a capacity below 2 becomes 512.
    explicit circle_buffer(uint64_t capacity = 512);
    /// Same capacity as `other` and a copy of its content.
    circle_buffer(const circle_buffer& other);
    ~circle_buffer();
    /// `assign`; self-assignment changes nothing.
    circle_buffer& operator=(const circle_buffer& other);

    /// Takes `other`'s capacity and a copy of its content laid out from offset 0,
    /// oldest byte first. Returns false (logged, this buffer unchanged) when the
    /// storage cannot be allocated.
    bool assign(const circle_buffer& other);
    /// Exchanges everything with `other`.
    void swap(circle_buffer& other) noexcept;

    /// Address of the oldest byte with the whole content contiguous after it, valid until
    /// the next change; NULL when empty. Wrapped content is first re-laid out from offset
    /// 0 (NULL, logged, when that copy cannot be allocated).
    char* data();

    /// Changes the capacity to `capacity` bytes (at least 1). With `keep`, the oldest
    /// min(size, capacity) bytes stay; otherwise the buffer is emptied. Returns the
    /// capacity in force afterwards: `capacity` on success, the old capacity (content
    /// untouched, failure logged) when the storage cannot be allocated.
    uint64_t reserve(uint64_t capacity, bool keep);

    uint64_t size() const { return m_size; }
    uint64_t capacity() const { return m_capacity; }
    bool full() const { return m_size == m_capacity; }
    bool empty() const { return m_size == 0; }

    /// Drops the content; the capacity stays.
    void clear();
    /// Drops the min(count, size) oldest bytes; returns how many were dropped.
    uint64_t skip(uint64_t count);
    /// Moves the min(count, size) oldest bytes to `dst`; returns how many. NULL `dst`
    /// logs a warning and returns 0.
    uint64_t read(void* dst, uint64_t count);
    /// As `read` without removing the bytes.
    uint64_t read_peek(void* dst, uint64_t count) const;
    /// Appends `count` bytes of `src`; returns how many were stored. Without
    /// `overwrite` only what fits is stored (0 when full). With `overwrite` the oldest
    /// bytes make room, and of a source longer than the capacity only its last
    /// `capacity()` bytes are kept. NULL `src` logs a warning and returns 0.
    uint64_t write(const void* src, uint64_t count, bool overwrite);

private:
    uint64_t copy_out(void* dst, uint64_t count) const;
    void advance_read(uint64_t count);

    uint64_t m_read_pos = 0;   // offset of the oldest byte
    uint64_t m_write_pos = 0;  // offset of the next byte; == m_capacity acts as 0
    uint64_t m_size = 0;       // bytes stored
    uint64_t m_capacity = 0;   // bytes of storage
    char* m_data = nullptr;    // storage, exactly m_capacity bytes (owned)
};

}  // namespace base_tools

/*
 * Keeps a first-in, first-out run of bytes in one heap array whose content may wrap past the end.
 * write copies in at most two pieces, up to the end of the storage and then from offset 0, and
 * copy_out reads back the same way for read, read_peek, assign and reserve. Bytes leave the head
 * through advance_read, which read and skip share. While there is storage, m_write_pos equals
 * m_read_pos + m_size modulo m_capacity; equal positions can mean empty or full, so m_size decides
 * which.
 */
#include "base/circle_buffer.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

#include "base/logger.h"

namespace base_tools {

namespace {
const char* const kSource = "src/circle_buffer";
}  // namespace

circle_buffer::circle_buffer(uint64_t capacity) {
    // The members still hold their zero defaults, so there is nothing to keep. If the allocation
    // fails, the capacity stays 0 and write stores nothing.
    reserve(capacity < 2 ? 512 : capacity, true);
}

circle_buffer::circle_buffer(const circle_buffer& other) { assign(other); }

circle_buffer::~circle_buffer() { delete[] m_data; }

circle_buffer& circle_buffer::operator=(const circle_buffer& other) {
    assign(other);
    return *this;
}

bool circle_buffer::assign(const circle_buffer& other) {
    if (this == &other) return true;
    char* storage = m_data;
    // Equal capacities reuse the present storage. Otherwise a new block is filled first and the
    // old one released afterwards, so a failed allocation leaves this buffer as it was.
    if (other.m_capacity != m_capacity || m_data == nullptr) {
        storage = new (std::nothrow) char[other.m_capacity];
        if (storage == nullptr) {
            YK_RICH_LOG(3, kSource, __FUNCTION__, __LINE__, "%s",
                        "CircleBuffer assign failed ,realloc memory failed");
            return false;
        }
    }
    uint64_t copied = other.copy_out(storage, other.m_size);
    if (copied != other.m_size) {
        YK_RICH_LOG(3, kSource, __FUNCTION__, __LINE__, "%s",
                    "CircleBuffer assign failed ,read buffer failed");
        if (storage != m_data) delete[] storage;
        return false;
    }
    if (storage != m_data) {
        delete[] m_data;
        m_data = storage;
    }
    m_capacity = other.m_capacity;
    m_size = copied;
    m_read_pos = 0;
    // Content that fills the capacity puts the next write at offset 0. The zero test avoids a
    // modulo by zero when the source has no storage.
    m_write_pos = m_capacity == 0 ? 0 : copied % m_capacity;
    return true;
}

// Only members change hands and no bytes are copied, so an address obtained from data() now
// belongs to the other buffer.
void circle_buffer::swap(circle_buffer& other) noexcept {
    std::swap(m_read_pos, other.m_read_pos);
    std::swap(m_write_pos, other.m_write_pos);
    std::swap(m_size, other.m_size);
    std::swap(m_capacity, other.m_capacity);
    std::swap(m_data, other.m_data);
}

char* circle_buffer::data() {
    if (m_size == 0) return nullptr;
    // Content ending exactly at the capacity is still contiguous. With capacity 8, read position 6
    // and size 5, the bytes lie at 6, 7, 0, 1, 2; rotating moves them to 0 to 4 and the next write
    // goes to 5.
    if (m_read_pos + m_size > m_capacity) {
        // Rotating in place lays the content out from offset 0 without a second
        // allocation, so this cannot fail.
        std::rotate(m_data, m_data + m_read_pos, m_data + m_capacity);
        m_read_pos = 0;
        m_write_pos = m_size % m_capacity;
    }
    return m_data + m_read_pos;
}

uint64_t circle_buffer::reserve(uint64_t capacity, bool keep) {
    if (capacity == m_capacity) return capacity;
    if (capacity == 0) {
        YK_RICH_LOG(2, kSource, __FUNCTION__, __LINE__, "%s",
                    "circle_buffer::reserve failed, invalid input param");
        return m_capacity;
    }
    char* storage = new (std::nothrow) char[capacity];
    if (storage == nullptr) {
        YK_RICH_LOG(3, kSource, __FUNCTION__, __LINE__, "%s", "CircleBuffer realloc memory failed");
        return m_capacity;
    }
    // Has to run before the old storage is deleted and the members change, because copy_out reads
    // both. Shrinking to 4 bytes with 6 stored keeps the oldest 4.
    uint64_t kept = keep ? copy_out(storage, std::min(m_size, capacity)) : 0;
    delete[] m_data;
    m_data = storage;
    m_capacity = capacity;
    m_size = kept;
    m_read_pos = 0;
    // May equal the new capacity when the content fills it; write reduces the position before
    // using it.
    m_write_pos = kept;
    return capacity;
}

void circle_buffer::clear() {
    m_size = 0;
    m_read_pos = 0;
    m_write_pos = 0;
}

uint64_t circle_buffer::skip(uint64_t count) {
    uint64_t k = std::min(count, m_size);
    advance_read(k);
    return k;
}

uint64_t circle_buffer::read(void* dst, uint64_t count) {
    if (count == 0) return 0;
    if (dst == nullptr) {
        YK_RICH_LOG(2, kSource, __FUNCTION__, __LINE__, "circle_buffer::%s failed, invalid input param",
                    "read");
        return 0;
    }
    uint64_t k = copy_out(dst, count);
    advance_read(k);
    return k;
}

uint64_t circle_buffer::read_peek(void* dst, uint64_t count) const {
    if (count == 0) return 0;
    if (dst == nullptr) {
        YK_RICH_LOG(2, kSource, __FUNCTION__, __LINE__, "circle_buffer::%s failed, invalid input param",
                    "read_peek");
        return 0;
    }
    return copy_out(dst, count);
}

uint64_t circle_buffer::write(const void* src, uint64_t count, bool overwrite) {
    if (count == 0) return 0;
    if (src == nullptr) {
        YK_RICH_LOG(2, kSource, __FUNCTION__, __LINE__, "circle_buffer::%s failed, invalid input param",
                    "write");
        return 0;
    }
    if (m_capacity == 0) return 0;  // storage never came into being
    const char* bytes = static_cast<const char*>(src);
    uint64_t free_bytes = m_capacity - m_size;
    uint64_t k;
    if (!overwrite) {
        k = std::min(count, free_bytes);
    } else {
        // Room is made before anything is stored, and skip stops at the bytes present. With
        // capacity 8, size 6 and count 12, skip(10) drops all 6, the source advances by 4 and its
        // last 8 bytes are stored.
        if (count > free_bytes) skip(count - free_bytes);
        if (count > m_capacity) {
            bytes += count - m_capacity;
            k = m_capacity;
        } else {
            k = count;
        }
    }
    if (k == 0) return 0;
    uint64_t pos = m_write_pos % m_capacity;
    uint64_t first = std::min(k, m_capacity - pos);
    std::memcpy(m_data + pos, bytes, first);
    if (k > first) std::memcpy(m_data, bytes + first, k - first);
    m_write_pos = (pos + k) % m_capacity;
    m_size += k;
    return k;
}

uint64_t circle_buffer::copy_out(void* dst, uint64_t count) const {
    uint64_t k = std::min(count, m_size);
    if (k == 0) return 0;
    char* out = static_cast<char*>(dst);
    // Bytes from the head to the end of the storage; the rest of the content, if wanted, continues
    // at offset 0.
    uint64_t first = std::min(k, m_capacity - m_read_pos);
    std::memcpy(out, m_data + m_read_pos, first);
    if (k > first) std::memcpy(out + first, m_data, k - first);
    return k;
}

// The count must not exceed m_size, or the unsigned size would wrap; callers clamp it first. The
// early return for 0 also keeps a buffer without storage away from the modulo.
void circle_buffer::advance_read(uint64_t count) {
    if (count == 0) return;
    m_read_pos = (m_read_pos + count) % m_capacity;
    m_size -= count;
}

}  // namespace base_tools

/*
 * Keeps byte-string keys and values in one file as a hash table of binary search trees.
 * xdb_slot_of picks a slot, then walk follows pointers to the matching node or to the empty
 * pointer where a new one belongs. Changes overwrite a value in place, or append a node at fsize
 * and then redirect the pointer walk reported. Node access goes through x_read and x_write, which
 * use the descriptor or, after xdb_buffer_writes, a memory image. A writer must end with
 * xdb_close, which records the final size that xdb_fdopen compares with the real one.
 */
#include "networks/segmenter/xdb.h"
#include "base/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

namespace {

constexpr std::uint32_t kNodeHead = 17;  // two pointers and the key length byte
constexpr float kCheck = 3.14f;

// Each byte is widened before its shift, so a top byte of 128 or more does not overflow a signed
// int. The bytes 18 01 00 00 (hex) give 0x118 = 280 on a host of either byte order.
std::uint32_t get_u32(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

void put_u32(unsigned char* p, std::uint32_t v) {
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
    p[2] = static_cast<unsigned char>(v >> 16);
    p[3] = static_cast<unsigned char>(v >> 24);
}

xdb_pointer get_pointer(const unsigned char* p) { return {get_u32(p), get_u32(p + 4)}; }

// Strict read for the header: the end of the file before `len` bytes counts as failure. pread may
// deliver less than asked, so the loop advances buffer and offset, and a call interrupted by a
// signal is repeated.
bool read_all(int fd, void* buf, std::size_t len, std::uint64_t off) {
    auto* out = static_cast<char*>(buf);
    while (len > 0) {
        const ssize_t got = pread(fd, out, len, static_cast<off_t>(off));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        out += got;
        len -= static_cast<std::size_t>(got);
        off += static_cast<std::uint64_t>(got);
    }
    return true;
}

// A read inside the recorded size: bytes past the end of the file (a slot table not
// written yet) read as zeros.
bool read_zero_filled(int fd, void* buf, std::size_t len, std::uint64_t off) {
    auto* out = static_cast<char*>(buf);
    // Zeroing first means that stopping early at the end of the file leaves the missing tail as
    // zeros, which get_pointer turns into empty pointers.
    std::memset(out, 0, len);
    while (len > 0) {
        const ssize_t got = pread(fd, out, len, static_cast<off_t>(off));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return false;
        if (got == 0) return true;
        out += got;
        len -= static_cast<std::size_t>(got);
        off += static_cast<std::uint64_t>(got);
    }
    return true;
}

// Loops because pwrite may accept only part of the data. On failure the bytes already put stay in
// the file.
bool write_all(int fd, const void* buf, std::size_t len, std::uint64_t off) {
    const auto* in = static_cast<const char*>(buf);
    while (len > 0) {
        const ssize_t put = pwrite(fd, in, len, static_cast<off_t>(off));
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return false;
        in += put;
        len -= static_cast<std::size_t>(put);
        off += static_cast<std::uint64_t>(put);
    }
    return true;
}

// A file being written in one go keeps its image in memory (`fmap`) until it is closed.
std::vector<unsigned char>* image_of(const xdb_st* x) { return static_cast<std::vector<unsigned char>*>(x->fmap); }

bool x_read(const xdb_st* x, void* buf, std::size_t len, std::uint64_t off) {
    const std::vector<unsigned char>* image = image_of(x);
    if (image == nullptr) return read_zero_filled(x->fd, buf, len, off);
    // Same contract as read_zero_filled: whatever lies past the end of the image reads as zeros
    // and is not an error.
    std::memset(buf, 0, len);
    if (off < image->size())
        std::memcpy(buf, image->data() + off, std::min<std::uint64_t>(len, image->size() - off));
    return true;
}

// Writing past the end of the image grows it, with zeros in any gap. fsize is not touched here;
// callers that append advance it themselves once the write has succeeded.
bool x_write(xdb_st* x, const void* buf, std::size_t len, std::uint64_t off) {
    std::vector<unsigned char>* image = image_of(x);
    if (image == nullptr) return write_all(x->fd, buf, len, off);
    try {
        if (image->size() < off + len) image->resize(static_cast<std::size_t>(off + len));
    } catch (const std::bad_alloc&) {
        return false;
    }
    std::memcpy(image->data() + off, buf, len);
    return true;
}

bool x_write_pointer(xdb_st* x, std::uint64_t at, xdb_pointer ptr) {
    unsigned char b[8];
    put_u32(b, ptr.off);
    put_u32(b + 4, ptr.len);
    return x_write(x, b, 8, at);
}

// Computed in 64 bits so that a large slot count cannot wrap. With 31 slots the table ends at 32 +
// 8 * 31 = 280, the lowest offset a node may have.
std::uint64_t table_end(const xdb_st* x) { return XDB_HEADER_SIZE + 8ull * static_cast<std::uint64_t>(x->prime); }

// Node bounds that every reader relies on.
bool node_fits(const xdb_st* x, xdb_pointer ptr) {
    // The sum is taken in 64 bits, so an offset near 4 GiB plus a length cannot wrap round to a
    // small number and pass. The minimum of 17 bytes lets callers read both child pointers and the
    // key length byte.
    return ptr.off >= table_end(x) && ptr.len >= kNodeHead &&
           static_cast<std::uint64_t>(ptr.off) + ptr.len <= x->fsize;
}

bool key_fits(xdb_pointer ptr, unsigned k) { return k <= XDB_MAXKLEN && kNodeHead + k <= ptr.len; }

// Upper bound on the nodes a walk can meet without a cycle.
std::uint64_t max_nodes(const xdb_st* x) { return x->fsize / kNodeHead + 1; }

// The walk's order: the query against the bytes after the key-length byte (key, then
// value), taken no further than the node; equal bytes decide by the key length.
int walk_compare(const char* query, int qlen, const unsigned char* rest, std::uint32_t avail, unsigned k) {
    // Query "abc" at a node with key "ab" and value "x" compares "abc" with "abx" and goes left;
    // with value "a" it goes right; with value "c" the bytes are equal and the longer query goes
    // right. Query "ab" at a node with key "abc" goes left. So a node's value takes part in
    // routing the keys below it.
    const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(qlen), avail);
    const int c = n > 0 ? std::memcmp(query, rest, n) : 0;
    if (c != 0) return c;
    if (static_cast<unsigned>(qlen) == k) return 0;
    return static_cast<unsigned>(qlen) > k ? 1 : -1;
}

// When the key is absent, `link` is the offset of the empty pointer that ended the walk; when it
// is found, it is the offset of the pointer to the node. Either way it is the place to overwrite
// to attach a new or moved node.
struct walk_result {
    bool error = false;
    std::uint64_t link = 0;  // file offset of the pointer followed last
    xdb_pointer node{0, 0};  // the matching node, len 0 when absent
    unsigned k = 0;
};

// Follows the pointers for one key from its slot down. An absent key is not an error: `error`
// stays false and node.len stays 0. The key must be 1 to XDB_MAXKLEN bytes long, or `buf` would be
// too small.
walk_result walk(const xdb_st* x, const char* key, int len) {
    walk_result r;
    r.link = XDB_HEADER_SIZE + 8ull * static_cast<std::uint64_t>(xdb_slot_of(x->base, x->prime, key, len));
    unsigned char buf[kNodeHead + XDB_MAXKLEN];  // callers keep len <= 240
    for (std::uint64_t steps = 0;; ++steps) {
        unsigned char raw[8];
        // A file changed after opening could contain a loop, so the step count is capped by the
        // number of nodes the file has room for.
        if (steps > max_nodes(x) || r.link + 8 > x->fsize || !x_read(x, raw, 8, r.link)) {
            r.error = true;
            return r;
        }
        const xdb_pointer ptr = get_pointer(raw);
        if (ptr.len == 0) return r;
        if (!node_fits(x, ptr)) {
            r.error = true;
            return r;
        }
        // The comparison never looks further than `len` bytes past the node head, so longer values
        // are not read in full. node_fits has ensured at least 17 bytes, so buf[16] is always
        // filled.
        const std::uint32_t want = std::min<std::uint32_t>(ptr.len, kNodeHead + static_cast<std::uint32_t>(len));
        if (!x_read(x, buf, want, ptr.off)) {
            r.error = true;
            return r;
        }
        const unsigned k = buf[16];
        if (!key_fits(ptr, k)) {
            r.error = true;
            return r;
        }
        const int c = walk_compare(key, len, buf + kNodeHead, want - kNodeHead, k);
        if (c == 0) {
            r.node = ptr;
            r.k = k;
            return r;
        }
        // The left pointer is at the start of a node and the right one 8 bytes later.
        r.link = static_cast<std::uint64_t>(ptr.off) + (c > 0 ? 8 : 0);
    }
}

// Every node reachable from the slots, in pre-order (node, left, right); false when
// a node breaks the bounds or is reached twice.
bool collect_nodes(const xdb_st* x, const std::vector<unsigned char>& image, int slot_from, int slot_to,
                   std::vector<xdb_pointer>* out) {
    // One bit per 8 bytes of file. A second arrival at a node means a cycle or a node shared by
    // two parents, and either makes the walk stop with false.
    std::vector<bool> seen(x->fsize / 8 + 1, false);
    std::vector<xdb_pointer> stack;
    for (int slot = slot_from; slot < slot_to; ++slot) {
        stack.push_back(get_pointer(&image[XDB_HEADER_SIZE + 8 * static_cast<std::size_t>(slot)]));
        while (!stack.empty()) {
            const xdb_pointer ptr = stack.back();
            stack.pop_back();
            if (ptr.len == 0) continue;
            // node_fits must come first: only its length check guarantees that the key length at
            // offset 16 lies inside the image.
            if (!node_fits(x, ptr) || !key_fits(ptr, image[ptr.off + 16])) return false;
            // Sound nodes are at least 17 bytes apart, so one 8-byte cell holds one start.
            if (seen[ptr.off / 8]) return false;
            seen[ptr.off / 8] = true;
            if (out != nullptr) out->push_back(ptr);
            // The right child is pushed first so that the left one is popped first, which gives
            // the pre-order.
            stack.push_back(get_pointer(&image[ptr.off + 8]));
            stack.push_back(get_pointer(&image[ptr.off]));
        }
    }
    return true;
}

bool read_image(const xdb_st* x, std::vector<unsigned char>* image) {
    try {
        image->resize(x->fsize);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return x_read(x, image->data(), x->fsize, 0);
}

}  // namespace

// Nodes do not record their slot, so any change to this hash makes the keys of existing files
// unreachable. With seed 5, 31 slots and key "a" (97): 5 * 33 = 165, 165 ^ 97 = 196, and 196 mod
// 31 is slot 10.
int xdb_slot_of(int base, int prime, const char* key, int len) {
    if (prime <= 1) return 0;
    std::uint32_t h = static_cast<std::uint32_t>(base);
    for (int i = len - 1; i >= 0; --i)
        h = ((h * 33u) ^ static_cast<unsigned char>(key[i])) & 0x7FFFFFFFu;
    return static_cast<int>(h % static_cast<std::uint32_t>(prime));
}

// These are POSIX record locks, owned by the process: they hold off other processes, not a second
// open in the same one. If both low bits are set, shared wins.
int _xdb_flock(int fd, int op) {
    struct flock lock {};
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = 1;
    lock.l_type = F_UNLCK;
    fcntl(fd, F_SETLK, &lock);
    if (op & 8) return 0;
    if (op & 1)
        lock.l_type = F_RDLCK;
    else if (op & 2)
        lock.l_type = F_WRLCK;
    else
        return -1;
    const int cmd = (op & 4) ? F_SETLK : F_SETLKW;
    // A waiting request can be interrupted by a signal, in which case it is simply made again.
    while (fcntl(fd, cmd, &lock) != 0) {
        if (errno != EINTR) return -1;
    }
    return 0;
}

xdb_t xdb_fdopen(int fd, int mode) {
    if (fd < 0) return nullptr;
    auto fail = [fd]() -> xdb_t {
        close(fd);
        return nullptr;
    };
    // Pointers hold 32-bit offsets, so a file whose size does not fit 32 bits is refused, as is
    // one too short for the header.
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < XDB_HEADER_SIZE ||
        static_cast<std::uint64_t>(st.st_size) > 0xFFFFFFFFull)
        return fail();
    // Taken before the header and nodes are read, so that another process holding the lock
    // finishes its changes before they are checked.
    if (mode == 'w' && _xdb_flock(fd, 2) != 0) return fail();
    unsigned char h[XDB_HEADER_SIZE];
    if (!read_all(fd, h, sizeof h, 0) || std::memcmp(h, XDB_TAGNAME, 3) != 0 || h[3] != XDB_VERSION)
        return fail();
    auto* x = static_cast<xdb_t>(std::calloc(1, sizeof(xdb_st)));
    if (x == nullptr) return fail();
    x->fd = fd;
    x->version = h[3];
    x->base = static_cast<int>(get_u32(h + 4));
    // A stored count above 0x7FFFFFFF turns negative here and is then refused by the `prime > 0`
    // test.
    x->prime = static_cast<int>(get_u32(h + 8));
    x->fsize = get_u32(h + 12);
    x->stamp.size = get_u32(h + 20);
    x->stamp.crc = get_u32(h + 24);
    x->stamp.mtime = get_u32(h + 28);
    x->mode = mode == 'w' ? 'w' : 'r';
    bool ok = false;
    try {
        std::vector<unsigned char> image;
        // The order matters: table_end needs a positive slot count, and collect_nodes indexes the
        // slot table in the image, which is in range only once the table is known to end within
        // fsize. The image serves this check alone and is dropped afterwards.
        ok = x->prime > 0 && x->fsize == static_cast<std::uint64_t>(st.st_size) && table_end(x) <= x->fsize &&
             read_image(x, &image) && collect_nodes(x, image, 0, x->prime, nullptr);
    } catch (const std::bad_alloc&) {
        ok = false;
    }
    if (!ok) {
        std::free(x);
        return fail();
    }
    return x;
}

xdb_t xdb_open(const char* fpath, int mode) {
    if (fpath == nullptr) return nullptr;
    const int fd = base_tools::open_regular(fpath, mode == 'w' ? O_RDWR : O_RDONLY);
    if (fd < 0) return nullptr;
    return xdb_fdopen(fd, mode);
}

xdb_t xdb_create(const char* fpath, int base, int prime) {
    if (fpath == nullptr) return nullptr;
    const int fd = open(fpath, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return nullptr;
    xdb_t x = xdb_fdcreate(fd, base, prime);
    // O_EXCL guarantees that the file was made by this call, so removing it cannot delete an
    // earlier one. xdb_fdcreate has already closed the descriptor.
    if (x == nullptr) unlink(fpath);
    return x;
}

xdb_t xdb_fdcreate(int fd, int base, int prime) {
    if (fd < 0) return nullptr;
    if (base == 0) base = 999983;
    if (prime <= 0) prime = 2047;
    auto* x = static_cast<xdb_t>(std::calloc(1, sizeof(xdb_st)));
    // The limit keeps the end of the slot table within 32 bits, so the cast to fsize below loses
    // nothing.
    if (x == nullptr || static_cast<std::uint64_t>(prime) > (0xFFFFFFFFull - XDB_HEADER_SIZE) / 8 ||
        _xdb_flock(fd, 2) != 0) {
        std::free(x);
        close(fd);
        return nullptr;
    }
    x->fd = fd;
    x->base = base;
    x->prime = prime;
    x->version = XDB_VERSION;
    // Nodes start right after the slot table, although only the 32 header bytes are written now.
    // Until a slot is written, it reads as zeros, that is, as empty.
    x->fsize = static_cast<unsigned int>(table_end(x));
    x->mode = 'w';
    unsigned char h[XDB_HEADER_SIZE] = {};
    std::memcpy(h, XDB_TAGNAME, 3);
    h[3] = XDB_VERSION;
    put_u32(h + 4, static_cast<std::uint32_t>(base));
    put_u32(h + 8, static_cast<std::uint32_t>(prime));
    put_u32(h + 12, x->fsize);
    std::uint32_t check;
    // Copies the bit pattern of the float rather than converting its value. xdb_fdopen does not
    // compare this field.
    std::memcpy(&check, &kCheck, 4);
    put_u32(h + 16, check);
    if (!write_all(fd, h, sizeof h, 0)) {
        close(fd);
        std::free(x);
        return nullptr;
    }
    return x;
}

int xdb_buffer_writes(xdb_t x) {
    if (x == nullptr || x->mode != 'w') return -1;
    if (x->fmap != nullptr) return 0;
    auto* image = new (std::nothrow) std::vector<unsigned char>();
    // `fmap` must still be null here: read_image goes through x_read, which would otherwise read
    // from the new, empty vector and return zeros.
    if (image == nullptr || !read_image(x, image)) {
        delete image;
        return -1;
    }
    x->fmap = image;
    return 0;
}

int xdb_set_stamp(xdb_t x, const xdb_stamp& stamp) {
    if (x == nullptr || x->mode != 'w') return -1;
    unsigned char b[12];
    put_u32(b, stamp.size);
    put_u32(b + 4, stamp.crc);
    put_u32(b + 8, stamp.mtime);
    // Written through x_write, so the stamp lands in the image when writes are buffered and
    // reaches the file at xdb_close.
    if (!x_write(x, b, sizeof b, 20)) return -1;
    x->stamp = stamp;
    return 0;
}

int xdb_close(xdb_t x) {
    if (x == nullptr) return 0;
    int rc = 0;
    if (std::vector<unsigned char>* image = image_of(x)) {
        // The image's header still holds the size from when buffering began, so it has to go out
        // before the current size is written at offset 12 below.
        if (!write_all(x->fd, image->data(), image->size(), 0)) rc = -1;
        delete image;
        x->fmap = nullptr;
    }
    if (x->mode == 'w') {
        unsigned char b[4];
        put_u32(b, x->fsize);
        // The slot table is never written when a slot stays empty: extend with zeros.
        if (!write_all(x->fd, b, 4, 12) || ftruncate(x->fd, static_cast<off_t>(x->fsize)) != 0) rc = -1;
        // Released only after the final size is in place, so a writer waiting for the lock does
        // not meet a half-finished file.
        _xdb_flock(x->fd, 8);
    }
    close(x->fd);
    std::free(x);
    return rc;
}

void* xdb_nget(xdb_t x, const char* key, int len, unsigned int* vlen) {
    if (x == nullptr || key == nullptr || len <= 0 || len > XDB_MAXKLEN) return nullptr;
    const walk_result r = walk(x, key, len);
    if (r.error || r.node.len == 0) return nullptr;
    // Cannot go below zero, because walk checked that 17 + k fits the node. A 22-byte node with a
    // 2-byte key has a 3-byte value.
    const std::uint32_t value_len = r.node.len - kNodeHead - r.k;
    auto* value = static_cast<char*>(std::malloc(value_len + 1));
    if (value == nullptr) return nullptr;
    if (value_len > 0 &&
        !x_read(x, value, value_len, static_cast<std::uint64_t>(r.node.off) + kNodeHead + r.k)) {
        std::free(value);
        return nullptr;
    }
    value[value_len] = '\0';
    if (vlen != nullptr) *vlen = value_len;
    return value;
}

void* xdb_get(xdb_t x, const char* key, unsigned int* vlen) {
    if (key == nullptr) return nullptr;
    // The length comes from strlen, so a key that contains a zero byte has to use xdb_nget.
    return xdb_nget(x, key, static_cast<int>(std::strlen(key)), vlen);
}

namespace {

// Holds copies, not pointers into the image, because appending nodes may resize the image and move
// it.
struct stored_node {
    std::vector<unsigned char> bytes;  // key, then value
    unsigned k;
};

// The nodes under `root` in pre-order; false on a read error or a node out of bounds.
bool read_subtree(const xdb_st* x, xdb_pointer root, std::vector<stored_node>* out) {
    std::vector<xdb_pointer> stack{root};
    while (!stack.empty()) {
        const xdb_pointer ptr = stack.back();
        stack.pop_back();
        if (ptr.len == 0) continue;
        // The node count doubles as a guard against cycles, since this version keeps no record of
        // visited offsets.
        if (!node_fits(x, ptr) || out->size() > max_nodes(x)) return false;
        std::vector<unsigned char> raw(ptr.len);
        if (!x_read(x, raw.data(), ptr.len, ptr.off) || !key_fits(ptr, raw[16])) return false;
        stack.push_back(get_pointer(&raw[8]));
        stack.push_back(get_pointer(&raw[0]));
        out->push_back({std::vector<unsigned char>(raw.begin() + kNodeHead, raw.end()), raw[16]});
    }
    return true;
}

// Appends a node for a key the file does not hold, where the walk ends.
bool append_absent(xdb_st* x, const unsigned char* key, unsigned k, const unsigned char* value, std::size_t vlen) {
    const walk_result r = walk(x, reinterpret_cast<const char*>(key), static_cast<int>(k));
    if (r.error) return false;
    if (r.node.len != 0) return true;  // a repeated key of a damaged tree: the first stays
    const std::uint64_t size = kNodeHead + static_cast<std::uint64_t>(k) + vlen;
    if (x->fsize + size > 0xFFFFFFFFull) return false;
    std::vector<unsigned char> node(static_cast<std::size_t>(size), 0);
    node[16] = static_cast<unsigned char>(k);
    std::memcpy(node.data() + kNodeHead, key, k);
    if (vlen > 0) std::memcpy(node.data() + kNodeHead + k, value, vlen);
    // The node is written before the pointer to it, so a failed write leaves the tree as it was,
    // without a link to missing bytes.
    if (!x_write(x, node.data(), node.size(), x->fsize)) return false;
    const xdb_pointer ptr{x->fsize, static_cast<std::uint32_t>(size)};
    x->fsize += static_cast<std::uint32_t>(size);
    return x_write_pointer(x, r.link, ptr);
}

// The walk sends a key that extends a node's key by the node's value bytes, so a new
// value can strand keys below it. Returns 0 when every key below still finds its way
// (the caller then writes the value as usual), 1 when the subtree was re-inserted with
// the new value instead, -1 on a read or write error.
int reinsert_when_routes_change(xdb_st* x, const walk_result& r, const char* key, int len, const void* value,
                                unsigned int vlen) {
    std::vector<unsigned char> raw(r.node.len);
    if (!x_read(x, raw.data(), raw.size(), r.node.off)) return -1;
    std::vector<stored_node> below;
    // Both subtrees are collected in memory before anything is written, so a read error here
    // leaves the file unchanged.
    if (!read_subtree(x, get_pointer(&raw[0]), &below) || !read_subtree(x, get_pointer(&raw[8]), &below)) return -1;
    std::vector<unsigned char> fresh(key, key + len);
    if (vlen > 0)
        fresh.insert(fresh.end(), static_cast<const unsigned char*>(value),
                     static_cast<const unsigned char*>(value) + vlen);
    const auto sign = [](int c) { return (c > 0) - (c < 0); };
    bool same = true;
    for (const stored_node& n : below) {
        const char* q = reinterpret_cast<const char*>(n.bytes.data());
        const int qlen = static_cast<int>(n.k);
        // Replays the comparison each lower key makes at this node, with the old and the new value
        // bytes. If "ab" changes from "x" to "a", the key "abc" went left before and would now go
        // right, so the subtree has to be rebuilt.
        const int before = walk_compare(q, qlen, raw.data() + kNodeHead, r.node.len - kNodeHead, r.k);
        const int after = walk_compare(q, qlen, fresh.data(), static_cast<std::uint32_t>(fresh.size()), r.k);
        if (sign(before) != sign(after)) {
            same = false;
            break;
        }
    }
    if (same) return 0;
    // Detaches the old subtree first. Otherwise append_absent would find each key still present
    // and skip it, leaving the old value. The old nodes stay in the file as unreferenced bytes.
    if (!x_write_pointer(x, r.link, {0, 0})) return -1;
    // The changed key goes in first and takes the emptied link, as its path above that point is
    // unchanged. The keys below then follow and settle under it.
    if (!append_absent(x, fresh.data(), r.k, fresh.data() + len, vlen)) return -1;
    for (const stored_node& n : below)
        if (!append_absent(x, n.bytes.data(), n.k, n.bytes.data() + n.k, n.bytes.size() - n.k)) return -1;
    return 1;
}

}  // namespace

int xdb_nput(xdb_t x, void* value, unsigned int vlen, const char* key, int len) {
    if (x == nullptr || x->mode != 'w' || key == nullptr || len <= 0 || len > XDB_MAXKLEN) return -1;
    if (vlen > 0 && value == nullptr) return -1;
    const walk_result r = walk(x, key, len);
    if (r.error) return -1;
    if (r.node.len != 0) {
        int moved = -1;
        try {
            moved = reinsert_when_routes_change(x, r, key, len, value, vlen);
        } catch (const std::bad_alloc&) {
            moved = -1;
        }
        // 1 means the new value is already stored with the rebuilt subtree; 0 means routing is
        // unaffected and the value still has to be written below.
        if (moved != 0) return moved > 0 ? 0 : -1;
        const std::uint32_t old_len = r.node.len - kNodeHead - r.k;
        // A value that fits is overwritten in place. Its length exists only in the pointer to the
        // node, so a shorter one also shrinks that pointer: with a 2-byte key, going from 6 to 4
        // value bytes changes the length from 25 to 23.
        if (vlen <= old_len) {
            if (vlen > 0 && !x_write(x, value, vlen, static_cast<std::uint64_t>(r.node.off) + kNodeHead + r.k))
                return -1;
            if (vlen < old_len && !x_write_pointer(x, r.link, {r.node.off, r.node.len - (old_len - vlen)}))
                return -1;
            return 0;
        }
    } else if (vlen == 0) {
        // An empty value for an absent key succeeds without creating a node.
        return 0;
    }
    const std::uint64_t size = kNodeHead + static_cast<std::uint64_t>(len) + vlen;
    if (x->fsize + size > 0xFFFFFFFFull) return -1;
    std::vector<unsigned char> node;
    try {
        node.resize(static_cast<std::size_t>(size));
    } catch (const std::bad_alloc&) {
        return -1;
    }
    if (r.node.len != 0) {
        // Copies the head and key of the old node, child pointers included, so that the subtree
        // stays attached when the longer node replaces it.
        if (!x_read(x, node.data(), kNodeHead + static_cast<std::size_t>(len), r.node.off)) return -1;
    } else {
        node[16] = static_cast<unsigned char>(len);
        std::memcpy(node.data() + kNodeHead, key, static_cast<std::size_t>(len));
    }
    std::memcpy(node.data() + kNodeHead + len, value, vlen);
    // fsize moves on only after the node is written, and the parent pointer is changed last. Until
    // then the key still resolves to its old node, or to none.
    if (!x_write(x, node.data(), node.size(), x->fsize)) return -1;
    const xdb_pointer ptr{x->fsize, static_cast<std::uint32_t>(size)};
    x->fsize += static_cast<std::uint32_t>(size);
    return x_write_pointer(x, r.link, ptr) ? 0 : -1;
}

int xdb_put(xdb_t x, const char* value, const char* key) {
    if (value == nullptr || key == nullptr) return -1;
    // The terminating zero is not stored; xdb_nget adds one to the buffer it returns.
    return xdb_nput(x, const_cast<char*>(value), static_cast<unsigned int>(std::strlen(value)), key,
                    static_cast<int>(std::strlen(key)));
}

void xdb_version(xdb_t x) {
    if (x == nullptr) return;
    // The version byte packs the major number above five minor bits: 34 >> 5 = 1 and 34 & 31 = 2,
    // printed as "XDB/1.2".
    std::printf("%s/%d.%d (base=%d, prime=%d)\n", XDB_TAGNAME, x->version >> 5, x->version & 31, x->base, x->prime);
}

xtree_t xdb_to_xtree(xdb_t x, xtree_t xt) {
    if (x == nullptr) return nullptr;
    std::vector<unsigned char> image;
    std::vector<xdb_pointer> nodes;
    try {
        // The bounds are checked again on this fresh image, since the loop below indexes it
        // without further tests.
        if (!read_image(x, &image) || !collect_nodes(x, image, 0, x->prime, &nodes)) return nullptr;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    const bool own = xt == nullptr;
    if (own) xt = xtree_new(x->base, x->prime);
    if (xt == nullptr) return nullptr;
    for (const xdb_pointer& ptr : nodes) {
        const unsigned k = image[ptr.off + 16];
        const std::uint32_t value_len = ptr.len - kNodeHead - k;
        // Such nodes come from setting an existing key to an empty value.
        if (value_len == 0) continue;
        // The value is copied into the tree's own pool because the image is gone when this
        // function returns.
        void* value = pmalloc(xt->p, static_cast<int>(value_len));
        if (value == nullptr) {
            if (own) xtree_free(xt);
            return nullptr;
        }
        std::memcpy(value, &image[ptr.off + kNodeHead + k], value_len);
        xtree_nput(xt, value, static_cast<int>(value_len), reinterpret_cast<const char*>(&image[ptr.off + kNodeHead]),
                   static_cast<int>(k));
    }
    return xt;
}

namespace {

// `left` and `right` are indexes into the sorted vector, -1 for no child. `bytes` borrows from the
// image, which must outlive the node and not be resized.
struct opt_node {
    xdb_pointer ptr;
    unsigned k;
    const unsigned char* bytes;  // the node inside the image
    int left = -1, right = -1;
};

// Makes the middle of the sorted range the root and recurses on both halves. Four nodes give root
// 1 with left child 0 and right child 2, and node 3 to the right of 2.
int build_balanced(std::vector<opt_node>& nodes, int low, int high) {
    if (low > high) return -1;
    const int mid = (low + high) / 2;
    nodes[static_cast<std::size_t>(mid)].left = build_balanced(nodes, low, mid - 1);
    nodes[static_cast<std::size_t>(mid)].right = build_balanced(nodes, mid + 1, high);
    return mid;
}

// True when the walk from `root` finds every key at its own node.
bool all_findable(const std::vector<opt_node>& nodes, int root) {
    // Simulates the walk on the planned shape before anything is written. Ending at -1 is a missed
    // key, and stopping at another index means that a different node answers for this key.
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        const char* key = reinterpret_cast<const char*>(nodes[i].bytes + kNodeHead);
        const int klen = static_cast<int>(nodes[i].k);
        int at = root;
        while (at >= 0) {
            const opt_node& n = nodes[static_cast<std::size_t>(at)];
            const int c = walk_compare(key, klen, n.bytes + kNodeHead, n.ptr.len - kNodeHead, n.k);
            if (c == 0) break;
            at = c > 0 ? n.right : n.left;
        }
        if (at != static_cast<int>(i)) return false;
    }
    return true;
}

}  // namespace

namespace {
void optimize_slots(xdb_t x);
}  // namespace

void xdb_optimize(xdb_t x) {
    try {
        optimize_slots(x);
    } catch (const std::bad_alloc&) {
        // Slots already rewritten stay sound; the others keep their shape.
    }
}

namespace {

void optimize_slots(xdb_t x) {
    if (x == nullptr || x->mode != 'w') return;
    std::vector<unsigned char> image;
    // Checks all slots together, so a node reachable from two of them stops the work here. The
    // per-slot calls below start with a fresh record of visited nodes and would not notice it.
    if (!read_image(x, &image) || !collect_nodes(x, image, 0, x->prime, nullptr)) return;
    for (int slot = 0; slot < x->prime; ++slot) {
        std::vector<xdb_pointer> found;
        // Two nodes cannot be arranged any flatter, so only slots with three or more are worth the
        // work.
        if (!collect_nodes(x, image, slot, slot + 1, &found) || found.size() < 3) continue;
        std::vector<opt_node> nodes;
        for (const xdb_pointer& p : found) nodes.push_back({p, image[p.off + 16], &image[p.off]});
        // Key order; a slot where the walk (which also compares value bytes) would then
        // miss a key keeps its old shape.
        std::sort(nodes.begin(), nodes.end(), [](const opt_node& a, const opt_node& b) {
            return xtree_key_compare(reinterpret_cast<const char*>(a.bytes + kNodeHead), static_cast<int>(a.k),
                                     reinterpret_cast<const char*>(b.bytes + kNodeHead), static_cast<int>(b.k)) < 0;
        });
        const int root = build_balanced(nodes, 0, static_cast<int>(nodes.size()) - 1);
        if (!all_findable(nodes, root)) continue;
        auto pointer_of = [&](int i) { return i < 0 ? xdb_pointer{0, 0} : nodes[static_cast<std::size_t>(i)].ptr; };
        for (const opt_node& n : nodes) {
            // Only pointers are rewritten; nodes keep their offsets, lengths and contents. The
            // image is not updated, which does no harm to later slots because they share no nodes
            // with this one.
            if (!x_write_pointer(x, n.ptr.off, pointer_of(n.left)) ||
                !x_write_pointer(x, n.ptr.off + 8ull, pointer_of(n.right)))
                return;
        }
        if (!x_write_pointer(x, XDB_HEADER_SIZE + 8ull * static_cast<std::uint64_t>(slot), pointer_of(root))) return;
    }
}

}  // namespace

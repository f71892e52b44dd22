#pragma once

// XDB files: a hash table of binary search trees in one file, read with positioned reads.
// Layout (little-endian): a 32-byte header {"XDB", version 34, seed, slot count, file
// size, 3.14f, 12 bytes that dictionary caches use for the source stamp}, `prime` slot
// pointers {off, len} at offset 32, then nodes {left pointer, right pointer, key length
// k, k key bytes, value bytes}.
//
// Opening checks the whole file: header fields, size, and that every node reachable from
// the slots lies inside the file past the slot table, holds its key (17 + k <= len,
// k <= 240) and is reached once (no cycle). Look-ups check bounds again, so a file
// changed after opening gives wrong answers at worst, never a bad read.
#include <cstdint>

#include "networks/segmenter/xtree.h"

#define XDB_VERSION 34
#define XDB_TAGNAME "XDB"
#define XDB_MAXKLEN 240
#define XDB_HEADER_SIZE 32

struct xdb_pointer {
    std::uint32_t off;
    std::uint32_t len;
};

/// What a dictionary cache is bound to: its text's size, the CRC-32 of its bytes followed
/// by the 256-byte character length table of the charset it was parsed with (a
/// replacement of the same size and time still differs) and its modification time in
/// nanoseconds folded to 32 bits (high half XOR low half). Kept in the header's 12
/// unused bytes (u32 each at offsets 20, 24, 28).
struct xdb_stamp {
    std::uint32_t size;
    std::uint32_t crc;
    std::uint32_t mtime;
};

struct xdb_st {
    int fd;
    int base;            // hash seed
    int prime;           // number of slots
    unsigned int fsize;  // current file size
    int version;
    void* fmap;          // image of a file written in one go (xdb_buffer_writes), else null
    int mode;            // 'w' for a file being written, 'r' otherwise
    xdb_stamp stamp;     // header bytes 20..31 as read or written
};
typedef xdb_st* xdb_t;

/// Slot of a key: h = seed; for each byte from the last to the first,
/// h = ((h * 33) ^ byte) & 0x7FFFFFFF; slot = h mod prime (0 when prime <= 1).
int xdb_slot_of(int base, int prime, const char* key, int len);

/// Opens an XDB file: mode 'w' read-write under an exclusive lock, anything else
/// read-only without a lock. Null when the file cannot be opened or fails the checks.
xdb_t xdb_open(const char* fpath, int mode);
/// As xdb_open over a descriptor the caller opened; the object owns `fd` on success,
/// and closes it on failure too.
xdb_t xdb_fdopen(int fd, int mode);
/// Creates `fpath` exclusively (never through a symbolic link; mode 0600), locks it and
/// writes the header (seed 999983 when 0, 2047 slots when 0 or negative). Null when the
/// file exists or cannot be written.
xdb_t xdb_create(const char* fpath, int base, int prime);
/// As xdb_create over a new empty file the caller opened for reading and writing; the
/// object owns `fd` on success, and closes it on failure too.
xdb_t xdb_fdcreate(int fd, int base, int prime);
/// Closes the file; a file being written gets its size recorded (and zero-filled up to
/// it) and its lock released. Returns 0, or -1 when that final write failed.
int xdb_close(xdb_t x);
/// A new buffer with the value of the key (plus a terminating zero; length in `*vlen`),
/// which the caller frees with free(); null when absent, on a read error, or for keys
/// longer than 240 bytes.
void* xdb_nget(xdb_t x, const char* key, int len, unsigned int* vlen);
void* xdb_get(xdb_t x, const char* key, unsigned int* vlen);
/// Sets the value of a key of 1 to 240 bytes in a file opened for writing. Returns 0,
/// or -1 when nothing could be written. Keys below a changed key stay findable: when
/// its new value would send one of them another way, its subtree is appended anew.
int xdb_nput(xdb_t x, void* value, unsigned int vlen, const char* key, int len);
int xdb_put(xdb_t x, const char* value, const char* key);
/// Rebalances every slot of a file opened for writing that holds at least three nodes;
/// a slot whose keys would not all be found again is left as it is.
void xdb_optimize(xdb_t x);
/// Prints "XDB/<major>.<minor> (base=<seed>, prime=<slots>)" to standard output.
void xdb_version(xdb_t x);
/// Copies every node with a value into `xt` (a new tree with the file's seed and slot
/// count when null). Returns the tree, or null on a read error (a tree created here is
/// then freed).
xtree_t xdb_to_xtree(xdb_t x, xtree_t xt);
/// Keeps every later change of a file opened for writing in memory until xdb_close
/// writes the image at once (many insertions without a system call each). 0 or -1.
int xdb_buffer_writes(xdb_t x);
/// Writes the source stamp into the header of a file opened for writing; 0 or -1.
int xdb_set_stamp(xdb_t x, const xdb_stamp& stamp);

/// File lock on the byte at offset 0: any lock is released first; then 1 shared,
/// 2 exclusive (plus 4: fail at once instead of waiting), 8 unlock only. 0 or -1.
int _xdb_flock(int fd, int op);

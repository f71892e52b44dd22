#pragma once

// Resource package: one file holding the evaluator's dictionaries and models.
//
// File layout (all integers little-endian, unsigned, no padding):
//   package header (32 bytes) | package name | package memo | record | record | ...
//   record = fixed part (20 bytes) | resource id | memo | data
// The variable-length fields (name, memo, ids, data) are stored scrambled by
// `encode`; the fixed parts are plain.
//
// Reader: the process-wide `instance()` is what the evaluator uses; separate
// objects can be constructed for tools and tests. Every reader operation takes
// the object's lock, so one object may be shared between threads.
// Tool side (`pack`, `extract`, ...): static, uses streams of its own.
//
// Nothing here ends the process or lets an exception escape: failures are logged
// and reported through the return value.

#include <pthread.h>

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <istream>
#include <map>
#include <string>

namespace yk_asr_resource_packer {

constexpr uint32_t kPackMagic = 0xFF885522u;
constexpr uint32_t kResourceMagic = 0xFF885588u;
constexpr uint32_t kPackVersion = 2;
/// Bytes of the package header and of a record's fixed part on disk.
constexpr size_t kPackHeaderSize = 32;
constexpr size_t kResourceHeaderSize = 20;

/// Package header as it sits at offset 0 of the file.
struct resource_packer_header_t {
    uint32_t magic = 0;
    uint32_t version = 0;
    uint64_t pack_size = 0;  ///< whole file size in bytes, header included
    uint64_t res_count = 0;  ///< number of records
    uint32_t name_len = 0;   ///< bytes of the package name following the header
    uint32_t memo_len = 0;   ///< bytes of the package memo following the name
};

/// The header with the decoded package name and memo.
struct dyn_resource_packer_header_t : resource_packer_header_t {
    std::string pack_name;
    std::string pack_memo;
};

/// One decoded record. `data` holds raw bytes (may contain NULs).
struct resource_t {
    std::string rid;
    std::string data;
    std::string memo;
};

struct packer_info_t {
    uint32_t version = 0;
    uint32_t res_count = 0;
    uint64_t pack_size = 0;
    std::string pack_name;
    std::string pack_memo;
};

/// POSIX mutex with default attributes.
class lock_t {
public:
    lock_t() { pthread_mutex_init(&m_mutex, nullptr); }
    ~lock_t() { pthread_mutex_destroy(&m_mutex); }
    lock_t(const lock_t&) = delete;
    lock_t& operator=(const lock_t&) = delete;
    void lock() { pthread_mutex_lock(&m_mutex); }
    void unlock() { pthread_mutex_unlock(&m_mutex); }

private:
    pthread_mutex_t m_mutex;
};

/// Holds a lock_t for a scope.
class lock_guard_t {
public:
    explicit lock_guard_t(lock_t& lock) : m_lock(lock) { m_lock.lock(); }
    ~lock_guard_t() { m_lock.unlock(); }
    lock_guard_t(const lock_guard_t&) = delete;
    lock_guard_t& operator=(const lock_guard_t&) = delete;

private:
    lock_t& m_lock;
};

class resource_packer {
public:
    /// The process-wide reader, built on first use.
    static resource_packer& instance();

    resource_packer() = default;
    ~resource_packer() = default;
    resource_packer(const resource_packer&) = delete;
    resource_packer& operator=(const resource_packer&) = delete;

    // ---- reader ----

    /// Opens and indexes the package at `path`, closing any package open before.
    /// Indexing stops at the first damaged record; records before it stay usable and
    /// the load still succeeds (a count differing from the header is logged).
    bool load_packer(const std::string& path);
    /// Fetches a resource by id (byte-wise, case-sensitive). `out` is emptied first.
    bool get_resource(const std::string& rid, resource_t& out);
    /// True when the open package indexes `rid`. Logs nothing, unlike `get_resource`,
    /// so readers of optional resources can ask first.
    bool has_resource(const std::string& rid);
    /// Reads the record at the current stream position. False at the end.
    bool next(resource_t* out);
    /// Rewinds to the first record.
    bool reset();
    /// Records declared by the open package's header; 0 when none is open.
    uint64_t resource_num();
    bool is_open();
    /// Closes the package and empties the index. Always true.
    bool close_pack();
    /// Copies the open package's header fields into `info`. Always true; with no
    /// package open (or a NULL `info`) prints a note on standard output and copies nothing.
    bool pack_info(packer_info_t* info);

    // ---- support ----

    /// Reads and checks the 32-byte header at the stream position. Returns 2 (the
    /// version) or -1.
    static int version_check(std::istream& in, resource_packer_header_t* header);
    /// Reads the whole package header from the start of `in`: checks magic, version,
    /// that pack_size equals the file size, and reads the decoded name and memo.
    static bool read_pack_header(std::ifstream& in, dyn_resource_packer_header_t* header);
    /// Reads and decodes one record at the stream position. Every length is checked
    /// against the bytes left in the stream before anything is allocated or read.
    /// Without `with_data` the data is skipped (left empty): indexing a package needs
    /// only the ids, and reading and decoding every resource twice doubled its cost.
    static bool read_pack_resource(std::ifstream& in, resource_t* res, bool with_data = true);

    // ---- tool side ----

    /// Builds a package at `out_path` from a resource list: one resource per line,
    /// "<res_file_path>  <res_id>  [res_description]". A line with one field, a file
    /// that cannot be read or an id that is not a plain file name fails the call.
    static bool pack(const std::string& name, const std::string& memo, const std::string& list_path,
                     const std::string& out_path);
    /// Writes every resource of the package to `out_dir`/<id>, and "res.list" listing
    /// them in `pack`'s input format. Ids that are not plain file names are refused.
    static bool extract(const std::string& pack_path, const std::string& out_dir);
    /// Reads a whole file as bytes. An empty file gives true with `out` empty.
    static bool read_resource_data(const std::string& path, std::string& out);
    /// Makes sure `path` is a folder, creating it when absent. NULL gives false.
    static bool check_create_dir(const char* path);
    /// Whether `rid` can be used as a file name inside the extraction folder: not
    /// empty, not "." or "..", no "..", "/", "\\", ":", blank or control byte.
    static bool is_safe_resource_id(const std::string& rid);

    // ---- scramble ----
    // A fixed, length-preserving XOR keystream (restarting at each field). It only
    // keeps the text of resources from being read at a glance; it is obfuscation,
    // not protection: anyone with this code (or enough ciphertext) can undo it.

    static void code_string(char* data, size_t len);
    static void encode(std::string& field);
    static void decode(std::string& field);

private:
    bool load_packer_locked(const std::string& path);

    /// resource id -> byte offset of its record in the open package
    std::map<std::string, uint64_t> m_index;
    /// the open package; positioned at the next record between calls
    std::ifstream m_stream;
    /// header of the open package
    dyn_resource_packer_header_t m_header;
    lock_t m_lock;
};

}  // namespace yk_asr_resource_packer

/*
 * Builds, indexes and unpacks packages that hold many resources in a single file. Packing turns a
 * text list into a header and a run of scrambled records; extraction reverses that and writes a
 * list that can be packed again. The reader first walks the records without their data to build a
 * map from id to offset, then seeks straight to a record when it is asked for. Header and record
 * parsing is shared by the reader and by extraction, so both apply the same size checks. The
 * reader's stream, index and header are shared state under one lock, and a package must be loaded
 * before lookups or sequential reads succeed.
 */
#include "base/resource_packer.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <limits>
#include <set>
#include <vector>

#include "base/logger.h"
#include "base/str_util.h"
#include "base/regular_file.h"

namespace yk_asr_resource_packer {

namespace {

using yk_corvath_logger::LOG_LEVEL_DEBUG;
using yk_corvath_logger::LOG_LEVEL_ERROR;
using yk_corvath_logger::LOG_LEVEL_INFO;
using yk_corvath_logger::LOG_LEVEL_WARN;

constexpr const char* kSource = "src/yk_asr_resource_packer";
// Tags the messages of `version_check`, which calls the logger directly; the other methods log
// through `PACK_LOG` under `kSource`.
constexpr const char* kStructSource = "src/yk_asr_resource_packer_struct";

// This has to stay a macro: `__LINE__` then expands to the line of the call, where a function
// would report its own line every time.
#define PACK_LOG(level, op, ...) YK_RICH_LOG(level, kSource, op, __LINE__, __VA_ARGS__)

// Drives the scramble. Changing it makes every existing package unreadable.
constexpr unsigned char kScrambleKey[16] = {0x5A, 0xC3, 0x17, 0x8E, 0x21, 0xF4, 0x6B, 0x9D,
                                            0x3C, 0xA7, 0x52, 0xE9, 0x04, 0xB8, 0x7F, 0x66};

// Each byte is widened to an unsigned type before the shift, because a byte of 0x80 or more
// shifted by 24 as a plain int would reach the sign bit. Assembling byte by byte also makes the
// result independent of the host's byte order and of the alignment of `p`. Bytes 20 01 00 00 (hex)
// give 0x20 + 0x100 = 288.
uint32_t get_u32(const unsigned char* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// The low half comes first on disk, so the word at `p + 4` supplies bits 32 to 63. The caller must
// provide eight readable bytes.
uint64_t get_u64(const unsigned char* p) {
    return uint64_t(get_u32(p)) | uint64_t(get_u32(p + 4)) << 32;
}

// The inverse of `get_u32`: the cast keeps the lowest eight bits of each shifted value, so 288 is
// stored as 20 01 00 00 (hex).
void put_u32(unsigned char* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}

void put_u64(unsigned char* p, uint64_t v) {
    for (int i = 0; i < 8; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}

// The offsets must match those read in `version_check`. Fields are written one at a time rather
// than copying the struct, so padding and host byte order never reach the file. `out` needs room
// for `kPackHeaderSize` bytes, and the last field ends at 28 + 4 = 32.
void serialize_header(const resource_packer_header_t& h, unsigned char* out) {
    put_u32(out, h.magic);
    put_u32(out + 4, h.version);
    put_u64(out + 8, h.pack_size);
    put_u64(out + 16, h.res_count);
    put_u32(out + 24, h.name_len);
    put_u32(out + 28, h.memo_len);
}

// Bytes between the stream position and the end of the stream; false when the
// stream cannot be measured. The position is left unchanged.
bool bytes_left(std::istream& in, uint64_t& left) {
    // A stream in a failed state reports -1 here. That is how a reader that has already run past
    // the last record gets a plain false instead of a bogus length.
    const std::streamoff pos = in.tellg();
    if (pos < 0) return false;
    in.seekg(0, std::ios::end);
    const std::streamoff end = in.tellg();
    in.seekg(pos, std::ios::beg);
    // Rejecting `end < pos` keeps the subtraction below from wrapping into a huge unsigned count,
    // which would defeat the length checks built on it.
    if (end < pos || !in) return false;
    left = static_cast<uint64_t>(end - pos);
    return true;
}

// Reads exactly `size` bytes into `out`; callers have bounded `size` by the file.
bool read_field(std::istream& in, uint64_t size, std::string& out) {
    // The full size is allocated before any byte is read, which is why the bound has to be checked
    // by the caller. After a short read `out` keeps its full length with only the front filled, so
    // callers clear it on failure.
    out.resize(size);
    if (size == 0) return true;
    in.read(out.data(), static_cast<std::streamsize>(size));
    return static_cast<uint64_t>(in.gcount()) == size;
}

using base_tools::str_util::printable;

// Carriage return counts as blank, so a list file with CRLF line ends does not leave a stray byte
// on the last word of a line.
bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Splits at blank characters (and, with `any_control`, at every control byte).
std::vector<std::string> split_words(const std::string& line, bool any_control) {
    // Empty words are never stored, so leading, trailing and repeated separators vanish: "  a.bin
    // dict " gives "a.bin" and "dict", and a blank line gives an empty vector.
    std::vector<std::string> words;
    std::string cur;
    for (char c : line) {
        const unsigned char u = static_cast<unsigned char>(c);
        const bool sep = is_blank(c) || (any_control && (u < 0x20 || u == 0x7F));
        if (sep) {
            if (!cur.empty()) words.push_back(std::move(cur));
            // A moved-from string has an unspecified value, so it is cleared before the next word
            // is collected.
            cur.clear();
        } else {
            cur.push_back(c);
        }
    }
    if (!cur.empty()) words.push_back(std::move(cur));
    return words;
}

// Joins the words from index `from` onward with single spaces. When `from` is at or past the end
// the result is empty, which is how a list line without a description gets an empty memo.
std::string join(const std::vector<std::string>& words, size_t from) {
    std::string out;
    for (size_t i = from; i < words.size(); ++i) {
        if (i > from) out.push_back(' ');
        out += words[i];
    }
    return out;
}

// A file created for writing that never follows a symbolic link planted in the
// output folder.
class out_file {
public:
    // An existing regular file is truncated. O_NOFOLLOW applies to the last path component only;
    // links in the folders leading to it are still followed. A failed open leaves `m_fd` negative,
    // so `ok` must be asked after construction.
    explicit out_file(const std::string& path)
        : m_fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644)) {}
    ~out_file() {
        if (m_fd >= 0) ::close(m_fd);
    }
    // The object owns its descriptor; a copy would close the same number twice.
    out_file(const out_file&) = delete;
    out_file& operator=(const out_file&) = delete;

    bool ok() const { return m_fd >= 0; }
    // The kernel may accept only part of a buffer, so the loop advances by what was taken until
    // nothing is left. An interrupted call is repeated, while a return of 0 counts as failure so
    // that the loop cannot spin without progress. Empty input succeeds without a system call.
    bool write(const std::string& bytes) {
        const char* p = bytes.data();
        size_t left = bytes.size();
        while (left > 0) {
            const ssize_t n = ::write(m_fd, p, left);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            p += n;
            left -= static_cast<size_t>(n);
        }
        return true;
    }
    // Closing explicitly lets the caller see an error that the destructor would drop. `m_fd` is
    // reset before the system call, so the destructor cannot close the number again after another
    // open has reused it. A second call returns false.
    bool close() {
        const int fd = m_fd;
        m_fd = -1;
        return fd >= 0 && ::close(fd) == 0;
    }

private:
    int m_fd;
};

}  // namespace

// ---------------------------------------------------------------- scramble

void resource_packer::code_string(char* data, size_t len) {
    // The keystream depends only on the position inside the buffer, and XOR undoes itself, so
    // applying this twice restores the bytes. A field must therefore be processed whole and from
    // its first byte; handing it over in pieces would restart the stream at each piece.
    if (data == nullptr) return;
    // Each run of sixteen bytes takes the key bytes mixed with one byte of its own: two
    // 64-bit words per run (the resources are megabytes, read at every start).
    std::uint64_t key[2];
    // Key and data are both loaded with memcpy, so byte n of the key meets byte n of the run on
    // any byte order, and `data` need not be aligned.
    std::memcpy(key, kScrambleKey, sizeof key);
    size_t i = 0;
    for (; i + 16 <= len; i += 16) {
        // The run number times 0x9D is cut to one byte, and the multiplication copies that byte
        // into all eight positions of the word. Run 0 uses 0, run 1 uses 0x9D, and run 2 uses 0x3A
        // because 2 * 0x9D = 0x13A. As the eight bytes are equal, byte order does not matter here
        // either.
        const std::uint64_t mix =
            0x0101010101010101ull * static_cast<unsigned char>((i >> 4) * 0x9Du);
        std::uint64_t word[2];
        std::memcpy(word, data + i, sizeof word);
        word[0] ^= key[0] ^ mix;
        word[1] ^= key[1] ^ mix;
        std::memcpy(data + i, word, sizeof word);
    }
    // Handles the last 0 to 15 bytes with the same formula as the loop above, one byte at a time.
    // The two must stay in step: for a 20-byte field, bytes 16 to 19 are in run 1, so byte 16 is
    // XORed with 0x5A ^ 0x9D = 0xC7.
    for (; i < len; ++i) {
        const unsigned char k =
            kScrambleKey[i & 15] ^ static_cast<unsigned char>((i >> 4) * 0x9Du);
        data[i] = static_cast<char>(static_cast<unsigned char>(data[i]) ^ k);
    }
}

// The same transform as `decode`; the two names only mark the direction at the call site. The
// field is changed in place, so a caller that still needs the plain text must keep its own copy.
void resource_packer::encode(std::string& field) { code_string(field.data(), field.size()); }

void resource_packer::decode(std::string& field) { code_string(field.data(), field.size()); }

// ---------------------------------------------------------------- reader

resource_packer& resource_packer::instance() {
    // The language guarantees that a function-local static is constructed once, even when several
    // threads make the first call together.
    static resource_packer packer;
    return packer;
}

bool resource_packer::load_packer(const std::string& path) {
    if (path.empty()) {
        PACK_LOG(LOG_LEVEL_ERROR, "load_packer", "%s failed,invalid param inputed", "load_packer");
        return false;
    }
    // The lock is held for the whole load, so other threads wait until indexing is done instead of
    // seeing a half-built index. The mutex is not recursive: code running under it must not call
    // another method that locks, which is why the work sits in `load_packer_locked`.
    lock_guard_t guard(m_lock);
    try {
        return load_packer_locked(path);
    } catch (const std::exception& e) {
        PACK_LOG(LOG_LEVEL_ERROR, "load_packer", "%s failed,pack file: %s: %s", "load_packer",
                 path.c_str(), e.what());
        // An exception can arrive with the file open and the index partly filled. Dropping both
        // leaves the object in the same state as having no package open.
        m_stream.close();
        m_stream.clear();
        m_index.clear();
        return false;
    }
}

// Expects the caller to hold `m_lock`. It checks the header, walks the records to note their
// offsets, then rewinds so that `next` starts at the first record. The previous package is gone
// even when the new one fails to open.
bool resource_packer::load_packer_locked(const std::string& path) {
    // A stale index would point into the new file.
    if (m_stream.is_open()) m_stream.close();
    m_stream.clear();
    m_index.clear();
    m_header = dyn_resource_packer_header_t();

    base_tools::open_regular(m_stream, path, std::ios::in | std::ios::binary);
    if (!m_stream.is_open()) {
        PACK_LOG(LOG_LEVEL_ERROR, "load_packer", "%s failed,open file: %s failed", "load_packer", path.c_str());
        m_stream.clear();
        return false;
    }
    if (!read_pack_header(m_stream, &m_header)) {
        PACK_LOG(LOG_LEVEL_ERROR, "load_packer", "%s failed,read pack file: %s header failed", "load_packer",
                 path.c_str());
        m_stream.close();
        m_stream.clear();
        return false;
    }

    uint64_t records = 0;
    // `offset` is taken before each read, so it names the start of a record's fixed part, where
    // `get_resource` later seeks. With a 4-byte name and no memo the first record is at 32 + 4 =
    // 36; if it has a 3-byte id and 10 data bytes, the next starts at 36 + 20 + 13 = 69.
    std::streamoff offset = m_stream.tellg();
    resource_t scratch;
    while (offset >= 0 && read_pack_resource(m_stream, &scratch, false)) {
        // If an id occurs twice, the later offset replaces the earlier one. `records` still counts
        // both, so repeated ids alone do not trigger the warning below.
        m_index[scratch.rid] = static_cast<uint64_t>(offset);
        PACK_LOG(LOG_LEVEL_DEBUG, "load_packer", "RID:%s  OFFSET:%" PRIu64, printable(scratch.rid).c_str(),
                 static_cast<uint64_t>(offset));
        ++records;
        offset = m_stream.tellg();
    }
    if (records != m_header.res_count) {
        PACK_LOG(LOG_LEVEL_WARN, "load_packer",
                 "pack file: %s holds %" PRIu64 " readable resources, header declares %" PRIu64
                 ",resources after a damaged record are not available",
                 path.c_str(), records, m_header.res_count);
    }

    // The walk ends on a failed read, which leaves error flags set, and a seek on a failed stream
    // does nothing. The flags must go before the rewind. Reading the header again then moves the
    // stream past the name and memo to the first record.
    m_stream.clear();
    m_stream.seekg(0, std::ios::beg);
    if (!read_pack_header(m_stream, &m_header)) {
        PACK_LOG(LOG_LEVEL_ERROR, "load_packer", "open pack failed");
        m_stream.close();
        m_stream.clear();
        m_index.clear();
        return false;
    }
    return true;
}

bool resource_packer::get_resource(const std::string& rid, resource_t& out) {
    out.rid.clear();
    out.data.clear();
    out.memo.clear();
    lock_guard_t guard(m_lock);
    if (!m_stream.is_open()) return false;
    const auto it = m_index.find(rid);
    if (it == m_index.end()) {
        PACK_LOG(LOG_LEVEL_ERROR, "get_resource", "not find resource for rid: %s", printable(rid).c_str());
        return false;
    }
    // An earlier `next` may have run into the end of the file and left the stream failed; without
    // this the seek would fail too.
    m_stream.clear();
    m_stream.seekg(static_cast<std::streamoff>(it->second), std::ios::beg);
    if (!m_stream) {
        PACK_LOG(LOG_LEVEL_ERROR, "get_resource", "set istream pos: %" PRIu64 " failed", it->second);
        m_stream.clear();
        return false;
    }
    // This shares the stream position with `next`: after a successful fetch, `next` continues with
    // the record that follows the fetched one.
    return read_pack_resource(m_stream, &out);
}

bool resource_packer::has_resource(const std::string& rid) {
    lock_guard_t guard(m_lock);
    return m_stream.is_open() && m_index.count(rid) != 0;
}

bool resource_packer::next(resource_t* out) {
    if (out == nullptr) {
        PACK_LOG(LOG_LEVEL_ERROR, "next", "invalid param inputed");
        return false;
    }
    lock_guard_t guard(m_lock);
    if (!m_stream.is_open()) return false;
    // Uses whatever position the last operation left. A false result means the end or an
    // unreadable record; `reset` is needed to start over.
    return read_pack_resource(m_stream, out);
}

bool resource_packer::reset() {
    lock_guard_t guard(m_lock);
    if (!m_stream.is_open()) return false;
    // Needed because reaching the end leaves the stream failed, and `seekg` would then not move.
    m_stream.clear();
    m_stream.seekg(0, std::ios::beg);
    // Reading the header is what carries the stream to the first record, since its offset depends
    // on the name and memo lengths. If the file no longer passes the header checks, the package is
    // closed and must be loaded again.
    if (!read_pack_header(m_stream, &m_header)) {
        PACK_LOG(LOG_LEVEL_ERROR, "reset", "open pack failed");
        m_stream.close();
        m_stream.clear();
        m_index.clear();
        return false;
    }
    return true;
}

uint64_t resource_packer::resource_num() {
    lock_guard_t guard(m_lock);
    // The count comes from the header, so after a damaged record it can be larger than the number
    // of ids the index holds.
    return m_stream.is_open() ? m_header.res_count : 0;
}

bool resource_packer::is_open() {
    lock_guard_t guard(m_lock);
    return m_stream.is_open();
}

bool resource_packer::close_pack() {
    lock_guard_t guard(m_lock);
    if (m_stream.is_open()) m_stream.close();
    m_stream.clear();
    // `m_header` keeps its old values; the methods that report from it test `is_open` first, so
    // they do not show up.
    m_index.clear();
    return true;
}

bool resource_packer::pack_info(packer_info_t* info) {
    lock_guard_t guard(m_lock);
    if (info == nullptr || !m_stream.is_open()) {
        fputs("not open any packer file\n", stdout);
        return true;
    }
    info->version = m_header.version;
    info->res_count = static_cast<uint32_t>(m_header.res_count);
    info->pack_size = m_header.pack_size;
    info->pack_name = m_header.pack_name;
    info->pack_memo = m_header.pack_memo;
    return true;
}

// ---------------------------------------------------------------- support

int resource_packer::version_check(std::istream& in, resource_packer_header_t* header) {
    if (header == nullptr) return -1;
    unsigned char raw[kPackHeaderSize];
    // On success the stream ends up 32 bytes further, at the package name. `read_pack_header`
    // relies on that.
    in.read(reinterpret_cast<char*>(raw), kPackHeaderSize);
    if (static_cast<size_t>(in.gcount()) != kPackHeaderSize) {
        YK_RICH_LOG(LOG_LEVEL_ERROR, kStructSource, "version_check", __LINE__,
                    "Read pack header data failed,not read enough data,util file end");
        return -1;
    }
    // The fields are filled before they are judged, so the caller's struct holds the values found
    // in the file even when -1 is returned.
    header->magic = get_u32(raw);
    header->version = get_u32(raw + 4);
    header->pack_size = get_u64(raw + 8);
    header->res_count = get_u64(raw + 16);
    header->name_len = get_u32(raw + 24);
    header->memo_len = get_u32(raw + 28);
    if (header->magic != kPackMagic) {
        YK_RICH_LOG(LOG_LEVEL_ERROR, kStructSource, "version_check", __LINE__,
                    "Invalid resource packer file or not resource packer file");
        return -1;
    }
    if (header->version != kPackVersion) {
        YK_RICH_LOG(LOG_LEVEL_ERROR, kStructSource, "version_check", __LINE__,
                    "Pack version Not Compatiable, pack file version: %u  expect version: %u",
                    header->version, kPackVersion);
        return -1;
    }
    return static_cast<int>(kPackVersion);
}

bool resource_packer::read_pack_header(std::ifstream& in, dyn_resource_packer_header_t* header) {
    if (!in.is_open() || header == nullptr) return false;
    try {
        const std::streamoff start = in.tellg();
        if (start < 0) return false;
        in.seekg(0, std::ios::end);
        const std::streamoff end = in.tellg();
        in.seekg(start, std::ios::beg);
        if (end < start || !in) return false;
        // This is the absolute end position, not the distance from `start`, because `pack_size`
        // counts the whole file including its header.
        const uint64_t file_size = static_cast<uint64_t>(end);

        if (version_check(in, header) < 0) return false;
        // Catches a file that was cut short or has bytes appended, as well as one whose packing
        // stopped before the final header was written, since `pack_size` is still 0 there.
        if (header->pack_size != file_size) {
            PACK_LOG(LOG_LEVEL_ERROR, "read_pack_header",
                     "packer size %" PRIu64 " (bytes)!= file size : %" PRIu64
                     " (bytes),packer not a complete file,some data may be lost",
                     header->pack_size, file_size);
            return false;
        }
        // Both lengths are bounded by what the file still holds before any allocation.
        uint64_t left = 0;
        if (!bytes_left(in, left) || header->name_len > left ||
            !read_field(in, header->name_len, header->pack_name)) {
            PACK_LOG(LOG_LEVEL_ERROR, "read_pack_header", "read pack name failed,not read enough data");
            header->pack_name.clear();
            return false;
        }
        decode(header->pack_name);
        // Cannot wrap, because `name_len` was compared with `left` above. What remains is the
        // bound for the memo.
        left -= header->name_len;
        header->pack_memo.clear();
        if (header->memo_len != 0) {
            if (header->memo_len > left || !read_field(in, header->memo_len, header->pack_memo)) {
                PACK_LOG(LOG_LEVEL_ERROR, "read_pack_header", "read pack memo failed,not read enough data");
                header->pack_memo.clear();
                return false;
            }
            decode(header->pack_memo);
        }
        return true;
    } catch (const std::exception& e) {
        PACK_LOG(LOG_LEVEL_ERROR, "read_pack_header", "read pack header failed: %s", e.what());
        return false;
    }
}

bool resource_packer::read_pack_resource(std::ifstream& in, resource_t* res, bool with_data) {
    if (!in.is_open() || res == nullptr) return false;
    res->rid.clear();
    res->data.clear();
    res->memo.clear();
    try {
        uint64_t left = 0;
        if (!bytes_left(in, left)) {
            // A stream that already hit the end cannot report its position.
            PACK_LOG(LOG_LEVEL_DEBUG, "read_pack_resource", "got to the file end");
            return false;
        }
        unsigned char raw[kResourceHeaderSize];
        in.read(reinterpret_cast<char*>(raw), kResourceHeaderSize);
        const size_t got = static_cast<size_t>(in.gcount());
        // Nothing read means the previous record ended exactly at the end of the file, the normal
        // way for a walk to finish. Between 1 and 19 bytes means a truncated record and is logged
        // as an error below.
        if (got == 0) {
            PACK_LOG(LOG_LEVEL_DEBUG, "read_pack_resource", "got to the file end");
            return false;
        }
        if (got != kResourceHeaderSize) {
            PACK_LOG(LOG_LEVEL_ERROR, "read_pack_resource",
                     "Read resource header failed : resource head size: %zu  read size: %zu",
                     kResourceHeaderSize, got);
            return false;
        }
        // `left` was measured before the fixed part was read, and all 20 bytes of it arrived, so
        // this cannot go below zero.
        left -= kResourceHeaderSize;
        const uint32_t magic = get_u32(raw);
        // Counts the id, memo and data but not the 20-byte fixed part. The data length is not
        // stored; it is what remains after the other two.
        const uint64_t total_size = get_u64(raw + 4);
        const uint32_t rid_len = get_u32(raw + 12);
        const uint32_t memo_len = get_u32(raw + 16);
        if (magic != kResourceMagic) {
            PACK_LOG(LOG_LEVEL_ERROR, "read_pack_resource",
                     "read resource failed,invalid resource header magic code:%u", magic);
            return false;
        }
        // u32 + u32 cannot overflow u64.
        if (total_size < uint64_t(rid_len) + memo_len || total_size == 0 || rid_len == 0) {
            PACK_LOG(LOG_LEVEL_ERROR, "read_pack_resource",
                     "read resource failed,invalid resource size:%" PRIu64 " rsize:%u msize%u",
                     total_size, rid_len, memo_len);
            return false;
        }
        // One comparison bounds all three fields, since none of them can exceed `total_size`. It
        // must come before the first `read_field`, which allocates the full length.
        if (total_size > left) {
            PACK_LOG(LOG_LEVEL_ERROR, "read_pack_resource",
                     "read resource failed,resource size:%" PRIu64 " exceeds the %" PRIu64
                     " bytes left in the file",
                     total_size, left);
            return false;
        }
        // With a total of 18, an id of 3 and a memo of 5, the data takes 10 bytes.
        const uint64_t data_len = total_size - rid_len - memo_len;
        PACK_LOG(LOG_LEVEL_DEBUG, "read_pack_resource", "rsize: %u msize: %u dsize: %" PRIu64, rid_len,
                 memo_len, data_len);

        if (!read_field(in, rid_len, res->rid)) {
            PACK_LOG(LOG_LEVEL_DEBUG, "read_pack_resource", "read resource rid failed");
            res->rid.clear();
            return false;
        }
        decode(res->rid);
        PACK_LOG(LOG_LEVEL_DEBUG, "read_pack_resource", "RID: %s", printable(res->rid).c_str());
        if (memo_len > 0) {
            if (!read_field(in, memo_len, res->memo)) {
                PACK_LOG(LOG_LEVEL_DEBUG, "read_pack_resource", "read resource mem failed");
                res->rid.clear();
                res->memo.clear();
                return false;
            }
            decode(res->memo);
        }
        // The skip leaves the stream at the start of the next record, exactly as reading the data
        // would. The indexing loop depends on this for its offsets.
        if (data_len > 0 && !with_data) {
            // In bounds: the record's size was checked against the bytes left.
            if (!in.seekg(static_cast<std::streamoff>(data_len), std::ios::cur)) {
                PACK_LOG(LOG_LEVEL_DEBUG, "read_pack_resource", "read resource data failed");
                res->rid.clear();
                res->memo.clear();
                return false;
            }
        } else if (data_len > 0) {
            if (!read_field(in, data_len, res->data)) {
                PACK_LOG(LOG_LEVEL_DEBUG, "read_pack_resource", "read resource data failed");
                res->rid.clear();
                res->memo.clear();
                res->data.clear();
                return false;
            }
            decode(res->data);
        }
        PACK_LOG(LOG_LEVEL_DEBUG, "read_pack_resource", "read one resource: rid:%s  data_size: %zu",
                 printable(res->rid).c_str(), res->data.size());
        return true;
    } catch (const std::exception& e) {
        PACK_LOG(LOG_LEVEL_ERROR, "read_pack_resource", "read resource failed: %s", e.what());
        res->rid.clear();
        res->data.clear();
        res->memo.clear();
        return false;
    }
}

// ---------------------------------------------------------------- tool side

bool resource_packer::is_safe_resource_id(const std::string& rid) {
    // A ".." anywhere is refused, so "a..b" fails while "dict.v1" passes.
    if (rid.empty() || rid == "." || rid.find("..") != std::string::npos) return false;
    for (char c : rid) {
        const unsigned char u = static_cast<unsigned char>(c);
        // Refusing blanks also keeps an id a single word in the extracted list, which `pack`
        // splits at blanks. The unsigned value is used so that bytes from 0x80 up, as in UTF-8
        // names, are not taken for control bytes.
        if (c == '/' || c == '\\' || c == ':' || u <= 0x20 || u == 0x7F) return false;
    }
    return true;
}

bool resource_packer::read_resource_data(const std::string& path, std::string& out) {
    out.clear();
    FILE* f = base_tools::fopen_regular(path.c_str(), "rb");
    if (f == nullptr) {
        PACK_LOG(LOG_LEVEL_ERROR, "read_resource_data", "read resource file : %s failed", path.c_str());
        return false;
    }
    bool ok = true;
    try {
        char buf[1 << 16];
        size_t n = 0;
        while ((n = fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
        // A folder opens but does not read: that must not pass as an empty file.
        ok = ferror(f) == 0;
    } catch (const std::exception&) {
        // Appending can throw when memory runs out. Catching it here rather than letting it leave
        // the function ensures that `fclose` below still runs.
        ok = false;
    }
    fclose(f);
    if (!ok) {
        out.clear();
        PACK_LOG(LOG_LEVEL_ERROR, "read_resource_data", "read resource file : %s failed", path.c_str());
        return false;
    }
    if (out.empty()) {
        PACK_LOG(LOG_LEVEL_WARN, "read_resource_data", "read empty resource file: %s", path.c_str());
        return true;
    }
    PACK_LOG(LOG_LEVEL_DEBUG, "read_resource_data", "read resource size: %zu", out.size());
    return true;
}

bool resource_packer::check_create_dir(const char* path) {
    if (path == nullptr) return false;
    namespace fs = std::filesystem;
    std::error_code ec;
    if (*path != '\0') {
        // The error code overloads report failure without throwing. For a missing path the status
        // simply says that nothing exists, which leads to the creation attempt.
        const fs::file_status st = fs::status(path, ec);
        if (fs::is_directory(st)) {
            PACK_LOG(LOG_LEVEL_DEBUG, "check_create_dir", "Output Folder already exists: %s", path);
            return true;
        }
        // A file of that name is not a folder to extract into.
        if (!fs::exists(st) && fs::create_directory(path, ec) && !ec) return true;
    }
    PACK_LOG(LOG_LEVEL_ERROR, "check_create_dir", "Create Output Folder failed: %s", path);
    return false;
}

bool resource_packer::pack(const std::string& name, const std::string& memo,
                           const std::string& list_path, const std::string& out_path) {
    if (list_path.empty() || out_path.empty() || name.empty()) {
        PACK_LOG(LOG_LEVEL_ERROR, "pack", "Pack faild,Invalid input param");
        return false;
    }
    // The header stores both lengths in 32 bits, so a longer text could not be recorded and is
    // refused before the output file is touched.
    if (name.size() > std::numeric_limits<uint32_t>::max() ||
        memo.size() > std::numeric_limits<uint32_t>::max()) {
        PACK_LOG(LOG_LEVEL_ERROR, "pack", "Pack faild,Invalid input param");
        return false;
    }
    try {
        // The output is truncated before the list is opened, so a failing call still replaces an
        // existing package with an incomplete file.
        std::ofstream out(out_path, std::ios::out | std::ios::binary | std::ios::trunc);
        if (!out.is_open()) {
            PACK_LOG(LOG_LEVEL_ERROR, "pack", "Pack failed,open output pack file failed: %s", out_path.c_str());
            return false;
        }
        std::ifstream list = base_tools::ifstream_regular(list_path);
        if (!list.is_open()) {
            PACK_LOG(LOG_LEVEL_ERROR, "pack", "Pack failed,open resource list file failed: %s",
                     list_path.c_str());
            return false;
        }

        resource_packer_header_t header;
        header.magic = kPackMagic;
        header.version = kPackVersion;
        header.name_len = static_cast<uint32_t>(name.size());
        header.memo_len = static_cast<uint32_t>(memo.size());
        unsigned char raw[kPackHeaderSize];
        // The record count and file size are not known yet. This first header reserves the 32
        // bytes with zeros in those two fields and is overwritten once all records are out.
        serialize_header(header, raw);
        out.write(reinterpret_cast<const char*>(raw), kPackHeaderSize);
        std::string field = name;
        encode(field);
        out.write(field.data(), static_cast<std::streamsize>(field.size()));
        if (!memo.empty()) {
            field = memo;
            encode(field);
            out.write(field.data(), static_cast<std::streamsize>(field.size()));
        }

        std::set<std::string> packed;
        std::string line;
        while (std::getline(list, line)) {
            // Words split at blanks, so neither the file path nor the id can contain one. "a.bin
            // dict main  word list" gives file "a.bin", id "dict" and memo "main word list", with
            // the double space reduced to one.
            const std::vector<std::string> words = split_words(line, false);
            if (words.empty()) continue;
            if (words.size() < 2) {
                PACK_LOG(LOG_LEVEL_ERROR, "pack",
                         "Read resource list failed: %s,invalid format, valid format: "
                         "<res_file_path>  <res_id>  [res_description]",
                         printable(line).c_str());
                return false;
            }
            const std::string& file = words[0];
            std::string rid = words[1];
            std::string rmemo = join(words, 2);
            // The first line for an id wins. Skipping here, before the file is read, means that a
            // repeated line does not fail the call even if its file is missing.
            if (packed.count(rid) != 0) {
                PACK_LOG(LOG_LEVEL_WARN, "pack", "find duplicate resource file: %s  id: %s this will be skiped",
                         file.c_str(), rid.c_str());
                continue;
            }
            // The id becomes a file name on extraction.
            if (!is_safe_resource_id(rid)) {
                PACK_LOG(LOG_LEVEL_ERROR, "pack", "Pack failed,resource id: %s is not a plain file name",
                         printable(rid).c_str());
                return false;
            }
            PACK_LOG(LOG_LEVEL_INFO, "pack", "file:%s  rid:%s   mem:%s", file.c_str(), rid.c_str(),
                     rmemo.c_str());
            std::string data;
            if (!read_resource_data(file, data)) {
                PACK_LOG(LOG_LEVEL_ERROR, "pack", "Pack failed,read resource file: %s for RES_ID:%s failed",
                         file.c_str(), rid.c_str());
                return false;
            }
            if (data.empty()) {
                PACK_LOG(LOG_LEVEL_WARN, "pack", "Read empty resource file: %s for RES_ID:%s ", file.c_str(),
                         rid.c_str());
            }
            PACK_LOG(LOG_LEVEL_DEBUG, "pack", "Pack one resource rid:%s,data_size:%zu", rid.c_str(),
                     data.size());
            if (rmemo.size() > std::numeric_limits<uint32_t>::max()) {
                PACK_LOG(LOG_LEVEL_ERROR, "pack", "Pack failed,resource memo too long for RES_ID:%s",
                         rid.c_str());
                return false;
            }
            unsigned char rec[kResourceHeaderSize];
            put_u32(rec, kResourceMagic);
            // The lengths are taken before encoding, which is valid because the scramble keeps the
            // length. An id of 3, no memo and 10 data bytes store 13 here.
            put_u64(rec + 4, uint64_t(rid.size()) + rmemo.size() + data.size());
            put_u32(rec + 12, static_cast<uint32_t>(rid.size()));
            put_u32(rec + 16, static_cast<uint32_t>(rmemo.size()));
            encode(rid);
            encode(rmemo);
            encode(data);
            out.write(reinterpret_cast<const char*>(rec), kResourceHeaderSize);
            out.write(rid.data(), static_cast<std::streamsize>(rid.size()));
            out.write(rmemo.data(), static_cast<std::streamsize>(rmemo.size()));
            out.write(data.data(), static_cast<std::streamsize>(data.size()));
            // `rid` was scrambled in place above, so the plain id has to come from `words`.
            // Inserting `rid` would make the duplicate check miss every repeat.
            packed.insert(words[1]);
            ++header.res_count;
            // A failed write leaves the loop early; the stream check after it reports the error.
            if (!out) break;
        }
        // `getline` stops in the same way at the end of the list and on a read error. Only the
        // error sets `bad`, and without this test it would produce a short package that looks
        // complete.
        if (list.bad()) {
            PACK_LOG(LOG_LEVEL_ERROR, "pack", "Pack failed,read resource list file failed: %s",
                     list_path.c_str());
            return false;
        }
        // The write position after the last record is the file size. It must be taken before the
        // seek back to the header.
        const std::streamoff end = out.tellp();
        if (!out || end < 0) {
            PACK_LOG(LOG_LEVEL_ERROR, "pack", "Pack failed,write output pack file failed: %s", out_path.c_str());
            return false;
        }
        header.pack_size = static_cast<uint64_t>(end);
        serialize_header(header, raw);
        out.seekp(0, std::ios::beg);
        out.write(reinterpret_cast<const char*>(raw), kPackHeaderSize);
        out.close();
        // Buffered bytes may reach the file only during `close`, so a full disk can first show up
        // here.
        if (out.fail()) {
            PACK_LOG(LOG_LEVEL_ERROR, "pack", "Pack failed,write output pack file failed: %s", out_path.c_str());
            return false;
        }
        PACK_LOG(LOG_LEVEL_INFO, "pack", "Packer resource Num: %" PRIu64 " Packer Size: %" PRIu64 " (bytes)",
                 header.res_count, header.pack_size);
        return true;
    } catch (const std::exception& e) {
        PACK_LOG(LOG_LEVEL_ERROR, "pack", "Pack failed: %s", e.what());
        return false;
    }
}

bool resource_packer::extract(const std::string& pack_path, const std::string& out_dir) {
    if (pack_path.empty() || out_dir.empty()) {
        PACK_LOG(LOG_LEVEL_ERROR, "extract", "extract failed ,invalid param inputed");
        return false;
    }
    try {
        std::ifstream in = base_tools::ifstream_regular(pack_path, std::ios::in | std::ios::binary);
        if (!in.is_open()) {
            PACK_LOG(LOG_LEVEL_ERROR, "extract", "Open pack file failed");
            return false;
        }
        dyn_resource_packer_header_t header;
        if (!read_pack_header(in, &header)) return false;
        // The folder is created after the header has been accepted, so a file that is not a
        // package leaves no empty folder behind.
        if (!check_create_dir(out_dir.c_str())) return false;

        const std::filesystem::path folder(out_dir);
        out_file list((folder / "res.list").string());
        if (!list.ok()) {
            PACK_LOG(LOG_LEVEL_ERROR, "extract", "Create Output resource list file failed");
            return false;
        }
        resource_t res;
        // The header's count drives the loop, so one unreadable record fails the whole extraction,
        // whereas loading keeps the records before it. Files already written stay in the folder.
        for (uint64_t i = 0; i < header.res_count; ++i) {
            if (!read_pack_resource(in, &res)) {
                PACK_LOG(LOG_LEVEL_ERROR, "extract", "extract failed,read_pack_resource failed");
                return false;
            }
            PACK_LOG(LOG_LEVEL_DEBUG, "extract", "RID: %s", printable(res.rid).c_str());
            if (!is_safe_resource_id(res.rid)) {
                PACK_LOG(LOG_LEVEL_ERROR, "extract",
                         "extract failed,resource id: %s would leave the output folder",
                         printable(res.rid).c_str());
                return false;
            }
            // The list is already open under this name, and opening it again for a resource would
            // truncate it.
            if (res.rid == "res.list") {
                PACK_LOG(LOG_LEVEL_ERROR, "extract",
                         "extract failed,resource id: %s would overwrite the resource list",
                         res.rid.c_str());
                return false;
            }
            const std::string file_path = (folder / res.rid).string();
            out_file data(file_path);
            // The close is part of the test because an error can surface only there. The list line
            // is added after it, so the list names only resources whose files were written.
            if (!data.ok() || !data.write(res.data) || !data.close()) {
                PACK_LOG(LOG_LEVEL_ERROR, "extract", "extract failed,write resource file: %s failed",
                         file_path.c_str());
                return false;
            }
            // `pack` reads the memo back as blank-separated words; a memo with line
            // breaks must not add lines to the list.
            const std::string memo = join(split_words(res.memo, true), 0);
            // Same field order as `pack` expects: path, id, memo. The path includes `out_dir` as
            // it was given, so a relative one is resolved against the working directory when the
            // list is packed again. An empty memo leaves a trailing space, which `split_words`
            // ignores.
            if (!list.write(file_path + " " + res.rid + " " + memo + "\n")) {
                PACK_LOG(LOG_LEVEL_ERROR, "extract", "Create Output resource list file failed");
                return false;
            }
        }
        if (!list.close()) {
            PACK_LOG(LOG_LEVEL_ERROR, "extract", "Create Output resource list file failed");
            return false;
        }
        PACK_LOG(LOG_LEVEL_INFO, "extract", "Extract resource Num: %" PRIu64, header.res_count);
        return true;
    } catch (const std::exception& e) {
        PACK_LOG(LOG_LEVEL_ERROR, "extract", "extract failed: %s", e.what());
        return false;
    }
}

}  // namespace yk_asr_resource_packer

/*
 * Builds absolute paths, summarises a file's size and modification time in a stamp, and manages a
 * per-user directory for private files. open_private_dir gets its path from private_dir_path,
 * which builds on temp_dir; its descriptor can serve as the dirfd of the two file functions.
 * Failures come back as -1, false or an empty string, and the caller closes returned descriptors.
 */
#include "networks/segmenter/seg_platform.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

namespace seg_platform {

std::string absolute_path(const std::string& path) {
    if (!path.empty() && path[0] == '/') return path;
    std::vector<char> buf(256);
    // ERANGE means the buffer is too small, so it doubles from 256 bytes; the last size tried is 2
    // MiB.
    while (getcwd(buf.data(), buf.size()) == nullptr) {
        if (errno != ERANGE || buf.size() > (1u << 20)) return std::string();
        buf.resize(buf.size() * 2);
    }
    return std::string(buf.data()) + "/" + path;
}

bool file_stamp(int fd, xdb_stamp* stamp, bool* cacheable) {
    struct stat st {};
    if (fstat(fd, &st) != 0) return false;
    // The stamp holds 32 bits of size: a larger text is served without a cache.
    *cacheable = st.st_size >= 0 && static_cast<std::uint64_t>(st.st_size) <= 0xFFFFFFFFull;
    // Sizes above 32 bits are truncated here, so callers must check *cacheable before relying on
    // the stamp.
    stamp->size = static_cast<std::uint32_t>(st.st_size);
    stamp->crc = 0;
    const std::uint64_t ns = static_cast<std::uint64_t>(st.st_mtim.tv_sec) * 1000000000ull +
                             static_cast<std::uint64_t>(st.st_mtim.tv_nsec);
    // XOR folds both halves of the nanosecond time into 32 bits, so different times can collide.
    stamp->mtime = static_cast<std::uint32_t>(ns) ^ static_cast<std::uint32_t>(ns >> 32);
    return true;
}

std::string temp_dir() {
    const char* env = std::getenv("TMPDIR");
    std::string dir = env != nullptr && env[0] != '\0' ? env : "/tmp";
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    return dir;
}

std::string private_dir_path() {
    const std::string tmp = temp_dir();
    // With TMPDIR "/var/tmp//" and effective uid 1000 this gives "/var/tmp/scws-1000"; a root of
    // "/" becomes empty to avoid a double slash.
    return (tmp == "/" ? std::string() : tmp) + "/scws-" + std::to_string(geteuid());
}

int open_private_dir() {
    const std::string path = private_dir_path();
    if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return -1;
    const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat st {};
    // An existing directory also gets here, so owner and mode are checked on the opened
    // descriptor: 0755 passes, 0775 fails.
    if (fstat(fd, &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid() || (st.st_mode & 022) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

int open_private_file(int dirfd, const std::string& name) {
    // O_NONBLOCK keeps a FIFO under this name from blocking the open before S_ISREG rejects it.
    const int fd = openat(dirfd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return -1;
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid() || (st.st_mode & 077) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

int create_private_temp(int dirfd, const std::string& prefix, std::string* name) {
    static std::atomic<unsigned> counter{0};
    thread_local std::mt19937 random(std::random_device{}());
    for (int attempt = 0; attempt < 16; ++attempt) {
        char suffix[64];
        std::snprintf(suffix, sizeof suffix, ".%ld.%u.%08x", static_cast<long>(getpid()), counter.fetch_add(1),
                      static_cast<unsigned>(random()));
        *name = prefix + suffix;
        // O_EXCL makes an existing name fail with EEXIST, which leads to a new suffix, up to 16
        // attempts.
        const int fd = openat(dirfd, name->c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) return fd;
        if (errno != EEXIST) return -1;
    }
    return -1;
}

}  // namespace seg_platform

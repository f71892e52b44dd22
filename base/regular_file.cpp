/*
 * Opens named files and turns away those that are not regular. The descriptor functions open first
 * and run fstat on the result; the stream functions ask not_regular_file about the path and then
 * open it. Both routes log a refusal through log_refusal, and the caller sees a failed open.
 */
#include "base/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "base/logger.h"

namespace base_tools {

namespace {

void log_refusal(const char* path) {
    YK_RICH_LOG(3, __FILE__, __func__, __LINE__, "not a regular file: %s", path);
}

}  // namespace

bool is_special_file(const char* path) {
    if (path == nullptr) return false;
    struct stat st {};
    return ::stat(path, &st) == 0 && !S_ISREG(st.st_mode);
}

bool not_regular_file(const char* path) {
    if (!is_special_file(path)) return false;
    log_refusal(path);
    return true;
}

int open_regular(const char* path, int flags) {
    if (path == nullptr) {
        errno = EINVAL;
        return -1;
    }
    // Without blocking, so that opening a FIFO with no writer returns at once.
    const int fd = ::open(path, flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        log_refusal(path);
        // Set after logging, which may itself change errno, so that a refusal reaches the caller
        // as EINVAL.
        errno = EINVAL;
        return -1;
    }
    // Non-blocking mode is cleared again unless the caller asked for it; the other status flags
    // are kept.
    if ((flags & O_NONBLOCK) == 0) {
        const int fl = ::fcntl(fd, F_GETFL);
        if (fl < 0 || ::fcntl(fd, F_SETFL, fl & ~O_NONBLOCK) != 0) {
            ::close(fd);
            return -1;
        }
    }
    return fd;
}

std::FILE* fopen_regular(const char* path, const char* mode) {
    const int fd = open_regular(path, O_RDONLY);
    if (fd < 0) return nullptr;
    std::FILE* f = ::fdopen(fd, mode);
    // On success the FILE owns fd and fclose closes it; a failed fdopen leaves it open, so it is
    // closed here.
    if (f == nullptr) ::close(fd);
    return f;
}

bool open_regular(std::ifstream& in, const std::string& path, std::ios::openmode mode) {
    if (not_regular_file(path)) {
        in.setstate(std::ios::failbit);  // as a failed open, for callers that test the stream
        return false;
    }
    in.open(path, mode);
    return in.is_open();
}

std::ifstream ifstream_regular(const std::string& path, std::ios::openmode mode) {
    std::ifstream in;
    open_regular(in, path, mode | std::ios::in);
    return in;
}

std::ifstream ifstream_regular(const char* path, std::ios::openmode mode) {
    // Checked first because building a std::string from a null pointer is undefined.
    if (path == nullptr) {
        std::ifstream in;
        in.setstate(std::ios::failbit);
        return in;
    }
    return ifstream_regular(std::string(path), mode);
}

}  // namespace base_tools

#pragma once

// Named data files are read only when they are regular files: a FIFO would block its
// reader until some writer came, and a device such as /dev/zero never ends. Every
// library reader of a named file goes through one of these, then takes its own "cannot
// open" path when refused; the refusal itself is logged here, naming the file.
#include <cstdio>
#include <fstream>
#include <string>

namespace base_tools {

/// True when `path` names something that exists but is not a regular file (links
/// followed); nothing logged (for the logger's own settings).
bool is_special_file(const char* path);

/// True (and an error logged naming the file) when `path` names something that exists
/// but is not a regular file (links followed): a FIFO, a device, a socket, a directory.
/// False for a regular file, and for a null path or a path that does not exist, whose
/// open then fails as usual.
bool not_regular_file(const char* path);
inline bool not_regular_file(const std::string& path) { return not_regular_file(path.c_str()); }

/// std::fopen for reading, only of a regular file: the path is opened without blocking
/// and checked on the open descriptor, so nothing can be swapped in between. Null when
/// it cannot be opened or is refused (logged). `mode` is a read mode ("r", "rb").
std::FILE* fopen_regular(const char* path, const char* mode);
inline std::FILE* fopen_regular(const std::string& path, const char* mode) {
    return fopen_regular(path.c_str(), mode);
}

/// POSIX open for reading (O_RDONLY or O_RDWR plus flags), only of a regular file;
/// -1 when it cannot be opened or is refused (logged).
int open_regular(const char* path, int flags);

/// Opens `in` on `path` unless the path names something other than a regular file
/// (then the stream is left failed, as after a failed open); true when it is open.
bool open_regular(std::ifstream& in, const std::string& path,
                  std::ios::openmode mode = std::ios::in | std::ios::binary);

/// A stream opened as by open_regular (test it as usual: a refused file reads as one that
/// could not be opened).
std::ifstream ifstream_regular(const std::string& path, std::ios::openmode mode = std::ios::in);
/// As above; a null path gives a failed stream.
std::ifstream ifstream_regular(const char* path, std::ios::openmode mode = std::ios::in);

}  // namespace base_tools

#pragma once

// The few platform calls of the segmenter dictionary (POSIX): paths, file stamps and
// the per-user private cache directory.
#include <cstdint>
#include <string>

#include "networks/segmenter/xdb.h"

namespace seg_platform {

/// `path` when it starts with "/", else the working directory, "/" and `path`; empty
/// when the working directory cannot be read.
std::string absolute_path(const std::string& path);

/// Size and folded modification time of an open file (the checksum is left at 0);
/// false when it has no status. `*cacheable` is false when the size does not fit the
/// stamp (over 4 GiB).
bool file_stamp(int fd, xdb_stamp* stamp, bool* cacheable);

/// The platform's temporary folder: $TMPDIR when set and not empty, else "/tmp";
/// trailing "/" removed (but "/" stays "/").
std::string temp_dir();

/// The path of this user's private cache directory inside the temporary folder.
std::string private_dir_path();

/// A descriptor of this user's private cache directory, created 0700 when missing;
/// -1 when it cannot be made, or is not a real directory owned by this user that no one
/// else can write.
int open_private_dir();

/// Opens `name` inside directory `dirfd` for reading without following a link, only when
/// it is a regular file owned by this user that no one else can read or write; -1 else.
int open_private_file(int dirfd, const std::string& name);

/// Creates a new file of a unique name beginning with `prefix` inside `dirfd`
/// (O_EXCL|O_NOFOLLOW, 0600); its name in `*name`. -1 when none could be made.
int create_private_temp(int dirfd, const std::string& prefix, std::string* name);

}  // namespace seg_platform

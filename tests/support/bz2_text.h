#pragma once

// Whole-file reader for bzip2-compressed data files of Debian packages (Unihan tables);
// the table programs use the same one. The including target links BZip2::BZip2.

#include "tools/bz2_text.h"

namespace yk_test {

using yk_tools::read_bz2_text;

}  // namespace yk_test

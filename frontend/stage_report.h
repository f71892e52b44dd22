#pragma once

#include <cstdio>
#include <cstring>

namespace DX_SR::FeatExtractors {

/// Writes "file:line:text" to standard error, the way the recogniser's lower
/// components report; `file` is cut to its last path element.
inline void report_stage_error(const char* file, int line, const char* text) {
    const char* slash = std::strrchr(file, '/');
    std::fprintf(stderr, "%s:%d:%s\n", slash ? slash + 1 : file, line, text);
}

}  // namespace DX_SR::FeatExtractors

#define YK_STAGE_ERROR(text) ::DX_SR::FeatExtractors::report_stage_error(__FILE__, __LINE__, (text))

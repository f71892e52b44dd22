#pragma once

// The aligner's log line: the rich form with this file and function.
#include "base/logger.h"

#define HSEG_LOG(level, ...) YK_RICH_LOG(level, __FILE_NAME__, __func__, __LINE__, __VA_ARGS__)

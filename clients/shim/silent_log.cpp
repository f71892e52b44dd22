// Built into the shared library only: the record readers' warnings go nowhere, so the
// library carries no second logger (which would read its configuration again at load).
#include "base/logger.h"

void YK_LOG(int, const char*, ...) {}

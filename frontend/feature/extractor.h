#pragma once

#include <cstdint>

#include "base/configure.h"
#include "frontend/feature/extractor_base.h"

namespace yk_asr_feature {

/// A feature server: the object a feature-library handle owns. It copies the
/// settings of one category, loads the files they name, builds its chain of
/// stages and forwards audio (or frames) through it.
class extractor : public extractor_base {
public:
    /// Reads the settings of the current category of `builtin`, each overridden by
    /// the current category of `user` when given, loads the data files and builds
    /// the chain. Runs once; the server copies everything it needs, so both
    /// configurations may go away afterwards. False (logged) on any failure.
    virtual bool init(base_tools::configure& builtin, base_tools::configure* user) = 0;
    /// Sample rate in Hz; -1 when the server does not know it.
    virtual int32_t get_sample_rate() = 0;
    /// Frame shift in milliseconds; -1 when unknown.
    virtual int32_t get_frame_mtm() = 0;
    /// Window length in milliseconds; -1 when unknown.
    virtual int32_t get_frame_win_mtm() = 0;
};

}  // namespace yk_asr_feature

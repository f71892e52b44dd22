#pragma once

#include <memory>
#include <string>

#include "base/configure.h"
#include "frontend/feature/extractor.h"
#include "frontend/feature/yk_asr_feature.h"

namespace yk_asr_feature {

/// What one feature-library handle is: a feature server for one built-in
/// category and the block of frames its last extraction produced.
class yk_asr_feature_broker {
public:
    yk_asr_feature_broker();

    void set_name(const char* name) { m_name = name ? name : ""; }
    const char* get_feat_name() const { return m_name.c_str(); }

    /// Creates and configures the server of the category named by `set_name` in
    /// `builtin` (its current category is moved), overridden by the current
    /// category of `user` when given. False (logged) when the category, its class
    /// or the server's configuration fails, or when the server frames nothing.
    bool init(base_tools::configure& builtin, base_tools::configure* user);
    /// Resets the server's chain; the last block stays.
    bool reset();
    /// Runs `bytes` bytes through the server; the block then describes the frames
    /// made. False (block empty) without a server, for a byte count that is not a
    /// whole number of input units, or when the server fails.
    bool extract_feat(const char* data, size_t bytes, bool is_end);
    FeatData& get_data() { return m_data; }

    /// New server of class "PLP", "FBank", "Feat" or "PostProc"; null otherwise.
    static extractor* creat_obj(const char* class_name);

private:
    FeatData m_data;                      ///< the handed-out block description
    std::unique_ptr<extractor> m_server;  ///< none until init
    std::string m_name;                   ///< category name
    std::string m_input;                  ///< copy of the caller's bytes
    std::string m_output;                 ///< frames of the last block (feat_data points here)
};

}  // namespace yk_asr_feature

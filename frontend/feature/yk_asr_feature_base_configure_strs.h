#pragma once

namespace yk_asr_feature {

/// The feature library's built-in configuration: 27 categories in the syntax of
/// base_tools::configure, one per feature name that FE_GetHandle accepts.
extern const char* const feature_base_configure_str;

}  // namespace yk_asr_feature

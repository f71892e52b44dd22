#pragma once

#include <cstdint>
#include <string>

namespace yk_asr_feature {

/// One stage of a feature-library chain, or a whole chain. Audio is 16-bit
/// little-endian PCM; frames are 32-bit floats.
///
/// `extract` clears `output` and then fills it with whole output frames only; a
/// stage keeps whatever it cannot use yet. `is_end` says the input is the last of
/// the recording and asks the stage to emit everything it can; after such a call
/// the caller resets the stage before the next recording.
///
/// One thread at a time per stage; the caller owns both strings.
class extractor_base {
public:
    extractor_base() = default;
    extractor_base(const extractor_base&) = delete;
    extractor_base& operator=(const extractor_base&) = delete;
    virtual ~extractor_base() = default;

    /// True for success.
    virtual bool extract(const std::string& input, std::string& output, bool is_end) = 0;
    /// Bytes of one input unit (1 for audio, 4 x values for frames).
    virtual int32_t input_feature_size() = 0;
    /// Bytes of one output frame (4 x values).
    virtual int32_t feature_size() = 0;
    /// Back to the state after configuration. True for success.
    virtual bool reset() = 0;
};

}  // namespace yk_asr_feature

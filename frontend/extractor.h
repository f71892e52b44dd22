#pragma once

#include <cstdint>
#include <string>

namespace DX_SR {

/// One feature stage of the recogniser, or a whole pipeline of them: bytes in,
/// complete frames out. Audio is 16-bit little-endian PCM; feature frames are
/// 32-bit floats. An `extract` call with an empty input marks the end of the
/// recording and asks the stage to emit whatever it can still emit.
///
/// Ownership: a stage owns everything it buffers; the caller owns both strings.
/// Threading: one thread at a time per stage (a pipeline belongs to one channel).
class IExtractor {
public:
    IExtractor() = default;
    IExtractor(const IExtractor&) = delete;
    IExtractor& operator=(const IExtractor&) = delete;

    /// Consumes `input` (any number of bytes; partial frames are kept inside the
    /// stage until they complete) and REPLACES `output` with zero or more whole
    /// output frames of `feature_size()` bytes each (audio stages: whole samples).
    /// An empty `input` is the end-of-recording flush; a stage may be flushed
    /// more than once and then emits only what its own rules still allow.
    /// Returns 0 on success, non-zero on failure (output then holds nothing new).
    virtual int32_t extract(const std::string& input, std::string& output) = 0;

    /// Bytes of one input unit: 1 for a byte stream of audio, 4 x dimension for
    /// float frames.
    virtual int32_t input_feature_size() = 0;

    /// Bytes of one output frame: 1 for stages whose output is audio,
    /// 4 x dimension for float frames; 0 for an empty chain.
    virtual int32_t feature_size() = 0;

    /// Returns the stage to the state it had right after construction and
    /// configuration (configuration survives). Returns 0 on success, -1 when
    /// some part of it failed.
    virtual int32_t reset() = 0;

    virtual ~IExtractor() = default;

    /// After the end-of-recording flush, a pipeline whose frames were normalised for an
    /// early first pass may hand over the same frames normalised over the whole recording
    /// (every frame emitted since the last reset, in order, `feature_size()` bytes each).
    /// True once with them; false when it has none.
    virtual bool take_final_frames(std::string& frames) {
        frames.clear();
        return false;
    }

    /// Frame shifts (10 ms in every configuration in use) this stage has cut from the start of the recording
    /// since the last reset (cumulative). The channel adds this many frames to
    /// word times so they refer to the audio as the host sent it. 0 for stages
    /// that cut nothing.
    int32_t get_nframes_removed() const { return m_nframes_removed; }

protected:
    /// Cumulative frames cut from the head of the recording since the last reset.
    int32_t m_nframes_removed = 0;
};

}  // namespace DX_SR

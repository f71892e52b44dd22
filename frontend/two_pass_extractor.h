#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "frontend/extractor.h"

namespace DX_SR::FeatExtractors {

/// Two pipelines over the same audio: `early` (normalised as the audio comes, so a first
/// search can run while the speaker talks) gives the frames, `whole` (normalised over
/// the whole recording, as the models were trained) keeps its frames until the end and
/// hands them over through take_final_frames, for the later passes over the recording.
/// Both must cut and shape frames alike; only their normalisation differs.
class TwoPassExtractor : public IExtractor {
public:
    /// Null members, or members of different input or frame sizes, throw
    /// std::invalid_argument.
    TwoPassExtractor(std::unique_ptr<IExtractor> early, std::unique_ptr<IExtractor> whole);

    int32_t extract(const std::string& input, std::string& output) override;
    int32_t input_feature_size() override { return m_early->input_feature_size(); }
    int32_t feature_size() override { return m_early->feature_size(); }
    int32_t reset() override;
    /// The whole-recording frames, once, after a flush, when they are as many as the
    /// frames given so far (else the early ones stand: false).
    bool take_final_frames(std::string& frames) override;

private:
    std::unique_ptr<IExtractor> m_early;
    std::unique_ptr<IExtractor> m_whole;
    std::string m_final;       ///< whole-recording frames received so far
    int64_t m_given = 0;       ///< early frames handed out since reset
    bool m_ended = false;      ///< a flush has been seen
    bool m_spent = false;      ///< nothing (more) to hand over: the whole pipeline failed or was taken
};

}  // namespace DX_SR::FeatExtractors

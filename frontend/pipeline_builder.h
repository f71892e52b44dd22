#pragma once

#include <memory>
#include <string>

#include "frontend/extractor.h"
#include "frontend/extractor_config.h"

namespace DX_SR::FeatExtractors {

/// Assembles the feature pipeline of one extractor section, in order: optional
/// head remover ("which_remover" 1 zero-head, 2 dead-wave, any other value none), optional beep remover
/// ("need_erase_di"), the static stage ("only_fbank": filter bank, else PLP) in a
/// group with an optional pitch stage ("pitch"), deltas ("max_order"), one
/// normalisation (half-online with "cms_win", offline, or online with
/// "cms_scale" and the normalisation data), optional HLDA ("use_hlda"), and the fMPE
/// stage when the record carries an fMPE model.
/// `name` "FeatFile" gives the pass-through stage instead.
/// Returns null, with the reason in `error` when given, when any stage refuses
/// its settings or a stage does not fit its predecessor; never a partial pipeline.
std::unique_ptr<IExtractor> build_feature_pipeline(const ExtractorConfig& config, const std::string& name,
                                                   std::string* error = nullptr);

}  // namespace DX_SR::FeatExtractors

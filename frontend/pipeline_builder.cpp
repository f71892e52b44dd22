/*
 * Turns one configuration record into a chain of feature stages. assemble() creates the stages in
 * processing order and throws as soon as one is refused, while build_feature_pipeline() turns that
 * exception into a null result and a message. Sizes flow forward: each stage's dimension is read
 * before the stage is moved into the chain, and it sets up the stages after it.
 */
#include "frontend/pipeline_builder.h"

#include <exception>
#include <stdexcept>
#include <vector>

#include "frontend/dead_wave_remover.h"
#include "frontend/di_remover.h"
#include "frontend/difference_extractor.h"
#include "frontend/feat_file_extractor.h"
#include "frontend/half_online_cms.h"
#include "frontend/hlda.h"
#include "frontend/hyper_feat_extractor.h"
#include "frontend/offline_cms.h"
#include "frontend/online_cms.h"
#include "frontend/parallel_extractor.h"
#include "frontend/pitch_extractor.h"
#include "frontend/static_feat_impl.h"
#include "frontend/stream_extractor.h"
#include "frontend/zero_head_remover.h"

namespace DX_SR::FeatExtractors {

namespace {

std::unique_ptr<IExtractor> assemble(const ExtractorConfig& c) {
    if (c.src_samp_rate <= 0) throw std::invalid_argument("src_samp_rate must be positive");
    // src_samp_rate holds a sample period in 100 ns units, the form PitchExtractor takes, so 625
    // gives a rate of 16000 Hz.
    const int32_t rate = 10000000 / c.src_samp_rate;
    auto chain = std::make_unique<StreamExtractor>();
    // Generic because stages are added both to the chain and to the parallel group. The stage is
    // moved away, so nothing may be read through the caller's pointer afterwards.
    auto add = [](auto& target, std::unique_ptr<IExtractor> stage) {
        if (target->add_extractor(std::move(stage)) != 0) throw std::invalid_argument("stage does not fit its predecessor");
    };
    // Any other selector was already reported by the settings reader, which keeps
    // the value: such a section gets no head remover.
    switch (c.which_remover) {
    case 1:
        add(chain, std::make_unique<ZeroHeadRemover>(c.frame_rate));
        break;
    case 2:
        add(chain, std::make_unique<DeadWaveRemover>(rate, c.frame_rate));
        break;
    default:
        break;
    }
    if (c.need_erase_di) add(chain, std::make_unique<DiRemover>(rate));

    std::unique_ptr<StaticFeatImpl> stat;
    if (c.only_fbank)
        stat = std::make_unique<FBankStaticExtractor>();
    else
        stat = std::make_unique<PlpStaticExtractor>();
    stat->set_compress_fact(c.compress_fact);
    stat->set_num_cep_coef(c.num_cep_coef);
    stat->set_cep_lifter(c.cep_lifter);
    stat->set_pre_emph(c.pre_emphasis);
    stat->set_use_ham(c.use_ham);
    stat->set_cep_scale(c.cep_scale);
    stat->set_frame_size(c.voice_frame_size);
    stat->set_frame_rate(c.frame_rate);
    stat->set_ham_win_size(c.ham_win_size);
    stat->set_num_chans(c.num_chans);
    stat->set_lpc_order(c.lpc_order);
    stat->set_energy_floor(c.energy_floor);
    if (stat->init_fbank_plp(c.low_fbank_freq, c.hi_fbank_freq, c.use_power, c.src_samp_rate, c.warp_freq,
                             c.warp_lower_cut_off, c.warp_upper_cut_off) != 0)
        throw std::invalid_argument("static stage settings refused: " + stat->last_error());
    // The static stage's own dimensions (without pitch) tell speech from silence.
    const int32_t level_dim = stat->feature_size() / 4;
    auto group = std::make_unique<ParrallelExtractor>();
    add(group, std::move(stat));
    if (c.pitch) add(group, std::make_unique<PitchExtractor>(c.src_samp_rate, c.voice_frame_size, c.frame_rate));
    // Sizes are in bytes of 4-byte floats. A static stage of 13 values with pitch beside it makes
    // 56 bytes, so static_dim is 14 while level_dim stays 13.
    const int32_t static_dim = group->feature_size() / 4;
    add(chain, std::move(group));

    auto delta = std::make_unique<DifferenceExtractor>(static_dim, c.max_order);
    const int32_t dim = delta->feature_size() / 4;
    add(chain, std::move(delta));

    // The half-online setting wins when both flags are set; with neither, the online stage is
    // used.
    if (c.is_half_online) {
        add(chain, std::make_unique<HalfOnlineCms>(dim, c.cms_win, c.half_online_min_frames));
    } else if (c.is_off_line) {
        add(chain, std::make_unique<OfflineCms>(dim, level_dim, c.cms_tail_margin));
    } else {
        // The data holds dim means followed by dim variances, so 42 dimensions need 84 values. The
        // check must come before the slicing below, which would otherwise run past the end of
        // shorter data.
        if (c.cms_data.size() != 2 * static_cast<size_t>(dim))
            throw std::invalid_argument("normalisation data does not match the feature dimension");
        std::vector<float> means(c.cms_data.begin(), c.cms_data.begin() + dim);
        std::vector<float> vars(c.cms_data.begin() + dim, c.cms_data.end());
        add(chain, std::make_unique<OnlineCms>(c.cms_scale, dim, means, vars));
    }
    if (c.use_hlda) add(chain, std::make_unique<Hlda>(dim, c.num_hlda_dim, c.hlda_data));
    if (c.fmpe) add(chain, std::make_unique<HyperFeatExtractor>(c.fmpe));
    return chain;
}

}  // namespace

std::unique_ptr<IExtractor> build_feature_pipeline(const ExtractorConfig& config, const std::string& name,
                                                   std::string* error) {
    if (name == "FeatFile") return std::make_unique<FeatFileExtractor>(config);
    try {
        // When a stage throws, unwinding destroys the chain built so far, so the caller gets
        // either the whole pipeline or null.
        return assemble(config);
    } catch (const std::exception& e) {
        if (error) *error = e.what();
    }
    return nullptr;
}

}  // namespace DX_SR::FeatExtractors

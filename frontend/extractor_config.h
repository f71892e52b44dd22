#pragma once

#include <cfloat>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace DX_SR {

class FmpeResource;

/// Settings of one extractor section of the engine configuration, from which one
/// feature pipeline is assembled. Field names are the section's key names.
/// A plain record: it reads no file; whoever fills it (the extractor factory)
/// loads the normalisation and HLDA data into the two arrays.
/// Units: "frame_rate" (shift) and "voice_frame_size" (window) count samples;
/// "src_samp_rate" is the sample period in 100 ns units (625 at 16 kHz, 1250 at
/// 8 kHz); the cut-off frequencies are hertz.
struct ExtractorConfig {
    int32_t which_remover = 2;      ///< 0 none, 1 zero-head remover, 2 dead-wave remover
    std::string cms_path;           ///< normalisation file (read by the factory)
    std::vector<float> cms_data;    ///< 2 x num_plp_dim floats: means, then variances; empty: none
    std::string hlda_path;          ///< HLDA file (read by the factory)
    std::vector<double> hlda_data;  ///< num_hlda_dim x num_plp_dim, row-major; empty: none
    float compress_fact = 0.33f;
    int32_t num_cep_coef = 12;
    int32_t num_hlda_dim = 0;
    int32_t num_plp_dim = 0;
    int32_t cep_lifter = 22;
    int32_t only_fbank = 0;
    int32_t max_order = 2;
    int32_t num_chans = 24;
    float pre_emphasis = 0.97f;
    int32_t use_ham = 1;
    int32_t lpc_order = 12;
    float cep_scale = 1.0f;
    int32_t voice_frame_size = 400;
    int32_t frame_rate = 160;
    int32_t src_samp_rate = 625;
    float low_fbank_freq = -1.0f;
    float hi_fbank_freq = -1.0f;
    int32_t use_power = 1;
    int32_t double_fft = 0;         ///< read but never used by the static stage
    float warp_freq = 1.0f;
    float warp_lower_cut_off = 0.0f;
    float warp_upper_cut_off = 0.0f;
    int32_t is_off_line = 0;
    int32_t is_half_online = 0;
    int32_t cms_win = 0;
    int32_t use_hlda = 0;
    float cms_scale = 1.0f;
    int32_t ham_win_size = 400;
    int32_t pitch = 0;
    int32_t need_erase_di = 0;
    /// With "is_off_line": frames after the speech that the whole-recording statistics
    /// still cover ("cms_tail_margin"); the silence after them is left out. Below 0 (no
    /// key): every frame counts.
    int32_t cms_tail_margin = -1;
    /// Filter-bank frames: the lowest log energy reported ("energy_floor"). Without it a
    /// frame of digital silence reports -1e10, which swamps any statistics taken over it.
    float energy_floor = -FLT_MAX;
    /// With "is_off_line": look-ahead frames of a half-online normalisation that a
    /// channel's first pass reads while the audio comes in; later passes read the
    /// whole-recording frames. 0: one offline stream.
    int32_t first_pass_cms_win = 0;
    /// Frames the first pass's normalisation statistics cover at least (the first
    /// frames wait for them): "first_pass_cms_min".
    int32_t first_pass_cms_min = 0;
    /// Set on the first pass's own record (no key): the half-online stage's minimum.
    int32_t half_online_min_frames = 0;
    /// fMPE model: when set, the pipeline ends with the fMPE stage. No configuration key
    /// sets it; shared by the pipelines built from this record.
    std::shared_ptr<const FmpeResource> fmpe;
};

}  // namespace DX_SR

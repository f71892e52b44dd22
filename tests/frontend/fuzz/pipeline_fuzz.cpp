// libFuzzer target: the feature pipeline over arbitrary PCM in arbitrary blocks. Byte 0
// picks the pipeline (head remover, beep remover, filter bank or PLP, pitch, delta
// order, normalisation, 8 or 16 kHz), bytes 1-2 the block sizes; the rest is the audio,
// fed in blocks of varying size (odd ones split samples), flushed twice, then fed again
// after a reset in one block.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "frontend/pipeline_builder.h"

using DX_SR::ExtractorConfig;

namespace {

ExtractorConfig config_of(uint8_t pick) {
    ExtractorConfig c;
    c.which_remover = pick % 3;
    c.need_erase_di = (pick >> 2) & 1;
    c.only_fbank = (pick >> 3) & 1;
    c.pitch = (pick >> 4) & 1;
    c.max_order = (pick >> 5) % 3;
    c.is_off_line = (pick >> 7) & 1;
    c.is_half_online = !c.is_off_line && c.max_order == 1;
    c.cms_win = 50;
    if (c.need_erase_di && c.which_remover == 0) {
        // 8 kHz: a 25 ms window and a 10 ms shift
        c.src_samp_rate = 1250;
        c.voice_frame_size = c.ham_win_size = 200;
        c.frame_rate = 80;
    }
    return c;
}

std::unique_ptr<DX_SR::IExtractor> build(ExtractorConfig c) {
    if (!c.is_off_line && !c.is_half_online) {
        // Online normalisation needs data of the pipeline's own dimension.
        ExtractorConfig probe = c;
        probe.is_off_line = 1;
        auto p = DX_SR::FeatExtractors::build_feature_pipeline(probe, "plp");
        if (!p) return nullptr;
        const size_t dim = static_cast<size_t>(p->feature_size()) / 4;
        c.cms_data.assign(dim, 0.0f);
        c.cms_data.insert(c.cms_data.end(), dim, 1.0f);
    }
    return DX_SR::FeatExtractors::build_feature_pipeline(c, "plp");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    auto pipeline = build(config_of(data[0]));
    if (!pipeline) return 0;
    const size_t base = 1 + ((static_cast<size_t>(data[1]) << 8 | data[2]) % 4000);
    const std::string audio(reinterpret_cast<const char*>(data) + 3, size - 3);
    std::string out;
    size_t step = 0;
    for (size_t pos = 0; pos < audio.size(); ++step) {
        const size_t block = 1 + (base * (step + 1) * 7919) % (2 * base);
        const std::string piece = audio.substr(pos, block);
        pos += piece.size();
        if (pipeline->extract(piece, out) != 0) return 0;
    }
    (void)pipeline->extract(std::string(), out);
    (void)pipeline->extract(std::string(), out);
    (void)pipeline->get_nframes_removed();
    if (pipeline->reset() != 0) return 0;
    (void)pipeline->extract(audio, out);
    (void)pipeline->extract(std::string(), out);
    return 0;
}

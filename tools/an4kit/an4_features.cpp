/*
 * Works out a linear map that takes one filter-bank pipeline's output to the features of another
 * front end, and supplies the settings, sample reader and reference features for it. For each
 * recording estimate_projection runs pipeline_raw and the sphinx_ functions on the same samples
 * and adds up statistics of both; after the last one it solves for weights and gains.
 * Projection::matrix then lays these out as a matrix. The two sides must cut the same frames and
 * bands, so extractor_config shares its band edges and channel count with kFrontEnd and takes
 * window and shift from sphinx2jmbi.
 */
#include "an4_features.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>
#include <fstream>
#include <iterator>

#include "frontend/difference_extractor.h"
#include "frontend/static_feat_impl.h"
#include "sphinx_front_end.h"

namespace an4kit {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kWindow = sphinx2jmbi::kWindow;
constexpr int kShift = sphinx2jmbi::kShift;
constexpr double kLowHz = 133.3334;
constexpr double kHighHz = 6855.4976;
const sphinx2jmbi::FrontEnd kFrontEnd{kChannels, kLowHz, kHighHz, kCepstra, false, 0};

// The top byte is made unsigned before its shift, because a value of 128 or more shifted by 24
// would overflow an int.
uint32_t le32(const unsigned char* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }
uint16_t le16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

// Regression delta of window 2 over one block of columns, edges repeated.
Frames regression(const Frames& c) {
    const int n = static_cast<int>(c.size());
    Frames out(c.size(), std::vector<float>(c.empty() ? 0 : c[0].size()));
    for (int t = 0; t < n; ++t)
        for (size_t d = 0; d < out[static_cast<size_t>(t)].size(); ++d) {
            double s = 0;
            for (int tau = 1; tau <= 2; ++tau)
                s += tau * (c[static_cast<size_t>(std::min(t + tau, n - 1))][d] - c[static_cast<size_t>(std::max(t - tau, 0))][d]);
            // The divisor is 2 * (1 + 4), which makes the result a slope per frame: on a ramp
            // rising by 1 the sum is 1 * 2 + 2 * 4 = 10, giving 1. At the first frame of 0, 1, 2
            // the repeated edge gives (1 + 4) / 10 = 0.5.
            out[static_cast<size_t>(t)][d] = static_cast<float>(s / 10.0);
        }
    return out;
}

}  // namespace

int read_pcm16(const std::string& path, std::vector<int16_t>& pcm, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return (error = "cannot open " + path, -1);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t begin = 0, size = bytes.size();
    // Without this ending the file counts as headerless: begin stays 0 and size covers all its
    // bytes.
    const bool wav = path.size() > 4 && path.compare(path.size() - 4, 4, ".wav") == 0;
    if (wav) {
        const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
        if (bytes.size() < 12 || std::memcmp(b, "RIFF", 4) != 0 || std::memcmp(b + 8, "WAVE", 4) != 0)
            return (error = path + ": not a RIFF WAVE file", -1);
        bool format_ok = false, found = false;
        size_t pos = 12;
        while (pos + 8 <= bytes.size()) {
            const uint32_t len = le32(b + pos + 4);
            // The loop condition keeps this subtraction from wrapping, and the test comes before
            // any field of the chunk is read.
            if (len > bytes.size() - pos - 8) return (error = path + ": chunk runs past the file end", -1);
            if (std::memcmp(b + pos, "fmt ", 4) == 0) {
                if (len < 16) return (error = path + ": short format chunk", -1);
                // Offsets count from the chunk's start, with its 8-byte header: format tag (1 is
                // PCM), channels, sample rate and bits per sample.
                format_ok = le16(b + pos + 8) == 1 && le16(b + pos + 10) == 1 && le32(b + pos + 12) == 16000 &&
                            le16(b + pos + 22) == 16;
            } else if (std::memcmp(b + pos, "data", 4) == 0) {
                // The search ends at the sample data, so the format chunk has to come before it;
                // otherwise format_ok is still false and the file is refused.
                begin = pos + 8;
                size = len;
                found = true;
                break;
            }
            // Chunks are padded to an even length: one of 5 bytes moves pos by 8 + 5 + 1 = 14.
            pos += 8 + len + (len & 1);
        }
        if (!format_ok) return (error = path + ": not 16-bit mono 16 kHz PCM", -1);
        if (!found) return (error = path + ": no data chunk", -1);
    }
    // An odd last byte is dropped, so 5 bytes give 2 samples. The bytes are copied as they are,
    // which fits a little-endian host.
    pcm.assign(size / 2, 0);
    if (!pcm.empty()) std::memcpy(pcm.data(), bytes.data() + begin, pcm.size() * 2);
    return 0;
}

Frames sphinx_log_spectra(const std::vector<int16_t>& pcm) { return sphinx2jmbi::log_spectra(pcm, kFrontEnd); }

Frames sphinx_cepstra(const std::vector<int16_t>& pcm) { return sphinx2jmbi::cepstra(pcm, kFrontEnd); }

Frames sphinx_features(Frames cepstra) { return sphinx2jmbi::features(std::move(cepstra)); }

DX_SR::ExtractorConfig extractor_config() {
    DX_SR::ExtractorConfig c;
    c.which_remover = 0;
    c.only_fbank = 1;
    c.num_chans = kChannels;
    c.low_fbank_freq = static_cast<float>(kLowHz);
    c.hi_fbank_freq = static_cast<float>(kHighHz);
    c.voice_frame_size = kWindow;
    c.ham_win_size = kWindow;
    c.frame_rate = kShift;
    c.src_samp_rate = 625;
    c.pre_emphasis = 0.97f;
    c.use_ham = 1;
    c.use_power = 1;
    c.warp_freq = 1.0f;
    // Two orders of deltas on 41 static columns make the three blocks, 123 values, that the
    // projection expects.
    c.max_order = 2;
    c.is_off_line = 1;
    c.use_hlda = 1;
    // These sizes must match the matrix from Projection::matrix(), 123 columns in and 39 rows out.
    c.num_plp_dim = kPipelineDim;
    c.num_hlda_dim = kModelDim;
    return c;
}

Frames pipeline_raw(const std::vector<int16_t>& pcm) {
    // Taking the settings from extractor_config keeps the estimates valid for the pipeline that
    // later runs with that section. A failing stage gives an empty result, which
    // estimate_projection turns into an error by its length check.
    const DX_SR::ExtractorConfig c = extractor_config();
    DX_SR::FeatExtractors::FBankStaticExtractor stat;
    stat.set_pre_emph(c.pre_emphasis);
    stat.set_use_ham(c.use_ham);
    stat.set_frame_size(c.voice_frame_size);
    stat.set_frame_rate(c.frame_rate);
    stat.set_ham_win_size(c.ham_win_size);
    stat.set_num_chans(c.num_chans);
    if (stat.init_fbank_plp(c.low_fbank_freq, c.hi_fbank_freq, c.use_power, c.src_samp_rate, c.warp_freq,
                            c.warp_lower_cut_off, c.warp_upper_cut_off) != 0)
        return {};
    DX_SR::FeatExtractors::DifferenceExtractor delta(kStaticDim, 2);
    const std::string audio(reinterpret_cast<const char*>(pcm.data()), pcm.size() * 2);
    std::string statics, head, tail;
    // The delta stage is called twice, with the statics and then with empty input for the frames
    // it still holds back. Appending tail after head keeps them in time order.
    if (stat.extract(audio, statics) != 0 || delta.extract(statics, head) != 0 || delta.extract("", tail) != 0) return {};
    head += tail;
    // One frame is 4 * 123 = 492 bytes of floats.
    Frames out(head.size() / (4 * kPipelineDim), std::vector<float>(kPipelineDim));
    for (size_t t = 0; t < out.size(); ++t) std::memcpy(out[t].data(), head.data() + t * 4 * kPipelineDim, 4 * kPipelineDim);
    return out;
}

// Needs a Projection filled by estimate_projection, since the vectors are indexed without a size
// check. Each block of 13 rows reads only its own 41 columns; the rest stay 0.
std::vector<double> Projection::matrix() const {
    std::vector<double> m(static_cast<size_t>(kModelDim) * kPipelineDim, 0.0);
    for (int s = 0; s < 3; ++s)
        for (int k = 0; k < kCepstra; ++k) {
            const double gain = s == 0 ? 1.0 : s == 1 ? delta_gain[static_cast<size_t>(k)] : accel_gain[static_cast<size_t>(k)];
            const size_t row = static_cast<size_t>(s * kCepstra + k);
            auto add = [&](int c, double weight) {
                const size_t col = static_cast<size_t>(s * kStaticDim + c);
                m[row * kPipelineDim + col] += gain * weight * deviation[col];
            };
            for (int c = 1; c < kChannels; ++c) add(c, std::cos(kPi * k * (c + 0.5) / kChannels) / kChannels);
            for (size_t i = 0; i < std::size(kLowChannelInputs); ++i)
                add(kLowChannelInputs[i], low_channel[i] * std::cos(kPi * k * 0.5 / kChannels) / kChannels);
        }
    return m;
}

int estimate_projection(const std::vector<std::string>& recordings, Projection& out, std::string& error) {
    // Results gather in a local object and move to `out` at the end, so a failure leaves the
    // caller's projection unchanged.
    Projection p;
    p.deviation.assign(kPipelineDim, 0.0);
    p.cms_mean.assign(kPipelineDim, 0.0);
    p.cms_var.assign(kPipelineDim, 0.0);
    std::vector<double> sd_hd(kCepstra, 0), hd_hd(kCepstra, 0), sa_ha(kCepstra, 0), ha_ha(kCepstra, 0);
    std::vector<double> sum(kPipelineDim, 0), sq(kPipelineDim, 0);
    constexpr size_t kL = std::size(kLowChannelInputs);
    double ata[kL][kL] = {}, atb[kL] = {};
    double frames = 0;
    for (const std::string& path : recordings) {
        std::vector<int16_t> pcm;
        if (read_pcm16(path, pcm, error) != 0) return -1;
        const Frames raw = pipeline_raw(pcm);
        // Also catches the empty result of a failed pipeline run, and keeps n - 1 below above
        // zero.
        if (raw.size() < 10) return (error = path + ": too short for the filter bank and deltas", -1);
        for (int d = 0; d < kPipelineDim; ++d) {
            double s = 0, q = 0;
            for (const auto& f : raw) {
                s += f[static_cast<size_t>(d)];
                q += static_cast<double>(f[static_cast<size_t>(d)]) * f[static_cast<size_t>(d)];
            }
            const double n = static_cast<double>(raw.size());
            // Sample deviation within one recording, averaged so that each recording weighs the
            // same whatever its length. Values 1 and 3 give s = 4, q = 10 and sqrt((10 - 8) / 1),
            // about 1.41. The max stops rounding on a constant column from giving a negative root.
            p.deviation[static_cast<size_t>(d)] += std::sqrt(std::max(0.0, (q - s * s / n) / (n - 1))) / recordings.size();
            sum[static_cast<size_t>(d)] += s;
            sq[static_cast<size_t>(d)] += q;
        }
        frames += static_cast<double>(raw.size());

        // The model's first channel against the stand-in columns, both centred.
        const Frames logspec = sphinx_log_spectra(pcm);
        // The two front ends may give different frame counts, so only the frames both have are
        // paired.
        const size_t n = std::min(raw.size(), logspec.size());
        double mx[kL] = {}, my = 0;
        for (size_t t = 0; t < n; ++t) {
            for (size_t i = 0; i < kL; ++i) mx[i] += raw[t][static_cast<size_t>(kLowChannelInputs[i])] / static_cast<double>(n);
            my += logspec[t][0] / static_cast<double>(n);
        }
        for (size_t t = 0; t < n; ++t) {
            double x[kL];
            // Centring per recording keeps level differences between recordings out of the fit, so
            // it needs no constant term.
            for (size_t i = 0; i < kL; ++i) x[i] = raw[t][static_cast<size_t>(kLowChannelInputs[i])] - mx[i];
            for (size_t i = 0; i < kL; ++i) {
                for (size_t j = 0; j < kL; ++j) ata[i][j] += x[i] * x[j];
                atb[i] += x[i] * (logspec[t][0] - my);
            }
        }

        // Temporal gains on the model's own cepstra (the DCT commutes with both filters).
        const Frames model = sphinx_features(sphinx_cepstra(pcm));
        Frames cep(model.size());
        for (size_t t = 0; t < model.size(); ++t) cep[t].assign(model[t].begin(), model[t].begin() + kCepstra);
        // The second order is the regression applied to the first, and each is compared with the
        // model's own block of the same order.
        const Frames d1 = regression(cep), d2 = regression(d1);
        for (size_t t = 0; t < model.size(); ++t)
            for (int k = 0; k < kCepstra; ++k) {
                const size_t kk = static_cast<size_t>(k);
                // Sums for a least-squares line through zero, one per cepstrum. On a ramp rising
                // by 1 per frame the model's delta is 4 and the regression delta 1, so the gain
                // would come out as 4.
                sd_hd[kk] += model[t][kCepstra + kk] * d1[t][kk];
                hd_hd[kk] += static_cast<double>(d1[t][kk]) * d1[t][kk];
                sa_ha[kk] += model[t][2 * kCepstra + kk] * d2[t][kk];
                ha_ha[kk] += static_cast<double>(d2[t][kk]) * d2[t][kk];
            }
    }
    if (frames < 2) return (error = "no recordings to estimate from", -1);
    for (int d = 0; d < kPipelineDim; ++d) {
        const size_t dd = static_cast<size_t>(d);
        p.cms_mean[dd] = sum[dd] / frames;
        // Mean of squares less square of the mean, pooled over all frames, so long recordings
        // weigh more here than in the deviation. Rounding below 0 is clipped.
        p.cms_var[dd] = std::max(0.0, sq[dd] / frames - p.cms_mean[dd] * p.cms_mean[dd]);
    }
    // Normal equations by Gaussian elimination with partial pivoting.
    for (size_t c = 0; c < kL; ++c) {
        size_t piv = c;
        for (size_t r = c + 1; r < kL; ++r)
            if (std::fabs(ata[r][c]) > std::fabs(ata[piv][c])) piv = r;
        // Written as a negated comparison so that a NaN pivot is refused along with a tiny one.
        if (!(std::fabs(ata[piv][c]) > 1e-9)) return (error = "degenerate low-channel fit", -1);
        std::swap(ata[c], ata[piv]);
        std::swap(atb[c], atb[piv]);
        // Clears column c in the rows above the pivot as well as below, so only the diagonal is
        // left and the weights follow by one division each, without back substitution.
        for (size_t r = 0; r < kL; ++r) {
            if (r == c) continue;
            const double f = ata[r][c] / ata[c][c];
            for (size_t j = c; j < kL; ++j) ata[r][j] -= f * ata[c][j];
            atb[r] -= f * atb[c];
        }
    }
    for (size_t i = 0; i < kL; ++i) p.low_channel.push_back(atb[i] / ata[i][i]);
    for (int k = 0; k < kCepstra; ++k) {
        const size_t kk = static_cast<size_t>(k);
        // Cepstra that never change make these sums 0; the check comes before the divisions and
        // refuses NaN too.
        if (!(hd_hd[kk] > 0) || !(ha_ha[kk] > 0)) return (error = "silent estimation recordings", -1);
        p.delta_gain.push_back(sd_hd[kk] / hd_hd[kk]);
        p.accel_gain.push_back(sa_ha[kk] / ha_ha[kk]);
    }
    out = std::move(p);
    return 0;
}

std::vector<std::string> estimation_recordings() {
    // The paths are fixed, so a file that isn't installed makes estimate_projection fail with the
    // message of read_pcm16.
    const std::string dir = "/usr/share/pocketsphinx/test/data/librivox/sense_and_sensibility_01_austen_64kb-";
    return {dir + "0870.wav", dir + "0880.wav", dir + "0890.wav", dir + "0920.wav", dir + "0930.wav"};
}

}  // namespace an4kit

#pragma once

// Helpers of the detector tests: a scripted frame classifier, a temporary folder for
// configuration and network files, WAV reading, and network files laid out byte by
// byte (independently of the library's writer).

#include <stdlib.h>

#include <cstdint>
#include <cstring>
#include <deque>
#include <filesystem>
#include <string>
#include <vector>

#include "frontend/vad/yk_corvath_asr_vad_frame_classifier.h"
#include "tests/support/files.h"

namespace yk_vad_test {

/// One score per whole frame of each block (no remainder kept, as the end-pointer feeds
/// whole frames), taken in order from `script`; 0 once the script runs out.
class scripted_classifier : public yk_asr_audio_vad::yk_corvath_asr_vad_frame_classifier {
public:
    explicit scripted_classifier(std::vector<float> script, int32_t frame_ms = 20)
        : m_script(script.begin(), script.end()), m_frame_ms(frame_ms) {}
    int32_t frame_mtm() const override { return m_frame_ms; }
    int32_t frame_win_mtm() const override { return m_frame_ms; }
    int32_t get_sample_rate() const override { return 16000; }
    int32_t reset() override {
        ++resets;
        return 0;
    }
    bool score(const char*, size_t bytes, bool, std::vector<float>& scores) override {
        scores.clear();
        const size_t frame = m_frame_ms > 0 ? static_cast<size_t>(m_frame_ms) * 32 : 0;
        const size_t n = frame == 0 ? 0 : bytes / frame;
        for (size_t i = 0; i < n; ++i) {
            scores.push_back(m_script.empty() ? 0.0f : m_script.front());
            if (!m_script.empty()) m_script.pop_front();
        }
        return true;
    }
    int resets = 0;

private:
    std::deque<float> m_script;
    int32_t m_frame_ms;
};

/// `count` copies of `value`, appended to `v`.
inline void append(std::vector<float>& v, size_t count, float value) { v.insert(v.end(), count, value); }

/// A temporary folder removed with the object.
class temp_dir {
public:
    temp_dir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "yk_vad_XXXXXX").string();
        if (mkdtemp(pattern.data()) != nullptr) m_dir = pattern;
    }
    ~temp_dir() {
        std::error_code ec;
        if (!m_dir.empty()) std::filesystem::remove_all(m_dir, ec);
    }
    temp_dir(const temp_dir&) = delete;
    temp_dir& operator=(const temp_dir&) = delete;
    /// Writes `text` to `name` in the folder; returns its path.
    std::string write(const std::string& name, const std::string& text) const {
        yk_test::write_file(m_dir / name, text);
        return (m_dir / name).string();
    }
    std::filesystem::path path() const { return m_dir; }

private:
    std::filesystem::path m_dir;
};

/// Audio whose every 16-bit sample differs from its neighbours' (frame i, sample k
/// holds i * 331 + k), so a misplaced copy shows.
inline std::string patterned_audio(size_t frames, size_t frame_bytes = 640) {
    std::string pcm(frames * frame_bytes, '\0');
    for (size_t i = 0; i < pcm.size() / 2; ++i) {
        const int16_t s = static_cast<int16_t>((i * 331 + i / 320) & 0x7fff);
        std::memcpy(&pcm[2 * i], &s, 2);
    }
    return pcm;
}

/// The PCM bytes of a 16-bit WAV file's "data" chunk; empty when the file is not one.
inline std::string read_wav_pcm(const std::string& path) {
    const std::string file = yk_test::read_file(path);
    if (file.size() < 12 || file.compare(0, 4, "RIFF") != 0 || file.compare(8, 4, "WAVE") != 0) return "";
    size_t pos = 12;
    while (pos + 8 <= file.size()) {
        uint32_t size = 0;
        std::memcpy(&size, &file[pos + 4], 4);
        if (file.compare(pos, 4, "data") == 0) {
            const size_t n = std::min<size_t>(size, file.size() - pos - 8);
            return file.substr(pos + 8, n / 2 * 2);
        }
        pos += 8 + size + (size & 1u);
    }
    return "";
}

/// Little-endian writers of the network file, field by field.
inline void put_i32(std::string& out, int32_t v) { out.append(reinterpret_cast<const char*>(&v), 4); }
inline void put_f32(std::string& out, float v) { out.append(reinterpret_cast<const char*>(&v), 4); }
/// One matrix in the matrix coding: cols, rows, values row after row.
inline void put_matrix(std::string& out, int32_t rows, int32_t cols, const std::vector<float>& values) {
    put_i32(out, cols);
    put_i32(out, rows);
    for (float v : values) put_f32(out, v);
}

}  // namespace yk_vad_test

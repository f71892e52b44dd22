/*
 * Makes repeatable 16-bit signals, packs sample and float vectors into the byte strings that
 * extractor stages exchange, and drives a stage through a whole recording. A test usually builds
 * samples with a generator, turns them into bytes, feeds them through run_in_chunks and reads the
 * result back with to_floats. Bytes keep the host's order, 2 to a sample and 4 to a float. Random
 * signals depend on the arguments, seed included, so a repeated call gives the same samples.
 */
#pragma once

// Small audio helpers shared by the front-end tests.

#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "frontend/extractor.h"

namespace fe_test {

inline std::string to_bytes(const std::vector<int16_t>& s) {
    return std::string(reinterpret_cast<const char*>(s.data()), s.size() * 2);
}

inline std::vector<float> to_floats(const std::string& bytes) {
    // Trailing bytes short of a whole float are dropped: 10 bytes give 2 floats.
    std::vector<float> f(bytes.size() / 4);
    if (!f.empty()) std::memcpy(f.data(), bytes.data(), f.size() * 4);
    return f;
}

inline std::string floats_to_bytes(const std::vector<float>& f) {
    return std::string(reinterpret_cast<const char*>(f.data()), f.size() * 4);
}

/// Sum of harmonics 1..n of f0 with amplitudes falling as 1/h, plus low noise.
inline std::vector<int16_t> voiced_tone(double f0, int rate, int samples, int harmonics = 10, double amp = 6000,
                                        unsigned seed = 1) {
    std::mt19937 rng(seed);
    std::normal_distribution<double> noise(0.0, 20.0);
    std::vector<int16_t> s(samples);
    for (int t = 0; t < samples; ++t) {
        double v = 0;
        // Harmonics stay below half the rate so that none folds back: f0 1000 at rate 16000 stops
        // at h = 7, since 8 * 1000 is not below 8000.
        for (int h = 1; h <= harmonics && h * f0 < rate / 2; ++h) v += amp / h * std::sin(2 * M_PI * h * f0 * t / rate);
        s[t] = static_cast<int16_t>(std::lround(std::clamp(v + noise(rng), -32768.0, 32767.0)));
    }
    return s;
}

inline std::vector<int16_t> sine(double f, int rate, int samples, double amp) {
    std::vector<int16_t> s(samples);
    for (int t = 0; t < samples; ++t) s[t] = static_cast<int16_t>(std::lround(amp * std::sin(2 * M_PI * f * t / rate)));
    return s;
}

inline std::vector<int16_t> noise(int samples, double sd, unsigned seed) {
    std::mt19937 rng(seed);
    std::normal_distribution<double> d(0.0, sd);
    std::vector<int16_t> s(samples);
    for (auto& v : s) v = static_cast<int16_t>(std::lround(std::clamp(d(rng), -32768.0, 32767.0)));
    return s;
}

/// 16-bit mono samples of a raw file or of the "data" chunk of a WAV file.
inline std::vector<int16_t> load_pcm(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t start = 0, len = all.size();
    if (all.size() >= 12 && all.compare(0, 4, "RIFF") == 0) {
        size_t pos = 12;
        // A RIFF file with no data chunk thus gives no samples, instead of its headers read as
        // audio.
        len = 0;
        while (pos + 8 <= all.size()) {
            uint32_t size;
            std::memcpy(&size, all.data() + pos + 4, 4);
            if (all.compare(pos, 4, "data") == 0) {
                start = pos + 8;
                len = std::min<size_t>(size, all.size() - start);
                break;
            }
            // Chunks are padded to an even length: a size of 5 moves on by 8 + 5 + 1 = 14.
            pos += 8 + size + (size & 1);
        }
    }
    std::vector<int16_t> s(len / 2);
    if (!s.empty()) std::memcpy(s.data(), all.data() + start, s.size() * 2);
    return s;
}

/// Feeds `data` in pieces of `chunk` bytes, then the end; returns all output.
inline std::string run_in_chunks(DX_SR::IExtractor& stage, const std::string& data, size_t chunk) {
    std::string all, out;
    // `chunk` must be above 0, or pos would not move.
    for (size_t pos = 0; pos < data.size(); pos += chunk) {
        EXPECT_EQ(stage.extract(data.substr(pos, chunk), out), 0);
        all += out;
    }
    // An empty input marks the end and releases what the stage still holds; with empty `data` this
    // is the one call made.
    EXPECT_EQ(stage.extract(std::string(), out), 0);
    all += out;
    return all;
}

}  // namespace fe_test

#pragma once

// Fakes of the two services stress detection calls: a phone aligner that returns
// configured units, and a feature library that hands out synthetic 14-value frames
// (value 12 energy, value 13 pitch). Both count the handles they have open so tests can
// check that nothing leaks and that the library is never stopped.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "eval/modes/stress_services.h"

namespace yk_test {

class fake_aligner : public yk_asr_pronunciation_evaluate::stress_aligner {
public:
    int init_result = 0;
    int get_handle_result = 0;
    int decode_result = 0;
    std::vector<yk_asr_pronunciation_evaluate::align_mono_t> units;  // what DecodeWave returns
    // What the last calls received.
    std::vector<std::vector<std::string>> last_phones;
    std::string last_config, last_category;
    std::size_t last_bytes = 0;
    int open_handles = 0;
    int handles_given = 0;

    int HSEG_Init() override { return init_result; }
    int HSEG_GetHandle(handle_t* out, const char* config_path, const char* category) override {
        *out = nullptr;
        last_config = config_path;
        last_category = category;
        if (get_handle_result != 0) return get_handle_result;
        *out = &m_token;
        ++open_handles;
        ++handles_given;
        return 0;
    }
    int HSEG_ReleaseHandle(handle_t* handle) override {
        if (handle == nullptr || *handle == nullptr) return 1;
        *handle = nullptr;
        --open_handles;
        return 0;
    }
    int HSEG_DecodeWave(handle_t handle, const char*, std::size_t bytes,
                        const std::vector<std::vector<std::string>>& phones,
                        std::vector<yk_asr_pronunciation_evaluate::align_mono_t>& out) override {
        if (handle == nullptr) return 1;
        last_phones = phones;
        last_bytes = bytes;
        out.clear();
        if (decode_result != 0) return decode_result;
        out = units;
        return 0;
    }

private:
    int m_token = 0;
};

class fake_features : public yk_asr_pronunciation_evaluate::stress_feature_library {
public:
    int init_result = 0;
    int get_handle_result = 0;
    int reset_result = 0;
    int extract_result = 0;
    std::vector<float> frames;            // frame after frame
    std::int32_t bytes_per_frame = 14 * 4;
    std::int32_t frame_count = -1;        // -1: frames.size() / 14
    std::string last_feature_name, last_user_category;
    bool last_user_path_null = false;
    int open_handles = 0;
    int uinit_calls = 0;

    /// Appends one frame of 14 values with the given energy and pitch.
    void add_frame(float energy, float pitch) {
        for (int i = 0; i < 12; ++i) frames.push_back(static_cast<float>(i));
        frames.push_back(energy);
        frames.push_back(pitch);
    }
    /// Appends `count` frames of the same energy and pitch.
    void add_frames(int count, float energy, float pitch) {
        for (int i = 0; i < count; ++i) add_frame(energy, pitch);
    }

    int FE_Init() override { return init_result; }
    int FE_GetHandle(handle_t* out, const char* feature_name, const char* user_config_path,
                     const char* user_category) override {
        *out = nullptr;
        last_feature_name = feature_name;
        last_user_path_null = user_config_path == nullptr;
        last_user_category = user_category;
        if (get_handle_result != 0) return get_handle_result;
        *out = &m_token;
        ++open_handles;
        return 0;
    }
    int FE_Reset(handle_t handle) override { return handle == nullptr ? 1 : reset_result; }
    int FE_ExtractFeat(handle_t handle, const char*, std::size_t,
                       yk_asr_pronunciation_evaluate::stress_feat_block* out, int) override {
        *out = {};
        if (handle == nullptr || extract_result != 0) return 1;
        out->bytes_per_frame = bytes_per_frame;
        out->frame_count = frame_count >= 0 ? frame_count : static_cast<std::int32_t>(frames.size() / 14);
        out->frames = frames.empty() ? nullptr : frames.data();
        return 0;
    }
    int FE_ReleaseHandle(handle_t* handle) override {
        if (handle == nullptr || *handle == nullptr) return 1;
        *handle = nullptr;
        --open_handles;
        return 0;
    }
    int FE_UInit() override {
        ++uinit_calls;
        return 0;
    }

private:
    int m_token = 0;
};

}  // namespace yk_test

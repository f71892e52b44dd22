#pragma once

// Lays out WAV files byte by byte for the host's tests (the layout of the RIFF/WAVE
// format, written independently of the reader under test).

#include <cstdint>
#include <string>

namespace yk_test {

inline void put16(std::string& s, unsigned v) {
    s += static_cast<char>(v & 0xFF);
    s += static_cast<char>((v >> 8) & 0xFF);
}
inline void put32(std::string& s, std::uint32_t v) {
    put16(s, v & 0xFFFF);
    put16(s, v >> 16);
}

struct wav_spec {
    unsigned format = 1;  // 1 PCM, 3 float
    unsigned channels = 1;
    unsigned rate = 16000;
    unsigned bits = 16;
    bool extensible = false;  // WAVE_FORMAT_EXTENSIBLE header with `format` as sub-format
    std::string before_fmt;   // chunks placed between "WAVE" and "fmt "
    std::string before_data;  // chunks placed between "fmt " and "data"
    std::size_t data_bytes = 6400;
    std::size_t declared_extra = 0;   // the data chunk claims this many bytes more than follow
    std::int64_t declared_size = -1;  // when not negative, the data chunk's size field
    std::string after_data;           // bytes placed after the audio
};

inline std::string chunk(const std::string& id, const std::string& body) {
    std::string s = id;
    put32(s, static_cast<std::uint32_t>(body.size()));
    s += body;
    if (body.size() % 2 == 1) s += '\0';
    return s;
}

inline std::string make_wav(const wav_spec& w) {
    std::string fmt;
    put16(fmt, w.extensible ? 0xFFFE : w.format);
    put16(fmt, w.channels);
    put32(fmt, w.rate);
    put32(fmt, w.rate * w.channels * w.bits / 8);
    put16(fmt, w.channels * w.bits / 8);
    put16(fmt, w.bits);
    if (w.extensible) {
        put16(fmt, 22);      // cbSize
        put16(fmt, w.bits);  // valid bits
        put32(fmt, 4);       // channel mask
        put16(fmt, w.format);
        fmt += std::string("\x00\x00\x00\x00\x10\x00\x80\x00\x00\xAA\x00\x38\x9B\x71", 14);
    }
    std::string data(w.data_bytes, '\0');
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7);
    std::string data_chunk = "data";
    put32(data_chunk, static_cast<std::uint32_t>(w.declared_size >= 0
                                                     ? static_cast<std::uint64_t>(w.declared_size)
                                                     : w.data_bytes + w.declared_extra));
    data_chunk += data;
    std::string body =
        "WAVE" + w.before_fmt + chunk("fmt ", fmt) + w.before_data + data_chunk + w.after_data;
    std::string file = "RIFF";
    put32(file, static_cast<std::uint32_t>(body.size()));
    return file + body;
}

}  // namespace yk_test

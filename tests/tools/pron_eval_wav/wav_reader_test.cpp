// The host's WAV reader over files laid out by wav_fixture.h.
#include "wav_reader.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/tools/pron_eval_wav/wav_fixture.h"

namespace {

using yk_test::chunk;
using yk_test::make_wav;
using yk_test::wav_spec;

// One row of the table below. `bytes` is a std::string rather than a C string because WAV headers
// contain zero bytes, and `why` is compared as the whole message, not as a fragment.
struct wav_case {
    const char* what;
    std::string bytes;
    int status;
    const char* why;  // "" for WAV_OK
};

// Builds each row's spec from the fixture's defaults, so an edit in one row cannot leak into
// another. The plain function pointer accepts only lambdas that capture nothing.
wav_spec with(void (*edit)(wav_spec&)) {
    wav_spec w;
    edit(w);
    return w;
}

TEST(WavReader, Table) {
    // Its layout fixes the cuts made in the rows below: 12 bytes of RIFF/WAVE, 24 of format chunk,
    // 8 of data header, then the audio from byte 44. Keeping 11 bytes breaks the first header, 30
    // stops 10 bytes into the 16-byte format body, and 36 ends exactly where the data chunk would
    // begin.
    const std::string good = make_wav(wav_spec());
    const wav_case cases[] = {
        {"16 kHz mono 16-bit PCM", good, WAV_OK, ""},
        {"8 kHz", make_wav(with([](wav_spec& w) { w.rate = 8000; })), WAV_WRONG_FORMAT,
         "8000 Hz, 1 channel, 16-bit PCM"},
        {"stereo", make_wav(with([](wav_spec& w) { w.channels = 2; })), WAV_WRONG_FORMAT,
         "16000 Hz, 2 channels, 16-bit PCM"},
        {"8-bit", make_wav(with([](wav_spec& w) { w.bits = 8; })), WAV_WRONG_FORMAT,
         "16000 Hz, 1 channel, 8-bit PCM"},
        {"float", make_wav(with([](wav_spec& w) {
             w.format = 3;
             w.bits = 32;
         })),
         WAV_WRONG_FORMAT, "16000 Hz, 1 channel, 32-bit float"},
        {"extensible PCM", make_wav(with([](wav_spec& w) { w.extensible = true; })), WAV_OK, ""},
        {"extensible float", make_wav(with([](wav_spec& w) {
             // The format tag at the front becomes 0xFFFE and the 3 moves into the sub-format, so
             // the reader has to look there to report float.
             w.extensible = true;
             w.format = 3;
             w.bits = 32;
         })),
         WAV_WRONG_FORMAT, "16000 Hz, 1 channel, 32-bit float (extensible header)"},
        {"extra chunks, one of odd size", make_wav(with([](wav_spec& w) {
             // The 3-byte body of "fact" is followed by a pad byte that its size field does not
             // count. A reader that skips 11 bytes instead of 12 looks for the data header one
             // byte too early.
             w.before_data = chunk("LIST", "INFOISFT") + chunk("fact", "abc");
         })),
         WAV_OK, ""},
        {"24-bit", make_wav(with([](wav_spec& w) { w.bits = 24; })), WAV_WRONG_FORMAT,
         "16000 Hz, 1 channel, 24-bit PCM"},
        {"44.1 kHz", make_wav(with([](wav_spec& w) { w.rate = 44100; })), WAV_WRONG_FORMAT,
         "44100 Hz, 1 channel, 16-bit PCM"},
        {"48 kHz", make_wav(with([](wav_spec& w) { w.rate = 48000; })), WAV_WRONG_FORMAT,
         "48000 Hz, 1 channel, 16-bit PCM"},
        {"chunks before the format chunk, one of odd size", make_wav(with([](wav_spec& w) {
             w.before_fmt = chunk("JUNK", "12345") + chunk("LIST", "INFOISFT");
         })),
         WAV_OK, ""},
        {"extensible format chunk cut short",
         "RIFF" + std::string("\x2E\0\0\0", 4) + "WAVE" +
             chunk("fmt ",
                   std::string("\xFE\xFF\x01\0\x80\x3E\0\0\0\x7D\0\0\x02\0\x10\0\0\0", 18)) +
             chunk("data", "ab"),
         WAV_DAMAGED, "damaged WAV file: its extensible format chunk is cut short"},
        {"a chunk before the data larger than the file", make_wav(with([](wav_spec& w) {
             // The size field reads 65535 in little-endian order, while only the 6408 bytes of the
             // data chunk follow. The explicit length 4 keeps the zero bytes in the string.
             w.before_data = "LIST" + std::string("\xFF\xFF\0\0", 4);
         })),
         WAV_DAMAGED, "damaged WAV file: no data chunk"},
        {"truncated data", make_wav(with([](wav_spec& w) { w.declared_extra = 100; })), WAV_DAMAGED,
         "damaged WAV file: the data chunk declares 6500 bytes but only 6400 follow"},
        {"not RIFF", "RIFX" + good.substr(4), WAV_NOT_WAVE, "not a WAV file (no RIFF/WAVE header)"},
        {"shorter than a header", good.substr(0, 11), WAV_NOT_WAVE,
         "not a WAV file (no RIFF/WAVE header)"},
        {"format chunk cut", good.substr(0, 30), WAV_DAMAGED,
         "damaged WAV file: its format chunk is cut short"},
        {"no data chunk", good.substr(0, 36), WAV_DAMAGED, "damaged WAV file: no data chunk"},
        {"data before format", "RIFF" + std::string("\x10\0\0\0", 4) + "WAVE" + chunk("data", "ab"),
         WAV_DAMAGED, "damaged WAV file: audio data before its format chunk"},
    };
    for (const wav_case& c : cases) {
        wav_info info;
        char why[256] = "";
        const auto* data = reinterpret_cast<const unsigned char*>(c.bytes.data());
        EXPECT_EQ(wav_read(data, c.bytes.size(), &info, why, sizeof why), c.status) << c.what;
        // On success the buffer's content is left unchecked; the empty string stands in for it.
        EXPECT_STREQ(c.status == WAV_OK ? "" : why, c.why) << c.what;
        if (c.status == WAV_OK) {
            EXPECT_EQ(info.data_size, 6400u) << c.what;
            // The audio starts where the fixture put it: right after the "data" header.
            EXPECT_EQ(c.bytes.substr(info.data_offset - 8, 4), "data") << c.what;
            // The fixture sets audio byte i to i * 7, so the second one is 7. An offset one byte
            // early would give 0 here, one byte late 14.
            EXPECT_EQ(static_cast<unsigned char>(c.bytes[info.data_offset + 1]), 7u) << c.what;
        }
    }
}

// Writers that stream cannot fill the data size in: 0xFFFFFFFF means "to the end of the
// file"; a 0 followed by audio rather than by a chunk is refused, not read as silence.
TEST(WavReader, StreamedDataSizes) {
    struct streamed_case {
        const char* what;
        std::string bytes;
        int status;
        // Not compared for WAV_DAMAGED rows, whose 0 is only a filler.
        std::size_t data_size;
        const char* why;  // "" for WAV_OK
    };
    const streamed_case cases[] = {
        {"0xFFFFFFFF", make_wav(with([](wav_spec& w) { w.declared_size = 0xFFFFFFFF; })), WAV_OK,
         6400, ""},
        {"0xFFFFFFFF, odd length", make_wav(with([](wav_spec& w) {
             w.declared_size = 0xFFFFFFFF;
             // A 16-bit mono sample takes two bytes, so the odd last byte is half a sample and
             // 6400 is expected.
             w.data_bytes = 6401;
         })),
         WAV_OK, 6400, ""},
        {"0xFFFFFFFF, no audio", make_wav(with([](wav_spec& w) {
             w.declared_size = 0xFFFFFFFF;
             w.data_bytes = 0;
         })),
         WAV_OK, 0, ""},
        {"0xFFFFFFFF, 8 kHz", make_wav(with([](wav_spec& w) {
             w.declared_size = 0xFFFFFFFF;
             // The audio is expected to be located even when its format is refused, hence a real
             // size in this row.
             w.rate = 8000;
         })),
         WAV_WRONG_FORMAT, 6400, "8000 Hz, 1 channel, 16-bit PCM"},
        {"0 with audio after it", make_wav(with([](wav_spec& w) { w.declared_size = 0; })),
         WAV_DAMAGED, 0,
         "damaged WAV file: the data chunk declares 0 bytes but 6400 follow (written as a "
         "stream?)"},
        {"0 with one byte after it", make_wav(with([](wav_spec& w) {
             w.declared_size = 0;
             // One byte is too short to be the 8-byte header of another chunk, so it counts as
             // audio.
             w.data_bytes = 1;
         })),
         WAV_DAMAGED, 0,
         "damaged WAV file: the data chunk declares 0 bytes but 1 follow (written as a "
         "stream?)"},
        {"0 at the end", make_wav(with([](wav_spec& w) { w.data_bytes = 0; })), WAV_OK, 0, ""},
        {"0 with a chunk after it", make_wav(with([](wav_spec& w) {
             // With `declared_size` left at -1 the size field is taken from `data_bytes`, so it is
             // 0 here too. What follows is a proper chunk header, which makes this an empty
             // recording rather than an unfilled size.
             w.data_bytes = 0;
             w.after_data = chunk("LIST", "INFOISFT");
         })),
         WAV_OK, 0, ""},
    };
    for (const streamed_case& c : cases) {
        wav_info info;
        char why[256] = "";
        const auto* data = reinterpret_cast<const unsigned char*>(c.bytes.data());
        EXPECT_EQ(wav_read(data, c.bytes.size(), &info, why, sizeof why), c.status) << c.what;
        EXPECT_STREQ(c.status == WAV_OK ? "" : why, c.why) << c.what;
        if (c.status != WAV_DAMAGED) {
            EXPECT_EQ(info.data_size, c.data_size) << c.what;
            EXPECT_GE(info.data_offset, 8u) << c.what;
            // EXPECT_GE does not stop the test, and a smaller offset would wrap around in the
            // subtraction and make substr throw.
            if (info.data_offset >= 8) {
                EXPECT_EQ(c.bytes.substr(info.data_offset - 8, 4), "data") << c.what;
            }
        }
    }
}

// Here the header itself declares 6401 bytes, unlike the streamed row of odd length, where the
// size comes from the end of the file.
TEST(WavReader, OddDataSizeLeavesTheLastByteOut) {
    const std::string bytes = make_wav(with([](wav_spec& w) { w.data_bytes = 6401; }));
    wav_info info;
    // Also covers a caller that wants no message: a null buffer of size 0. ASSERT is used because
    // `info` is read only after a successful call.
    ASSERT_EQ(wav_read(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), &info,
                       nullptr, 0),
              WAV_OK);
    EXPECT_EQ(info.data_size, 6400u);
}

}  // namespace

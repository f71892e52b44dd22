#include "wav_reader.h"

#include <stdint.h>
#include <stdio.h>
#include <string.h>

static uint32_t le32(const unsigned char* p) {
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

static unsigned le16(const unsigned char* p) {
    return (unsigned)p[0] | (unsigned)p[1] << 8;
}

static int fail(int code, char* why, size_t why_size, const char* text) {
    if (why != NULL && why_size > 0) snprintf(why, why_size, "%s", text);
    return code;
}

const char* wav_format_name(unsigned format, char* buffer, size_t buffer_size) {
    switch (format) {
        case WAV_FORMAT_PCM:
            return "PCM";
        case WAV_FORMAT_FLOAT:
            return "float";
        case 6:
            return "A-law";
        case 7:
            return "mu-law";
        case 2:
            return "ADPCM";
        default:
            snprintf(buffer, buffer_size, "format 0x%04x", format);
            return buffer;
    }
}

/* WAV_OK for the format the engine takes, else WAV_WRONG_FORMAT with the format told. */
static int check_format(const wav_info* info, char* why, size_t why_size) {
    if (info->format == WAV_FORMAT_PCM && info->channels == 1 && info->sample_rate == 16000 &&
        info->bits == 16)
        return WAV_OK;
    char name[32];
    char text[200];
    snprintf(text, sizeof text, "%u Hz, %u channel%s, %u-bit %s%s", info->sample_rate,
             info->channels, info->channels == 1 ? "" : "s", info->bits,
             wav_format_name(info->format, name, sizeof name),
             info->extensible ? " (extensible header)" : "");
    return fail(WAV_WRONG_FORMAT, why, why_size, text);
}

/* Whether the `left` bytes at `p` begin with a chunk header: an id of four printable
 * characters and a size that fits. */
static int chunk_follows(const unsigned char* p, size_t left) {
    if (left < 8) return 0;
    for (int i = 0; i < 4; ++i)
        if (p[i] < 0x20 || p[i] > 0x7E) return 0;
    return le32(p + 4) <= left - 8;
}

int wav_read(const unsigned char* data, size_t size, wav_info* info, char* why, size_t why_size) {
    memset(info, 0, sizeof *info);
    if (data == NULL || size < 12 || memcmp(data, "RIFF", 4) != 0 ||
        memcmp(data + 8, "WAVE", 4) != 0)
        return fail(WAV_NOT_WAVE, why, why_size, "not a WAV file (no RIFF/WAVE header)");

    int have_fmt = 0;
    size_t at = 12;
    while (size - at >= 8) {
        const unsigned char* chunk = data + at;
        const size_t chunk_size = le32(chunk + 4);
        const size_t body = at + 8;
        const size_t left = size - body;
        if (memcmp(chunk, "fmt ", 4) == 0) {
            if (chunk_size < 16 || chunk_size > left)
                return fail(WAV_DAMAGED, why, why_size,
                            "damaged WAV file: its format chunk is cut short");
            const unsigned char* f = data + body;
            info->format = le16(f);
            info->channels = le16(f + 2);
            info->sample_rate = le32(f + 4);
            info->bits = le16(f + 14);
            if (info->format == WAV_FORMAT_EXTENSIBLE) {
                /* cbSize, valid bits, channel mask, then the sub-format GUID whose first two
                 * bytes are the format code. */
                if (chunk_size < 40)
                    return fail(WAV_DAMAGED, why, why_size,
                                "damaged WAV file: its extensible format chunk is cut short");
                info->extensible = 1;
                info->format = le16(f + 24);
            }
            have_fmt = 1;
        } else if (memcmp(chunk, "data", 4) == 0) {
            if (!have_fmt)
                return fail(WAV_DAMAGED, why, why_size,
                            "damaged WAV file: audio data before its format chunk");
            /* A writer that streams cannot go back to fill the size in: 0xFFFFFFFF says the
             * audio runs to the end of the file. A 0 left in its place cannot be told from an
             * empty chunk unless what follows is another chunk, so a file with audio there is
             * refused rather than evaluated as silence. */
            if (chunk_size == 0xFFFFFFFFu) {
                info->data_offset = body;
                info->data_size = left & ~(size_t)1;
                return check_format(info, why, why_size);
            }
            if (chunk_size == 0 && left > 0 && !chunk_follows(data + body, left)) {
                char text[200];
                snprintf(text, sizeof text,
                         "damaged WAV file: the data chunk declares 0 bytes but %zu follow "
                         "(written as a stream?)",
                         left);
                return fail(WAV_DAMAGED, why, why_size, text);
            }
            if (chunk_size > left) {
                char text[160];
                snprintf(text, sizeof text,
                         "damaged WAV file: the data chunk declares %zu bytes but only %zu follow",
                         chunk_size, left);
                return fail(WAV_DAMAGED, why, why_size, text);
            }
            info->data_offset = body;
            info->data_size = chunk_size & ~(size_t)1;
            return check_format(info, why, why_size);
        }
        /* Chunks are padded to an even size. */
        const size_t padded = chunk_size + (chunk_size & 1);
        if (padded > left) break;
        at = body + padded;
    }
    return fail(WAV_DAMAGED, why, why_size,
                have_fmt ? "damaged WAV file: no data chunk" : "damaged WAV file: no format chunk");
}

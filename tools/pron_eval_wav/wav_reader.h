/*
 * RIFF/WAVE reader of the example host: finds the audio of a WAV file held in memory
 * and tells whether it is what the engine takes (16 kHz, mono, 16-bit PCM).
 * Every chunk size is checked against the bytes present before it is used.
 */
#ifndef PRON_EVAL_WAV_READER_H
#define PRON_EVAL_WAV_READER_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

enum {
    WAV_OK = 0,          /* 16 kHz mono 16-bit PCM; data_offset/data_size locate the audio */
    WAV_NOT_WAVE = 1,    /* not a RIFF/WAVE file */
    WAV_DAMAGED = 2,     /* a RIFF/WAVE file whose chunks are cut short or missing */
    WAV_WRONG_FORMAT = 3 /* a valid WAV in another format; the fields describe it */
};

/* Format codes (the extensible format is resolved to its sub-format). */
enum { WAV_FORMAT_PCM = 1, WAV_FORMAT_FLOAT = 3, WAV_FORMAT_EXTENSIBLE = 0xFFFE };

typedef struct {
    unsigned format;      /* format code, extensible resolved to its sub-format */
    int extensible;       /* 1 when the file used the extensible header */
    unsigned channels;    /* interleaved channels */
    unsigned sample_rate; /* samples per second per channel */
    unsigned bits;        /* bits per sample */
    size_t data_offset;   /* first audio byte in the file */
    size_t data_size;     /* audio bytes (an odd trailing byte is left out); up to the end of
                           * the file when the data chunk's size is 0xFFFFFFFF (streamed) */
} wav_info;

/* Reads the header of `size` bytes at `data` into *info and returns one of the codes
 * above. On any code but WAV_OK, `why` (when not NULL) receives a one-line description
 * of what the file is or what is wrong with it, cut to `why_size` bytes. */
int wav_read(const unsigned char* data, size_t size, wav_info* info, char* why, size_t why_size);

/* A short name of a format code: "PCM", "float", "A-law", ... or "format 0x..". */
const char* wav_format_name(unsigned format, char* buffer, size_t buffer_size);

#ifdef __cplusplus
}
#endif

#endif

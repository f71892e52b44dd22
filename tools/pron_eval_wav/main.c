/*
 * pron_eval_wav: evaluates one recording with the engine, the way a host does.
 *
 *   pron_eval_wav [-v] -c config [-g category] -m mode -r "reference" file.wav
 *
 * The reference is UTF-8 (converted to the engine's GBK); the WAV must be 16 kHz mono
 * 16-bit PCM. The audio goes to the engine in 100 ms chunks and the result JSON is
 * printed on standard output, which carries nothing else. Standard error gets the
 * engine's warnings and errors (and, when the run fails, its other reports but debug
 * and info entries); with -v everything the engine writes, as it comes.
 * Exit status: 0 success, 1 a failing engine call or a result that cannot be written,
 * 2 bad arguments or input.
 */
#include <errno.h>
#include <iconv.h>
#include <inttypes.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "engine_output.h"
#include "eval/yk_asr_pron_eval.h"
#include "wav_reader.h"

#define CHUNK_BYTES 3200 /* 100 ms of 16 kHz 16-bit mono */
#define MAX_WAV_BYTES (512u * 1024u * 1024u)

static void usage(void) {
    fprintf(stderr,
            "usage: pron_eval_wav [-v] -c config [-g category] -m mode -r \"reference\" file.wav\n"
            "  mode: 0 word, 1 debug word, 2 real-time word, 3 sentence, 4 paragraph,\n"
            "        5 free talk, 6 dialogue, 7 multi-sentence, 8 pinyin\n"
            "  -v: all of the engine's log and reports on standard error (else warnings\n"
            "      and errors only)\n");
}

/* The whole file in a new buffer; NULL (after a message) when it cannot be read. */
static unsigned char* read_file(const char* path, size_t* size) {
    FILE* f = fopen(path, "rb");
    if (f == NULL) {
        fprintf(stderr, "%s: cannot open: %s\n", path, strerror(errno));
        return NULL;
    }
    size_t cap = 1 << 16, len = 0;
    unsigned char* buf = malloc(cap);
    while (buf != NULL) {
        len += fread(buf + len, 1, cap - len, f);
        if (len < cap) break;
        if (cap >= MAX_WAV_BYTES) {
            fprintf(stderr, "%s: larger than %u bytes\n", path, MAX_WAV_BYTES);
            free(buf);
            buf = NULL;
            break;
        }
        unsigned char* grown = realloc(buf, cap * 2);
        if (grown == NULL) free(buf);
        buf = grown;
        cap *= 2;
    }
    if (buf != NULL && ferror(f)) {
        fprintf(stderr, "%s: read error\n", path);
        free(buf);
        buf = NULL;
    }
    fclose(f);
    *size = len;
    return buf;
}

/* UTF-8 to GBK in a new buffer; NULL (after a message) for text GBK cannot hold. */
static char* utf8_to_gbk(const char* text, size_t* out_len) {
    iconv_t cd = iconv_open("GBK", "UTF-8");
    if (cd == (iconv_t)-1) {
        fprintf(stderr, "cannot convert UTF-8 to GBK: %s\n", strerror(errno));
        return NULL;
    }
    size_t in_left = strlen(text);
    size_t cap = in_left * 2 + 1, out_left = cap;
    char* out = malloc(cap);
    char* in = (char*)text;
    char* dst = out;
    if (out != NULL && iconv(cd, &in, &in_left, &dst, &out_left) == (size_t)-1) {
        fprintf(stderr, "the reference is not UTF-8 text that GBK can hold (byte %zu): %s\n",
                (size_t)(in - text), strerror(errno));
        free(out);
        out = NULL;
    }
    iconv_close(cd);
    if (out != NULL) *out_len = cap - out_left;
    return out;
}

/* The first engine call that failed and its code, told after the engine's own lines. */
static const char* g_failed_call = NULL;
static int g_failed_code = 0;

static int failed(const char* function) {
    g_failed_call = function;
    g_failed_code = MINGW_YK_VOICE_ASR_PronEval_ErrorCode();
    return 1;
}

int main(int argc, char** argv) {
    const char *config = NULL, *category = "yk_voice_asr_pron_eval", *reference = NULL,
               *wav_path = NULL;
    long mode = -1;
    int verbose = 0;
    for (int i = 1; i < argc; ++i) {
        const int has_value = i + 1 < argc;
        if (strcmp(argv[i], "-v") == 0) {
            verbose = 1;
        } else if (strcmp(argv[i], "-c") == 0 && has_value) {
            config = argv[++i];
        } else if (strcmp(argv[i], "-g") == 0 && has_value) {
            category = argv[++i];
        } else if (strcmp(argv[i], "-r") == 0 && has_value) {
            reference = argv[++i];
        } else if (strcmp(argv[i], "-m") == 0 && has_value) {
            char* end = NULL;
            mode = strtol(argv[++i], &end, 10);
            if (*end != '\0' || end == argv[i] || mode < 0 || mode > 8) mode = -1;
        } else if (argv[i][0] != '-' && wav_path == NULL) {
            wav_path = argv[i];
        } else {
            usage();
            return 2;
        }
    }
    if (config == NULL || wav_path == NULL || mode < 0 || (reference == NULL && mode != 5)) {
        usage();
        return 2;
    }

    size_t wav_size = 0;
    unsigned char* wav = read_file(wav_path, &wav_size);
    if (wav == NULL) return 2;
    wav_info info;
    char why[256];
    const int wav_status = wav_read(wav, wav_size, &info, why, sizeof why);
    if (wav_status != WAV_OK) {
        fprintf(stderr, "%s: %s\n", wav_path, why);
        if (wav_status == WAV_WRONG_FORMAT) {
            fprintf(
                stderr,
                "needed: 16000 Hz, 1 channel, 16-bit PCM\n"
                "convert it with: sox '%s' -r 16000 -c 1 -b 16 -e signed-integer converted.wav\n",
                wav_path);
        }
        free(wav);
        return 2;
    }
    size_t ref_len = 0;
    char* ref = utf8_to_gbk(reference == NULL ? "" : reference, &ref_len);
    if (ref == NULL) {
        free(wav);
        return 2;
    }

    engine_output output;
    if (engine_output_start(&output, verbose) != 0) {
        free(ref);
        free(wav);
        return 2;
    }
    int status = 0;
    void* handle = NULL;
    const char* json = NULL;
    uint64_t json_len = 0;
    if (MINGW_YK_VOICE_ASR_PronEval_Init(config, category) != 0) {
        status = failed("MINGW_YK_VOICE_ASR_PronEval_Init");
    } else if (MINGW_YK_VOICE_ASR_PronEval_GetHandle(&handle) != 0) {
        status = failed("MINGW_YK_VOICE_ASR_PronEval_GetHandle");
    } else if (MINGW_YK_VOICE_ASR_PronEval_SetParam(handle, (YKASR_ParamID)mode, NULL) != 0) {
        status = failed("MINGW_YK_VOICE_ASR_PronEval_SetParam");
    } else if (MINGW_YK_VOICE_ASR_PronEval_BeginSession(handle) != 0) {
        status = failed("MINGW_YK_VOICE_ASR_PronEval_BeginSession");
    } else {
        if (mode != 5 && MINGW_YK_VOICE_ASR_PronEval_SetReferenceText(handle, ref, ref_len, &json,
                                                                      &json_len) != 0)
            status = failed("MINGW_YK_VOICE_ASR_PronEval_SetReferenceText");
        /* Audio copied to an aligned buffer: the engine takes 16-bit samples at even addresses. */
        static int16_t chunk[CHUNK_BYTES / 2];
        for (size_t at = 0; status == 0 && at < info.data_size; at += CHUNK_BYTES) {
            const size_t n = info.data_size - at < CHUNK_BYTES ? info.data_size - at : CHUNK_BYTES;
            memcpy(chunk, wav + info.data_offset + at, n);
            if (MINGW_YK_VOICE_ASR_PronEval_Process(handle, (const char*)chunk, n) != 0)
                status = failed("MINGW_YK_VOICE_ASR_PronEval_Process");
        }
        if (status == 0 && MINGW_YK_VOICE_ASR_PronEval_EndSession(handle) != 0)
            status = failed("MINGW_YK_VOICE_ASR_PronEval_EndSession");
        if (status == 0 && MINGW_YK_VOICE_ASR_PronEval_GetResult(handle, &json, &json_len) != 0)
            status = failed("MINGW_YK_VOICE_ASR_PronEval_GetResult");
    }
    /* The document belongs to the handle: keep a copy past its release. */
    char* result = NULL;
    if (status == 0) {
        result = malloc((size_t)json_len + 1);
        if (result != NULL) {
            if (json_len > 0) memcpy(result, json, (size_t)json_len);
            result[json_len] = '\0';
        }
    }
    if (handle != NULL) MINGW_YK_VOICE_ASR_PronEval_ReleaseHandle(&handle);
    MINGW_YK_VOICE_ASR_PronEval_UnInit();
    engine_output_finish(&output, status != 0);
    if (status != 0) {
        fprintf(stderr, "%s failed, ErrorCode %d\n", g_failed_call, g_failed_code);
    } else if (result == NULL) {
        fprintf(stderr, "no memory for the result (%" PRIu64 " bytes)\n", json_len);
        status = 1;
    } else {
        /* A document longer than the stream's buffer meets a write error inside printf,
         * after which fflush has nothing left to fail on: the error flag tells. */
        const int printed = printf("%s\n", result);
        if (printed < 0 || fflush(stdout) != 0 || ferror(stdout)) {
            fprintf(stderr, "cannot write the result on standard output\n");
            status = 1;
        }
    }
    free(result);
    free(ref);
    free(wav);
    return status;
}

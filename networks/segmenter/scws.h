#pragma once

// Dictionary word segmenter for Chinese text mixed with ASCII.
//
//   scws_t s = scws_new();
//   scws_set_charset(s, "gbk");
//   if (scws_set_dict(s, "dict.txt", DICT_OPEN_TEXT) != 0) { ...no dictionary... }
//   scws_set_ignore(s, 1);
//   scws_send_text(s, text, len);             // borrowed until the next send_text
//   while (scws_res_t r = scws_get_result(s)) {
//       for (scws_res_t w = r; w; w = w->next) use(text + w->off, w->len);
//       scws_free_result(r);
//   }
//   scws_free(s);
//
// Results are 0 / -1 or null; nothing is logged and no exception leaves these functions.
// One object is used by one thread at a time; forked objects share their dictionaries
// and rules read-only (atomic reference counts) and may run on different threads.
#include "networks/segmenter/pool.h"
#include "networks/segmenter/rule.h"
#include "networks/segmenter/xdict.h"

#define SCWS_CHARSET_DEFAULT "gbk"

#define SCWS_IGN_SYMBOL 0x01
#define SCWS_DEBUG 0x08
#define SCWS_DUALITY 0x10

#define SEG_SKIP_PUNCT 0x0001
#define SEG_TRACE 0x0008
#define SEG_PAIR_SINGLES 0x0010
#define SEG_SPLIT_SHORT 0x1000
#define SEG_SPLIT_PAIRS 0x2000
#define SEG_SPLIT_KEY_CHARS 0x4000
#define SEG_SPLIT_ALL_CHARS 0x8000
#define SEG_MULTI_MASK 0x000FF000

// Unit record flags (diagonal of the word matrix).
#define UNIT_DONE 0x02
#define UNIT_SHORT_NAME 0x08
#define UNIT_HEAD 0x10
#define UNIT_INNER 0x20
#define UNIT_ASCII 0x40

/// One output word: `len` bytes of the text at byte offset `off`.
struct scws_result {
    int off;
    float idf;
    int len;  // wide enough for any run (UTF-8 runs can pass 255 bytes)
    char attr[3];
    scws_result* next;
};
typedef scws_result* scws_res_t;

/// One word of the keyword statistics.
struct scws_topword {
    char* word;  // zero-terminated copy
    float weight;
    short times;
    char attr[3];
    scws_topword* next;
};
typedef scws_topword* scws_top_t;

struct scws_zchar {
    int start;  // byte range of one unit
    int end;
};

struct scws_st {
    xdict_t d;
    rule_t r;
    const unsigned char* mblen;  // byte length of a character by its first byte
    unsigned int mode;           // SEG_* bits
    const unsigned char* txt;    // borrowed
    int zis;                     // pair mode: pending single unit, -1 when none
    int len;
    int off;
    int wend;
    scws_res_t res0, res1;
    scws_word*** wmap;  // per run: n x n word records
    scws_zchar* zmap;   // per run: unit byte ranges
    pool_t p;           // per run: the records of wmap
};
typedef scws_st* scws_t;

scws_t scws_new();
scws_t scws_fork(scws_t p);
void scws_free(scws_t s);
int scws_add_dict(scws_t s, const char* fpath, int mode);
int scws_set_dict(scws_t s, const char* fpath, int mode);
void scws_set_charset(scws_t s, const char* cs);
void scws_set_rule(scws_t s, const char* fpath);
void scws_set_ignore(scws_t s, int yes);
void scws_set_multi(scws_t s, int mode);
void scws_set_debug(scws_t s, int yes);
void scws_set_duality(scws_t s, int yes);
void scws_send_text(scws_t s, const char* text, int len);
scws_res_t scws_get_result(scws_t s);
void scws_free_result(scws_res_t result);
scws_top_t scws_get_tops(scws_t s, int limit, const char* xattr);
scws_top_t scws_get_words(scws_t s, const char* xattr);
int scws_has_word(scws_t s, const char* xattr);
void scws_free_tops(scws_top_t tops);

/// The character length table of a charset name (case-insensitive): "utf8"/"utf-8"
/// give UTF-8; anything else (null too) gives GBK.
const unsigned char* charset_table_get(const char* cs);

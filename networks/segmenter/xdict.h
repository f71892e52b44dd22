#pragma once

// Dictionary chain of the segmenter: text dictionaries (parsed into an in-memory tree,
// cached as an XDB file in a private per-user directory) and XDB files. Links are
// reference counted (atomically) and read-only once opened, so forked segmenters may
// share them across threads.
//
// Cache: "<temp>/scws-<uid>/scws-%08x.xdb" (CRC-32 of the absolute text path), used only
// while the directory is a real directory of this user that no one else can write and
// the file is this user's, 0600. It is written to a temporary file and renamed into
// place, and carries the text's size, modification time and checksum (with the charset's
// character lengths) in its header: it serves only that very text parsed with that
// charset. Any other cache is rebuilt.
#include <atomic>

#define WORD_FULL 0x01
#define WORD_PREFIX 0x02
#define WORD_IN_PATH 0x04
#define WORD_ALLOCATED 0x80

#define DICT_OPEN_MEMORY 0x2
#define DICT_OPEN_TEXT 0x4
#define DICT_REPLACE 0x1000

#define SCWS_XDICT_XDB 1
#define SCWS_XDICT_MEM 2

/// The value of every dictionary key (12 bytes, little-endian in files).
struct scws_word {
    float tf;
    float idf;
    unsigned char flag;
    char attr[3];
};
static_assert(sizeof(scws_word) == 12, "the dictionary value format is 12 bytes");

struct scws_xdict {
    void* xdict;           // xdb_t or xtree_t
    int xmode;             // SCWS_XDICT_XDB or SCWS_XDICT_MEM
    std::atomic<int> ref;  // 1 when opened
    scws_xdict* next;      // older dictionaries
};
typedef scws_xdict* xdict_t;

/// Opens `fpath` (a text dictionary when `mode` has DICT_OPEN_TEXT, else an XDB file)
/// and puts it in front of `xd`; returns the new chain, or `xd` unchanged on failure.
/// `mblen` is the charset's 256-entry character length table (text dictionaries).
xdict_t xdict_add(xdict_t xd, const char* fpath, int mode, const unsigned char* mblen);
/// Opens an XDB file read-only; with DICT_OPEN_MEMORY it is copied into a tree. Null
/// when it is not a valid XDB file.
xdict_t xdict_open(const char* fpath, int mode);
/// Loads a text dictionary (through its cache when that is valid). Null when the text
/// cannot be read.
xdict_t _xdict_open_txt(const char* fpath, int mode, const unsigned char* mblen);
/// The record of a key, or null. A record with WORD_ALLOCATED belongs to the caller
/// (free()); any other belongs to the dictionary.
scws_word* xdict_query(xdict_t xd, const char* key, int len);
/// Adds a reference to every link; returns the chain.
xdict_t xdict_fork(xdict_t xd);
/// Drops a reference from every link; a link reaching 0 is freed.
void xdict_close(xdict_t xd);

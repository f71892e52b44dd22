#pragma once

// The text front end's entry: a word or sentence, Chinese or English, in GB, traditional
// GBK or Big5, into one pronunciation per word: ('C', "syl tone syl tone ") for Chinese
// words, ('E', "ph ph ") for English ones.
//
//   long long h = 0;
//   if (ttsInitialByLibPath("/path/g2p_data", &h)) {
//       std::vector<std::pair<char, std::string>> out;
//       ttsPrepare(h, "hello", 2, out);   // {('E', "hh ah l ow ")}
//       ttsClose(h);
//   }
//
// Every operation returns 1 for success and 0 for failure and prints its diagnostics on
// standard output ("\nError! ..."); no exception leaves them.
//
// Data: the five files of the data directory (word_data.dat, polyphoneRules.txt,
// EnText.dat, Conv1.dat, Conv2.dat) are loaded once per directory, under a lock, and
// shared read-only by every front end over that directory; the last front end to close
// releases them. The Chinese dictionary, segmenter and polyphone rules exist once per
// process, so while front ends over one directory are open, opening one over another
// directory fails. Threads: front ends may be opened and closed on several threads at
// once, and different handles may analyse in parallel; one handle is used by one thread
// at a time.
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "g2p/code_convert.h"
#include "g2p/hts_engine.h"
#include "g2p/utterance.h"

struct EnTextLib;
struct EnTextHandle;
struct TTEXTHANDLECHS;
struct TTEXTLIBCHS;
struct tts_shared_data;

constexpr int kTtsLanguages = 3;  // 0 Mandarin, 1 Cantonese, 2 English
constexpr int kTtsVoices = 4;
constexpr int kTtsDirectoryMax = 256;  // bytes of the directory field, NUL included

/// The resource record of one front end (zeroed when allocated).
struct TTSRESOURCE {
    TTEXTLIBCHS* chinese_lib[2];              // variety 0 made by TextLibInitialCHS, variety 1 never
    EnTextLib* english_lib;                   // shared, not owned
    uint32_t load_chinese[2];                 // TextLibInitial loads a missing library when set
    uint32_t load_english;
    THTSVOICELIB* voice_data[kTtsLanguages][kTtsVoices];  // never loaded
    uint32_t voice_enabled[kTtsLanguages][kTtsVoices];
    uint8_t voice_count[8];                   // 3 used
    const unsigned char* big5_table;          // Conv1.dat, shared
    const unsigned char* gbk_table;           // Conv2.dat, shared
    char voice_file[kTtsLanguages][kTtsVoices][64];
    char voice_description[kTtsLanguages][kTtsVoices][64];
    char directory[kTtsDirectoryMax];
    uint32_t language_available[kTtsLanguages];
    int32_t selected_voice[kTtsLanguages];    // -1: no voice for that language
    uint32_t language_mode;                   // 0-4, see ttsSetLangMode
    float factor_a, factor_b;
    tts_shared_data* shared;                  // this resource's reference to the shared data
};

/// One front-end handle (zeroed when allocated).
struct TTSHANDLE {
    TTSRESOURCE* resource;
    TTEXTHANDLECHS* chinese[2];  // by variety
    EnTextHandle* english;
    THTSENGINE* engines[kTtsLanguages];
    uint8_t state;               // 3 while ttsPrepare runs, else 2
    uint8_t stop_request;        // ends the sentence loop when set
    uint8_t one_sentence;        // ttsPrepare ends after the first sentence with output
    float factor_a, factor_b;
    int32_t selected_voice[kTtsLanguages];
    uint32_t language_available[kTtsLanguages];
    uint32_t language_mode;
    uint32_t detect_language;    // 1: the next ttsPrepare detects the dominant language
    TUTTERANCE* current;         // the sentence being analysed
};

using tts_pairs = std::vector<std::pair<char, std::string>>;

/// Opens a front end over `directory`. A null directory returns 0 and leaves *handle
/// alone; otherwise *handle is 0 until it succeeds. A directory of 256 bytes or more is
/// refused ("Error! Library path is too long!").
int ttsInitialByLibPath(const char* directory, long long* handle);
/// Appends one pair per word of `text` to `out`. Encodings: 1 GB, 2 traditional GBK, 3
/// Big5, any other: each sentence is tried in all three and the one with the fewest
/// words wins. 1 when the text was processed (possibly to nothing), 0 on failure (the
/// pairs appended before the failure stay).
int ttsPrepare(long long handle, const char* text, int encoding, tts_pairs& out);
/// Analyses the next sentence of `text` into `utt`; the position where the following
/// sentence begins, or null on failure.
const char* TextAnalysis(long long handle, const char* text, TUTTERANCE* utt);

int TextLibInitial(long long resource);
int TextInitial(long long handle);
int HtsInitial(long long handle);
long long ttsHandleAlloc(long long resource);
int ClearTextInfo(long long handle, TUTTERANCE* utt);

int TextLibFree(long long resource);
int ttsCloseResource(long long resource);
int TextFree(long long handle);
int ttsHandleFree(long long handle);
/// Closes a front end opened by ttsInitialByLibPath: its resource, then the handle.
int ttsClose(long long handle);
int HtsFree(long long handle);
int HtsLibFree(long long resource);
int ttsSetLangMode(long long handle, int mode);

int TextLibInitialCHS(const char* path, long long resource);
int TextLibFreeCHS(long long resource);
/// A library record's first field (its lexicon), or 0.
long long GetLexiconHandle(const TTEXTLIBCHS* lib);

/// The syllable-to-phone table: 460 records of 33 bytes.
struct TSYL2PHO {
    uint8_t records[460][33];
};
/// Reads the table at `offset` of `file`; null for a null file or a short read.
TSYL2PHO* Syl2PhoInitial(FILE* file, long offset);
void Syl2PhoFree(TSYL2PHO* table);

/// The filter of ttsPrepare: printable ASCII and the two-byte units it keeps, a
/// full-width comma after more than 24 two-byte characters since the last sentence mark
/// made a full stop, lower-case Greek letters spelled as their names and a blank. Units
/// are read as GBK, or as Big5 for encoding 3 (its own marks, comma and Greek letters).
/// False when the result reaches the text's length + 99 bytes.
bool tts_filter_text(const char* text, int encoding, std::string& out);
/// Appends one pair per word of `utt`: ('C', "syl tone ...") when every syllable has a
/// code, else ('E', "ph ph ..."); a word without syllables gives ('C', ""), and a code of
/// 4600 or more names no syllable and is left out. 0 after "GenLabel fail: pSyl NULL: %d"
/// when a word's syllables end before its count (the pairs of earlier words stay).
int GenLabel(const TUTTERANCE* utt, tts_pairs& out);

/// How many times shared data has been loaded from a directory in this process.
int tts_shared_data_load_count();

#pragma once

// The utterance record of the text front end: one analysed sentence as six linked lists
// of elements (phones, syllables, words, phrases, phrase groups, sentences) joined into a
// tree by parent and child links. All memory comes from mem_alloc and goes back through
// FreeUtterance.
#include <cstddef>
#include <cstdint>

enum : uint8_t {
    kElementPhone = 1,
    kElementSyllable = 2,
    kElementWord = 3,
    kElementPhrase = 4,
    kElementPhraseGroup = 5,
    kElementSentence = 6,
};

/// Common head of every element; the NUL-terminated text runs from `text` to the end of
/// the element's allocation.
struct TELEMENT {
    uint8_t kind;
    uint16_t size;   // bytes, where the creating stage records it, else 0
    uint16_t index;  // position in its list, from 0
    TELEMENT* parent;
    TELEMENT* prev;
    TELEMENT* next;
    TELEMENT* first_child;
    uint16_t child_count;
    void* attributes;  // the kind's attribute record, owned
    char text[1];
};

/// Break record of a phone (88 bytes): the break level after it (2 phrase break, 0 none).
struct TBREAKINFO {
    uint16_t level;
    uint8_t unused[86];
};

struct TPHONEATTR {         // 40 bytes
    TBREAKINFO* brk;        // owned
    float weight;           // 1.0, read by nothing
    uint8_t unused[12];
    char name[16];          // copy of the phone's name
};

struct TSYLLABLEATTR {      // 120 bytes
    int8_t boundary;        // boundary code after the syllable
    int8_t emphasis;
    char pinyin[8];
    uint16_t code;          // syllable code, 0 for English syllables
    int8_t pitch_level;
    int8_t duration_level;
    int16_t pitch_value;
    int16_t duration_value;
    int8_t energy_level;
    uint8_t silence_ratio;
    int32_t energy_value;
    int16_t silence;
    uint8_t parenthesis;
    uint8_t repeat;
    uint8_t first_punctuation;
    uint8_t unused1[19];
    void* owned;            // released with the record
    char letter;            // the English letter a spelled syllable stands for
    uint8_t unused2[7];
    uint8_t stress;         // English syllable: 1 stressed, 0 unstressed
    uint8_t unused3[55];
};

struct TWORDATTR {          // 24 bytes
    char pos[24];           // part-of-speech name
};

struct TPHRASEATTR {        // 76 bytes, nothing fills them
    uint8_t unused[76];
};

struct TSENTENCEATTR {      // 8 bytes
    uint32_t unused;
    uint32_t language;      // 0 Chinese variety 0, 1 Chinese variety 1, 2 English
};

static_assert(sizeof(TBREAKINFO) == 88);
static_assert(sizeof(TPHONEATTR) == 40 && offsetof(TPHONEATTR, weight) == 8 && offsetof(TPHONEATTR, name) == 24);
static_assert(sizeof(TSYLLABLEATTR) == 120 && offsetof(TSYLLABLEATTR, pinyin) == 2 &&
              offsetof(TSYLLABLEATTR, code) == 10 && offsetof(TSYLLABLEATTR, owned) == 48 &&
              offsetof(TSYLLABLEATTR, letter) == 56 && offsetof(TSYLLABLEATTR, stress) == 64);
static_assert(sizeof(TWORDATTR) == 24 && sizeof(TPHRASEATTR) == 76 && sizeof(TSENTENCEATTR) == 8 &&
              offsetof(TSENTENCEATTR, language) == 4);

struct TUTTERANCE {         // 128 bytes, zeroed at creation
    uint16_t size;          // 128
    TELEMENT* sentences;
    uint8_t sentence_count;
    TELEMENT* phrase_groups;
    uint8_t phrase_group_count;
    TELEMENT* phrases;
    uint8_t phrase_count;
    TELEMENT* words;
    uint8_t word_count;
    TELEMENT* syllables;
    uint16_t syllable_count;
    TELEMENT* phones;
    uint16_t phone_count;
    void* buffer_a;         // owned, released with the record
    void* buffer_b;         // owned, released with the record
    char text[8];
};
static_assert(sizeof(TUTTERANCE) == 128);

/// A zeroed utterance of size 128, or null after a message. `text` is not used.
TUTTERANCE* AllocUtterance(const char* text);
/// Frees every element of the six lists with its attribute record (a phone's break
/// record, a syllable's owned pointer), then buffers A and B and the record. A null
/// utterance only prints a message.
void FreeUtterance(TUTTERANCE* utt);
/// Appends `element` to the list of its kind and counts it; links and index are set
/// here, parent and child links by the caller. A kind outside 1-6 only gets index 0 and
/// null links. Null arguments print a message.
void AddElementToUtterance(TUTTERANCE* utt, TELEMENT* element);
/// A zeroed element of `kind` with room for a text of `text_capacity` bytes and a zeroed
/// attribute record of the kind's size (a phone also gets its break record and the
/// weight 1.0); null when memory runs out or the kind is unknown.
TELEMENT* NewElement(uint8_t kind, size_t text_capacity);

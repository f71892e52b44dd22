#pragma once

// The Chinese text handle: the settings of one Chinese analysis and, for the sentence
// being analysed, one record per two-byte character with what the inline tags said
// about it; and the reader of those inline tags ("<py=zhong4>重</py>" and the like).
// All text is GBK.
#include <cstdint>
#include <string>

constexpr int kTagNameMax = 49;          // bytes of a tag name
constexpr int kPunctuationSlots = 50;    // punctuation codes kept per character
constexpr int kTagValueSlots = 768;      // slots of a split tag value per sentence
constexpr int kTagValueSlotSize = 16;    // 15 bytes and a NUL

/// What the tags said about one two-byte character of the sentence.
struct TCHARINFOCHS {
    uint8_t tagged;                          // 1: a "py" or "letter" tag gave the reading
    char pinyin[8];                          // that reading, toneless syllable and tone digit
    uint16_t code;                           // its syllable code
    char pos[24];                            // the whole value of a surrounding "pos" tag
    uint8_t following_punc[kPunctuationSlots];
    uint8_t following_punc_count;
};

/// One Chinese analysis of a front-end handle. Created zero-filled by TextInitialCHS.
struct TTEXTHANDLECHS {
    void* library;                 // the Chinese text library record, not owned
    uint8_t return_is_end;         // a line break ends the sentence
    uint8_t read_punctuation;      // punctuation is also spelled out by name
    uint16_t char_count;           // two-byte characters of the current sentence
    TCHARINFOCHS* chars;           // char_count records, owned
    uint16_t word_prop_count;
    void* word_props;              // filled only by the lexicon segmentation, owned
    uint8_t intonation;            // 0 none, 1 question, 2 plaint
    uint8_t emotion;               // 0 none, 1 happy, 2 sad, 3 angry, 4 surprise
    uint8_t leading_punc[kPunctuationSlots];
    uint8_t leading_punc_count;
    uint8_t variety;               // 0 Mandarin, 1 Cantonese
    int32_t text_kind;             // 1 English, 2 Chinese or mixed, 0 not set
};

/// A new handle over `library` for `variety`; null when memory runs out.
TTEXTHANDLECHS* TextInitialCHS(void* library, uint8_t variety);
/// Releases the handle with its per-sentence records; returns 1.
int TextFreeCHS(TTEXTHANDLECHS* handle);
/// Releases the character records and the word properties and zeroes every per-sentence
/// field; library, flags, variety and text kind stay. 1, or 0 for a null handle.
int ClearTextInfoCHS(TTEXTHANDLECHS* handle);

void SetReturnIsEndCHS(TTEXTHANDLECHS* handle, uint8_t value);
uint8_t GetReturnIsEndCHS(const TTEXTHANDLECHS* handle);
void SetReadPuncCHS(TTEXTHANDLECHS* handle, uint8_t value);
uint8_t GetReadPuncCHS(const TTEXTHANDLECHS* handle);

/// Punctuation code of a "punc" tag value (1 "dun" .. 15 "pozhe"), 0 for another name.
uint8_t PuncCodeOfName(const char* name);

/// Reads the tag at `text` (which must start with "<"): its name, its value (every "="
/// after the first dropped) and, for a paired or "letter" tag, its content. The three
/// strings are emptied first. Returns the position just after the whole tag, or null
/// when the text there is not a known, complete tag (the strings are then empty).
const char* ParseTag(const char* text, std::string& name, std::string& value, std::string& content);

/// Finds the next occurrence of a byte string in one NUL-terminated text that does not
/// change, remembering what it has read: looking ahead from many positions of a long
/// text then reads each stretch of it about once instead of once per position.
class NextOccurrence {
public:
    explicit NextOccurrence(const char* needle);
    /// The first occurrence that starts at or after `from`, or null.
    const char* find(const char* from);

private:
    std::string needle_;
    const char* checked_ = nullptr;  // no occurrence starts in [checked_, found_)
    const char* found_ = nullptr;    // first occurrence from checked_ on; null: none
};

/// The closing marks ParseTag looks for, remembered for one text.
struct TagScan {
    NextOccurrence greater{">"};
    NextOccurrence less{"<"};
    NextOccurrence letter_end{"</letter>"};
};

/// ParseTag for tags at many positions of one text; `scan` belongs to that text.
const char* ParseTag(const char* text, std::string& name, std::string& value, std::string& content, TagScan& scan);

/// Copies `value` into consecutive slots of 16 bytes, cutting it at every "/"; a part
/// longer than 15 bytes is cut to 15, and parts beyond `slot_count` slots are dropped.
/// Returns the number of slots written less one: the number of "/" for a value that
/// fits (an empty value gives one empty slot and 0); -1 when there is no slot.
int SplitValue(const char* value, char (*slots)[kTagValueSlotSize], int slot_count);

/*
 * Creates, resets and frees the record behind one Chinese analysis, and reads the inline tags
 * written into its text. A single private template does the tag reading and asks a callback for
 * each closing mark. The two public ParseTag forms differ just in that callback: plain C string
 * search, or positions remembered in a TagScan. The per-sentence buffers are released through
 * ClearTextInfoCHS, whether between sentences or as the first step of freeing the handle.
 */
#include "g2p/chinese/text_handle_chs.h"

#include <cstring>

#include "g2p/text_tools.h"

TTEXTHANDLECHS* TextInitialCHS(void* library, uint8_t variety) {
    auto* handle = static_cast<TTEXTHANDLECHS*>(mem_alloc(sizeof(TTEXTHANDLECHS)));
    if (handle == nullptr) return nullptr;
    // Null buffer pointers and zero counts let ClearTextInfoCHS run on a fresh handle without
    // freeing anything.
    std::memset(handle, 0, sizeof *handle);
    handle->library = library;
    handle->return_is_end = 1;
    handle->variety = variety;
    return handle;
}

int TextFreeCHS(TTEXTHANDLECHS* handle) {
    if (handle != nullptr) {
        // The character and word buffers are reachable just through the handle, so they go before
        // the handle itself.
        ClearTextInfoCHS(handle);
        mem_free(handle);
    }
    return 1;
}

int ClearTextInfoCHS(TTEXTHANDLECHS* handle) {
    if (handle == nullptr) return 0;
    if (handle->chars != nullptr) mem_free(handle->chars);
    if (handle->word_props != nullptr) mem_free(handle->word_props);
    handle->char_count = 0;
    // Nulling the pointer together with its count keeps a second clear from freeing the same block
    // again.
    handle->chars = nullptr;
    handle->word_prop_count = 0;
    handle->word_props = nullptr;
    handle->intonation = 0;
    handle->emotion = 0;
    std::memset(handle->leading_punc, 0, sizeof handle->leading_punc);
    handle->leading_punc_count = 0;
    return 1;
}

void SetReturnIsEndCHS(TTEXTHANDLECHS* handle, uint8_t value) {
    if (handle != nullptr) handle->return_is_end = value;
}
uint8_t GetReturnIsEndCHS(const TTEXTHANDLECHS* handle) { return handle != nullptr ? handle->return_is_end : 0; }
void SetReadPuncCHS(TTEXTHANDLECHS* handle, uint8_t value) {
    if (handle != nullptr) handle->read_punctuation = value;
}
uint8_t GetReadPuncCHS(const TTEXTHANDLECHS* handle) { return handle != nullptr ? handle->read_punctuation : 0; }

// The code is the table position plus one, so reordering kNames changes the codes: "ju" at index 3
// gives 4. The match is exact and case-sensitive.
uint8_t PuncCodeOfName(const char* name) {
    static const char* const kNames[] = {"dun",    "dou",    "fen",    "ju",     "wen",
                                         "tan",    "mao",    "zuoshu", "youshu", "zuoyin",
                                         "youyin", "zuokuo", "youkuo", "shenglue", "pozhe"};
    if (name == nullptr) return 0;
    for (uint8_t i = 0; i < sizeof kNames / sizeof kNames[0]; ++i) {
        if (std::strcmp(name, kNames[i]) == 0) return static_cast<uint8_t>(i + 1);
    }
    return 0;
}

namespace {

// Decides where a tag ends: a single tag at its own ">", a letter tag at the literal "</letter>",
// a paired tag at the ">" of whatever tag follows its content.
enum class tag_kind { none, single, letter, paired };

tag_kind kind_of(const std::string& name) {
    static const char* const kSingle[] = {"sil", "silratio", "punc"};
    static const char* const kPaired[] = {"py",       "token",     "num",       "word",     "pos",
                                          "nobreak",  "emphlvl",   "pitchlvl",  "pitchval", "energylvl",
                                          "energyval", "durlvl",   "durval",    "intonation", "emotion",
                                          "repeat",   "parenthesis"};
    for (const char* n : kSingle) {
        if (name == n) return tag_kind::single;
    }
    if (name == "letter") return tag_kind::letter;
    for (const char* n : kPaired) {
        if (name == n) return tag_kind::paired;
    }
    return tag_kind::none;
}

}  // namespace

namespace {

enum class close_mark { greater, less, letter_end };

// `find(from, mark)` gives the first `mark` at or after `from`, or null.
template <typename Find>
const char* parse_tag(const char* text, std::string& name, std::string& value, std::string& content, Find&& find) {
    name.clear();
    value.clear();
    content.clear();
    if (text == nullptr || *text != '<') return nullptr;
    const char* p = text + 1;
    while (*p != '\0' && *p != '=' && *p != '>') {
        // Stops a long run without "=" or ">" early. A name of exactly 50 bytes leaves the loop
        // normally and is turned down by the size test below.
        if (name.size() > static_cast<size_t>(kTagNameMax)) return nullptr;
        name.push_back(*p++);
    }
    if (*p == '\0' || name.empty() || name.size() > static_cast<size_t>(kTagNameMax)) return nullptr;
    const tag_kind kind = kind_of(name);
    // A stray closing tag such as "</py>" fails here too, because its name is read as "/py".
    if (kind == tag_kind::none) return nullptr;
    // The ">" of the opening part; a value runs up to it.
    const char* opening_end = *p == '=' ? find(p + 1, close_mark::greater) : p;
    if (opening_end == nullptr) return nullptr;
    const char* after = opening_end + 1;
    const char* content_end = nullptr;
    const char* end = after;
    switch (kind) {
        case tag_kind::single:
            break;
        case tag_kind::letter:
            // Letter content may itself hold "<", so the full closing text is searched for, not
            // the next "<".
            content_end = find(after, close_mark::letter_end);
            if (content_end == nullptr) return nullptr;
            end = content_end + std::strlen("</letter>");
            break;
        default: {
            // Content ends at the next "<", so paired tags do not nest. Searching bytes cannot hit
            // half a character: GBK trail bytes start at 0x40, above "<", "=" and ">".
            content_end = find(after, close_mark::less);
            if (content_end == nullptr) return nullptr;
            // The closing tag is whatever runs to the next ">", so "<py>" closes "<py=...>" too.
            const char* close = find(content_end, close_mark::greater);
            if (close == nullptr) return nullptr;
            end = close + 1;
            break;
        }
    }
    // Every "=" after the first is dropped from the value.
    for (const char* v = p + 1; v < opening_end; ++v) {
        if (*v != '=') value.push_back(*v);
    }
    // Single tags leave content_end null and the content empty. "<py=zhong4>重</py>" gives name
    // "py", value "zhong4" and content "重"; for "<py>" the value loop above does not run, since p
    // is already at opening_end.
    if (content_end != nullptr) content.assign(after, content_end);
    return end;
}

// parse_tag may fail after it has filled the name, so the strings are emptied here to keep
// half-read results from the caller.
template <typename Find>
const char* parse_tag_or_clear(const char* text, std::string& name, std::string& value, std::string& content,
                               Find&& find) {
    const char* end = parse_tag(text, name, value, content, find);
    if (end == nullptr) {
        name.clear();
        value.clear();
        content.clear();
    }
    return end;
}

}  // namespace

const char* ParseTag(const char* text, std::string& name, std::string& value, std::string& content) {
    return parse_tag_or_clear(text, name, value, content, [](const char* from, close_mark mark) -> const char* {
        switch (mark) {
            case close_mark::greater: return std::strchr(from, '>');
            case close_mark::less: return std::strchr(from, '<');
            default: return std::strstr(from, "</letter>");
        }
    });
}

// The scan is captured by reference, so marks found for one tag serve the next. It stores raw
// pointers into the text, which must therefore stay in place and unchanged between calls.
const char* ParseTag(const char* text, std::string& name, std::string& value, std::string& content, TagScan& scan) {
    return parse_tag_or_clear(text, name, value, content, [&scan](const char* from, close_mark mark) {
        switch (mark) {
            case close_mark::greater: return scan.greater.find(from);
            case close_mark::less: return scan.less.find(from);
            default: return scan.letter_end.find(from);
        }
    });
}

// A null needle becomes an empty one, which find answers with null.
NextOccurrence::NextOccurrence(const char* needle) : needle_(needle != nullptr ? needle : "") {}

const char* NextOccurrence::find(const char* from) {
    if (from == nullptr || needle_.empty()) return nullptr;
    // The stored answer still holds anywhere between checked_ and found_. If a query from offset
    // 10 found a mark at 40, one from 25 returns 40 without reading, while one from 41 searches
    // afresh. A null found_ means nothing lies ahead at all.
    if (checked_ != nullptr && from >= checked_ && (found_ == nullptr || from <= found_)) return found_;
    if (checked_ != nullptr && from < checked_) {
        // Only the stretch before what was read already is new.
        for (const char* p = from; p < checked_; ++p) {
            // The comparison may run past checked_, so an occurrence that straddles it is still
            // found. If none starts in this stretch, the old found_ remains the right answer.
            if (std::strncmp(p, needle_.c_str(), needle_.size()) == 0) {
                found_ = p;
                break;
            }
        }
        checked_ = from;
        return found_;
    }
    checked_ = from;
    found_ = needle_.size() == 1 ? std::strchr(from, needle_[0]) : std::strstr(from, needle_.c_str());
    return found_;
}

int SplitValue(const char* value, char (*slots)[kTagValueSlotSize], int slot_count) {
    if (slots == nullptr || slot_count <= 0) return -1;
    if (value == nullptr) value = "";
    int slot = 0;
    size_t used = 0;
    // Each slot is zeroed before use and takes at most 15 bytes, so it always ends in a NUL.
    std::memset(slots[0], 0, kTagValueSlotSize);
    for (const char* p = value; *p != '\0'; ++p) {
        if (*p == '/') {
            // With two slots, "a/b/c" fills "a" and "b", drops the rest and returns 1. "a//b" with
            // room enough gives "a", an empty slot and "b", and returns 2.
            if (slot + 1 >= slot_count) break;
            ++slot;
            used = 0;
            std::memset(slots[slot], 0, kTagValueSlotSize);
        } else if (used + 1 < static_cast<size_t>(kTagValueSlotSize)) {
            slots[slot][used++] = *p;
        }
    }
    return slot;
}

/*
 * Turns one sentence of tagged GBK text into an utterance and renders finished utterances as text.
 * The text is normalised and tokenised, TextToUtterance filters the result and allocates one
 * record per character, and utterance_builder walks it, adding a syllable per character and
 * applying tags to syllables, records or the handle. The full analysis then segments into words,
 * picks readings, applies tone sandhi and corrects the pinyin, in that order. A syllable's index
 * ties it to its record in the handle, so both must come from the same call.
 */
#include "g2p/chinese/text_analysis_chs.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "g2p/chinese/polyphone_rules.h"
#include "g2p/chinese/text_normalize.h"
#include "g2p/chinese/text_segment.h"
#include "g2p/chinese/text_tokenize.h"
#include "g2p/chinese/tone_sandhi.h"
#include "g2p/g2p_message.h"
#include "g2p/pinyin.h"
#include "g2p/text_tools.h"

namespace {

// Serves TextAnalysis_SylCountCHS both as the limit on the input, which must be shorter than this,
// and as the capacity of its working buffers.
constexpr size_t kShortBufferSize = 256;
constexpr size_t kStarWrapMax = 16;        // "*" sentences this short are said without breaks
constexpr uint16_t kSyllableElementSize = 66;
constexpr size_t kSyllableTextSize = 10;
constexpr size_t kTagPinyinMax = 7;        // bytes of a reading a tag may give

using slot_array = std::vector<std::array<char, kTagValueSlotSize>>;

TSYLLABLEATTR* attr_of(TELEMENT* syl) { return static_cast<TSYLLABLEATTR*>(syl->attributes); }

// strchr also finds the terminating NUL of its list, so a zero byte would count as kept; the loop
// in TextToUtterance ends before it could pass one.
bool kept_ascii(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::strchr(" #&/<=>|", c) != nullptr;
}
bool separator(char c) { return c == ' ' || c == '&' || c == '|' || c == '#'; }

// The default stands for "&", since both callers pass separators and nothing else.
int8_t boundary_of_separator(char c) {
    switch (c) {
        case '#': return 3;
        case '|': return 7;
        case ' ': return 6;
        default: return 5;
    }
}

// The same name can mean different levels: "strong" is 2 for emphlvl but 1 for energylvl, hence
// the search by tag and name together. When nothing matches, `level` is left as it was, and
// handle_tag relies on that by ignoring the result.
bool level_of(const char* tag, const char* text, int8_t& level) {
    struct entry {
        const char* tag;
        const char* name;
        int8_t level;
    };
    static const entry kLevels[] = {
        {"emphlvl", "reduced", -1}, {"emphlvl", "none", 0},     {"emphlvl", "moderate", 1}, {"emphlvl", "strong", 2},
        {"pitchlvl", "low", -1},    {"pitchlvl", "medium", 0},  {"pitchlvl", "high", 1},    {"durlvl", "short", -1},
        {"durlvl", "medium", 0},    {"durlvl", "long", 1},      {"energylvl", "weak", -1},  {"energylvl", "medium", 0},
        {"energylvl", "strong", 1},
    };
    for (const entry& e : kLevels) {
        if (std::strcmp(e.tag, tag) == 0 && std::strcmp(e.name, text) == 0) {
            level = e.level;
            return true;
        }
    }
    return false;
}

// Walks one sentence; `current` is the last syllable made.
class utterance_builder {
public:
    // Keeps the pointers without copying, so the utterance, the handle and the letters must
    // outlive the builder.
    utterance_builder(TUTTERANCE* utt, TTEXTHANDLECHS* handle, const char* letters)
        : m_utt(utt), m_handle(handle), m_letters(letters), m_slots(kTagValueSlots) {}

    bool failed() const { return m_failed; }

    // Whole two-byte characters are taken before separators are looked for, because the second
    // byte of a GBK character can have the value of "|". A tag is handed over with its content and
    // then skipped, so the content is not walked a second time here.
    void walk(const std::string& text) {
        const char* p = text.c_str();
        while (*p != '\0' && !m_failed) {
            const unsigned char c = static_cast<unsigned char>(*p);
            if (c == '<') {
                std::string name, value, content;
                const char* end = ParseTag(p, name, value, content);
                if (end == nullptr) {
                    // Skips just the "<" that opens no complete tag; what follows it is read as
                    // ordinary text.
                    ++p;
                    continue;
                }
                handle_tag(name, value, content);
                p = end;
            } else if (c >= 0x80 && p[1] != '\0') {
                new_syllable(p);
                p += 2;
            } else if (separator(*p)) {
                // A run of separators sets one boundary, that of its strongest member in the order
                // "#", "|", blank, "&". For " |&" the blank replaces the initial "&", the "|"
                // replaces the blank and the last "&" changes nothing, so the boundary is 7. A run
                // before the first syllable has nothing to attach to and is dropped.
                char strongest = '&';
                for (; separator(*p); ++p) {
                    if (*p == '#' || (*p == '|' && strongest != '#') || (*p == ' ' && strongest == '&')) strongest = *p;
                }
                if (m_current != nullptr) attr_of(m_current)->boundary = boundary_of_separator(strongest);
            } else {
                ++p;
            }
        }
    }

    void finish() {
        // The last syllable closes the sentence, whatever boundary a separator or tag gave it
        // before; this must therefore come after the walk.
        if (m_current != nullptr) attr_of(m_current)->boundary = 4;
    }

private:
    // Null when the handle has no record for the syllable; the callers test for it before writing.
    TCHARINFOCHS* record_of(const TELEMENT* syl) {
        return syl->index < m_handle->char_count ? &m_handle->chars[syl->index] : nullptr;
    }

    // `p` must point at two readable bytes. The new syllable becomes m_current, the target of
    // later separators, silences and punctuation. A failed allocation sets m_failed, which stops
    // the loops of the builder and makes TextToUtterance return 0, while syllables added earlier
    // stay in the utterance.
    TELEMENT* new_syllable(const char* p) {
        TELEMENT* syl = NewElement(kElementSyllable, kSyllableTextSize);
        if (syl == nullptr) {
            g2p_print("\nError! Memory allocation for syllable element is failed!");
            m_failed = true;
            return nullptr;
        }
        syl->size = kSyllableElementSize;
        syl->text[0] = p[0];
        syl->text[1] = p[1];
        syl->text[2] = '\0';
        AddElementToUtterance(m_utt, syl);
        m_current = syl;
        return syl;
    }

    int split(const std::string& value) {
        // The slots are reused from tag to tag. Clearing them keeps a tag with fewer values than
        // characters from picking up values of the tag before.
        for (auto& slot : m_slots) slot.fill('\0');
        // Inside the class this member hides the split() declared in polyphone_rules.h. The cast
        // views the vector's contiguous arrays as the plain two-dimensional array SplitValue
        // takes.
        return SplitValue(value.c_str(), reinterpret_cast<char(*)[kTagValueSlotSize]>(m_slots.data()),
                          static_cast<int>(m_slots.size()));
    }

    // An index past the last slot gives an empty text, which sets no reading and no level and
    // which atoi turns into 0.
    const char* slot(size_t k) const { return k < m_slots.size() ? m_slots[k].data() : ""; }

    // A tag reading of 1 to 7 bytes fixes the character's reading; others are ignored.
    void give_reading(const TELEMENT* syl, const char* pinyin) {
        TCHARINFOCHS* rec = record_of(syl);
        const size_t n = std::strlen(pinyin);
        if (rec == nullptr || n == 0 || n > kTagPinyinMax) return;
        // The reading goes into the record, not into the syllable's attributes. The mark makes
        // processYiAndBu and PolyphoneProcess pass over the character when they choose readings.
        rec->tagged = 1;
        std::memset(rec->pinyin, 0, sizeof rec->pinyin);
        std::memcpy(rec->pinyin, pinyin, n);
        rec->code = static_cast<uint16_t>(GetiCode(pinyin, m_handle->variety));
    }

    // Inside a tag, ASCII other than separators is dropped. Each separator overwrites the boundary
    // set before it, so the last of a run counts, not the strongest as in walk().
    void content_ascii(char c) {
        if (m_current == nullptr || !separator(c)) return;
        attr_of(m_current)->boundary = boundary_of_separator(c);
    }

    void add_punctuation(uint8_t code) {
        // Marks before the first syllable have no record to go to and are kept in the handle. Here
        // as below, marks beyond kPunctuationSlots are dropped.
        if (m_current == nullptr) {
            if (m_handle->leading_punc_count < kPunctuationSlots)
                m_handle->leading_punc[m_handle->leading_punc_count++] = code;
            return;
        }
        TCHARINFOCHS* rec = record_of(m_current);
        if (rec == nullptr) return;
        if (rec->following_punc_count < kPunctuationSlots) rec->following_punc[rec->following_punc_count++] = code;
        TSYLLABLEATTR* attr = attr_of(m_current);
        // Copies the first mark of the record into the attributes, where processYiAndBu looks to
        // see whether punctuation follows 一 or 不; later marks do not replace it.
        if (attr->first_punctuation == 0) attr->first_punctuation = rec->following_punc[0];
    }

    // The content must begin with an inner tag: its value holds one reading per character and its
    // content holds the characters that spell the letters. Whatever follows that inner tag is not
    // read. m_letter_at lives in the builder, so the next letter tag goes on with the next letter.
    void letter_tag(const std::string& content) {
        std::string name, value, inner;
        if (content.empty() || content[0] != '<' || ParseTag(content.c_str(), name, value, inner) == nullptr) return;
        split(value);
        int in_letter = 0;
        size_t k = 0;
        for (const char* p = inner.c_str(); *p != '\0' && !m_failed;) {
            if (static_cast<unsigned char>(*p) >= 0x80 && p[1] != '\0') {
                TELEMENT* syl = new_syllable(p);
                p += 2;
                if (syl == nullptr) return;
                give_reading(syl, slot(k++));
                const char letter = m_letter_at < std::strlen(m_letters) ? m_letters[m_letter_at] : '\0';
                attr_of(syl)->letter = letter;
                // Several syllables can spell one letter. If GetLetterSylCnt gives 3, in_letter
                // runs 1, 2, 3, all three syllables carry the letter, and the next syllable starts
                // the following one. The position stops at the end of m_letters, from where
                // syllables get a zero letter.
                if (++in_letter >= GetLetterSylCnt(letter)) {
                    if (m_letters[m_letter_at] != '\0') ++m_letter_at;
                    in_letter = 0;
                }
            } else {
                content_ascii(*p++);
            }
        }
    }

    // Silence, punctuation and letter tags are finished by the early returns. The others fall
    // through to the loop at the end, which makes a syllable of each character in the content; a
    // name matched by no branch still yields its characters, without extra attributes.
    void handle_tag(const std::string& name, const std::string& value, const std::string& content) {
        if (name == "sil" || name == "silratio") {
            // Silence belongs to the syllable before the tag, so at the start of a sentence it is
            // dropped.
            if (m_current == nullptr) return;
            const int v = std::atoi(value.c_str());
            if (name == "sil") attr_of(m_current)->silence = static_cast<int16_t>(v);
            else attr_of(m_current)->silence_ratio = static_cast<uint8_t>(v);
            return;
        }
        if (name == "punc") {
            add_punctuation(PuncCodeOfName(value.c_str()));
            return;
        }
        if (name == "letter") {
            letter_tag(content);
            return;
        }
        // Intonation and emotion hold for the sentence and go into the handle; an unknown value
        // changes nothing. There is no return here because the content still has to become
        // syllables.
        if (name == "intonation") {
            if (value == "question") m_handle->intonation = 1;
            else if (value == "plaint") m_handle->intonation = 2;
        } else if (name == "emotion") {
            static const char* const kEmotions[] = {"happy", "sad", "angry", "surprise"};
            for (uint8_t i = 0; i < 4; ++i)
                if (value == kEmotions[i]) m_handle->emotion = static_cast<uint8_t>(i + 1);
        }
        const bool slotted = name == "py" || name == "emphlvl" || name == "pitchlvl" || name == "pitchval" ||
                             name == "durlvl" || name == "durval" || name == "energylvl" || name == "energyval";
        // These tags carry a list of values; value k goes to character k of the content.
        if (slotted) split(value);
        const bool wordish = name == "word" || name == "pos";
        // Characters of the content, to know which one is last.
        std::vector<size_t> chars;
        for (size_t i = 0; i < content.size();) {
            if (static_cast<unsigned char>(content[i]) >= 0x80 && i + 1 < content.size()) {
                chars.push_back(i);
                i += 2;
            } else {
                ++i;
            }
        }
        size_t k = 0;
        for (size_t i = 0; i < content.size() && !m_failed;) {
            // Offsets between the collected characters hold single ASCII bytes, or a lone high
            // byte at the end of the content; they take one step each so that the two-byte steps
            // stay aligned.
            if (k >= chars.size() || i != chars[k]) {
                content_ascii(content[i++]);
                continue;
            }
            // Must be saved first, since new_syllable moves m_current; the word and pos tags need
            // the earlier syllable to close the word in front.
            TELEMENT* before = m_current;
            TELEMENT* syl = new_syllable(content.c_str() + i);
            if (syl == nullptr) return;
            TSYLLABLEATTR* attr = attr_of(syl);
            const char* s = slot(k);
            if (name == "py") {
                give_reading(syl, s);
            } else if (wordish) {
                if (k == 0 && before != nullptr) attr_of(before)->boundary = 1;
                // In a word of three characters the syllables get -2, -2 and 1, and the syllable
                // before the word gets 1 as well, so the word is bounded on both sides. A single
                // character is its own last one and gets 1.
                attr->boundary = k + 1 == chars.size() ? 1 : -2;
                if (name == "pos") {
                    if (TCHARINFOCHS* rec = record_of(syl)) {
                        std::memset(rec->pos, 0, sizeof rec->pos);
                        // Copies at most one byte less than the field, so a longer part of speech
                        // is cut and still ends in a NUL.
                        std::memcpy(rec->pos, value.c_str(), std::min(value.size(), sizeof rec->pos - 1));
                    }
                }
            } else if (name == "emphlvl") {
                level_of("emphlvl", s, attr->emphasis);
            } else if (name == "pitchlvl") {
                level_of("pitchlvl", s, attr->pitch_level);
            } else if (name == "durlvl") {
                level_of("durlvl", s, attr->duration_level);
            } else if (name == "energylvl") {
                level_of("energylvl", s, attr->energy_level);
            } else if (name == "pitchval") {
                attr->pitch_value = static_cast<int16_t>(std::atoi(s));
            } else if (name == "durval") {
                attr->duration_value = static_cast<int16_t>(std::atoi(s));
            } else if (name == "energyval") {
                attr->energy_value = std::atoi(s);
            } else if (name == "nobreak") {
                attr->boundary = 5;
            } else if (name == "parenthesis") {
                attr->parenthesis = 1;
            } else if (name == "repeat") {
                attr->repeat = 1;
            }
            i += 2;
            ++k;
        }
    }

    TUTTERANCE* m_utt;
    TTEXTHANDLECHS* m_handle;
    const char* m_letters;
    size_t m_letter_at = 0;        // the letter of `m_letters` being spelled
    TELEMENT* m_current = nullptr;
    slot_array m_slots;            // the split value of the tag being read
    bool m_failed = false;
};

// Runs normalisation and tokenisation over the sentence at `text` into `tokenized` and
// `letters`; the next position, or null.
const char* prepare_sentence(TTEXTHANDLECHS* handle, const char* text, size_t capacity, std::string& tokenized,
                             std::string& letters) {
    std::string normalized(capacity, '\0');
    const char* next = TextNormalize(handle, text, normalized.data(), capacity);
    if (next == nullptr) return nullptr;
    // Cuts the zero-filled buffer down to the text written, so the tokeniser does not receive the
    // padding as part of the sentence.
    normalized.resize(strnlen(normalized.c_str(), capacity));
    // The sentence goes on with what the tokeniser wrote unless it outgrew the buffers.
    if (tokenize_sentence(handle, normalized, tokenized, letters, capacity) == kTokenizeTooLong) return nullptr;
    return next;
}

// Empty text counts as bad. A caller that feeds the returned position back in therefore gets null
// at the end of the text, the same answer as for a failure.
bool bad_arguments(TTEXTHANDLECHS* handle, const char* text, TUTTERANCE* utt) {
    return text == nullptr || text[0] == '\0' || handle == nullptr || utt == nullptr;
}

}  // namespace

int TextToUtterance(const char* sentence, TUTTERANCE* utt, TTEXTHANDLECHS* handle, const char* letters) {
    if (sentence == nullptr || utt == nullptr || handle == nullptr || letters == nullptr) return 0;
    const char* p = sentence;
    bool star = false;
    if (*p == '*') {
        star = true;
        ++p;
    }
    std::string copy;
    for (; *p != '\0';) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c >= 0x80) {
            // A first byte without its second ends the copy, so `copy` holds whole two-byte
            // characters and the counting loop below can step by 2.
            if (p[1] == '\0') break;
            copy.append(p, 2);
            p += 2;
        } else {
            if (kept_ascii(*p)) copy += *p;
            ++p;
        }
    }
    if (copy.empty()) return 0;
    // The length is that of the input in bytes with the "*": seven characters make 1 + 14 = 15 and
    // are wrapped, eight make 17 and are not.
    if (star && std::strlen(sentence) <= kStarWrapMax) copy = "<nobreak>" + copy + "</nobreak>";
    size_t count = 0;
    for (size_t i = 0; i < copy.size();) {
        if (static_cast<unsigned char>(copy[i]) >= 0x80) {
            ++count;
            i += 2;
        } else {
            ++i;
        }
    }
    // Returns before the handle is touched, so the records of an earlier sentence stay in it.
    if (count == 0) return 0;
    // char_count has 16 bits; a count of 65536 would be stored as 0.
    if (count > 0xFFFF) {
        g2p_print("\nError! Too many characters in one sentence!");
        return 0;
    }
    // The handle owns the records of its latest sentence. They are replaced here, so pointers into
    // the old ones end with this call.
    if (handle->chars != nullptr) mem_free(handle->chars);
    handle->chars = static_cast<TCHARINFOCHS*>(mem_alloc(static_cast<uint32_t>(count * sizeof(TCHARINFOCHS))));
    if (handle->chars == nullptr) {
        handle->char_count = 0;
        g2p_print("\nError! Memory allocation for character records is failed!");
        return 0;
    }
    // The builder counts on zeros: punctuation counters start at 0 and `tagged` stays 0 unless a
    // tag gives a reading.
    std::memset(handle->chars, 0, count * sizeof(TCHARINFOCHS));
    handle->char_count = static_cast<uint16_t>(count);
    utterance_builder builder(utt, handle, letters);
    builder.walk(copy);
    builder.finish();
    return builder.failed() ? 0 : 1;
}

const char* TextAnalysisCHS(TTEXTHANDLECHS* handle, const char* text, TUTTERANCE* utt) {
    if (bad_arguments(handle, text, utt)) return nullptr;
    // Half a character cannot be analysed; it is stepped over and the utterance stays as it was.
    if (static_cast<unsigned char>(text[0]) >= 0x80 && text[1] == '\0') return text + 1;
    std::string tokenized, letters;
    const char* next = prepare_sentence(handle, text, kSentenceBufferSize, tokenized, letters);
    if (next == nullptr) return nullptr;
    // The result is not tested, because the syllable count below decides whether there is
    // something to analyse.
    TextToUtterance(tokenized.c_str(), utt, handle, letters.c_str());
    if (utt->syllable_count > 0 && TextSegment_emorna(handle, utt, tokenized.c_str()) != 0 &&
        utt->syllable_count > 0) {
        // The order matters: choosing readings needs the words from segmentation, and sandhi
        // depends on the tones of the readings chosen. If segmentation gives 0 the three steps are
        // left out, and the next position is still returned so that the caller can go on.
        PolyphoneProcess(handle, utt);
        ToneSandhi(handle, utt);
        PyCorrect(handle, utt);
    }
    return next;
}

// Stops once the syllables exist: there are no words, and no readings are chosen from context.
// Text of kShortBufferSize bytes or more is refused with null.
const char* TextAnalysis_SylCountCHS(TTEXTHANDLECHS* handle, const char* text, TUTTERANCE* utt) {
    if (bad_arguments(handle, text, utt) || std::strlen(text) >= kShortBufferSize) return nullptr;
    if (static_cast<unsigned char>(text[0]) >= 0x80 && text[1] == '\0') return text + 1;
    std::string tokenized, letters;
    const char* next = prepare_sentence(handle, text, kShortBufferSize, tokenized, letters);
    if (next == nullptr) return nullptr;
    TextToUtterance(tokenized.c_str(), utt, handle, letters.c_str());
    return next;
}

// Appends to the three strings without clearing them. A phrase of two words gives "|w1(pos)
// w2(pos)|" in `words`, each syllable gives its pinyin and a blank, and `third` receives blanks
// alone, one between words and one after each phrase.
int UtteranceToText(const TUTTERANCE* utt, std::string* words, std::string* pinyin, std::string* third) {
    if (utt == nullptr || words == nullptr || pinyin == nullptr || third == nullptr) return 0;
    for (const TELEMENT* phrase = utt->phrases; phrase != nullptr; phrase = phrase->next) {
        *words += '|';
        const TELEMENT* w = phrase->first_child;
        // The child count is needed besides the null test, because `next` links run on past the
        // last word of the phrase.
        for (uint16_t n = 0; w != nullptr && n < phrase->child_count; ++n, w = w->next) {
            const auto* wa = static_cast<const TWORDATTR*>(w->attributes);
            *words += w->text;
            *words += '(';
            // The length is bounded by the field, so a part of speech that fills it without a NUL
            // is not read beyond its end.
            if (wa != nullptr) words->append(wa->pos, strnlen(wa->pos, sizeof wa->pos));
            *words += ')';
            const TELEMENT* s = w->first_child;
            for (uint16_t m = 0; s != nullptr && m < w->child_count; ++m, s = s->next) {
                const auto* sa = static_cast<const TSYLLABLEATTR*>(s->attributes);
                if (sa != nullptr) pinyin->append(sa->pinyin, strnlen(sa->pinyin, sizeof sa->pinyin));
                *pinyin += ' ';
            }
            // A blank goes between two words of the same phrase, not after its last word.
            if (w->next != nullptr && w->next->parent == w->parent && n + 1 < phrase->child_count) {
                *words += ' ';
                *third += ' ';
            }
        }
        *words += '|';
        *third += ' ';
    }
    return 1;
}

// `out1` gets the syllables with marks for boundaries 1 to 4; other values, such as the -2 inside
// a tagged word, add nothing. `out2` gets "word/pos " for words that have both a text and a part
// of speech.
int putout0(const TUTTERANCE* utt, std::string* out1, std::string* out2) {
    if (utt == nullptr || out1 == nullptr || out2 == nullptr || utt->syllables == nullptr) return 0;
    for (const TELEMENT* s = utt->syllables; s != nullptr; s = s->next) {
        *out1 += s->text;
        const int b = s->attributes != nullptr ? static_cast<const TSYLLABLEATTR*>(s->attributes)->boundary : 0;
        if (b == 1) *out1 += ' ';
        else if (b == 2) *out1 += '|';
        else if (b == 3 || b == 4) *out1 += '$';
    }
    for (const TELEMENT* w = utt->words; w != nullptr; w = w->next) {
        const auto* wa = static_cast<const TWORDATTR*>(w->attributes);
        if (w->text[0] == '\0' || wa == nullptr || wa->pos[0] == '\0') continue;
        *out2 += w->text;
        *out2 += '/';
        out2->append(wa->pos, strnlen(wa->pos, sizeof wa->pos));
        *out2 += ' ';
    }
    return 1;
}

// Syllables without pinyin are passed over. The line is printed even when it is empty, except for
// variety 1, which prints nothing.
void PrintPy(const TTEXTHANDLECHS* handle, const TUTTERANCE* utt) {
    if (handle == nullptr || utt == nullptr || handle->variety == 1) return;
    std::string line;
    for (const TELEMENT* s = utt->syllables; s != nullptr; s = s->next) {
        const auto* sa = static_cast<const TSYLLABLEATTR*>(s->attributes);
        if (sa == nullptr || sa->pinyin[0] == '\0') continue;
        line.append(sa->pinyin, strnlen(sa->pinyin, sizeof sa->pinyin));
        line += ' ';
    }
    g2p_print("%s\n", line.c_str());
}

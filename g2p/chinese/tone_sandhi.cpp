/*
 * Adjusts syllable readings in two walks over the utterance's syllable list. ToneSandhi lowers the
 * code of certain third tones but leaves the pinyin alone, so PyCorrect has to come after it for
 * the text to show the new tone.
 */
#include "g2p/chinese/tone_sandhi.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "g2p/g2p_message.h"
#include "g2p/pinyin.h"

namespace {

TSYLLABLEATTR* attr_of(TELEMENT* syl) { return static_cast<TSYLLABLEATTR*>(syl->attributes); }

bool valid_code(uint16_t code) { return code < kMaxSyllableCode; }
// The remainder by 5 is the tone, so subtracting 1 from such a code gives the second tone of the
// same syllable: 13 becomes 12.
bool third_tone(uint16_t code) { return valid_code(code) && code % 5 == 3; }

// The syllable's index selects its character record; an index beyond the records counts as
// untagged.
bool fixed_by_tag(const TTEXTHANDLECHS* handle, const TELEMENT* syl) {
    return handle->chars != nullptr && syl->index < handle->char_count && handle->chars[syl->index].tagged != 0;
}

}  // namespace

void ToneSandhi(const TTEXTHANDLECHS* handle, TUTTERANCE* utt) {
    if (handle == nullptr) {
        g2p_print("\nError! Text handle is NULL!");
        return;
    }
    if (utt == nullptr) {
        g2p_print("\nError! Pointer of utterance is NULL!");
        return;
    }
    for (TELEMENT* syl = utt->syllables; syl != nullptr; syl = syl->next) {
        if (syl->attributes == nullptr || fixed_by_tag(handle, syl)) continue;
        TSYLLABLEATTR* attr = attr_of(syl);
        if (!third_tone(attr->code)) continue;
        TELEMENT* next = syl->next;
        if (next == nullptr) break;
        // The next code is read before the walk changes it: 8, 13, 18 become 7, 12, 18.
        if (next->attributes != nullptr && third_tone(attr_of(next)->code) && attr->boundary <= 1) --attr->code;
    }
}

int PyCorrect(const TTEXTHANDLECHS* handle, TUTTERANCE* utt) {
    if (handle == nullptr || utt == nullptr) return 0;
    if (handle->variety == 1) return 1;
    for (TELEMENT* syl = utt->syllables; syl != nullptr; syl = syl->next) {
        if (syl->attributes == nullptr) continue;
        TSYLLABLEATTR* attr = attr_of(syl);
        if (attr->pinyin[0] == '\0' || !valid_code(attr->code)) continue;
        char regenerated[16] = {};
        if (GetPinyin(attr->code, regenerated, handle->variety) == 0) continue;
        const int tone = get_tone(regenerated);
        std::string syllable(regenerated);
        // Removes the tone digit, which get_tone has already read.
        syllable.pop_back();
        if (syllable == "n") syllable = "en";
        char text[16];
        std::snprintf(text, sizeof text, "%s%d", syllable.c_str(), tone);
        const int code = GetiCode(text, handle->variety);
        // Tested before anything is written, so pinyin and code change together or not at all.
        if (code < 0 || std::strlen(text) >= sizeof attr->pinyin) continue;
        std::memset(attr->pinyin, 0, sizeof attr->pinyin);
        std::memcpy(attr->pinyin, text, std::strlen(text));
        attr->code = static_cast<uint16_t>(code);
    }
    return 1;
}

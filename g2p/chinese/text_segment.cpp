#include "g2p/chinese/text_segment.h"

#include <cstring>
#include <string>

#include "g2p/g2p_message.h"
#include "g2p/pinyin.h"
#include "g2p/text_tools.h"

namespace {

TSYLLABLEATTR* attr_of(TELEMENT* syl) { return static_cast<TSYLLABLEATTR*>(syl->attributes); }

TELEMENT* drop_unsegmented(TUTTERANCE* utt, TELEMENT* syl, int& counter) {
    g2p_print("WARN: delete unseged syl at index: %d\n", counter);
    ++counter;
    return delSylBeforeSeg(utt, syl);
}

}  // namespace

TELEMENT* delSylBeforeSeg(TUTTERANCE* utt, TELEMENT* syl) {
    if (utt == nullptr || syl == nullptr) return nullptr;
    TELEMENT* next = syl->next;
    if (syl->prev != nullptr) syl->prev->next = next;
    if (next != nullptr) next->prev = syl->prev;
    if (utt->syllables == syl) utt->syllables = next;
    uint16_t index = syl->index;
    for (TELEMENT* e = next; e != nullptr; e = e->next) e->index = index++;
    if (utt->syllable_count > 0) --utt->syllable_count;
    if (auto* attr = static_cast<TSYLLABLEATTR*>(syl->attributes)) {
        if (attr->owned != nullptr) mem_free(attr->owned);
        mem_free(attr);
    }
    mem_free(syl);
    return next;
}

int GetSylPauseType(const TELEMENT* syl) {
    if (syl == nullptr || syl->attributes == nullptr) return -1;
    return static_cast<const TSYLLABLEATTR*>(syl->attributes)->boundary;
}

bool isCustomPauseType(int code) { return code >= 2 && code <= 7; }

int setEMornaSegResultToUtterance(const TTEXTHANDLECHS* handle, const EMORNA_SEG_RESULT* result, TUTTERANCE* utt) {
    if (handle == nullptr || result == nullptr || utt == nullptr) return 0;
    const int variety = handle->variety == 1 ? 1 : 0;
    TELEMENT* syl = utt->syllables;
    int counter = 0;
    if (result->count == 0 || result->words == nullptr) {
        while (syl != nullptr) syl = drop_unsegmented(utt, syl, counter);
        return 1;
    }
    TELEMENT* last_word_end = nullptr;
    for (uint32_t r = 0; r < result->count; ++r) {
        const EMORNA_SEG_WORD& word = result->words[r];
        while (word.begin > counter) {
            if (syl == nullptr) {
                g2p_print("ERROR! setEMornaSegResultToUtterance unexception  NULL Syl sylIndex:%d, start: %d\n", counter,
                          word.begin);
                return 0;
            }
            syl = drop_unsegmented(utt, syl, counter);
        }
        if (word.begin < counter) {
            g2p_print("ERROR! setEMornaSegResultToUtterance unexception sylIndex %d, start: %d\n", counter, word.begin);
            return 0;
        }
        if (word.length > 8) {
            g2p_print("ERROR! setEMornaSegResultToUtterance unexception sylIndex:%d, start: %d\n", counter, word.begin);
            return 0;
        }
        for (int k = 0; k < word.length; ++k) {
            if (syl == nullptr || syl->attributes == nullptr) {
                g2p_print("ERROR! setJiebaResultToUtterance unexception Syl NULL at index:%d\n", counter);
                return 0;
            }
            TSYLLABLEATTR* attr = attr_of(syl);
            attr->code = word.codes[variety * 8 + k];
            std::memset(attr->pinyin, 0, sizeof attr->pinyin);
            GetPinyin(attr->code, attr->pinyin, variety);
            attr->boundary = k + 1 == word.length ? 1 : 0;
            if (k + 1 == word.length) last_word_end = syl;
            syl = syl->next;
            ++counter;
        }
    }
    while (syl != nullptr) syl = drop_unsegmented(utt, syl, counter);
    // The sentence end goes to whatever syllable is last once the removals are done.
    if (last_word_end != nullptr && last_word_end->next == nullptr) attr_of(last_word_end)->boundary = 4;
    return 1;
}

int AddWordToUtterance(TUTTERANCE* utt) {
    if (utt == nullptr) return 0;
    std::string text;
    TELEMENT* first = nullptr;
    uint16_t count = 0;
    for (TELEMENT* syl = utt->syllables; syl != nullptr; syl = syl->next) {
        if (first == nullptr) first = syl;
        text += syl->text;
        ++count;
        const int boundary = GetSylPauseType(syl);
        if (boundary == 0 || boundary == 5) continue;
        TELEMENT* word = NewElement(kElementWord, text.size() + 64);
        if (word == nullptr) {
            g2p_print("\nError! Memory allocation for word element is failed!");
            return 0;
        }
        std::memcpy(word->text, text.c_str(), text.size() + 1);
        word->first_child = first;
        word->child_count = count;
        TELEMENT* s = first;
        for (uint16_t k = 0; k < count && s != nullptr; ++k, s = s->next) s->parent = word;
        AddElementToUtterance(utt, word);
        text.clear();
        first = nullptr;
        count = 0;
    }
    return 1;
}

int setEMornaSegPosToUtterance(const TTEXTHANDLECHS* handle, const EMORNA_SEG_RESULT* result, TUTTERANCE* utt) {
    if (handle == nullptr || result == nullptr || utt == nullptr) return 0;
    if (result->count == 0) return 1;
    TELEMENT* word = utt->words;
    int summed = 0;
    for (uint32_t r = 0; r < result->count; ++r) {
        const EMORNA_SEG_WORD& rec = result->words[r];
        if (rec.length == 0) continue;
        if (word == nullptr) {
            g2p_print("setEMornaSegPosToUtterance unexcept word null\n");
            return 0;
        }
        summed += rec.length;
        if (summed > word->child_count) {
            g2p_print("setEMornaSegPosToUtterance unexcept wordLen:%d, resultLen:%d\n", word->child_count, summed);
            return 0;
        }
        if (summed == word->child_count) {
            auto* attr = static_cast<TWORDATTR*>(word->attributes);
            if (attr != nullptr) {
                std::memset(attr->pos, 0, sizeof attr->pos);
                std::memcpy(attr->pos, rec.pos, strnlen(rec.pos, sizeof rec.pos));
            }
            word = word->next;
            summed = 0;
        }
    }
    return 1;
}

int TextSegment_emorna(TTEXTHANDLECHS* handle, TUTTERANCE* utt, const char* /*text*/) {
    if (handle == nullptr || utt == nullptr) return 0;
    EMORNA_SEG_RESULT result;
    int ok = emorna_segment_utt(utt, &result);
    if (ok != 0) ok = setEMornaSegResultToUtterance(handle, &result, utt);
    if (ok != 0) ok = AddWordToUtterance(utt);
    if (ok != 0) ok = setEMornaSegPosToUtterance(handle, &result, utt);
    emorna_segment_release_result(&result);
    return ok;
}

/*
 * Builds and releases the element lists of one utterance. NewElement makes a zeroed element with
 * its attribute record, AddElementToUtterance hangs it at the tail of its kind's list, and
 * FreeUtterance releases what those lists hold. Ownership runs along the lists alone: parent and
 * child links are not followed, so an element that was not added is not released. The kind byte
 * selects list, counter, attribute size and nested pointers, so it must not change after creation.
 */
#include "g2p/utterance.h"

#include <cstring>

#include "g2p/g2p_message.h"
#include "g2p/text_tools.h"

namespace {

// Returns the address of the head pointer, so that the caller can also fill an empty list; null
// marks an unknown kind.
TELEMENT** list_head(TUTTERANCE* utt, uint8_t kind) {
    switch (kind) {
        case kElementPhone: return &utt->phones;
        case kElementSyllable: return &utt->syllables;
        case kElementWord: return &utt->words;
        case kElementPhrase: return &utt->phrases;
        case kElementPhraseGroup: return &utt->phrase_groups;
        case kElementSentence: return &utt->sentences;
        default: return nullptr;
    }
}

void count_one(TUTTERANCE* utt, uint8_t kind) {
    switch (kind) {
        case kElementPhone: ++utt->phone_count; break;
        case kElementSyllable: ++utt->syllable_count; break;
        case kElementWord: ++utt->word_count; break;
        case kElementPhrase: ++utt->phrase_count; break;
        case kElementPhraseGroup: ++utt->phrase_group_count; break;
        case kElementSentence: ++utt->sentence_count; break;
        default: break;
    }
}

// A size of 0 marks an unknown kind, which NewElement refuses.
size_t attribute_size(uint8_t kind) {
    switch (kind) {
        case kElementPhone: return sizeof(TPHONEATTR);
        case kElementSyllable: return sizeof(TSYLLABLEATTR);
        case kElementWord: return sizeof(TWORDATTR);
        case kElementPhrase:
        case kElementPhraseGroup: return sizeof(TPHRASEATTR);
        case kElementSentence: return sizeof(TSENTENCEATTR);
        default: return 0;
    }
}

void free_element(TELEMENT* e) {
    if (e->attributes != nullptr) {
        // Nested pointers go first, because they can only be reached through the attribute record.
        if (e->kind == kElementPhone) mem_free(static_cast<TPHONEATTR*>(e->attributes)->brk);
        if (e->kind == kElementSyllable) mem_free(static_cast<TSYLLABLEATTR*>(e->attributes)->owned);
        mem_free(e->attributes);
    }
    mem_free(e);
}

void free_list(TELEMENT* head) {
    while (head != nullptr) {
        // The link is read before the element that holds it is released.
        TELEMENT* next = head->next;
        free_element(head);
        head = next;
    }
}

}  // namespace

TUTTERANCE* AllocUtterance(const char*) {
    auto* utt = static_cast<TUTTERANCE*>(mem_alloc(sizeof(TUTTERANCE)));
    if (utt == nullptr) {
        g2p_print("\nError! Memory allocation for utterance structure is failed!");
        return nullptr;
    }
    std::memset(utt, 0, sizeof *utt);
    utt->size = sizeof(TUTTERANCE);
    return utt;
}

void FreeUtterance(TUTTERANCE* utt) {
    if (utt == nullptr) {
        g2p_print("\nError! Utterance pointer is NULL!");
        return;
    }
    free_list(utt->phones);
    free_list(utt->syllables);
    free_list(utt->words);
    free_list(utt->phrases);
    free_list(utt->phrase_groups);
    free_list(utt->sentences);
    mem_free(utt->buffer_a);
    mem_free(utt->buffer_b);
    mem_free(utt);
}

void AddElementToUtterance(TUTTERANCE* utt, TELEMENT* element) {
    if (utt == nullptr) {
        g2p_print("\nError! Utterance pointer is NULL!");
        return;
    }
    if (element == nullptr) {
        g2p_print("\nError! Element pointer to be added is NULL!");
        return;
    }
    // Old links are dropped, so the element must not still be in a list.
    element->next = nullptr;
    element->prev = nullptr;
    element->index = 0;
    TELEMENT** head = list_head(utt, element->kind);
    if (head == nullptr) return;
    if (*head == nullptr) {
        *head = element;
    } else {
        // The tail is found by walking, so each append costs the length of the list. A third
        // element gets index 2.
        TELEMENT* last = *head;
        while (last->next != nullptr) last = last->next;
        last->next = element;
        element->prev = last;
        element->index = static_cast<uint16_t>(last->index + 1);
    }
    count_one(utt, element->kind);
}

TELEMENT* NewElement(uint8_t kind, size_t text_capacity) {
    const size_t attributes = attribute_size(kind);
    if (attributes == 0 || text_capacity > 0xFFFF) return nullptr;
    // The capacity must include the NUL; a capacity of 0 still leaves one byte for the empty text.
    const size_t bytes = offsetof(TELEMENT, text) + (text_capacity == 0 ? 1 : text_capacity);
    auto* e = static_cast<TELEMENT*>(mem_alloc(static_cast<uint32_t>(bytes)));
    void* attr = mem_alloc(static_cast<uint32_t>(attributes));
    void* brk = kind == kElementPhone ? mem_alloc(sizeof(TBREAKINFO)) : nullptr;
    // One failure path covers all three requests. A null break record is normal for other kinds,
    // so it counts only for a phone.
    if (e == nullptr || attr == nullptr || (kind == kElementPhone && brk == nullptr)) {
        mem_free(e);
        mem_free(attr);
        mem_free(brk);
        return nullptr;
    }
    // Zeroing leaves links and a syllable's owned pointer null, and the text empty.
    std::memset(e, 0, bytes);
    std::memset(attr, 0, attributes);
    e->kind = kind;
    e->attributes = attr;
    if (kind == kElementPhone) {
        std::memset(brk, 0, sizeof(TBREAKINFO));
        auto* phone = static_cast<TPHONEATTR*>(attr);
        phone->brk = static_cast<TBREAKINFO*>(brk);
        phone->weight = 1.0f;
    }
    return e;
}

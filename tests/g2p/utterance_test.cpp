/*
 * Checks how an utterance takes over separately made elements. NewElement makes an element with
 * its attribute record, AddElementToUtterance hangs it on the list of its kind and numbers it, and
 * FreeUtterance releases the lists with what they hold. An element that was not added stays with
 * the caller. Null arguments are answered with a printed message.
 */
#include "g2p/utterance.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "g2p/text_tools.h"

namespace {

TEST(Utterance, AllocatedZeroedWithItsSize) {
    TUTTERANCE* utt = AllocUtterance("ignored");
    ASSERT_NE(utt, nullptr);
    EXPECT_EQ(utt->size, 128);
    EXPECT_EQ(utt->syllables, nullptr);
    EXPECT_EQ(utt->syllable_count, 0);
    EXPECT_EQ(utt->text[0], '\0');
    FreeUtterance(utt);
}

TEST(Utterance, ElementsAreAppendedAndIndexed) {
    TUTTERANCE* utt = AllocUtterance(nullptr);
    TELEMENT* first = NewElement(kElementSyllable, 10);
    TELEMENT* second = NewElement(kElementSyllable, 10);
    TELEMENT* word = NewElement(kElementWord, 34);
    ASSERT_TRUE(first && second && word);
    AddElementToUtterance(utt, first);
    EXPECT_EQ(utt->syllables, first);
    EXPECT_EQ(first->index, 0);
    EXPECT_EQ(first->prev, nullptr);
    EXPECT_EQ(first->next, nullptr);
    AddElementToUtterance(utt, second);
    // Syllables and words have separate lists, counts and numbering, so the word added third gets
    // index 0 while the second syllable gets 1.
    AddElementToUtterance(utt, word);
    EXPECT_EQ(second->index, 1);
    EXPECT_EQ(second->prev, first);
    EXPECT_EQ(first->next, second);
    EXPECT_EQ(utt->syllable_count, 2);
    EXPECT_EQ(utt->words, word);
    EXPECT_EQ(word->index, 0);
    EXPECT_EQ(utt->word_count, 1);
    // Owned memory of the attribute records goes with the utterance (the leak checker
    // watches this).
    static_cast<TSYLLABLEATTR*>(first->attributes)->owned = mem_alloc(16);
    FreeUtterance(utt);
}

TEST(Utterance, UnknownKindIsNotAdded) {
    TUTTERANCE* utt = AllocUtterance(nullptr);
    TELEMENT* stray = NewElement(kElementPhone, 8);
    ASSERT_NE(stray, nullptr);
    TELEMENT* other = NewElement(kElementPhone, 8);
    AddElementToUtterance(utt, other);
    stray->kind = 7;
    stray->index = 5;
    stray->prev = other;
    // An unknown kind still has its stale index and prev link cleared, but no list links to it and
    // the phone count stays at 1.
    AddElementToUtterance(utt, stray);
    EXPECT_EQ(stray->index, 0);
    EXPECT_EQ(stray->prev, nullptr);
    EXPECT_EQ(other->next, nullptr);
    EXPECT_EQ(utt->phone_count, 1);
    stray->kind = kElementPhone;  // so the record frees as a phone
    TELEMENT* e = stray;
    // The utterance did not take the stray, so it is freed by hand, inner records first, since the
    // pointers to them are lost with the element.
    mem_free(static_cast<TPHONEATTR*>(e->attributes)->brk);
    mem_free(e->attributes);
    mem_free(e);
    FreeUtterance(utt);
    EXPECT_EQ(NewElement(9, 8), nullptr);
}

TEST(Utterance, WordCountWrapsAtEightBits) {
    TUTTERANCE* utt = AllocUtterance(nullptr);
    for (int i = 0; i < 257; ++i) AddElementToUtterance(utt, NewElement(kElementWord, 4));
    // 257 words leave 257 - 256 = 1 in the count, so only the next links give the true length.
    EXPECT_EQ(utt->word_count, 1);
    TELEMENT* last = utt->words;
    while (last->next != nullptr) last = last->next;
    EXPECT_EQ(last->index, 256);  // indexes are 16 bits
    FreeUtterance(utt);
}

TEST(Utterance, PhonesCarryTheirBreakRecordAndWeight) {
    TELEMENT* phone = NewElement(kElementPhone, 521);
    ASSERT_NE(phone, nullptr);
    auto* attr = static_cast<TPHONEATTR*>(phone->attributes);
    ASSERT_NE(attr->brk, nullptr);
    EXPECT_EQ(attr->brk->level, 0);
    EXPECT_EQ(attr->weight, 1.0f);
    std::strcpy(phone->text, "aa");
    TUTTERANCE* utt = AllocUtterance(nullptr);
    AddElementToUtterance(utt, phone);
    // Nothing else here releases this buffer: it goes with the utterance.
    utt->buffer_a = mem_alloc(32);
    FreeUtterance(utt);
}

TEST(Utterance, NullArgumentsPrintTheirMessage) {
    TUTTERANCE* utt = AllocUtterance(nullptr);
    ::testing::internal::CaptureStdout();
    FreeUtterance(nullptr);
    AddElementToUtterance(nullptr, nullptr);
    AddElementToUtterance(utt, nullptr);
    // The second call passes two nulls yet prints only the utterance message, so the utterance is
    // checked first.
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "\nError! Utterance pointer is NULL!\nError! Utterance pointer is NULL!"
              "\nError! Element pointer to be added is NULL!");
    FreeUtterance(utt);
}

}  // namespace

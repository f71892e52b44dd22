/*
 * Cuts an utterance's syllables into words by one of two routes: TextSegment_emorna takes word
 * positions from emorna_segment_utt, while TextSegment matches against a lexicon file in both
 * directions and weighs the results. Both delete syllables that belong to no word and write
 * boundary codes on the rest, from which AddWordToUtterance builds the word elements. Deletion
 * renumbers later syllables and shifts the handle's character records with them, so it has to be
 * finished before words point at syllables.
 */
#include "g2p/chinese/text_segment.h"

#include <cstring>
#include <algorithm>
#include <string>
#include <vector>

#include "g2p/g2p_message.h"
#include "g2p/pinyin.h"
#include "g2p/text_tools.h"

namespace {

TSYLLABLEATTR* attr_of(TELEMENT* syl) { return static_cast<TSYLLABLEATTR*>(syl->attributes); }

// The character records are selected by the syllables' numbers, which close up over a
// removed syllable; its record goes with it so that each later syllable keeps its own
// (a reading a tag fixed must stay fixed in the steps that follow).
TELEMENT* drop_unsegmented(const TTEXTHANDLECHS* handle, TUTTERANCE* utt, TELEMENT* syl, int& counter) {
    g2p_print("WARN: delete unseged syl at index: %d\n", counter);
    ++counter;
    // Has to run before delSylBeforeSeg, which frees syl and the index used here. With char_count
    // 5 and index 2, records 3 and 4 move to 2 and 3 and record 4 is cleared; char_count stays 5.
    if (handle != nullptr && handle->chars != nullptr && syl->index < handle->char_count) {
        TCHARINFOCHS* records = handle->chars;
        const size_t after = static_cast<size_t>(handle->char_count - syl->index - 1);
        std::memmove(records + syl->index, records + syl->index + 1, after * sizeof *records);
        std::memset(records + handle->char_count - 1, 0, sizeof *records);
    }
    return delSylBeforeSeg(utt, syl);
}

}  // namespace

// Frees the syllable with its attributes and returns its successor, as syl is invalid afterwards.
// Removing index 2 of 0 to 4 turns 3 and 4 into 2 and 3. No word's first_child or child_count is
// adjusted.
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

// A missing syllable or attribute gives -1, which AddWordToUtterance treats as a word end because
// it is neither 0 nor 5.
int GetSylPauseType(const TELEMENT* syl) {
    if (syl == nullptr || syl->attributes == nullptr) return -1;
    return static_cast<const TSYLLABLEATTR*>(syl->attributes)->boundary;
}

bool isCustomPauseType(int code) { return code >= 2 && code <= 7; }

// Walks words and syllables side by side. counter is a position in the numbering before removals,
// whereas syl->index closes up: with two-syllable words at 0 and 3, position 2 is dropped and the
// syllable at position 3 then has index 2. So word.begin is compared with counter, but handle
// records are looked up by syl->index. After a 0 return, removals already made remain.
int setEMornaSegResultToUtterance(const TTEXTHANDLECHS* handle, const EMORNA_SEG_RESULT* result, TUTTERANCE* utt) {
    if (handle == nullptr || result == nullptr || utt == nullptr) return 0;
    const int variety = handle->variety == 1 ? 1 : 0;
    TELEMENT* syl = utt->syllables;
    int counter = 0;
    // Without any words the whole sentence is removed, which still counts as success.
    if (result->count == 0 || result->words == nullptr) {
        while (syl != nullptr) syl = drop_unsegmented(handle, utt, syl, counter);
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
            syl = drop_unsegmented(handle, utt, syl, counter);
        }
        if (word.begin < counter) {
            g2p_print("ERROR! setEMornaSegResultToUtterance unexception sylIndex %d, start: %d\n", counter, word.begin);
            return 0;
        }
        // Each variety has eight codes, so a longer word would read beyond its own group. For
        // variety 1 the third syllable (k = 2) takes codes[10].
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
            // A reading the text's own tag gave outranks the dictionary's.
            const TCHARINFOCHS* tagged = syl->index < handle->char_count && handle->chars != nullptr &&
                                                 handle->chars[syl->index].tagged != 0
                                             ? &handle->chars[syl->index]
                                             : nullptr;
            attr->code = tagged != nullptr ? tagged->code : word.codes[variety * 8 + k];
            std::memset(attr->pinyin, 0, sizeof attr->pinyin);
            if (tagged != nullptr)
                std::memcpy(attr->pinyin, tagged->pinyin, sizeof attr->pinyin - 1);
            else
                GetPinyin(attr->code, attr->pinyin, variety);
            // Overwrites any earlier pause code, leaving 0 inside a word and 1 at its end for
            // AddWordToUtterance to split on.
            attr->boundary = k + 1 == word.length ? 1 : 0;
            if (k + 1 == word.length) last_word_end = syl;
            syl = syl->next;
            ++counter;
        }
    }
    while (syl != nullptr) syl = drop_unsegmented(handle, utt, syl, counter);
    // The sentence end goes to whatever syllable is last once the removals are done.
    if (last_word_end != nullptr && last_word_end->next == nullptr) attr_of(last_word_end)->boundary = 4;
    return 1;
}

// Gathers syllables until a boundary code closes the word; 0 and 5 keep it open. Codes 0, 1, 0, 4
// give two words of two syllables. Syllables after the last closing code get no word, so the final
// syllable must carry one.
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

// Relies on the words having been built from this same result, in order. Record lengths are summed
// until they equal the word's syllable count, and the last record's tag is used: lengths 1 and 2
// against a three-syllable word take the second tag. Overshooting means the lists no longer match
// and gives 0.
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

// The first failing step skips the rest, but the result is released either way, after the tag step
// has made its last use of it.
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

// ---- the older segmenter over the lexicon file ----

namespace {

// Limits the syllables kept: once 768 are held, TextSegment loads no more blocks, so the remaining
// syllables count as unmatched and are removed.
constexpr int kMaxSentenceChars = 768;

struct lexicon_matcher {
    TTEXTHANDLECHS* handle;
    const TLEXICONFILE& lex;
    // The three vectors run parallel, index i standing for the i-th syllable kept, so they must
    // grow and shrink together.
    std::vector<std::string> chars;        // one per syllable
    std::vector<TLEXICONBLOCK> blocks;     // of each syllable's character
    std::vector<bool> has_block;

    // Block of one character: two consecutive 3-byte positions give its start and end.
    bool load_block(const std::string& ch, TLEXICONBLOCK& block) const {
        if (ch.size() != 2) return false;
        const int index = GetIndex(static_cast<uint8_t>(ch[0]), static_cast<uint8_t>(ch[1]));
        if (index <= 0 || lex.file == nullptr) return false;
        uint8_t pos[6];
        // Entry 5, for example, lies 105 bytes past base; the six bytes read there are its own
        // position and that of entry 6, which serves as the end.
        if (std::fseek(lex.file, lex.base + 90 + 3L * index, SEEK_SET) != 0 || std::fread(pos, 1, 6, lex.file) != 6)
            return false;
        const long start = pos[0] | (pos[1] << 8) | (static_cast<long>(pos[2]) << 16);
        const long end = pos[3] | (pos[4] << 8) | (static_cast<long>(pos[5]) << 16);
        // An empty or reversed range has no block, and the one-mebibyte ceiling keeps a damaged
        // table entry from causing a huge allocation.
        if (end <= start || end - start > (1L << 20)) return false;
        std::vector<uint8_t> bytes(static_cast<size_t>(end - start));
        if (std::fseek(lex.file, lex.base + start, SEEK_SET) != 0 ||
            std::fread(bytes.data(), 1, bytes.size(), lex.file) != bytes.size())
            return false;
        return ReadLexiconBlock(bytes.data(), bytes.size(), block);
    }

    // The word of `length` syllables from `i`, its first property's frequency as weight.
    bool word(size_t i, size_t length, double& weight, std::vector<TWORDPROP>* props = nullptr) const {
        // The lookup goes through the block of the word's first character. The caller must keep i
        // + length within chars.
        if (!has_block[i]) return false;
        std::string text;
        for (size_t k = i; k < i + length; ++k) text += chars[k];
        std::vector<TWORDPROP> found;
        int count = 0;
        if (LexiconWordProp(handle, text.c_str(), found, count, blocks[i], lex.file) != 1 || count < 1) return false;
        weight = found[0].frequency;
        if (props != nullptr) *props = std::move(found);
        return true;
    }
};

}  // namespace

// Keeps only syllables that are words by themselves, so both matchings can fall back to length 1.
// Gives 0 when no syllable survives.
int TextSegment(TTEXTHANDLECHS* handle, TUTTERANCE* utt, const TLEXICONFILE& lexicon) {
    if (handle == nullptr || utt == nullptr || utt->syllables == nullptr) return 0;
    lexicon_matcher m{handle, lexicon, {}, {}, {}};
    // Characters the lexicon does not hold as words cannot be matched either way.
    int counter = 0;
    for (TELEMENT* syl = utt->syllables; syl != nullptr;) {
        TLEXICONBLOCK block{};
        double weight = 0;
        const bool loaded = m.chars.size() < static_cast<size_t>(kMaxSentenceChars) && m.load_block(syl->text, block);
        // Pushed before the test because word() reads the vectors by index; a failed test pops
        // them again to stay in step with the utterance.
        m.chars.push_back(syl->text);
        m.blocks.push_back(std::move(block));
        m.has_block.push_back(loaded);
        if (!m.word(m.chars.size() - 1, 1, weight)) {
            m.chars.pop_back();
            m.blocks.pop_back();
            m.has_block.pop_back();
            syl = drop_unsegmented(handle, utt, syl, counter);
            continue;
        }
        ++counter;
        syl = syl->next;
    }
    const size_t n = m.chars.size();
    if (n == 0) return 0;
    // Saves the incoming pause codes, which limit the matching and are overwritten after it. A
    // code above 5 is a break that no word may span.
    std::vector<int> boundary;
    for (TELEMENT* syl = utt->syllables; syl != nullptr; syl = syl->next) boundary.push_back(GetSylPauseType(syl));

    // Word ends of the forward and the backward matching, with the weight of each word.
    std::vector<bool> end_f(n, false), end_r(n, false);
    std::vector<double> weight_f(n, 0.0), weight_r(n, 0.0);
    // Takes the longest match from the left: max stops at a break or at kLexiconMaxWord, then len
    // shrinks until the lexicon has the word. The end is marked at the last character but the
    // weight at the first: a two-character word from i = 1 sets end_f[2] and weight_f[1].
    for (size_t i = 0; i < n;) {
        size_t max = 1;
        while (max < static_cast<size_t>(kLexiconMaxWord) && i + max < n && boundary[i + max - 1] <= 5) ++max;
        size_t len = max;
        double w = 0;
        while (len > 1 && !m.word(i, len, w)) --len;
        if (len == 1) m.word(i, 1, w);
        end_f[i + len - 1] = true;
        weight_f[i] = w;
        i += len;
    }
    // The same from the right, with j one past the word's last character. Weights again sit at the
    // word's first character, j - len, and j > max keeps the unsigned index j - max - 1 from
    // wrapping.
    for (size_t j = n; j > 0;) {
        size_t max = 1;
        while (max < static_cast<size_t>(kLexiconMaxWord) && j > max && boundary[j - max - 1] <= 5) ++max;
        size_t len = max;
        double w = 0;
        while (len > 1 && !m.word(j - len, len, w)) --len;
        if (len == 1) m.word(j - 1, 1, w);
        end_r[j - 1] = true;
        weight_r[j - len] = w;
        j -= len;
    }
    // Where the two disagree, the matching whose words weigh more in product wins.
    std::vector<bool> ends(n, false);
    // Both matchings end a word at the last character, so every stretch has an end.
    for (size_t a = 0; a < n;) {
        // A stretch runs to the next word end both matchings share. If ABC is cut AB|C forward and
        // A|BC backward, that is C. With weights 40 and 5 against 10 and 30 the products are 200
        // and 300, so the backward cut is kept; a tie also goes to the backward one.
        size_t stop = a;
        while (stop + 1 < n && !(end_f[stop] && end_r[stop])) ++stop;
        double pf = 1.0, pr = 1.0;
        for (size_t k = a; k <= stop; ++k) {
            // The start of a stretch begins a word in both matchings, and testing it first avoids
            // index k - 1 at k = 0.
            if (k == a || end_f[k - 1]) pf *= weight_f[k];
            if (k == a || end_r[k - 1]) pr *= weight_r[k];
        }
        const std::vector<bool>& keep = pf > pr ? end_f : end_r;
        for (size_t k = a; k <= stop; ++k) ends[k] = keep[k];
        a = stop + 1;
    }
    // ends has one entry per remaining syllable, so k and the list advance together. The final
    // syllable is always a word end and gets 4.
    size_t k = 0;
    for (TELEMENT* syl = utt->syllables; syl != nullptr; syl = syl->next, ++k) {
        attr_of(syl)->boundary = static_cast<int8_t>(!ends[k] ? 0 : syl->next == nullptr ? 4 : 1);
    }
    if (AddWordToUtterance(utt) == 0) return 0;

    // Each word's lexicon information goes to the handle and onto its syllables.
    // The utterance counts its words in one byte, which wraps past 255: count the list.
    size_t word_total = 0;
    for (const TELEMENT* word = utt->words; word != nullptr; word = word->next) ++word_total;
    if (handle->word_props != nullptr) mem_free(handle->word_props);
    handle->word_prop_count = 0;
    handle->word_props = mem_alloc(static_cast<uint32_t>(sizeof(TWORDINFOCHS) * (word_total + 1)));
    if (handle->word_props == nullptr) return 0;
    auto* infos = static_cast<TWORDINFOCHS*>(handle->word_props);
    handle->word_prop_count = static_cast<uint16_t>(word_total);
    const int variety = handle->variety == 1 ? 1 : 0;
    size_t first = 0;
    int w = 0;
    for (TELEMENT* word = utt->words; word != nullptr; word = word->next, ++w) {
        std::vector<TWORDPROP> props;
        double weight = 0;
        TWORDINFOCHS& info = infos[w];
        // A word whose lookup fails keeps this zeroed record, with count 0.
        std::memset(&info, 0, sizeof info);
        if (m.word(first, word->child_count, weight, &props)) {
            // Properties beyond the room in info.props are cut off. Tag and readings come from the
            // first one, whose frequency also served as the weight.
            info.count = static_cast<int>(std::min<size_t>(props.size(), sizeof info.props / sizeof info.props[0]));
            std::memcpy(info.props, props.data(), sizeof(TWORDPROP) * static_cast<size_t>(info.count));
            char pos[3] = {};
            if (LexiconGetPOSString(lexicon.pos, props[0].pos, pos) == 1) {
                std::memcpy(static_cast<TWORDATTR*>(word->attributes)->pos, pos, 3);
            }
            TELEMENT* syl = word->first_child;
            for (int c = 0; c < word->child_count && syl != nullptr && c < kLexiconMaxWord; ++c, syl = syl->next) {
                TSYLLABLEATTR* attr = attr_of(syl);
                attr->code = props[0].codes[variety][c];
                std::memset(attr->pinyin, 0, sizeof attr->pinyin);
                GetPinyin(attr->code, attr->pinyin, variety);
            }
        }
        // Advances even after a failed lookup, so that the next word still starts at its own first
        // syllable in the matcher's vectors.
        first += word->child_count;
    }
    return 1;
}

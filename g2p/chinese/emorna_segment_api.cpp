/*
 * Guards one shared segmenter and its dictionary with a lock and turns the linked syllables of an
 * utterance into a flat array of words. emorna_segment_utt joins syllable texts into chunks and
 * passes each to segment_locked, which moves the word positions from chunk to utterance; the
 * collected pairs then go into one allocated array. Initialisation has to succeed before anything
 * can be segmented.
 */
#include "g2p/chinese/emorna_segment_api.h"

#include <cstring>
#include <memory>
#include <mutex>

#include "g2p/code_convert.h"
#include "g2p/g2p_message.h"
#include "g2p/text_tools.h"

namespace {

// Not recursive: code that already holds it calls segment_locked, since emorna_segment_single_sen
// would try to lock it again.
std::mutex g_segment_lock;
std::unique_ptr<DOZUvodure::eMornaSegment> g_segment;

bool segment_locked(const std::string& text, int offset, DOZUvodure::eMornaSegResult& out) {
    if (!g_segment) return false;
    DOZUvodure::eMornaSegResult found;
    const bool ok = g_segment->segment(text, found);
    for (auto& [range, info] : found) {
        if (!info) {
            g2p_print("[WARN] Segment ignored str range: %d,%d\n", range.begin, range.length);
            continue;
        }
        range.begin += offset;
        out.emplace_back(range, std::move(info));
    }
    return ok;
}

}  // namespace

namespace DOZUvodure {
// The process-wide segmenter, null until emorna_segment_init_res succeeds.
eMornaSegment* pEMornaSegmentInstance() {
    // The lock covers only the reading of the pointer. g_segment keeps ownership, so the pointer
    // is valid until the next successful init or the next uninit.
    std::lock_guard<std::mutex> guard(g_segment_lock);
    return g_segment.get();
}

bool emorna_segment_single_sen(const std::string& text, int offset, eMornaSegResult& out) {
    std::lock_guard<std::mutex> guard(g_segment_lock);
    return segment_locked(text, offset, out);
}
}  // namespace DOZUvodure

int emorna_segment_init_res(const char* directory) {
    std::lock_guard<std::mutex> guard(g_segment_lock);
    if (directory == nullptr ||
        DOZUvodure::eMornaWordDataDic::sharedInstance().initRes(directory) == 0) {
        g2p_print("eMornaWordDataDic init fail!\n");
        return 0;
    }
    g_segment = std::make_unique<DOZUvodure::eMornaSegment>();
    return 1;
}

void emorna_segment_uninit_res() {
    std::lock_guard<std::mutex> guard(g_segment_lock);
    DOZUvodure::eMornaWordDataDic::sharedInstance().unInitRes();
    g_segment.reset();
}

int emorna_segment_utt(const TUTTERANCE* utt, EMORNA_SEG_RESULT* result) {
    std::lock_guard<std::mutex> guard(g_segment_lock);
    if (!g_segment) {
        g2p_print("eMornaSegment fail: not inited!\n");
        return 0;
    }
    if (utt == nullptr || result == nullptr || utt->syllables == nullptr || utt->syllable_count == 0) {
        g2p_print("eMornaSegment fail: param error!\n");
        return 0;
    }
    DOZUvodure::eMornaSegResult pairs;
    std::string chunk;
    int chunk_start = 0;
    int seen = 0;
    auto flush = [&]() {
        if (!segment_locked(chunk, chunk_start, pairs)) {
            const std::string utf8 = DOZUvodure::CodeConvertUtf8Cpp::gbk2Utf8(chunk.c_str());
            g2p_print("emorna_segment_utt failed! str=%s\n", utf8.c_str());
            return false;
        }
        chunk.clear();
        // seen already counts the syllable that closed the chunk. After five syllables the next
        // chunk starts at 5, and a word at 1 in it is reported at 6.
        chunk_start = seen;
        return true;
    };
    for (const TELEMENT* syl = utt->syllables; syl != nullptr; syl = syl->next) {
        // Word positions count two-byte characters, so they match syllable indexes only while each
        // syllable adds exactly one.
        chunk += syl->text;
        ++seen;
        const auto* attr = static_cast<const TSYLLABLEATTR*>(syl->attributes);
        const int boundary = attr != nullptr ? attr->boundary : 0;
        if (boundary != 0 && boundary != 5 && !flush()) return 0;
    }
    // The last syllables may have no closing boundary and still form a chunk.
    if (!chunk.empty() && !flush()) return 0;

    EMORNA_SEG_WORD* words = nullptr;
    if (!pairs.empty()) {
        words = static_cast<EMORNA_SEG_WORD*>(mem_alloc(static_cast<uint32_t>(pairs.size() * sizeof(EMORNA_SEG_WORD))));
        if (words == nullptr) {
            g2p_print("eMornaSegment fail: out of memory!\n");
            return 0;
        }
    }
    const auto& dic = DOZUvodure::eMornaWordDataDic::sharedInstance();
    for (size_t i = 0; i < pairs.size(); ++i) {
        EMORNA_SEG_WORD& w = words[i];
        std::memset(&w, 0, sizeof w);
        w.begin = pairs[i].first.begin;
        w.length = pairs[i].first.length;
        // The record is not null here, because segment_locked drops pairs without one.
        std::memcpy(w.codes, pairs[i].second->codes, sizeof w.codes);
        const std::string pos = dic.getPosByIndex(pairs[i].second->pos);
        // Copies at most 3 bytes; the zeroed fourth ends the name.
        std::strncpy(w.pos, pos.c_str(), sizeof w.pos - 1);
    }
    // Frees the words of an earlier call, so the caller has to pass an initialised result. The
    // failure returns all lie above, which leaves the old result untouched when a call fails.
    emorna_segment_release_result(result);
    result->count = static_cast<uint32_t>(pairs.size());
    result->words = words;
    return 1;
}

void emorna_segment_release_result(EMORNA_SEG_RESULT* result) {
    if (result == nullptr) return;
    if (result->words != nullptr) mem_free(result->words);
    result->words = nullptr;
    result->count = 0;
}

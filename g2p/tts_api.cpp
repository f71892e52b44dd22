/*
 * Turns Chinese, English or mixed text into one pair per word, pinyin or phones, and owns the
 * objects that work needs. ttsInitialByLibPath builds a resource, which takes a counted reference
 * to the data of one directory, and then a handle on that resource with its text handles and voice
 * engines. ttsPrepare filters the text, converts or guesses its encoding, has TextAnalysis analyse
 * it sentence by sentence and reads the words out of each utterance. The handle carries the
 * language mode, the current utterance and the text kind from one call to the next. Objects cross
 * the interface as integers that hold their addresses, and most functions answer 0 on failure.
 */
#include "g2p/tts_api.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <new>

#include "g2p/chinese/emorna_segment_api.h"
#include "g2p/chinese/lexicon_chs.h"
#include "g2p/chinese/me_binsort.h"
#include "g2p/chinese/text_handle_chs.h"
#include "g2p/english/en_pipeline.h"
#include "g2p/english/en_text_lib.h"
#include "g2p/g2p_message.h"
#include "g2p/pinyin.h"
#include "g2p/tts_chinese.h"

/// The data of one directory, shared read-only by every resource that holds a reference.
struct tts_shared_data {
    std::string directory;
    // Counts the resources holding a reference, not the handles; it changes only under
    // g_shared_lock.
    int users = 0;
    // Owned here and freed by the last release_shared; a resource's english_lib is a borrowed copy
    // of this pointer.
    EnTextLib* english = nullptr;
    std::vector<unsigned char> conv1;  // Big5 table
    std::vector<unsigned char> conv2;  // GBK traditional table
};

namespace {

constexpr const char* kNullHandle = "Error! Handle of TTS is NULL!\n";
constexpr const char* kNullResourceLib = "Error! Handle of TTS Resouce is NULL!\n";
constexpr const char* kNullResource = "Error! Handle of TTS resource is NULL!\n";

// Indexed by the distance from the charset's first Greek code. Each name ends in a space so that
// it does not run into the letters after it.
const char* const _g_greekLetter[24] = {
    "alpha ", "beta ", "gamma ",   "delta ",   "epsilon ", "zeta ", "eta ", "theta ",
    "iota ",  "kappa ", "lambda ", "mu ",      "nu ",      "xi ",   "omicron ", "pi ",
    "rho ",   "sigma ", "tau ",    "upsilon ", "phi ",     "chi ",  "psi ",     "omega "};

// The Chinese dictionary, segmenter and rules exist once per process, so one directory's
// data is loaded at a time; it goes when its last user releases it.
std::mutex g_shared_lock;
tts_shared_data* g_shared = nullptr;  // guarded by g_shared_lock
// Goes up once per complete load and does not drop on unloading, so it shows whether resources
// shared the data or loaded it again.
std::atomic<int> g_load_count{0};

TTSHANDLE* as_handle(long long h) { return reinterpret_cast<TTSHANDLE*>(static_cast<intptr_t>(h)); }
TTSRESOURCE* as_resource(long long r) { return reinterpret_cast<TTSRESOURCE*>(static_cast<intptr_t>(r)); }
long long as_id(const void* p) { return static_cast<long long>(reinterpret_cast<intptr_t>(p)); }

// Undoes both process-wide loads at once. load_shared also calls it when the rules failed to load,
// because the segmenter is already up by then.
void unload_chinese() {
    emorna_segment_uninit_res();
    tts_chinese_rules_clear();
}

// Loads the five files of `directory`; null after the failing step's message.
tts_shared_data* load_shared(const std::string& directory) {
    // The unique_ptr deletes the record on every early return, but the segmenter, the rules and
    // the English library are not tied to it. Each failing step below therefore has to undo the
    // earlier ones by hand.
    auto data = std::make_unique<tts_shared_data>();
    data->directory = directory;
    if (emorna_segment_init_res(directory.c_str()) == 0) {
        g2p_print("Error! Initialization of emorna segment library is failed! %s/word_data.dat\n",
                  directory.c_str());
        return nullptr;
    }
    if (tts_chinese_rules_load(directory.c_str()) == 0) {
        g2p_print("Error! Initialization of polyphone rules is failed! %s/polyphoneRules.txt\n",
                  directory.c_str());
        unload_chinese();
        return nullptr;
    }
    data->english = TextLibInitialENG(directory.c_str());
    if (data->english == nullptr) {
        g2p_print("Error! Loading English text library failed! %s/EnText.dat\n", directory.c_str());
        unload_chinese();
        return nullptr;
    }
    // The second table is not read when the first one fails. At this point the segmenter, the
    // rules and the English library are all loaded, so all three are given back.
    if (!LoadConvTable(directory + "/Conv1.dat", kConv1Size, data->conv1) ||
        !LoadConvTable(directory + "/Conv2.dat", kConv2Size, data->conv2)) {
        TextLibFreeENG(data->english);
        unload_chinese();
        return nullptr;
    }
    // Counted only after every step has succeeded; from here on the caller owns the record through
    // a raw pointer.
    g_load_count.fetch_add(1);
    return data.release();
}

// Hands out the loaded data and adds a user, or loads it for the first one. The lock is held
// during the whole load, so a second caller waits and then shares the result. A failed load leaves
// g_shared null, and the next call tries again.
tts_shared_data* acquire_shared(const char* directory) {
    std::lock_guard<std::mutex> guard(g_shared_lock);
    if (g_shared != nullptr) {
        // Compares the spelling, not the place on disk: "data" and "data/" count as two
        // directories, and the second is refused while the first is in use.
        if (g_shared->directory != directory) {
            g2p_print("Error! Text library of another directory (%s) is in use!\n", g_shared->directory.c_str());
            return nullptr;
        }
        ++g_shared->users;
        return g_shared;
    }
    g_shared = load_shared(directory);
    if (g_shared != nullptr) g_shared->users = 1;
    return g_shared;
}

// Gives back one reference. With two users the first call only lowers the count to 1; the second
// brings it to 0, frees everything and clears g_shared, after which another directory can be
// loaded.
void release_shared(tts_shared_data* data) {
    if (data == nullptr) return;
    std::lock_guard<std::mutex> guard(g_shared_lock);
    if (--data->users > 0) return;
    TextLibFreeENG(data->english);
    unload_chinese();
    if (g_shared == data) g_shared = nullptr;
    delete data;
}

// Borrows the resource's table pointers without copying, so the result must not outlive the
// resource's reference to the shared data.
TCodeConvTables tables_of(const TTSRESOURCE* res) {
    TCodeConvTables t;
    t.conv1 = res->big5_table;
    t.conv2 = res->gbk_table;
    return t;
}

// The units the filter knows, by the text's charset: GB/GBK, or Big5 for text that is
// to be converted from Big5 (read as GBK, a quarter of Big5's characters would be
// dropped as invalid units).
struct filter_charset {
    // Two-byte codes with the lead byte in the high half, the same form filter_units builds. Each
    // of them restarts the count of the clause length.
    unsigned marks[6];           // sentence marks
    // The comma is not among the marks: it counts as part of the clause and is replaced by
    // full_stop only when the clause has grown long.
    unsigned comma, full_stop;
    unsigned greek_first;        // α; the 24 lower-case letters follow
    // Tells whether a lead and trail byte form a unit that may stay; refused pairs are dropped
    // whole.
    bool (*kept)(unsigned lead, unsigned trail);
};

// Lead bytes fall into bands with their own trail ranges. For example 0xB0 0x41 stays, while 0xA2
// 0x41 goes, because leads 0xA1 to 0xA9 need a trail from 0xA1 up, except that 0xA8 and 0xA9 also
// take 0x40 to 0xA0.
bool gbk_kept(unsigned lead, unsigned trail) {
    if (lead >= 0x81 && lead <= 0xA0) return trail >= 0x40 && trail <= 0xFE;
    if (lead >= 0xA1 && lead <= 0xA9)
        return (trail >= 0xA1 && trail <= 0xFE) || ((lead == 0xA8 || lead == 0xA9) && trail >= 0x40 && trail <= 0xA0);
    if (lead >= 0xAA && lead <= 0xAF) return trail >= 0x40 && trail <= 0xA0;
    if (lead >= 0xB0 && lead <= 0xF7) return trail >= 0x40 && trail <= 0xFE;
    if (lead >= 0xF8 && lead <= 0xFE) return trail >= 0x40 && trail <= 0xA0;
    return false;
}

// The trail range has a gap: 0x7F to 0xA0 is refused, so 0xA4 0x40 stays and 0xA4 0x80 does not.
bool big5_kept(unsigned lead, unsigned trail) {
    return lead >= 0xA1 && lead <= 0xF9 && ((trail >= 0x40 && trail <= 0x7E) || (trail >= 0xA1 && trail <= 0xFE));
}

constexpr filter_charset kGbkCharset = {{0xA1A3, 0xA3A1, 0xA3BF, 0xA1A2, 0xA3BA, 0xA3BB}, 0xA3AC, 0xA1A3, 0xA6C1, gbk_kept};
constexpr filter_charset kBig5Charset = {{0xA143, 0xA149, 0xA148, 0xA142, 0xA147, 0xA146}, 0xA141, 0xA143, 0xA35C, big5_kept};

// Keeps printable ASCII and the known units, makes a long clause end at its full-width
// comma and spells lower-case Greek letters; false when the result reaches the text's
// length + 99 bytes.
bool filter_units(const char* text, std::string& out, const filter_charset& cs) {
    const size_t length = std::strlen(text);
    // The result may outgrow the text because a two-byte Greek letter becomes a word of up to
    // eight bytes. A text of 10 bytes fails once the output reaches 109.
    const size_t limit = length + 99;
    const auto* p = reinterpret_cast<const unsigned char*>(text);
    // ASCII characters do not add to this count, and an ordinary comma that is kept does not reset
    // it.
    int since_mark = 0;  // two-byte characters since the last sentence mark
    for (size_t i = 0; i < length;) {
        const unsigned b = p[i];
        if (b >= 0x20 && b <= 0x7E) {
            out += static_cast<char>(b);
            ++i;
        } else if (p[i + 1] == 0) {
            // A last byte that is not printable ASCII has only the terminating zero after it and
            // is dropped. This test also keeps the pair code below from stepping over the end of
            // the text.
            break;
        } else if (b < 0x20 || b == 0x7F) {
            ++i;  // a control byte is never a lead byte: dropping the next byte with it would eat a letter
        } else {
            const unsigned lead = b;
            const unsigned trail = p[i + 1];
            const unsigned code = lead << 8 | trail;
            i += 2;
            // Marks are tested before anything else, so they are copied without asking kept and
            // without being counted.
            if (std::find(std::begin(cs.marks), std::end(cs.marks), code) != std::end(cs.marks)) {
                since_mark = 0;
                out += static_cast<char>(lead);
                out += static_cast<char>(trail);
            } else {
                // Counted before the kept test, so dropped units lengthen the clause too.
                ++since_mark;
                if (!cs.kept(lead, trail)) continue;
                // The comma has already counted itself: after 24 two-byte characters it is number
                // 25 and becomes a full stop, after 23 it is number 24 and stays a comma.
                if (code == cs.comma && since_mark > 24) {
                    out += static_cast<char>(cs.full_stop >> 8);
                    out += static_cast<char>(cs.full_stop & 0xFF);
                    since_mark = 0;
                } else if (code >= cs.greek_first && code < cs.greek_first + 24) {
                    // In GBK, 0xA6C3 minus 0xA6C1 is 2, which gives "gamma ".
                    out += _g_greekLetter[code - cs.greek_first];
                } else {
                    out += static_cast<char>(lead);
                    out += static_cast<char>(trail);
                }
            }
        }
        if (out.size() >= limit) return false;
    }
    return true;
}

// Writes the text kind (1 English, 2 Chinese or mixed) of the whole text into the text
// handles of a mixed mode.
void detect_language(TTSHANDLE* h, const std::string& text) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.c_str());
    const size_t n = text.size();
    // Starting at 1 tips short texts towards English. "ab12" gives 3 letters against 4 / 2 and is
    // kind 1; "a123" gives 2, which is not more than 2, and is kind 2.
    size_t letters = 1;
    bool chinese = false;
    for (size_t i = 0; i < n && !chinese; ++i) {
        if ((p[i] >= 'a' && p[i] <= 'z') || (p[i] >= 'A' && p[i] <= 'Z')) {
            ++letters;
        } else if (p[i] >= 0x80 && i + 1 < n && p[i + 1] != 0) {
            // One unit with such a lead byte settles the matter and ends the loop. Other two-byte
            // units, such as full-width punctuation, are stepped over as a pair and weigh only
            // through the length n.
            if (p[i] >= 0xB0 && p[i] <= 0xF7) chinese = true;
            ++i;
        }
    }
    const uint32_t kind = (!chinese && letters > n / 2) ? 1 : 2;
    if (h->english != nullptr) h->english->text_kind = kind;
    // Mode 3 pairs English with Chinese variety 0 and mode 4 with variety 1; ttsPrepare calls this
    // function in those two modes only.
    TTEXTHANDLECHS* chs = h->chinese[h->language_mode == 4 ? 1 : 0];
    if (chs != nullptr) chs->text_kind = static_cast<int32_t>(kind);
}

// Clears the per-sentence state of the text handles that the handle's mode uses.
void clear_text(TTSHANDLE* h) {
    // Modes 0 and 1 index the Chinese handles directly, 2 is English alone, and 3 and 4 are mixed,
    // with the Chinese index at mode - 3.
    const uint32_t mode = h->language_mode;
    if ((mode == 0 || mode == 1) && h->chinese[mode] != nullptr) ClearTextInfoCHS(h->chinese[mode]);
    if (mode == 2 && h->english != nullptr) ClearTextInfoENG(h->english);
    if (mode == 3 || mode == 4) {
        if (h->chinese[mode - 3] != nullptr) ClearTextInfoCHS(h->chinese[mode - 3]);
        if (h->english != nullptr) ClearTextInfoENG(h->english);
    }
}

// Walks the whole list; prepare compares these counts to choose between encodings.
size_t word_count(const TUTTERANCE* utt) {
    size_t n = 0;
    for (const TELEMENT* w = utt->words; w != nullptr; w = w->next) ++n;
    return n;
}

// One pair per word: ('C', pinyin) when every syllable has a code, else ('E', phones).
// False after "GenLabel fail" when a word's syllable chain is shorter than its count.
bool read_out_words(const TUTTERANCE* utt, tts_pairs& out) {
    for (const TELEMENT* w = utt->words; w != nullptr; w = w->next) {
        if (w->child_count == 0) {
            // A word without syllables still gets an empty pair, which keeps pairs and words in
            // step.
            out.emplace_back('C', std::string());
            continue;
        }
        std::string pinyin;
        std::string phones;
        bool chinese = true;
        const TELEMENT* syl = w->first_child;
        // The count, not the end of the chain, bounds the walk, so a chain that ends early is
        // noticed instead of giving a shortened word.
        for (int i = 0; i < w->child_count; ++i, syl = syl->next) {
            if (syl == nullptr) {
                g2p_print("GenLabel fail: pSyl NULL: %d\n", i);
                return false;
            }
            const auto* attr = static_cast<const TSYLLABLEATTR*>(syl->attributes);
            // A syllable without attributes is treated like one with code 0.
            const unsigned code = attr != nullptr ? attr->code : 0;
            // One syllable without a code turns the whole word into phones. Since that may show
            // only at the last syllable, both strings are built side by side and one is thrown
            // away.
            if (code == 0) {
                chinese = false;
            } else if (code < static_cast<unsigned>(kMaxSyllableCode)) {
                // The code is the pinyin's index times ten plus a digit: 123 gives entry 12
                // followed by "3" and a space.
                pinyin += Mandarinpinyinarray[code / 10];
                pinyin += static_cast<char>('0' + code % 10);
                pinyin += ' ';
            }  // an unknown code (a failed look-up) names no syllable: left out
            // The parent test stops at the syllable's own phones, because the chain may run on
            // into those of the next syllable.
            for (const TELEMENT* ph = syl->first_child; ph != nullptr && ph->parent == syl; ph = ph->next) {
                phones += ph->text;
                phones += ' ';
            }
        }
        if (chinese) out.emplace_back('C', std::move(pinyin));
        else out.emplace_back('E', std::move(phones));
    }
    return true;
}

// Frees a handle's current utterance and puts the handle back to rest when ttsPrepare
// leaves, whichever way it leaves.
struct prepare_scope {
    TTSHANDLE* h;
    // State 3 marks a handle at work and 2 one at rest, the value ttsHandleAlloc also sets.
    // Clearing stop_request here means that a stop counts only when it is raised after the call
    // has begun.
    explicit prepare_scope(TTSHANDLE* handle) : h(handle) {
        h->state = 3;
        h->stop_request = 0;
    }
    ~prepare_scope() {
        if (h->current != nullptr) FreeUtterance(h->current);
        h->current = nullptr;
        h->state = 2;
    }
    // Frees the previous utterance before allocating, so the handle holds at most one. When the
    // allocation fails, current is null and so is the result.
    TUTTERANCE* fresh() {
        if (h->current != nullptr) FreeUtterance(h->current);
        h->current = AllocUtterance(nullptr);
        return h->current;
    }
    void drop() {
        if (h->current != nullptr) FreeUtterance(h->current);
        h->current = nullptr;
    }
};

// One encoding of the trial: its converted copy of the text and the analysis of it.
struct trial {
    std::string text;
    // Owned by the trial until prepare moves it into the handle; the losing trials free theirs
    // when the array goes out of scope.
    TUTTERANCE* utt = nullptr;
    // Points into this trial's own text, so it is good only as long as the trial lives.
    const char* next = nullptr;
    ~trial() {
        if (utt != nullptr) FreeUtterance(utt);
    }
};

// Where the analysis stopped, checked to lie inside the text and moved past one unit
// when it did not move at all, so the loop always advances.
const char* advance(const char* text, const char* next) {
    const size_t length = std::strlen(text);
    if (next < text || next > text + length) return nullptr;
    if (next == text && length > 0) {
        const auto lead = static_cast<unsigned char>(text[0]);
        return text + ((lead >= 0x80 && length > 1) ? 2 : 1);
    }
    return next;
}

// Runs one round per sentence and appends its words to out. Encodings 1 to 3 are taken as given,
// and any other value makes the code try all three. An unfinished text in one-sentence mode also
// returns 1.
int prepare(TTSHANDLE* h, const char* text, int encoding, tts_pairs& out) {
    std::string filtered;
    if (!filter_units(text, filtered, encoding == 3 ? kBig5Charset : kGbkCharset)) {
        g2p_print("too many greek letter!\n");
        return 0;
    }
    if (h == nullptr) {
        g2p_print("%s", kNullHandle);
        return 0;
    }
    const long long handle = as_id(h);
    prepare_scope scope(h);
    // Detection looks at the whole filtered text once, before it is cut into sentences. The flag
    // then stays 0 until a text is finished, so that calls for the later sentences keep the kind
    // found for the first.
    if (h->detect_language == 1 && (h->language_mode == 3 || h->language_mode == 4)) detect_language(h, filtered);
    h->detect_language = 0;
    const TCodeConvTables tables = h->resource != nullptr ? tables_of(h->resource) : TCodeConvTables{};
    // Common way out when an analysis or allocation fails: it clears the sentence state, frees the
    // utterance and asks for a new detection on the next text.
    auto failed = [&]() {
        clear_text(h);
        scope.drop();
        g2p_print("Error! Text analysis is failed!\n");
        h->detect_language = 1;
        return 0;
    };

    std::string converted;  // the rest of the text once a conversion was made
    const char* cur = filtered.c_str();
    int enc = encoding;
    bool whole = true;
    // A stop request is seen between sentences only. The words read so far stay in out, the call
    // returns 1, and the next text is detected afresh.
    while (*cur != 0 && h->stop_request == 0) {
        const char* next = nullptr;
        TUTTERANCE* utt = nullptr;
        if (enc >= 1 && enc <= 3) {
            if (enc != 1) {
                // Here cur still points into filtered. Once enc is 1 this branch is not entered
                // again, so converted keeps its contents and cur may go on pointing into it.
                converted.assign(cur);
                // The conversion works in the string's own buffer, so the length is afterwards
                // judged by the terminating zero and not by size().
                ConvertCode(&tables, converted.data(), enc);
                cur = converted.c_str();
                if (*cur == 0) break;  // nothing of the text survived the conversion
            }
            utt = scope.fresh();
            if (utt == nullptr) return failed();
            next = advance(cur, TextAnalysis(handle, cur, utt));
            if (next == nullptr) return failed();
        } else {
            // Each encoding gets its own copy of the text, because the conversion overwrites it.
            // Returning from within the loop frees the utterances made so far through the
            // destructors.
            trial trials[3];
            for (int e = 1; e <= 3; ++e) {
                trial& t = trials[e - 1];
                t.text.assign(cur);
                ConvertCode(&tables, t.text.data(), e);
                t.utt = AllocUtterance(nullptr);
                if (t.utt == nullptr) return failed();
                if (t.text.c_str()[0] == 0) {  // nothing survived this conversion: no syllables
                    t.next = t.text.c_str();
                    continue;
                }
                const char* at = TextAnalysis(handle, t.text.c_str(), t.utt);
                // The three analyses share the handle's text state, so it is cleared before the
                // next trial starts.
                ClearTextInfo(handle, t.utt);
                t.next = at != nullptr ? advance(t.text.c_str(), at) : nullptr;
                // A failed analysis in one encoding ends the call, even if another encoding would
                // have worked.
                if (t.next == nullptr) return failed();
            }
            int best = -1;
            // The encoding with the fewest words wins, and one giving 1000 words or more is not
            // chosen. Counts of 12, 7 and 7 pick encoding 2, since a tie keeps the earlier one.
            size_t fewest = 1000;
            for (int e = 0; e < 3; ++e) {
                // Without this test an utterance with no syllables could win by having the fewest
                // words.
                if (trials[e].utt->syllable_count == 0) continue;
                const size_t words = word_count(trials[e].utt);
                if (words < fewest) {
                    fewest = words;
                    best = e;
                }
            }
            if (best < 0) {
                // No encoding gives syllables: skip this sentence as GB read it and go on.
                cur += trials[0].next - trials[0].text.c_str();
                continue;
            }
            g2p_print("Encoding type: %d\n", best + 1);
            g2p_print("%s\n", trials[best].utt->text);
            // Frees whatever the handle still holds, then moves the winner into it. Setting the
            // trial's pointer to null keeps its destructor from freeing the same utterance again.
            scope.drop();
            h->current = trials[best].utt;
            trials[best].utt = nullptr;
            utt = h->current;
            // The rest must be copied before the trials are destroyed at the end of this block. It
            // is already converted, so the following sentences run as encoding 1 without another
            // trial.
            converted.assign(trials[best].next);
            cur = converted.c_str();
            next = cur;
            enc = 1;
        }
        ClearTextInfo(handle, utt);
        enc = 1;
        cur = next;
        // A sentence that yields no syllables adds nothing to out and does not count as the one
        // sentence of one-sentence mode.
        if (utt->syllable_count == 0) {
            scope.drop();
            continue;
        }
        if (!read_out_words(utt, out)) {
            scope.drop();
            h->detect_language = 1;
            return 0;
        }
        scope.drop();
        if (h->one_sentence == 1) {
            // Text left over means the caller has more to prepare, so the detection flag must stay
            // 0 for the next call.
            whole = *cur == 0;
            break;
        }
    }
    if (whole) h->detect_language = 1;
    return 1;
}

}  // namespace

int tts_shared_data_load_count() { return g_load_count.load(); }

// Runs the same filter as ttsPrepare without needing a handle. It is false for null text or when
// the result grows past its limit, and out may then hold a partial result.
bool tts_filter_text(const char* text, int encoding, std::string& out) {
    out.clear();
    return text != nullptr && filter_units(text, out, encoding == 3 ? kBig5Charset : kGbkCharset);
}

// Exceptions such as a failed allocation are printed and turned into 0, so none of them leaves the
// function.
int GenLabel(const TUTTERANCE* utt, tts_pairs& out) try {
    return utt != nullptr && read_out_words(utt, out) ? 1 : 0;
} catch (const std::exception& e) {
    g2p_print("Error! %s\n", e.what());
    return 0;
}

// Builds the resource first, since the handle copies its settings, and undoes everything in turn
// if a later step fails. The id written to handle is 0 unless the whole call succeeds. ttsClose is
// the counterpart that frees both objects.
int ttsInitialByLibPath(const char* directory, long long* handle) try {
    if (directory == nullptr || handle == nullptr) return 0;
    *handle = 0;
    // The length has to stay below the limit to leave room for the terminating zero, which the
    // copy below includes.
    if (std::strlen(directory) >= static_cast<size_t>(kTtsDirectoryMax)) {
        g2p_print("Error! Library path is too long!\n");
        return 0;
    }
    auto* res = static_cast<TTSRESOURCE*>(std::calloc(1, sizeof(TTSRESOURCE)));
    if (res == nullptr) {
        g2p_print("Error! Memory allocation for TTS resource is failed!\n");
        return 0;
    }
    std::memcpy(res->directory, directory, std::strlen(directory) + 1);
    // The load flags are requests that TextLibInitial reads. Fields not set here stay zero from
    // calloc, so Chinese variety 1 is neither loaded nor available.
    res->load_chinese[0] = 1;
    res->load_english = 1;
    res->voice_enabled[0][0] = 1;
    res->voice_enabled[2][0] = 1;
    res->voice_count[0] = 2;
    res->voice_count[2] = 2;
    std::strcpy(res->voice_file[0][0], "chs_female.bin");
    std::strcpy(res->voice_file[0][1], "chs_male.bin");
    std::strcpy(res->voice_file[2][0], "eng_female.bin");
    std::strcpy(res->voice_file[2][1], "eng_male.bin");
    std::strcpy(res->voice_description[0][0], "Mandarin, female");
    std::strcpy(res->voice_description[0][1], "Mandarin, male");
    std::strcpy(res->voice_description[2][0], "English, female");
    std::strcpy(res->voice_description[2][1], "English, male");
    res->language_available[0] = 1;
    res->language_available[2] = 1;
    res->selected_voice[0] = 0;
    // A negative voice makes HtsInitial skip the language.
    res->selected_voice[1] = -1;
    res->selected_voice[2] = 0;
    // The mixed mode relies on languages 0 and 2, the two marked available above.
    res->language_mode = 3;
    res->factor_a = 1.0f;
    res->factor_b = 1.0f;
    if (TextLibInitial(as_id(res)) == 0) {
        g2p_print("Error! Initialization of text library is failed!\n");
        TextLibFree(as_id(res));  // a library needs releasing here, or it would never be
        std::free(res);
        return 0;
    }
    const long long h = ttsHandleAlloc(as_id(res));
    if (h == 0) {
        TextLibFree(as_id(res));
        HtsLibFree(as_id(res));
        std::free(res);
        g2p_print("Error! Alloc handle failed!\n");
        return 0;
    }
    *handle = h;
    return 1;
} catch (const std::exception& e) {
    g2p_print("Error! %s\n", e.what());
    return 0;
}

// May be called again on the same resource: it loads only what is asked for and still missing, and
// takes the shared reference once. After a failure that reference may still be held, so the caller
// has to go through TextLibFree.
int TextLibInitial(long long resource) try {
    TTSRESOURCE* res = as_resource(resource);
    if (res == nullptr) {
        g2p_print("%s", kNullResourceLib);
        return 0;
    }
    const bool chinese = (res->load_chinese[0] != 0 && res->chinese_lib[0] == nullptr) ||
                         (res->load_chinese[1] != 0 && res->chinese_lib[1] == nullptr);
    const bool english = res->load_english != 0 && res->english_lib == nullptr;
    if (res->shared == nullptr) {
        res->shared = acquire_shared(res->directory);
        if (res->shared == nullptr) return 0;
    }
    if (chinese && TextLibInitialCHS(res->directory, resource) == 0) {
        g2p_print("Error! Loading Chinese text library failed!\n");
        return 0;
    }
    if (english) res->english_lib = res->shared->english;
    // These point into the vectors of the shared data, which stay unchanged after loading, so they
    // hold good as long as this resource keeps its reference.
    res->big5_table = res->shared->conv1.data();
    res->gbk_table = res->shared->conv2.data();
    return 1;
} catch (const std::exception& e) {
    g2p_print("Error! %s\n", e.what());
    return 0;
}

// The path is unused because the dictionary itself lives in the shared data; this only makes the
// resource's own zeroed record.
int TextLibInitialCHS(const char* /*path*/, long long resource) {
    TTSRESOURCE* res = as_resource(resource);
    if (res == nullptr) return 0;
    auto* lib = static_cast<TTEXTLIBCHS*>(std::calloc(1, sizeof(TTEXTLIBCHS)));
    if (lib == nullptr) return 0;
    res->chinese_lib[0] = lib;
    return 1;
}

int TextLibFreeCHS(long long resource) {
    TTSRESOURCE* res = as_resource(resource);
    if (res == nullptr) return 0;
    TTEXTLIBCHS* libs[2] = {res->chinese_lib[0], res->chinese_lib[1]};
    if (libs[1] == libs[0]) libs[1] = nullptr;  // one shared record is freed once
    for (TTEXTLIBCHS* lib : libs) {
        if (lib == nullptr) continue;
        if (lib->lexicon != nullptr) LexiconFree(lib->lexicon);
        MEBinSortFree(lib->model);
        if (lib->file != nullptr) std::fclose(lib->file);
        std::free(lib);
    }
    res->chinese_lib[0] = res->chinese_lib[1] = nullptr;
    return 1;
}

long long GetLexiconHandle(const TTEXTLIBCHS* lib) { return lib != nullptr ? as_id(lib->lexicon) : 0; }

// Calling it twice does no harm, as the second call finds only null pointers. The borrowed
// pointers are cleared before release_shared, which may free what they point to.
int TextLibFree(long long resource) {
    TTSRESOURCE* res = as_resource(resource);
    if (res == nullptr) {
        g2p_print("%s", kNullResourceLib);
        return 0;
    }
    if (res->chinese_lib[0] != nullptr || res->chinese_lib[1] != nullptr) TextLibFreeCHS(resource);
    // The English library, the tables, the segmenter and the rules belong to the shared
    // data: this resource only lets go of its reference.
    res->english_lib = nullptr;
    res->big5_table = nullptr;
    res->gbk_table = nullptr;
    release_shared(res->shared);
    res->shared = nullptr;
    return 1;
}

int HtsLibFree(long long resource) {
    TTSRESOURCE* res = as_resource(resource);
    if (res == nullptr) {
        g2p_print("\nError! Pointer of TTS Handle is NULL!");
        return 0;
    }
    for (auto& language : res->voice_data)
        for (THTSVOICELIB*& voice : language) {
            // Taking the pointer by reference lets the loop clear the slot itself, so a second
            // call finds nothing left to free.
            BasicHtsLibFree(voice);
            voice = nullptr;
        }
    return 1;
}

int ttsCloseResource(long long resource) {
    TTSRESOURCE* res = as_resource(resource);
    if (res == nullptr) {
        g2p_print("%s", kNullResource);
        return 0;
    }
    TextLibFree(resource);
    HtsLibFree(resource);
    std::free(res);
    return 1;
}

// Copies the voices, factors, languages and mode out of the resource, so later changes to the
// handle's mode do not touch other handles. The handle keeps a plain pointer to the resource,
// which does not count its handles.
long long ttsHandleAlloc(long long resource) {
    TTSRESOURCE* res = as_resource(resource);
    if (res == nullptr) {
        g2p_print("%s", kNullResource);
        return 0;
    }
    auto* h = static_cast<TTSHANDLE*>(std::calloc(1, sizeof(TTSHANDLE)));
    if (h == nullptr) {
        g2p_print("Error! Memory allocation for TTS Handle is failed!\n");
        return 0;
    }
    h->resource = res;
    h->state = 2;
    h->factor_a = res->factor_a;
    h->factor_b = res->factor_b;
    for (int l = 0; l < kTtsLanguages; ++l) {
        h->selected_voice[l] = res->selected_voice[l];
        h->language_available[l] = res->language_available[l];
    }
    h->language_mode = res->language_mode;
    h->detect_language = 1;
    TextInitial(as_id(h));
    HtsInitial(as_id(h));
    return as_id(h);
}

// Makes the text handles that the current mode needs and leaves existing ones alone, so
// ttsSetLangMode can call it after each change. A library not yet loaded is requested through its
// flag and fetched on the spot.
int TextInitial(long long handle) try {
    TTSHANDLE* h = as_handle(handle);
    if (h == nullptr || h->resource == nullptr) {
        g2p_print("%s", kNullHandle);
        return 0;
    }
    TTSRESOURCE* res = h->resource;
    auto chinese = [&](int variety) {
        if (h->chinese[variety] != nullptr) return true;
        if (res->chinese_lib[variety] == nullptr) {
            res->load_chinese[variety] = 1;
            TextLibInitial(as_id(res));
        }
        // The library pointer decides here, not the result of TextLibInitial.
        if (res->chinese_lib[variety] == nullptr) return false;
        h->chinese[variety] = TextInitialCHS(res->chinese_lib[variety], static_cast<uint8_t>(variety));
        return h->chinese[variety] != nullptr;
    };
    auto english = [&]() {
        if (h->english != nullptr) return true;
        if (res->english_lib == nullptr) {
            res->load_english = 1;
            TextLibInitial(as_id(res));
        }
        h->english = TextInitialENG(res->english_lib);
        return h->english != nullptr;
    };
    switch (h->language_mode) {
        case 0: return chinese(0) ? 1 : 0;
        case 1: return chinese(1) ? 1 : 0;
        case 2: return english() ? 1 : 0;
        // If the Chinese part fails, the English one is not attempted. Whatever was made before a
        // failure stays with the handle until TextFree.
        case 3: return chinese(0) && english() ? 1 : 0;
        case 4: return chinese(1) && english() ? 1 : 0;
        default: return 0;
    }
} catch (const std::exception& e) {
    g2p_print("Error! %s\n", e.what());
    return 0;
}

// Can be run again to rebuild the engines, since each old one is freed before its successor is
// made. It stops at the first engine that fails and leaves the earlier ones in place.
int HtsInitial(long long handle) {
    TTSHANDLE* h = as_handle(handle);
    if (h == nullptr || h->resource == nullptr) {
        g2p_print("%s", kNullHandle);
        return 0;
    }
    for (int l = 0; l < kTtsLanguages; ++l) {
        const int v = h->selected_voice[l];
        if (v < 0) continue;
        BasicHtsFree(h->engines[l]);
        // A voice number beyond the table is passed on with null voice data instead of reading
        // past the array.
        h->engines[l] = BasicHtsInitial(v < kTtsVoices ? h->resource->voice_data[l][v] : nullptr, l, v);
        if (h->engines[l] == nullptr) return 0;
        h->engines[l]->factors[0] = h->resource->factor_a;
        h->engines[l]->factors[1] = h->resource->factor_b;
    }
    return 1;
}

int HtsFree(long long handle) {
    TTSHANDLE* h = as_handle(handle);
    if (h == nullptr) {
        g2p_print("%s", kNullHandle);
        return 0;
    }
    for (THTSENGINE*& engine : h->engines) {
        BasicHtsFree(engine);
        engine = nullptr;
    }
    return 1;
}

int TextFree(long long handle) {
    TTSHANDLE* h = as_handle(handle);
    if (h == nullptr) {
        g2p_print("%s", kNullHandle);
        return 0;
    }
    for (TTEXTHANDLECHS*& chs : h->chinese) {
        if (chs != nullptr) TextFreeCHS(chs);
        chs = nullptr;
    }
    if (h->english != nullptr) TextFreeENG(h->english);
    h->english = nullptr;
    return 1;
}

// Frees what the handle owns before the record itself; the resource is left alone and has to be
// closed separately or through ttsClose.
int ttsHandleFree(long long handle) {
    TTSHANDLE* h = as_handle(handle);
    if (h == nullptr) {
        g2p_print("%s", kNullHandle);
        return 0;
    }
    if (h->current != nullptr) FreeUtterance(h->current);
    h->current = nullptr;
    TextFree(handle);
    HtsFree(handle);
    std::free(h);
    return 1;
}

// Also frees the resource, so it fits a resource that serves this one handle. The pointer is
// cleared afterwards because the record behind it is gone.
int ttsClose(long long handle) {
    TTSHANDLE* h = as_handle(handle);
    if (h == nullptr) {
        g2p_print("%s", kNullHandle);
        return 0;
    }
    if (h->resource == nullptr) g2p_print("%s", kNullResource);
    else ttsCloseResource(as_id(h->resource));
    h->resource = nullptr;
    return ttsHandleFree(handle);
}

// Accepts modes 0 to 2 when that language is available and mode 3 when both 0 and 2 are; from 4 on
// it refuses.
int ttsSetLangMode(long long handle, int mode) {
    TTSHANDLE* h = as_handle(handle);
    if (h == nullptr) {
        g2p_print("%s", kNullHandle);
        return 0;
    }
    if (mode < 0) {
        g2p_print("Error! Wrong language mode!\n");
        return 0;
    }
    if (mode <= 2 && h->language_available[mode] == 0) return 0;
    if (mode == 3 && (h->language_available[0] == 0 || h->language_available[2] == 0)) return 0;
    if (mode >= 4) return 0;
    const uint32_t old = h->language_mode;
    h->language_mode = static_cast<uint32_t>(mode);
    if (TextInitial(handle) == 0) {
        // The old mode comes back when the text handles for the new one cannot be made, so the
        // handle goes on as before.
        h->language_mode = old;
        return 0;
    }
    return 1;
}

// Clears the state in the handle only; utt is checked for null but not changed.
int ClearTextInfo(long long handle, TUTTERANCE* utt) {
    TTSHANDLE* h = as_handle(handle);
    if (h == nullptr) {
        g2p_print("%s", kNullHandle);
        return 0;
    }
    if (utt == nullptr) {
        g2p_print("Error! UTTERANCE is NULL!\n");
        return 0;
    }
    clear_text(h);
    return 1;
}

// Passes the text to the Chinese or English analyser and returns where it stopped, or null on
// failure. It fills utt but does not take it over.
const char* TextAnalysis(long long handle, const char* text, TUTTERANCE* utt) try {
    TTSHANDLE* h = as_handle(handle);
    if (h == nullptr) {
        g2p_print("%s", kNullHandle);
        return nullptr;
    }
    if (text == nullptr || utt == nullptr) return nullptr;
    const uint32_t mode = h->language_mode;
    const char* next = nullptr;
    bool english = false;
    if (mode == 0 || mode == 1) {
        TTEXTHANDLECHS* chs = h->chinese[mode];
        if (chs == nullptr) return nullptr;
        // The single-language modes reset the kind to 0; the mixed modes leave the value that
        // detect_language wrote.
        chs->text_kind = 0;
        next = tts_chinese_analysis(chs, text, utt);
    } else if (mode == 2) {
        if (h->english == nullptr) return nullptr;
        h->english->text_kind = 0;
        english = true;
        next = TextAnalysisENG(h->english, text, utt);
    } else if (mode == 3 || mode == 4) {
        const auto first = static_cast<unsigned char>(text[0]);
        const bool letter = (first >= 'a' && first <= 'z') || (first >= 'A' && first <= 'Z');
        // In a mixed mode English is chosen for a text of kind 1 or for a sentence that starts
        // with an ASCII letter. A Chinese text can therefore switch analyser from one sentence to
        // the next.
        if (h->english != nullptr && (h->english->text_kind == 1 || letter)) {
            english = true;
            next = TextAnalysisENG(h->english, text, utt);
        } else {
            TTEXTHANDLECHS* chs = h->chinese[mode - 3];
            if (chs == nullptr) return nullptr;
            next = tts_chinese_analysis(chs, text, utt);
        }
    } else {
        return nullptr;
    }
    if (utt->phones != nullptr && utt->sentences != nullptr && utt->sentences->attributes != nullptr) {
        auto* sentence = static_cast<TSENTENCEATTR*>(utt->sentences->attributes);
        // 2 stands for English, 1 for Chinese in modes 1 and 4, and 0 for the other Chinese cases.
        // A sentence starting with a letter in mode 3 thus gets 2.
        sentence->language = english ? 2 : ((mode == 1 || mode == 4) ? 1 : 0);
    }
    return next;
} catch (const std::exception& e) {
    g2p_print("Error! %s\n", e.what());
    return nullptr;
}

// If something throws inside prepare, its scope object has already freed the utterance and set the
// handle back to state 2 before the message is printed.
int ttsPrepare(long long handle, const char* text, int encoding, tts_pairs& out) try {
    if (text == nullptr) {
        g2p_print("Error! Text is NULL!\n");
        return 0;
    }
    return prepare(as_handle(handle), text, encoding, out);
} catch (const std::exception& e) {
    g2p_print("Error! %s\n", e.what());
    return 0;
}

// Reads one fixed-size table starting at offset. A short read counts as failure and gives null, so
// a partly filled table is not handed out. The file stays open and belongs to the caller, who
// frees the table with Syl2PhoFree.
TSYL2PHO* Syl2PhoInitial(FILE* file, long offset) {
    if (file == nullptr || offset < 0 || std::fseek(file, offset, SEEK_SET) != 0) return nullptr;
    auto* table = static_cast<TSYL2PHO*>(std::calloc(1, sizeof(TSYL2PHO)));
    if (table == nullptr) return nullptr;
    if (std::fread(table->records, 1, sizeof(table->records), file) != sizeof(table->records)) {
        std::free(table);
        return nullptr;
    }
    return table;
}

void Syl2PhoFree(TSYL2PHO* table) { std::free(table); }

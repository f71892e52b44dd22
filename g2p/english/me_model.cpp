/*
 * Scores string features against weights kept in a packed table, turns the sums into class
 * probabilities, and uses these to tag words and to place phrase breaks in an utterance. Tagging
 * takes two passes: the first picks a tag per word from left to right and stores the full
 * distributions in the handle, the second puts those through a Viterbi search with tag-pair counts
 * and overwrites the tags. The phrase pass reads the tags and syllable counts and marks breaks on
 * phones, so all of these must exist before it runs. Phrase and phrase group elements are then
 * built from the marks.
 */
#include "g2p/english/me_model.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <limits>

#include "g2p/english/en_text_lib.h"
#include "g2p/text_tools.h"

// The position in this list is the class number at the end of a tagger feature and the index into
// the transition counts, so the order must agree with the model data: "vbd" is class 0, "nn" is
// class 6.
const char* const map_poslist[kTagCount] = {
    "vbd", "vb",    "vbn", "vbz", "vbp", "vbg", "nn", "nnp", "nns", "nnps", "fw",  "sym", "ls",
    "dt",  "punc",  "fpunc", "in", "jj", "jjr", "jjs", "1",  "2",   "rb",   "rp",  "rbr", "prp",
    "rbs", "cc",    "of",  "to",  "cd",  "md",  "pos", "wdt", "wp", "wrb",  "ex",  "uh",  "pdt"};

namespace {

// From here to the next offset there are 37 bytes, one more than the largest template count, and
// the 36 length bytes after them end where the buckets begin.
constexpr size_t kFirstAt = 1939;
constexpr size_t kMinLenAt = 1976;
constexpr size_t kBucketsAt = 2012;

const char* const kPos[5] = {"_2", "_1", "0", "1", "2"};

std::string fmt(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string fmt(const char* format, ...) {
    char buffer[128];  // feature strings are at most 127 characters
    va_list args;
    va_start(args, format);
    vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    return buffer;
}

// k must lie in -2 to 2: word_name("w", -1) gives "w_1" and word_name("w", 2) gives "w2".
std::string word_name(const char* prefix, int k) { return std::string(prefix) + kPos[k + 2]; }

}  // namespace

// With first all zero, EnMELookup finds the bucket number at or past first[t + 1] for each
// template and adds nothing, so such a model yields equal probabilities.
void ME_init(MeModel& model, uint32_t templates) {
    model = MeModel{};
    model.templates = templates;
    model.bucket_start.assign(1, 0);
}

void ME_free(MeModel& model) { model = MeModel{}; }

bool ME_load(const uint8_t* file, size_t file_size, uint32_t offset, uint32_t size, uint32_t templates,
             MeModel& model) {
    ME_init(model, templates);
    // Testing the offset first keeps file_size - offset from wrapping; the lower bound on size
    // keeps the fixed-position reads below inside the section.
    if (file == nullptr || offset > file_size || size > file_size - offset || size < kBucketsAt) return false;
    const uint8_t* s = file + offset;
    // The caller must pass at most kPhraserTemplates templates, since both copies fill arrays of
    // that size.
    std::memcpy(model.first, s + kFirstAt, templates + 1);
    std::memcpy(model.min_len, s + kMinLenAt, templates);
    for (uint32_t t = 0; t < templates; ++t)
        if (model.first[t] > model.first[t + 1]) return false;
    const uint32_t last = model.first[templates];
    model.bucket_start.resize(last + 1);
    // A bucket number is one byte, so at most 256 starts (1024 bytes) are read, which ends before
    // the table at 1939. The start at index last only serves as the end of the bucket before it.
    for (uint32_t b = 0; b <= last; ++b) model.bucket_start[b] = TextTools::GetReverseDWord(s + 4 * b);
    for (uint32_t t = 0; t < templates; ++t) {
        for (uint32_t b = model.first[t]; b < model.first[t + 1]; ++b) {
            uint32_t start = model.bucket_start[b], end = model.bucket_start[b + 1];
            if (start < kBucketsAt || end < start || end > size) return false;
            // Each entry is a feature followed by a 4-byte weight. With a shortest length of 5,
            // the third bucket of a template holds entries of 7 + 4 = 11 bytes, so its size must
            // be a multiple of 11; the binary search relies on this to land on entry borders. An
            // empty bucket passes whatever its length.
            int len = model.min_len[t] + static_cast<int>(b - model.first[t]);
            if (end > start && (len < 1 || (end - start) % (len + 4) != 0)) return false;
        }
    }
    model.section.assign(s, s + size);
    return true;
}

// header[2] and header[3] are the offset and size of the model section; header[4] is the file
// offset of the transition counts, which need 4 * 1639 = 6556 bytes after it.
bool MePosTagInitial(const uint8_t* file, size_t file_size, const uint32_t* header, MePosTaggerModel& tagger) {
    tagger = MePosTaggerModel{};
    if (!ME_load(file, file_size, header[2], header[3], kTaggerTemplates, tagger.model)) return false;
    if (header[4] > file_size || file_size - header[4] < 4u * kTransitionCounts) return false;
    tagger.transitions.resize(kTransitionCounts);
    for (int i = 0; i < kTransitionCounts; ++i)
        tagger.transitions[i] = TextTools::GetReverseDWord(file + header[4] + 4 * i);
    return true;
}

void MePosTagFree(MePosTaggerModel& tagger) { tagger = MePosTaggerModel{}; }

// The phraser's section is found through header[6] (offset) and header[7] (size).
bool MePhraseInitial(const uint8_t* file, size_t file_size, const uint32_t* header, MeModel& phraser) {
    return ME_load(file, file_size, header[6], header[7], kPhraserTemplates, phraser);
}

void MePhraseFree(MeModel& phraser) { ME_free(phraser); }

// The feature's length picks the bucket, so only strings of equal length are ever compared. With a
// shortest length of 7, a 9-byte feature goes to bucket first[t] + 2, where the stride is 13. A
// feature that is too short, too long or absent from its bucket leaves the score as it was.
void EnMELookup(const MeModel& model, size_t t, const std::vector<MeItem>& items,
                std::vector<std::vector<double>>& scores) {
    if (t >= model.templates) return;
    for (size_t it = 0; it < items.size(); ++it) {
        for (size_t c = 0; c < items[it].features.size(); ++c) {
            if (t >= items[it].features[c].size()) continue;
            const std::string& f = items[it].features[c][t];
            const int n = static_cast<int>(f.size());
            if (n < model.min_len[t]) continue;
            const uint32_t b = model.first[t] + static_cast<uint32_t>(n - model.min_len[t]);
            if (b >= model.first[t + 1]) continue;
            const uint32_t start = model.bucket_start[b], end = model.bucket_start[b + 1];
            const size_t stride = n + 4;
            if (end <= start) continue;
            int64_t low = 0, high = static_cast<int64_t>((end - start) / stride) - 1;
            while (low <= high) {
                int64_t mid = (low + high) / 2;
                const uint8_t* e = model.section.data() + start + mid * stride;
                // memcmp compares unsigned bytes, and the entries must be sorted in that same
                // order or the search would miss features that are present.
                int cmp = std::memcmp(e, f.data(), n);
                if (cmp == 0) {
                    // The weight follows the string at no particular alignment, so it is read as
                    // an integer and its bits are copied into a float.
                    uint32_t bits = TextTools::GetReverseDWord(e + n);
                    float w;
                    std::memcpy(&w, &bits, 4);
                    scores[it][c] += static_cast<double>(w + w);
                    break;
                }
                if (cmp > 0)
                    high = mid - 1;
                else
                    low = mid + 1;
            }
        }
    }
}

// All templates are summed for all items before any item is normalised. An item none of whose
// features is in the model gets equal probabilities and best 0.
int ME_computeProb(const MeModel& model, std::vector<MeItem>& items) {
    std::vector<std::vector<double>> scores(items.size());
    for (size_t i = 0; i < items.size(); ++i) scores[i].assign(items[i].features.size(), 0.0);
    for (size_t t = 0; t < model.templates; ++t) EnMELookup(model, t, items, scores);
    for (size_t i = 0; i < items.size(); ++i) {
        MeItem& item = items[i];
        const size_t classes = scores[i].size();
        item.prob.assign(classes, 0.0);
        double top = -std::numeric_limits<double>::infinity();
        for (double s : scores[i]) top = std::max(top, s);
        double sum = 0;
        // Subtracting the top score keeps the ratios but makes the largest term exp(0) = 1, so
        // large scores cannot overflow and the sum is at least 1. Scores 1000 and 999 become 1 and
        // 0.368, hence probabilities 0.731 and 0.269.
        for (size_t c = 0; c < classes; ++c) sum += std::exp(scores[i][c] - top);
        item.best = 0;
        for (size_t c = 0; c < classes; ++c) {
            item.prob[c] = std::exp(scores[i][c] - top) / sum;
            if (item.prob[c] > item.prob[item.best]) item.best = static_cast<int>(c);
        }
    }
    return 1;
}

int lookup_pos2(const char* name) {
    if (name == nullptr) return -1;
    for (int i = 0; i < kTagCount; ++i)
        if (std::strcmp(map_poslist[i], name) == 0) return i;
    return -1;
}

// A string's position in the result is its template number, so the order must not change. `tags`
// needs to cover just the words before `word`. For words "the", "cat", tags "dt", word 1 and class
// 6 the result starts "w_2_BEG_6", "w_1_the_6", "w0_cat_6", "w1_END_6" and ends with
// "p_2_BEG_p_1_dt_6".
std::vector<std::string> me_tagger_features(const std::vector<std::string>& words,
                                            const std::vector<std::string>& tags, size_t word, int c) {
    auto w = [&](int k) -> std::string {
        int64_t at = static_cast<int64_t>(word) + k;
        if (at < 0) return "BEG";
        if (at >= static_cast<int64_t>(words.size())) return "END";
        return words[at];
    };
    auto p = [&](int k) -> std::string {
        int64_t at = static_cast<int64_t>(word) + k;
        return at < 0 ? "BEG" : tags[at];
    };
    std::vector<std::string> f;
    for (int k = -2; k <= 2; ++k) f.push_back(fmt("%s_%s_%d", word_name("w", k).c_str(), w(k).c_str(), c));
    f.push_back(fmt("%s_%s_%d", "p_2", p(-2).c_str(), c));
    f.push_back(fmt("%s_%s_%d", "p_1", p(-1).c_str(), c));
    f.push_back(fmt("%s_%s_%s_%s_%d", "p_2", p(-2).c_str(), "p_1", p(-1).c_str(), c));
    return f;
}

// Tags on both sides are read, so the whole utterance must be tagged and the three vectors must
// have equal length. Beyond the ends, words and tags become "BEG" or "END" and syllable counts 0.
// Four times, five single-position strings are followed by four neighbour-pair strings, 4 * (5 +
// 4) = 36, in template order.
std::vector<std::string> me_phraser_features(const std::vector<std::string>& words,
                                             const std::vector<std::string>& tags,
                                             const std::vector<int>& syllables, size_t word, int c) {
    auto at = [&](int k) { return static_cast<int64_t>(word) + k; };
    auto inside = [&](int k) { return at(k) >= 0 && at(k) < static_cast<int64_t>(words.size()); };
    auto w = [&](int k) -> std::string { return inside(k) ? words[at(k)] : (at(k) < 0 ? "BEG" : "END"); };
    auto p = [&](int k) -> std::string { return inside(k) ? tags[at(k)] : (at(k) < 0 ? "BEG" : "END"); };
    auto l = [&](int k) { return inside(k) ? syllables[at(k)] : 0; };
    auto n = [](const char* prefix, int k) { return word_name(prefix, k); };
    std::vector<std::string> f;
    for (int k = -2; k <= 2; ++k) f.push_back(fmt("%s_%s_%d", n("w", k).c_str(), w(k).c_str(), c));
    for (int k = -2; k < 2; ++k)
        f.push_back(fmt("%s_%s_%s_%s_%d", n("w", k).c_str(), w(k).c_str(), n("w", k + 1).c_str(),
                        w(k + 1).c_str(), c));
    for (int k = -2; k <= 2; ++k) f.push_back(fmt("%s_%s_%d", n("p", k).c_str(), p(k).c_str(), c));
    for (int k = -2; k < 2; ++k)
        f.push_back(fmt("%s_%s_%s_%s_%d", n("p", k).c_str(), p(k).c_str(), n("p", k + 1).c_str(),
                        p(k + 1).c_str(), c));
    for (int k = -2; k <= 2; ++k) f.push_back(fmt("%s_%d_%d", n("l", k).c_str(), l(k), c));
    for (int k = -2; k < 2; ++k)
        f.push_back(fmt("%s_%d_%s_%d_%d", n("l", k).c_str(), l(k), n("l", k + 1).c_str(), l(k + 1), c));
    for (int k = -2; k <= 2; ++k)
        f.push_back(fmt("%s_%s_%s_%d_%d", n("p", k).c_str(), p(k).c_str(), n("l", k).c_str(), l(k), c));
    for (int k = -2; k < 2; ++k)
        f.push_back(fmt("%s_%s_%s_%d_%s_%s_%s_%d_%d", n("p", k).c_str(), p(k).c_str(), n("l", k).c_str(), l(k),
                        n("p", k + 1).c_str(), p(k + 1).c_str(), n("l", k + 1).c_str(), l(k + 1), c));
    return f;
}

// Each word is scored as one item with 39 classes, and its winning tag joins `tags` before the
// next word is scored, because that word's features read it. The words therefore cannot be scored
// in one batch. The records in the handle replace those of the previous call and are matched to
// words by position.
int MePosTag(EnTextHandle* handle, const MePosTaggerModel& tagger, TUTTERANCE* utt) {
    if (handle == nullptr || utt == nullptr) return 0;
    std::vector<std::string> words;
    for (TELEMENT* w = utt->words; w != nullptr; w = w->next) words.push_back(w->text);
    handle->word_tags.assign(words.size(), MeWordTags{});
    std::vector<std::string> tags;
    size_t i = 0;
    for (TELEMENT* w = utt->words; w != nullptr; w = w->next, ++i) {
        std::vector<MeItem> items(1);
        items[0].features.resize(kTagCount);
        for (int c = 0; c < kTagCount; ++c) items[0].features[c] = me_tagger_features(words, tags, i, c);
        ME_computeProb(tagger.model, items);
        tags.push_back(map_poslist[items[0].best]);
        std::snprintf(static_cast<TWORDATTR*>(w->attributes)->pos, sizeof(TWORDATTR), "%s", tags.back().c_str());
        MeWordTags& rec = handle->word_tags[i];
        for (int c = 0; c < kTagCount; ++c) {
            rec.tag[c] = static_cast<uint8_t>(c);
            rec.prob[c] = items[0].prob[c];
        }
        rec.count = kTagCount;
    }
    return 1;
}

// d[j] is the best log score of a sequence ending in tag j, and back[t][j] is the tag before it on
// that sequence. When `trans` is too short, no search is made and each word gets tag 0.
std::vector<int> me_viterbi(const std::vector<std::vector<double>>& e, const std::vector<uint32_t>& trans) {
    const size_t n = e.size();
    std::vector<int> best(n, 0);
    if (n == 0 || trans.size() < static_cast<size_t>(kTransitionCounts)) return best;
    auto B = [&](int j, int i) { return static_cast<double>(trans[39 + 40 * j + i]); };
    const double kNone = -std::numeric_limits<double>::infinity();
    // Sums of logs avoid the underflow a long product of probabilities would run into. A zero
    // probability becomes minus infinity, which never beats a finite score.
    auto lg = [&](double x) { return x > 0 ? std::log(x) : kNone; };
    uint32_t m = trans[0];
    for (int i = 1; i < kTagCount; ++i) m = std::min(m, trans[i]);
    std::vector<double> d(kTagCount), next(kTagCount);
    std::vector<std::vector<int>> back(n, std::vector<int>(kTagCount, 0));
    // Column 39 holds the start counts; they are smoothed like the others, but divided by the
    // smallest of the 39 tag counts plus 39.
    for (int j = 0; j < kTagCount; ++j) d[j] = lg((B(j, 39) + 1) / (m + 39.0)) + lg(e[0][j]);
    for (size_t t = 1; t < n; ++t) {
        for (int j = 0; j < kTagCount; ++j) {
            double top = kNone;
            int arg = 0;
            for (int i = 0; i < kTagCount; ++i) {
                // Add-one smoothing over 39 tags: a tag i counted 61 times and followed by j 4
                // times gives (4 + 1) / (61 + 39) = 0.05, and a pair with count 0 still gets 0.01
                // instead of ruling the sequence out.
                double v = lg((B(j, i) + 1) / (trans[i] + 39.0)) + d[i];
                if (v > top) {
                    top = v;
                    arg = i;
                }
            }
            back[t][j] = arg;
            next[j] = top + lg(e[t][j]);
        }
        d = next;
    }
    int j = 0;
    for (int k = 1; k < kTagCount; ++k)
        if (d[k] > d[j]) j = k;
    // Follows the back pointers from the best final tag. back[0] is all zeros, so the last step
    // reads a valid entry whose value is not used.
    for (size_t t = n; t-- > 0;) {
        best[t] = j;
        j = back[t][j];
    }
    return best;
}

// MePosTag must have filled word_tags for this same utterance; the tags it wrote to the words are
// replaced here.
int MePosGlobalResearch(EnTextHandle* handle, TUTTERANCE* utt, const MePosTaggerModel& tagger) {
    if (handle == nullptr || utt == nullptr) return 1;
    std::vector<std::vector<double>> e;
    for (const MeWordTags& rec : handle->word_tags) e.emplace_back(rec.prob, rec.prob + kTagCount);
    std::vector<int> tags = me_viterbi(e, tagger.transitions);
    size_t i = 0;
    for (TELEMENT* w = utt->words; w != nullptr && i < tags.size(); w = w->next, ++i)
        std::snprintf(static_cast<TWORDATTR*>(w->attributes)->pos, sizeof(TWORDATTR), "%s", map_poslist[tags[i]]);
    return 1;
}

int MePosTagger(EnTextHandle* handle, TUTTERANCE* utt) {
    if (handle == nullptr || handle->lib == nullptr || utt == nullptr) return 0;
    MePosTag(handle, handle->lib->tagger, utt);
    return MePosGlobalResearch(handle, utt, handle->lib->tagger);
}

namespace {

// The last phone of a word (its last syllable's last phone), or null.
TELEMENT* last_phone_of(TELEMENT* word) {
    // Sibling links run on into the children of the next parent, so each walk stops where the
    // parent changes and not just at null. The result is null when the word has no syllable or its
    // last syllable has no phone.
    TELEMENT* syl = word->first_child;
    if (syl == nullptr) return nullptr;
    while (syl->next != nullptr && syl->next->parent == word) syl = syl->next;
    TELEMENT* ph = syl->first_child;
    if (ph == nullptr) return nullptr;
    while (ph->next != nullptr && ph->next->parent == syl) ph = ph->next;
    return ph;
}

// Returning a reference lets the same call test and set the level; the phone must have its
// attributes and break record.
uint16_t& break_level(TELEMENT* phone) { return static_cast<TPHONEATTR*>(phone->attributes)->brk->level; }

}  // namespace

// Class 1 of the two stands for a break after the word. No decision feeds another, so all words
// are scored in one call. A word without phones cannot carry a break, as the level is stored on
// its last phone.
int MePhrase(const EnTextLib* lib, TUTTERANCE* utt) {
    if (lib == nullptr || utt == nullptr) return 0;
    std::vector<std::string> words, tags;
    std::vector<int> syllables;
    std::vector<TELEMENT*> elements;
    for (TELEMENT* w = utt->words; w != nullptr; w = w->next) {
        elements.push_back(w);
        words.push_back(w->text);
        tags.push_back(static_cast<TWORDATTR*>(w->attributes)->pos);
        syllables.push_back(w->child_count);
    }
    std::vector<MeItem> items(words.size());
    for (size_t i = 0; i < words.size(); ++i) {
        items[i].features.resize(2);
        for (int c = 0; c < 2; ++c) items[i].features[c] = me_phraser_features(words, tags, syllables, i, c);
    }
    ME_computeProb(lib->phraser, items);
    for (size_t i = 0; i < items.size(); ++i) {
        if (items[i].best != 1) continue;
        if (TELEMENT* ph = last_phone_of(elements[i])) break_level(ph) = 2;
    }
    // generate_phrase closes a phrase only at a break, so without this forced one the words after
    // the last marked break would get no phrase.
    if (utt->phones != nullptr) {
        TELEMENT* last = utt->phones;
        while (last->next != nullptr) last = last->next;
        break_level(last) = 2;
    }
    generate_phrase(utt);
    return 1;
}

void generate_phrase(TUTTERANCE* utt) {
    TELEMENT* sentence = utt->sentences;
    std::string text;
    uint16_t counted = 0;
    TELEMENT* phrase_start = utt->words;  // first word not yet in a phrase
    TELEMENT* previous = nullptr;
    for (TELEMENT* w = utt->words; w != nullptr; w = w->next) {
        TELEMENT* last = last_phone_of(w);
        // Words without phones stay out of the phrase's text and count, yet the loop below still
        // makes the phrase their parent.
        if (w->first_child != nullptr && last != nullptr) {
            ++counted;
            text += w->text;
            text += ' ';
        }
        if (last == nullptr || break_level(last) != 2) continue;
        TELEMENT* syl = last->parent;
        auto* sattr = static_cast<TSYLLABLEATTR*>(syl->attributes);
        // 4 marks the last syllable of the whole utterance, 2 a phrase end inside it.
        sattr->boundary = syl->next == nullptr ? 4 : 2;
        TELEMENT* phrase = NewElement(kElementPhrase, text.size() + 1);
        if (phrase == nullptr) return;
        std::memcpy(phrase->text, text.c_str(), text.size() + 1);
        phrase->parent = sentence;
        phrase->child_count = counted;
        AddElementToUtterance(utt, phrase);
        if (previous == nullptr && sentence != nullptr) sentence->first_child = phrase;
        phrase->first_child = phrase_start;
        // The word list continues into the next phrase, so the walk must stop at w.
        for (TELEMENT* x = phrase_start; x != nullptr; x = x->next) {
            x->parent = phrase;
            if (x == w) break;
        }
        if (sentence != nullptr) ++sentence->child_count;
        previous = phrase;
        phrase_start = w->next;
        text.clear();
        counted = 0;
    }
    // Wraps each finished phrase in a group with the same text and count. The group has to copy
    // p->parent before that pointer is turned to the group, or the link up to the sentence would
    // be lost.
    for (TELEMENT* p = utt->phrases; p != nullptr; p = p->next) {
        TELEMENT* group = NewElement(kElementPhraseGroup, std::strlen(p->text) + 1);
        if (group == nullptr) return;
        std::strcpy(group->text, p->text);
        group->child_count = p->child_count;
        group->parent = p->parent;
        group->first_child = p;
        AddElementToUtterance(utt, group);
        p->parent = group;
    }
}

/*
 * Aligns two sequences by dynamic programming, maximising the summed similarity rather than
 * counting edits. The public methods all go through one template: it numbers equal items alike,
 * fills a table row by row while asking the comparer once per distinct pair, then walks the
 * recorded choices back from the far corner and reverses the result. The working storage is local,
 * so a comparer may itself run an alignment from inside this one.
 */
#include "text/edit_distance.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <string>
#include <unordered_map>
#include <utility>

namespace yk_asr_txt_pron_eval {

thread_local int yk_asr_audio_libvad_error_code_20171120 = 0;

namespace {

constexpr int kNullOutput = 200050;

const std::string& text_of(const std::string& item) { return item; }
const std::string& text_of(const yk_asr_pronunciation_evaluate::word_t& item) { return item.word; }

// What the comparers read of an item: two items with the same identity compare alike.
void identity_of(const std::string& item, std::string& key) { key = item; }
// Must cover the same fields as same_identity for words, since the list length decides which of
// the two is used. The separator bytes keep phones "a", "bc" distinct from "ab", "c".
void identity_of(const yk_asr_pronunciation_evaluate::word_t& item, std::string& key) {
    key = item.word;
    key += '\0';
    key += std::to_string(item.type);
    for (const auto& pron : item.prons) {
        key += '\1';
        for (const auto& phone : pron.phones) {
            key += '\2';
            key += phone.name;
        }
    }
}

bool same_identity(const std::string& a, const std::string& b) { return a == b; }
bool same_identity(const yk_asr_pronunciation_evaluate::word_t& a, const yk_asr_pronunciation_evaluate::word_t& b) {
    if (a.word != b.word || a.type != b.type || a.prons.size() != b.prons.size()) return false;
    for (size_t p = 0; p < a.prons.size(); ++p) {
        const auto& x = a.prons[p].phones;
        const auto& y = b.prons[p].phones;
        if (x.size() != y.size()) return false;
        for (size_t k = 0; k < x.size(); ++k)
            if (x[k].name != y[k].name) return false;
    }
    return true;
}

// Gives every item the number of its identity among the distinct ones, in order of first
// sight; returns how many are distinct. Short lists (the letters and phones that the
// comparers align) are searched in place, longer ones through a hash of the identity.
template <class Item>
size_t intern(const std::vector<Item>& items, std::vector<uint32_t>& ids) {
    constexpr size_t kLinear = 24;
    ids.resize(items.size());
    if (items.size() <= kLinear) {
        // Holds the index of the first item of each identity. At most 24 items reach this branch,
        // so there are never more identities than slots.
        size_t firsts[kLinear];
        size_t distinct = 0;
        for (size_t k = 0; k < items.size(); ++k) {
            size_t d = 0;
            while (d < distinct && !same_identity(items[firsts[d]], items[k])) ++d;
            if (d == distinct) firsts[distinct++] = k;
            ids[k] = static_cast<uint32_t>(d);
        }
        return distinct;
    }
    std::unordered_map<std::string, uint32_t> seen;
    seen.reserve(items.size());
    std::string key;
    for (size_t k = 0; k < items.size(); ++k) {
        identity_of(items[k], key);
        // The candidate number is the map's size before the insertion. For a known key, emplace
        // inserts nothing and returns the existing entry with its first number.
        ids[k] = seen.emplace(key, static_cast<uint32_t>(seen.size())).first->second;
    }
    return seen.size();
}

// Cell (i, j) covers the first i reference and j hypothesis items. For a, b against b with
// similarities 0.01 and 1.0, row 1 records a substitution scoring 0.01 and row 2 a match scoring
// 1.0; walking back gives the match, then the deletion of a, with a total of 1.0. The output
// vectors must not be the input ones, which are still read after the outputs are cleared.
template <class Item, class Sim>
float align(const std::vector<Item>& ref, const std::vector<Item>& hyp,
            std::vector<std::string>* ref_out, std::vector<std::string>* hyp_out,
            std::vector<MatchStatus>* status, const Sim& sim) {
    if (status == nullptr || ref_out == nullptr || hyp_out == nullptr) {
        yk_asr_audio_libvad_error_code_20171120 = kNullOutput;
        return -1.0f;
    }
    const size_t n = ref.size();
    const size_t m = hyp.size();
    const size_t width = m + 1;
    // Statuses are kept for the whole table because the walk back needs them; scores need only the
    // previous and the current row.
    std::vector<MatchStatus> cells((n + 1) * width, MS_UNSET);
    // A text repeats its words, and the comparers run nested alignments: each distinct
    // pair is compared once, when the cell loop first needs it.
    std::vector<uint32_t> ref_ids, hyp_ids;
    const size_t distinct_ref = intern(ref, ref_ids);
    const size_t distinct_hyp = intern(hyp, hyp_ids);
    std::vector<float> pair_sim(distinct_ref * distinct_hyp);
    std::vector<unsigned char> known(pair_sim.size(), 0);
    std::vector<float> prev(width, 0.0f);
    std::vector<float> cur(width, 0.0f);
    for (size_t j = 1; j <= m; ++j) cells[j] = MS_INSERTION;

    for (size_t i = 1; i <= n; ++i) {
        std::swap(prev, cur);
        std::fill(cur.begin(), cur.end(), 0.0f);
        MatchStatus* row = &cells[i * width];
        row[0] = MS_DELETION;
        for (size_t j = 1; j <= m; ++j) {
            // Row-major index into the distinct pairs: with 3 distinct hypothesis items, ids 1 and
            // 2 give 1 * 3 + 2 = 5.
            const size_t pair = ref_ids[i - 1] * distinct_hyp + hyp_ids[j - 1];
            if (!known[pair]) {
                pair_sim[pair] = sim(ref[i - 1], hyp[j - 1]);
                known[pair] = 1;
            }
            const float s = pair_sim[pair];
            const float up = prev[j];
            const float diag = prev[j - 1] + s;
            const float left = cur[j - 1];
            // Gaps add nothing, so even a small similarity can beat them: a single item against an
            // unrelated one at 0.01 becomes a substitution, not a deletion plus an insertion.
            if (up >= left && up >= diag) {
                cur[j] = up;
                row[j] = MS_DELETION;
            } else if (diag >= left && diag >= up) {
                cur[j] = diag;
                // The similarity decides, not the text, so homophones scored 1.0 count as a match.
                row[j] = s >= 1.0f ? MS_MATCH : MS_SUBSTITUTION;
            } else {
                cur[j] = left;
                row[j] = MS_INSERTION;
            }
        }
    }

    // Cleared only after the last comparison, so a throwing comparer leaves the caller's vectors
    // as they were.
    ref_out->clear();
    hyp_out->clear();
    status->clear();
    size_t i = n;
    size_t j = m;
    while (i > 0 || j > 0) {
        // Column 0 holds deletions and row 0 insertions, so once one sequence runs out, the rest
        // of the other is emitted as gaps.
        const MatchStatus st = cells[i * width + j];
        if ((st == MS_MATCH || st == MS_SUBSTITUTION) && i > 0 && j > 0) {
            status->push_back(st);
            ref_out->push_back(text_of(ref[i - 1]));
            hyp_out->push_back(text_of(hyp[j - 1]));
            --i;
            --j;
        } else if (st == MS_DELETION && i > 0) {
            status->push_back(st);
            ref_out->push_back(text_of(ref[i - 1]));
            hyp_out->emplace_back();
            --i;
        } else if (st == MS_INSERTION && j > 0) {
            status->push_back(st);
            ref_out->emplace_back();
            hyp_out->push_back(text_of(hyp[j - 1]));
            --j;
        } else {
            break;  // unreachable: every cell but (0, 0) is set and points inside the table
        }
    }
    std::reverse(ref_out->begin(), ref_out->end());
    std::reverse(hyp_out->begin(), hyp_out->end());
    std::reverse(status->begin(), status->end());
    return n == 0 ? 0.0f : cur[m];
}

}  // namespace

EditDistance* EditDistance::Instance() {
    static EditDistance instance;
    return &instance;
}

float EditDistance::Process(const std::vector<yk_asr_pronunciation_evaluate::word_t>& ref,
                            const std::vector<yk_asr_pronunciation_evaluate::word_t>& hyp,
                            std::vector<std::string>* ref_out, std::vector<std::string>* hyp_out,
                            std::vector<MatchStatus>* status, const word_sim_fun& sim) const {
    return align(ref, hyp, ref_out, hyp_out, status, sim);
}

float EditDistance::Process2(const std::vector<std::string>& ref,
                             const std::vector<std::string>& hyp,
                             std::vector<std::string>* ref_out, std::vector<std::string>* hyp_out,
                             std::vector<MatchStatus>* status, const str_sim_fun& sim) const {
    return align(ref, hyp, ref_out, hyp_out, status, sim);
}

int EditDistance::Process(const std::vector<std::string>& ref, const std::vector<std::string>& hyp,
                          std::vector<std::string>* ref_out, std::vector<std::string>* hyp_out,
                          std::vector<MatchStatus>* status, const str_sim_fun& sim) const {
    const float total = Process2(ref, hyp, ref_out, hyp_out, status, sim);
    // A float outside the int range (or NaN) would make the conversion undefined.
    if (std::isnan(total)) return 0;
    // 2147483648 is 2 to the 31st and exact as a float. INT_MAX is not and would round up to it,
    // so equality has to be clamped too.
    if (total >= 2147483648.0f) return INT_MAX;
    if (total <= -2147483648.0f) return INT_MIN;
    return static_cast<int>(total);
}

}  // namespace yk_asr_txt_pron_eval

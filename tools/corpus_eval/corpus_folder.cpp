/*
 * Reads a corpus folder, in which wav.scp lists the recordings and text their transcripts, joined
 * by id, and plans which reference texts each recording is run against. Both tables and the score
 * file go through the same line splitter and treat a repeated id as an error. The readers fill
 * local containers and hand them over only on success, so a failed call leaves the caller's output
 * untouched. plan_passes works on the utterances alone and derives wrong references from the
 * transcripts of the same list, so its result depends on their order and selection.
 */
#include "corpus_folder.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <set>

namespace corpus_eval {

const std::array<const char*, kPassCount> kPassNames = {"own", "other", "removed", "added"};

namespace {

// The carriage return counts as a blank, so files with CRLF line ends do not leave one on an id,
// path or score.
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// Editors on some systems start a UTF-8 file with a byte-order mark; left on, it would
// become part of the first id, whose recording then runs no passes.
void drop_bom(std::string& line, std::size_t n) {
    if (n == 1 && line.rfind("\xEF\xBB\xBF", 0) == 0) line.erase(0, 3);
}

// The first field of a line and the rest with its outer blanks trimmed.
void split_id(const std::string& line, std::string& id, std::string& rest) {
    // Inner blanks of the rest survive, so "utt1  a b.wav" gives "utt1" and "a b.wav". A blank
    // line gives two empty strings, which callers skip by testing the id.
    std::size_t b = 0;
    while (b < line.size() && is_space(line[b])) ++b;
    std::size_t e = b;
    while (e < line.size() && !is_space(line[e])) ++e;
    id = line.substr(b, e - b);
    while (e < line.size() && is_space(line[e])) ++e;
    std::size_t end = line.size();
    while (end > e && is_space(line[end - 1])) --end;
    rest = line.substr(e, end - e);
}

// Folds byte by byte and serves comparisons alone; references and planned words keep the case of
// the transcripts.
std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string join(const std::vector<std::string>& words) {
    std::string out;
    for (const std::string& w : words) {
        if (!out.empty()) out += ' ';
        out += w;
    }
    return out;
}

}  // namespace

std::vector<std::string> split_words(const std::string& text) {
    std::vector<std::string> words;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && is_space(text[i])) ++i;
        // After trailing blanks e equals i, and the test below keeps an empty word from being
        // added.
        std::size_t e = i;
        while (e < text.size() && !is_space(text[e])) ++e;
        if (e > i) words.push_back(text.substr(i, e - i));
        i = e;
    }
    return words;
}

bool read_folder(std::istream& wav_scp, std::istream& text, const std::string& root,
                 std::vector<utterance>& out, std::string& error) {
    std::vector<utterance> utts;
    // Maps an id to its position in `utts`; unlike a pointer, a position stays valid while the
    // vector grows.
    std::map<std::string, std::size_t> index;
    std::string line, id, rest;
    for (std::size_t n = 1; std::getline(wav_scp, line); ++n) {
        drop_bom(line, n);
        split_id(line, id, rest);
        if (id.empty()) continue;
        if (rest.empty()) {
            error = "wav.scp line " + std::to_string(n) + ": no path";
            return false;
        }
        // utts.size() is the position the new entry takes when it is pushed below, so nothing may
        // be pushed in between.
        if (!index.emplace(id, utts.size()).second) {
            error = "wav.scp line " + std::to_string(n) + ": second line of " + id;
            return false;
        }
        utterance u;
        u.id = id;
        // `rest` is known to be non-empty here. With root "/data", "a.wav" becomes "/data/a.wav",
        // while an absolute path stays as it is.
        u.wav_path = rest[0] == '/' || root.empty() ? rest : root + "/" + rest;
        utts.push_back(std::move(u));
    }
    // A read error ends the lines as the end of the file does: only the flag tells.
    if (wav_scp.bad()) {
        error = "wav.scp: read error";
        return false;
    }
    for (std::size_t n = 1; std::getline(text, line); ++n) {
        drop_bom(line, n);
        split_id(line, id, rest);
        if (id.empty()) continue;
        const auto it = index.find(id);
        // wav.scp decides which recordings exist, so transcripts of other ids are passed over
        // without an error.
        if (it == index.end()) continue;
        utterance& u = utts[it->second];
        if (u.has_text) {
            error = "text line " + std::to_string(n) + ": second line of " + id;
            return false;
        }
        // Set even when the transcript is empty, so that a second line for the id is still caught;
        // plan_passes tests for words separately.
        u.has_text = true;
        u.text = join(split_words(rest));
    }
    if (text.bad()) {
        error = "text: read error";
        return false;
    }
    out = std::move(utts);
    return true;
}

bool read_folder(const std::string& dir, const std::string& root, std::vector<utterance>& out,
                 std::string& error) {
    std::ifstream scp(dir + "/wav.scp");
    if (!scp) {
        error = dir + "/wav.scp: cannot open";
        return false;
    }
    std::ifstream text(dir + "/text");
    if (!text) {
        error = dir + "/text: cannot open";
        return false;
    }
    return read_folder(scp, text, root, out, error);
}

bool read_scores(std::istream& in, std::map<std::string, double>& out, std::string& error) {
    std::map<std::string, double> scores;
    std::string line, id, rest;
    for (std::size_t n = 1; std::getline(in, line); ++n) {
        drop_bom(line, n);
        split_id(line, id, rest);
        if (id.empty()) continue;
        char* end = nullptr;
        // strtod sets errno on a range error but does not clear it, so an old value would reject a
        // good number.
        errno = 0;
        const double v = std::strtod(rest.c_str(), &end);
        // The whole field must be one finite number: "0.5 x" and "abc" stop before the end,
        // "1e999" sets errno, and "nan" fails the last test.
        if (rest.empty() || *end != '\0' || errno != 0 || !std::isfinite(v)) {
            error = "scores line " + std::to_string(n) + ": not \"<id> <number>\"";
            return false;
        }
        // As in wav.scp and text: a second score of an id is a mistake, not an update.
        if (!scores.emplace(id, v).second) {
            error = "scores line " + std::to_string(n) + ": second line of " + id;
            return false;
        }
    }
    if (in.bad()) {
        error = "scores: read error";
        return false;
    }
    out = std::move(scores);
    return true;
}

std::vector<utterance> select(const std::vector<utterance>& all, std::size_t every,
                              std::size_t limit) {
    std::vector<utterance> picked;
    // A step of 0 would loop for ever, so it counts as 1; a limit of 0 means no limit. Ten
    // recordings with every = 3 and limit = 2 give the entries 0 and 3.
    if (every == 0) every = 1;
    for (std::size_t i = 0; i < all.size(); i += every) {
        if (limit != 0 && picked.size() >= limit) break;
        picked.push_back(all[i]);
    }
    return picked;
}

std::vector<utterance_plan> plan_passes(const std::vector<utterance>& utterances,
                                        const std::array<bool, kPassCount>& enabled) {
    const std::size_t n = utterances.size();
    std::vector<std::vector<std::string>> words(n);
    std::vector<std::string> folded(n);
    for (std::size_t i = 0; i < n; ++i) {
        words[i] = split_words(utterances[i].text);
        folded[i] = lower(join(words[i]));
    }
    std::vector<utterance_plan> plans(n);
    for (std::size_t i = 0; i < n; ++i) {
        utterance_plan& plan = plans[i];
        const std::vector<std::string>& own = words[i];
        // Without words there is nothing to compare or alter, so the plan keeps its default state.
        if (!utterances[i].has_text || own.empty()) continue;
        // A disabled pass still gets its reference; `run` alone says whether it is wanted.
        plan.passes[kPassOwn].run = enabled[kPassOwn];
        plan.passes[kPassOwn].reference = utterances[i].text;

        // The next recording with other words, wrapping around.
        std::size_t other = n;
        // Steps 1 to n - 1 visit each other recording once: with n = 4 and i = 2 the order is 3,
        // 0, 1. Transcripts that differ only in case count as the same, and `other` stays n when
        // none qualifies.
        for (std::size_t step = 1; step < n; ++step) {
            const std::size_t j = (i + step) % n;
            if (utterances[j].has_text && !words[j].empty() && folded[j] != folded[i]) {
                other = j;
                break;
            }
        }
        if (other < n) {
            plan.other = other;
            plan.passes[kPassOther].run = enabled[kPassOther];
            plan.passes[kPassOther].reference = utterances[other].text;
        }

        // From three words on, size / 2 is neither the first nor the last word, and at least two
        // remain: 3 words lose index 1, 4 lose index 2. `position` counts in the original
        // transcript.
        if (own.size() >= 3) {
            const std::size_t k = own.size() / 2;
            std::vector<std::string> less = own;
            less.erase(less.begin() + static_cast<std::ptrdiff_t>(k));
            pass_plan& p = plan.passes[kPassRemoved];
            p.run = enabled[kPassRemoved];
            p.reference = join(less);
            p.position = k;
            p.word = own[k];
        }

        if (other < n) {
            std::set<std::string> own_folded;
            for (const std::string& w : own) own_folded.insert(lower(w));
            std::string added;
            // Starts at `other` and wraps around until some recording has a word this one lacks in
            // any case.
            for (std::size_t step = 0; step < n && added.empty(); ++step) {
                const std::size_t j = (other + step) % n;
                if (j == i) continue;
                const std::vector<std::string>& cand = words[j];
                for (std::size_t t = 0; t < cand.size(); ++t) {
                    // Goes from the middle word to the end, then on from the start: three words
                    // are tried as 1, 2, 0.
                    const std::string& w = cand[(cand.size() / 2 + t) % cand.size()];
                    if (own_folded.count(lower(w)) == 0) {
                        added = w;
                        break;
                    }
                }
            }
            if (!added.empty()) {
                // Gives 1 for one or two words and 2 for three or four, so the added word is never
                // first. `position` is its index in the longer reference.
                const std::size_t at = (own.size() + 1) / 2;
                std::vector<std::string> more = own;
                more.insert(more.begin() + static_cast<std::ptrdiff_t>(at), added);
                pass_plan& p = plan.passes[kPassAdded];
                p.run = enabled[kPassAdded];
                p.reference = join(more);
                p.position = at;
                p.word = added;
            }
        }
    }
    return plans;
}

}  // namespace corpus_eval

/*
 * Turns decoder output into checked phone and word timings, and measures them against timings from
 * a synthesizer. The word pass is walked first to learn which pronunciation was used for each
 * transcript word; the resulting phone lists are then what the phone pass must follow. Phone
 * segments cover the audio without gaps, and word spans are derived from them. The two timing
 * parsers bring Flite and Festival output into one form, whose boundaries are compared with the
 * teacher's and collected in running statistics.
 */
#include "utterance_alignment.h"

#include <cmath>
#include <sstream>

namespace enkit {

bool is_filler_word(const std::string& word) {
    return word == "sil" || word.empty() || word[0] == '<' || word[0] == '[' || word[0] == '+';
}

// The number of pronunciations gathered so far doubles as the index of the next expected word, so
// extra, missing or swapped words are all caught. A segment "read(2)" must meet the transcript
// word "read" and selects the second entry of its variants.
bool chosen_pronunciations(const HypUtterance& word_pass, const std::vector<std::string>& words,
                           const PronouncingDictionary& dictionary, std::vector<std::vector<std::string>>& phones,
                           std::string& error) {
    phones.clear();
    for (const auto& segment : word_pass.segments) {
        if (is_filler_word(segment.word)) continue;
        const auto [word, variant] = split_variant(segment.word);
        if (phones.size() >= words.size() || word != words[phones.size()]) {
            error = "word pass of " + word_pass.id + " does not follow the transcript at '" + segment.word + "'";
            return false;
        }
        const auto& variants = dictionary.variants(word);
        // A malformed suffix arrives as variant 0 and a word unknown to the dictionary has no
        // variants, so both end here before the index is used.
        if (variant < 1 || static_cast<std::size_t>(variant) > variants.size()) {
            error = "word pass of " + word_pass.id + " names unknown variant " + segment.word;
            return false;
        }
        phones.push_back(variants[static_cast<std::size_t>(variant) - 1]);
    }
    if (phones.size() != words.size()) {
        error = "word pass of " + word_pass.id + " misses words of the transcript";
        return false;
    }
    return true;
}

// Follows the expected phones with a word and phone cursor while copying segments, then fills in
// the ends. For one word hh ay in 40 frames, segments sil at 0, hh at 12 and ay at 20 become 0-12
// sil, 12-20 hh and 20-40 ay, with word indices -1, 0 and 0.
bool phone_segments(const HypUtterance& phone_pass, const std::vector<std::vector<std::string>>& word_phones,
                    int frame_count, std::vector<PhoneSegment>& out, std::string& error) {
    out.clear();
    std::size_t word = 0, phone = 0;
    for (const auto& segment : phone_pass.segments) {
        if (segment.start_frame >= frame_count) {
            error = "phone pass of " + phone_pass.id + " has a segment past the audio";
            return false;
        }
        // The first segment is pulled back to frame 0 so that the output covers the audio from its
        // beginning.
        const int start = out.empty() ? 0 : segment.start_frame;
        if (is_filler_word(segment.word)) {
            // Adjacent fillers become one silence. Skipping the later one is enough, since ends
            // are taken from the next kept start.
            if (!out.empty() && out.back().phone == "sil") continue;
            out.push_back({start, 0, "sil", -1});
            continue;
        }
        // The cursor moves to the next word only when another phone arrives. A loop is used
        // because words with an empty phone list have to be stepped over as well.
        while (word < word_phones.size() && phone >= word_phones[word].size()) {
            ++word;
            phone = 0;
        }
        if (word >= word_phones.size() || word_phones[word][phone] != segment.word) {
            error = "phone pass of " + phone_pass.id + " does not follow the pronunciation at '" + segment.word + "'";
            return false;
        }
        out.push_back({start, 0, segment.word, static_cast<int>(word)});
        ++phone;
    }
    // The last word's phones may be used up while the cursor still stands on it, so it is moved
    // once more before testing for completeness.
    while (word < word_phones.size() && phone >= word_phones[word].size()) {
        ++word;
        phone = 0;
    }
    if (word != word_phones.size()) {
        error = "phone pass of " + phone_pass.id + " ends before the last phone";
        return false;
    }
    for (std::size_t i = 0; i < out.size(); ++i) {
        // Each segment ends where the next begins and the last ends with the audio. Two segments
        // starting on the same frame would leave one of zero length, which is refused.
        out[i].end = i + 1 < out.size() ? out[i + 1].start : frame_count;
        if (out[i].end <= out[i].start) {
            error = "phone pass of " + phone_pass.id + " has an empty segment";
            return false;
        }
    }
    return true;
}

// Relies on the phones being in time order: a word's first phone sets its start, and each later
// one moves its end. Silences carry index -1 and are passed over.
std::vector<WordSegment> word_segments(const std::vector<PhoneSegment>& phones, const std::vector<std::string>& words) {
    std::vector<WordSegment> out(words.size());
    std::vector<bool> seen(words.size(), false);
    for (const auto& segment : phones) {
        if (segment.word_index < 0 || static_cast<std::size_t>(segment.word_index) >= words.size()) continue;
        const auto index = static_cast<std::size_t>(segment.word_index);
        if (!seen[index]) out[index] = {segment.start, segment.end, words[index]};
        out[index].end = segment.end;
        seen[index] = true;
    }
    return out;
}

std::string phones_text(const std::vector<PhoneSegment>& phones) {
    std::ostringstream out;
    for (const auto& s : phones) out << s.start << ' ' << s.end << ' ' << s.phone << ' ' << s.word_index << '\n';
    return out.str();
}

std::string words_text(const std::vector<WordSegment>& words) {
    std::ostringstream out;
    for (const auto& w : words) out << w.start << ' ' << w.end << ' ' << w.word << '\n';
    return out.str();
}

bool parse_flite_durations(const std::string& text, std::vector<TimedPhone>& out, std::string& error) {
    out.clear();
    std::istringstream items(text);
    for (std::string item; items >> item;) {
        // The last colon separates name and time, as in "hh:0.3"; a colon in first place would
        // mean an empty name.
        const auto colon = item.rfind(':');
        if (colon == std::string::npos || colon == 0) {
            error = "bad phone timing '" + item + "'";
            return false;
        }
        TimedPhone phone{item.substr(0, colon), 0};
        std::size_t used = 0;
        try {
            // std::stod throws when there is no number or it is out of range. Setting `used` to 0
            // sends both cases to the shared error below.
            phone.end_seconds = std::stod(item.substr(colon + 1), &used);
        } catch (const std::exception&) {
            used = 0;
        }
        // The number must take up all the text after the colon, so "0.3x" fails. std::stod accepts
        // "nan" and "inf", hence the finite test; end times may repeat but not go back.
        if (used == 0 || used != item.size() - colon - 1 || !std::isfinite(phone.end_seconds) ||
            (!out.empty() && phone.end_seconds < out.back().end_seconds)) {
            error = "bad phone timing '" + item + "'";
            return false;
        }
        // Renamed to the teacher's phone names, because boundary_errors_ms pairs phones by name.
        if (phone.phone == "pau") phone.phone = "sil";
        if (phone.phone == "ax") phone.phone = "ah";
        out.push_back(phone);
    }
    return true;
}

bool parse_festival_segments(const std::string& text, std::vector<TimedPhone>& out, std::string& error) {
    out.clear();
    std::istringstream lines(text);
    bool body = false;
    for (std::string line; std::getline(lines, line);) {
        if (!body) {
            // Everything up to a line that is exactly "#" is header and is skipped.
            body = line == "#";
            continue;
        }
        std::istringstream fields(line);
        TimedPhone phone;
        std::string number, rest;
        if (line.empty()) continue;
        // A line such as "0.21 100 pau" has three fields. The middle one is read but not used, and
        // a fourth makes the line invalid.
        if (!(fields >> phone.end_seconds >> number >> phone.phone) || (fields >> rest) ||
            !std::isfinite(phone.end_seconds) || (!out.empty() && phone.end_seconds < out.back().end_seconds)) {
            error = "bad segment line '" + line + "'";
            return false;
        }
        if (phone.phone == "pau") phone.phone = "sil";
        if (phone.phone == "ax") phone.phone = "ah";
        out.push_back(phone);
    }
    // Text without the "#" line fails, whereas a "#" with nothing after it yields an empty list.
    if (!body) {
        error = "no segment list";
        return false;
    }
    return true;
}

// Pairs the two phone sequences by their longest common subsequence, then compares end times where
// the phones on both sides of a boundary agree. Teacher frames count 10 ms each, and reference
// seconds are stretched by `time_scale`: an end at frame 12 against 0.13 s at scale 1 is 120
// against 130 ms, an error of 10.
std::vector<double> boundary_errors_ms(const std::vector<PhoneSegment>& teacher,
                                       const std::vector<TimedPhone>& reference, double time_scale) {
    // Both sides as (phone, end in ms) with silences merged.
    using Item = std::pair<std::string, double>;
    std::vector<Item> a, b;
    for (const auto& s : teacher) {
        if (!a.empty() && a.back().first == "sil" && s.phone == "sil") a.back().second = s.end * 10.0;
        else a.push_back({s.phone, s.end * 10.0});
    }
    for (const auto& p : reference) {
        const double end = p.end_seconds * 1000.0 * time_scale;
        if (!b.empty() && b.back().first == "sil" && p.phone == "sil") b.back().second = end;
        else b.push_back({p.phone, end});
    }
    const std::size_t n = a.size(), m = b.size();
    // lcs[i][j] is the longest match between the rest of `a` from i and the rest of `b` from j.
    // The extra row and column of zeros stand for an exhausted side, so the table is filled from
    // the back.
    std::vector<std::vector<int>> lcs(n + 1, std::vector<int>(m + 1, 0));
    for (std::size_t i = n; i-- > 0;)
        for (std::size_t j = m; j-- > 0;)
            lcs[i][j] = a[i].first == b[j].first ? lcs[i + 1][j + 1] + 1 : std::max(lcs[i + 1][j], lcs[i][j + 1]);
    std::vector<std::pair<std::size_t, std::size_t>> matched;
    for (std::size_t i = 0, j = 0; i < n && j < m;) {
        // Equal heads can be paired at once without shortening the best match. Otherwise the side
        // whose removal keeps the longer match is advanced, the teacher's on a tie.
        if (a[i].first == b[j].first) matched.push_back({i++, j++});
        else if (lcs[i + 1][j] >= lcs[i][j + 1]) ++i;
        else ++j;
    }
    std::vector<double> errors;
    for (std::size_t k = 0; k + 1 < matched.size(); ++k) {
        const auto [i, j] = matched[k];
        // The next phones must be matched and adjacent on both sides. With hh ay sil against hh ah
        // sil, hh and sil match but the phone between differs, so no boundary is measured. The
        // last match has no successor, so its end is left out.
        if (matched[k + 1].first != i + 1 || matched[k + 1].second != j + 1) continue;
        errors.push_back(std::fabs(a[i].second - b[j].second));
    }
    return errors;
}

// Totals build up over calls, one per utterance or more. Both limits are inclusive, and an error
// of up to 20 ms counts in both groups.
void BoundaryStats::add(const std::vector<double>& errors_ms) {
    for (const double e : errors_ms) {
        ++count;
        sum_ms += e;
        if (e <= 20.0) ++within_20;
        if (e <= 50.0) ++within_50;
    }
}

}  // namespace enkit

/*
 * Lays out an English text data file as bytes and prepares the words that go into it.
 * Pronunciations are strings of one-character codes: phone_code and code_phones convert between
 * phones and codes, and read_festlex builds such strings from a lexicon in text form. file_bytes
 * joins the lexicon, two feature models, a transition table and the rules behind a header of
 * offsets, and write_file stores the result. Numbers are written low byte first, and input that
 * does not fit a field or limit checked here throws std::invalid_argument.
 */
#include "en_text_writer.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <stdexcept>

namespace en_text_writer {

// A phone's position is its code: '2' plus the index, so "b" at 7 is '9'. Reordering entries
// changes the meaning of codes already written. "ah" stands at 2 and at 5; the second place
// belongs to "ax", which therefore decodes to "ah".
const char* const kPhones[40] = {"aa", "ae", "ah", "ao", "aw", "ah", "ay", "b",  "ch", "d",  "dh", "eh", "er", "ey",
                                 "f",  "g",  "hh", "ih", "iy", "jh", "k",  "l",  "m",  "n",  "ng", "ow", "oy", "p",
                                 "r",  "s",  "sh", "t",  "th", "uh", "uw", "v",  "w",  "y",  "z",  "zh"};

namespace {

// Overwrites four bytes in place, which must already exist; shifting fixes the byte order whatever
// the host's.
void put32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) out[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
void push32(std::vector<uint8_t>& out, uint32_t v) {
    out.resize(out.size() + 4);
    put32(out, out.size() - 4, v);
}
std::string fold(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return s;
}
// Letters of either case give 0 to 25; digits, apostrophes and other bytes share section 26.
int section_of(char c) {
    c = fold(std::string(1, c))[0];
    return (c >= 'a' && c <= 'z') ? c - 'a' : 26;
}
// Zero-pads to `width`. Text must be shorter than the field, so at least one terminating zero
// always remains.
void put_field(std::vector<uint8_t>& out, const std::string& text, size_t width) {
    if (text.size() >= width) throw std::invalid_argument("field too long: " + text);
    for (size_t i = 0; i < width; ++i) out.push_back(i < text.size() ? static_cast<uint8_t>(text[i]) : 0);
}

}  // namespace

// "ax" is tested first because the table holds no such name. A search for "ah" stops at index 2,
// so code '7' comes from "ax" alone. Returns 0 for an unknown phone.
char phone_code(const std::string& name) {
    if (name == "ax") return '2' + 5;
    for (int i = 0; i < 40; ++i)
        if (name == kPhones[i]) return static_cast<char>('2' + i);
    return 0;
}

// Stress marks '0' and '1' lie below '2' and are skipped, so syllable boundaries are lost.
std::vector<std::string> code_phones(const std::string& codes) {
    std::vector<std::string> phones;
    for (char c : codes)
        if (c >= '2' && c < '2' + 40) phones.push_back(kPhones[c - '2']);
    return phones;
}

std::vector<uint8_t> lexicon_bytes(const std::vector<LexWord>& words) {
    // [section][length] -> records sorted by folded word; the first of equal words kept.
    std::vector<std::vector<std::map<std::string, const LexWord*>>> blocks(
        27, std::vector<std::map<std::string, const LexWord*>>(23));
    for (const LexWord& w : words) {
        if (w.word.empty() || w.word.size() > 22) throw std::invalid_argument("word length: " + w.word);
        if (w.codes.size() > 80) throw std::invalid_argument("pronunciation length: " + w.word);
        blocks[section_of(w.word[0])][w.word.size()].emplace(fold(w.word), &w);
    }
    // 27 section offsets take the first 108 bytes; the pronunciation widths follow, 23 words per
    // section, indexed by word length.
    std::vector<uint8_t> out(2596, 0);
    for (int s = 0; s < 27; ++s) {
        put32(out, 4 * s, static_cast<uint32_t>(out.size()));
        const size_t table = out.size();
        out.resize(out.size() + 92, 0);
        // Entry 0 is where length 1 begins, just past the 92-byte table. Entry `len` is the end of
        // that length's records, so records of length n lie between entries n-1 and n, relative to
        // the table; equal entries mean there are none.
        put32(out, table, 92);
        for (int len = 1; len <= 22; ++len) {
            size_t width = 0;
            // The longest pronunciation sets the width for the whole block, giving its records one
            // size: 25 + width + 1 bytes.
            for (const auto& [key, w] : blocks[s][len]) width = std::max(width, w->codes.size());
            put32(out, 108 + 4 * (23 * s + len), static_cast<uint32_t>(width));
            for (const auto& [key, w] : blocks[s][len]) {
                std::vector<uint8_t> record;
                for (size_t i = 0; i < 25; ++i) record.push_back(i < w->word.size() ? w->word[i] : 0);
                for (size_t i = 0; i < width; ++i) record.push_back(i < w->codes.size() ? w->codes[i] : 0);
                record.push_back(w->code);
                out.insert(out.end(), record.begin(), record.end());
            }
            put32(out, table + 4 * len, static_cast<uint32_t>(out.size() - table));
        }
    }
    return out;
}

// Features are grouped by template, then by text length. A text of length n in template t is in
// bucket first[t] + n - shortest[t], with first at byte 1939 and shortest at 1976. The gap of 37
// bytes holds 36 templates and the closing entry.
std::vector<uint8_t> model_bytes(const Model& model) {
    const size_t templates = model.templates.size();
    std::vector<uint8_t> out(2012, 0);
    std::vector<uint32_t> starts;
    std::vector<uint8_t> buckets;
    size_t bucket = 0;
    for (size_t t = 0; t < templates; ++t) {
        if (bucket > 255) throw std::invalid_argument("too many buckets");
        out[1939 + t] = static_cast<uint8_t>(bucket);
        // The set sorts by text and drops exact duplicates; the same text with two weights stays
        // as two records.
        std::map<size_t, std::set<std::pair<std::string, float>>> by_length;
        for (const Feature& f : model.templates[t]) {
            if (f.text.empty() || f.text.size() > 127) throw std::invalid_argument("feature length");
            by_length[f.text.size()].insert({f.text, f.weight});
        }
        // An empty template takes no bucket: its first bucket equals the next template's, and its
        // shortest length stays 0.
        if (by_length.empty()) continue;
        const size_t shortest = by_length.begin()->first, longest = by_length.rbegin()->first;
        out[1976 + t] = static_cast<uint8_t>(shortest);
        // Lengths without features still get a bucket, since the index is computed from the
        // length. Lengths 2 and 4 give three buckets, the middle one empty with the same start as
        // the one after it.
        for (size_t len = shortest; len <= longest; ++len, ++bucket) {
            starts.push_back(static_cast<uint32_t>(2012 + buckets.size()));
            for (const auto& [text, weight] : by_length[len]) {
                buckets.insert(buckets.end(), text.begin(), text.end());
                uint32_t bits;
                std::memcpy(&bits, &weight, 4);
                for (int i = 0; i < 4; ++i) buckets.push_back(static_cast<uint8_t>(bits >> (8 * i)));
            }
        }
    }
    if (bucket > 255) throw std::invalid_argument("too many buckets");
    out[1939 + templates] = static_cast<uint8_t>(bucket);
    // A closing start, so the last bucket's end can be read like the others'. Starts count from
    // the beginning of this model, not of the file.
    starts.push_back(static_cast<uint32_t>(2012 + buckets.size()));
    for (size_t b = 0; b < starts.size(); ++b) put32(out, 4 * b, starts[b]);
    out.insert(out.end(), buckets.begin(), buckets.end());
    return out;
}

// Each rule takes 34 bytes, so the texts may have at most 7, 7, 6 and 10 characters.
std::vector<uint8_t> rule_bytes(const std::vector<Rule>& rules) {
    std::vector<uint8_t> out;
    for (const Rule& r : rules) {
        put_field(out, r.left, 8);
        put_field(out, r.letters, 8);
        put_field(out, r.right, 7);
        put_field(out, r.output, 11);
    }
    return out;
}

std::vector<uint8_t> file_bytes(const Contents& c) {
    // Ten header words: an offset and a size per part. The transition table passes -1 as its size
    // word, so word 5 stays 0.
    std::vector<uint8_t> out(40, 0);
    auto place = [&](const std::vector<uint8_t>& part, int offset_word, int size_word) {
        put32(out, 4 * offset_word, static_cast<uint32_t>(out.size()));
        if (size_word >= 0) put32(out, 4 * size_word, static_cast<uint32_t>(part.size()));
        out.insert(out.end(), part.begin(), part.end());
    };
    place(lexicon_bytes(c.words), 0, 1);
    place(model_bytes(c.tagger), 2, 3);
    std::vector<uint8_t> table;
    for (uint32_t v : c.transitions) push32(table, v);
    place(table, 4, -1);
    place(model_bytes(c.phraser), 6, 7);
    place(rule_bytes(c.rules), 8, 9);
    return out;
}

bool write_file(const std::string& path, const Contents& contents) {
    // Built before the file is opened, so an exception from the layout leaves an existing file
    // untouched.
    const std::vector<uint8_t> bytes = file_bytes(contents);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

// Depends only on the folded spelling, so the choice is the same on every run and for all case
// variants of a word; about one word in ten is chosen.
bool held_out(const std::string& word) {
    uint32_t h = 2166136261u;  // FNV-1a
    for (char c : fold(word)) h = (h ^ static_cast<uint8_t>(c)) * 16777619u;
    return h % 10 == 0;
}

std::vector<LexWord> read_festlex(const std::string& path) {
    std::ifstream in(path);
    std::vector<LexWord> words;
    std::set<std::string> seen;
    std::string line;
    while (std::getline(in, line)) {
        if (line.size() < 4 || line[0] != '(' || line[1] != '"') continue;
        const size_t close = line.find('"', 2);
        if (close == std::string::npos) continue;
        LexWord w;
        w.word = line.substr(2, close - 2);
        // The first entry of a word claims it, even if its pronunciation is rejected below; later
        // entries are skipped.
        if (w.word.empty() || w.word.size() > 22 || !seen.insert(fold(w.word)).second) continue;
        // Syllables: "((ph ph) s)" -- phones inside the innermost parentheses, then the digit.
        size_t at = line.find("(((", close);
        if (at == std::string::npos) continue;
        bool ok = true;
        // Each round handles one syllable, appending its phones and then its stress. (((t ey) 1)
        // ((b ax l) 0)) becomes "Q?1" and then "97G0".
        for (size_t p = at; ok && (p = line.find("((", p)) != std::string::npos;) {
            const size_t end = line.find(')', p);
            if (end == std::string::npos || end + 2 >= line.size()) {
                ok = false;
                break;
            }
            size_t from = p;
            while (line[from] == '(') ++from;
            std::string names = line.substr(from, end - from);
            size_t q = 0;
            while (q < names.size()) {
                size_t r = names.find(' ', q);
                if (r == std::string::npos) r = names.size();
                if (r > q) {
                    char code = phone_code(names.substr(q, r - q));
                    // One unknown phone ends the loop and drops the whole word.
                    if (code == 0) ok = false;
                    w.codes += code;
                }
                q = r + 1;
            }
            const char stress = line[end + 2];
            // Any mark other than '0' counts as stressed, so a 2 is stored as '1'.
            w.codes += stress == '0' ? '0' : '1';
            p = end + 1;
        }
        if (ok && !w.codes.empty() && w.codes.size() <= 80) words.push_back(std::move(w));
    }
    return words;
}

}  // namespace en_text_writer

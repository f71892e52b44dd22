/*
 * Takes one English sentence off the front of a text and turns it into utterance elements.
 * TextAnalysisENG drives the work: EnTextNormalize copies characters up to the sentence end and
 * tells how far it read, EnTextTokenize makes blank-separated words of the copy, and
 * EnTextToUtterance stores them as elements. Tagging, pronunciation and phrasing then run on the
 * utterance, in that order, if the handle has a library. The returned pointer is where the next
 * call goes on. SpecWordTranslan and WordAbbreviation are separate helpers on the same word
 * tables.
 */
#include "g2p/english/en_pipeline.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "g2p/english/en_text_lib.h"
#include "g2p/english/letter_to_sound.h"
#include "g2p/english/me_model.h"
#include "g2p/english/text_section.h"

namespace {

const char* const SpecWordAbbrevi[23][2] = {
    {"Dr.", "doctor"},  {"nr.", "near"},      {"Nr.", "near"},    {"ack.", "acknowledge"}, {"adv.", "advantage"},
    {"afr.", "Africa"}, {"ft.", "feet"},      {"Ft.", "flat"},    {"vs.", "versus"},       {"Jan.", "January"},
    {"Feb.", "February"}, {"Mar.", "March"},  {"Apr.", "April"},  {"May", "May"},          {"Jun.", "June"},
    {"Jul.", "July"},   {"Aug.", "August"},   {"Sept.", "September"}, {"Oct.", "October"}, {"Nov.", "November"},
    {"Dec.", "December"}, {"B.", "B"},        {"e.g.", "for example"}};

// Must stay in ascending byte order, because SpecWordTranslan searches it by halving.
const char* const SpecWord[80] = {
    "ADC", "BBC", "BBS", "CIF", "CP",  "CPA",  "DC",   "DDT", "DIY", "DJ",  "DNA",  "ECG", "ECT", "ECU",
    "EDP", "EKG", "FM",  "FO",  "GCE", "GHQ",  "GLC",  "GMT", "GNP", "GP",  "GPS",  "HMS", "HP",  "IBM",
    "ICBM", "IOU", "IPA", "IQ", "IRA", "ISBN", "ISDN", "ITN", "IUD", "JP",  "KO",   "LCM", "LP",  "LSD",
    "MD",  "MP",  "MRA", "NB",  "NHS", "NT",   "OAP",  "PPS", "PR",  "PT",  "PTA",  "PVC", "PX",  "QED",
    "RAC", "RNA", "RP",  "RPM", "RSM", "RSVP", "SD",   "SOS", "SS",  "STD", "TB",   "TNT", "TT",  "TV",
    "UBS", "UCCA", "UHF", "UK", "USB", "USSR", "VC",   "VHF", "VIP", "VTOL"};

// Tested before each character, so an abbreviation expanded near the limit can make the text
// longer than this.
constexpr size_t kNormalizedMax = 511;

constexpr size_t kEnWordsMax = 255;  // the utterance counts its words in one byte

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Counts the places where a word starts, so runs of blanks add nothing: " a  bc" gives 2.
size_t token_count(const std::string& tokens) {
    size_t n = 0;
    for (size_t i = 0; i < tokens.size(); ++i)
        if (tokens[i] != ' ' && (i == 0 || tokens[i - 1] == ' ')) ++n;
    return n;
}

std::string lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return s;
}
std::string upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    return s;
}
std::string capital(std::string s) {
    // Lowering first makes the result independent of the input's case: "E.G." becomes "E.g.".
    s = lower(s);
    if (!s.empty() && s[0] >= 'a' && s[0] <= 'z') s[0] = static_cast<char>(s[0] - 32);
    return s;
}

}  // namespace

// `out` must already end with the period that `period` points at. Both outcomes rely on it: a
// match removes it with the abbreviation, and otherwise it is popped as the sentence end.
const char* Abbreviation(const char* segment, const char* period, std::string& out, bool& end) {
    for (const auto& row : SpecWordAbbrevi) {
        const std::string key = row[0];
        const size_t dot = key.find('.');
        if (dot == std::string::npos) continue;  // "May" never matches
        for (const std::string& spelling : {key, lower(key), capital(key), upper(key)}) {
            // Looks back no further than `segment`, so characters before an already handled period
            // are not matched again.
            if (period - segment < static_cast<std::ptrdiff_t>(dot)) continue;
            const char* at = period - dot;
            if (std::strncmp(at, spelling.c_str(), spelling.size()) != 0) continue;
            // Removes just what was copied so far, up to the first period. For "Dr." that is three
            // characters; for "e.g." it is "e.", as "g." is still unread and is skipped by the
            // returned pointer.
            out.resize(out.size() >= dot + 1 ? out.size() - (dot + 1) : 0);
            out += row[1];
            out += ' ';
            return at + spelling.size();
        }
    }
    end = true;
    if (!out.empty() && out.back() == '.') out.pop_back();
    return period + 1;
}

const char* EnTextNormalize(const EnTextHandle* handle, const char* text, std::string& out) {
    out.clear();
    const uint32_t kind = handle != nullptr ? handle->text_kind : 0;
    const char* p = text;
    const char* segment = text;
    char prev = 0;
    bool ended = false;
    // The returned pointer is the first unread character, whichever of these conditions ends the
    // loop.
    while (*p != 0 && !ended && out.size() < kNormalizedMax) {
        const unsigned char c = static_cast<unsigned char>(*p);
        const bool last = p[1] == 0;
        if (c >= 0x80) {
            if (kind == 0 || kind == 1) {
                // The whole two-byte character goes: its second byte may look like a letter.
                prev = *p;
                p += p[1] != 0 ? 2 : 1;
                continue;
            }
            // `p` stays on this character, so it is handed back as unread.
            break;  // the Chinese part goes to the other pipeline
        }
        switch (c) {
            case '\t':
                if (prev != ' ') out += '|';
                break;
            case '\n':
            case '\r': break;
            case ' ':
                // A run of blanks yields one blank, and a blank at the very start yields none.
                if (prev != ' ' && p != text)
                    out += ' ';
                else if (last && prev == ' ' && !out.empty() && out.back() == ' ')
                    out.pop_back();
                break;
            case '!':
            case ';':
            // The mark is not copied, but the common step below moves past it, so the next
            // sentence starts after it.
            case '?': ended = true; break;
            case ',':
            case ':':
                // Between digits the mark belongs to the number, as in 3,000 or 10:30; elsewhere,
                // as in "yes, no", it ends the sentence.
                if (is_digit(prev) && !last && is_digit(p[1]))
                    out += static_cast<char>(c);
                else
                    ended = true;
                break;
            case '.':
                if (last) {
                    ended = true;
                } else if (is_digit(prev) && is_digit(p[1])) {
                    out += '.';
                } else {
                    // Appended before the call because Abbreviation expects to find it there.
                    out += '.';
                    bool end = false;
                    const char* next = Abbreviation(segment, p, out, end);
                    segment = next;
                    if (end) ended = true;
                    // Abbreviation may have skipped several characters, so `prev` is taken from
                    // just before the new position and the common step is bypassed.
                    prev = next[-1];
                    p = next;
                    continue;
                }
                break;
            default: out += static_cast<char>(c); break;
        }
        prev = *p++;
    }
    return p;
}

// Digits and apostrophes become blanks too, so "it's 5" ends as "it s". Numbers have to be spelled
// out before this point.
void ReRegular(std::string& text) {
    for (char& c : text)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == ' ')) c = ' ';
    while (!text.empty() && text.back() == ' ') text.pop_back();
}

std::string& EnTextTokenize(const EnTextHandle* handle, const char* text, std::string& out) {
    out.clear();
    TSection* queue = TextToQueue(1, text);
    SectionProcess(handle, queue, out);
    // The queue belongs to this function and is released once SectionProcess has filled `out`.
    FreeSectionQueue(queue);
    ReRegular(out);
    return out;
}

void EnTextToUtterance(const std::string& tokens, TUTTERANCE* utt, EnTextHandle* handle) {
    size_t i = 0;
    size_t words = 0;
    while (i < tokens.size() && words < kEnWordsMax) {  // the utterance counts words in a byte
        while (i < tokens.size() && tokens[i] == ' ') ++i;
        size_t j = i;
        while (j < tokens.size() && tokens[j] != ' ') ++j;
        if (j > i) {
            // A longer word is cut to 33 characters; its tail is dropped and does not become
            // another word.
            const std::string w = tokens.substr(i, std::min<size_t>(j - i, 33));
            TELEMENT* e = NewElement(kElementWord, w.size() + 1);
            if (e == nullptr) break;
            std::memcpy(e->text, w.c_str(), w.size() + 1);
            AddElementToUtterance(utt, e);
            ++words;
        }
        i = j;
    }
    if (handle != nullptr) {
        handle->word_count = static_cast<uint16_t>(utt->word_count);
        // One fresh tag record per word in the utterance, in place before the tagger runs.
        handle->word_tags.assign(utt->word_count, MeWordTags{});
    }
    const std::string text = tokens.substr(0, 524);
    // The sentence element follows its words and carries at most 524 characters of the token text.
    // If it cannot be created, the words already added remain.
    TELEMENT* sentence = NewElement(kElementSentence, text.size() + 1);
    if (sentence == nullptr) return;
    std::memcpy(sentence->text, text.c_str(), text.size() + 1);
    static_cast<TSENTENCEATTR*>(sentence->attributes)->language = 2;
    AddElementToUtterance(utt, sentence);
}

const char* TextAnalysisENG(EnTextHandle* handle, const char* text, TUTTERANCE* utt) {
    if (handle == nullptr || text == nullptr || utt == nullptr || text[0] == 0) return nullptr;
    const size_t length = std::strlen(text);
    if (length == 1 && static_cast<unsigned char>(text[0]) >= 0x80) return text + 1;
    std::string sentence(text, std::min(length, kEnSentenceMax));
    if (length > kEnSentenceMax) {
        // Cutting inside a word would read its two halves as two words.
        const size_t blank = sentence.rfind(' ');
        if (blank != std::string::npos && blank > 0) {
            // The blank itself is left for the next call, where EnTextNormalize drops it as a
            // leading blank.
            sentence.resize(blank);
        } else {
            // Nor inside a two-byte character: its second byte would begin the next sentence.
            size_t cut = 0;
            // Walks whole characters from the start and stops before the one that would cross the
            // limit, so `cut` stays on a character boundary.
            for (;;) {
                const size_t unit = static_cast<unsigned char>(text[cut]) >= 0x80 && text[cut + 1] != 0 ? 2 : 1;
                if (cut + unit > kEnSentenceMax) break;
                cut += unit;
            }
            sentence.resize(cut);
        }
    }
    std::string normalized;
    std::string tokens;
    size_t consumed = 0;
    for (;;) {
        // `sentence` is a prefix of `text`, so an offset in one is valid in the other.
        consumed = static_cast<size_t>(EnTextNormalize(handle, sentence.c_str(), normalized) - sentence.c_str());
        EnTextTokenize(handle, normalized.c_str(), tokens);
        // Numbers read out as words can give more words than an utterance holds: the
        // sentence then ends at an earlier blank and the rest follows as the next one.
        if (token_count(tokens) <= kEnWordsMax) break;
        // Searching back from half of what was consumed at least halves the sentence each round,
        // so the loop ends: 400 consumed characters leave at most 200. Without a usable blank the
        // text is kept, and EnTextToUtterance stores just the first 255 words.
        const size_t blank = sentence.rfind(' ', consumed / 2);
        if (blank == std::string::npos || blank == 0) break;
        sentence.resize(blank);
    }
    if (!tokens.empty()) {
        EnTextToUtterance(tokens, utt, handle);
        // Without a library the utterance keeps its plain words and the steps below are left out.
        if (utt->word_count > 0 && handle->lib != nullptr) {
            MePosTagger(handle, utt);
            LetterToSyPh(handle->lib, utt);
            PostLts(utt);
            MePhrase(handle->lib, utt);
        }
    }
    // Advances even when no words came out, so a stretch of punctuation does not hold up the
    // caller.
    return text + consumed;
}

int SpecWordTranslan(const char* word) {
    if (word == nullptr) return 0;
    std::string up;
    // Only the leading lower-case letters count: "bbc" and "bbc's" are both looked up as BBC,
    // while "BBC" gives an empty key and 0.
    for (const char* p = word; *p >= 'a' && *p <= 'z'; ++p) up += static_cast<char>(*p - 32);
    if (up.empty() || up.size() > 7) return 0;
    return std::binary_search(std::begin(SpecWord), std::end(SpecWord), up,
                              [](const std::string& a, const std::string& b) { return a < b; })
               ? 1
               : 0;
}

void WordAbbreviation(const char* text, std::string& out, bool& flag) {
    out = text != nullptr ? text : "";
    for (const auto& row : SpecWordAbbrevi) {
        // Duplicates are removed because a spelling tried twice would be replaced twice: "May"
        // would gain a second blank on the second pass.
        std::vector<std::string> spellings;
        for (const std::string& spelling : {std::string(row[0]), lower(row[0]), capital(row[0]), upper(row[0])})
            if (std::find(spellings.begin(), spellings.end(), spelling) == spellings.end()) spellings.push_back(spelling);
        for (const std::string& spelling : spellings) {
            const std::string expansion = std::string(row[1]) + " ";
            size_t at = 0;
            while ((at = out.find(spelling, at)) != std::string::npos) {
                out.replace(at, spelling.size(), expansion);
                at += expansion.size();  // an expansion may hold its own key ("May")
                // The flag is set but not cleared here, so the caller must initialise it.
                flag = true;
            }
        }
    }
    // An expansion ends in a blank, so this removes a final period only when it was not part of a
    // replaced abbreviation.
    if (!out.empty() && out.back() == '.') out.pop_back();
}

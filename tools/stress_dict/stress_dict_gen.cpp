#include "stress_dict_gen.h"

#include <cctype>
#include <istream>
#include <ostream>
#include <sstream>
#include <vector>

namespace yk_stress_dict_gen {

namespace {

struct phone_entry {
    const char* arpabet;
    const char* ipa;             // stressed or unmarked form
    const char* ipa_unstressed;  // form with stress 0 (reduced vowels)
    bool consonant;
};

// General American values.
const phone_entry kPhones[] = {
    {"AA", "\xC9\x91", "\xC9\x91", false},              // ɑ
    {"AE", "\xC3\xA6", "\xC3\xA6", false},              // æ
    {"AH", "\xCA\x8C", "\xC9\x99", false},              // ʌ, ə
    {"AO", "\xC9\x94", "\xC9\x94", false},              // ɔ
    {"AW", "a\xCA\x8A", "a\xCA\x8A", false},            // aʊ
    {"AY", "a\xC9\xAA", "a\xC9\xAA", false},            // aɪ
    {"EH", "\xC9\x9B", "\xC9\x9B", false},              // ɛ
    {"ER", "\xC9\x9D", "\xC9\x9A", false},              // ɝ, ɚ
    {"EY", "e\xC9\xAA", "e\xC9\xAA", false},            // eɪ
    {"IH", "\xC9\xAA", "\xC9\xAA", false},              // ɪ
    {"IY", "i", "i", false},
    {"OW", "o\xCA\x8A", "o\xCA\x8A", false},            // oʊ
    {"OY", "\xC9\x94\xC9\xAA", "\xC9\x94\xC9\xAA", false},  // ɔɪ
    {"UH", "\xCA\x8A", "\xCA\x8A", false},              // ʊ
    {"UW", "u", "u", false},
    {"B", "b", "b", true},
    {"CH", "t\xCA\x83", "t\xCA\x83", true},             // tʃ
    {"D", "d", "d", true},
    {"DH", "\xC3\xB0", "\xC3\xB0", true},               // ð
    {"F", "f", "f", true},
    {"G", "\xC9\xA1", "\xC9\xA1", true},                // ɡ
    {"HH", "h", "h", true},
    {"JH", "d\xCA\x92", "d\xCA\x92", true},             // dʒ
    {"K", "k", "k", true},
    {"L", "l", "l", true},
    {"M", "m", "m", true},
    {"N", "n", "n", true},
    {"NG", "\xC5\x8B", "\xC5\x8B", true},               // ŋ
    {"P", "p", "p", true},
    {"R", "\xC9\xB9", "\xC9\xB9", true},                // ɹ
    {"S", "s", "s", true},
    {"SH", "\xCA\x83", "\xCA\x83", true},               // ʃ
    {"T", "t", "t", true},
    {"TH", "\xCE\xB8", "\xCE\xB8", true},               // θ
    {"V", "v", "v", true},
    {"W", "w", "w", true},
    {"Y", "j", "j", true},
    {"Z", "z", "z", true},
    {"ZH", "\xCA\x92", "\xCA\x92", true},               // ʒ
};

const phone_entry* find_phone(const std::string& arpabet) {
    for (const auto& p : kPhones)
        if (arpabet == p.arpabet) return &p;
    return nullptr;
}

std::string lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

}  // namespace

std::string arpabet_to_ipa(const std::string& arpabet, char stress) {
    const phone_entry* p = find_phone(arpabet);
    if (p == nullptr) return {};
    return stress == '0' ? p->ipa_unstressed : p->ipa;
}

bool arpabet_is_consonant(const std::string& arpabet) {
    const phone_entry* p = find_phone(arpabet);
    return p != nullptr && p->consonant;
}

bool convert_line(const std::string& line, std::string& out, std::string& error) {
    out.clear();
    error.clear();
    std::string text = line.substr(0, line.find('#'));  // trailing comments of newer releases
    std::istringstream fields(text);
    std::string word;
    if (!(fields >> word) || word.rfind(";;;", 0) == 0) return true;
    // Alternates "word(2)" are further pronunciations of "word".
    const size_t paren = word.find('(');
    if (paren != std::string::npos && paren > 0 && word.back() == ')') word.erase(paren);
    std::string rec, ipa, phone;
    while (fields >> phone) {
        char stress = 0;
        if (!phone.empty() && phone.back() >= '0' && phone.back() <= '2') {
            stress = phone.back();
            phone.pop_back();
        }
        const std::string symbol = arpabet_to_ipa(phone, stress);
        if (symbol.empty()) {
            error = "unknown phone " + phone;
            return false;
        }
        if (!rec.empty()) {
            rec += "-";
            ipa += "-";
        }
        rec += lower(phone);
        if (stress == '1') ipa += "'";
        if (stress == '2') ipa += "\xCB\x8C";  // ˌ
        ipa += symbol;
    }
    if (rec.empty()) {
        error = "no phone";
        return false;
    }
    out = word + " " + rec + " " + ipa;
    return true;
}

convert_stats convert_dictionary(std::istream& cmudict, std::ostream& stress_dict, std::ostream& errors) {
    convert_stats stats;
    std::string line, out, error;
    size_t number = 0;
    while (std::getline(cmudict, line)) {
        ++number;
        if (!convert_line(line, out, error)) {
            ++stats.rejected;
            errors << "line " << number << ": " << error << ": " << line << "\n";
            continue;
        }
        if (out.empty()) continue;
        stress_dict << out << "\n";
        ++stats.entries;
    }
    return stats;
}

void write_consonants(std::ostream& out) {
    for (const auto& p : kPhones)
        if (p.consonant) out << p.ipa << " " << lower(p.arpabet) << "\n";
}

}  // namespace yk_stress_dict_gen

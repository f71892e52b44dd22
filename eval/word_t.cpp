/*
 * Turns a word into text; both methods share a helper that ends each pronunciation with a blank,
 * and then trim the last one.
 */
#include "eval/word_t.h"

namespace yk_asr_pronunciation_evaluate {

namespace {
void append_prons(const std::vector<pron_t>& prons, std::string& out) {
    for (const pron_t& pron : prons) {
        for (const phone_t& phone : pron.phones) {
            out += '-';
            out += phone.name;
        }
        out += ' ';
    }
}
}  // namespace

std::string word_t::to_string() const {
    std::string out = word + ":" + key + ":";
    append_prons(prons, out);
    // Only the separator after the last pronunciation goes; the colons stay.
    if (out.back() != ':') out.pop_back();
    out += "   ->tag: ";
    out += std::to_string(type);
    return out;
}

std::string word_t::prons_string() const {
    std::string out;
    append_prons(prons, out);
    // Without pronunciations nothing was appended, and pop_back on an empty string is undefined.
    if (!out.empty()) out.pop_back();
    return out;
}

}  // namespace yk_asr_pronunciation_evaluate

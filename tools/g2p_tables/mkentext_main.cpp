// mkentext <out_dir> <festlex cmudict-0.4.out> <pocketsphinx cmudict-en-us.dict>
// Writes <out_dir>/EnText.dat: the festlex-cmu lexicon, letter-to-sound rules trained on
// it (every 10th word held out), a minimal tagger and an empty phraser. Then loads the
// file through the front end and reports the rules' phone and word accuracy on the
// held-out words and on the pocketsphinx words that festlex lacks.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "en_text_writer.h"
#include "g2p/english/en_text_lib.h"
#include "g2p/english/letter_to_sound.h"
#include "lts_trainer.h"
#include "tools/token_edit_distance.h"

namespace {

using en_text_writer::Feature;

// Changes ASCII capitals only, so bytes outside A-Z pass through untouched.
std::string fold(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return s;
}

// Expects folded input: a capital, digit, apostrophe or bracket makes it false, and so does an
// empty word.
bool letters_only(const std::string& w) {
    if (w.empty()) return false;
    for (char c : w)
        if (c < 'a' || c > 'z') return false;
    return true;
}

// Closed-class words and their tags; every other word is tipped to nn.
const char* const kClosedClass[][2] = {
    {"a", "dt"},     {"an", "dt"},    {"the", "dt"},   {"this", "dt"},  {"that", "dt"},  {"these", "dt"},
    {"those", "dt"}, {"of", "of"},    {"to", "to"},    {"in", "in"},    {"on", "in"},    {"at", "in"},
    {"by", "in"},    {"for", "in"},   {"with", "in"},  {"from", "in"},  {"into", "in"},  {"about", "in"},
    {"and", "cc"},   {"or", "cc"},    {"but", "cc"},   {"i", "prp"},    {"you", "prp"},  {"he", "prp"},
    {"she", "prp"},  {"it", "prp"},   {"we", "prp"},   {"they", "prp"}, {"me", "prp"},   {"him", "prp"},
    {"us", "prp"},   {"them", "prp"}, {"is", "vbz"},   {"are", "vbp"},  {"was", "vbd"},  {"were", "vbd"},
    {"be", "vb"},    {"been", "vbn"}, {"will", "md"},  {"can", "md"},   {"would", "md"}, {"could", "md"},
    {"should", "md"}, {"must", "md"}, {"not", "rb"},   {"who", "wp"},   {"what", "wp"},  {"which", "wdt"},
    {"where", "wrb"}, {"when", "wrb"}, {"how", "wrb"}, {"why", "wrb"},  {"there", "ex"}};

// Fills just two of the tagger's templates. A listed word gets weight 3 for its own tag, more than
// the weight of 1 that the features below give to nn.
void minimal_tagger(en_text_writer::Model& tagger) {
    for (const auto& [word, tag] : kClosedClass) {
        const int c = lookup_pos2(tag);
        tagger.templates[2].push_back(Feature{std::string("w0_") + word + "_" + std::to_string(c), 3.0f});
    }
    const int nn = lookup_pos2("nn");
    std::vector<std::string> previous{"BEG"};
    for (const char* t : map_poslist) previous.push_back(t);
    // One feature for BEG and one for each tag in map_poslist, so the tip towards nn does not
    // depend on which of them came before.
    for (const std::string& p : previous)
        tagger.templates[6].push_back(Feature{"p_1_" + p + "_" + std::to_string(nn), 1.0f});
}

// Reduces rule output to bare phone names, so that it can be compared with code_phones, which
// drops the syllable closers too. "hh ah 0 l ow 1" gives hh, ah, l, ow.
std::vector<std::string> phones_of(const std::string& syllabified) {
    std::vector<std::string> phones;
    std::string piece;
    // The added blank ends the last piece, which would otherwise be lost.
    for (char c : syllabified + " ") {
        if (c == ' ' || c == ',') {
            if (!piece.empty() && piece != "0" && piece != "1") phones.push_back(piece);
            piece.clear();
        } else {
            piece += c;
        }
    }
    return phones;
}

// Pools the errors of all words before dividing, so long words weigh more in the phone accuracy: 3
// errors over 10 expected phones print as 70.0%. A word is right only at distance 0.
struct Score {
    size_t words = 0, right_words = 0, phones = 0, errors = 0;
    void add(const std::vector<std::string>& expected, const std::vector<std::string>& got) {
        ++words;
        phones += expected.size();
        const size_t e = yk_tools::token_edit_distance(expected, got);
        errors += e;
        if (e == 0) ++right_words;
    }
    void print(const char* what) const {
        std::printf("%s: %zu words, phone accuracy %.1f%%, word accuracy %.1f%%\n", what, words,
                    phones ? 100.0 * (1.0 - static_cast<double>(errors) / phones) : 0.0,
                    words ? 100.0 * right_words / words : 0.0);
    }
};

}  // namespace

// Returns 2 for wrong usage and 1 for a failed step. The scores come from the file as loaded back,
// so the rules must be trained and written before the library is opened.
int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: mkentext <out_dir> <festlex cmudict-0.4.out> <cmudict-en-us.dict>\n");
        return 2;
    }
    en_text_writer::Contents contents;
    contents.words = en_text_writer::read_festlex(argv[2]);
    if (contents.words.empty()) {
        std::fprintf(stderr, "mkentext: cannot read %s\n", argv[2]);
        return 1;
    }
    // Folded spellings serve twice: for the check on single letters here and for leaving out
    // lexicon words in the second score.
    std::set<std::string> known;
    for (const auto& w : contents.words) known.insert(fold(w.word));
    for (char c = 'a'; c <= 'z'; ++c) {
        if (!known.count(std::string(1, c))) {
            std::fprintf(stderr, "mkentext: the lexicon lacks the letter %c\n", c);
            return 1;
        }
    }
    std::vector<lts_trainer::Example> training, held;
    for (const auto& w : contents.words) {
        const std::string word = fold(w.word);
        // Words with other characters stay in the lexicon but cannot be trained on, since train
        // uses each character as an index from a.
        if (!letters_only(word)) continue;
        // Each word lands in exactly one list, so no spelling scored as held out has shaped the
        // rules through its own entry.
        lts_trainer::Example ex{word, en_text_writer::code_phones(w.codes)};
        (en_text_writer::held_out(word) ? held : training).push_back(std::move(ex));
    }
    contents.rules = lts_trainer::train(training, lts_trainer::Options{});
    minimal_tagger(contents.tagger);
    const std::string path = std::string(argv[1]) + "/EnText.dat";
    try {
        if (!en_text_writer::write_file(path, contents)) {
            std::fprintf(stderr, "mkentext: cannot write %s\n", path.c_str());
            return 1;
        }
    } catch (const std::exception& e) {
        // Reached when an entry does not fit the fixed layout, for example a lexicon word of more
        // than 22 characters; a file that cannot be written gives false instead.
        std::fprintf(stderr, "mkentext: %s\n", e.what());
        return 1;
    }
    EnTextLib* lib = TextLibInitialENG(argv[1]);
    if (lib == nullptr) {
        std::fprintf(stderr, "\nmkentext: %s does not load\n", path.c_str());
        return 1;
    }
    std::printf("%zu lexicon words, %zu training words, %zu rules\n", contents.words.size(), training.size(),
                contents.rules.size());
    Score held_score, missing_score;
    std::string out;
    for (const auto& ex : held) {
        // Applies the rules directly, because the held-out words are themselves in the lexicon
        // that was just written.
        LetterToSP(lib->rules, ex.word.c_str(), out, &lib->rule_index);
        held_score.add(ex.phones, phones_of(out));
    }
    std::ifstream dict(argv[3]);
    std::string line;
    while (std::getline(dict, line)) {
        std::istringstream fields(line);
        std::string word, phone;
        fields >> word;
        // The word is not folded here, so entries with capitals are skipped, as are variants
        // marked with brackets such as "word(2)".
        if (!letters_only(word) || known.count(word)) continue;
        std::vector<std::string> expected;
        while (fields >> phone) {
            // Brings the phone to the lexicon's naming by lowering its case and cutting trailing
            // stress digits: AH0 becomes ah.
            std::string name = fold(phone);
            while (!name.empty() && name.back() >= '0' && name.back() <= '9') name.pop_back();
            // Training data writes ax as ah, so the expected phones must do the same or each ax
            // would count as an error.
            expected.push_back(name == "ax" ? "ah" : name);
        }
        LetterToSP(lib->rules, word.c_str(), out, &lib->rule_index);
        missing_score.add(expected, phones_of(out));
    }
    held_score.print("held-out festlex words");
    missing_score.print("pocketsphinx words missing from festlex");
    TextLibFreeENG(lib);
    return 0;
}

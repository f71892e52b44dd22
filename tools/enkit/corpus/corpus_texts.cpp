/*
 * Turns running text, Sphinx transcripts and the dictionary's own word list into lower-case word
 * sequences. For running text, characters gather into words, words into pieces, and each piece
 * goes through a filter that wants enough words, no digit and a dictionary entry for every word.
 * Transcripts skip that filter, so their words may be unknown to the dictionary. The held-out
 * check compares words exactly and so relies on both sides having the same case, which the text
 * and transcript readers provide.
 */
#include "corpus_texts.h"

#include <algorithm>
#include <cctype>
#include <random>
#include <sstream>

namespace enkit {

namespace {

bool is_word_char(char c) { return std::islower(static_cast<unsigned char>(c)) || c == '\''; }

// Adds the piece's words as sentences when all are known; `has_digit` rejects the whole piece.
void add_piece(const Sentence& words, bool has_digit, const PronouncingDictionary& dictionary,
               std::vector<Sentence>& out) {
    if (has_digit || words.size() < kMinSentenceWords) return;
    for (const auto& w : words)
        if (!dictionary.contains(w)) return;
    // Both divisions round up, so 41 words give 3 parts of size 14, cut as 14, 14 and 13, rather
    // than two full sentences and a stray word.
    const std::size_t parts = (words.size() + kMaxSentenceWords - 1) / kMaxSentenceWords;
    const std::size_t size = (words.size() + parts - 1) / parts;
    for (std::size_t first = 0; first < words.size(); first += size) {
        Sentence part(words.begin() + static_cast<std::ptrdiff_t>(first),
                      words.begin() + static_cast<std::ptrdiff_t>(std::min(words.size(), first + size)));
        // Rounding the size up can still leave a short tail: 401 words give 21 parts of size 20,
        // so 20 sentences use 400 words and the last single word is dropped here.
        if (part.size() >= kMinSentenceWords) out.push_back(std::move(part));
    }
}

}  // namespace

std::vector<Sentence> sentences_from_text(const std::string& text, const PronouncingDictionary& dictionary) {
    std::vector<Sentence> out;
    Sentence words;
    std::string word;
    bool has_digit = false;
    const auto end_word = [&] {
        while (!word.empty() && word.back() == '\'') word.pop_back();
        // A run made only of apostrophes is empty by now, finds nothing and adds no word; this
        // also makes a second call with no pending word harmless.
        const auto first = word.find_first_not_of('\'');
        if (first != std::string::npos) words.push_back(word.substr(first));
        word.clear();
    };
    // The pending word must be closed first or the piece would lose its last word. Clearing the
    // digit flag confines a rejection to the piece that held the digit.
    const auto end_piece = [&] {
        end_word();
        add_piece(words, has_digit, dictionary, out);
        words.clear();
        has_digit = false;
    };
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        const auto content = line.find_first_not_of(" \t\r");
        if (content == std::string::npos || line.substr(content, 1) == "%") {
            end_piece();
            continue;
        }
        for (const char raw : line) {
            const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(raw)));
            if (is_word_char(c)) {
                word += c;
            } else if (c == '.' || c == '!' || c == '?' || c == ';' || c == ':') {
                end_piece();
            } else {
                // A digit also splits the word, so "3rd" leaves "rd" in the piece; the flag is
                // what keeps such remnants out of the corpus.
                if (std::isdigit(static_cast<unsigned char>(c))) has_digit = true;
                end_word();
            }
        }
        // A line break ends the word but not the piece, so a sentence may run over several lines.
        end_word();
    }
    // Text that stops without a closing mark still has its last piece waiting.
    end_piece();
    return out;
}

std::vector<Sentence> read_transcription(const std::string& text) {
    std::vector<Sentence> out;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream tokens(line);
        Sentence words;
        for (std::string token; tokens >> token;) {
            if (token == "<s>" || token == "</s>") continue;
            // The first token opening with '(' ends the words of the line, which keeps the
            // trailing id out of the sentence.
            if (token[0] == '(') break;
            std::transform(token.begin(), token.end(), token.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
            words.push_back(token);
        }
        if (!words.empty()) out.push_back(words);
    }
    return out;
}

bool contains_any(const Sentence& sentence, const std::vector<Sentence>& heldout) {
    // An empty held-out entry would be found in any non-empty sentence, so it is skipped.
    for (const auto& h : heldout)
        if (!h.empty() && std::search(sentence.begin(), sentence.end(), h.begin(), h.end()) != sentence.end())
            return true;
    return false;
}

std::vector<Sentence> dictionary_sentences(const PronouncingDictionary& dictionary, std::size_t count,
                                           std::uint64_t seed) {
    std::vector<std::string> pool;
    for (const auto& w : dictionary.words())
        if (!w.empty() && std::all_of(w.begin(), w.end(), is_word_char) && w[0] != '\'') pool.push_back(w);
    std::vector<Sentence> out;
    // Without this return the draw below would take a remainder by zero.
    if (pool.empty()) return out;
    std::mt19937_64 random(seed);
    for (std::size_t i = 0; i < count; ++i) {
        // The remainder is 0 to 8, hence 4 to 12 words. Plain remainders of the engine's output,
        // rather than a library distribution, keep the result the same across standard libraries
        // for one seed and dictionary.
        const std::size_t length = 4 + random() % 9;
        Sentence s;
        for (std::size_t k = 0; k < length; ++k) s.push_back(pool[random() % pool.size()]);
        out.push_back(std::move(s));
    }
    return out;
}

std::string join_words(const Sentence& words) {
    std::string out;
    for (const auto& w : words) out += (out.empty() ? "" : " ") + w;
    return out;
}

}  // namespace enkit

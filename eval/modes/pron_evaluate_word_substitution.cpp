/*
 * Replaces a word that carries a user-given syllable with the word listed for that syllable. init
 * fills a static table from lines of two fields, and process uses the name of the first phone of
 * the first pronunciation as the key into it. The table is shared by all objects of the class and
 * has to be loaded before process can succeed.
 */
#include "eval/modes/pron_evaluate_word_substitution.h"

#include <sstream>
#include <vector>

#include "base/logger.h"
#include "base/str_util.h"

namespace yk_asr_pronunciation_evaluate {

std::unordered_map<std::string, std::string> pron_evaluate_word_substitution::ch_syll2word_substition;

int pron_evaluate_word_substitution::init(const std::string& text) {
    if (text.empty()) {
        YK_LOG(3, "%s failed ,input res data is null", "init");
        return 0;
    }
    std::istringstream in(text);
    return init(in);
}

int pron_evaluate_word_substitution::init(std::istream& in) {
    ch_syll2word_substition.clear();
    if (in.fail()) {
        YK_LOG(3, "%s failed, input resource instream is bad", "init");
        return 0;
    }
    std::string line;
    std::vector<std::string> fields;
    while (std::getline(in, line)) {
        base_tools::str_util::strip(line, "\t \r\n");
        if (line.empty()) continue;
        base_tools::str_util::split(line, fields, " \t\n\r");
        if (fields.size() != 2) {
            YK_LOG(3, "%s failed,invalid format: %s", "init", base_tools::str_util::printable(line).c_str());
            return 0;
        }
        // emplace keeps the first pair when the syllable is already there and reports that through
        // second, so a repeated syllable ends the load instead of changing the earlier word.
        if (!ch_syll2word_substition.emplace(fields[0], fields[1]).second) {
            YK_LOG(3, "%s read duplicate syll-word pair syll: %s", "init",
                   base_tools::str_util::printable(fields[0]).c_str());
            return 0;
        }
    }
    YK_LOG(0, "ch_syll2word_substition : size: %u", static_cast<unsigned>(ch_syll2word_substition.size()));
    return 1;
}

bool pron_evaluate_word_substitution::check_user_pron(const word_t& word) {
    // Callers pass words with a phone, but an empty one must not be read past.
    if (word.prons.empty() || word.prons.front().phones.empty()) return false;
    return ch_syll2word_substition.find(word.prons.front().phones.front().name) !=
           ch_syll2word_substition.end();
}

int pron_evaluate_word_substitution::process(word_t& word) {
    if (!check_user_pron(word)) {
        YK_LOG(3, "%s, word : %s do not have valid user define syll", "process", word.to_string().c_str());
        return 0;
    }
    // check_user_pron has just shown that this phone exists and is in the table, so found needs no
    // test against end().
    const auto found = ch_syll2word_substition.find(word.prons.front().phones.front().name);
    YK_LOG(0, "word substitution src: %s to %s", word.to_string().c_str(), found->second.c_str());
    word.word = found->second;
    word.prons.clear();
    word.type = -1;
    return 1;
}

}  // namespace yk_asr_pronunciation_evaluate

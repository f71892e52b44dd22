/*
 * Writes the grammar and dictionary texts for the decoder and reads its segmentation lines back.
 * Both grammars are chains of numbered states closed by the same helper, one stepping through
 * words and the other through phones with optional silences. The phone grammar uses phones as if
 * they were words, which is why a dictionary that spells each phone as itself is needed beside it.
 */
#include "sphinx_files.h"

#include <cctype>
#include <charconv>
#include <sstream>

namespace enkit {

const std::vector<std::string>& teacher_phones() {
    static const std::vector<std::string> phones = {
        "aa", "ae", "ah", "ao", "aw", "ay", "b",  "ch", "d",  "dh", "eh", "er", "ey",
        "f",  "g",  "hh", "ih", "iy", "jh", "k",  "l",  "m",  "n",  "ng", "ow", "oy",
        "p",  "r",  "s",  "sh", "t",  "th", "uh", "uw", "v",  "w",  "y",  "z",  "zh"};
    return phones;
}

namespace {

std::string fsg_text(int final_state, const std::string& transitions) {
    std::ostringstream out;
    // States are numbered from 0 to the final one, so their count is one higher.
    out << "FSG_BEGIN utt\nNUM_STATES " << final_state + 1 << "\nSTART_STATE 0\nFINAL_STATE " << final_state
        << "\n" << transitions << "FSG_END\n";
    return out.str();
}

bool parse_int(const std::string& text, int& value) {
    const char* end = text.data() + text.size();
    const auto result = std::from_chars(text.data(), end, value);
    // The number must fill the whole text: "12a" and an empty string fail, and so does a leading
    // '+'.
    return result.ec == std::errc() && result.ptr == end;
}

}  // namespace

// The words "hi there" give transitions 0 to 1 and 1 to 2 with final state 2; an empty list gives
// a single state that is both start and final.
std::string word_fsg(const std::vector<std::string>& words) {
    std::ostringstream transitions;
    for (std::size_t i = 0; i < words.size(); ++i)
        transitions << "TRANSITION " << i << ' ' << i + 1 << " 1.0 " << words[i] << '\n';
    return fsg_text(static_cast<int>(words.size()), transitions.str());
}

std::string phone_fsg(const std::vector<std::vector<std::string>>& word_phones) {
    std::ostringstream transitions;
    int state = 0;
    // Both transitions join the same two states, one emitting "sil" and one emitting nothing, so
    // the state advances once for the pair.
    const auto optional_silence = [&] {
        transitions << "TRANSITION " << state << ' ' << state + 1 << " 0.5 sil\n";
        transitions << "TRANSITION " << state << ' ' << state + 1 << " 0.5\n";
        ++state;
    };
    // One word with the phones hh and ay gives silence 0 to 1, hh 1 to 2, ay 2 to 3 and silence 3
    // to 4, so the final state is 4. The silence after each word also serves as the one before the
    // next.
    optional_silence();
    for (const auto& phones : word_phones) {
        for (const auto& phone : phones) {
            transitions << "TRANSITION " << state << ' ' << state + 1 << " 1.0 " << phone << '\n';
            ++state;
        }
        optional_silence();
    }
    return fsg_text(state, transitions.str());
}

std::string phone_dictionary() {
    std::string out;
    for (const auto& phone : teacher_phones()) {
        out += phone + ' ';
        for (const char c : phone) out += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        out += '\n';
    }
    out += "sil SIL\n";
    return out;
}

bool parse_hypseg_line(const std::string& line, HypUtterance& out, std::string& error) {
    std::istringstream fields(line);
    std::vector<std::string> tokens;
    for (std::string token; fields >> token;) tokens.push_back(token);
    out = HypUtterance{};
    // id, four labelled scores, then groups of four and the last frame.
    if (tokens.size() < 10 || tokens[1] != "S" || tokens[3] != "T" || tokens[5] != "A" || tokens[7] != "L") {
        error = "not a segmentation line: " + line;
        return false;
    }
    out.id = tokens[0];
    // The id and four label and score pairs take 9 tokens. What remains is four per segment plus
    // the last frame: two segments make 18 tokens, a body of 9, and a remainder of 1.
    const std::size_t body = tokens.size() - 9;
    if (body % 4 != 1) {
        error = "segmentation line of utterance " + out.id + " has a partial segment";
        return false;
    }
    int previous = 0;
    for (std::size_t i = 9; i + 1 < tokens.size(); i += 4) {
        int start = 0, acoustic = 0, language = 0;
        // The two scores are parsed only to check the line and are then discarded. As `previous`
        // begins at 0, the order test also refuses a negative start.
        if (!parse_int(tokens[i], start) || !parse_int(tokens[i + 1], acoustic) ||
            !parse_int(tokens[i + 2], language) || start < previous) {
            error = "bad segment '" + tokens[i] + "' in utterance " + out.id;
            return false;
        }
        // Updated before the "(NULL)" entries are left out, so these take part in the order check
        // too.
        previous = start;
        if (tokens[i + 3] == "(NULL)") continue;
        out.segments.push_back({tokens[i + 3], start});
    }
    int last = 0;
    if (!parse_int(tokens.back(), last) || last < previous) {
        error = "bad last frame '" + tokens.back() + "' in utterance " + out.id;
        return false;
    }
    // The last frame is an inclusive index: 99 means 100 frames.
    out.frame_count = last + 1;
    if (out.segments.empty()) {
        error = "utterance " + out.id + " has no segment";
        return false;
    }
    return true;
}

}  // namespace enkit

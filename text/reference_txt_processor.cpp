/*
 * Turns reference texts into lists of words to be spoken and reads parameter commands embedded in
 * them. The static tables and the word mapper are shared by all instances, so init has to load
 * them before a text is tokenised, while each instance parses with its own grammar. Both
 * tokenisers strip and parse the text through parse_items, then let the first matching rule decide
 * what words an item gives. English items carry a key made from text and position; Chinese ones
 * have an empty key. ReadDynParams picks out the command items that the tokenisers skip.
 */
#include "text/reference_txt_processor.h"

#include <sstream>

#include "base/logger.h"
#include "base/str_util.h"
#include "text/grammar_word_info.h"
#include "text/pron_evaluate_word_mapper.h"
#include "text/strutil.h"

namespace yk_asr_txt_pron_eval {

using namespace yk_asr_pron_eval_txt_grammar;
using yk_asr_pronunciation_evaluate::phone_t;
using yk_asr_pronunciation_evaluate::pron_t;

base_tools::sorted_words reference_txt_processor::m_base_word_dict;
base_tools::sorted_words reference_txt_processor::m_exp_word_dict;
std::set<std::string> reference_txt_processor::m_punctuation_set;
std::set<std::string> reference_txt_processor::m_pinyin_set;

namespace {

constexpr const char* kBlanks = "\t \r\n";
// These codes mark special words: 104 and 106 are set on the word and on its pronunciations, 1033
// on the word alone. Plain words keep the -1 that make_word gives by default.
constexpr int kTypeUserPron = 104;
constexpr int kTypeCandidate = 106;
constexpr int kTypeOov = 1033;

// Splits at any byte of the delimiter set and drops empty pieces, so "a==b" split at "=" gives a
// and b. Working on bytes suits the blanks and "=" used here, since the second byte of a GBK
// character is 0x40 or higher.
std::vector<std::string> split_any(const std::string& text, const char* delimiters) {
    std::vector<std::string> pieces;
    std::string piece;
    for (char c : text) {
        // The search length excludes the terminator of the set, so a zero byte in the text is kept
        // as ordinary data.
        if (std::char_traits<char>::find(delimiters, std::char_traits<char>::length(delimiters),
                                         c) != nullptr) {
            if (!piece.empty()) pieces.push_back(std::move(piece));
            // A moved-from string has unspecified content, so it must be cleared before the next
            // piece is collected.
            piece.clear();
        } else {
            piece += c;
        }
    }
    if (!piece.empty()) pieces.push_back(std::move(piece));
    return pieces;
}

// An empty text is readable (it loads nothing); only a failed stream is not.
bool readable(std::istream& in) { return !in.fail(); }

// The first field of every line, added to what the set holds.
void read_first_fields(std::istream& in, base_tools::sorted_words& set) {
    std::string text;
    base_tools::str_util::read_rest(in, text);
    constexpr auto kFirstField = base_tools::sorted_words::key::first_field;
    // An empty set can take the text over by move; a filled one is extended, so loading twice
    // without clear_tables keeps the earlier words.
    const bool read = set.empty() ? set.assign(std::move(text), kFirstField) : set.add(text, kFirstField);
    if (!read) YK_LOG(3, "%s failed, word list of 4 GB or more not loaded", "read_first_fields");
}

word_t make_word(const std::string& text, const std::string& key, int type = -1) {
    word_t word;
    word.word = text;
    word.key = key;
    word.type = type;
    return word;
}

// Makes one phone per name, in the given order; a group of three names becomes one pronunciation
// of three phones.
pron_t make_pron(const std::vector<std::string>& names, int type) {
    pron_t pron;
    pron.type = type;
    for (const std::string& name : names) {
        phone_t phone;
        phone.name = name;
        pron.phones.push_back(std::move(phone));
    }
    return pron;
}

// The limit itself is accepted: 128 alternatives pass and 129 are refused. The caller's name is
// passed in for the log only.
bool too_many_alternatives(const grammar_word_info_t& item, const char* function) {
    if (item.prons.size() <= reference_txt_processor::kMaxAlternatives) return false;
    YK_LOG(3, "%s failed, %s carries %u alternatives, at most %u are allowed", function,
           item.word.c_str(), static_cast<unsigned>(item.prons.size()),
           static_cast<unsigned>(reference_txt_processor::kMaxAlternatives));
    return true;
}

// Counts bytes, not digits, so hyphens, dots and colons use up the limit too; 64 bytes pass and 65
// are refused.
bool too_long_to_spell(const grammar_word_info_t& item) {
    if (item.word.size() <= reference_txt_processor::kMaxSpelledLength) return false;
    YK_LOG(3, "%s failed, number %s is too long to read out, at most %u bytes are allowed",
           "English2Token", item.word.c_str(),
           static_cast<unsigned>(reference_txt_processor::kMaxSpelledLength));
    return true;
}

}  // namespace

reference_txt_processor::reference_txt_processor()
    : m_grammar(std::make_unique<reference_grammar>()) {}

reference_txt_processor::~reference_txt_processor() = default;

// Needed before a fresh load of the word lists, because init only adds to those two. The mapper is
// a separate shared object and has to be emptied along with the sets.
void reference_txt_processor::clear_tables() {
    m_base_word_dict.clear();
    m_exp_word_dict.clear();
    m_punctuation_set.clear();
    m_pinyin_set.clear();
    pron_evaluate_word_mapper::instance().clear();
}

int reference_txt_processor::init_str(const std::string& base, const std::string& expand,
                                      const std::string& punctuation,
                                      const std::string& word_map, const std::string& pinyin) {
    // Newly built string streams are in a good state even for empty texts, so the branches of init
    // for unreadable streams are not taken on this path.
    std::istringstream base_in(base), expand_in(expand), punctuation_in(punctuation),
        word_map_in(word_map), pinyin_in(pinyin);
    return init(base_in, expand_in, punctuation_in, word_map_in, pinyin_in);
}

// Loads in a fixed order: base words, expanded words, punctuation, word map, pinyin. A return of 0
// from a later step leaves the tables of the earlier steps filled.
int reference_txt_processor::init(std::istream& base, std::istream& expand,
                                  std::istream& punctuation, std::istream& word_map,
                                  std::istream& pinyin) {
    if (!readable(base)) {
        YK_LOG(3, "%s failed,input param base word stream is bad:  ", "init");
        return 0;
    }
    read_first_fields(base, m_base_word_dict);

    if (readable(expand)) {
        read_first_fields(expand, m_exp_word_dict);
    } else {
        YK_LOG(1, "%s input param expand word stream is bad, no expand word loaded ", "init");
    }

    if (readable(punctuation)) {
        // Cleared only once the stream is known to be readable, so an unreadable one leaves the
        // earlier marks in place.
        m_punctuation_set.clear();
        std::string line;
        while (std::getline(punctuation, line)) {
            // getline leaves the carriage return of a line ending in "\r\n"; without the strip it
            // would become part of the mark and lookups would miss.
            yk_asr_txt_pro::strutil::strip(line, kBlanks);
            if (!line.empty()) m_punctuation_set.insert(line);
        }
    } else {
        YK_LOG(1, "%s input param is_punc stream is bad, no punc loaded ", "init");
    }

    if (readable(word_map)) {
        if (pron_evaluate_word_mapper::instance().init(word_map) == 0) {
            YK_LOG(3, "%s failed load word map dict failed", "init");
            return 0;
        }
    } else {
        YK_LOG(1, "%s input param is_word_map stream is bad, no word map item loaded ", "init");
    }

    if (readable(pinyin)) {
        m_pinyin_set.clear();
        std::string line;
        while (std::getline(pinyin, line)) {
            yk_asr_txt_pro::strutil::strip(line, kBlanks);
            if (line.empty()) continue;
            std::vector<std::string> fields = split_any(line, " \t\n\r");
            // A line needs at least four blank-separated fields although only the first is stored.
            // One line with three fields ends the whole initialisation with 0, while blank lines
            // are skipped.
            if (fields.size() < 4) {
                YK_LOG(3, "reference_txt_processor::%s failed,invalid format: %s", "init",
                       line.c_str());
                return 0;
            }
            m_pinyin_set.insert(fields[0]);
        }
    } else {
        YK_LOG(1, "%s input param is_pinyin stream is bad, no pinyin item loaded ", "init");
    }

    YK_LOG(0, "reference_txt_processor load resource base word: %u expand word: %u punc :%u pinyin: %u",
           static_cast<unsigned>(m_base_word_dict.size()),
           static_cast<unsigned>(m_exp_word_dict.size()),
           static_cast<unsigned>(m_punctuation_set.size()),
           static_cast<unsigned>(m_pinyin_set.size()));
    return 1;
}

// Strips a copy, so the log shows the text as the caller passed it. A blank text returns before
// the grammar is run and is not an error.
int reference_txt_processor::parse_items(const std::string& text, const char* caller,
                                         std::vector<grammar_word_info_t>& items) {
    std::string copy = text;
    yk_asr_txt_pro::strutil::strip(copy, kBlanks);
    if (copy.empty()) return 0;
    if (m_grammar->parse(copy, items) == 0) {
        YK_LOG(3, "%s failed,grammar parser failed : %s", caller, text.c_str());
        return -1;
    }
    return 1;
}

// The order of the tests in the loop matters, as the first match decides: skipped items,
// placeholders, invalid input, user pronunciations, dictionary words, then conversion by type.
// After a -1 from inside the loop, the output may still hold words of earlier items.
int reference_txt_processor::English2Token(const std::string& text, std::vector<word_t>& out,
                                           pron_eval_mode mode) {
    out.clear();
    std::vector<grammar_word_info_t> items;
    const int parsed = parse_items(text, "English2Token", items);
    // Both 0 for a blank text and -1 for a syntax error go straight back to the caller, with the
    // output already empty.
    if (parsed <= 0) return parsed;

    int index = 0;
    for (const grammar_word_info_t& item : items) {
        if (item.type == GWT_COMMAND_STR) continue;
        // The index advances for punctuation and Chinese items too, though they give no words, so
        // a key reflects the position among all non-command items. For the items hello, a comma
        // and world, the keys in use are hello_0 and world_2. All words made from one item share
        // its key.
        const std::string key = word_to_keyword(item.word, index++);
        if (item.type == GWT_PUNC || item.type == GWT_CHINESE_WORD) continue;
        if (too_many_alternatives(item, "English2Token")) return -1;

        if (item.type == GWT_PLACEHOLDER) {
            // The mode is tested before the check for an empty group list, so even a placeholder
            // without candidates fails outside the dialogue mode.
            if (mode != yk_asr_pronunciation_evaluate::PRON_EVAL_MODE_DIALOGUE) {
                YK_LOG(3, "%s, multi candidate ref is only used in mode dialogue",
                       "English2Token");
                return -1;
            }
            if (item.prons.empty()) continue;
            // The word text stays empty because the candidates are held as pronunciations, one per
            // group, with the members of the group as phones.
            word_t word = make_word("", key, kTypeCandidate);
            for (const auto& group : item.prons) word.prons.push_back(make_pron(group, kTypeCandidate));
            out.push_back(std::move(word));
            continue;
        }
        if (item.type == GWT_GBKIGN) {
            YK_LOG(0, "find invalid ref input: %s", item.word.c_str());
            out.push_back(make_word(item.word, key, kTypeOov));
            continue;
        }
        // Comes before the dictionary lookup and the number rules, so a pronunciation given in the
        // text wins even for a known word, and a number that has one is not spelled out.
        if (!item.prons.empty()) {
            YK_LOG(0, "find user define pron word: %s", item.word.c_str());
            word_t word = make_word(item.word, key, kTypeUserPron);
            for (const auto& alternative : item.prons)
                word.prons.push_back(make_pron(alternative, kTypeUserPron));
            out.push_back(std::move(word));
            continue;
        }
        // A listed item stays whole: if "24" is in either list it gives the single word 24, not
        // twenty and four.
        if (m_base_word_dict.contains(item.word) || m_exp_word_dict.contains(item.word)) {
            out.push_back(make_word(item.word, key));
            continue;
        }
        // Only these four types are expanded digit by digit. The test follows the dictionary
        // lookup, so a listed item is accepted whatever its length.
        switch (item.type) {
            case GWT_DIGIT_INT:
            case GWT_DIGIT_FLOAT:
            case GWT_COMB_DIGIT_WORD:
            case GWT_DIGIT_TIME:
                if (too_long_to_spell(item)) return -1;
                break;
            default:
                break;
        }
        switch (item.type) {
            case GWT_DIGIT_INT:
                pro_number_int(item.word, out, key);
                break;
            case GWT_DIGIT_FLOAT:
                pro_number_float(item.word, out, key);
                break;
            case GWT_COMB_DIGIT_WORD:
                pro_comb_digit(item.word, out, key);
                break;
            case GWT_DIGIT_TIME:
                // A refused time has appended nothing, so the fallback starts from a clean output.
                // For "25:10" the hour is out of range, the digits become "2510", and the words
                // are two, five, one, zero.
                if (pro_time_digit(item.word, out, key) == 0) {
                    YK_LOG(0, "invalid GWT_DIGIT_TIME data %s, try to use pro_number_int to convert",
                           item.word.c_str());
                    std::string digits;
                    for (char c : item.word) {
                        if (c >= '0' && c <= '9') digits += c;
                    }
                    pro_number_int(digits, out, key);
                }
                break;
            case GWT_COMB_WORD:
                // The word mode keeps a hyphenated word whole; in the other modes "well-known"
                // becomes well and known under one key.
                if (mode == yk_asr_pronunciation_evaluate::PRON_EVAL_MODE_WORD) {
                    out.push_back(make_word(item.word, key));
                } else {
                    pro_alphabet_with_alt_char(item.word, out, key);
                }
                break;
            default: {
                YK_LOG(0, "unknow word try to convert word: %s", item.word.c_str());
                std::vector<std::string> mapped;
                pron_evaluate_word_mapper::instance().process(item.word, mapped);
                // Only the first mapping is used. A word without one is kept as it stands with
                // type -1, so it is not marked as out of vocabulary here.
                if (!mapped.empty()) {
                    YK_LOG(0, "convert word: %s to %s", item.word.c_str(), mapped[0].c_str());
                    out.push_back(make_word(mapped[0], key));
                } else {
                    out.push_back(make_word(item.word, key));
                }
                break;
            }
        }
    }

    std::string produced;
    for (const word_t& word : out) produced += word.word + " ";
    YK_LOG(0, "txt_pro mode: %d  S: %s T:%s", static_cast<int>(mode), text.c_str(),
           produced.c_str());
    // Counts words, not items: one number may have given several.
    return static_cast<int>(out.size());
}

// Here an item is marked, split or kept depending on its type and, for items that are not Chinese
// words, on the mode. As in English2Token, the output may be partly filled when -1 is returned
// from inside the loop.
int reference_txt_processor::Chinese2Token(const std::string& text, std::vector<word_t>& out,
                                           pron_eval_mode mode) {
    out.clear();
    std::vector<grammar_word_info_t> items;
    const int parsed = parse_items(text, "Chinese2Token", items);
    if (parsed <= 0) return parsed;

    for (const grammar_word_info_t& item : items) {
        if (item.type == GWT_COMMAND_STR || item.type == GWT_PUNC) continue;
        if (too_many_alternatives(item, "Chinese2Token")) return -1;
        if (item.type == GWT_GBKIGN) {
            YK_LOG(0, "find invalid ref input: %s", item.word.c_str());
            out.push_back(make_word(item.word, "", kTypeOov));
            continue;
        }
        if (item.type == GWT_CHINESE_WORD) {
            word_t word = make_word(item.word, "");
            if (!item.prons.empty()) {
                YK_LOG(0, "find user define pron word: %s", item.word.c_str());
                word.type = kTypeUserPron;
                for (const auto& alternative : item.prons) {
                    // Each alternative must be exactly one syllable. Two readings have to arrive
                    // as two alternatives of one name each; a single alternative with two names is
                    // refused.
                    if (alternative.size() != 1) {
                        YK_LOG(3, "%s failed, grammar parser invalid chinese user define prons size: %d",
                               "Chinese2Token", static_cast<int>(alternative.size()));
                        return -1;
                    }
                    word.prons.push_back(make_pron(alternative, kTypeUserPron));
                }
            }
            out.push_back(std::move(word));
            continue;
        }
        if (mode != yk_asr_pronunciation_evaluate::PRON_EVAL_MODE_PINYIN) {
            // A separate vector is needed because pro_num_letter_chinese clears its output, which
            // would drop the words gathered so far. An item "ab1" adds a, b and 1.
            std::vector<word_t> characters;
            pro_num_letter_chinese(item.word, characters);
            for (word_t& character : characters) out.push_back(std::move(character));
            continue;
        }
        word_t word = make_word(item.word, "");
        // An unknown syllable is marked and kept instead of failing the text, so it still counts
        // in the result.
        if (m_pinyin_set.count(item.word) == 0) {
            word.type = kTypeOov;
            YK_LOG(3, "%s parse %s failed", "Chinese2Token", item.word.c_str());
        }
        out.push_back(std::move(word));
    }
    return static_cast<int>(out.size());
}

// Keeps only the word texts, dropping types and pronunciations, and passes the result code through
// unchanged.
int reference_txt_processor::Chinese2Token(const std::string& text,
                                           std::vector<std::string>& out, pron_eval_mode mode) {
    out.clear();
    std::vector<word_t> words;
    int result = Chinese2Token(text, words, mode);
    for (const word_t& word : words) out.push_back(word.word);
    return result;
}

// The map is not cleared: entries the caller already had stay, are counted in the result, and are
// overwritten when the text sets the same name.
int reference_txt_processor::ReadDynParams(const std::string& text,
                                           std::map<std::string, std::string>& params) {
    std::string piece = text;
    yk_asr_txt_pro::strutil::strip(piece, kBlanks);
    if (piece.empty()) return 0;
    // This is a quick byte test that may also hit the second byte of a GBK character, as "|" lies
    // in that range. The split below works by characters and settles where the separators really
    // are.
    if (piece.find_first_of("|#") != std::string::npos) {
        // The command block belongs to the first reference of a text that holds several.
        std::vector<std::string> pieces;
        base_tools::str_util::split_gbk(piece, pieces, "|#");
        if (pieces.empty()) return 0;  // only separators: no parameters
        piece = pieces[0];
    }

    std::vector<grammar_word_info_t> items;
    if (m_grammar->parse(piece, items) == 0) {
        YK_LOG(3, "%s failed,grammar parser failed : %s", "ReadDynParams", piece.c_str());
        return -1;
    }
    for (const grammar_word_info_t& item : items) {
        if (item.type != GWT_COMMAND_STR) continue;
        std::vector<std::string> parts = split_any(item.word, "=");
        // Exactly one name and one value are required: "a=1" is stored, while "a=", "=1" and
        // "a=1=2" return -1. Parameters stored before the failure remain in the map.
        if (parts.size() != 2) {
            YK_LOG(3, "%s failed,grammar parser failed invalid param", "ReadDynParams");
            return -1;
        }
        params[parts[0]] = parts[1];
        YK_LOG(0, "successfully load dyn_param: %s", item.word.c_str());
    }
    return static_cast<int>(params.size());
}

// The index keeps repeated words apart, as in the_0 and the_3.
std::string reference_txt_processor::word_to_keyword(const std::string& text, int index) {
    return text + "_" + std::to_string(index);
}

// An empty text counts as a number, since no byte speaks against it.
bool reference_txt_processor::is_number(const std::string& text) {
    for (char c : text) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

bool reference_txt_processor::has_alphabet(const std::string& text) {
    for (char c : text) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return true;
    }
    return false;
}

bool reference_txt_processor::has_alt_char(const std::string& text) {
    return text.find_first_of("'-") != std::string::npos;
}

// Each search removes one byte of a pair, so "a---b" shrinks to "a--b" and then "a-b". A mixed
// pair such as "-'" is left alone, and the result is 1 in every case.
int reference_txt_processor::remove_duplicate_alt_char(std::string& text) {
    if (text.empty()) return 1;
    for (const char* run : {"--", "''"}) {
        size_t at;
        while ((at = text.find(run)) != std::string::npos) text.erase(at, 1);
    }
    return 1;
}

}  // namespace yk_asr_txt_pron_eval

#pragma once

// Readings of characters with more than one: the fixed tone rules of 一, 不 and 地 and
// the rules of the data file polyphoneRules.txt, which pick a reading from the
// characters, words or parts of speech around a character.
//
// The rules are one process-wide table. InitPolyphoneRules and clearPolyphoneRules
// replace it under a lock; PolyphoneProcess works on the table as it was when the call
// began, so loading on one thread while another analyses is safe.
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "g2p/chinese/text_handle_chs.h"
#include "g2p/utterance.h"

/// One rule of the file: every condition must hold for `pinyin` to be given.
class PhoneticRule {
public:
    /// Kinds of a condition: the key's two letters.
    enum : int {
        kBeforeChar = 0,   // bc: the character `distance` characters before
        kAfterChar = 1,    // ac
        kBeforePos = 2,    // bp: part of speech of the word `distance` words before
        kAfterPos = 3,     // ap
        kBeforeWord = 4,   // bw: text of the word `distance` words before
        kAfterWord = 5,    // aw
        kNeverHolds = -1,  // a key beginning with another letter
    };
    struct condition {
        int type = kNeverHolds;
        int distance = 0;               // 0 to 20; 0 names the character or its word itself
        std::set<std::string> values;   // GBK texts, any of which satisfies the condition
    };

    /// Reads the rule text of one line (what follows the character and its separator):
    /// the reading, then conditions "key:value/value". Malformed conditions print
    /// "err in read polyphone rules!!" and are skipped; a second key letter other than
    /// c, p or w after b or a also ends the line.
    explicit PhoneticRule(const std::string& rule_text);

    std::vector<condition> conditions;
    std::string pinyin;  // toneless syllable and one tone digit
};

/// Character (two GBK bytes) to its rules in file order.
using PhoneticRuleMap = std::map<std::string, std::vector<PhoneticRule>>;

/// Reads directory + "/polyphoneRules.txt" (GBK) and appends its rules to the table.
/// 0 when the file cannot be opened (nothing loaded), else 1.
int InitPolyphoneRules(const char* directory);
/// Empties the table.
void clearPolyphoneRules();
/// The table as it stands (never null).
std::shared_ptr<const PhoneticRuleMap> PolyphoneRules();

/// The fixed rules, then (variety 0 only) the file's rules and the repair of a pinyin
/// ending in "0" to "5". Syllables whose reading a tag fixed are left alone. 0 for a
/// null argument or a handle without per-character records, else 1.
int PolyphoneProcess(TTEXTHANDLECHS* handle, TUTTERANCE* utt);
/// The fixed rules: 一 gets tone 5 between equal characters, else 1 before punctuation,
/// as an ordinal, at the end of a number or of a word ending in it (第一次, 十一点, 统一,
/// 唯一, 万一), else 2 before a fourth tone and 4 before tones 0-3; 不 not in tone 5 and before a
/// fourth tone gets tone 2 (both change the code only); a one-character word 地 after a
/// word of 4 or more characters reads "de5". Codes outside the syllable table are left
/// as they are. 0 for a null argument or missing per-character records, else 1.
int processYiAndBu(TTEXTHANDLECHS* handle, TUTTERANCE* utt);
/// The non-empty pieces of `text` between characters of `delimiters`.
std::vector<std::string> split(const std::string& text, const std::string& delimiters);

#pragma once

// Dictionary word segmenter: builds the graph of every dictionary word (up to 8
// characters) starting at each character of a GBK text and picks, right to left, the
// path with the largest summed log-frequency weight. Reads the process-wide word
// dictionary (word_data.dat) and holds no data of its own.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "g2p/word_data_dic.h"

namespace DOZUvodure {

/// One edge's payload: ln(frequency / total) or the dictionary's default weight, and the
/// word's record (null for a character the dictionary does not hold).
struct eMornaSegUnit {
    double weight = 0.0;
    std::shared_ptr<EMORNA_WORDINFO> info;
};

/// One node per input character.
struct eMornaSegDag {
    std::vector<std::pair<int, eMornaSegUnit>> edges;  // (index of the word's last character, payload), shortest first
    double bestWeight = 0.0;                           // best path from here to the end
    int bestEnd = 0;                                   // last character of that path's first word
    std::shared_ptr<EMORNA_WORDINFO> bestInfo;
};

struct eMornaWordRange {
    int begin = 0;   // first character
    int length = 0;  // characters
};

using eMornaSegResult = std::vector<std::pair<eMornaWordRange, std::shared_ptr<EMORNA_WORDINFO>>>;

class eMornaSegment {
public:
    eMornaSegment() = default;
    virtual ~eMornaSegment() = default;

    /// Appends the words of `text` (two-byte GBK characters; an odd last byte is ignored)
    /// in text order. A character that neither the word list nor the GBK/3-4 tables know
    /// comes out with a null record. False, after "MornaWordDataDic not inited!", when the
    /// dictionary is not loaded.
    bool segment(const std::string& text, eMornaSegResult& result) const;
    /// Builds one node per character with the edges of the words starting there; where the
    /// text as it stands has no word, its traditional characters outside GB2312 stand for
    /// their simplified forms (電腦 is the word 电脑; a character alone keeps its own reading).
    void findDags(const std::string& text, std::vector<eMornaSegDag>& dags, int max_length) const;
    /// Fills the best path fields of every node, right to left; ties keep the shorter word.
    void calcDP(std::vector<eMornaSegDag>& dags) const;

    int initRes(const std::string& directory);
    void uninitRes();

    static constexpr int kMaxWordLength = 8;
    static constexpr double kMinWeight = -3.14e100;
};

}  // namespace DOZUvodure

/*
 * Splits GBK text into words by treating it as a graph, with one node per two-byte character and
 * one edge per word starting there, and taking the path of largest total weight. segment drives
 * the work: findDags fills the edges from the shared dictionary, calcDP marks the best edge of
 * each node from the end of the text backwards, and a forward walk reads the words off. The
 * dictionary has to be loaded before segment is called.
 */
#include "g2p/chinese/emorna_segment.h"

#include <cmath>

#include "g2p/code_convert.h"
#include "g2p/g2p_message.h"

namespace DOZUvodure {

namespace {

// The text with each traditional character outside GB2312 replaced by its simplified form
// (the built-in Unihan table): GBK text that holds them (encoding 1, not converted) then
// meets the words of the simplified text, 成績單 the word 成绩单, 電腦 电脑.
std::string simplified_for_search(const std::string& text) {
    std::string out = text;
    // Works in place. findDags compares both strings at the same byte offsets, so each character
    // has to stay two bytes long.
    str_normalize_gbk(out.data(), kNormSimplify);
    return out;
}

}  // namespace

void eMornaSegment::findDags(const std::string& text, std::vector<eMornaSegDag>& dags, int max_length) const {
    const int n = static_cast<int>(text.size() / 2);
    // Without a whole character dags is left as passed in; segment hands over an empty vector, so
    // its walk does nothing and it still returns true.
    if (n < 1) return;
    dags.clear();
    dags.resize(static_cast<size_t>(n));
    const eMornaWordDataDic& dic = eMornaWordDataDic::sharedInstance();
    const EMORNA_WORDDIC_HEADER header = dic.header();
    const double total = static_cast<double>(header.total_frequency);
    const std::string simplified = simplified_for_search(text);
    // The logarithm turns a product of word probabilities into a sum: a frequency of 100 in a
    // total of 1,000,000 weighs about -9.21. A zero frequency or total has no usable logarithm and
    // takes the default weight.
    auto weight_of = [&](const EMORNA_WORDINFO& info) {
        return info.frequency != 0 && total > 0.0 ? std::log(static_cast<double>(info.frequency) / total)
                                                  : header.default_weight;
    };
    for (int i = 0; i < n; ++i) {
        auto& edges = dags[static_cast<size_t>(i)].edges;
        const size_t at = 2 * static_cast<size_t>(i);
        // A word of the text as it stands first, then one of its simplified form.
        const auto item = dic.searchByPrefix(text.substr(at, 2).c_str());
        const bool changed_first = simplified.compare(at, 2, text, at, 2) != 0;
        const auto simple_item = changed_first ? dic.searchByPrefix(simplified.substr(at, 2).c_str()) : item;
        if (!item && !simple_item) {
            // Each node needs an edge that ends on itself, or calcDP would find no way past a
            // character that starts no word.
            edges.push_back({i, eMornaSegUnit{header.default_weight, nullptr}});
            continue;
        }
        for (int length = 1; length <= max_length && i + length <= n; ++length) {
            const size_t bytes = 2 * static_cast<size_t>(length);
            std::shared_ptr<EMORNA_WORDINFO> info =
                item ? item->searchWordInfo(text.substr(at, bytes).c_str()) : nullptr;
            if (!info && simple_item && simplified.compare(at, bytes, text, at, bytes) != 0) {
                info = simple_item->searchWordInfo(simplified.substr(at, bytes).c_str());
                // A traditional character alone weighs as its simplified form but keeps
                // its own reading (隻 zhī, where 只 alone is zhǐ).
                if (info && length == 1) {
                    // The null record makes segment look up the reading by the character itself,
                    // through findGBK34Pinyin.
                    edges.push_back({i, eMornaSegUnit{weight_of(*info), nullptr}});
                    continue;
                }
            }
            if (info) {
                const double weight = weight_of(*info);
                edges.push_back({i + length - 1, eMornaSegUnit{weight, std::move(info)}});
            } else if (length == 1) {
                edges.push_back({i, eMornaSegUnit{header.default_weight, nullptr}});
            }
        }
    }
}

void eMornaSegment::calcDP(std::vector<eMornaSegDag>& dags) const {
    const int n = static_cast<int>(dags.size());
    // An edge needs the finished weight of the node after its last character, hence the order from
    // the end. If a character weighs -5 with -6 after it (-11) and a two-character word reaching
    // the end weighs -8, the word wins.
    for (int i = n - 1; i >= 0; --i) {
        eMornaSegDag& node = dags[static_cast<size_t>(i)];
        node.bestWeight = kMinWeight;
        for (const auto& [end, unit] : node.edges) {
            const double rest = end + 1 < n ? dags[static_cast<size_t>(end) + 1].bestWeight : 0.0;
            const double weight = rest + unit.weight;
            if (weight > node.bestWeight) {
                node.bestEnd = end;
                node.bestWeight = weight;
                node.bestInfo = unit.info;
            }
        }
    }
}

bool eMornaSegment::segment(const std::string& text, eMornaSegResult& result) const {
    const eMornaWordDataDic& dic = eMornaWordDataDic::sharedInstance();
    if (!dic.isLoaded()) {
        g2p_print("MornaWordDataDic not inited!\n");
        return false;
    }
    std::vector<eMornaSegDag> dags;
    findDags(text, dags, kMaxWordLength);
    calcDP(dags);
    const int n = static_cast<int>(dags.size());
    for (int i = 0; i < n;) {
        const eMornaSegDag& node = dags[static_cast<size_t>(i)];
        // Edges never end before their start, so the walk always moves on.
        const int end = node.bestEnd >= i && node.bestEnd < n ? node.bestEnd : i;
        const int length = end - i + 1;
        std::shared_ptr<EMORNA_WORDINFO> info = node.bestInfo;
        // No word record came with this character, so one is built from its single reading, with
        // frequency 0.
        if (length == 1 && !info) {
            const std::string character = text.substr(2 * static_cast<size_t>(i), 2);
            EMORNA_GBK34_INFO syllable;
            if (dic.findGBK34Pinyin(character.c_str(), syllable)) {
                info = std::make_shared<EMORNA_WORDINFO>();
                *info = EMORNA_WORDINFO{};
                info->codes[0] = syllable.code;
                // A negative index means the name is not known; it would not fit the unsigned
                // field, so 0 is stored.
                const int pos = dic.getPosIndex("n");
                info->pos = static_cast<uint8_t>(pos < 0 ? 0 : pos);
                info->frequency = 0;
                info->length = 1;
            }
        }
        // The record may still be null; the pair is kept so that the ranges cover the text without
        // gaps.
        result.push_back({eMornaWordRange{i, length}, std::move(info)});
        i = end + 1;
    }
    return true;
}

int eMornaSegment::initRes(const std::string& directory) {
    return eMornaWordDataDic::sharedInstance().initRes(directory);
}

void eMornaSegment::uninitRes() { eMornaWordDataDic::sharedInstance().unInitRes(); }

}  // namespace DOZUvodure

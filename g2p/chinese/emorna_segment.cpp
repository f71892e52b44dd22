#include "g2p/chinese/emorna_segment.h"

#include <cmath>

#include "g2p/g2p_message.h"

namespace DOZUvodure {

void eMornaSegment::findDags(const std::string& text, std::vector<eMornaSegDag>& dags, int max_length) const {
    const int n = static_cast<int>(text.size() / 2);
    if (n < 1) return;
    dags.clear();
    dags.resize(static_cast<size_t>(n));
    const eMornaWordDataDic& dic = eMornaWordDataDic::sharedInstance();
    const EMORNA_WORDDIC_HEADER header = dic.header();
    const double total = static_cast<double>(header.total_frequency);
    for (int i = 0; i < n; ++i) {
        auto& edges = dags[static_cast<size_t>(i)].edges;
        const std::string first = text.substr(2 * static_cast<size_t>(i), 2);
        const auto item = dic.searchByPrefix(first.c_str());
        if (!item) {
            edges.push_back({i, eMornaSegUnit{header.default_weight, nullptr}});
            continue;
        }
        for (int length = 1; length <= max_length && i + length <= n; ++length) {
            const std::string word = text.substr(2 * static_cast<size_t>(i), 2 * static_cast<size_t>(length));
            auto info = item->searchWordInfo(word.c_str());
            if (info) {
                const double weight = info->frequency != 0 && total > 0.0
                                          ? std::log(static_cast<double>(info->frequency) / total)
                                          : header.default_weight;
                edges.push_back({i + length - 1, eMornaSegUnit{weight, std::move(info)}});
            } else if (length == 1) {
                edges.push_back({i, eMornaSegUnit{header.default_weight, nullptr}});
            }
        }
    }
}

void eMornaSegment::calcDP(std::vector<eMornaSegDag>& dags) const {
    const int n = static_cast<int>(dags.size());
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
        if (length == 1 && !info) {
            const std::string character = text.substr(2 * static_cast<size_t>(i), 2);
            EMORNA_GBK34_INFO syllable;
            if (dic.findGBK34Pinyin(character.c_str(), syllable)) {
                info = std::make_shared<EMORNA_WORDINFO>();
                *info = EMORNA_WORDINFO{};
                info->codes[0] = syllable.code;
                const int pos = dic.getPosIndex("n");
                info->pos = static_cast<uint8_t>(pos < 0 ? 0 : pos);
                info->frequency = 0;
                info->length = 1;
            }
        }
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

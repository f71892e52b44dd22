/*
 * Learns letter-to-phone rules from spelled words and their phone lists. train numbers the phone
 * names, refines the emission table with em_step, then lets viterbi fix one emission per letter.
 * Those choices are counted under contexts of growing width, and a context earns a rule when it
 * improves enough on the prediction it inherits. Depths must be handled from narrow to wide,
 * because each prediction is compared with the depth before, while rules are emitted from wide to
 * narrow. Emission numbers link the stages: emission_of builds them and output_text in train turns
 * them back into names.
 */
#include "lts_trainer.h"

#include <algorithm>
#include <map>
#include <unordered_map>

namespace lts_trainer {

namespace {

// Emission index: 0 none, 1 + p one phone, 1 + P + p * P + q two phones.
struct Emissions {
    int phones = 0;
    std::vector<std::vector<double>> p;  // [letter][emission]
    int size() const { return 1 + phones + phones * phones; }
};

struct Coded {
    std::vector<int> letters;  // 0-25
    std::vector<int> phones;   // interned names
};

// The caller keeps j + len within ph. With 3 phones, the pair (2, 0) becomes 1 + 3 + 2 * 3 + 0 =
// 10, which output_text splits again as 6 / 3 = 2 and 6 % 3 = 0.
int emission_of(const std::vector<int>& ph, size_t j, size_t len, int phones) {
    if (len == 0) return 0;
    if (len == 1) return 1 + ph[j];
    return 1 + phones + ph[j] * phones + ph[j + 1];
}

// One EM step: expected emission counts from forward-backward over all examples.
void em_step(const std::vector<Coded>& data, Emissions& model) {
    // The tiny starting count keeps unseen emissions possible and the row sum nonzero, even for a
    // letter that occurs in no example.
    std::vector<std::vector<double>> counts(26, std::vector<double>(model.size(), 1e-6));
    for (const Coded& c : data) {
        const size_t n = c.letters.size(), m = c.phones.size();
        std::vector<std::vector<double>> a(n + 1, std::vector<double>(m + 1, 0)), b = a;
        a[0][0] = 1;
        // a[i][j] sums the probability of all ways in which the first i letters give the first j
        // phones; k is the number of phones given to letter i.
        for (size_t i = 1; i <= n; ++i)
            for (size_t j = 0; j <= m; ++j)
                for (size_t k = 0; k <= 2 && k <= j; ++k)
                    a[i][j] += a[i - 1][j - k] *
                               model.p[c.letters[i - 1]][emission_of(c.phones, j - k, k, model.phones)];
        // A word with more than two phones per letter, such as 1 letter with 3 phones, has no
        // path; skipping it also avoids a division by zero below.
        if (a[n][m] <= 0) continue;
        b[n][m] = 1;
        for (size_t i = n; i-- > 0;)
            for (size_t j = 0; j <= m; ++j)
                for (size_t k = 0; k <= 2 && j + k <= m; ++k)
                    b[i][j] += b[i + 1][j + k] * model.p[c.letters[i]][emission_of(c.phones, j, k, model.phones)];
        for (size_t i = 0; i < n; ++i)
            for (size_t j = 0; j <= m; ++j)
                for (size_t k = 0; k <= 2 && j + k <= m; ++k) {
                    const int e = emission_of(c.phones, j, k, model.phones);
                    // Share of the example's total probability that passes through this step: what
                    // leads up to it, the step itself and what follows it.
                    const double w = a[i][j] * model.p[c.letters[i]][e] * b[i + 1][j + k] / a[n][m];
                    if (w > 0) counts[c.letters[i]][e] += w;
                }
    }
    for (int l = 0; l < 26; ++l) {
        double sum = 0;
        for (double v : counts[l]) sum += v;
        for (int e = 0; e < model.size(); ++e) model.p[l][e] = counts[l][e] / sum;
    }
}

// Best alignment: per letter the emission index, empty when none fits.
std::vector<int> viterbi(const Coded& c, const Emissions& model) {
    const size_t n = c.letters.size(), m = c.phones.size();
    // -1 marks a cell that no path reaches, which differs from a path of probability 0.
    std::vector<std::vector<double>> d(n + 1, std::vector<double>(m + 1, -1));
    std::vector<std::vector<int>> from(n + 1, std::vector<int>(m + 1, -1));
    d[0][0] = 1;
    for (size_t i = 1; i <= n; ++i)
        for (size_t j = 0; j <= m; ++j)
            for (size_t k = 0; k <= 2 && k <= j; ++k) {
                if (d[i - 1][j - k] < 0) continue;
                double v = d[i - 1][j - k] * model.p[c.letters[i - 1]][emission_of(c.phones, j - k, k, model.phones)];
                // k rises from 0 and the comparison is strict, so a tie leaves this letter with
                // fewer phones.
                if (v > d[i][j]) {
                    d[i][j] = v;
                    from[i][j] = static_cast<int>(k);
                }
            }
    if (d[n][m] <= 0) return {};
    std::vector<int> path(n);
    size_t j = m;
    for (size_t i = n; i > 0; --i) {
        const int k = from[i][j];
        path[i - 1] = emission_of(c.phones, j - k, k, model.phones);
        j -= k;
    }
    return path;
}

// Widths of the context chain, each containing the one before.
const int kChain[][2] = {{0, 0}, {0, 1}, {1, 1}, {1, 2}, {2, 2}, {2, 3}, {3, 3}, {3, 4}, {4, 4}};
constexpr int kDepths = sizeof kChain / sizeof kChain[0];

struct Node {
    std::map<int, int> outputs;  // output id -> aligned letters
    int prediction = -1;
};

}  // namespace

std::vector<en_text_writer::Rule> train(const std::vector<Example>& examples, const Options& options,
                                        std::vector<Alignment>* alignments) {
    std::map<std::string, int> intern;
    std::vector<std::string> names;
    std::vector<Coded> data;
    for (const Example& ex : examples) {
        Coded c;
        // The value indexes the 26 rows of the model, so a word may hold only a-z.
        for (char ch : ex.word) c.letters.push_back(ch - 'a');
        for (const std::string& p : ex.phones) {
            auto [it, added] = intern.emplace(p, static_cast<int>(names.size()));
            if (added) names.push_back(p);
            c.phones.push_back(it->second);
        }
        data.push_back(std::move(c));
    }
    Emissions model;
    model.phones = static_cast<int>(names.size());
    // Start from one phone per letter being likelier than none or two.
    model.p.assign(26, std::vector<double>(model.size()));
    // Each row sums to about 1. With 40 phones a single phone starts at 0.7 / 40 = 0.0175 and a
    // pair at 0.1 / 1600 = 0.0000625. The max guards the division when there are no phones.
    for (auto& row : model.p) {
        row[0] = 0.2;
        for (int e = 1; e <= model.phones; ++e) row[e] = 0.7 / std::max(1, model.phones);
        for (int e = 1 + model.phones; e < model.size(); ++e) row[e] = 0.1 / std::max(1, model.phones * model.phones);
    }
    for (int it = 0; it < options.iterations; ++it) em_step(data, model);

    auto output_text = [&](int e) {
        if (e == 0) return std::string();
        if (e <= model.phones) return names[e - 1] + " ";
        const int pair = e - 1 - model.phones;
        return names[pair / model.phones] + " " + names[pair % model.phones] + " ";
    };

    // Per letter and depth: context key "left|right" -> node.
    std::vector<std::vector<std::unordered_map<std::string, Node>>> nodes(
        26, std::vector<std::unordered_map<std::string, Node>>(kDepths));
    if (alignments != nullptr) alignments->clear();
    for (size_t x = 0; x < data.size(); ++x) {
        const std::vector<int> path = viterbi(data[x], model);
        if (alignments != nullptr) {
            // An example without a path still gets an empty entry, so alignments stays parallel to
            // examples.
            Alignment a;
            for (int e : path) a.push_back(output_text(e));
            alignments->push_back(a);
        }
        if (path.empty()) continue;
        const std::string padded = "#" + examples[x].word + "#";
        for (size_t i = 0; i < path.size(); ++i) {
            const int letter = data[x].letters[i];
            const size_t at = i + 1;
            // The left context is stored nearest letter first, so cutting it with substr drops the
            // farthest letters. For the a of "#cat#", left is "c#" and right is "t#".
            std::string left(padded.rbegin() + static_cast<std::ptrdiff_t>(padded.size() - at), padded.rend());
            const std::string right = padded.substr(at + 1);
            for (int d = 0; d < kDepths; ++d)
                ++nodes[letter][d][left.substr(0, kChain[d][0]) + "|" + right.substr(0, kChain[d][1])]
                      .outputs[path[i]];
        }
    }

    auto majority = [](const Node& n) {
        int best = 0, count = -1;
        // The map runs in rising output id and only a larger count replaces the best, so a tie
        // goes to the lowest id.
        for (const auto& [out, c] : n.outputs)
            if (c > count) {
                best = out;
                count = c;
            }
        return best;
    };
    // Depth-first over the chain: a node keeps a rule when it gains enough over its parent.
    std::vector<std::vector<std::pair<std::string, int>>> kept(kDepths);  // "letter|left|right", output
    for (int l = 0; l < 26; ++l) {
        // Creates the root for a letter that no example contains; its default output is then 0, no
        // phone.
        Node& root = nodes[l][0]["|"];
        root.prediction = root.outputs.empty() ? 0 : majority(root);
        kept[0].push_back({std::string(1, static_cast<char>('a' + l)) + "||", root.prediction});
    }
    for (int d = 1; d < kDepths; ++d) {
        for (int l = 0; l < 26; ++l) {
            std::vector<std::string> keys;
            for (const auto& kv : nodes[l][d]) keys.push_back(kv.first);
            std::sort(keys.begin(), keys.end());
            for (const std::string& key : keys) {
                Node& node = nodes[l][d][key];
                const size_t bar = key.find('|');
                // Cuts the key to the widths of the depth before: "c#|t#" at (2, 2) has the parent
                // "c|t#" at (1, 2). That node exists because counting filled all depths for each
                // aligned letter.
                const std::string parent_key = key.substr(0, std::min<size_t>(bar, kChain[d - 1][0])) + "|" +
                                               key.substr(bar + 1).substr(0, kChain[d - 1][1]);
                const int inherited = nodes[l][d - 1][parent_key].prediction;
                const int best = majority(node);
                // An output that was never seen here counts as 0. If this context saw its best
                // output 7 times and the inherited one 4 times, the gain is 3, which passes a
                // min_gain of 2.
                const int gain = node.outputs[best] - (node.outputs.count(inherited) ? node.outputs[inherited] : 0);
                if (best != inherited && gain >= options.min_gain) {
                    node.prediction = best;
                    kept[d].push_back({std::string(1, static_cast<char>('a' + l)) + "|" + key, best});
                } else {
                    // Passing the inherited output on makes wider contexts compete with the rule
                    // that would really apply, not with a majority that was rejected here.
                    node.prediction = inherited;
                }
            }
        }
    }
    std::vector<en_text_writer::Rule> rules;
    for (int d = kDepths; d-- > 0;) {
        // Sorting by letter and context fixes the rule order independently of the hash maps.
        std::sort(kept[d].begin(), kept[d].end());
        for (const auto& [key, out] : kept[d]) {
            const size_t a = key.find('|'), b = key.find('|', a + 1);
            // "a|c#|t#" splits into letters "a", left "c#" and right "t#"; the left part stays
            // nearest letter first.
            rules.push_back({key.substr(a + 1, b - a - 1), key.substr(0, a), key.substr(b + 1), output_text(out)});
        }
    }
    return rules;
}

}  // namespace lts_trainer

// The aligner's search against an enumeration of every path through tiny random
// networks. Each path is scored step by step with the search's own arithmetic (a move
// or self-loop sum rounded to float, the emission and the exit added in double), so
// that ties come out exactly as in the search; the path chosen is the latest one to
// reach the end, the best scoring of those, and among equal scores the one that wins
// the last point where two paths part: the higher score arriving there, then staying
// before moving, an empty alternative before phones and earlier alternatives before
// later ones, the tail silence before the word exit.
#include "recognizer/acoustic/aligner/h_decode.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "tests/support/files.h"

namespace {

namespace fs = std::filesystem;
constexpr double kLogZero = -1e10;
const char* const kPhones[] = {"a", "b", "c", "sil"};

// One HMM of the random set: one-dimensional single Gaussians, transition rows in
// quarters (rows must sum to 1; what a row does not spend on its self-loop and next
// state goes to a move the search ignores).
struct RandomHmm {
    std::string name;
    int n = 3;
    std::vector<float> means, vars;
    std::vector<float> trans;  // n x n
};

std::string text_of(const RandomHmm& h) {
    std::string out = "~h \"" + h.name + "\"\n<BEGINHMM>\n<NUMSTATES> " + std::to_string(h.n) + "\n";
    for (int k = 0; k + 2 < h.n; ++k)
        out += "<STATE> " + std::to_string(k + 2) + "\n<MEAN> 1\n" + std::to_string(h.means[k]) + "\n<VARIANCE> 1\n" +
               std::to_string(h.vars[k]) + "\n";
    out += "<TRANSP> " + std::to_string(h.n) + "\n";
    for (int i = 0; i < h.n; ++i) {
        for (int j = 0; j < h.n; ++j) out += std::to_string(h.trans[static_cast<size_t>(i * h.n + j)]) + " ";
        out += "\n";
    }
    return out + "<ENDHMM>\n";
}

RandomHmm random_hmm(const std::string& name, std::mt19937& rng, bool may_be_empty) {
    auto pick = [&](std::initializer_list<float> values) {
        std::vector<float> v(values);
        return v[std::uniform_int_distribution<size_t>(0, v.size() - 1)(rng)];
    };
    RandomHmm h;
    h.name = name;
    h.n = may_be_empty && rng() % 10 == 0 ? 2 : 3 + static_cast<int>(rng() % 3);
    for (int k = 0; k + 2 < h.n; ++k) {
        h.means.push_back(pick({-1, 0, 0, 1}));
        h.vars.push_back(pick({0.5f, 1, 1, 2}));
    }
    h.trans.assign(static_cast<size_t>(h.n * h.n), 0.0f);
    auto at = [&](int i, int j) -> float& { return h.trans[static_cast<size_t>(i * h.n + j)]; };
    // Entry: mostly certain, sometimes part on the skip, rarely impossible.
    const float entry = h.n == 2 ? 1.0f : pick({1, 1, 1, 1, 1, 0.5f, 0.75f, 0});
    at(0, 1) = entry;
    at(0, 0) += 1 - entry;
    for (int i = 1; i + 1 < h.n; ++i) {
        const float stay = pick({0, 0.25f, 0.5f, 0.5f, 0.5f, 0.75f, 0.75f, 1});
        float next = pick({0.25f, 0.5f, 0.75f, 1, 1});
        if (next > 1 - stay) next = 1 - stay;
        at(i, i) = stay;
        at(i, i + 1) = next;
        at(i, 0) = 1 - stay - next;
    }
    return h;
}

// Lattice points: the search's entry points of emitting states, HMM exits and link nodes.
enum Kind { kStart, kState, kExit, kWordEntry, kWordExit, kEnd };
using Point = std::tuple<int, int, int, int>;  // kind, node, state, frame (link step for links)

struct Arrival {
    Point from;
    double value;  // what the search compares at the point
};

struct Path {
    std::map<Point, Arrival> points;
    std::vector<std::pair<std::string, int>> units;  // HMM name, frame it was left in
    int end_step = -1;
    double total = kLogZero;
};

// Tie order at a point: which predecessor the search keeps when two arrive equal.
int rank(const Point& at, const Point& from) {
    switch (std::get<0>(at)) {
    case kState:
        return from == Point{kState, std::get<1>(at), std::get<2>(at), std::get<3>(at) - 1} ? 0 : 1;
    case kWordExit:
        return std::get<0>(from) == kWordEntry ? 0 : 1 + std::get<1>(from);
    case kEnd:
        return std::get<0>(from) == kExit ? 0 : 1;
    default:
        return 0;
    }
}

// 1 when the search keeps `a` over `b` (both reach the same end point), -1 when it
// keeps `b`, 0 when they are the same path (two empty alternatives give one path twice).
int compare(const Path& a, const Path& b) {
    Point at{kEnd, 0, 0, a.end_step};
    for (;;) {
        const Arrival& x = a.points.at(at);
        const Arrival& y = b.points.at(at);
        if (x.from == y.from) {
            if (std::get<0>(x.from) == kStart) return 0;
            at = x.from;
            continue;
        }
        if (x.value != y.value) return x.value > y.value ? 1 : -1;
        return rank(at, x.from) < rank(at, y.from) ? 1 : -1;
    }
}

struct Node {
    HmmModel* hmm;
    int alternative;  // -1 for the silences
};

class Enumerator {
public:
    Enumerator(std::vector<Node> nodes, std::vector<std::vector<int>> alternatives, int frames,
               std::function<double(HmmModel*, int, int)> emit)
        : m_nodes(std::move(nodes)), m_alternatives(std::move(alternatives)), m_frames(frames),
          m_emit(std::move(emit)) {}

    std::vector<Path> all() {
        Path empty;
        // Start -> head silence (node 0) in frame 0, or start -> word entry in link step 0.
        unit(0, 0, 0.0, Point{kStart, 0, 0, 0}, empty, [this](Path& p, int exit, double v) {
            word_entry(exit + 1, v, Point{kExit, 0, 0, exit}, p);
        });
        word_entry(0, 0.0, Point{kStart, 0, 0, 0}, empty);
        return m_paths;
    }

private:
    using Next = std::function<void(Path&, int, double)>;

    static bool add(Path& p, const Point& at, const Point& from, double value) {
        if (value <= kLogZero) return false;  // the search passes nothing at or below log zero
        p.points[at] = Arrival{from, value};
        return true;
    }

    // The word entry passes its token on in link step `step`.
    void word_entry(int step, double value, const Point& from, Path p) {
        if (step > m_frames - 1) return;
        const Point here{kWordEntry, 0, 0, step};
        if (!add(p, here, from, value)) return;
        for (const std::vector<int>& alternative : m_alternatives) {
            if (alternative.empty()) {
                // Word exit was handled before word entry in this link step.
                word_exit(step + 1, value, here, p);
                continue;
            }
            chain(alternative, 0, step, value, here, p);
        }
    }

    // Phone `k` of an alternative begins in frame `frame`.
    void chain(const std::vector<int>& alternative, size_t k, int frame, double value, const Point& from, Path& p) {
        const int node = alternative[k];
        unit(node, frame, value, from, p, [this, &alternative, k, node](Path& q, int exit, double v) {
            const Point left{kExit, node, 0, exit};
            if (k + 1 < alternative.size())
                chain(alternative, k + 1, exit, v, left, q);  // taken up in the same frame
            else
                word_exit(exit + 1, v, left, q);
        });
    }

    void word_exit(int step, double value, const Point& from, Path p) {
        if (step > m_frames - 1) return;
        const Point here{kWordExit, 0, 0, step};
        if (!add(p, here, from, value)) return;
        finish(step, value, here, p);
        const int tail = static_cast<int>(m_nodes.size()) - 1;
        unit(tail, step, value, here, p,
             [this, tail](Path& q, int exit, double v) { finish(exit + 1, v, Point{kExit, tail, 0, exit}, q); });
    }

    void finish(int step, double value, const Point& from, Path p) {
        if (step > m_frames - 1) return;
        if (!add(p, Point{kEnd, 0, 0, step}, from, value)) return;
        p.end_step = step;
        p.total = value;
        m_paths.push_back(std::move(p));
    }

    // Every way through node `node` that begins in frame `begin` with its entry token
    // worth `entry`; `next` gets the path, the frame the HMM is left in and the exit score.
    void unit(int node, int begin, double entry, const Point& from, Path p, const Next& next) {
        HmmModel* hmm = m_nodes[static_cast<size_t>(node)].hmm;
        const int n = hmm->GetStateNum();
        if (n < 3 || begin > m_frames - 1) return;
        std::function<void(Path&, int, int, double)> walk = [&](Path& q, int state, int t, double score) {
            // In `state` after the emission of frame t: stay, move on or leave.
            if (state == n - 2) {
                const double exit = score + hmm->GetTransProb(n - 2, n - 1);
                if (exit > kLogZero) {
                    Path r = q;
                    r.points[Point{kExit, node, 0, t}] = Arrival{Point{kState, node, state, t}, exit};
                    r.units.emplace_back(hmm->GetName(), t);
                    next(r, t, exit);
                }
            }
            if (t + 1 > m_frames - 1) return;
            for (int to : {state, state + 1}) {
                if (to > n - 2) continue;
                const double arrival = static_cast<float>(score + hmm->GetTransProb(state, to));
                Path r = q;
                if (!add(r, Point{kState, node, to, t + 1}, Point{kState, node, state, t}, arrival)) continue;
                walk(r, to, t + 1, arrival + m_emit(hmm, to, t + 1));
            }
        };
        const double arrival = static_cast<float>(entry + hmm->GetTransProb(0, 1));
        if (!add(p, Point{kState, node, 1, begin}, from, arrival)) return;
        walk(p, 1, begin, arrival + m_emit(hmm, 1, begin));
    }

    std::vector<Node> m_nodes;
    std::vector<std::vector<int>> m_alternatives;
    int m_frames;
    std::function<double(HmmModel*, int, int)> m_emit;
    std::vector<Path> m_paths;
};

class SearchAgainstEnumeration : public ::testing::Test {
protected:
    void SetUp() override {
        m_dir = fs::temp_directory_path() / ("yk_hdecode_" + std::to_string(getpid()));
        fs::create_directories(m_dir);
    }
    void TearDown() override { fs::remove_all(m_dir); }
    fs::path m_dir;
};

TEST_F(SearchAgainstEnumeration, RandomTinyNetworks) {
    std::mt19937 rng(20261215);
    int decoded = 0, tied = 0, failed = 0;
    for (int round = 0; round < 1000; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        std::string set_text;
        for (const char* name : {"a", "b", "c", "sil", "sp"})
            set_text += text_of(random_hmm(name, rng, std::string(name) != "sil"));
        const std::string model = (m_dir / ("set" + std::to_string(round) + ".txt")).string();
        yk_test::write_file(model, set_text);
        const std::string config = (m_dir / "align.cfg").string();
        yk_test::write_file(config, "[cat.hmmalign]\nhmm_model = " + model +
                                        "\nwave.sample.rate = 16000\nfeature.name = FBank_16k_E_40\n");
        HDecode decoder;
        ASSERT_TRUE(decoder.Init(config.c_str(), "cat.hmmalign"));
        const int shift = decoder.FrameShift();
        ASSERT_GT(shift, 0);

        const int frames = static_cast<int>(rng() % 11);
        std::vector<float> x(static_cast<size_t>(frames));
        for (float& v : x) v = std::vector<float>{-1, 0, 0.5f, 1}[rng() % 4];
        HSEG_PhoneLists phones;
        if (rng() % 6 != 0) {
            const int lists = 1 + static_cast<int>(rng() % 2);
            for (int l = 0; l < lists; ++l) {
                std::vector<std::string> list;
                const int length = static_cast<int>(rng() % 4);
                for (int k = 0; k < length; ++k) list.push_back(kPhones[rng() % 4]);
                phones.push_back(list);
            }
        }

        // The network as the search lays it out: head silence, the alternatives' phones in
        // list order (or every model but "sp" in name order), tail silence.
        HmmModelSet& set = decoder.ModelSet();
        std::vector<Node> nodes{{set.GetHmmModel("sil"), -1}};
        std::vector<std::vector<int>> alternatives;
        if (phones.empty()) {
            for (const auto& [name, hmm] : set.GetHmmModel()) {
                if (name == "sp") continue;
                alternatives.push_back({static_cast<int>(nodes.size())});
                nodes.push_back({hmm.get(), static_cast<int>(alternatives.size()) - 1});
            }
        } else {
            for (const auto& list : phones) {
                alternatives.emplace_back();
                for (const std::string& phone : list) {
                    alternatives.back().push_back(static_cast<int>(nodes.size()));
                    nodes.push_back({set.GetHmmModel(phone.c_str()), static_cast<int>(alternatives.size()) - 1});
                }
            }
        }
        nodes.push_back({set.GetHmmModel("sil"), -1});

        auto emit = [&x](HmmModel* hmm, int state, int t) {
            alignas(16) float buffer[4];
            for (float& b : buffer) b = x[static_cast<size_t>(t)];
            const double e = hmm->GetEmitProb(state, buffer);
            // The scorer's value is the plain Gaussian density.
            const GausDist& g = hmm->GetState(state);
            const double mean = g.GetMean(0)[0], var = g.GetVar(0)[0], d = x[static_cast<size_t>(t)] - mean;
            EXPECT_NEAR(e, -0.5 * std::log(2 * M_PI * var) - d * d / (2 * var), 1e-5);
            return e;
        };
        std::vector<Path> paths = Enumerator(nodes, alternatives, frames, emit).all();

        ASSERT_TRUE(decoder.BuildNet(phones));
        decoder.Reset();
        ASSERT_TRUE(decoder.ViterbDecode(x.data(), frames));
        const bool ok = decoder.back_trace();

        // The latest end step, then the best score, then the tie order.
        int last_step = -1;
        for (const Path& p : paths) last_step = std::max(last_step, p.end_step);
        std::vector<const Path*> best;
        for (const Path& p : paths) {
            if (p.end_step != last_step) continue;
            if (best.empty() || p.total > best.front()->total) best = {&p};
            else if (p.total == best.front()->total) best.push_back(&p);
        }
        const Path* chosen = best.empty() ? nullptr : best.front();
        if (best.size() > 1) {
            ++tied;
            for (const Path* p : best)
                if (compare(*p, *chosen) > 0) chosen = p;
            for (const Path* p : best) ASSERT_GE(compare(*chosen, *p), 0) << "the tie order is not total";
        }
        if (chosen == nullptr || chosen->units.empty()) {
            ++failed;
            EXPECT_FALSE(ok);
            EXPECT_TRUE(decoder.Result().empty());
            continue;
        }
        ++decoded;
        ASSERT_TRUE(ok);
        const auto& got = decoder.Result();
        ASSERT_EQ(got.size(), chosen->units.size());
        int previous = 0;
        for (size_t i = 0; i < got.size(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(got[i].mono, chosen->units[i].first);
            EXPECT_EQ(got[i].begin_ms, int64_t{shift} * previous);
            EXPECT_EQ(got[i].end_ms, int64_t{shift} * chosen->units[i].second);
            previous = chosen->units[i].second;
        }
    }
    // The random cases must cover results, ties and failures alike.
    EXPECT_GT(decoded, 300);
    EXPECT_GT(tied, 50);
    EXPECT_GT(failed, 50);
    std::printf("decoded %d (with ties %d), no result %d\n", decoded, tied, failed);
}

}  // namespace

/*
 * Builds the inputs of a speech recogniser: name lists, alphabet, lexicon tree, word loop network,
 * grammars, language model, resource package and configuration text. write_recogniser_set drives
 * the recogniser part. It writes the lists to disk first, has the alphabet and tree built from
 * those files, and then makes the network and grammars with the labels that alphabet assigned.
 * Functions with an int result return 0, or -1 with a message in the error string.
 */
#include "kit_common.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <tuple>

#include "base/resource_packer.h"
#include "networks/text_to_grammar/gram_wfst_build.h"
#include "networks/text_to_grammar/seg_to_wfst.h"
#include "recognizer/decoding/wfst_compile.h"
#include "recognizer/decoding/wfst_determinize.h"
#include "recognizer/decoding/wfst_error.h"
#include "recognizer/decoding/wfst_network_build.h"
#include "recognizer/decoding/wfst_print.h"

namespace enkit {

// Extraction skips runs of white space, so a blank line gives an empty list and the callers' tests
// on the number of fields cover it too.
std::vector<std::string> split(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> out;
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

std::string join(const std::vector<std::string>& words, const std::string& sep) {
    std::string out;
    for (const auto& w : words) out += (out.empty() ? "" : sep) + w;
    return out;
}

std::string lower(std::string s) {
    // tolower is undefined for negative values other than EOF, hence the cast for bytes above 127.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

bool read_text(const std::string& path, std::string& text) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream s;
    // An empty file sets the fail bit on the string stream, not on the input, so it still reads as
    // success with empty text.
    s << in.rdbuf();
    text = s.str();
    return !in.bad();
}

// The body runs even when the file could not be opened: the stream keeps its fail bit, and the
// last test turns that into false. The old content goes when the file is opened, so a failed write
// can leave a shortened file behind.
bool write_file(const std::string& path, const std::function<bool(std::ostream&)>& body) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    const bool written = body(out);
    out.close();  // a full disk shows only when the buffer is written out
    return written && static_cast<bool>(out);
}

bool write_text(const std::string& path, const std::string& text) {
    return write_file(path, [&text](std::ostream& out) { return static_cast<bool>(out << text); });
}

bool write_network(const Juicer::WFSTNetwork& net, const std::string& path) {
    return write_file(path, [&net](std::ostream& out) { return net.writeBinary(out) == 0; });
}

// The alphabet comes first because the tree parses the lexicon against it. Each is written as soon
// as it is built, so a failure in the tree leaves a finished alphabet file behind. The text in
// what is put straight before a noun in the messages and must bring its own trailing space.
int write_alphabet_and_tree(const AlphabetFiles& files, const std::string& what, DX_SR::Alphabet& alphabet,
                            DX_SR::LexiconTree& tree, std::string& error) {
    // The failure branches use a comma expression that sets the message and yields -1.
    if (alphabet.parse_resource(DX_SR::Alphabet::kHmmNamesFromList, files.hmm.c_str(), files.mono.c_str(),
                                files.words.c_str(), nullptr, files.grammar.c_str(), nullptr, false) != 0 ||
        alphabet.verify() != 0)
        return (error = what + "alphabet build failed", -1);
    if (!write_file(files.alphabet, [&alphabet](std::ostream& out) { return static_cast<bool>(out << alphabet); }))
        return (error = "cannot write the " + what + "alphabet", -1);
    if (tree.parse_resource(&alphabet, files.lexicon.c_str(), files.tiedlist.c_str()) != 0)
        return (error = what + "lexicon tree build failed", -1);
    if (!write_file(files.lextree, [&tree](std::ostream& out) { return tree.write_bin(out) == 0; }))
        return (error = "cannot write the " + what + "lexicon tree", -1);
    return 0;
}

std::vector<std::string> triphone_names(const std::vector<std::string>& lines) {
    // Word edges are gathered first, so that a large lexicon costs one pass over its
    // lines and one over the distinct edge pairs.
    std::set<std::string> firsts{SILENCE_WORD}, lasts{SILENCE_WORD}, singles, out;
    std::set<std::pair<std::string, std::string>> starts, ends;  // (first, second), (before last, last)
    for (const auto& l : lines) {
        const std::vector<std::string> f = split(l);
        // A line holds an entry name, the word and then its phones, so fewer than three fields
        // means that there is no phone to use.
        if (f.size() < 3) continue;
        const std::vector<std::string> p(f.begin() + 2, f.end());
        firsts.insert(p.front());
        lasts.insert(p.back());
        // The only phone of such a word has both neighbours in other words, so it waits for the
        // cross of last and first phones below.
        if (p.size() == 1) {
            singles.insert(p[0]);
            continue;
        }
        // A word a b c adds the start (a, b), the end (b, c) and the inner name a-b+c. A word a b
        // adds (a, b) to both sets and no inner name, since the inner loop needs a phone on each
        // side.
        starts.emplace(p[0], p[1]);
        ends.emplace(p[p.size() - 2], p.back());
        for (size_t i = 1; i + 1 < p.size(); ++i) out.insert(p[i - 1] + "-" + p[i] + "+" + p[i + 1]);
    }
    // A first phone can follow whatever ends a word. With last phones d and t, the start (a, b)
    // gives d-a+b and t-a+b, besides the name with silence on the left.
    for (const auto& [c, r] : starts)
        for (const auto& l : lasts) out.insert(l + "-" + c + "+" + r);
    for (const auto& [l, c] : ends)
        for (const auto& r : firsts) out.insert(l + "-" + c + "+" + r);
    // This is the costly case: each one-phone word adds a name for every pair of a last and a
    // first phone.
    for (const auto& c : singles)
        for (const auto& l : lasts)
            for (const auto& r : firsts) out.insert(l + "-" + c + "+" + r);
    // The names come out of a set, so they are sorted and free of duplicates.
    return {out.begin(), out.end()};
}

// Silence joins the outer contexts but not the centres. Two phones that do not include silence
// therefore give 3 x 2 x 3 = 18 names.
std::vector<std::string> all_triphone_names(const std::set<std::string>& phones) {
    std::set<std::string> outer(phones.begin(), phones.end()), out;
    outer.insert(SILENCE_WORD);
    for (const auto& l : outer)
        for (const auto& c : phones)
            for (const auto& r : outer) out.insert(l + "-" + c + "+" + r);
    return {out.begin(), out.end()};
}

std::vector<std::pair<std::string, std::string>> centre_phone_aliases(const std::vector<std::string>& triphones,
                                                                      const std::set<std::string>& models) {
    std::vector<std::pair<std::string, std::string>> aliases;
    for (const auto& t : triphones) {
        if (models.count(t)) continue;
        // For a-b+c the marks stand at 1 and 3, so one character from position 2 is taken, which
        // is b. The names must hold both marks in this order.
        const size_t l = t.find('-'), r = t.find('+');
        aliases.emplace_back(t, t.substr(l + 1, r - l - 1));
    }
    return aliases;
}

// An alias gets the state and transition indices of its target, so it adds a name but no
// parameters. An unknown target stops the loop with the earlier aliases already in the set, which
// the caller should then discard.
int add_hmm_aliases(DX_SR::GmmModelSet& set, const std::vector<std::pair<std::string, std::string>>& aliases,
                    std::string& error) {
    for (const auto& [name, target] : aliases) {
        const int t = set.getHMM(target);
        if (t < 0) return (error = "no model \"" + target + "\" for \"" + name + "\"", -1);
        // The entry is copied, because adding a model may move the list it sits in.
        const auto h = set.hmms()[static_cast<size_t>(t)];
        if (set.addHMM(name, h.gmmInds, h.transMatrixInd) < 0) return (error = "model " + name + " failed", -1);
    }
    // The set is finished once, after the last alias, so that its checks see the complete list of
    // names.
    if (set.finish() != 0) return (error = "model set invalid: " + set.last_error(), -1);
    return 0;
}

namespace {

// Arc lines with their costs, for a network whose paths carry weights: the network
// builder's text has no final weights, so a final state that kept one is refused.
int print_weighted(const wfst::Fst<wfst::LogWeight>& fst, std::ostream& out, std::string& error) {
    if (fst.num_states() == 0) return (error = "empty network", -1);
    // Nine significant digits are enough for a float to survive the trip through text.
    out.precision(9);
    for (int s = 0; s < fst.num_states(); ++s) {
        const float final_cost = fst.get_weight(s).Value();
        // In the log semiring an infinite cost marks a state that is not final, and zero means
        // final at no cost. Neither loses anything when the text leaves it out.
        if (std::isfinite(final_cost) && final_cost != 0.0f)
            return (error = "state " + std::to_string(s) + " keeps a final weight", -1);
        const auto& arcs = fst.get_arcs(s);
        // A state without arcs would not show up as the source of a line, so it gets a line of its
        // own, the form this text uses for a final state.
        if (arcs.empty()) out << s << '\n';
        for (const auto& a : arcs) {
            out << s << ' ' << a.nextstate << ' ' << a.ilabel << ' ' << a.olabel;
            if (a.weight.Value() != 0.0f) out << ' ' << a.weight.Value();
            out << '\n';
        }
    }
    return 0;
}

}  // namespace

int compile_network_text(const std::string& arcs, const std::string& what, std::string& text, std::string& error,
                         bool weighted) {
    // The network library reports errors by exception. They are turned into the -1 convention
    // here, so callers need no handler of their own.
    try {
        wfst::Fst<wfst::LogWeight> compiled, determinised;
        std::istringstream in(arcs);
        wfst::compile(compiled, in);
        // Determinising lets words with a common beginning share their arcs, which matters for a
        // loop over a large lexicon.
        wfst::determinize(compiled, determinised);
        std::ostringstream out;
        if (weighted) {
            if (print_weighted(determinised, out, error) != 0) return (error = what + "network: " + error, -1);
        } else if (wfst::print_name_wfst(determinised, out) != 0) {
            return (error = "empty " + what + "network", -1);
        }
        // The text is assigned after printing has succeeded, so on failure the caller keeps what
        // it had.
        text = out.str();
    } catch (const wfst::WfstError& e) {
        return (error = what + "network build failed: " + e.what(), -1);
    }
    return 0;
}

int same_model_labels(const DX_SR::GmmModelSet& model, std::vector<int>& labels, std::string& error) {
    const auto& hmms = model.hmms();
    const auto& mats = model.transMats();
    // A label is the model's index plus one, which is why the table has one more slot than there
    // are models. Slot 0 belongs to no model and stays -1.
    labels.assign(hmms.size() + 1, -1);
    // The key is the centre phone, the states and the transitions, and the value is the label of
    // the first model that had them. Floats are compared exactly, so models that are merely close
    // stay apart.
    std::map<std::tuple<std::string, std::vector<int32_t>, std::vector<float>>, int> first;
    for (size_t i = 0; i < hmms.size(); ++i) {
        const auto& h = hmms[i];
        if (h.transMatrixInd < 0 || static_cast<size_t>(h.transMatrixInd) >= mats.size())
            return (error = "HMM " + h.name + " names no transition matrix", -1);
        // The number of states goes in front of the mixture indices, so that models of different
        // length get different keys.
        std::vector<int32_t> states(h.gmmInds);
        states.insert(states.begin(), h.nStates);
        // Only one phone's contexts merge, so that a label still names the phone heard.
        std::string centre(DX_SR::GmmModelSet::name_text(h.name));
        // The left context goes first, then the right: a-b+c becomes b+c and then b. A name
        // without these marks stays whole, so a plain phone b can merge with its own contexts.
        if (const size_t minus = centre.find('-'); minus != std::string::npos) centre.erase(0, minus + 1);
        if (const size_t plus = centre.find('+'); plus != std::string::npos) centre.erase(plus);
        // The transitions as the search reads them: each state's successors and their costs.
        const auto& m = mats[static_cast<size_t>(h.transMatrixInd)];
        std::vector<float> moves;
        for (size_t s = 0; s < m.sucs.size() && s < m.logProbs.size(); ++s) {
            // The successor count separates one state's numbers from the next. Successors 1 and 2
            // with costs 0.5 and 0.7 add 2, 1, 2, 0.5, 0.7. Without the count, different layouts
            // could flatten to the same sequence.
            moves.push_back(static_cast<float>(m.sucs[s].size()));
            for (const int32_t to : m.sucs[s]) moves.push_back(static_cast<float>(to));
            moves.insert(moves.end(), m.logProbs[s].begin(), m.logProbs[s].end());
        }
        const int label = static_cast<int>(i) + 1;
        // emplace keeps an entry that is already there, so a later twin gets the earlier label: if
        // models 1 and 4 agree, labels[1] and labels[4] are both 1.
        labels[static_cast<size_t>(label)] =
            first.emplace(std::make_tuple(centre, std::move(states), std::move(moves)), label).first->second;
    }
    return 0;
}

// Network text of a loop over every pronunciation: start arc, "<s>", then any number of
// words and silences, then "</s>". Phones at word edges take silence as
// their outer context (every triphone shares its centre phone's states, so the context
// only names the model).
int loop_network_text(const DX_SR::Alphabet& alphabet, const DX_SR::LexiconTree& tree,
                      const std::vector<std::string>& lexicon, std::string& text, std::string& error,
                      bool cross_word, const std::vector<int>* same_model, const std::map<int, float>* word_costs) {
    const int mono0 = alphabet.mono_label_range().first;
    const int sil_mono = alphabet.mono_index(SILENCE_WORD);
    const int SIL = alphabet.hmm_index(SILENCE_WORD);
    const int SP = alphabet.hmm_index(SHORT_PAUSE_WORD);
    const int lvcsr = alphabet.word_index(LVCSR_WORD);
    const int bos = alphabet.word_index(START_WORD);
    const int eos = alphabet.word_index(END_WORD);
    // A negative index means that the alphabet does not know the name. All six are needed below,
    // so the test comes before any arc is written.
    if (sil_mono < 0 || SIL < 0 || SP < 0 || lvcsr < 0 || bos < 0 || eos < 0)
        return (error = "alphabet lacks sil, sp, LVCSR_0, <s> or </s>", -1);
    struct Pron {
        int word;
        std::vector<int> monos;
    };
    std::vector<Pron> prons;
    std::set<std::pair<int, std::vector<int>>> seen;
    std::set<int> firsts;  // first phones of the pronunciations
    for (const auto& line : lexicon) {
        const std::vector<std::string> f = split(line);
        if (f.size() < 3) continue;
        const int word = alphabet.word_start_index(f[1]);
        if (word < 0) return (error = "word \"" + f[1] + "\" is not in the alphabet", -1);
        std::vector<int> monos;
        for (size_t i = 2; i < f.size(); ++i) {
            const int m = alphabet.mono_index(f[i]);
            if (m < 0) return (error = "phone \"" + f[i] + "\" is not in the alphabet", -1);
            monos.push_back(m);
        }
        // Lexicon lines may repeat a pronunciation under another entry name. A second copy would
        // add parallel paths with the same labels, so the first one is kept.
        if (!seen.insert({word, monos}).second) continue;
        firsts.insert(monos.front());
        prons.push_back({word, std::move(monos)});
    }
    std::ostringstream arcs;
    // States 0 to 3 are fixed: 0 and 1 lead in, 2 is the hub and 3 is the end. All others are
    // numbered from 4 as they are asked for.
    int states = 4;
    // Word arcs also write their label out, so that the big language model sees them.
    auto arc = [&](int from, int to, int in, float cost = 0.0f) {
        // Phones and silences write 0, the empty label, so that they leave no trace in the output
        // sequence.
        arcs << from << ' ' << to << ' ' << in << ' ' << (alphabet.is_word_label(in) || in == lvcsr ? in : 0);
        if (cost != 0.0f) arcs << ' ' << cost;
        arcs << '\n';
    };
    // A word's cost goes on its first arc, so that determinisation can share it out.
    auto cost_of = [&](int word) {
        if (word_costs == nullptr) return 0.0f;
        const auto it = word_costs->find(word);
        return it != word_costs->end() ? it->second : 0.0f;
    };
    // The model lambda notes a gap here and goes on, so that arcs can be written without a test at
    // each call. The flag is checked before the text is compiled, and arcs with a negative label
    // are dropped along with the text.
    bool missing = false;
    auto model = [&](int l, int c, int r) {
        // The tree counts phones from zero while the alphabet's phone labels start at mono0, hence
        // the subtraction on each of the three.
        int hmm = tree.hmm_label(l - mono0, c - mono0, r - mono0);
        if (hmm < 0) missing = true;
        if (same_model != nullptr && hmm > 0) {
            if (static_cast<size_t>(hmm) < same_model->size()) {
                // Swapping in the shared label before determinisation is what lets arcs of
                // identical models merge. A label outside the table counts as missing.
                hmm = (*same_model)[static_cast<size_t>(hmm)];
            } else {
                missing = true;
            }
        }
        return hmm;
    };
    // Phones at word edges take the neighbouring word's phone as context, as in fluent
    // speech (a model's tied states are trained that way), or silence. States:
    //   hub: after silence (or at the start): the next word's first phone has left
    //        context sil; silence loops here;
    //   start[(b, f)]: a word ended in b and the next one starts with f;
    //   end[(a, b)]: a word's label was passed, its last phone b (after a) is still to come.
    const int hub = 2;
    arc(0, 1, lvcsr);
    arc(1, hub, bos);
    arc(hub, hub, SIL);
    arc(hub, 3, eos);
    std::map<std::pair<int, int>, int> start, end;
    // A state is created when its pair is first asked for and found again after that. Both tables
    // draw on the same counter, so their numbers cannot collide.
    auto state_of = [&](std::map<std::pair<int, int>, int>& table, int a, int b) {
        const auto it = table.find({a, b});
        if (it != table.end()) return it->second;
        const int s = states++;
        table.emplace(std::make_pair(a, b), s);
        return s;
    };
    // Left contexts a word can start with: silence, and every phone a word ends with
    // (without cross-word contexts only silence, and words end into silence).
    std::set<int> lasts;
    if (cross_word)
        for (const Pron& p : prons) lasts.insert(p.monos.back());
    else
        firsts.clear();
    // Each pronunciation gets its own inner states, while the start and end states are shared
    // through the tables. With firsts and lasts empty, words begin at the hub and return to it.
    for (const Pron& p : prons) {
        const std::vector<int>& m = p.monos;
        const int f = m.front();
        std::vector<std::pair<int, int>> entries;  // (left context, state) where the word may start
        entries.emplace_back(sil_mono, hub);
        // With last phones d and t, a word that starts with f can be entered at the hub, at start
        // (d, f) and at start (t, f). These states are created here even before an arc leads into
        // them.
        for (const int b : lasts) entries.emplace_back(b, state_of(start, b, f));
        const float cost = cost_of(p.word);
        // The phone of a one-phone word is first and last at once, so its model depends on both
        // neighbours. The word arc goes straight to the end state (left, f), which remembers the
        // left context, and the phone's own arc follows once the right context is known.
        if (m.size() == 1) {
            for (const auto& [left, from] : entries) arc(from, state_of(end, left, f), p.word, cost);
            continue;
        }
        // The left context affects only the first phone, so the arcs from all entries can meet in
        // one state after it.
        const int body = states++;
        for (const auto& [left, from] : entries) arc(from, body, model(left, f, m[1]), cost);
        int prev = body;
        // For a word a b c d this adds b and c, each with its neighbours inside the word. A word
        // of two phones skips the loop.
        for (size_t i = 1; i + 1 < m.size(); ++i) {
            const int to = states++;
            arc(prev, to, model(m[i - 1], m[i], m[i + 1]));
            prev = to;
        }
        // The word label comes before the last phone. From here on the path depends on the last
        // two phones alone, so all words that share them can use the same end state.
        arc(prev, state_of(end, m[m.size() - 2], m.back()), p.word);
    }
    // Last phones: into the next word's start, or into silence.
    for (const auto& [ab, from] : end) {
        const auto [a, b] = ab;
        // Each pair (b, f) already has its state from the entries above, because lasts and firsts
        // cover the same pronunciations. No start state is therefore made here that lacks a way
        // onward.
        for (const int f : firsts) arc(from, state_of(start, b, f), model(a, b, f));
        // The hub is the one state with an arc to the end, so each word ending must be able to
        // reach it, whatever cross-word arcs it has.
        arc(from, hub, model(a, b, sil_mono));
    }
    if (missing) return (error = "no model for a phone in context", -1);
    arcs << 3 << '\n';
    // Passing a cost table, even one without an entry for these words, selects the weighted
    // printer.
    return compile_network_text(arcs.str(), "loop ", text, error, word_costs != nullptr);
}

// The grammar whose scores the main network carries: start arc, "<s>", every word from
// one state (at cost 0 or -ln p), "</s>" to the end.
int flat_grammar(const std::string& alphabet_path, const std::vector<std::string>& words, std::string& body,
                 std::string& error, const std::map<std::string, double>* log_probs) {
    DX_SR::Alphabet alphabet;
    {
        std::ifstream in(alphabet_path);
        in >> alphabet;
        // The test after the extraction catches a file that did not open as well as one that did
        // not parse.
        if (!in) return (error = "cannot read " + alphabet_path, -1);
    }
    const int lvcsr = alphabet.word_index(LVCSR_WORD);
    const int bos = alphabet.word_index(START_WORD);
    const int eos = alphabet.word_index(END_WORD);
    std::ostringstream text;
    // Path 0, 2, 3 reads the start arc and the sentence start. The words then loop on state 3.
    text << "0 2 " << lvcsr << ' ' << lvcsr << "\n2 3 " << bos << ' ' << bos << '\n';
    std::vector<std::pair<int, double>> labels;  // label, cost
    for (const auto& w : words) {
        const int l = alphabet.word_start_index(w);
        if (l < 0) return (error = "word \"" + w + "\" is not in the alphabet", -1);
        double cost = 0.0;
        if (log_probs != nullptr) {
            const auto it = log_probs->find(w);
            // Log probabilities are negative or zero, so negating gives a cost: ln 0.5 = -0.693
            // becomes 0.693. A word without an entry keeps cost 0.
            if (it != log_probs->end()) cost = -it->second;
        }
        labels.emplace_back(l, cost);
    }
    // Sorting puts the word arcs in label order, whatever order the caller listed the words in.
    std::sort(labels.begin(), labels.end());
    text.precision(9);
    for (const auto& [l, cost] : labels) {
        text << "3 3 " << l << ' ' << l;
        if (cost != 0.0) text << ' ' << cost;
        text << '\n';
    }
    // State 4 leads to the final state 1 by an arc with empty labels, and the last line marks
    // state 1 as final.
    text << "3 4 " << eos << ' ' << eos << "\n4 1 0 0\n1\n";
    WFST_BUILD::GramWfstBuild builder;
    if (builder.build(text.str(), body, &alphabet, kLmScale, kInsPenalty) != 0)
        return (error = "flat grammar build failed", -1);
    return 0;
}

// Duration model per phone from the model's own transitions: each emitting state stays
// a geometric number of 10 ms frames (mean 1 / (1 - a), variance a / (1 - a)^2 for a
// self-loop probability a); a phone's mean and spread add up over its states.
std::string fluency_model(const DX_SR::GmmModelSet& model) {
    std::ostringstream out;
    for (const auto& h : model.hmms()) {
        const std::string name(DX_SR::GmmModelSet::name_text(h.name));
        // Silence and short pause carry no speech duration, and names with a left context are
        // skipped because the model is kept per plain phone.
        if (name == SILENCE_WORD || name == SHORT_PAUSE_WORD || name.find('-') != std::string::npos) continue;
        const auto& t = model.transMats()[static_cast<size_t>(h.transMatrixInd)];
        double mean = 0, var = 0;
        // The first and last states are entry and exit and take no frames, so the sum leaves them
        // out.
        for (int32_t s = 1; s + 1 < t.nStates; ++s) {
            // A state without a loop on itself keeps 0, which gives exactly one frame and no
            // variance.
            double self = 0;
            const auto& sucs = t.sucs[static_cast<size_t>(s)];
            for (size_t k = 0; k < sucs.size(); ++k)
                if (sucs[k] == s) self = t.probs[static_cast<size_t>(s)][k];
            // The cap holds a state's mean to 100 frames and keeps the divisions below away from
            // zero when a state loops with probability 1.
            self = std::min(self, 0.99);
            mean += 1.0 / (1.0 - self);
            var += self / ((1.0 - self) * (1.0 - self));
        }
        // Frames become seconds at 0.01 each. Three states with loop probability 0.5 have mean 2
        // and variance 2 each, so the sums are 6 and 6, written as 0.06 and about 0.0245.
        out << name << ' ' << mean * 0.01 << ' ' << std::sqrt(var) * 0.01 << '\n';
    }
    return out.str();
}

// "word phones..." per pronunciation.
std::string word_prons(const std::vector<std::string>& lexicon) {
    std::ostringstream out;
    for (const auto& line : lexicon) {
        const std::vector<std::string> f = split(line);
        // The entry name in the first field is dropped, so variants of a word become separate
        // lines that begin with the same word.
        if (f.size() >= 3) out << join(std::vector<std::string>(f.begin() + 1, f.end())) << '\n';
    }
    return out.str();
}

int read_cmu_dictionary(const std::string& path, const std::function<bool(const std::string&)>& keep,
                        const std::map<std::string, std::string>& phone_map, CmuDictionary& out,
                        std::string& error) {
    std::ifstream dict(path);
    if (!dict) return (error = "cannot open " + path + " (install pocketsphinx-en-us)", -1);
    out = CmuDictionary();
    size_t line_no = 0;
    for (std::string line; std::getline(dict, line);) {
        ++line_no;
        std::istringstream fields(line);
        std::string head;
        if (!(fields >> head)) continue;
        const size_t open = head.find('(');
        // Variants carry a number in brackets: read(2) becomes read. Without a bracket, find gives
        // npos and substr returns the whole head.
        const std::string word = head.substr(0, open);
        if (word.empty()) return (error = path + ":" + std::to_string(line_no) + ": no word", -1);
        // Unwanted words are skipped before their phones are looked at, so a broken pronunciation
        // of one of them does not stop the load.
        if (!keep(word)) continue;
        std::vector<std::string> pron;
        for (std::string phone; fields >> phone;) {
            if (phone == "#") break;  // comments in the dictionary
            std::string p;
            for (const char c : phone)
                if (!std::isdigit(static_cast<unsigned char>(c))) p += c;
            // Digits go first, then case, then the map is asked: AH0 becomes AH and then ah. Keys
            // of phone_map must therefore be lower case and without digits. An entry mapped to
            // nothing is an error, not a way to delete a phone.
            p = lower(p);
            const auto m = phone_map.find(p);
            if (m != phone_map.end()) p = m->second;
            if (p.empty()) return (error = path + ":" + std::to_string(line_no) + ": empty phone", -1);
            pron.push_back(p);
        }
        if (pron.empty()) return (error = path + ":" + std::to_string(line_no) + ": no phones", -1);
        auto it = out.prons.find(word);
        if (it == out.prons.end()) {
            // The list keeps the order in which words first appear, which the sorted map would
            // lose.
            out.words.push_back(word);
            it = out.prons.emplace(word, std::vector<std::vector<std::string>>()).first;
        }
        // Variants that differ in stress digits alone become equal once the digits are gone, so
        // each phone sequence is stored once per word.
        if (std::find(it->second.begin(), it->second.end(), pron) == it->second.end()) it->second.push_back(pron);
    }
    if (out.words.empty()) return (error = path + " holds no usable word", -1);
    return 0;
}

int lexicon_lines(const CmuDictionary& dict, const std::vector<std::string>& words, std::vector<std::string>& lines,
                  std::string& error) {
    lines.clear();
    for (const auto& w : words) {
        const auto it = dict.prons.find(w);
        if (it == dict.prons.end() || it->second.empty()) return (error = "no pronunciation of \"" + w + "\"", -1);
        // Entry names number the variants from 0, so the second pronunciation of read starts with
        // "read_1 read". That keeps the names of one word's variants distinct while the second
        // field still gives the word itself.
        for (size_t k = 0; k < it->second.size(); ++k)
            lines.push_back(w + "_" + std::to_string(k) + " " + w + " " + join(it->second[k]));
    }
    return 0;
}

// Builds a trigram model with absolute discounting. N-grams are counted, a fixed amount is taken
// off each count, and the mass this frees is spread by the shorter history's probabilities. The
// back-off weights are computed last, from the finished probabilities, so that words not listed
// after a history share what its listed words leave.
std::string backoff_arpa(const std::string& corpus) {
    using Gram = std::vector<std::string>;
    // counts[k] of the (k+1)-grams; a history's total and number of distinct followers.
    std::map<Gram, double> counts[3];
    std::map<Gram, std::pair<double, double>> history;  // total, followers
    std::istringstream lines(corpus);
    for (std::string line; std::getline(lines, line);) {
        Gram w = split(line);
        if (w.empty()) continue;
        w.insert(w.begin(), "<s>");
        w.push_back("</s>");
        // At each position the one, two and three words starting there are counted, as far as the
        // line reaches. A line with the single word a gives three unigrams, two bigrams and one
        // trigram, the sentence marks included.
        for (size_t i = 0; i < w.size(); ++i)
            for (size_t k = 0; k < 3 && i + k < w.size(); ++k) counts[k][Gram(w.begin() + i, w.begin() + i + k + 1)] += 1;
    }
    // A corpus without words gives an empty string, which write_recogniser_set treats as failure.
    if (counts[0].empty()) return "";
    for (size_t k = 1; k < 3; ++k)
        for (const auto& [g, c] : counts[k]) {
            // The history is the n-gram without its last word. If a b was seen twice and a c once,
            // history a has total 3 and 2 followers.
            auto& h = history[Gram(g.begin(), g.end() - 1)];
            h.first += c;
            h.second += 1;
        }
    double discount[3] = {0, 0, 0};
    for (size_t k = 1; k < 3; ++k) {
        double n1 = 0, n2 = 0;
        for (const auto& [g, c] : counts[k]) {
            n1 += c == 1 ? 1 : 0;
            n2 += c == 2 ? 1 : 0;
        }
        // With six n-grams seen once and two seen twice the discount is 6 / (6 + 4) = 0.6. When
        // none was seen once or twice the formula has no data and 0.5 stands in. The limits below
        // keep the discount under 1, so even a count of one retains some mass.
        const double d = n1 + 2 * n2 > 0 ? n1 / (n1 + 2 * n2) : 0.5;
        discount[k] = std::min(0.9, std::max(0.1, d));
    }
    // Unigrams: relative frequencies of every word but "<s>", which is never predicted.
    double words = 0;
    for (const auto& [g, c] : counts[0])
        if (g[0] != "<s>") words += c;
    std::map<Gram, double> prob;  // interpolated probability of every listed n-gram
    // The divisor is above zero, because each counted line adds at least its end mark.
    for (const auto& [g, c] : counts[0]) prob[g] = g[0] == "<s>" ? 0.0 : c / words;
    // Looks a probability up, and for an unlisted n-gram falls back to the shorter one, scaled by
    // the share that discounting took from its history. An unseen history has nothing to share
    // out, so the shorter value is used unscaled.
    std::function<double(const Gram&)> p_of = [&](const Gram& g) -> double {
        const auto it = prob.find(g);
        if (it != prob.end()) return it->second;
        if (g.size() == 1) return 0.0;
        const auto h = history.find(Gram(g.begin(), g.end() - 1));
        const double lower = p_of(Gram(g.begin() + 1, g.end()));
        if (h == history.end()) return lower;
        return discount[g.size() - 1] * h->second.second / h->second.first * lower;
    };
    // Bigrams must be finished before trigrams, since each step takes the probability of the
    // n-gram without its first word, and that is stored by then.
    for (size_t k = 1; k < 3; ++k)
        for (const auto& [g, c] : counts[k]) {
            const auto& h = history.at(Gram(g.begin(), g.end() - 1));
            const double lower = p_of(Gram(g.begin() + 1, g.end()));
            // A count of 2 after a history with total 3 and 2 followers, discount 0.5 and shorter
            // probability 0.1 gives 1.5 / 3 + 0.5 x 2 / 3 x 0.1, about 0.533.
            prob[g] = (c - discount[k]) / h.first + discount[k] * h.second / h.first * lower;
        }
    // Back-off weight of a history: the mass its listed words leave, over the mass the
    // shorter history gives to words other than those.
    std::map<Gram, double> backoff;
    std::map<Gram, std::pair<double, double>> listed;  // sum of own, of shorter probabilities
    for (size_t k = 1; k < 3; ++k)
        for (const auto& [g, c] : counts[k]) {
            auto& l = listed[Gram(g.begin(), g.end() - 1)];
            l.first += prob.at(g);
            l.second += p_of(Gram(g.begin() + 1, g.end()));
        }
    for (const auto& [h, l] : listed) {
        const double left = 1.0 - l.first, room = 1.0 - l.second;
        // If the listed words take 0.7 themselves and 0.4 under the shorter history, the weight is
        // 0.3 / 0.6 = 0.5. When either side has practically nothing left the ratio would be
        // meaningless or divide by zero, so a tiny weight is used, written as -12.
        backoff[h] = left > 1e-12 && room > 1e-12 ? left / room : 1e-12;
    }
    // Zero has no logarithm, so -99 stands for it, as is usual in ARPA files. The unigram "<s>" is
    // written this way.
    const auto log10_of = [](double v) { return v > 0 ? std::log10(v) : -99.0; };
    std::ostringstream out;
    out << "\n\\data\\\n";
    for (size_t k = 0; k < 3; ++k) out << "ngram " << k + 1 << "=" << counts[k].size() << "\n";
    char value[64];
    for (size_t k = 0; k < 3; ++k) {
        out << "\n\\" << k + 1 << "-grams:\n";
        for (const auto& [g, c] : counts[k]) {
            std::snprintf(value, sizeof value, "%f", log10_of(prob.at(g)));
            out << value << "\t" << join(g);
            // The longest n-grams serve as history for nothing and get no back-off column. A
            // shorter one that nothing follows, such as the end mark, gets 0, which is a weight of
            // 1.
            if (k < 2) {
                const auto b = backoff.find(g);
                std::snprintf(value, sizeof value, "%f", b == backoff.end() ? 0.0 : log10_of(b->second));
                out << "\t" << value;
            }
            out << "\n";
        }
    }
    out << "\n\\end\\\n";
    return out.str();
}

std::map<std::string, double> arpa_unigrams(const std::string& arpa) {
    std::map<std::string, double> out;
    std::istringstream lines(arpa);
    bool in_section = false;
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.rfind("\\", 0) == 0) {
            // Any line that starts with a backslash ends the current section, so the 2-gram
            // heading or the end mark switches reading off again.
            in_section = line == "\\1-grams:";
            continue;
        }
        if (!in_section) continue;
        const std::vector<std::string> f = split(line);
        if (f.size() < 2 || f[1] == START_WORD) continue;
        char* end = nullptr;
        const double log10p = std::strtod(f[0].c_str(), &end);
        // The first field must be a number from end to end and finite, otherwise the line is
        // passed over without an error.
        if (end == f[0].c_str() || *end != '\0' || !std::isfinite(log10p)) continue;
        // ARPA files hold base 10 logarithms and the costs here use natural ones: -1 becomes about
        // -2.303.
        out[f[1]] = log10p * std::log(10.0);
    }
    return out;
}

// The order of the steps is fixed: the alphabet is built from the list files, the grammar tools
// read the written alphabet, and the network uses labels from the alphabet in memory. A failure
// leaves the files written so far. The words of main_lexicon and main_words must occur in lexicon,
// because the alphabet learns its words from there.
int write_recogniser_set(const std::string& base, const RecogniserSet& set, std::string& error) {
    if (set.model == nullptr) return (error = "no model", -1);
    const std::string stem = base + set.prefix;
    std::string hmms, monos, tied, words = "<s> <s>\n</s> </s>\n", lexicon;
    for (const auto& h : set.model->hmms()) {
        const std::string name(DX_SR::GmmModelSet::name_text(h.name));
        hmms += name + "\n";
        // The plain phone list leaves out the short pause and the names with a left context, while
        // the model list above keeps them.
        if (name != SHORT_PAUSE_WORD && name.find('-') == std::string::npos) monos += name + "\n";
    }
    for (const auto& t : set.tied) tied += t + "\n";
    for (const auto& l : set.lexicon) {
        const std::vector<std::string> f = split(l);
        if (f.size() < 3) return (error = "broken lexicon line \"" + l + "\"", -1);
        words += f[0] + " " + f[1] + "\n";
        lexicon += l + "\n";
    }
    if (!write_text(stem + ".hmm", hmms) || !write_text(stem + ".mono", monos) || !write_text(stem + ".words", words) ||
        !write_text(stem + ".lexicon", lexicon) || !write_text(stem + ".tiedlist", tied) ||
        !write_text(stem + ".grammar", "LVCSR_0 LVCSR_0\n"))
        return (error = "cannot write the lists in " + base, -1);

    DX_SR::Alphabet alphabet;
    DX_SR::LexiconTree tree;
    const AlphabetFiles files{stem + ".hmm",     stem + ".mono",    stem + ".words",
                              stem + ".grammar", stem + ".lexicon", stem + ".tiedlist",
                              stem + ".alphabet", stem + ".lextree"};
    if (write_alphabet_and_tree(files, "", alphabet, tree, error) != 0) return -1;

    SegToWfst grammar(stem + ".alphabet");
    std::string corpus = set.lm_corpus;
    std::string arpa, gram_text, gram, rgram;
    if (set.backoff_lm) arpa = backoff_arpa(corpus);
    // The steps feed each other from left to right and the first failure stops the chain. An empty
    // text is the failure sign of backoff_arpa, and a nonzero result that of the other maker.
    if ((set.backoff_lm ? arpa.empty() : grammar.seg_to_arpa(corpus, arpa) != 0) ||
        grammar.arpa_to_wfst(arpa, gram_text) != 0 ||
        grammar.wfst_to_bin(gram_text, gram) != 0)
        return (error = "the big language model does not build", -1);
    // With look-ahead the loop and the reverse grammar carry the main words' unigram
    // probabilities; the big grammar's correction at a word's end takes them out again.
    std::map<std::string, double> unigrams;
    std::map<int, float> word_costs;
    if (set.unigram_lookahead) {
        const std::map<std::string, double> all = arpa_unigrams(arpa);
        for (const auto& w : set.main_words) {
            const auto it = all.find(w);
            const int label = alphabet.word_start_index(w);
            // A word without a unigram or a label is left out of both tables. It then costs 0 in
            // the loop and in the reverse grammar alike, so the two stay in step.
            if (it == all.end() || label < 0) continue;
            unigrams.emplace(w, it->second);
            // The same value is kept in two forms: by word as a log probability for flat_grammar,
            // which negates it, and by label as a cost for the loop.
            word_costs.emplace(label, static_cast<float>(-it->second));
        }
    }
    std::string loop;
    std::vector<int> same_model;
    if (set.merge_same_models && same_model_labels(*set.model, same_model, error) != 0) return -1;
    // Null pointers switch the options off: without a label table the models keep their own
    // labels, and without costs the unweighted printer is used.
    if (loop_network_text(alphabet, tree, set.main_lexicon, loop, error, set.cross_word,
                          set.merge_same_models ? &same_model : nullptr,
                          set.unigram_lookahead ? &word_costs : nullptr) != 0)
        return -1;
    {
        DX_SR::WFSTNetworkBuild builder;
        std::unique_ptr<Juicer::WFSTNetwork> net(builder.build_from_str(loop, &alphabet, 1.0f, 0.0f));
        if (!net) return (error = "the main network does not build", -1);
        if (!write_network(*net, stem + "_main.wfst")) return (error = "cannot write " + stem + "_main.wfst", -1);
    }
    if (flat_grammar(stem + ".alphabet", set.main_words, rgram, error, set.unigram_lookahead ? &unigrams : nullptr) != 0)
        return -1;
    if (!write_text(stem + "_gram.bin", gram) || !write_text(stem + "_rgram.bin", rgram))
        return (error = "cannot write the grammars", -1);
    return 0;
}

// The file names written here must match the suffixes that write_recogniser_set gives its files,
// with prefix equal to the set's prefix, or the settings point at nothing.
std::string sr_configuration(const std::string& set, const std::string& prefix, const std::string& extractor,
                             const std::string& model_file, float main_beam) {
    std::ostringstream s;
    // The extractor text is inserted as it comes, with a line end added if it lacks one, so that
    // the closing tag starts on its own line.
    s << "# Recogniser settings of the evaluator resources; names resolve against this folder.\n"
      << "<DX_SR>\n<Extractor>\n<" << set << ">\n" << extractor << (extractor.empty() || extractor.back() == '\n' ? "" : "\n")
      << "</" << set << ">\n</Extractor>\n"
      << "<Models>\n<" << set << ">\ntype gmm\ncalc_confidence 1\nhmm_file " << model_file << "\n</" << set
      << ">\n</Models>\n"
      << "<WfstNetwork>\n<" << set << ">\nmainBeam " << main_beam << "\nphoneEndBeam 400\nphoneStartBeam 400\nwordEmitBeam 400\n"
      << "maxHyps 20000\nbin_file " << prefix << "_main.wfst\ndict_file " << prefix
      << ".alphabet\nlmScaleFactor 9.0\ninsPenalty -5.0\n"
      << "lexicon_tree " << prefix << ".lextree\nbig_lm\ngram_wfst " << prefix << "_gram.bin\nreverse_gram_wfst "
      << prefix << "_rgram.bin\nchild_bin_file\n</" << set << ">\n</WfstNetwork>\n"
      << "<WfstDecoder>\n<" << set << ">\nconfidence_thresh 0\ntop_confidence_thresh 0\nspeed_first 0\n"
      << "special_char_root 0\ndecode_n_best_seprator ' '\nneed_phone_trace 0\nword_separate 1\noutput_silence 0\n"
      << "need_converse_time 0\nneed_vad 0\ntime_word_path\nword_change_path\nword_no_change_path\ndict_path\n"
      << "tied_list\n<wfst_config>\n0 " << set << "\n</wfst_config>\n</" << set << ">\n</WfstDecoder>\n</DX_SR>\n";
    return s.str();
}

std::string evaluator_configuration(const EvalSettings& e) {
    const std::string base = e.dir + "/";
    std::ostringstream s;
    // The comment goes in front of the section heading without a separator, so it must end its own
    // last line.
    s << e.comment << "[en]\n"
      << "eval_lang_type = 0\n"
      << "dxsr_env = " << e.dir << "\n"
      << "dyn_net.alphabet = " << base << e.prefix << ".alphabet\n"
      << "dyn_net.lex = " << base << e.prefix << ".lextree\n"
      // The segmenter's dictionary serves Chinese only; English takes the word list.
      << "dyn_net.expend_pron_dict = " << base << e.adapt_words << "\n"
      << "dyn_net.expend_word_dict_rid = expand_words\n"
      << "dynlm_adapt_word_dict = " << base << e.adapt_words << "\n"
      << "dynlm_adapt_alphabet = " << base << e.prefix << ".alphabet\n"
      << "resource.package = " << base << "res.pack\n"
      << "reference_processor.base_word_dict_rid = base_words\n"
      << "reference_processor.punctuation_dict_rid = punctuation\n"
      << "compare.english.word_pron_dict_rid = en_word_prons\n"
      << "stress.word_dict_rid = stress_words\n"
      << "stress.consonant_dict_rid = stress_consonants\n"
      << "mono.english.mono_letter_mapdict_rid = phone_letters\n"
      << "fluency.model_rid = fluency\n"
      << "sentence.max_words_num = " << e.max_words << "\n";
    // An empty setting writes no line at all, instead of a key without a value.
    if (!e.rescore_beam.empty()) s << "decoder.rescore.beam = " << e.rescore_beam << "\n";
    if (!e.insert_threshold.empty()) s << "word.insert_threshold = " << e.insert_threshold << "\n";
    // The additional pairs must come before the stress headings further down, or they would fall
    // into another section than [en].
    for (const auto& [key, value] : e.more) s << key << " = " << value << "\n";
    // Four channels with three keys each give twelve lines. They name the common set, except that
    // the network of mono_decoder takes mono_set when one is given.
    for (const std::string channel : {"rnn", "dnn", "mono_decoder", "pinyin_decoder"})
        for (const std::string key : {"feat", "amodel", "wfstdecoder"})
            s << channel << ".configure." << key << " = "
              << (channel == "mono_decoder" && key == "wfstdecoder" && !e.mono_set.empty() ? e.mono_set : e.set)
              << "\n";
    // The WebRTC frame classifier is built in: the detector needs no file.
    s << "online.mode.vad.vad_mode = online\n"
      << "online.mode.vad.online_frame_classifier.type = gmm_rtc\n"
      << "online.mode.vad.online_frame_classifier.stringent = 2\n"
      << "[en.stress]\nfeature.name = PLP_16k_E_P_14\n"
      << "[en.stress.hmmalign]\nhmm_model = " << e.aligner_set << "\nwave.sample.rate = 16000\n"
      << "[en.stress.hmmalign.feature]\nname = " << e.aligner_feature << "\n";
    return s.str();
}

// Writes each text to a file of its own, lists the files and packs them from that list. The base
// is a plain text prefix, so a folder needs its trailing separator. The single files and the list
// stay on disk next to the package.
int write_resource_package(const std::string& base, const std::string& name, const std::string& description,
                           const std::map<std::string, std::string>& resources, std::string& error) {
    const std::filesystem::path res_dir = base + "res";
    std::error_code ec;
    std::filesystem::create_directories(res_dir, ec);
    // A folder that already exists is no error, so the function can run again over its earlier
    // output.
    if (ec) return (error = "cannot create " + res_dir.string(), -1);
    std::string list;
    for (const auto& [rid, text] : resources) {
        // An empty text is refused here, where the message can still name the resource it belongs
        // to.
        if (text.empty()) return (error = "resource " + rid + " came out empty", -1);
        if (!write_text((res_dir / rid).string(), text)) return (error = "cannot write resource " + rid, -1);
        list += (res_dir / rid).string() + "  " + rid + "\n";
    }
    if (!write_text(base + "res.list", list)) return (error = "cannot write res.list", -1);
    // The packer gets the list by path, so the list must be written and closed before this call.
    if (!yk_asr_resource_packer::resource_packer::pack(name, description, base + "res.list", base + "res.pack"))
        return (error = "the resource package does not build", -1);
    return 0;
}

std::string stress_lines(const std::string& stress_all, const std::vector<std::string>& words) {
    const std::set<std::string> wanted(words.begin(), words.end());
    std::string out;
    std::istringstream in(stress_all);
    for (std::string line; std::getline(in, line);) {
        const std::vector<std::string> f = split(line);
        // The first field must equal a wanted word exactly, case included. Matching lines are
        // copied whole and in their old order, so a word with several lines keeps them all, and a
        // wanted word without a line is simply absent.
        if (!f.empty() && wanted.count(f[0])) out += line + "\n";
    }
    return out;
}

}  // namespace enkit

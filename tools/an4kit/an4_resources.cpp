/*
 * Turns the converted acoustic model, a pronunciation dictionary and a few fixed transcripts into
 * a folder of matching recogniser files. write_resources drives the work in dependency order:
 * make_model gives the HMM set, its names give the phone lists, lexicon_lines picks pronunciations
 * made of those phones, and the alphabet and lexicon tree built from the lists supply the labels
 * that reference_network_text puts into networks. A context-dependent set is then built on the
 * lists already on disk. Labels follow record order, so models, lists and networks must come from
 * one run. The int functions return 0, or -1 with the reason in `error`.
 */
#include "an4_resources.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <sstream>

#include "an4_features.h"
#include "recognizer/decoding/wfst_compile.h"
#include "recognizer/decoding/wfst_determinize.h"
#include "recognizer/decoding/wfst_error.h"
#include "recognizer/decoding/wfst_network_build.h"
#include "recognizer/decoding/wfst_print.h"
#include "sphinx_model.h"

namespace an4kit {

namespace {

const std::string kData = "/usr/share/pocketsphinx/test/data/";
const std::string kDictionary = "/usr/share/pocketsphinx/model/en-us/cmudict-en-us.dict";

std::vector<std::string> split(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> out;
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

// Adds a blank only once `out` has text, so the result has no leading or trailing separator;
// write_resources relies on this for the fields of utterances.txt.
std::string join(const std::vector<std::string>& words) {
    std::string out;
    for (const auto& w : words) out += (out.empty() ? "" : " ") + w;
    return out;
}

// Record names are held with their terminating zero byte.
std::string plain(const std::string& name) { return std::string(DX_SR::GmmModelSet::name_text(name)); }

}  // namespace

// Each substituted transcript has as many words as the real one and differs in exactly one
// position. The first entry has a second role: its words also make the main networks of both model
// sets, so reordering the list changes an4_main.wfst and an4_cd_main.wfst.
std::vector<Utterance> utterances() {
    return {
        {"goforward", kData + "goforward.raw", split("go forward ten meters"), split("go forward two meters")},
        {"cards001", kData + "cards/001.wav", split("ten of clubs"), split("ten of hearts")},
        {"cards002", kData + "cards/002.wav", split("four queen of clubs"), split("five queen of clubs")},
        {"cards003", kData + "cards/003.wav", split("seven of clubs"), split("seven of diamonds")},
        {"cards004", kData + "cards/004.wav", split("five five"), split("five nine")},
        {"cards005", kData + "cards/005.wav", split("eight of spades four of clubs seven of hearts"),
         split("eight of spades four of clubs three of hearts")},
    };
}

std::vector<std::string> vocabulary() {
    // The set drops repeated words and sorts the rest. Both matter to lexicon_lines, which writes
    // its lines in the order of its input and would write a repeated word's lines twice.
    std::set<std::string> words;
    for (const auto& u : utterances()) {
        words.insert(u.words.begin(), u.words.end());
        words.insert(u.substituted.begin(), u.substituted.end());
    }
    // These occur in no transcript or substitute; they get lexicon lines and word labels too, so
    // networks can also be built for word lists that use them.
    for (const char* extra : {"backward", "one", "six", "ace", "jack"}) words.insert(extra);
    return {words.begin(), words.end()};
}

// An empty triphone list leaves the appending loop with nothing to do, and phone names keep their
// case apart from "SIL".
int make_model(DX_SR::GmmModelSet& out, std::string& error) { return make_model(out, {}, error); }

int make_model(DX_SR::GmmModelSet& out, const std::vector<std::string>& triphones, std::string& error,
               bool lower_case) {
    // Applied to the model's own phone names but not to `triphones`: with lower_case the caller
    // must pass those in lower case already, or the centre lookup below fails. The cast keeps
    // bytes above 127 from reaching tolower as negative values.
    auto named = [lower_case](std::string name) {
        if (lower_case)
            for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return name;
    };
    // Everything is built in local sets and moved to `out` at the very end, so a failure at any
    // step leaves the caller's set as it was.
    DX_SR::GmmModelSet src;
    if (sphinx2jmbi::convert_model_dir(kData + "an4_ci_cont", {}, src, error) != 0) return -1;
    const int sil = src.getHMM("SIL");
    if (sil < 0) return (error = "the model has no SIL phone", -1);
    // Copied record by record, so that silence carries the recogniser's name.
    DX_SR::GmmModelSet set;
    // Means, variances, mixtures, GMMs, transitions and HMMs are added in source order. Records
    // refer to one another by index, and those indexes are copied unchanged, so skipping or
    // reordering a record here would make later ones point at the wrong data.
    set.set_vec_size(src.vecSize());
    for (const auto& m : src.meanVecs())
        if (set.addMeanVec(plain(m.name), m.means) < 0) return (error = "mean copy failed", -1);
    for (const auto& v : src.varVecs())
        if (set.addVarVec(plain(v.name), v.vars) < 0) return (error = "variance copy failed", -1);
    for (const auto& m : src.mixtures())
        if (set.addMixture(plain(m.name), m.meanVecInds, m.varVecInds) < 0) return (error = "mixture copy failed", -1);
    for (const auto& g : src.gmms())
        if (set.addGMM(plain(g.name), g.mixtureInd, g.compWeights) < 0) return (error = "GMM copy failed", -1);
    for (const auto& t : src.transMats()) {
        // The source keeps a list of successors per state, while addTransMatrix takes a full
        // row-major table. Pairs that are not listed stay 0. With 3 states, a transition from 1 to
        // 2 lands at 1 * 3 + 2 = 5.
        std::vector<float> p(static_cast<size_t>(t.nStates) * static_cast<size_t>(t.nStates), 0.0f);
        for (int32_t i = 0; i < t.nStates; ++i)
            for (size_t k = 0; k < t.sucs[static_cast<size_t>(i)].size(); ++k)
                p[static_cast<size_t>(i) * static_cast<size_t>(t.nStates) + static_cast<size_t>(t.sucs[static_cast<size_t>(i)][k])] =
                    t.probs[static_cast<size_t>(i)][k];
        if (set.addTransMatrix(plain(t.name), t.nStates, p) < 0) return (error = "transition copy failed", -1);
    }
    for (size_t h = 0; h < src.hmms().size(); ++h) {
        const auto& m = src.hmms()[h];
        // Silence becomes "sil" whatever lower_case says, because the lists and the alphabet look
        // it up by that name. It keeps its position among the HMMs, and with it its label.
        if (set.addHMM(static_cast<int>(h) == sil ? "sil" : named(plain(m.name)), m.gmmInds, m.transMatrixInd) < 0)
            return (error = "HMM copy failed", -1);
    }
    // Short pause: entry, one emitting state (the middle state of silence), exit, with
    // an entry-to-exit tee so that it can be skipped.
    const auto& sil_states = src.hmms()[static_cast<size_t>(sil)].gmmInds;
    if (sil_states.size() < 3) return (error = "SIL has no middle state", -1);
    // The first and last entries stand for the entry and exit states, so at least three are needed
    // for an emitting one in between. With five entries, 5 / 2 = 2 picks the middle of the three
    // emitting states.
    const int32_t middle = sil_states[sil_states.size() / 2];
    // Rows are the source states. Entry goes to the emitting state with 0.7 or straight to the
    // exit with 0.3; the emitting state repeats with 0.6 or leaves with 0.4; the exit row is
    // empty. Changed values should keep the first two rows summing to 1.
    const std::vector<float> sp_probs = {0, 0.7f, 0.3f, 0, 0.6f, 0.4f, 0, 0, 0};
    // "sp" comes after all converted phones, so their indexes, and the labels derived from them,
    // do not shift. The -1 entries mark the entry and exit, which have no GMM.
    const int tm = set.addTransMatrix("sp_tmat", 3, sp_probs);
    if (tm < 0 || set.addHMM("sp", {-1, middle, -1}, tm) < 0) return (error = "sp model failed", -1);
    // Context-dependent names over the centre phone's states and transitions.
    for (const auto& t : triphones) {
        const size_t minus = t.find('-'), plus = t.find('+');
        if (minus == std::string::npos || plus == std::string::npos || plus < minus)
            return (error = "\"" + t + "\" is no triphone name", -1);
        // For "AH-T+UW" the minus is at 2 and the plus at 4, so substr(3, 1) gives "T". The centre
        // has to be a model that is already in the set.
        const std::string centre = t.substr(minus + 1, plus - minus - 1);
        const int c = set.getHMM(centre);
        if (c < 0) return (error = "triphone " + t + " has no centre model", -1);
        const auto& m = set.hmms()[static_cast<size_t>(c)];
        // Taken as copies because `m` refers to a record inside the very set that addHMM extends;
        // if its list moves while growing, the reference would dangle.
        const std::vector<int32_t> states = m.gmmInds;
        const int32_t trans = m.transMatrixInd;
        if (set.addHMM(t, states, trans) < 0) return (error = "triphone model " + t + " failed", -1);
    }
    // Has to follow the last add call: it checks the completed set, and only a set that passes is
    // handed over.
    if (set.finish() != 0) return (error = "model set invalid: " + set.last_error(), -1);
    out = std::move(set);
    return 0;
}

int lexicon_lines(const std::vector<std::string>& words, const std::vector<std::string>& phones,
                  std::vector<std::string>& lines, std::string& error) {
    std::ifstream dict(kDictionary);
    if (!dict) return (error = "cannot open " + kDictionary + " (install pocketsphinx-en-us)", -1);
    // Matching is exact and case-sensitive, for words as well as phones, so `phones` must be
    // spelled as in the dictionary.
    const std::set<std::string> wanted(words.begin(), words.end());
    const std::set<std::string> known(phones.begin(), phones.end());
    std::map<std::string, std::vector<std::string>> prons;
    std::string line;
    while (std::getline(dict, line)) {
        std::istringstream fields(line);
        std::string head;
        if (!(fields >> head)) continue;
        // Further variants of a word carry a number in brackets, as in "ten(2)"; cutting at the
        // bracket files them under "ten". Without a bracket find gives npos and the whole head is
        // kept.
        const std::string word = head.substr(0, head.find('('));
        if (!wanted.count(word)) continue;
        std::string pron, phone;
        bool ok = true;
        while (fields >> phone) {
            if (phone == "#") break;  // comments in the dictionary
            // One unknown phone spoils the whole variant, and later known phones cannot restore
            // it. `pron` starts with a blank, which separates it from the word when the line is
            // put together.
            ok = ok && known.count(phone) != 0;
            pron += " " + phone;
        }
        if (ok && !pron.empty()) prons[word].push_back(pron);
    }
    lines.clear();
    for (const auto& w : words) {
        const auto it = prons.find(w);
        if (it == prons.end()) return (error = "no pronunciation of \"" + w + "\" with the model's phones", -1);
        // k numbers the variants that were kept, not those in the dictionary: if the second of
        // three is dropped, the others become w_0 and w_1. The numbering has no gaps, and the
        // lines of one word stay together.
        for (size_t k = 0; k < it->second.size(); ++k) lines.push_back(w + "_" + std::to_string(k) + " " + w + it->second[k]);
    }
    return 0;
}

int reference_network_text(const DX_SR::Alphabet& alphabet, const DX_SR::LexiconTree& tree,
                           const std::vector<std::vector<std::string>>& candidates, std::string& text,
                           std::string& error) {
    // Two numberings meet here: paths hold alphabet labels, while the lexicon tree counts
    // monophones from 0. mono0 is the distance between them, subtracted before hmm_label and added
    // to the phones of get_word_Prons.
    const int mono0 = alphabet.mono_label_range().first;
    const int sil_mono = alphabet.mono_index(SILENCE_WORD);
    const int SIL = alphabet.hmm_index(SILENCE_WORD);
    const int SP = alphabet.hmm_index(SHORT_PAUSE_WORD);
    const int lvcsr = alphabet.word_index(LVCSR_WORD);
    if (sil_mono < 0 || SIL < 0 || SP < 0 || lvcsr < 0) return (error = "alphabet lacks sil, sp or LVCSR_0", -1);
    auto hmm = [&](int l, int c, int r) { return tree.hmm_label(l - mono0, c - mono0, r - mono0); };

    std::ostringstream arcs;
    // States 0 to 4 are shared by all paths: 0 to 1 carries the LVCSR_0 label, and 1 to 2 and 3 to
    // 4 each offer either label 0, which takes no input, or silence. New states are therefore
    // numbered from 5, and each chain runs from state 2 to state 3.
    int states = 5;
    auto arc = [&](int from, int to, int in) { arcs << from << ' ' << to << ' ' << in << " 0\n"; };
    arc(0, 1, lvcsr);
    arc(1, 2, 0);
    arc(1, 2, SIL);
    arc(3, 4, 0);
    arc(3, 4, SIL);

    // One path per combination of pronunciation variants: sil, phones with the word
    // label before each word's last phone, sil.
    auto emit = [&](const std::vector<int>& p) {
        const size_t L = p.size();
        // `prev` is the end of the main chain, `pending` the end of an open silence branch (-1
        // when there is none), and `left` the last phone passed. Word labels leave `left` alone,
        // so phone contexts reach across them.
        int prev = 2, pending = -1, left = sil_mono;
        bool after_word = false;
        // The silences at both ends of `p` serve as context and get no arcs here, since the shared
        // states already cover them. The last inner element leads to state 3, where all variants
        // meet.
        for (size_t i = 1; i + 1 < L; ++i) {
            const int to = i == L - 2 ? 3 : states++;
            const int x = p[i];
            if (alphabet.is_word_label(x)) {
                arc(prev, to, x);
                after_word = true;
                // The next word has a single phone, so its label comes before any phone that could
                // close the branch. The label is repeated on the branch; otherwise the route
                // through silence would lose the word.
                if (pending >= 0) {
                    const int s = states++;
                    arc(pending, s, x);
                    pending = s;
                }
            } else {
                // The right context is the next phone, so a word label in between is skipped. For
                // a, W, b the context of a is b.
                const int r = alphabet.is_word_label(p[i + 1]) && i + 2 < L ? p[i + 2] : p[i + 1];
                if (x == sil_mono) {
                    arc(prev, to, SIL);
                } else {
                    arc(prev, to, hmm(left, x, r));
                    if (pending >= 0) {
                        // Closes the silence branch: the same phone, now with silence on its left,
                        // leads from the branch back into the main chain.
                        arc(pending, to, hmm(sil_mono, x, r));
                        pending = -1;
                    }
                    // This is the last phone of a word that another word follows. The self-loop
                    // allows any number of short pauses. The branch says the phone again with
                    // silence on its right, then takes SIL. For sil a W b c V d sil the main chain
                    // is 2-5-6-7-10-11-3, with the loop on 7 and the branch 6-8-9-10.
                    if (after_word && to != 3 && r != sil_mono) {
                        arc(to, to, SP);
                        const int s1 = states++, s2 = states++;
                        arc(prev, s1, hmm(left, x, sil_mono));
                        arc(s1, s2, SIL);
                        pending = s2;
                    }
                }
                left = x;
                after_word = false;
            }
            prev = to;
        }
    };
    for (const auto& words : candidates) {
        if (words.empty()) return (error = "empty word list", -1);
        // Variants per word: labels word_0, word_1, ... and their phones.
        std::vector<std::vector<std::vector<int>>> variants;
        for (const auto& w : words) {
            int count = 0;
            // The variants of a word have consecutive labels, from `first` to first + count - 1,
            // which is why first + k can be used directly below.
            const int first = alphabet.word_start_index(w, count);
            if (first < 0 || count < 1) return (error = "word \"" + w + "\" is not in the alphabet", -1);
            variants.emplace_back();
            for (int k = 0; k < count; ++k) {
                int n = 0;
                const DX_SR::LexiconTree::Phone* ph = tree.get_word_Prons(first + k, &n);
                if (ph == nullptr || n < 1) return (error = "word \"" + w + "\" has no phones", -1);
                std::vector<int> seq;
                // The word label goes in before the last phone: phones a b c of word W become a b
                // W c, and a single phone c becomes W c. emit depends on this to know where a word
                // ends.
                for (int i = 0; i + 1 < n; ++i) seq.push_back(mono0 + ph[i].mono);
                seq.push_back(first + k);
                seq.push_back(mono0 + ph[n - 1].mono);
                variants.back().push_back(seq);
            }
        }
        std::vector<int> path{sil_mono};
        // Goes depth first through all combinations of variants, with `path` as a shared stack
        // that is cut back to its earlier length after each choice. Words with 2, 1 and 3 variants
        // give 6 paths, so long lists of words with many variants grow quickly.
        std::function<void(size_t)> walk = [&](size_t n) {
            if (n == variants.size()) {
                path.push_back(sil_mono);
                emit(path);
                path.pop_back();
                return;
            }
            for (const auto& v : variants[n]) {
                const size_t keep = path.size();
                path.insert(path.end(), v.begin(), v.end());
                walk(n + 1);
                path.resize(keep);
            }
        };
        walk(0);
    }
    // State 4 is the one final state; every chain gets there from state 3, with or without closing
    // silence.
    arcs << 4 << '\n';
    return compile_network_text(arcs.str(), "", text, error);
}

namespace {

// The "an4_cd" files: the model with one HMM per triphone of triphone_names appended
// after "sp" (labels 1-35 stay as in "an4"), its HMM list and alphabet, a tied list
// naming every triphone as its own model, the lexicon tree over it and a main network.
int write_context_dependent_set(const std::string& base, const std::string& hmms, const std::vector<std::string>& lex,
                                const std::vector<std::string>& main_words, std::string& error) {
    const std::vector<std::string> triphones = triphone_names(lex);
    DX_SR::GmmModelSet model;
    if (make_model(model, triphones, error) != 0) return -1;
    if (model.write_binary(base + "an4_cd.jmbi") != 0) return (error = "cannot write the context-dependent model", -1);
    // Triphones are listed in the order in which make_model appended them, so a line's position in
    // the HMM list still equals the index of its model.
    std::string tied = "sil\nsp\n", names = hmms;
    for (const auto& t : triphones) {
        tied += t + "\n";
        names += t + "\n";
    }
    if (!write_text(base + "an4_cd.hmm", names) || !write_text(base + "an4_cd.tiedlist", tied))
        return (error = "cannot write the context-dependent lists", -1);
    DX_SR::Alphabet alphabet;
    DX_SR::LexiconTree tree;
    // The monophone, word, grammar and lexicon files are those of the plain set and must already
    // be on disk, so this has to run after write_resources has written its lists.
    const AlphabetFiles files{base + "an4_cd.hmm",      base + "an4.mono",        base + "an4.words",
                              base + "an4.grammar",     base + "an4.lexicon",     base + "an4_cd.tiedlist",
                              base + "an4_cd.alphabet", base + "an4_cd.lextree"};
    if (write_alphabet_and_tree(files, "context-dependent ", alphabet, tree, error) != 0) return -1;
    std::string text;
    if (reference_network_text(alphabet, tree, {main_words}, text, error) != 0) return -1;
    DX_SR::WFSTNetworkBuild builder;
    std::unique_ptr<Juicer::WFSTNetwork> net(builder.build_from_str(text, &alphabet, 1.0f, 0.0f));
    if (!net) return (error = "context-dependent main network does not build", -1);
    if (!write_network(*net, base + "an4_cd_main.wfst")) return (error = "cannot write an4_cd_main.wfst", -1);
    return 0;
}

}  // namespace

std::string extractor_section(const std::string& name) {
    // Settings streamed from `c` follow extractor_config(); those written as plain text must be
    // edited here. A default stream prints six significant digits, so 133.3334 passed as a number
    // would come out as 133.333.
    const DX_SR::ExtractorConfig c = extractor_config();
    std::ostringstream s;
    s << "<" << name << ">\n"
      << "cms_path an4.cms\nhlda_path an4.hlda\n"
      << "which_remover " << c.which_remover << "\n"
      << "is_off_line " << c.is_off_line << "\nframe_rate " << c.frame_rate << "\nsrc_samp_rate " << c.src_samp_rate
      << "\ncompress_fact " << c.compress_fact << "\nnum_cep_coef " << c.num_cep_coef << "\nnum_hlda_dim "
      << c.num_hlda_dim << "\nnum_plp_dim " << c.num_plp_dim << "\ncep_lifter " << c.cep_lifter << "\nonly_fbank "
      << c.only_fbank << "\nmax_order " << c.max_order << "\nnum_chans " << c.num_chans << "\npre_emphasis "
      << c.pre_emphasis << "\nuse_ham " << c.use_ham << "\nlpc_order " << c.lpc_order << "\ncep_scale " << c.cep_scale
      << "\nvoice_frame_size " << c.voice_frame_size << "\nlow_fbank_freq 133.3334\nhi_fbank_freq 6855.4976"
      << "\nuse_power " << c.use_power << "\ndouble_fft 0\nwarp_freq 1.0\nwarp_lower_cut_off 0\nwarp_upper_cut_off 0"
      << "\nis_half_online 0\ncms_win 0\nuse_hlda " << c.use_hlda << "\ncms_scale 1.0\nham_win_size "
      << c.ham_win_size << "\npitch 0\nneed_erase_di 0\n"
      << "</" << name << ">\n";
    return s.str();
}

std::string configuration_text() {
    std::ostringstream s;
    s << "# Recogniser settings for the converted an4 model; names resolve against this folder.\n"
      << "<DX_SR>\n<Extractor>\n" << extractor_section("an4") << "</Extractor>\n";
    // The plain set "an4" and the context-dependent one "an4_cd" (same extractor).
    s << "<Models>\n";
    // The same two names run through the model, network and decoder sections and also form the
    // file names, so a further set needs its name in all three loops and its files written under
    // that name.
    for (const std::string n : {"an4", "an4_cd"})
        s << "<" << n << ">\ntype gmm\ncalc_confidence 1\nhmm_file " << n << ".jmbi\n</" << n << ">\n";
    s << "</Models>\n<WfstNetwork>\n";
    for (const std::string n : {"an4", "an4_cd"})
        s << "<" << n << ">\nmainBeam 400\nphoneEndBeam 400\nphoneStartBeam 400\nwordEmitBeam 400\nmaxHyps 20000\n"
          << "bin_file " << n << "_main.wfst\ndict_file " << n << ".alphabet\nlmScaleFactor 1.0\ninsPenalty 0.0\n"
          << "lexicon_tree " << n << ".lextree\nbig_lm\ngram_wfst\nreverse_gram_wfst\nchild_bin_file\n</" << n << ">\n";
    s << "</WfstNetwork>\n<WfstDecoder>\n";
    for (const std::string n : {"an4", "an4_cd"})
        s << "<" << n << ">\nconfidence_thresh 0\ntop_confidence_thresh 0\nspeed_first 0\nspecial_char_root 0\n"
          << "decode_n_best_seprator ' '\nneed_phone_trace 0\nword_separate 1\noutput_silence 0\nneed_converse_time 0\n"
          << "need_vad 0\ntime_word_path\nword_change_path\nword_no_change_path\ndict_path\ntied_list\n"
          << "<wfst_config>\n0 " << n << "\n</wfst_config>\n</" << n << ">\n";
    s << "</WfstDecoder>\n</DX_SR>\n";
    return s.str();
}

int write_resources(const std::string& dir, std::string& error) {
    std::error_code ec;
    // An existing folder is no error. The return value is false in that case too, which is why
    // `ec` is tested instead.
    std::filesystem::create_directories(dir, ec);
    if (ec) return (error = "cannot create " + dir + ": " + ec.message(), -1);
    const std::string base = dir + "/";

    DX_SR::GmmModelSet model;
    if (make_model(model, error) != 0) return -1;
    if (model.write_binary(base + "an4.jmbi") != 0) return (error = "cannot write the model", -1);

    Projection proj;
    if (estimate_projection(estimation_recordings(), proj, error) != 0) return -1;
    if (write_hlda_file(base + "an4.hlda", proj.matrix(), kPipelineDim, kModelDim) != 0 ||
        write_cms_file(base + "an4.cms", proj.cms_mean, proj.cms_var) != 0)
        return (error = "cannot write the projection files", -1);

    // Lists: HMMs in model order, monophones, words, lexicon, grammar symbol.
    std::string hmms, monos;
    std::vector<std::string> phones;
    for (const auto& h : model.hmms()) {
        const std::string name = plain(h.name);
        hmms += name + "\n";
        // The short pause is an HMM but not a monophone: it stays in the HMM list, whose lines
        // follow model order, and is kept out of the phones a pronunciation may use.
        if (name != SHORT_PAUSE_WORD) {
            monos += name + "\n";
            phones.push_back(name);
        }
    }
    std::vector<std::string> lex;
    if (lexicon_lines(vocabulary(), phones, lex, error) != 0) return -1;
    // Each variant becomes a pair such as "ten_0 ten", tying the labelled variant to the word it
    // stands for. The sentence marks come first and have no lexicon line.
    std::string words = "<s> <s>\n</s> </s>\n", lexicon;
    for (const auto& l : lex) {
        std::istringstream f(l);
        std::string pron, word;
        f >> pron >> word;
        words += pron + " " + word + "\n";
        lexicon += l + "\n";
    }
    if (!write_text(base + "an4.hmm", hmms) || !write_text(base + "an4.mono", monos) ||
        !write_text(base + "an4.words", words) || !write_text(base + "an4.lexicon", lexicon) ||
        !write_text(base + "an4.tiedlist", "sil\nsp\n") || !write_text(base + "an4.grammar", "LVCSR_0 LVCSR_0\n"))
        return (error = "cannot write the lists", -1);

    DX_SR::Alphabet alphabet;
    DX_SR::LexiconTree tree;
    const AlphabetFiles files{base + "an4.hmm",     base + "an4.mono",    base + "an4.words",
                              base + "an4.grammar", base + "an4.lexicon", base + "an4.tiedlist",
                              base + "an4.alphabet", base + "an4.lextree"};
    if (write_alphabet_and_tree(files, "", alphabet, tree, error) != 0) return -1;

    std::string list;
    bool first = true;
    for (const auto& u : utterances()) {
        std::string ref, sub;
        if (reference_network_text(alphabet, tree, {u.words}, ref, error) != 0 ||
            reference_network_text(alphabet, tree, {u.substituted}, sub, error) != 0)
            return -1;
        if (!write_text(base + "ref_" + u.name + ".txt", ref) || !write_text(base + "sub_" + u.name + ".txt", sub))
            return (error = "cannot write the networks", -1);
        DX_SR::WFSTNetworkBuild builder;
        std::unique_ptr<Juicer::WFSTNetwork> net(builder.build_from_str(ref, &alphabet, 1.0f, 0.0f));
        if (!net) return (error = "reference network of " + u.name + " does not build", -1);
        // The first recording's network is written twice, the second time as the main network
        // named in sr.conf.
        for (const std::string& name : first ? std::vector<std::string>{"ref_" + u.name + ".wfst", "an4_main.wfst"}
                                             : std::vector<std::string>{"ref_" + u.name + ".wfst"}) {
            if (!write_network(*net, base + name)) return (error = "cannot write " + name, -1);
        }
        first = false;
        list += u.audio + "|" + join(u.words) + "|" + join(u.substituted) + "\n";
    }
    // Placed after the plain set because it reads that set's list files; `hmms` and `lex` are
    // passed on so that both sets share phone order and pronunciations.
    if (write_context_dependent_set(base, hmms, lex, utterances().front().words, error) != 0) return -1;
    if (!write_text(base + "utterances.txt", list) || !write_text(base + "sr.conf", configuration_text()))
        return (error = "cannot write the configuration", -1);
    return 0;
}

}  // namespace an4kit

#include "an4_eval_resources.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>

#include "an4_resources.h"
#include "base/resource_packer.h"
#include "networks/text_to_grammar/gram_wfst_build.h"
#include "networks/text_to_grammar/seg_to_wfst.h"
#include "recognizer/acoustic/gmm_model_set.h"
#include "recognizer/decoding/alphabet.h"
#include "recognizer/decoding/lexicon_tree.h"
#include "recognizer/decoding/wfst_network_build.h"

namespace an4kit {

namespace {

// Plain constants, so that other files' static initialisers may call in here.
constexpr const char* kData = "/usr/share/pocketsphinx/test/data/";
constexpr const char* kDictionary = "/usr/share/pocketsphinx/model/en-us/cmudict-en-us.dict";
constexpr const char* kSet = "an4_eval";

std::vector<std::string> split(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> out;
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

std::string join(const std::vector<std::string>& words, const std::string& sep = " ") {
    std::string out;
    for (const auto& w : words) out += (out.empty() ? "" : sep) + w;
    return out;
}

std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

bool read_text(const std::string& path, std::string& text) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream s;
    s << in.rdbuf();
    text = s.str();
    return static_cast<bool>(in) || in.eof();
}

// "<s> words </s> (id)" lines of a Sphinx transcription file: (id, words).
std::vector<std::pair<std::string, std::vector<std::string>>> transcription(const std::string& path) {
    std::vector<std::pair<std::string, std::vector<std::string>>> out;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        const size_t open = line.rfind('('), close = line.rfind(')');
        if (open == std::string::npos || close == std::string::npos || close < open) continue;
        std::vector<std::string> words;
        for (const auto& w : split(line.substr(0, open)))
            if (w != "<s>" && w != "</s>") words.push_back(w);
        if (!words.empty()) out.emplace_back(line.substr(open + 1, close - open - 1), words);
    }
    return out;
}

// Network text of a loop over every pronunciation: start arc, "<s>", then any number of
// words and silences, then "</s>". Phones at word edges take silence as
// their outer context (every triphone shares its centre phone's states, so the context
// only names the model).
int loop_network_text(const DX_SR::Alphabet& alphabet, const DX_SR::LexiconTree& tree,
                      const std::vector<std::string>& lexicon, std::string& text, std::string& error) {
    const int mono0 = alphabet.mono_label_range().first;
    const int sil_mono = alphabet.mono_index(SILENCE_WORD);
    const int SIL = alphabet.hmm_index(SILENCE_WORD);
    const int SP = alphabet.hmm_index(SHORT_PAUSE_WORD);
    const int lvcsr = alphabet.word_index(LVCSR_WORD);
    const int bos = alphabet.word_index(START_WORD);
    const int eos = alphabet.word_index(END_WORD);
    if (sil_mono < 0 || SIL < 0 || SP < 0 || lvcsr < 0 || bos < 0 || eos < 0)
        return (error = "alphabet lacks sil, sp, LVCSR_0, <s> or </s>", -1);
    std::ostringstream arcs;
    int states = 4;
    // Word arcs also write their label out, so that the big language model sees them.
    auto arc = [&](int from, int to, int in) {
        arcs << from << ' ' << to << ' ' << in << ' ' << (alphabet.is_word_label(in) || in == lvcsr ? in : 0) << '\n';
    };
    const int hub = 2;
    arc(0, 1, lvcsr);
    arc(1, hub, bos);
    arc(hub, hub, SIL);
    arc(hub, 3, eos);
    std::set<std::pair<int, std::vector<int>>> seen;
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
        if (!seen.insert({word, monos}).second) continue;
        int prev = hub;
        for (size_t i = 0; i < monos.size(); ++i) {
            const int l = i == 0 ? sil_mono : monos[i - 1];
            const int r = i + 1 == monos.size() ? sil_mono : monos[i + 1];
            const int hmm = tree.hmm_label(l - mono0, monos[i] - mono0, r - mono0);
            if (hmm < 0) return (error = "no model for a phone of \"" + f[1] + "\"", -1);
            if (i + 1 == monos.size()) {
                const int s = states++;
                arc(prev, s, word);
                prev = s;
            }
            const int to = i + 1 == monos.size() ? hub : states++;
            arc(prev, to, hmm);
            prev = to;
        }
    }
    arcs << 3 << '\n';
    return compile_network_text(arcs.str(), "loop ", text, error);
}

// The grammar whose scores the main network carries: start arc, "<s>", every word at
// cost 0 from one state, "</s>" to the end.
int flat_grammar(const std::string& alphabet_path, const std::vector<std::string>& words, std::string& body,
                 std::string& error) {
    DX_SR::Alphabet alphabet;
    {
        std::ifstream in(alphabet_path);
        in >> alphabet;
        if (!in) return (error = "cannot read " + alphabet_path, -1);
    }
    const int lvcsr = alphabet.word_index(LVCSR_WORD);
    const int bos = alphabet.word_index(START_WORD);
    const int eos = alphabet.word_index(END_WORD);
    std::ostringstream text;
    text << "0 2 " << lvcsr << ' ' << lvcsr << "\n2 3 " << bos << ' ' << bos << '\n';
    std::vector<int> labels;
    for (const auto& w : words) {
        const int l = alphabet.word_start_index(w);
        if (l < 0) return (error = "word \"" + w + "\" is not in the alphabet", -1);
        labels.push_back(l);
    }
    std::sort(labels.begin(), labels.end());
    for (const int l : labels) text << "3 3 " << l << ' ' << l << '\n';
    text << "3 4 " << eos << ' ' << eos << "\n4 1 0 0\n1\n";
    WFST_BUILD::GramWfstBuild builder;
    if (builder.build(text.str(), body, &alphabet, 9.0f, -5.0f) != 0) return (error = "flat grammar build failed", -1);
    return 0;
}

// Duration model per phone from the model's own transitions: each emitting state stays
// a geometric number of 10 ms frames (mean 1 / (1 - a), variance a / (1 - a)^2 for a
// self-loop probability a); a phone's mean and spread add up over its states.
std::string fluency_model(const DX_SR::GmmModelSet& model) {
    std::ostringstream out;
    for (const auto& h : model.hmms()) {
        const std::string name(DX_SR::GmmModelSet::name_text(h.name));
        if (name == SILENCE_WORD || name == SHORT_PAUSE_WORD || name.find('-') != std::string::npos) continue;
        const auto& t = model.transMats()[static_cast<size_t>(h.transMatrixInd)];
        double mean = 0, var = 0;
        for (int32_t s = 1; s + 1 < t.nStates; ++s) {
            double self = 0;
            const auto& sucs = t.sucs[static_cast<size_t>(s)];
            for (size_t k = 0; k < sucs.size(); ++k)
                if (sucs[k] == s) self = t.probs[static_cast<size_t>(s)][k];
            self = std::min(self, 0.99);
            mean += 1.0 / (1.0 - self);
            var += self / ((1.0 - self) * (1.0 - self));
        }
        out << name << ' ' << mean * 0.01 << ' ' << std::sqrt(var) * 0.01 << '\n';
    }
    return out.str();
}

// Phone-letter lines of the card words, aligned by hand (phones as the lexicon spells
// them, letters of each phone).
std::string phone_letters() {
    return "ten t#eh#n t#e#n\n"
           "of ah#v o#f\n"
           "four f#ao#r f#ou#r\n"
           "five f#ay#v f#i#ve\n"
           "seven s#eh#v#ah#n s#e#v#e#n\n"
           "eight ey#t eigh#t\n"
           "queen k#w#iy#n q#u#ee#n\n"
           "clubs k#l#ah#b#z c#l#u#b#s\n"
           "spades s#p#ey#d#z s#p#a#de#s\n"
           "hearts hh#aa#r#t#s h#ea#r#t#s\n";
}

// "word phones..." per pronunciation.
std::string word_prons(const std::vector<std::string>& lexicon) {
    std::ostringstream out;
    for (const auto& line : lexicon) {
        const std::vector<std::string> f = split(line);
        if (f.size() >= 3) out << join(std::vector<std::string>(f.begin() + 1, f.end())) << '\n';
    }
    return out.str();
}

std::string sr_configuration() {
    std::ostringstream s;
    s << "# Recogniser settings of the evaluator resources; names resolve against this folder.\n"
      << "<DX_SR>\n<Extractor>\n" << extractor_section(kSet) << "</Extractor>\n"
      << "<Models>\n<" << kSet << ">\ntype gmm\ncalc_confidence 1\nhmm_file ev.jmbi\n</" << kSet << ">\n</Models>\n"
      << "<WfstNetwork>\n<" << kSet << ">\nmainBeam 400\nphoneEndBeam 400\nphoneStartBeam 400\nwordEmitBeam 400\n"
      << "maxHyps 20000\nbin_file ev_main.wfst\ndict_file ev.alphabet\nlmScaleFactor 9.0\ninsPenalty -5.0\n"
      << "lexicon_tree ev.lextree\nbig_lm\ngram_wfst ev_gram.bin\nreverse_gram_wfst ev_rgram.bin\nchild_bin_file\n</"
      << kSet << ">\n</WfstNetwork>\n"
      << "<WfstDecoder>\n<" << kSet << ">\nconfidence_thresh 0\ntop_confidence_thresh 0\nspeed_first 0\n"
      << "special_char_root 0\ndecode_n_best_seprator ' '\nneed_phone_trace 0\nword_separate 1\noutput_silence 0\n"
      << "need_converse_time 0\nneed_vad 0\ntime_word_path\nword_change_path\nword_no_change_path\ndict_path\n"
      << "tied_list\n<wfst_config>\n0 " << kSet << "\n</wfst_config>\n</" << kSet << ">\n</WfstDecoder>\n</DX_SR>\n";
    return s.str();
}

}  // namespace

std::vector<EvalUtterance> eval_utterances() {
    std::vector<EvalUtterance> out;
    for (const auto& [id, words] : transcription(std::string(kData) + "cards/cards.transcription"))
        out.push_back({"cards" + id, std::string(kData) + "cards/" + id + ".wav", words});
    for (const auto& [id, words] : transcription(std::string(kData) + "librivox/transcription"))
        out.push_back({"librivox" + id.substr(id.rfind('-') + 1), std::string(kData) + "librivox/" + id + ".wav", words});
    return out;
}

std::vector<std::string> eval_unspoken_words() {
    return {"garden", "hearts", "jack", "letter", "nine", "queen", "window", "yellow"};
}

std::vector<std::string> eval_vocabulary() {
    std::set<std::string> words;
    for (const auto& u : eval_utterances()) words.insert(u.words.begin(), u.words.end());
    for (const auto& w : eval_unspoken_words()) words.insert(w);
    return {words.begin(), words.end()};
}

const std::map<std::string, std::string>& missing_phone_map() {
    static const std::map<std::string, std::string> map = {{"DH", "TH"}, {"NG", "N"}, {"OY", "AO"},
                                                           {"SH", "S"},  {"UH", "UW"}, {"ZH", "Z"}};
    return map;
}

int eval_lexicon_lines(const std::vector<std::string>& words, std::vector<std::string>& lines, std::string& error) {
    std::ifstream dict(kDictionary);
    if (!dict) return (error = std::string("cannot open ") + kDictionary + " (install pocketsphinx-en-us)", -1);
    const std::set<std::string> wanted(words.begin(), words.end());
    std::map<std::string, std::vector<std::string>> prons;
    for (std::string line; std::getline(dict, line);) {
        std::istringstream fields(line);
        std::string head;
        if (!(fields >> head)) continue;
        const std::string word = head.substr(0, head.find('('));
        if (!wanted.count(word)) continue;
        std::string pron;
        for (std::string phone; fields >> phone;) {
            if (phone == "#") break;  // comments in the dictionary
            const auto m = missing_phone_map().find(phone);
            pron += " " + lower(m == missing_phone_map().end() ? phone : m->second);
        }
        auto& list = prons[word];
        if (!pron.empty() && std::find(list.begin(), list.end(), pron) == list.end()) list.push_back(pron);
    }
    lines.clear();
    for (const auto& w : words) {
        const auto it = prons.find(w);
        if (it == prons.end() || it->second.empty()) return (error = "no pronunciation of \"" + w + "\"", -1);
        for (size_t k = 0; k < it->second.size(); ++k)
            lines.push_back(w + "_" + std::to_string(k) + " " + w + it->second[k]);
    }
    return 0;
}

std::string evaluator_configuration(const std::string& dir, const EvalSources& sources) {
    const std::string base = dir + "/";
    size_t longest = 0;
    for (const auto& u : eval_utterances()) longest = std::max(longest, u.words.size());
    std::ostringstream s;
    s << "[en]\n"
      << "eval_lang_type = 0\n"
      << "dxsr_env = " << dir << "\n"
      << "dyn_net.alphabet = " << base << "ev.alphabet\n"
      << "dyn_net.lex = " << base << "ev.lextree\n"
      // The segmenter's dictionary serves Chinese only; English takes the word list.
      << "dyn_net.expend_pron_dict = " << base << "adapt_words.txt\n"
      << "dyn_net.expend_word_dict_rid = expand_words\n"
      << "dynlm_adapt_word_dict = " << base << "adapt_words.txt\n"
      << "dynlm_adapt_alphabet = " << base << "ev.alphabet\n"
      << "resource.package = " << base << "res.pack\n"
      << "reference_processor.base_word_dict_rid = base_words\n"
      << "reference_processor.punctuation_dict_rid = punctuation\n"
      << "compare.english.word_pron_dict_rid = en_word_prons\n"
      << "stress.word_dict_rid = stress_words\n"
      << "stress.consonant_dict_rid = stress_consonants\n"
      << "mono.english.mono_letter_mapdict_rid = phone_letters\n"
      << "fluency.model_rid = fluency\n"
      << "sentence.max_words_num = " << longest + 2 << "\n"
      // The reference-network beam of 150 loses the one path of the longest transcripts
      // with this model's scores; the network set's own beam keeps it.
      << "decoder.rescore.beam = 400\n"
      // Word accuracies on this model run 0.2 to 0.5 (0 to 1), below the default
      // insertion threshold of 0.7, which would drop every inserted word.
      << "word.insert_threshold = 0.1\n";
    for (const char* channel : {"rnn", "dnn", "mono_decoder", "pinyin_decoder"})
        for (const char* key : {"feat", "amodel", "wfstdecoder"})
            s << channel << ".configure." << key << " = " << kSet << "\n";
    s << "online.mode.vad.vad_mode = online\n"
      << "online.mode.vad.online_frame_classifier.type = gmm_rtc\n"
      << "online.mode.vad.online_frame_classifier.stringent = 2\n"
      // The stress module opens the aligner on the an4 set; no built-in feature matches
      // that set's front end, so stress detection on it finds nothing usable.
      << "[en.stress]\nfeature.name = PLP_16k_E_P_14\n"
      << "[en.stress.hmmalign]\nhmm_model = " << sources.aligner_set << "\nwave.sample.rate = 16000\n"
      << "[en.stress.hmmalign.feature]\nname = FBank_16k_E_40\n";
    return s.str();
}

int write_eval_resources(const std::string& dir_in, const EvalSources& sources, std::string& error) {
    std::error_code ec;
    std::filesystem::create_directories(dir_in, ec);
    if (ec) return (error = "cannot create " + dir_in + ": " + ec.message(), -1);
    const std::string dir = std::filesystem::absolute(dir_in, ec).lexically_normal().string();
    const std::string base = dir + "/";

    for (const char* f : {"an4.hlda", "an4.cms"}) {
        std::filesystem::copy_file(sources.an4_dir + "/" + f, base + f, std::filesystem::copy_options::overwrite_existing,
                                   ec);
        if (ec) return (error = "cannot copy " + sources.an4_dir + "/" + f + ": " + ec.message(), -1);
    }
    const std::vector<std::string> vocabulary = eval_vocabulary();
    std::vector<std::string> lex;
    if (eval_lexicon_lines(vocabulary, lex, error) != 0) return -1;
    const std::vector<std::string> triphones = triphone_names(lex);
    DX_SR::GmmModelSet model;
    if (make_model(model, triphones, error, true) != 0) return -1;
    if (model.write_binary(base + "ev.jmbi") != 0) return (error = "cannot write the model", -1);

    std::string hmms, monos, tied = "sil\nsp\n";
    for (const auto& h : model.hmms()) {
        const std::string name(DX_SR::GmmModelSet::name_text(h.name));
        hmms += name + "\n";
        if (name != SHORT_PAUSE_WORD && name.find('-') == std::string::npos) monos += name + "\n";
    }
    for (const auto& t : triphones) tied += t + "\n";
    std::string words = "<s> <s>\n</s> </s>\n", lexicon, word_list;
    for (const auto& l : lex) {
        const std::vector<std::string> f = split(l);
        words += f[0] + " " + f[1] + "\n";
        lexicon += l + "\n";
    }
    for (const auto& w : vocabulary) word_list += w + "\n";
    if (!write_text(base + "ev.hmm", hmms) || !write_text(base + "ev.mono", monos) ||
        !write_text(base + "ev.words", words) || !write_text(base + "ev.lexicon", lexicon) ||
        !write_text(base + "ev.tiedlist", tied) || !write_text(base + "ev.grammar", "LVCSR_0 LVCSR_0\n") ||
        !write_text(base + "adapt_words.txt", word_list))
        return (error = "cannot write the lists", -1);

    DX_SR::Alphabet alphabet;
    DX_SR::LexiconTree tree;
    const AlphabetFiles files{base + "ev.hmm",     base + "ev.mono",    base + "ev.words",
                              base + "ev.grammar", base + "ev.lexicon", base + "ev.tiedlist",
                              base + "ev.alphabet", base + "ev.lextree"};
    if (write_alphabet_and_tree(files, "", alphabet, tree, error) != 0) return -1;

    std::string loop;
    if (loop_network_text(alphabet, tree, lex, loop, error) != 0) return -1;
    {
        DX_SR::WFSTNetworkBuild builder;
        std::unique_ptr<Juicer::WFSTNetwork> net(builder.build_from_str(loop, &alphabet, 1.0f, 0.0f));
        if (!net) return (error = "the main network does not build", -1);
        std::ofstream out(base + "ev_main.wfst", std::ios::binary | std::ios::trunc);
        if (net->writeBinary(out) != 0 || !out) return (error = "cannot write ev_main.wfst", -1);
    }

    // Big language model: the transcripts, and each vocabulary word once on its own so
    // that every word has a unigram.
    std::string corpus;
    for (const auto& u : eval_utterances()) corpus += join(u.words) + "\n";
    corpus += word_list;
    SegToWfst grammar(base + "ev.alphabet");
    std::string arpa, gram_text, gram, rgram;
    if (grammar.seg_to_arpa(corpus, arpa) != 0 || grammar.arpa_to_wfst(arpa, gram_text) != 0 ||
        grammar.wfst_to_bin(gram_text, gram) != 0)
        return (error = "the big language model does not build", -1);
    if (flat_grammar(base + "ev.alphabet", vocabulary, rgram, error) != 0) return -1;
    if (!write_text(base + "ev_gram.bin", gram) || !write_text(base + "ev_rgram.bin", rgram))
        return (error = "cannot write the grammars", -1);

    // Resource package.
    std::string stress_words, stress_consonants, stress_all;
    if (!read_text(sources.stress_dir + "/stress_dict.txt", stress_all) ||
        !read_text(sources.stress_dir + "/stress_consonants.txt", stress_consonants))
        return (error = "cannot read the stress resources in " + sources.stress_dir, -1);
    {
        const std::set<std::string> wanted(vocabulary.begin(), vocabulary.end());
        std::istringstream in(stress_all);
        for (std::string line; std::getline(in, line);) {
            const std::vector<std::string> f = split(line);
            if (!f.empty() && wanted.count(f[0])) stress_words += line + "\n";
        }
    }
    const std::map<std::string, std::string> resources = {
        {"base_words", word_prons(lex)},
        {"punctuation", ",\n.\n?\n!\n;\n:\n\"\n"},
        {"fluency", fluency_model(model)},
        {"en_word_prons", word_prons(lex)},
        {"stress_words", stress_words},
        {"stress_consonants", stress_consonants},
        {"phone_letters", phone_letters()},
    };
    const std::filesystem::path res_dir = base + "res";
    std::filesystem::create_directories(res_dir, ec);
    if (ec) return (error = "cannot create " + res_dir.string(), -1);
    std::string list;
    for (const auto& [rid, text] : resources) {
        if (text.empty()) return (error = "resource " + rid + " came out empty", -1);
        if (!write_text((res_dir / rid).string(), text)) return (error = "cannot write resource " + rid, -1);
        list += (res_dir / rid).string() + "  " + rid + "\n";
    }
    if (!write_text(base + "res.list", list)) return (error = "cannot write res.list", -1);
    if (!yk_asr_resource_packer::resource_packer::pack("an4_eval", "evaluator resources over the an4 model",
                                                      base + "res.list", base + "res.pack"))
        return (error = "the resource package does not build", -1);

    std::string utterances;
    for (const auto& u : eval_utterances()) utterances += u.name + "|" + u.audio + "|" + join(u.words) + "\n";
    if (!write_text(base + "utterances.txt", utterances) || !write_text(base + "sr.conf", sr_configuration()) ||
        !write_text(base + "eval.cfg", evaluator_configuration(dir, sources)))
        return (error = "cannot write the configuration", -1);
    return 0;
}

}  // namespace an4kit

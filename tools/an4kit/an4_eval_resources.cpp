/*
 * Turns the transcripts of two recording sets into the files a recogniser and an evaluator need to
 * run on them. Transcripts give the vocabulary, the vocabulary picks dictionary entries, the
 * lexicon gives the triphones and these give the acoustic model, so write_eval_resources depends
 * on that order. Model and lexicon then feed the network files and the resource package, and the
 * configuration texts come last. Nothing read from disk is cached: eval_utterances parses the
 * transcription files again on each call. Failures return -1 with a text in error and leave files
 * already written in place.
 */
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
#include "kit_common.h"
#include "base/resource_packer.h"
#include "networks/text_to_grammar/gram_wfst_build.h"
#include "networks/text_to_grammar/seg_to_wfst.h"
#include "recognizer/acoustic/gmm_model_set.h"
#include "recognizer/decoding/alphabet.h"
#include "recognizer/decoding/lexicon_tree.h"
#include "recognizer/decoding/wfst_network_build.h"

namespace an4kit {

namespace {

using enkit::join;
using enkit::lower;
using enkit::split;

// Plain constants, so that other files' static initialisers may call in here.
constexpr const char* kData = "/usr/share/pocketsphinx/test/data/";
constexpr const char* kDictionary = "/usr/share/pocketsphinx/model/en-us/cmudict-en-us.dict";
constexpr const char* kSet = "an4_eval";

// "<s> words </s> (id)" lines of a Sphinx transcription file: (id, words).
std::vector<std::pair<std::string, std::vector<std::string>>> transcription(const std::string& path) {
    std::vector<std::pair<std::string, std::vector<std::string>>> out;
    // A file that can't be opened yields no lines, so the result is empty and no error is raised
    // here.
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        // Searching from the right finds the id even if the words hold brackets. "<s> four of
        // clubs </s> (001)" gives id "001" and the words four, of, clubs; a line without a closed
        // pair is skipped.
        const size_t open = line.rfind('('), close = line.rfind(')');
        if (open == std::string::npos || close == std::string::npos || close < open) continue;
        std::vector<std::string> words;
        for (const auto& w : split(line.substr(0, open)))
            if (w != "<s>" && w != "</s>") words.push_back(w);
        if (!words.empty()) out.emplace_back(line.substr(open + 1, close - open - 1), words);
    }
    return out;
}

// Phone-letter lines of the card words, aligned by hand (phones as the lexicon spells
// them, letters of each phone).
std::string phone_letters() {
    // Both halves of a line have the same number of "#" groups, one letter group per phone:
    // "eight" pairs ey with eigh and t with t. Keep the counts equal when adding a word.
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

// The an4 extractor section without its enclosing tags.
std::string extractor_body() {
    const std::string section = extractor_section(kSet);
    // Drops the opening tag's line. If the text had no newline, npos + 1 would wrap to 0 and
    // nothing would be cut at the front.
    const size_t first = section.find('\n') + 1;
    const size_t last = section.rfind("</");
    return section.substr(first, last - first);
}

}  // namespace

std::vector<EvalUtterance> eval_utterances() {
    std::vector<EvalUtterance> out;
    for (const auto& [id, words] : transcription(std::string(kData) + "cards/cards.transcription"))
        out.push_back({"cards" + id, std::string(kData) + "cards/" + id + ".wav", words});
    // The name keeps only what follows the last dash, so an id ending in "-0870" becomes
    // "librivox0870", while the audio path needs the whole id. Without a dash npos + 1 is 0 and
    // the id stays whole.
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
    // Built on the first call, so a static initialiser in another file can use it whatever the
    // initialisation order.
    static const std::map<std::string, std::string> map = {{"DH", "TH"}, {"NG", "N"}, {"OY", "AO"},
                                                           {"SH", "S"},  {"UH", "UW"}, {"ZH", "Z"}};
    return map;
}

// Reads the dictionary once to collect the wanted words, then emits lines in the order of `words`,
// not of the dictionary. On a missing word `lines` may already hold the entries before it, so use
// it only after a return of 0.
int eval_lexicon_lines(const std::vector<std::string>& words, std::vector<std::string>& lines, std::string& error) {
    std::ifstream dict(kDictionary);
    if (!dict) return (error = std::string("cannot open ") + kDictionary + " (install pocketsphinx-en-us)", -1);
    const std::set<std::string> wanted(words.begin(), words.end());
    std::map<std::string, std::vector<std::string>> prons;
    for (std::string line; std::getline(dict, line);) {
        std::istringstream fields(line);
        std::string head;
        if (!(fields >> head)) continue;
        // Variants are headed "word(2)", and cutting at the bracket files them under the plain
        // word. Without a bracket find gives npos and the whole head is kept.
        const std::string word = head.substr(0, head.find('('));
        if (!wanted.count(word)) continue;
        std::string pron;
        for (std::string phone; fields >> phone;) {
            if (phone == "#") break;  // comments in the dictionary
            const auto m = missing_phone_map().find(phone);
            // The lookup uses the phone as the dictionary spells it, since the map's keys are
            // upper case; lower() comes after. The leading blank lets the result be appended
            // straight to the word.
            pron += " " + lower(m == missing_phone_map().end() ? phone : m->second);
        }
        auto& list = prons[word];
        // Compared after mapping: DH AH and TH AH both become " th ah" and leave one entry. The
        // list keeps dictionary order, which fixes the variant numbers below.
        if (!pron.empty() && std::find(list.begin(), list.end(), pron) == list.end()) list.push_back(pron);
    }
    lines.clear();
    for (const auto& w : words) {
        const auto it = prons.find(w);
        // The operator[] above makes an entry even for a head without phones, so an empty list
        // counts as missing too.
        if (it == prons.end() || it->second.empty()) return (error = "no pronunciation of \"" + w + "\"", -1);
        // Numbers run over the kept variants without gaps: a first pronunciation "ah v" of "of"
        // gives "of_0 of ah v", the next one "of_1 ...".
        for (size_t k = 0; k < it->second.size(); ++k)
            lines.push_back(w + "_" + std::to_string(k) + " " + w + it->second[k]);
    }
    return 0;
}

std::string evaluator_configuration(const std::string& dir, const EvalSources& sources) {
    size_t longest = 0;
    for (const auto& u : eval_utterances()) longest = std::max(longest, u.words.size());
    enkit::EvalSettings e;
    e.dir = dir;
    e.set = kSet;
    e.prefix = "ev";
    e.adapt_words = "adapt_words.txt";
    // A longest transcript of 10 words gives a limit of 12, so a test can add two words to it.
    e.max_words = longest + 2;
    // The reference-network beam of 150 loses the one path of the longest transcripts
    // with this model's scores; the network set's own beam keeps it.
    e.rescore_beam = "400";
    // Word accuracies on this model run 0.2 to 0.5 (0 to 1), below the default
    // insertion threshold of 0.7, which would drop every inserted word.
    e.insert_threshold = "0.1";
    // The stress module opens the aligner on the an4 set; no built-in feature matches
    // that set's front end, so stress detection on it finds nothing usable.
    e.aligner_set = sources.aligner_set;
    e.aligner_feature = "FBank_16k_E_40";
    return enkit::evaluator_configuration(e);
}

int write_eval_resources(const std::string& dir_in, const EvalSources& sources, std::string& error) {
    std::error_code ec;
    std::filesystem::create_directories(dir_in, ec);
    if (ec) return (error = "cannot create " + dir_in + ": " + ec.message(), -1);
    // Made absolute because the evaluator configuration carries this path and must still resolve
    // from another working directory.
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
    // Names come from the finished lexicon, so the model built next covers the triphones that the
    // network files refer to.
    const std::vector<std::string> triphones = triphone_names(lex);
    DX_SR::GmmModelSet model;
    if (make_model(model, triphones, error, true) != 0) return -1;
    if (model.write_binary(base + "ev.jmbi") != 0) return (error = "cannot write the model", -1);

    std::string word_list, corpus;
    for (const auto& w : vocabulary) word_list += w + "\n";
    if (!write_text(base + "adapt_words.txt", word_list)) return (error = "cannot write the lists", -1);
    // Big language model: the transcripts, and each vocabulary word once on its own so
    // that every word has a unigram.
    for (const auto& u : eval_utterances()) corpus += join(u.words) + "\n";
    // The list has one word per line, the same form as a one-word transcript, so it serves as
    // corpus text unchanged.
    corpus += word_list;
    enkit::RecogniserSet set;
    // This prefix must agree with the one in evaluator_configuration and in the sr.conf text
    // below, or the configurations would name files that aren't written.
    set.prefix = "ev";
    // A pointer to the local model, which has to stay alive until write_recogniser_set returns.
    set.model = &model;
    set.lexicon = lex;
    set.main_lexicon = lex;
    set.main_words = vocabulary;
    set.lm_corpus = corpus;
    // Every triphone here stands on its centre phone's states: word-edge contexts would
    // only multiply the loop's arcs.
    set.cross_word = false;
    set.tied = {"sil", "sp"};
    set.tied.insert(set.tied.end(), triphones.begin(), triphones.end());
    if (enkit::write_recogniser_set(base, set, error) != 0) return -1;

    // Resource package.
    std::string stress_consonants, stress_all;
    if (!enkit::read_text(sources.stress_dir + "/stress_dict.txt", stress_all) ||
        !enkit::read_text(sources.stress_dir + "/stress_consonants.txt", stress_consonants))
        return (error = "cannot read the stress resources in " + sources.stress_dir, -1);
    // The lexicon goes in under two names with the same text. The stress dictionary is cut to the
    // vocabulary, while the consonant list goes in whole.
    const std::map<std::string, std::string> resources = {
        {"base_words", enkit::word_prons(lex)},
        {"punctuation", ",\n.\n?\n!\n;\n:\n\"\n"},
        {"fluency", enkit::fluency_model(model)},
        {"en_word_prons", enkit::word_prons(lex)},
        {"stress_words", enkit::stress_lines(stress_all, vocabulary)},
        {"stress_consonants", stress_consonants},
        {"phone_letters", phone_letters()},
    };
    if (enkit::write_resource_package(base, "an4_eval", "evaluator resources over the an4 model", resources,
                                      error) != 0)
        return -1;

    std::string utterances;
    for (const auto& u : eval_utterances()) utterances += u.name + "|" + u.audio + "|" + join(u.words) + "\n";
    // Written last: an earlier failure returns before either configuration is touched, so no new
    // one points at an incomplete set.
    if (!write_text(base + "utterances.txt", utterances) || !write_text(base + "sr.conf", enkit::sr_configuration(kSet, "ev", extractor_body(), "ev.jmbi")) ||
        !write_text(base + "eval.cfg", evaluator_configuration(dir, sources)))
        return (error = "cannot write the configuration", -1);
    return 0;
}

}  // namespace an4kit

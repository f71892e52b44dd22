#pragma once

// Pieces every evaluator kit is made of: lexicon lines from a CMU-format dictionary,
// triphone names, the alphabet and lexicon tree, the main network (a loop over a
// vocabulary) and its grammars, the fluency model, "sr.conf", "eval.cfg" and the
// resource package.
//
// Lexicon lines are "word_k word phones..." (k counts the kept variants of a word from 0).

#include <functional>
#include <map>
#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "recognizer/acoustic/gmm_model_set.h"
#include "recognizer/decoding/alphabet.h"
#include "recognizer/decoding/lexicon_tree.h"
#include "recognizer/decoding/wfst_network.h"

namespace enkit {

std::vector<std::string> split(const std::string& text);
std::string join(const std::vector<std::string>& words, const std::string& sep = " ");
std::string lower(std::string s);
/// Whole file into `text`; false when it cannot be read.
bool read_text(const std::string& path, std::string& text);
/// Opens `path` for writing (replacing it), lets `body` write, then closes it: true when
/// `body` did and the file is whole once closed (a full disk shows only at the end).
bool write_file(const std::string& path, const std::function<bool(std::ostream&)>& body);
/// Writes `text` to `path`, replacing it; false when that fails.
bool write_text(const std::string& path, const std::string& text);
/// Writes `net` in its binary form to `path`, replacing it; false when that fails.
bool write_network(const Juicer::WFSTNetwork& net, const std::string& path);

/// A CMU-format dictionary read into memory: per word (variants "word(2)" folded into
/// "word") its pronunciations in file order, phones lower case without stress digits,
/// each pronunciation once. Words `keep` rejects are left out; `phone_map` renames
/// phones (lower case, after the digits are dropped) before the duplicates are removed.
struct CmuDictionary {
    std::vector<std::string> words;  ///< in first-seen order
    std::map<std::string, std::vector<std::vector<std::string>>> prons;
};
int read_cmu_dictionary(const std::string& path, const std::function<bool(const std::string&)>& keep,
                        const std::map<std::string, std::string>& phone_map, CmuDictionary& out,
                        std::string& error);

/// Lexicon lines of `words` from `dict`, in the order of `words`. 0, or -1 naming the
/// first word without a pronunciation.
int lexicon_lines(const CmuDictionary& dict, const std::vector<std::string>& words,
                  std::vector<std::string>& lines, std::string& error);

/// Every triphone "l-c+r" that a network over the pronunciations of lexicon lines can
/// use: the phones inside each pronunciation, and at its ends the last phone of any
/// pronunciation or "sil" on the left, the first phone of any pronunciation or "sil" on
/// the right. Sorted.
std::vector<std::string> triphone_names(const std::vector<std::string>& lines);

/// Every triphone "l-c+r" with `c` one of `phones` and `l`, `r` one of `phones` or "sil":
/// what pronunciations made up on the fly (not in any lexicon) can need. Sorted.
std::vector<std::string> all_triphone_names(const std::set<std::string>& phones);

/// The (triphone, centre phone) aliases for the triphones `models` has no HMM of, in the
/// order of `triphones`: a missing context falls back to its centre phone's model.
std::vector<std::pair<std::string, std::string>> centre_phone_aliases(const std::vector<std::string>& triphones,
                                                                      const std::set<std::string>& models);

/// Adds to a model set one HMM per (name, target) on the target HMM's states and
/// transitions, then finishes the set again. 0, or -1 naming the missing target.
int add_hmm_aliases(DX_SR::GmmModelSet& set, const std::vector<std::pair<std::string, std::string>>& aliases,
                    std::string& error);

/// Compiles the arc list `arcs`, determinises it and prints it as network text into
/// `text`. `what` opens the error messages ("" or, say, "loop "). With `weighted` the
/// arcs keep the costs determinisation left them (a state that keeps a final weight is
/// an error); without, the text has no costs. 0, or -1.
int compile_network_text(const std::string& arcs, const std::string& what, std::string& text, std::string& error,
                         bool weighted = false);

/// Full paths an alphabet and its lexicon tree are built from and written to.
struct AlphabetFiles {
    std::string hmm, mono, words, grammar, lexicon, tiedlist;  ///< list files read
    std::string alphabet, lextree;                             ///< files written
};

/// Builds the alphabet (HMM names from the list) and its lexicon tree from `files` into
/// `alphabet` and `tree` and writes both. 0, or -1 with the reason in `error`.
int write_alphabet_and_tree(const AlphabetFiles& files, const std::string& what, DX_SR::Alphabet& alphabet,
                            DX_SR::LexiconTree& tree, std::string& error);

/// Network text of a loop over every pronunciation of `lexicon`: start arc, "<s>", then
/// any number of words and silences, then "</s>"; a word's label comes before its last
/// phone. With `cross_word`, a word-edge phone takes the neighbouring word's edge phone
/// as its outer context (silence at the ends and next to silence); without, always
/// silence (for models whose triphones all share their centre phone's states).
/// With `same_model` (same_model_labels of the kit's model), every phone arc carries the
/// lowest label whose HMM scores as its own does, so that the network's determinisation
/// merges contexts the model does not tell apart (a word-end phone before every possible
/// next phone is then one arc per distinct HMM, not one per next phone).
/// With `word_costs` (word label -> cost -ln p, before the network set's language-model
/// scale; labels it lacks cost 0), each word's first arc carries its cost and the text
/// keeps the weights determinisation leaves: the arcs words share carry the cost of their
/// summed probability and the rest follows where they part, so the search weighs a word
/// before it knows which one it is (look-ahead).
int loop_network_text(const DX_SR::Alphabet& alphabet, const DX_SR::LexiconTree& tree,
                      const std::vector<std::string>& lexicon, std::string& text, std::string& error,
                      bool cross_word = true, const std::vector<int>* same_model = nullptr,
                      const std::map<int, float>* word_costs = nullptr);

/// Per HMM label (the model's HMM i has label i + 1), the lowest label whose HMM has the
/// same centre phone, the same state count, the same tied state at every state and the
/// same transition probabilities; entry 0 is -1. -1 with the reason in `error` for an HMM whose transition
/// matrix index is out of range.
int same_model_labels(const DX_SR::GmmModelSet& model, std::vector<int>& labels, std::string& error);

/// Binary grammar whose scores the main network carries: every word of `words` from one
/// state between "<s>" and "</s>", at cost 0, or with `log_probs` (word -> ln p; words it
/// lacks at 0) at its probability, on the kit's language-model scale and penalty.
int flat_grammar(const std::string& alphabet_path, const std::vector<std::string>& words, std::string& body,
                 std::string& error, const std::map<std::string, double>* log_probs = nullptr);

/// Natural-log unigram probabilities of an ARPA text's "\\1-grams:" section, "<s>" left out.
std::map<std::string, double> arpa_unigrams(const std::string& arpa);

/// The language-model scale and insertion penalty of the kit's networks and grammars.
constexpr float kLmScale = 9.0f;
constexpr float kInsPenalty = -5.0f;

/// Per phone HMM (not sil, sp or a triphone) "phone mean spread" in seconds: each
/// emitting state stays a geometric number of 10 ms frames (mean 1 / (1 - a), variance
/// a / (1 - a)^2 for a self-loop probability a); means and variances add over states.
std::string fluency_model(const DX_SR::GmmModelSet& model);

/// "word phones..." per lexicon line.
std::string word_prons(const std::vector<std::string>& lexicon);

/// ARPA text (log10 values, orders 1 to 3) of a back-off trigram model over the
/// sentences of `corpus` (one a line, words separated by blanks; "<s>" and "</s>" are
/// added), by interpolated absolute discounting written in back-off form: a listed
/// n-gram carries its interpolated probability, a history the weight that leaves the
/// rest of its mass to the shorter history, so an unseen word sequence costs its
/// shorter history's probability and not the engine's own counter's fixed -99. The
/// discount of an order is n1 / (n1 + 2 n2) of its count-of-counts (kept in 0.1 .. 0.9).
/// Unigrams are the relative frequencies, "<s>" at -99. Empty when the corpus holds no
/// word.
std::string backoff_arpa(const std::string& corpus);

/// What write_recogniser_set writes, with the file stem `prefix`:
///   <prefix>.hmm .mono .words .lexicon .tiedlist .grammar   list files
///   <prefix>.alphabet <prefix>.lextree   alphabet (text) and lexicon tree over `lexicon`
///   <prefix>_main.wfst   loop over the pronunciations of `main_lexicon`
///   <prefix>_gram.bin    trigram grammar of `lm_corpus` (one sentence a line): the
///                        engine's own counter (no back-off), or backoff_arpa when
///                        `backoff_lm` is set
///   <prefix>_rgram.bin   flat grammar over `main_words` (with `unigram_lookahead`
///                        at their unigram probabilities)
/// Monophones are the model's HMMs other than "sp" without "-" in their names.
struct RecogniserSet {
    std::string prefix;
    const DX_SR::GmmModelSet* model = nullptr;
    std::vector<std::string> lexicon;
    std::vector<std::string> main_lexicon;
    std::vector<std::string> main_words;
    std::string lm_corpus;
    bool backoff_lm = false;
    bool cross_word = true;         ///< word-edge contexts of the main loop (loop_network_text)
    bool merge_same_models = false; ///< the main loop's phone arcs carry same_model_labels
    /// The loop and the reverse grammar carry the main words' unigram probabilities of
    /// the big grammar (loop_network_text's word_costs): the search weighs words early.
    bool unigram_lookahead = false;
    std::vector<std::string> tied;  ///< tied list lines
};
int write_recogniser_set(const std::string& base, const RecogniserSet& set, std::string& error);

/// "sr.conf": extractor section `extractor` (body lines), model, network set and
/// decoder sections named `set` over the files of write_recogniser_set; the network
/// set's main beam is `main_beam`, its other beams 400.
std::string sr_configuration(const std::string& set, const std::string& prefix, const std::string& extractor,
                             const std::string& model_file, float main_beam = 400.0f);

/// Settings of an evaluator configuration (category "en").
struct EvalSettings {
    std::string dir;               ///< kit folder, absolute
    std::string set;               ///< recogniser set name of sr.conf
    /// Network and decoder set of the monophone channel (the word debug mode's); empty:
    /// `set`. Its extractor and model are those of `set`.
    std::string mono_set;
    std::string prefix;            ///< file stem of write_recogniser_set
    std::string adapt_words;       ///< word list file name in `dir`
    size_t max_words = 0;          ///< sentence.max_words_num
    std::string rescore_beam;      ///< decoder.rescore.beam, left out when empty
    std::string insert_threshold;  ///< word.insert_threshold, left out when empty
    /// Further "key = value" settings of the category, in this order.
    std::vector<std::pair<std::string, std::string>> more;
    std::string aligner_set;       ///< the stress module's aligner HMM set, absolute
    std::string aligner_feature;   ///< the feature library category it was trained on
    std::string comment;           ///< lines (with "# ") put before the settings
};
std::string evaluator_configuration(const EvalSettings& s);

/// Writes each resource into `base`/res/<rid>, lists them in `base`/res.list and packs
/// them into `base`/res.pack. An empty resource is an error.
int write_resource_package(const std::string& base, const std::string& name, const std::string& description,
                           const std::map<std::string, std::string>& resources, std::string& error);

/// The stress dictionary lines of `stress_all` whose first field is in `words`.
std::string stress_lines(const std::string& stress_all, const std::vector<std::string>& words);

}  // namespace enkit

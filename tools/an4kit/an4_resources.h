#pragma once

// Recogniser resources for the converted an4 model (34 context-independent phones of
// the CMU Sphinx test data): model, feature projection and normalisation files,
// alphabet, lexicon tree, reference networks and the engine configuration.
//
// Files written by write_resources into a folder:
//   an4.jmbi        model: the converted set, "SIL" named "sil", plus "sp", a one-state
//                   tee model on the middle state of "sil"
//   an4.hlda        projection 123 -> 39 (see an4_features.h); an4.cms normalisation
//                   data for the online variant (the configuration uses offline)
//   an4.hmm an4.mono an4.words an4.lexicon an4.tiedlist an4.grammar  list files
//   an4.alphabet    text form; HMM label = model HMM index + 1
//   an4.lextree     lexicon tree, binary; every triphone maps to its centre phone's HMM
//   ref_<name>.txt  reference network text per recording (the pronunciation network
//                   builder's form), ref_<name>.wfst the same network in binary form
//   sub_<name>.txt  the network of the transcript with one word replaced
//   an4_main.wfst   main network of the configuration (the first recording's network)
//   utterances.txt  "<audio path>|<transcript>|<substituted transcript>" per recording
//   an4_cd.jmbi     the same model with one HMM "l-c+r" per triphone the vocabulary's
//                   networks use (see triphone_names), each on its centre phone's
//                   states; appended after "sp", so labels 1-35 are those of an4.jmbi
//   an4_cd.hmm an4_cd.tiedlist an4_cd.alphabet an4_cd.lextree an4_cd_main.wfst
//                   its lists, alphabet (monophones and words as in an4.alphabet),
//                   lexicon tree (every triphone its own model) and main network. Its
//                   lattices name phones "l-c+r", as the evaluator's lattice walk
//                   expects; the pronunciation network builder accepts both sets
//   sr.conf         feature, model, network set and decoder sections named "an4"; model,
//                   network set and decoder sections named "an4_cd" (feature "an4")

#include <string>
#include <vector>

#include "recognizer/acoustic/gmm_model_set.h"
#include "recognizer/decoding/alphabet.h"
#include "recognizer/decoding/lexicon_tree.h"
#include "kit_common.h"

namespace an4kit {

// Shared with the other kits.
using enkit::AlphabetFiles;
using enkit::compile_network_text;
using enkit::triphone_names;
using enkit::write_alphabet_and_tree;
using enkit::write_network;
using enkit::write_text;

struct Utterance {
    std::string name;                      ///< short name, used in file names
    std::string audio;                     ///< path of the recording
    std::vector<std::string> words;        ///< transcript
    std::vector<std::string> substituted;  ///< transcript with one word replaced
};

/// Recordings of pocketsphinx-testdata whose transcripts are known and use only words
/// the model's phones can pronounce: goforward.raw and the five card recordings.
std::vector<Utterance> utterances();

/// Every word the resources cover: the transcripts' words and the substitutes.
std::vector<std::string> vocabulary();

/// The converted model with "sil" and "sp" as described above. Returns 0 or -1.
int make_model(DX_SR::GmmModelSet& out, std::string& error);

/// Pronunciations of `words` from the CMU dictionary of pocketsphinx-en-us that use only
/// the model's phones, as lexicon lines "word_k word phones..." (k counts the kept
/// variants from 0). Returns 0, or -1 when a word has none.
int lexicon_lines(const std::vector<std::string>& words, const std::vector<std::string>& phones,
                  std::vector<std::string>& lines, std::string& error);

/// The converted model with the triphone models `triphones` ("l-c+r") appended. With
/// `lower_case`, every phone name (and so `triphones`) is in lower case, as the
/// evaluator's resources write phones.
int make_model(DX_SR::GmmModelSet& out, const std::vector<std::string>& triphones, std::string& error,
               bool lower_case = false);

/// Network text for candidate word lists, as the pronunciation network builder makes
/// it: start arc "LVCSR_0", optional "sil" at both ends, each pronunciation variant as
/// a chain of HMM labels with the word label before its last phone, between words
/// any number of "sp" or a "sil" path; compiled, determinised and printed.
/// Returns 0, or -1 with the reason in `error` (unknown word, build failure).
int reference_network_text(const DX_SR::Alphabet& alphabet, const DX_SR::LexiconTree& tree,
                           const std::vector<std::vector<std::string>>& candidates, std::string& text,
                           std::string& error);

/// Writes every file listed above into `dir` (created when missing). Returns 0, or -1
/// with the reason in `error`.
int write_resources(const std::string& dir, std::string& error);

/// The engine configuration text, file names relative to the resource folder.
std::string configuration_text();

/// The extractor section for the an4 model named `name`, with its projection files
/// "an4.cms" and "an4.hlda" relative to the resource folder.
std::string extractor_section(const std::string& name);

}  // namespace an4kit

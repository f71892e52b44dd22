#pragma once

// Evaluator resources over the converted an4 model: a recogniser set-up whose
// vocabulary covers the card and LibriVox recordings of pocketsphinx-testdata, and the
// evaluator configuration and resource package that open English handles on it.
//
// Files written by write_eval_resources into a folder:
//   an4.hlda an4.cms   the feature projection, copied from the an4 kit's folder
//   ev.jmbi            the an4 model with one HMM "l-c+r" per triphone the lexicon can
//                      use (each on its centre phone's states), after "sil" and "sp"
//   ev.hmm ev.mono ev.words ev.lexicon ev.tiedlist ev.grammar   list files
//   ev.alphabet        text form (the word-to-pronunciation service and the grammar
//                      builder read it); ev.lextree the lexicon tree, binary
//   ev_main.wfst       main network: a loop over every pronunciation of the vocabulary,
//                      "<s>" after the start arc and "</s>" before the end; each word
//                      carries its first label "word_0" so that the language model
//                      knows every variant (the phones tell the variants apart)
//   ev_gram.bin        big language model: the trigram grammar of the transcripts
//                      and of every vocabulary word alone, over ev.alphabet
//   ev_rgram.bin       the grammar the main network's scores stand for: every word
//                      scores 0, so the big language model's score is put in whole
//   adapt_words.txt    one vocabulary word per line (the adaptation grammar builder's
//                      word list)
//   sr.conf            extractor, model, network set and decoder sections "an4_eval"
//   res.list res.pack  resource package: base words and English word pronunciations
//                      (the lexicon), punctuation, fluency model (per phone the mean and
//                      spread of the duration its HMM's self-loops give), the stress
//                      dictionary cut to the vocabulary and the consonant list, phone
//                      letters of the card words; no expanded dictionary
//   eval.cfg           evaluator configuration, category "en": every channel on the set
//                      "an4_eval", a word limit two above the longest transcript, the
//                      reference-network beam of the set (400) and an insertion threshold
//                      of 0.1 (this model's word accuracies run 0.2 to 0.5); the stress
//                      module's aligner on the an4 aligner set
//   utterances.txt     "<name>|<audio path>|<transcript>" per recording
//
// Pronunciations come from the CMU dictionary of pocketsphinx-en-us with the six phones
// the an4 model lacks mapped to near ones (missing_phone_map); variants that become
// equal are kept once.

#include <map>
#include <string>
#include <vector>

namespace an4kit {

struct EvalUtterance {
    std::string name;                ///< short name
    std::string audio;               ///< path of the recording (16 kHz mono WAV)
    std::vector<std::string> words;  ///< transcript
};

/// The card recordings and the LibriVox recordings of pocketsphinx-testdata.
std::vector<EvalUtterance> eval_utterances();

/// Words nobody says in the recordings, in the vocabulary so that tests can add them.
std::vector<std::string> eval_unspoken_words();

/// Transcript words and unspoken words, sorted, each once.
std::vector<std::string> eval_vocabulary();

/// CMU phone -> an4 phone for the phones the model lacks: DH TH, NG N, OY AO, SH S,
/// UH UW, ZH Z.
const std::map<std::string, std::string>& missing_phone_map();

/// Lexicon lines "word_k word phones..." of `words` from the CMU dictionary with the
/// phones mapped; 0, or -1 when a word has no pronunciation.
int eval_lexicon_lines(const std::vector<std::string>& words, std::vector<std::string>& lines,
                       std::string& error);

/// Paths the resources are made from.
struct EvalSources {
    std::string an4_dir;      ///< folder of make_an4_resources (an4.hlda, an4.cms)
    std::string aligner_set;  ///< the aligner's an4 HMM set (sphinx2hseg output)
    std::string stress_dir;   ///< folder of make_stress_dict (stress_dict.txt, stress_consonants.txt)
};

/// The evaluator configuration text for resources in `dir` (absolute paths).
std::string evaluator_configuration(const std::string& dir, const EvalSources& sources);

/// Writes every file listed above into `dir` (created when missing). 0, or -1 with
/// the reason in `error`.
int write_eval_resources(const std::string& dir, const EvalSources& sources, std::string& error);

}  // namespace an4kit

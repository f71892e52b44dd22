#pragma once

// The default English evaluator kit, assembled from a trained model directory:
//   en.jmbi          the model, plus one HMM per triphone the lexicon, cross-word
//                    contexts, phone-words and the text front end can use (every l-p+r
//                    over the phones and silence) that the model lacks (on its centre
//                    phone's model)
//   en.hmm .mono .words .lexicon .tiedlist .grammar   list files
//   en.alphabet en.lextree   alphabet and lexicon tree over the whole CMU dictionary of
//                    pocketsphinx-en-us (words of letters and digits with at most one
//                    inner or trailing apostrophe; phones lower case, digits dropped),
//                    then the spoken word map's compounds (joined_spoken_words), then a
//                    phone-word "_p_" per phone of the model
//   en_main.wfst     main network: a loop over the main vocabulary (main_vocabulary)
//   en_gram.bin en_rgram.bin  trigram grammar of the training corpus's transcripts
//                    (never a held-out sentence) and every main word; the flat grammar
//                    the main network's scores stand for
//   words.txt        every lexicon word (the compounds too) and phone-word, one a line
//                    (the adaptation word list)
//   mono_main.wfst mono_lm.bin mono_gram.bin mono_rgram.bin   the word debug mode's
//                    monophone channel (tests/fixtures/enkit/phone_words.h) over
//                    en.alphabet: phone-word loop, trigram over every pronunciation
//   sr.conf          extractor section from the model's "extractor.conf" (and the files
//                    it names, copied), model, network sets and decoders "en" and "mono"
//                    (the model shared)
//   res.pack         base words, English word pronunciations, punctuation, fluency
//                    model from the model's transitions, stress dictionary and
//                    consonant list, phone letters, the spoken word map (the compounds
//                    in the word lists, with stress and phone letters of their own)
//   en_align.hmm     the aligner set, and eval.cfg (category "en") naming it
//   g2p/             the text front end's data (g2p_files), named by eval.cfg's
//                    "dyn_net.g2p_model_path", when the sources give its folder
//   heldout/utterances.txt   "<name>|<audio path>|<transcript>" per held-out recording
//   kit.txt          what went in: sizes, counts, the main vocabulary's sources, the
//                    phone-word channel

#include <string>
#include <vector>

#include "kit_common.h"

namespace enkit {

struct KitSources {
    std::string model_dir;   ///< trained model directory
    std::string stress_dir;  ///< make_stress_dict output (stress_dict.txt, stress_consonants.txt)
    std::string dictionary = "/usr/share/pocketsphinx/model/en-us/cmudict-en-us.dict";
    std::string test_data = "/usr/share/pocketsphinx/test/data";
    /// Festival's word-given-tag lexicon of the Wall Street Journal (festlex-poslex).
    std::string word_tags = "/usr/share/festival/dicts/wsj.wp39.poslexR";
    /// Most frequent words of word_tags in the main loop. Fewer leave more reference words
    /// unrecognisable (split into loop words, tagged as insertions); more let learners'
    /// accented readings drift to neighbouring words (false deletions rise).
    size_t main_words = 5000;
    /// The main loop's contexts of one model share their arcs (RecogniserSet), with the
    /// insertion threshold moved to match. Off by default: at the kit's 20,000 hypotheses
    /// it saves no time, and the lower limits where it does moved held-out checks.
    bool merge_same_models = false;
    /// The main loop and its reverse grammar carry the main words' unigram probabilities
    /// (RecogniserSet::unigram_lookahead). Off by default: at beam 400 it saves no time,
    /// and at the narrower beams where it does the first pass tags more words on the
    /// development and held-out recordings.
    bool unigram_lookahead = false;
    /// The free recognition's main beam ("mainBeam" of the kit's network set).
    float main_beam = 400.0f;
    /// Where the kit will be used from, when it is built elsewhere and moved there
    /// (eval.cfg names its files by absolute paths); empty: the output folder.
    std::string final_dir;
    /// The training corpus's "utts.txt" ("<id>|<wav>|<words>|<source>"), whose
    /// transcripts the free recognition's language model learns from; empty: the main
    /// words alone.
    std::string lm_utterances;
    /// The text front end's data folder (the build's g2p_data), copied into the kit's
    /// g2p/ so that words no lexicon holds get phones; empty: no front end.
    std::string g2p_dir;
};

/// The files of the text front end's data folder.
inline constexpr const char* g2p_files[] = {"Conv1.dat", "Conv2.dat", "word_data.dat", "EnText.dat",
                                            "polyphoneRules.txt"};

struct HeldOut {
    std::string name, audio;
    std::vector<std::string> words;
};

/// The LibriVox and card recordings of the test data with their transcripts
/// (lower case). 0, or -1 naming the missing file.
int held_out_utterances(const std::string& test_data, std::vector<HeldOut>& out, std::string& error);

/// The language model's sentences: the distinct transcripts of the "utts.txt" lines of
/// `utterances` whose words are all in `lexicon_sorted`, one a line in first-seen order,
/// leaving out every sentence that holds a held-out transcript.
std::string lm_sentences(const std::string& utterances, const std::vector<HeldOut>& held,
                         const std::vector<std::string>& lexicon_sorted);

/// True for a word the reference text processing keeps whole: letters and digits, at
/// most one apostrophe, not at the start.
bool lexicon_word(const std::string& word);

/// The `n` words of the tag lexicon with the highest probability under any tag that
/// `keep` accepts, most probable first (ties in text order).
int frequent_words(const std::string& word_tags, size_t n, const std::vector<std::string>& keep_sorted,
                   std::vector<std::string>& out, std::string& error);

/// The values of extractor settings, one a line as "key value" or "key = value" (the
/// recogniser's configuration splits at the first blank, tab or '='); '#' starts a
/// comment. The kit copies the values that name files of the model folder.
std::vector<std::string> extractor_values(const std::string& conf);

/// The reference text processing's word map ("<written> <spoken>" a line) for what the
/// text front end misreads or cannot read: ordinals 1st to 99th, 100th and 1000th (it
/// reads 2nd as "two" and the letters n, d; 100th as "one hundred"), decades 10s to 90s
/// and 1100s to 2090s, also written 90's and 1990's, and the at sign (it cannot read
/// 1990s, 90's or @ at all). A spoken form of one word is a lexicon word (second,
/// twentieth, nineties, at); a compound joins lexicon words with hyphens (twenty-second,
/// nineteen-nineties), which the kit makes a lexicon word of its own (joined_spoken_words).
std::string spoken_word_map();

/// A word whose pronunciations join its hyphen-separated parts' dictionary ones.
struct JoinedWord {
    std::string word;
    std::vector<std::string> parts;
    /// Per pronunciation, each part's phones: every combination of the parts'
    /// pronunciations in dictionary order, the first part's varying slowest, each joined
    /// pronunciation once.
    std::vector<std::vector<std::vector<std::string>>> prons;
};

/// The spoken forms of `map` ("<written> <spoken>" lines) that `lexicon_sorted` lacks, each
/// once in byte order, with their pronunciations joined from `dict`. 0, or -1 naming the
/// form and its part that `dict` has no pronunciation of (a one-part form is its own part).
int joined_spoken_words(const std::string& map, const std::vector<std::string>& lexicon_sorted,
                        const CmuDictionary& dict, std::vector<JoinedWord>& out,
                        std::string& error);

/// The stress dictionary text `stress` ("word phones-... marked-phones-..." lines, ";;"
/// comments) with the lines of each hyphenated word of `words` replaced by the joins of
/// its parts' lines, appended at the end: phones and marked phones each joined by "-",
/// every combination of the parts' lines in their order, the first part's varying
/// slowest, each line once. 0, or -1 naming the word and its part without a line.
int join_stress_lines(const std::string& stress, const std::vector<std::string>& words,
                      std::string& out, std::string& error);

/// Writes the kit into `dir` (created). 0, or -1 with the reason in `error`.
int write_en_kit(const std::string& dir, const KitSources& sources, std::string& error);

}  // namespace enkit

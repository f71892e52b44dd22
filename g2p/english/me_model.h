#pragma once

// Maximum-entropy scoring shared by the part-of-speech tagger and the phrase-break model.
//
// Model section (little-endian): u32 bucket start [..] at 0 (relative to the section),
// u8 first bucket of each template [templates + 1] at 1939, i8 shortest feature length of
// each template [templates] at 1976, buckets from 2012. Bucket first[t] + k holds the
// features of template t that are minLength[t] + k bytes long, as the bytes of the string
// followed by an f32 weight, sorted by the string's bytes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "g2p/utterance.h"

constexpr int kTagCount = 39;
constexpr int kTaggerTemplates = 8;
constexpr int kPhraserTemplates = 36;
constexpr int kTransitionCounts = 1639;
extern const char* const map_poslist[kTagCount];

struct MeModel {
    std::vector<uint8_t> section;       // the whole section
    std::vector<uint32_t> bucket_start; // first[templates] + 1 checked bucket bounds
    uint8_t first[kPhraserTemplates + 1] = {};
    int8_t min_len[kPhraserTemplates] = {};
    uint32_t templates = 0;
};

struct MePosTaggerModel {
    MeModel model;
    std::vector<uint32_t> transitions;  // N[39] then B[j][i] at 39 + 40 j + i, column 39 = start
};

/// Scoring context of one item: per class the feature strings in template order.
struct MeItem {
    std::vector<std::vector<std::string>> features;  // [class][template]
    std::vector<double> prob;                        // per class
    int best = 0;
};

/// Loads and checks a model section (inside the file, template buckets in order, bucket
/// bounds inside the section and holding whole entries). False on any fault.
bool ME_load(const uint8_t* file, size_t file_size, uint32_t offset, uint32_t size, uint32_t templates,
             MeModel& model);
/// A model with no features (every template's bucket range empty).
void ME_init(MeModel& model, uint32_t templates);
void ME_free(MeModel& model);

bool MePosTagInitial(const uint8_t* file, size_t file_size, const uint32_t* header, MePosTaggerModel& tagger);
void MePosTagFree(MePosTaggerModel& tagger);
bool MePhraseInitial(const uint8_t* file, size_t file_size, const uint32_t* header, MeModel& phraser);
void MePhraseFree(MeModel& phraser);

/// Adds twice the weight of template `t`'s feature of every item and class to `scores`
/// ([item][class]).
void EnMELookup(const MeModel& model, size_t t, const std::vector<MeItem>& items,
                std::vector<std::vector<double>>& scores);
/// Scores every class of every item, p(c) = exp(score c) / sum; best = first largest.
int ME_computeProb(const MeModel& model, std::vector<MeItem>& items);
/// Index of a tag name, -1 when absent.
int lookup_pos2(const char* name);

struct EnTextHandle;
struct EnTextLib;

/// Left-to-right tagging then the Viterbi pass. Returns 1 (0 without utterance or model).
int MePosTagger(EnTextHandle* handle, TUTTERANCE* utt);
int MePosTag(EnTextHandle* handle, const MePosTaggerModel& tagger, TUTTERANCE* utt);
/// Viterbi over the stored tag probabilities and bigram counts, in the log domain (the
/// first maximum wins, as in the plain product); writes the final tags. Returns 1.
int MePosGlobalResearch(EnTextHandle* handle, TUTTERANCE* utt, const MePosTaggerModel& tagger);
/// The best tag sequence for emissions e[t][j] under `transitions` (as used by
/// MePosGlobalResearch).
std::vector<int> me_viterbi(const std::vector<std::vector<double>>& emissions,
                            const std::vector<uint32_t>& transitions);
/// Phrase breaks: break level 2 on the last phone of each word the phraser marks and on
/// the sentence's last phone, then phrases and phrase groups. 1, 0 without utterance.
int MePhrase(const EnTextLib* lib, TUTTERANCE* utt);
void generate_phrase(TUTTERANCE* utt);
/// The 8 tagger feature strings of `word` for class `c` (previous tags by name).
std::vector<std::string> me_tagger_features(const std::vector<std::string>& words,
                                            const std::vector<std::string>& tags, size_t word, int c);
/// The 36 phraser feature strings of `word` for class `c`.
std::vector<std::string> me_phraser_features(const std::vector<std::string>& words,
                                             const std::vector<std::string>& tags,
                                             const std::vector<int>& syllables, size_t word, int c);

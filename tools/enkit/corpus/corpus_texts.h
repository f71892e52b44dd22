#pragma once

// Training sentences: English text cut into sentences of dictionary words, and word sequences
// drawn from the dictionary for phone contexts that running text rarely has.
#include <cstdint>
#include <string>
#include <vector>

#include "pronouncing_dictionary.h"

namespace enkit {

using Sentence = std::vector<std::string>;

constexpr std::size_t kMinSentenceWords = 4;
constexpr std::size_t kMaxSentenceWords = 20;

/// Cuts `text` into sentences at . ! ? ; : and at lines holding only '%' or nothing (fortune files),
/// lower-cases words (runs of letters and apostrophes, edge apostrophes dropped) and keeps sentences
/// of 4-20 words all known to `dictionary`. Pieces with digits are dropped (they are read as
/// numbers); longer pieces are cut into equal parts of at most 20 words.
std::vector<Sentence> sentences_from_text(const std::string& text, const PronouncingDictionary& dictionary);

/// The transcripts of a Sphinx transcription file ("<s> words </s> (id)" per line), lower case.
std::vector<Sentence> read_transcription(const std::string& text);

/// True when `sentence` holds any of `heldout` as a run of consecutive words.
bool contains_any(const Sentence& sentence, const std::vector<Sentence>& heldout);

/// `count` sequences of 4-12 words drawn uniformly from the dictionary's plain words made of letters
/// and apostrophes, by a generator seeded with `seed`.
std::vector<Sentence> dictionary_sentences(const PronouncingDictionary& dictionary, std::size_t count,
                                           std::uint64_t seed);

/// Words joined by single spaces.
std::string join_words(const Sentence& words);

}  // namespace enkit

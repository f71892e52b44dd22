#pragma once

// English text sections: a line cut into a queue of sections (letter runs, digit runs,
// single other characters) and the walk that writes its spoken form.
#include <string>

#include "g2p/english/trans_number.h"

struct EnTextHandle;
struct EnLexicon;

/// The first section of a new queue for `text`, null for an empty text. Letter and digit
/// runs become sections of at most 24 characters, longer runs several in text order.
/// The caller frees the queue with FreeSectionQueue.
TSection* TextToQueue(int unused, const char* text);
/// Appends a section holding `text` (at most 27 bytes kept); returns the first section.
TSection* AddSection(const char* text, TSection* first);
void FreeSectionQueue(TSection* first);
/// The spoken form of the queue appended to `out`: words each followed by a blank.
std::string& SectionProcess(const EnTextHandle* handle, const TSection* first, std::string& out);
/// 0 unless the section is capital letters only; else 1 with the lower-case word (when
/// the lexicon holds it) or the letters each followed by a blank appended to `out`.
int ProcessUpperCase(const EnLexicon* lex, const TSection* s, std::string& out);
/// Rewrites the section after a quote ("s" is, "ll" will, "re" are, "t" not).
const TSection* ProcessSingleQuote(const TSection* s, std::string& out);
const TSection* ProcessBracket(const TSection* s, std::string& out);
const TSection* ProcessPlus(const TSection* s, std::string& out);
/// The expansion of an abbreviation key, else a copy of the word.
std::string& RuleSearch(const char* word, std::string& out);

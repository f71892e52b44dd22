#pragma once

// Phone-to-letter lines ("word p#h#o#n#e#s l#e#t#t#e#r#s") by aligning each
// pronunciation with its spelling: every phone takes one to four letters, all letters
// are used, and the split with the most likely spellings wins (a small table of how
// English writes each ARPAbet phone; an unlisted spelling costs more the longer it is).
// Some letters spell a run of phones together (x: "k s", u: "y uw", the m of prism:
// "ah m", a letter's or digit's name in abbreviations: b "b iy", 1 "w ah n"); each phone
// of the run carries all of those letters ("box": b#o#x#x).

#include <string>
#include <vector>

namespace enkit {

/// The letters of `word` (lower case a-z, digits and apostrophes) split into one group
/// per phone of `phones` (lower-case ARPAbet without digits), phones spelt together
/// sharing one group; empty when no split exists (more phones than the letters can
/// spell, or far more letters than phones).
std::vector<std::string> align_phone_letters(const std::string& word, const std::vector<std::string>& phones);

/// The line "word p1#p2... l1#l2..." of a pronunciation, or "" when it does not align.
std::string phone_letter_line(const std::string& word, const std::vector<std::string>& phones);

/// The line of a word that joins `parts` with hyphens ("twenty-second") and whose
/// pronunciation joins their `part_phones`: each part aligned with its own phones, a hyphen
/// riding with the last letters before it ("t#w#e#n#t#y-#s#e#c#o#n#d"); "" when a part
/// does not align or the counts differ.
std::string joined_phone_letter_line(const std::vector<std::string>& parts,
                                     const std::vector<std::vector<std::string>>& part_phones);

}  // namespace enkit

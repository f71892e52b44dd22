#pragma once

// Puts logical triphone names back into an extracted word lattice. A decoder working
// on tied (physical) models reports the physical name of every aligned phone; for each
// word arc this finds, from the word's pronunciations, the logical triphone tied to
// that model which fits the phone's neighbours, and renames the phone. Arcs whose
// phones cannot be matched are cut out of the lattice.
//
// Tied list: "logical physical" lines (a single name maps to itself). Dictionary:
// "word ph ph ..." lines. Entries keep file order: the first pronunciation and the
// first logical name that match win.

#include <string>
#include <unordered_map>
#include <vector>

#include "recognizer/frame/i_lattice.h"

namespace DX_SR {

class TriphoneAjust {
 public:
  using Names = std::vector<std::string>;  // logical triphones tied to one model
  using Pron = std::vector<std::string>;   // one pronunciation
  using Prons = std::vector<Pron>;         // every pronunciation of one word

  /// Reads both files; throws std::runtime_error when one cannot be opened
  /// ("error to open tielist", "error to open dict").
  TriphoneAjust(const std::string& tied_list, const std::string& dict);

  int load_dict(const std::string& path);
  int load_tielist(const std::string& path);

  /// 0 and the logical names tied to a physical model, or -1.
  int find_triphone(const std::string& physical, const Names*& range) const;
  /// 0 and the word's pronunciations, or -1 (range unchanged).
  int find_phones(const std::string& word, const Prons*& range) const;

  /// Renames one phone of word at position (advanced on a match). 0 when the phone
  /// needs or got no change, -1 when no pronunciation fits it.
  int adj_triphone(const std::string& word, ILattice::PhoneTrace* phone, int& position,
                   const Prons& prons) const;
  /// Corrects every arc of an extracted lattice (version 2.0); 0, or -1 for any
  /// other version.
  int adjust(ILattice& lattice) const;

 private:
  std::unordered_map<std::string, Names> ties;  // physical model -> logical triphones
  std::unordered_map<std::string, Prons> prons;  // word -> pronunciations
};

/// [left, centre, right] of "left-centre+right" ('-' before '+'), else [name].
void split_tri(const std::string& name, std::vector<std::string>& parts);
/// 1 when a and b have the same length and centre and their contexts are equal or
/// one of them is "*" (for one part, the part itself follows that rule); else 0.
int equal_tri(const std::vector<std::string>& a, const std::vector<std::string>& b);

}  // namespace DX_SR

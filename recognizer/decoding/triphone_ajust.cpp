/*
 * Renames the phones of a lattice from tied physical triphones to logical ones that fit the
 * dictionary, and unlinks arcs where a phone finds no fit. The constructor fills both tables, or
 * throws when either file cannot be opened. adjust then looks up the word at each arc's target and
 * walks the arc's phones through adj_triphone, which builds the wanted triphone from a
 * pronunciation and takes the first tied name that agrees with it. Names and links are changed in
 * place.
 */
#include "recognizer/decoding/triphone_ajust.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "recognizer/frame/sr_constants.h"
#include "recognizer/frame/sr_report.h"
#include "base/regular_file.h"

#define TRIPHONE_REPORT_AT(line, ...) SR_REPORT_AT("src/CorrectTriphone", (line), __VA_ARGS__)

namespace DX_SR {
namespace {

std::vector<std::string> tokens_of(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> tokens;
  std::string token;
  while (in >> token) tokens.push_back(token);
  return tokens;
}

bool context_equal(const std::string& a, const std::string& b) { return a == b || a == "*" || b == "*"; }

// Takes arc out of its source's out-list and its target's in-list.
void cut_arc(ILattice::Arc* arc) {
  if (arc->from != nullptr) {
    // link addresses the pointer to be rewritten, so the list head and a middle arc are handled
    // alike; an arc missing from the list leaves it unchanged.
    ILattice::Arc** link = &arc->from->out_arcs;
    while (*link != nullptr && *link != arc) link = &(*link)->next_out;
    if (*link == arc) *link = arc->next_out;
  }
  if (arc->to != nullptr) {
    ILattice::Arc** link = &arc->to->in_arcs;
    while (*link != nullptr && *link != arc) link = &(*link)->next_in;
    if (*link == arc) *link = arc->next_in;
  }
  // The arc stays in the lattice's array; its null target makes adjust skip it on a later run.
  arc->next_out = nullptr;
  arc->next_in = nullptr;
  arc->from = nullptr;
  arc->to = nullptr;
}

}  // namespace

void split_tri(const std::string& name, std::vector<std::string>& parts) {
  parts.clear();
  const std::size_t dash = name.find('-');
  const std::size_t plus = name.find('+');
  // The first dash must come before the first plus: k-ae+t gives k, ae and t, while ae+t stays
  // whole as one part.
  if (dash == std::string::npos || plus == std::string::npos || plus < dash) {
    parts.push_back(name);
    return;
  }
  parts.push_back(name.substr(0, dash));
  parts.push_back(name.substr(dash + 1, plus - dash - 1));
  parts.push_back(name.substr(plus + 1));
}

// In triphones the star is accepted only for the contexts, so *-ae+t equals k-ae+t but k-*+t does
// not. Names with different numbers of parts never match.
int equal_tri(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  if (a.size() != b.size()) return 0;
  if (a.size() == 1) return context_equal(a[0], b[0]) ? 1 : 0;
  if (a.size() != 3) return 0;
  return a[1] == b[1] && context_equal(a[0], b[0]) && context_equal(a[2], b[2]) ? 1 : 0;
}

TriphoneAjust::TriphoneAjust(const std::string& tied_list, const std::string& dict)
    : ties(10), prons(10) {
  load_dict(dict);
  load_tielist(tied_list);
}

int TriphoneAjust::load_dict(const std::string& path) {
  std::ifstream in = base_tools::ifstream_regular(path);
  if (!in) throw std::runtime_error("error to open dict");
  std::string line;
  while (std::getline(in, line)) {
    std::vector<std::string> tokens = tokens_of(line);
    if (tokens.size() < 2) continue;
    Pron phones(tokens.begin() + 1, tokens.end());
    // A word listed again gains another pronunciation; adj_triphone tries them in file order.
    prons[tokens[0]].push_back(std::move(phones));
  }
  return 0;
}

int TriphoneAjust::load_tielist(const std::string& path) {
  std::ifstream in = base_tools::ifstream_regular(path);
  if (!in) throw std::runtime_error("error to open tielist");
  std::string line;
  while (std::getline(in, line)) {
    const std::vector<std::string> tokens = tokens_of(line);
    if (tokens.empty()) continue;
    // The table is keyed by the physical name: a line "A B" files A under B, and a single name
    // stands for itself.
    if (tokens.size() == 1)
      ties[tokens[0]].push_back(tokens[0]);
    else
      ties[tokens[1]].push_back(tokens[0]);
  }
  return 0;
}

int TriphoneAjust::find_triphone(const std::string& physical, const Names*& range) const {
  const auto it = ties.find(physical);
  if (it == ties.end()) return -1;
  range = &it->second;
  return 0;
}

int TriphoneAjust::find_phones(const std::string& word, const Prons*& range) const {
  const auto it = prons.find(word);
  if (it == prons.end()) return -1;
  range = &it->second;
  return 0;
}

int TriphoneAjust::adj_triphone(const std::string& /*word*/, ILattice::PhoneTrace* phone, int& position,
                                const Prons& candidates) const {
  const std::string name = phone->name;
  if (name == SILENCE_WORD || name == SHORT_PAUSE_WORD) return 0;
  const Names* logical = nullptr;
  if (find_triphone(name, logical) != 0) {
    TRIPHONE_REPORT_AT(146, "triphone not need update:%s", name.c_str());
    return 0;
  }
  std::vector<std::string> wanted, parts;
  for (const Pron& pron : candidates) {
    if (position < 0 || pron.size() <= static_cast<std::size_t>(position)) continue;
    const std::size_t at = static_cast<std::size_t>(position);
    // For the pronunciation k ae t, position 0 wants *-k+ae and position 1 wants k-ae+t; the stars
    // at the ends leave the neighbouring word open.
    if (pron.size() == 1 && pron[0] == SILENCE_WORD)
      wanted = {SILENCE_WORD};
    else
      wanted = {at == 0 ? "*" : pron[at - 1], pron[at], at + 1 == pron.size() ? "*" : pron[at + 1]};
    for (const std::string& candidate : *logical) {
      split_tri(candidate, parts);
      if (equal_tri(parts, wanted) == 0) continue;
      // Only a match moves the position on to the next dictionary phone; silence and short pause
      // returned earlier without using one up.
      ++position;
      if (parts.size() == 3)
        std::snprintf(phone->name, sizeof(phone->name), "%s-%s+%s", parts[0].c_str(), parts[1].c_str(),
                      parts[2].c_str());
      else
        std::snprintf(phone->name, sizeof(phone->name), "%s", wanted[0].c_str());
      return 0;
    }
  }
  return -1;
}

int TriphoneAjust::adjust(ILattice& lattice) const {
  if (lattice.version != 2.0f) {
    TRIPHONE_REPORT_AT(198, "error: lattice version uncorrect");
    return -1;
  }
  for (std::int32_t k = 0; k < lattice.num_arcs; ++k) {
    ILattice::Arc* arc = &lattice.arcs[k];
    if (arc->to == nullptr || arc->to->word[0] == '\0') continue;
    const std::string word = arc->to->word;
    const Prons* candidates = nullptr;
    // Arcs into words the dictionary lacks keep their names and links.
    if (find_phones(word, candidates) != 0) continue;
    int position = 0;
    bool matched = true;
    // The first phone that fits nothing ends the walk; phones renamed before it keep their new
    // names.
    for (ILattice::PhoneTrace* p = arc->phones; p != nullptr && matched; p = p->next)
      matched = adj_triphone(word, p, position, *candidates) == 0;
    if (!matched) cut_arc(arc);
  }
  return 0;
}

}  // namespace DX_SR

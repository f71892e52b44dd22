/*
 * Expands names into chains of triphone arcs that share one start and one end, then determinises
 * the whole network. For each name buildName runs wordSegment, getWordRange and addMainArc in that
 * order, since each step reads what the one before left in segments_ and ranges_. Those two are
 * overwritten per name, while wfst_ gathers the arcs of all names until the next buildName resets
 * it.
 */
#include "recognizer/decoding/name_wfst_build.h"

#include <algorithm>
#include <stdexcept>

#include "recognizer/decoding/alphabet.h"
#include "recognizer/decoding/lexicon_tree.h"
#include "recognizer/frame/sr_constants.h"
#include "recognizer/frame/sr_report.h"

namespace DX_SR {
namespace {

constexpr const char* kSource = "./inc/NameWfstBuild";

const WFSTPairFactory::WFST_pair& first_set(const DecoderConfigFactory::Decoder_config& settings) {
  const WFSTPairFactory::WFST_pair* pair = settings.pair(0);
  if (pair == nullptr || pair->alphabet == nullptr || pair->lexicon_tree == nullptr)
    throw std::runtime_error(" error, building the namelist need a lexicon_tree");
  return *pair;
}

}  // namespace

NameWfstBuild::NameWfstBuild(const DecoderConfigFactory::Decoder_config& settings)
    : NameWfstBuild(first_set(settings).alphabet.get(), first_set(settings).lexicon_tree.get()) {}

NameWfstBuild::NameWfstBuild(const Alphabet* alphabet, const LexiconTree* lexicon)
    : alphabet_(alphabet), lexicon_(lexicon) {
  if (alphabet_ == nullptr || lexicon_ == nullptr)
    throw std::runtime_error(" error, building the namelist need a lexicon_tree");
  wfst_.reset();
}

int NameWfstBuild::labelID(const std::string& name) const {
  if (name == EPS_WORD) return 0;
  const int label = alphabet_->index_of_pron(name, alphabet_->whole_label_range());
  if (label == -1) SR_REPORT(kSource, "error, invalid label: %s", name.c_str());
  return label;
}

void NameWfstBuild::wordSegment(const std::string& name) {
  segments_.clear();
  segments_.push_back(START_WORD);
  std::size_t p = 0;
  while (p < name.size()) {
    std::size_t best = 0;
    // Goes on past unknown prefixes: with "ab" and "abcd" known but "abc" not, "abcd" is still
    // found.
    for (std::size_t len = 1; p + len <= name.size(); ++len) {
      if (alphabet_->word_start_index(name.substr(p, len)) != -1) best = len;
    }
    if (best == 0) {
      ++p;  // no known word starts here
      continue;
    }
    segments_.push_back(name.substr(p, best));
    p += best;
  }
  segments_.push_back(END_WORD);
}

void NameWfstBuild::getWordRange() {
  ranges_.clear();
  for (const std::string& s : segments_) ranges_.push_back(alphabet_->word_range(s));
}

// Each silence arc runs parallel to an epsilon arc (label 0), so silence before and after the name
// is optional.
void NameWfstBuild::addStartAndEndArc() {
  const int sil = labelID(SILENCE_WORD);
  wfst_.newArc(NameWfst::START_STATE, NameWfst::NAME_START_STATE, labelID(NAME_WORD), 0, 0.0f);
  wfst_.newArc(NameWfst::NAME_START_STATE, NameWfst::EPS_START_STATE, 0, 0, 0.0f);
  wfst_.newArc(NameWfst::NAME_START_STATE, NameWfst::EPS_START_STATE, sil, 0, 0.0f);
  wfst_.newArc(NameWfst::EPS_END_STATE, NameWfst::END_STATE, 0, 0, 0.0f);
  wfst_.newArc(NameWfst::EPS_END_STATE, NameWfst::END_STATE, sil, 0, 0.0f);
}

// Works depth first: each pronunciation of segment k is appended to path, the later segments are
// expanded, and then path and marks are restored for the next one. Segments with 1, 2, 3 and 1
// usable pronunciations give 6 chains. marks maps the position of a pronunciation's last phone to
// its word label.
void NameWfstBuild::addMainArc(std::vector<int>& path, std::map<int, int>& marks, std::size_t k) {
  if (k < ranges_.size()) {
    const auto [first, end] = ranges_[k];
    for (int l = first; l >= 0 && l < end; ++l) {
      int n = 0;
      const LexiconTree::Phone* phones = lexicon_->get_word_Prons(l, &n);
      // A pronunciation the lexicon lacks gives no chain.
      if (phones == nullptr || n <= 0) continue;
      const std::size_t before = path.size();
      for (int i = 0; i < n; ++i) path.push_back(phones[i].mono);
      const int last = static_cast<int>(path.size()) - 1;
      marks[last] = l;
      addMainArc(path, marks, k + 1);
      marks.erase(last);
      path.resize(before);
    }
    return;
  }
  const int len = static_cast<int>(path.size());
  // The first and last phones serve only as context, so at least one phone must lie between them.
  if (len < 3) return;
  const int start_label = labelID(START_WORD);
  const int end_label = labelID(END_WORD);
  // The sentence markers count as unmarked, so they put no word arcs into the chain.
  auto word_mark = [&](int pos) -> int {
    const auto it = marks.find(pos);
    if (it == marks.end() || it->second == start_label || it->second == end_label) return -1;
    return it->second;
  };
  auto hmm = [&](int l, int c, int r) { return lexicon_->hmm_label(path[l], path[c], path[r]); };
  int prev = NameWfst::EPS_START_STATE;
  // More than four segments means at least three parts between the sentence markers; shorter names
  // get no second entry.
  bool skip = segments_.size() > 4;
  for (int j = 1; j <= len - 2; ++j) {
    int next = wfst_.newState();
    const int word = word_mark(j);
    int entry_word_end = -1;  // behind the entry's own word arc
    if (skip && word_mark(j - 1) != -1) {
      // Lets the name be entered at its second part, the first phone as left context. The
      // chain puts a part's word label before its last phone, so entering a one-phone part
      // takes a word arc of its own ahead of the phone.
      if (word == -1) {
        wfst_.newArc(NameWfst::EPS_START_STATE, next, hmm(0, j, j + 1), 0, 0.0f);
      } else {
        entry_word_end = wfst_.newState();
        wfst_.newArc(NameWfst::EPS_START_STATE, entry_word_end, word, 0, 0.0f);
      }
      skip = false;
    }
    if (word != -1) {
      // The word arc goes ahead of the part's last phone. For path {s, a, b, s} with label 70
      // marked at b and new states from 5, the arcs are 2 to 5 for s-a+b, 5 to 6 for 70, and 6 to
      // 3 for a-b+s.
      wfst_.newArc(prev, next, word, 0, 0.0f);
      prev = next;
      next = j == len - 2 ? NameWfst::EPS_END_STATE : wfst_.newState();
    }
    wfst_.newArc(prev, next, hmm(j - 1, j, j + 1), 0, 0.0f);
    // The separate entry joins the chain here, behind the phone, with path[0] instead of the
    // previous part's phone as left context.
    if (entry_word_end != -1) wfst_.newArc(entry_word_end, next, hmm(0, j, j + 1), 0, 0.0f);
    prev = next;
  }
}

void NameWfstBuild::buildName(const std::vector<std::string>& names, std::ostringstream& out) {
  wfst_.reset();
  addStartAndEndArc();
  // Sorting a copy puts duplicates side by side, so comparing with the previous entry is enough to
  // drop them.
  std::vector<std::string> sorted = names;
  std::sort(sorted.begin(), sorted.end());
  for (std::size_t i = 0; i < sorted.size(); ++i) {
    const std::string& name = sorted[i];
    if (name.empty() || name.size() > MAX_NAME_SIZE || (i > 0 && name == sorted[i - 1])) continue;
    wordSegment(name);
    // Two segments are just the sentence markers: no known word was found in the name.
    if (segments_.size() < 3) continue;
    getWordRange();
    std::vector<int> path;
    std::map<int, int> marks;
    addMainArc(path, marks, 0);
  }
  // The fixed arcs use states 0 to 4 and a chain takes at least one new state, so a counter still
  // at 5 means no name gave a chain.
  if (wfst_.stateCount() == 5) return;
  wfst_.determinize(out);
}

}  // namespace DX_SR

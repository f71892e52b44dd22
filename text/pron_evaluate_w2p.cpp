/*
 * Finds pronunciations for words and tags each with a number for its source. An `init` form must
 * succeed first: it loads an alphabet, a lexicon tree and an optional expansion dictionary, then a
 * segmenter for language type 1 or a text front end for type 0. The alphabet also fills the set of
 * valid phone names, against which caller-supplied and generated pronunciations are checked.
 * `process` edits the words in place; for English the sources are tried in a fixed order and the
 * first that yields a pronunciation wins.
 */
#include "text/pron_evaluate_w2p.h"

#include <fstream>
#include <new>
#include <sstream>
#include <utility>

#include "base/configure.h"
#include "base/logger.h"
#include "base/resource_packer.h"
#include "base/str_util.h"
#include "networks/text_to_grammar/text_to_wfst.h"
#include "recognizer/decoding/shared_tables.h"
#include "text/pron_evaluate_w2p_log.h"
#include "base/regular_file.h"

namespace yk_asr_pronunciation_evaluate {

namespace su = base_tools::str_util;

namespace {

// Includes the carriage return, because `resource_lines` removes only line feeds.
constexpr const char* kBlanks = " \t\r\n";

// Lines of a resource text, without their line feeds.
std::vector<std::string> resource_lines(const std::string& data) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  // `<=` lets the text after the last line feed through even when it is empty: "a\nb\n" yields
  // "a", "b" and "", and empty data yields one empty line. Callers therefore skip empty lines.
  while (start <= data.size()) {
    std::size_t end = data.find('\n', start);
    if (end == std::string::npos) end = data.size();
    lines.push_back(data.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

std::string join(const std::vector<std::string>& parts) {
  std::string out;
  for (const std::string& p : parts) {
    if (!out.empty()) out += ' ';
    out += p;
  }
  return out;
}

// Only the phone names are filled in; `type` records which source the pronunciation came from.
pron_t pron_of(const std::vector<std::string>& phones, int type) {
  pron_t pron;
  pron.type = type;
  pron.phones.reserve(phones.size());
  for (const std::string& name : phones) {
    phone_t phone;
    phone.name = name;
    pron.phones.push_back(std::move(phone));
  }
  return pron;
}

}  // namespace

pron_evaluate_w2p::pron_evaluate_w2p()
    : m_initials{"b", "c",  "ch", "d", "f", "g",   "h",   "iii", "ivv", "j",   "k", "l", "m", "n",
                 "p", "q",  "r",  "s", "sh", "t",  "x",   "z",   "zh",  "iuu", "iaa", "iee", "ioo"} {}

// The segmenter and the front end go first: both may hold on to what the tables feed.
pron_evaluate_w2p::~pron_evaluate_w2p() {
  m_seg.reset();
  m_g2p.reset();
}

// The lexicon becomes an empty tree rather than null, because `find_in_base_str` uses the pointer
// without a check. With the phone set empty, `check_mono` rejects every phone until the next load.
void pron_evaluate_w2p::clear_base() {
  m_alphabet = DX_SR::Alphabet();
  m_file_alphabet.reset();
  m_lexicon = std::make_shared<const DX_SR::LexiconTree>();
  m_phone_set.clear();
}

void pron_evaluate_w2p::fill_phone_set() {
  const DX_SR::Alphabet::Range mono = m_alphabet.mono_label_range();
  // The range is half-open. A label's word text is preferred, its pronunciation text is the
  // fallback, and a label with neither adds nothing.
  for (int label = mono.first; label < mono.second; ++label) {
    std::string text = m_alphabet.word_of_pron_index(label);
    if (text.empty()) text = m_alphabet.pron_of_index(label);
    if (!text.empty()) m_phone_set.insert(text);
  }
}

bool pron_evaluate_w2p::init_common(const std::string& alphabet, const std::string& lexicon,
                                    const std::string& expand_rid, const std::string& seg_dict, int lang_type) {
  // Set before anything is loaded, because `load_expand_dict` reads it to decide how to treat the
  // pronunciations.
  m_lang_type = lang_type;
  m_seg.reset();
  // All four names are required for both languages, even though only language type 1 goes on to
  // open the segmenter dictionary.
  if (alphabet.empty() || lexicon.empty() || expand_rid.empty() || seg_dict.empty()) {
    W2P_LOG(3, "init", "pron_evaluate_w2p::%s failed, input param cannot be null", "init");
    return false;
  }
  // A table or tree that cannot be read whole is dropped, so nothing unread is used.
  // Both are read once per process and shared; the alphabet copy shares its entries.
  std::shared_ptr<const DX_SR::Alphabet> shared = DX_SR::shared_alphabet(alphabet);
  if (shared == nullptr) {
    W2P_LOG(3, "init", "%s failed, cannot read alphabet: %s", "init", alphabet.c_str());
    clear_base();
    return false;
  }
  // The copy has to come before the move on the next line, which leaves `shared` null.
  m_alphabet = *shared;
  m_file_alphabet = std::move(shared);
  std::shared_ptr<const DX_SR::LexiconTree> tree = DX_SR::shared_lexicon_tree(lexicon, alphabet);
  if (tree == nullptr) {
    W2P_LOG(3, "init", "%s failed, cannot read lexicon tree: %s", "init", lexicon.c_str());
    clear_base();
    return false;
  }
  m_lexicon = std::move(tree);
  fill_phone_set();
  // A missing expansion dictionary still counts as success, so it does not stop the
  // initialisation.
  if (!load_expand_dict(expand_rid)) {
    W2P_LOG(3, "init", "Load expand dict failed!");
    return false;
  }
  return true;
}

bool pron_evaluate_w2p::init_segmenter(const std::string& seg_dict, const std::string& alphabet) {
  // With `nothrow` a failed allocation shows up as null and becomes a plain false instead of an
  // exception.
  m_seg.reset(new (std::nothrow) TextToWfst());
  if (m_seg == nullptr) {
    W2P_LOG(3, "init", "New hotwords module failed!");
    return false;
  }
  if (m_seg->init(seg_dict, "abc", alphabet, "CH") != 0) {
    W2P_LOG(3, "init", "Init hotword module failed!");
    return false;
  }
  return true;
}

// An empty directory is accepted: the call succeeds without a front end, and `find_in_g2p` then
// reports a miss for each word. The flag `config_form` only selects the wording of the log
// message.
bool pron_evaluate_w2p::init_g2p(const std::string& g2p_dir, bool config_form) {
  // Dropped first, so a failed opening leaves the front end marked as not ready.
  m_g2p_ready = false;
  m_g2p.reset();
  if (!g2p_dir.empty()) {
    m_g2p = open_text_front_end(g2p_dir);
    if (m_g2p == nullptr) {
      if (config_form)
        W2P_LOG(3, "init", "%s failed, Init g2p module error!", "init");
      else
        W2P_LOG(3, "init", "%s failed Init g2p module error!", "init");
      return false;
    }
  }
  W2P_LOG(0, "init", "g2p init ok");
  m_g2p_ready = m_g2p != nullptr;
  return true;
}

bool pron_evaluate_w2p::init(const std::string& alphabet, const std::string& lexicon, const std::string& expand_rid,
                             const std::string& seg_dict, const std::string& g2p_dir, int lang_type) {
  // The shared tables are loaded before the language type is judged; a type other than 0 or 1 is
  // refused only afterwards.
  if (!init_common(alphabet, lexicon, expand_rid, seg_dict, lang_type)) return false;
  if (lang_type == 1) return init_segmenter(seg_dict, alphabet);
  if (lang_type != 0) {
    W2P_LOG(3, "init", "%s failed, invalid language type", "init");
    return false;
  }
  return init_g2p(g2p_dir, false);
}

// Same steps as the form above, plus the pinyin dictionary for language type 1. For type 0
// `pinyin_rid` is not used.
bool pron_evaluate_w2p::init(const std::string& alphabet, const std::string& lexicon, const std::string& expand_rid,
                             const std::string& pinyin_rid, const std::string& seg_dict, const std::string& g2p_dir,
                             int lang_type) {
  if (!init_common(alphabet, lexicon, expand_rid, seg_dict, lang_type)) return false;
  if (lang_type == 1) {
    if (!init_segmenter(seg_dict, alphabet)) return false;
    if (!load_pinyin_dict(pinyin_rid)) {
      W2P_LOG(3, "init", "%s, load pinyin pron dict failed!", "init");
      return false;
    }
    return true;
  }
  if (lang_type != 0) {
    W2P_LOG(3, "init", "%s failed, invalid language type", "init");
    return false;
  }
  return init_g2p(g2p_dir, false);
}

// Takes the resource ids from a configuration category, picked by language, and fetches the tables
// from the resource packer instead of from named files. Every string argument must be filled,
// including those the chosen language does not use.
bool pron_evaluate_w2p::init(const std::string& cfg_file, const std::string& category,
                             const std::string& seg_alphabet, const std::string& seg_dict,
                             const std::string& g2p_dir, int lang_type, int /*unused*/) {
  m_lang_type = lang_type;
  m_seg.reset();
  if (cfg_file.empty() || category.empty() || seg_alphabet.empty() || seg_dict.empty() || g2p_dir.empty()) {
    W2P_LOG(3, "init", "pron_evaluate_w2p::%s failed, input param cannot be null", "init");
    return false;
  }
  base_tools::configure cfg;
  if (!cfg.load_configure(cfg_file.c_str()) || !cfg.set_category(category.c_str())) {
    W2P_LOG(3, "init", "%s failed, cannot read configuration %s [%s]", "init", cfg_file.c_str(), category.c_str());
    return false;
  }
  // Checked before any table is touched, so a wrong type leaves the loaded tables as they were.
  if (lang_type != 0 && lang_type != 1) {
    W2P_LOG(3, "init", "%s failed, invalid language type", "init");
    return false;
  }
  const bool english = lang_type == 0;
  std::string alphabet_rid, lexicon_rid, expand_rid, pinyin_rid;
  cfg.get_prop(english ? "PROP_RES_ALPHABET_ENG" : "PROP_RES_ALPHABET_CH", alphabet_rid);
  cfg.get_prop(english ? "PROP_RES_LEXICON_ENG" : "PROP_RES_LEXICON_CH", lexicon_rid);
  cfg.get_prop(english ? "PROP_RES_EXPAND_ENG" : "PROP_RES_EXPAND_CH", expand_rid);
  if (!english) cfg.get_prop("ID_RES_MONO2SYLLABLE_DICT_CH", pinyin_rid);
  // The results of `get_prop` are not looked at; an id that is still empty is what signals a
  // missing property. The pinyin id is left out of the test because `load_pinyin_dict` tolerates
  // an absent dictionary.
  if (alphabet_rid.empty() || lexicon_rid.empty() || expand_rid.empty()) {
    W2P_LOG(3, "init", "%s failed, failed to get resource id", "init");
    return false;
  }
  if (!load_base_res(alphabet_rid, lexicon_rid)) {
    W2P_LOG(3, "init", "%s, load base dict failed!", "init");
    return false;
  }
  if (!load_expand_dict(expand_rid)) {
    W2P_LOG(3, "init", "%s, load expand dict failed!", "init");
    return false;
  }
  if (english) return init_g2p(g2p_dir, true);
  if (!load_pinyin_dict(pinyin_rid)) {
    W2P_LOG(3, "init", "%s, load pinyin pron dict failed!", "init");
    return false;
  }
  return init_segmenter(seg_dict, seg_alphabet);
}

bool pron_evaluate_w2p::load_base_res(const std::string& alphabet_rid, const std::string& lexicon_rid) {
  yk_asr_resource_packer::resource_t alphabet_res, lexicon_res;
  auto& packer = yk_asr_resource_packer::resource_packer::instance();
  // Both resources are fetched before either is parsed, so a missing one leaves the current tables
  // in place. A parse failure further down clears them instead.
  if (!packer.get_resource(alphabet_rid, alphabet_res) || !packer.get_resource(lexicon_rid, lexicon_res)) {
    W2P_LOG(3, "load_base_res", "%s failed, fail to get resouce from packer", "load_base_res");
    return false;
  }
  std::istringstream alphabet_in(alphabet_res.data);
  if (!(alphabet_in >> m_alphabet)) {
    W2P_LOG(3, "load_base_res", "%s failed, cannot read alphabet %s", "load_base_res", alphabet_rid.c_str());
    clear_base();
    return false;
  }
  std::istringstream lexicon_in(lexicon_res.data);
  auto tree = std::make_shared<DX_SR::LexiconTree>();
  // The tree is read against the alphabet, which must therefore be loaded already; 0 means
  // success. It is built aside and put in `m_lexicon` only once it has been read whole.
  if (tree->read_bin(lexicon_in, &m_alphabet) != 0) {
    W2P_LOG(3, "load_base_res", "%s failed, cannot read lexicon tree %s", "load_base_res", lexicon_rid.c_str());
    clear_base();
    return false;
  }
  m_lexicon = std::move(tree);
  fill_phone_set();
  return true;
}

// Each line holds a word and a hyphen-joined pronunciation, with further fields ignored. For "word
// a-b" the hyphens become blanks, the phones are split to "a" and "b", and "a b" is the joined
// form. Malformed lines are logged and skipped, and the function still returns true.
bool pron_evaluate_w2p::load_expand_dict(const std::string& rid) {
  static const char* const kOp = "load_expand_dict";
  // The dictionary is optional: ask before fetching, which logs a missing id as an error.
  yk_asr_resource_packer::resource_packer& packer = yk_asr_resource_packer::resource_packer::instance();
  yk_asr_resource_packer::resource_t res;
  if (!packer.has_resource(rid) || !packer.get_resource(rid, res)) {
    W2P_LOG(1, kOp, "Can not load expand dict.");
    return true;
  }
  std::set<std::pair<std::string, std::string>> loaded;  // (word, phones) of this call
  unsigned count = 0;
  std::vector<std::string> fields, phones;
  for (const std::string& line : resource_lines(res.data)) {
    if (line.empty()) continue;
    su::split(line, fields, kBlanks);
    if (fields.size() < 2) {
      W2P_LOG(2, kOp, "%s failed,invalid expend pron dict format: %s", kOp, line.c_str());
      continue;
    }
    std::string pron = fields[1];
    for (char& c : pron)
      if (c == '-') c = ' ';
    // Runs before the split and the duplicate check, so for English two lines that differ only in
    // what this removes count as the same pronunciation.
    if (m_lang_type == 0) su::remove_digit(pron);
    su::split(pron, phones, ' ');
    if (phones.empty()) {
      W2P_LOG(2, kOp, "find word : %s in expend has no pron", fields[0].c_str());
      continue;
    }
    std::string joined = join(phones);
    // The key is the word with its normalised phones, so a word may have several pronunciations
    // but each is stored once per load.
    if (!loaded.emplace(fields[0], joined).second) {
      W2P_LOG(1, kOp, "%s load duplacate pron: %s  ,this pron will be skiped", kOp, line.c_str());
      continue;
    }
    // The two maps hold the same entries in two shapes and must grow together: `find_in_base_str`
    // hands out the strings, `find_in_expand_dict` the phone lists.
    m_expand_strs[fields[0]].push_back(std::move(joined));
    m_expand_phones[fields[0]].push_back(phones);
    ++count;
  }
  W2P_LOG(1, kOp, "pron_evaluate_w2p::%s load expend word num: %u", kOp, count);
  return true;
}

bool pron_evaluate_w2p::load_pinyin_dict(const std::string& rid) {
  static const char* const kOp = "load_pinyin_dict";
  // The dictionary is optional: ask before fetching, which logs a missing id as an error.
  yk_asr_resource_packer::resource_packer& packer = yk_asr_resource_packer::resource_packer::instance();
  yk_asr_resource_packer::resource_t res;
  if (!packer.has_resource(rid) || !packer.get_resource(rid, res)) {
    W2P_LOG(1, kOp, "Can not load pinyin dict.");
    return true;
  }
  // Cleared only once the resource is in hand: a reload replaces the old entries, while a missing
  // dictionary leaves them alone.
  m_pinyin.clear();
  std::vector<std::string> fields;
  for (const std::string& line : resource_lines(res.data)) {
    if (line.empty()) continue;
    su::split(line, fields, kBlanks);
    // Exactly four fields are required; the first is the key and the third the pronunciation.
    // Lines sharing a key add up in file order.
    if (fields.size() != 4) {
      W2P_LOG(2, kOp, "%s failed, invalid pinyin pron line: %s", kOp, line.c_str());
      continue;
    }
    std::string pron = fields[2];
    for (char& c : pron)
      if (c == '-') c = ' ';
    m_pinyin[fields[0]].push_back(std::move(pron));
  }
  return true;
}

int pron_evaluate_w2p::process(std::vector<word_t>& words) {
  for (const word_t& w : words) W2P_LOG(0, "process", "word2pron input: %s", w.to_string().c_str());
  // Language type 0 goes to the English path and every other value to the Chinese one; `init` has
  // already refused types other than 0 and 1.
  const int result = m_lang_type != 0 ? process_chinese(words) : process_english(words);
  for (const word_t& w : words) W2P_LOG(0, "process", "word2pron result: %s", w.to_string().c_str());
  return result;
}

int pron_evaluate_w2p::process_english(std::vector<word_t>& words) {
  static const char* const kOp = "process_english";
  W2P_LOG(0, kOp, "build pron for word array ,word size: %u ", static_cast<unsigned>(words.size()));
  int result = 0;
  for (word_t& w : words) {
    // Pronunciations supplied by the caller take precedence over all dictionaries. They are only
    // checked, and one unknown phone ends the whole call, leaving the words after it unprocessed.
    if (!w.prons.empty()) {
      w.type = 104;
      if (!check_user_pron(w)) {
        W2P_LOG(3, kOp, "%s faild,Invalid user pron input!", kOp);
        return kInvalidUserPron;
      }
      for (pron_t& p : w.prons) p.type = 104;
      W2P_LOG(0, kOp, "find word : %s is user define word", w.word.c_str());
    } else if (find_in_expand_dict(w)) {
      w.type = 101;
      W2P_LOG(0, kOp, "find word : %s in expend dict", w.word.c_str());
    } else if (find_in_base_dict(w)) {
      w.type = 100;
      W2P_LOG(0, kOp, "find word : %s in base dict", w.word.c_str());
    } else if (find_in_g2p(w)) {
      w.type = 102;
      W2P_LOG(0, kOp, "find word : %s in g2p", w.word.c_str());
    } else {
      // An unknown word does not stop the loop. The remaining words still get their
      // pronunciations, and the return value reports that at least one word had none.
      w.type = 1033;
      result = kOutOfVocabulary;
    }
  }
  return result;
}

// The expansion dictionary comes first, so its entry hides a base entry for the same word.
bool pron_evaluate_w2p::find_in_dict(word_t& w) { return find_in_expand_dict(w) || find_in_base_dict(w); }

bool pron_evaluate_w2p::find_in_expand_dict(word_t& w) {
  w.type = 105;
  const auto it = m_expand_phones.find(w.word);
  if (it == m_expand_phones.end()) return false;
  for (const std::vector<std::string>& phones : it->second)
    if (!phones.empty()) w.prons.push_back(pron_of(phones, 101));
  // Means "nothing was added" only when the list was empty on entry, as it is when
  // `process_english` calls. The other lookups that append to `w.prons` depend on the same
  // condition.
  if (w.prons.empty()) return false;
  w.type = 101;
  return true;
}

// Appends one blank-joined phone string per pronunciation in the base lexicon. With `fallback`
// set, a word missing there is looked up in the expansion dictionary, whose strings replace the
// contents of `out`.
bool pron_evaluate_w2p::find_in_base_str(const std::string& text, std::vector<std::string>& out, bool fallback) {
  static const char* const kOp = "find_in_base_str";
  int count = 0;
  // Gives the word's first label and, through `count`, how many there are. The labels are
  // consecutive: a first label of 50 with a count of 2 means labels 50 and 51.
  const int first = m_alphabet.word_start_index(text, count);
  const bool found = first != -1 && count >= 1;
  if (!found)
    W2P_LOG(0, kOp, "not find word: %s in base dict,wid: %d  pron_num: %d", text.c_str(), first, count);
  W2P_LOG(0, kOp, "word : %s in base dict word_id = %d  pron_num: %d", text.c_str(), first, count);
  if (found) {
    const int mono_start = m_alphabet.mono_label_range().first;
    for (int i = 0; i < count; ++i) {
      const int label = first + i;
      const DX_SR::LexiconTree::Word* record = m_lexicon->get_word(label);
      // A label without a lexicon record is passed over, so the function can return true and still
      // add nothing; `find_in_base_dict` tests for that.
      if (record == nullptr) continue;
      std::string phones;
      for (const DX_SR::LexiconTree::Phone& phone : record->prons) {
        if (!phones.empty()) phones += ' ';
        // `phone.mono` counts from the start of the mono labels: with a start of 10, a value of 3
        // means label 13.
        phones += m_alphabet.pron_of_index(mono_start + phone.mono);
      }
      W2P_LOG(0, kOp, "word: %s lex pron : %s", text.c_str(), phones.c_str());
      out.push_back(std::move(phones));
    }
  }
  if (!fallback || found) return found;
  const auto it = m_expand_strs.find(text);
  if (it != m_expand_strs.end() && !it->second.empty()) {
    out = it->second;
    return true;
  }
  W2P_LOG(0, kOp, "%s, not find word: %s in base dict", kOp, text.c_str());
  return false;
}

bool pron_evaluate_w2p::find_in_base_dict(word_t& w) {
  w.type = 105;
  std::vector<std::string> strs;
  // The fallback is off, so type 100 marks only entries that really come from the base lexicon.
  if (!find_in_base_str(w.word, strs, false)) return false;
  std::vector<std::string> phones;
  for (const std::string& s : strs) {
    su::split(s, phones, ' ');
    if (!phones.empty()) w.prons.push_back(pron_of(phones, 100));
  }
  if (w.prons.empty()) return false;
  w.type = 100;
  return true;
}

// When the key is absent `w.type` keeps its old value, unlike in the other lookups; 105 is set
// only for an entry without usable phones. Hits carry 101, the same number as the expansion
// dictionary.
bool pron_evaluate_w2p::find_in_pinyin_dict(word_t& w) {
  const auto it = m_pinyin.find(w.word);
  if (it == m_pinyin.end()) return false;
  std::vector<std::string> phones;
  for (const std::string& s : it->second) {
    su::split(s, phones, ' ');
    if (!phones.empty()) w.prons.push_back(pron_of(phones, 101));
  }
  if (w.prons.empty()) {
    w.type = 105;
    return false;
  }
  w.type = 101;
  return true;
}

bool pron_evaluate_w2p::find_in_g2p(word_t& w) {
  static const char* const kOp = "find_in_g2p";
  W2P_LOG(0, kOp, "try find word : %s in g2p", w.word.c_str());
  w.type = 105;
  if (!m_g2p_ready || m_g2p == nullptr) {
    W2P_LOG(0, kOp, "%s failed, g2p module not inited", kOp);
    return false;
  }
  std::string text;
  std::vector<std::string> phones;
  // Failure to convert the word and an empty phone list are treated alike.
  if (!m_g2p->prepare(w.word, text) || su::split(text, phones, ' ') == 0) {
    W2P_LOG(3, kOp, "%s failed,g2p failed!", kOp);
    return false;
  }
  // All phones are checked before anything is stored, so one unknown name leaves `w.prons`
  // untouched.
  for (const std::string& phone : phones) {
    if (!check_mono(phone)) {
      W2P_LOG(3, kOp, "%s failed,find invalid mono: %s in g2p pron", kOp, phone.c_str());
      return false;
    }
  }
  w.prons.push_back(pron_of(phones, 102));
  w.type = 102;
  return true;
}

bool pron_evaluate_w2p::check_user_pron(const word_t& w) const {
  for (const pron_t& p : w.prons)
    for (const phone_t& phone : p.phones)
      if (!check_mono(phone.name)) {
        W2P_LOG(3, "check_user_pron", "%s failed,find invalid mono: %s", "check_user_pron", phone.name.c_str());
        return false;
      }
  return true;
}

// Names must match exactly, and before the alphabet is loaded the set is empty and nothing passes.
bool pron_evaluate_w2p::check_mono(const std::string& phone) const { return m_phone_set.count(phone) != 0; }

// Compares phone names in order and ignores `type`, so the same pronunciation from two sources
// counts as equal. The size test also keeps the index valid for `b`.
bool pron_evaluate_w2p::is_pron_same(const pron_t& a, const pron_t& b) {
  if (a.phones.size() != b.phones.size()) return false;
  for (std::size_t i = 0; i < a.phones.size(); ++i)
    if (a.phones[i].name != b.phones[i].name) return false;
  return true;
}

}  // namespace yk_asr_pronunciation_evaluate

/*
 * Loads named sets of decoding resources from a configuration and keeps them in one process-wide
 * factory. load_resource makes a WFST_pair for each sub-path of the network root and read_binary
 * fills it; get_pair then finds it by name. Within a set the order matters: the scales come before
 * the networks that are rescaled with them, and the alphabet before the lexicon tree, the language
 * model, the grammars and the label checks. Loading failures are thrown as exceptions, while
 * read_stream, which replaces just the main network, returns -1.
 */
#include "recognizer/decoding/wfst_pair.h"

#include "recognizer/decoding/shared_tables.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <stdexcept>

#include "base/decimal.h"
#include "base/logger.h"
#include "recognizer/acoustic/ixstream.h"
#include "recognizer/decoding/dynamic_interpolation.h"
#include "recognizer/decoding/histogram.h"
#include "recognizer/decoding/lm_factory.h"
#include "recognizer/decoding/shared_tables.h"
#include "recognizer/frame/file_config.h"
#include "recognizer/frame/qbl_util.h"
#include "recognizer/frame/sr_constants.h"
#include "recognizer/frame/sr_report.h"
#include "base/regular_file.h"

#define PAIR_REPORT(...) SR_REPORT("src/WFSTPairFactory", __VA_ARGS__)

namespace DX_SR {

namespace {

const std::string kNetworkRoot = "DX_SR\\WfstNetwork";
// Widest main beam whose score histogram (one bin per score unit) the decoders can build.
constexpr std::uint32_t kMaxMainBeam = 1000000;
static_assert(kMaxMainBeam + 1003 <= Juicer::Histogram::kMaxBins, "the histogram of the widest beam fits");

float to_float(const std::string& text) { return static_cast<float>(base_tools::read_double(text.c_str())); }

// Reads a grammar network file and rescales it; throws on any failure.
std::unique_ptr<GramWfstNetwork> load_gram(const std::string& path, const Alphabet* alphabet, float lm_scale,
                                           float ins_penalty) {
  std::ifstream in = base_tools::ifstream_regular(path, std::ios::in | std::ios::binary);
  if (!in.is_open()) throw std::runtime_error("error opening:" + path);
  auto net = std::make_unique<GramWfstNetwork>();
  // Unlike load_wfst, this reader is given the alphabet, so grammar networks have to be loaded
  // after it.
  if (net->read_stream(in, alphabet) != 0) throw std::runtime_error("damaged grammar network:" + path);
  if (net->reset_lmscale_inspenlaty(lm_scale, ins_penalty) != 0)
    throw std::runtime_error("bad lm scale or insertion penalty for " + path);
  return net;
}

// Takes no alphabet and so can't check labels against one: both callers run verify themselves.
// open_error is joined to the path as it stands, without a separator.
std::unique_ptr<Juicer::WFSTNetwork> load_wfst(const std::string& path, const char* open_error, float lm_scale,
                                               float ins_penalty) {
  std::ifstream in = base_tools::ifstream_regular(path, std::ios::in | std::ios::binary);
  if (!in.is_open()) throw std::runtime_error(open_error + path);
  auto net = std::make_unique<Juicer::WFSTNetwork>();
  if (net->readBinary(in) != 0) throw std::runtime_error("damaged network:" + path);
  if (net->reset_lmscale_inspenlaty(lm_scale, ins_penalty) != 0)
    throw std::runtime_error("bad lm scale or insertion penalty for " + path);
  return net;
}

// A lambda above its limit switches the weighting off rather than clamping it.
float read_lambda(const qbl::CConfig& config, const std::string& key, const char* what, double limit,
                  const char* limit_text) {
  const std::string empty;
  const std::string& text = config.getvalue(key, empty);
  // An empty entry means a lambda of 0, which leaves the mixing step that depends on it in
  // read_binary switched off.
  if (text.empty()) return 0.0f;
  std::fprintf(stderr, "[DEBUG] %s:%d %s lambda is %s\n", "src/WFSTPairFactory", __LINE__, what, text.c_str());
  const float value = to_float(text);
  // The limit itself is accepted: 0.9 stored as a float is about 0.89999998 and passes a limit of
  // 0.9, while a Mixed lambda of 0.8 exceeds 0.75 and becomes 0.
  if (static_cast<double>(value) > limit) {
    std::fprintf(stderr, "[DEBUG] %s:%d %s lambda %s is more than the maximum value %s\n", "src/WFSTPairFactory",
                 __LINE__, what, text.c_str(), limit_text);
    YK_RICH_LOG(2, __FILE__, __func__, __LINE__, "%s lambda %s is above %s: mixing weight set to 0", what,
                text.c_str(), limit_text);
    return 0.0f;
  }
  return value;
}

}  // namespace

// Reports failure by throwing, and members filled up to then stay set; load_resource discards such
// a pair. A zero key selects the dictionary shared across the process, another key a private one
// read through ixstream.
int WFSTPairFactory::WFST_pair::read_binary(const qbl::CConfig& config, const std::string& name,
                                            std::uint64_t key) {
  const std::string base = kNetworkRoot + "\\" + name + "\\";

  mainBeam = qbl::s2u(config[base + "mainBeam"]);
  if (mainBeam > kMaxMainBeam) {
    // The decoders' score histogram spans the main beam: a wider one would leave the set
    // without its hypothesis limit. Scores this far below the best never survive anyway.
    YK_RICH_LOG(2, __FILE__, __func__, __LINE__, "network set %s: mainBeam %u capped at %u", name.c_str(), mainBeam,
                kMaxMainBeam);
    mainBeam = kMaxMainBeam;
  }
  phoneEndBeam = qbl::s2u(config[base + "phoneEndBeam"]);
  phoneStartBeam = qbl::s2u(config[base + "phoneStartBeam"]);
  wordEmitBeam = qbl::s2u(config[base + "wordEmitBeam"]);
  // The decoders count hypotheses in an int: a larger limit must not wrap negative.
  maxHyps = std::min<std::uint32_t>(qbl::s2u(config[base + "maxHyps"]), std::numeric_limits<std::int32_t>::max());

  const std::string bin_file = config[base + "bin_file"];
  const std::string dict_file = config[base + "dict_file"];

  // Needed before the first load below, since load_wfst and load_gram rescale what they read with
  // these two values.
  lmScaleFactor = to_float(config[base + "lmScaleFactor"]);
  insPenalty = to_float(config[base + "insPenalty"]);

  mixed_lambda = read_lambda(config, base + "mixed_lambda", "Mixed", 0.75, "0.75");
  keyword_lambda = read_lambda(config, base + "keyword_lambda", "Keyword", 0.9, "0.9");

  wfst_network = load_wfst(bin_file, "error, can not open", lmScaleFactor, insPenalty);

  if (key == 0) {
    // Read once per process: the other sets, the network builders and the word-to-phone
    // converters of every handle share the entries of this file.
    bool unopened = false;
    file_alphabet = shared_alphabet(dict_file, &unopened);
    // Tested before the null check, so that a file that can't be opened isn't reported as damaged.
    if (unopened) throw std::runtime_error("unable to open dict: " + dict_file);
    if (file_alphabet == nullptr) throw std::runtime_error("damaged dictionary:" + dict_file);
    // The set works with its own Alphabet object, while file_alphabet keeps hold of the shared one
    // and later tells the lexicon step that sharing is possible.
    alphabet = std::make_unique<Alphabet>(*file_alphabet);
  } else {
    std::ifstream in = base_tools::ifstream_regular(dict_file, std::ios::in | std::ios::binary);
    if (!in.is_open()) throw std::runtime_error("unable to open dict: " + dict_file);
    alphabet = std::make_unique<Alphabet>();
    // A deployment may store the dictionary scrambled under its key; nothing else of the set is.
    crypt_stream::ixstream scrambled(in, key, false);
    scrambled >> *alphabet;
    if (scrambled.bad() || alphabet->verify() != 0) throw std::runtime_error("damaged dictionary:" + dict_file);
  }
  backoff_label = alphabet->word_index(BACK_OFF_WORD);
  eps_label = alphabet->eps_symbol();
  lvcsr_label = alphabet->word_index(LVCSR_WORD);
  start_label = alphabet->start_symbol();
  end_label = alphabet->end_symbol();
  // The main network was read before its alphabet existed; its labels are checked now.
  if (wfst_network->verify(alphabet.get()) != 0)
    throw std::runtime_error("network labels outside the dictionary:" + bin_file);

  const std::string lexicon_file = config[base + "lexicon_tree"];
  // file_alphabet is null when a key was given. The shared tree is requested by lexicon and
  // dictionary path together, so a set with a keyed dictionary reads a private tree in the branch
  // below.
  if (!lexicon_file.empty() && file_alphabet != nullptr) {
    // Nothing writes to a tree after reading: the sets and the network builders that
    // name this file over this dictionary hold one copy.
    bool unopened = false;
    lexicon_tree = shared_lexicon_tree(lexicon_file, dict_file, &unopened);
    if (unopened) throw std::runtime_error("error opening:" + lexicon_file);
    if (lexicon_tree == nullptr) throw std::runtime_error("damaged lexicon tree:" + lexicon_file);
  } else if (!lexicon_file.empty()) {
    std::ifstream in = base_tools::ifstream_regular(lexicon_file, std::ios::in | std::ios::binary);
    if (!in.is_open()) throw std::runtime_error("error opening:" + lexicon_file);
    auto tree = std::make_unique<LexiconTree>();
    if (tree->read_bin(in, alphabet.get()) != 0) throw std::runtime_error("damaged lexicon tree:" + lexicon_file);
    lexicon_tree = std::move(tree);
  }

  const std::string big_lm_file = config[base + "big_lm"];
  if (!big_lm_file.empty()) {
    big_lm.reset(LmFactory::get_tree(alphabet.get(), big_lm_file.c_str(), LmFactory::kTrieBinary));
    if (big_lm == nullptr) throw std::runtime_error("damaged language model:" + big_lm_file);
  }

  const std::string gram_file = config[base + "gram_wfst"];
  const std::string reverse_file = config[base + "reverse_gram_wfst"];
  const std::string empty;
  const std::string mixed_file = config.getvalue(base + "mixed_gram_wfst", empty);
  if (!gram_file.empty()) gram_wfst = load_gram(gram_file, alphabet.get(), lmScaleFactor, insPenalty);
  if (!reverse_file.empty()) reverse_gram_wfst = load_gram(reverse_file, alphabet.get(), lmScaleFactor, insPenalty);
  if (!mixed_file.empty()) mixed_gram_wfst = load_gram(mixed_file, alphabet.get(), lmScaleFactor, insPenalty);

  // Mixing needs all three grammar networks and a mixed_lambda above 0.00001; a value that
  // read_lambda reset to 0 ends in the else branch, and the set still loads, with its grammars
  // unmixed.
  if (gram_wfst != nullptr && mixed_gram_wfst != nullptr && reverse_gram_wfst != nullptr &&
      static_cast<double>(mixed_lambda) > 0.00001) {
    // Local copies are passed, so the members keep their configured values whatever the
    // constructor does with its arguments.
    float lambda = mixed_lambda, kw = keyword_lambda, scale = lmScaleFactor, penalty = insPenalty;
    DynamicInterpolation interp(mixed_gram_wfst.get(), gram_wfst.get(), alphabet.get(), lambda, kw, scale,
                                penalty);
    id_map.clear();
    interp.get_id_map(id_map);
    interp.mix_wfst();
    // A smaller keyword_lambda skips the context step alone; mix_wfst has already run by then.
    if (static_cast<double>(keyword_lambda) > 0.001) {
      interp.mix_gram_context();
    } else {
      std::fprintf(stderr, "[DEBUG] %s:%d Gram context is not set\n", "src/WFSTPairFactory", __LINE__);
    }
  } else {
    std::fprintf(stderr, "[DEBUG] %s:%d Mixed gram is not set\n", "src/WFSTPairFactory", __LINE__);
  }

  const std::string child_file = config[base + "child_bin_file"];
  if (!child_file.empty()) {
    // The alphabet exists by now, so the child's labels can be checked right after loading, unlike
    // those of the main network.
    child_wfst_network = load_wfst(child_file, "error opening:", lmScaleFactor, insPenalty);
    if (child_wfst_network->verify(alphabet.get()) != 0)
      throw std::runtime_error("network labels outside the dictionary:" + child_file);
  }
  return 0;
}

// Reads a main network from a stream whose first eight bytes are skipped; a stream shorter than
// that gives -1. The beams, labels and alphabet of the set aren't touched.
int WFSTPairFactory::WFST_pair::read_stream(std::istream& in) {
  char skipped[8];
  if (!in.read(skipped, sizeof skipped)) return -1;
  // Read into a temporary, so a failed read leaves the previous wfst_network in place.
  auto net = std::make_unique<Juicer::WFSTNetwork>();
  if (net->read_istream(in) != 0) return -1;
  wfst_network = std::move(net);
  return 0;
}

WFSTPairFactory* WFSTPairFactory::get_instance() {
  // Initialised on the first call, once even with several threads. The object is held by a plain
  // pointer, so it isn't destroyed at process exit.
  static WFSTPairFactory* instance = new WFSTPairFactory();
  return instance;
}

// Stops at the first set that fails: the exception goes on to the caller, and sets loaded before
// it stay in pairs_.
int WFSTPairFactory::load_resource(const qbl::CConfig& config, std::uint64_t key) {
  for (const std::string& name : config.GetSubPath(kNetworkRoot)) {
    auto pair = std::make_unique<WFST_pair>();
    try {
      pair->read_binary(config, name, key);
    } catch (const std::exception& e) {
      YK_RICH_LOG(3, __FILE__, __func__, __LINE__, "network set %s failed to load: %s", name.c_str(), e.what());
      throw;
    }
    // Entered once fully loaded, so get_pair can't return a half-filled set.
    pairs_.emplace(name, std::move(pair));
  }
  return 0;
}

// The factory keeps ownership of the returned set; an unknown name gives null.
WFSTPairFactory::WFST_pair* WFSTPairFactory::get_pair(const std::string& name) const {
  const auto it = pairs_.find(name);
  return it == pairs_.end() ? nullptr : it->second.get();
}

}  // namespace DX_SR

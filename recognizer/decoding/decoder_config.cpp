/*
 * Turns the sub-sections of one configuration section into settings records and keeps them by
 * section name. load_resource makes a fresh record for a section, has read_binary fill it, and
 * moves it into the map only when that succeeds. read_binary takes the plain options first, then
 * the word files, then the triphone correction, and last the slot table, which is resolved against
 * the network set factory, so that factory has to be loaded beforehand. The first failure ends the
 * load, while records registered before it stay. Decoders then fetch a record through get_config,
 * which lends a pointer that the factory still owns.
 */
#include "recognizer/decoding/decoder_config.h"

#include <cstdlib>
#include <exception>
#include <fstream>
#include <set>
#include <stdexcept>

#include "base/decimal.h"
#include "base/logger.h"
#include "recognizer/decoding/triphone_ajust.h"
#include "recognizer/frame/file_config.h"
#include "recognizer/frame/qbl_util.h"
#include "recognizer/frame/sr_report.h"
#include "base/regular_file.h"

#define CONFIG_REPORT(...) SR_REPORT("src/DecoderConfigFactory", __VA_ARGS__)

namespace DX_SR {

namespace {

const std::string kDecoderRoot = "DX_SR\\WfstDecoder";

// The text between the first and a later second single quote, else the whole text.
std::string unquote_separator(const std::string& text) {
  // For the three characters ' ' the quotes are at 0 and 2, so one blank is returned; two quotes
  // side by side give an empty separator.
  const std::size_t open = text.find('\'');
  if (open == std::string::npos) return text;
  const std::size_t close = text.find('\'', open + 1);
  if (close == std::string::npos) return text;
  return text.substr(open + 1, close - open - 1);
}

// Reads blank-separated pairs; null_is_empty turns a "null" replacement into "".
int read_pairs(const std::string& path, bool null_is_empty,
               std::unordered_map<std::string, std::string, str_hash>& map) {
  std::ifstream in = base_tools::ifstream_regular(path, std::ios::in | std::ios::binary);
  if (!in.is_open()) return -1;
  std::string word, replacement;
  // Line ends count as blanks like any other, so pairs are formed purely by token order. A last
  // word without a partner is dropped, and a file without pairs still counts as success.
  while (in >> word >> replacement) {
    if (null_is_empty && replacement == "null") replacement.clear();
    map.emplace(word, replacement);
  }
  return 0;
}

// Any nonzero number switches a flag on, so "2" does as well.
bool is_on(const std::string& text) { return qbl::s2u(text) != 0; }

}  // namespace

DecoderConfigFactory::Decoder_config::Decoder_config() {
  // The array has no initializer of its own; without this loop pair() could return an
  // indeterminate pointer before read_binary has run.
  for (auto& slot : wfst_pairs) slot = nullptr;
}

DecoderConfigFactory::Decoder_config::~Decoder_config() = default;

int DecoderConfigFactory::Decoder_config::read_time_word(const std::string& path) {
  // With false, a replacement spelled "null" stays that literal word.
  return read_pairs(path, false, word_change_map);
}

int DecoderConfigFactory::Decoder_config::read_word_change(const std::string& path) {
  return read_pairs(path, true, word_change_map);
}

int DecoderConfigFactory::Decoder_config::read_word_no_change(const std::string& path) {
  std::ifstream in = base_tools::ifstream_regular(path, std::ios::in | std::ios::binary);
  if (!in.is_open()) return -1;
  std::string word;
  while (in >> word) no_change_map.emplace(word, std::string());
  return 0;
}

// A failure can leave the record partly filled, so the caller must discard it rather than use it.
int DecoderConfigFactory::Decoder_config::read_binary(const qbl::CConfig& config, const std::string& name,
                                                      const WFSTPairFactory& pairs) {
  const std::string base = kDecoderRoot + "\\" + name + "\\";
  const std::string zero = "0";

  confidence_thresh = static_cast<float>(base_tools::read_double(config[base + "confidence_thresh"].c_str()));
  top_confidence_thresh = static_cast<float>(base_tools::read_double(config[base + "top_confidence_thresh"].c_str()));
  speed_first = is_on(config[base + "speed_first"]);
  special_char_root = qbl::s2u(config[base + "special_char_root"]);
  n_best_separator = unquote_separator(config[base + "decode_n_best_seprator"]);
  need_phone_trace = is_on(config[base + "need_phone_trace"]);
  // getvalue supplies "0" when the key is absent, so this option and the next may be left out,
  // unlike those read with the index operator.
  word_separate = config.getvalue(base + "word_separate", zero) == "1";
  output_silence = config.getvalue(base + "output_silence", zero) == "1";
  need_converse_time = is_on(config[base + "need_converse_time"]);
  // This flag gets its own handler because its key is optional: absence is reported and means off,
  // instead of ending the load.
  try {
    need_vad = is_on(config[base + "need_vad"]);
  } catch (const qbl::conf_not_find& e) {
    CONFIG_REPORT("WARNING: %s", e.what());
    need_vad = false;
  }

  // The key must exist but may be blank, which means no file. Time words share word_change_map
  // with the word changes below and are read first, so a word found in both files keeps its
  // time-word replacement.
  const std::string time_word_path = config[base + "time_word_path"];
  if (!time_word_path.empty() && read_time_word(time_word_path) != 0) {
    YK_RICH_LOG(3, __FILE__, __func__, __LINE__, "section %s: cannot open time word file %s", name.c_str(),
                time_word_path.c_str());
    return -1;
  }
  const std::string word_change_path = config[base + "word_change_path"];
  if (!word_change_path.empty() && read_word_change(word_change_path) != 0) {
    YK_RICH_LOG(3, __FILE__, __func__, __LINE__, "section %s: cannot open word change file %s", name.c_str(),
                word_change_path.c_str());
    return -1;
  }
  CONFIG_REPORT("read word change %s", word_change_path.c_str());
  const std::string no_change_path = config[base + "word_no_change_path"];
  if (!no_change_path.empty() && read_word_no_change(no_change_path) != 0) {
    YK_RICH_LOG(3, __FILE__, __func__, __LINE__, "section %s: cannot open word no change file %s",
                name.c_str(), no_change_path.c_str());
    return -1;
  }

  dict_path = config[base + "dict_path"];
  tied_list = config[base + "tied_list"];
  // Both paths are needed to build the correction. Clearing it first means that a record read
  // again without them does not keep the earlier one.
  triphone_ajust.reset();
  if (!dict_path.empty() && !tied_list.empty()) {
    try {
      triphone_ajust = std::make_shared<TriphoneAjust>(tied_list, dict_path);
    } catch (const std::runtime_error& e) {
      YK_RICH_LOG(3, __FILE__, __func__, __LINE__, "section %s: %s", name.c_str(), e.what());
      return -1;
    }
  }

  if (need_vad) {
    try {
      if (!config[base + "vad_conf_path"].empty()) CONFIG_REPORT("start init");
    } catch (const qbl::conf_not_find& e) {
      CONFIG_REPORT("WARNING: %s", e.what());
    }
  }

  // Decoders walk slots 0 .. count-1 and dereference each, so the table must be
  // exactly that: every index in range, once, and naming a loaded network set.
  wfst_pair_num = 0;
  for (auto& slot : wfst_pairs) slot = nullptr;
  const qbl::pair_map& table = config.GetPairs(kDecoderRoot + "\\" + name + "\\wfst_config");
  // Slots are gathered locally and copied to the record only after every check has passed, so a
  // bad table leaves the record with no networks rather than some of them.
  WFSTPairFactory::WFST_pair* slots[kMaxWfstPairs] = {};
  std::set<int> used;
  for (const auto& [key, value] : table) {
    // As atoi reads it ("abc" is 0), but -1 for a number beyond int, which atoi would wrap.
    const int index = qbl::s2i(key, -1);
    if (index < 0 || index >= kMaxWfstPairs) {
      YK_RICH_LOG(3, __FILE__, __func__, __LINE__, "section %s: wfst_config slot %s outside 0..%d",
                  name.c_str(), key.c_str(), kMaxWfstPairs - 1);
      return -1;
    }
    // Different key texts can give the same index, such as "1" and "01". Without this check the
    // later one would overwrite the earlier.
    if (!used.insert(index).second) {
      YK_RICH_LOG(3, __FILE__, __func__, __LINE__, "section %s: wfst_config slot %s given twice", name.c_str(),
                  key.c_str());
      return -1;
    }
    WFSTPairFactory::WFST_pair* pair = pairs.get_pair(value);
    if (pair == nullptr) {
      YK_RICH_LOG(3, __FILE__, __func__, __LINE__, "section %s: wfst_config slot %s names no network set %s",
                  name.c_str(), key.c_str(), value.c_str());
      return -1;
    }
    slots[index] = pair;
  }
  // Indexes are unique and in range here, so count is at most kMaxWfstPairs and the loops stay
  // inside the array. Keys 0, 1 and 3 give count 3, and the empty slot 2 is then found. An empty
  // table passes with count 0.
  const int count = static_cast<int>(table.size());
  for (int i = 0; i < count; ++i) {
    if (slots[i] == nullptr) {
      YK_RICH_LOG(3, __FILE__, __func__, __LINE__, "section %s: wfst_config leaves slot %d empty", name.c_str(),
                  i);
      return -1;
    }
  }
  for (int i = 0; i < count; ++i) wfst_pairs[i] = slots[i];
  wfst_pair_num = count;
  return 0;
}

DecoderConfigFactory* DecoderConfigFactory::get_instance() {
  // The object is never deleted, so records remain reachable while other static objects are being
  // destroyed.
  static DecoderConfigFactory* instance = new DecoderConfigFactory();
  return instance;
}

int DecoderConfigFactory::load_resource(const qbl::CConfig& config) {
  return load_resource(config, *WFSTPairFactory::get_instance());
}

int DecoderConfigFactory::load_resource(const qbl::CConfig& config, const WFSTPairFactory& pairs) {
  for (const std::string& name : config.GetSubPath(kDecoderRoot)) {
    auto record = std::make_unique<Decoder_config>();
    if (record->read_binary(config, name, pairs) != 0) {
      YK_RICH_LOG(3, __FILE__, __func__, __LINE__, "decoder settings %s failed to load", name.c_str());
      return -1;
    }
    // When the name is already registered, the new record is discarded, so pointers handed out
    // earlier by get_config survive a second load.
    configs_.emplace(name, std::move(record));
  }
  return 0;
}

DecoderConfigFactory::Decoder_config* DecoderConfigFactory::get_config(const std::string& name) const {
  const auto it = configs_.find(name);
  return it == configs_.end() ? nullptr : it->second.get();
}

}  // namespace DX_SR

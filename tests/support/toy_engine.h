#pragma once

// A toy resource directory for the engine: sr.conf with one extractor, model, network
// set and decoder section, and the files they name (relative names), made by our own
// writers over the decoder kit's toy alphabet, lexicon tree and network:
//   toy.alphabet, toy.lextree, toy.wfst   the kit's toy resources ("ab" as a b)
//   toy.jmbi    GMM set of the kit's HMMs sil sp a b c, 39 values per frame
//   plp.cms     39 means 0 and 39 variances 1 (u16 39, u16 0, floats)
// Section names carry a suffix so that tests sharing the process-wide loaders do not
// meet each other's sections ("fe<S>", "FeatFile", "am<S>", "net<S>", "dec<S>").
// Header only; link the frame layer.

#include <cstdint>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "recognizer/acoustic/gmm_model_set.h"
#include "recognizer/decoding/alphabet.h"
#include "recognizer/decoding/lexicon_tree.h"
#include "tests/support/decoder_kit.h"
#include "tests/support/files.h"

namespace yk_test {

/// Key lines of one section; `edits` lines "key = value" replace or add a key and
/// "-key" removes it.
inline std::string toy_section(const std::string& name, std::vector<std::pair<std::string, std::string>> keys,
                               const std::string& edits, const std::string& tail = "") {
  std::istringstream lines(edits);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.empty()) continue;
    const bool drop = line[0] == '-';
    const std::size_t eq = line.find(" = ");
    const std::string key = drop ? line.substr(1) : line.substr(0, eq);
    std::erase_if(keys, [&key](const auto& kv) { return kv.first == key; });
    if (!drop) keys.emplace_back(key, eq == std::string::npos ? "" : line.substr(eq + 3));
  }
  std::string text = "<" + name + ">\n";
  for (const auto& [k, v] : keys) text += k + " = " + v + "\n";
  return text + tail + "</" + name + ">\n";
}

/// Edits per section kind for toy_sr_conf.
struct ToyEdits {
  std::string extractor, featfile, model, network, decoder;
};

inline std::string toy_sr_conf(const std::string& s, const ToyEdits& e = ToyEdits()) {
  const std::string fe = toy_section(
      "fe" + s,
      {{"cms_path", "plp.cms"}, {"hlda_path", ""}, {"which_remover", "0"}, {"is_off_line", "0"},
       {"frame_rate", "160"}, {"src_samp_rate", "625"}, {"compress_fact", "0.33"}, {"num_cep_coef", "12"},
       {"num_hlda_dim", "0"}, {"num_plp_dim", "39"}, {"cep_lifter", "22"}, {"only_fbank", "0"}, {"max_order", "2"},
       {"num_chans", "24"}, {"pre_emphasis", "0.97"}, {"use_ham", "1"}, {"lpc_order", "12"}, {"cep_scale", "1"},
       {"voice_frame_size", "400"}, {"low_fbank_freq", "-1"}, {"hi_fbank_freq", "-1"}, {"use_power", "1"},
       {"double_fft", "0"}, {"warp_freq", "1"}, {"warp_lower_cut_off", "0"}, {"warp_upper_cut_off", "0"},
       {"is_half_online", "0"}, {"cms_win", "0"}, {"use_hlda", "0"}, {"cms_scale", "1"}, {"ham_win_size", "400"}},
      e.extractor);
  const std::string featfile = toy_section(
      "FeatFile",
      {{"cms_path", ""}, {"hlda_path", ""}, {"is_off_line", "1"}, {"frame_rate", "160"}, {"src_samp_rate", "625"},
       {"compress_fact", "0"}, {"num_cep_coef", "0"}, {"num_hlda_dim", "0"}, {"num_plp_dim", "156"},
       {"cep_lifter", "0"}, {"only_fbank", "0"}, {"max_order", "0"}, {"num_chans", "0"}, {"pre_emphasis", "0"},
       {"use_ham", "0"}, {"lpc_order", "0"}, {"cep_scale", "0"}, {"voice_frame_size", "0"}, {"low_fbank_freq", "0"},
       {"hi_fbank_freq", "0"}, {"use_power", "0"}, {"double_fft", "0"}, {"warp_freq", "0"},
       {"warp_lower_cut_off", "0"}, {"warp_upper_cut_off", "0"}, {"is_half_online", "0"}, {"cms_win", "0"},
       {"use_hlda", "0"}, {"cms_scale", "0"}, {"ham_win_size", "0"}},
      e.featfile);
  const std::string am =
      toy_section("am" + s, {{"calc_confidence", "0"}, {"type", "gmm"}, {"hmm_file", "toy.jmbi"}}, e.model);
  const std::string net = toy_section(
      "net" + s,
      {{"mainBeam", "200"}, {"phoneEndBeam", "150"}, {"phoneStartBeam", "160"}, {"wordEmitBeam", "170"},
       {"maxHyps", "3000"}, {"bin_file", "toy.wfst"}, {"dict_file", "toy.alphabet"}, {"lmScaleFactor", "9"},
       {"insPenalty", "-5"}, {"lexicon_tree", "toy.lextree"}, {"big_lm", ""}, {"gram_wfst", ""},
       {"reverse_gram_wfst", ""}, {"child_bin_file", ""}},
      e.network);
  const std::string dec = toy_section(
      "dec" + s,
      {{"confidence_thresh", "0.5"}, {"top_confidence_thresh", "0.75"}, {"speed_first", "0"},
       {"special_char_root", "0"}, {"decode_n_best_seprator", "' '"}, {"need_phone_trace", "0"},
       {"need_converse_time", "0"}, {"need_vad", "0"}, {"time_word_path", ""}, {"word_change_path", ""},
       {"word_no_change_path", ""}, {"dict_path", ""}, {"tied_list", ""}},
      e.decoder, "<wfst_config>\n0 = net" + s + "\n</wfst_config>\n");
  return "<DX_SR>\n<Extractor>\n" + fe + featfile + "</Extractor>\n<Models>\n" + am + "</Models>\n<WfstNetwork>\n" +
         net + "</WfstNetwork>\n<WfstDecoder>\n" + dec + "</WfstDecoder>\n</DX_SR>\n";
}

/// The GMM set of the toy HMMs: one Gaussian per HMM over `dim` values.
inline int toy_gmm_set(DX_SR::GmmModelSet& set, int dim = 39) {
  set.set_vec_size(dim);
  set.addVarVec("v", std::vector<float>(static_cast<std::size_t>(dim), 1.0f));
  set.addTransMatrix("t3", 3, {0, 1, 0, 0, 0.5f, 0.5f, 0, 0, 0});
  int i = 0;
  for (const char* name : {"sil", "sp", "a", "b", "c"}) {
    set.addMeanVec(std::string("m") + name, std::vector<float>(static_cast<std::size_t>(dim), 0.1f * i));
    set.addMixture(std::string("x") + name, {i}, {0});
    set.addGMM(std::string("g") + name, i, {1.0f});
    set.addHMM(name, {-1, i, -1}, 0);
    ++i;
  }
  return set.finish();
}

/// Writes the files of the toy directory (not sr.conf); 0 on success.
inline int write_toy_resources(const std::filesystem::path& dir) {
  DX_SR::Alphabet alphabet;
  if (toy_alphabet(alphabet) != 0) return -1;
  {
    std::ofstream out(dir / "toy.alphabet", std::ios::binary);
    out << alphabet;
    if (!out) return -1;
  }
  DX_SR::LexiconTree tree;
  if (toy_lexicon(tree, alphabet) != 0) return -1;
  {
    std::ofstream out(dir / "toy.lextree", std::ios::binary);
    if (tree.write_bin(out) != 0 || !out) return -1;
  }
  auto net = toy_network("0 1 3 0\n1 2 4 12 0.5\n2\n", alphabet);
  if (!net) return -1;
  {
    std::ofstream out(dir / "toy.wfst", std::ios::binary);
    if (net->writeBinary(out) != 0 || !out) return -1;
  }
  DX_SR::GmmModelSet set;
  if (toy_gmm_set(set) != 0 || set.write_binary((dir / "toy.jmbi").string()) != 0) return -1;
  // u16 dimension, u16 unused, 39 means, 39 variances.
  std::string cms(4 + 8 * 39, '\0');
  const std::uint16_t dim = 39;
  std::memcpy(&cms[0], &dim, 2);
  for (int k = 0; k < 39; ++k) {
    const float mean = 0.0f, var = 1.0f;
    std::memcpy(&cms[4 + 4 * k], &mean, 4);
    std::memcpy(&cms[4 + 4 * (39 + k)], &var, 4);
  }
  write_file(dir / "plp.cms", cms);
  return 0;
}

}  // namespace yk_test

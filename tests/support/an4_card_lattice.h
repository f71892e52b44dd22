#pragma once

// The word lattice a "Lattice" channel leaves on a `cards` recording of the an4 kit:
// the main network accepts any one of the five card transcripts. The engine must have
// been started on the kit's folder (TSInit) before a lattice is asked for.

#include <cstdint>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "an4_features.h"
#include "an4_resources.h"
#include "recognizer/decoding/alphabet.h"
#include "recognizer/decoding/lexicon_tree.h"
#include "recognizer/decoding/wfst_network.h"
#include "recognizer/decoding/wfst_network_build.h"
#include "recognizer/frame/channel.h"
#include "recognizer/frame/dx_sr.h"
#include "recognizer/frame/i_lattice.h"

namespace yk_test {

inline void an4_put32(std::string& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}
inline void an4_putf(std::string& out, float f) {
  uint32_t v;
  std::memcpy(&v, &f, 4);
  an4_put32(out, v);
}

// The network set bytes of the main-network command: two skipped words, then the
// network in the version-2 stream form, laid out here from the built tables (scale 1,
// penalty 0, so the stored weights are the raw ones).
inline std::string an4_network_set_bytes(const Juicer::WFSTNetwork& net) {
  std::string out;
  an4_put32(out, 0);
  an4_put32(out, 0);
  an4_put32(out, 2);
  an4_put32(out, static_cast<uint32_t>(net.initState));
  an4_put32(out, static_cast<uint32_t>(net.maxState));
  an4_put32(out, static_cast<uint32_t>(net.maxState + 1));
  for (int s = 0; s <= net.maxState; ++s) {
    const Juicer::WFSTState& st = net.states[s];
    an4_put32(out, static_cast<uint32_t>(st.finalInd()));
    an4_put32(out, static_cast<uint32_t>(st.nTrans()));
    if (st.nTrans() > 0) an4_put32(out, st.trans);
  }
  an4_put32(out, net.nFinalStates);
  for (uint32_t f = 0; f < net.nFinalStates; ++f) an4_putf(out, net.finalStates[f].weight);
  an4_put32(out, net.nTransitions);
  for (uint32_t a = 0; a < net.nTransitions; ++a) {
    const Juicer::WFSTTransition& t = net.transitions[a];
    an4_put32(out, t.toState);
    an4_putf(out, t.weight);
    an4_put32(out, static_cast<uint32_t>(t.inLabel));
    an4_put32(out, static_cast<uint32_t>(t.outLabel));
  }
  return out;
}

// The card recordings and the bytes of a main network accepting any one of their
// transcripts, from the kit in `dir`; `text_out`, when given, gets the network's text
// form. 0, or -1 with a reason.
inline int an4_cards_network(const std::string& dir, std::vector<an4kit::Utterance>& cards, std::string& bytes,
                             std::string& error, std::string* text_out = nullptr) {
  DX_SR::Alphabet alphabet;
  DX_SR::LexiconTree tree;
  std::ifstream in(dir + "/an4.alphabet", std::ios::binary);
  in >> alphabet;
  if (!in || alphabet.verify() != 0) return error = "an4.alphabet unreadable in " + dir, -1;
  std::ifstream t(dir + "/an4.lextree", std::ios::binary);
  if (tree.read_bin(t, &alphabet) != 0) return error = "an4.lextree unreadable in " + dir, -1;
  cards.clear();
  for (const auto& u : an4kit::utterances())
    if (u.name.rfind("cards", 0) == 0) cards.push_back(u);
  if (cards.empty()) return error = "no cards recordings listed", -1;
  std::vector<std::vector<std::string>> transcripts;
  for (const auto& u : cards) transcripts.push_back(u.words);
  std::string text;
  if (an4kit::reference_network_text(alphabet, tree, transcripts, text, error) != 0) return -1;
  DX_SR::WFSTNetworkBuild build;
  std::unique_ptr<Juicer::WFSTNetwork> net(build.build_from_str(text, &alphabet, 1.0f, 0.0f));
  if (!net) return error = "cards network not built", -1;
  if (net->state_table_size() != static_cast<uint32_t>(net->maxState + 1))
    return error = "cards network state table size", -1;
  bytes = an4_network_set_bytes(*net);
  if (text_out) *text_out = text;
  return 0;
}

// Decodes one recording on a fresh "Lattice" channel with the network bytes and fills
// `lattice` with the channel's word lattice. 0, or -1 with a reason.
inline int an4_recording_lattice(const std::string& bytes, const an4kit::Utterance& u, DX_SR::ILattice& lattice,
                                 std::string& error) {
  std::vector<int16_t> pcm;
  if (an4kit::read_pcm16(u.audio, pcm, error) != 0) return -1;
  std::unique_ptr<DX_SR::Channel> ch(static_cast<DX_SR::Channel*>(TSGetHandle("an4", "an4", "an4", "Lattice", -1, false)));
  if (!ch) return error = "no Lattice channel", -1;
  if (TSSetParam(ch.get(), 18, nullptr, 0) != 0) return error = "command 18 refused", -1;
  if (TSSetParam(ch.get(), 12, bytes.data(), static_cast<int>(bytes.size())) != 0)
    return error = "main network refused", -1;
  if (TSStart(ch.get(), true) != 0) return error = "start failed", -1;
  std::string raw(reinterpret_cast<const char*>(pcm.data()), pcm.size() * 2);
  const std::size_t block = 4800 * 2;
  for (std::size_t at = 0; at < raw.size(); at += block) {
    const std::size_t n_bytes = std::min(block, raw.size() - at);
    if (TSAddData(ch.get(), raw.data() + at, static_cast<int>(n_bytes)) != 0) return error = "audio refused", -1;
    if (TSDecode(ch.get(), 1 << 20) != 0) return error = "decode failed", -1;
  }
  if (TSEnd(ch.get()) != 0) return error = "end failed", -1;
  DX_SR::ILattice* target = &lattice;
  if (TSGetLattice(ch.get(), target) != 0) return error = "no lattice", -1;
  return 0;
}

}  // namespace yk_test

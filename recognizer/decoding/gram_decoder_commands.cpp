// Network commands, flags and results of the grammar decoder.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>

#include "recognizer/decoding/alphabet.h"
#include "recognizer/decoding/gram_decoder.h"
#include "recognizer/decoding/name_wfst_build.h"
#include "recognizer/decoding/net_collect.h"
#include "recognizer/decoding/wfst_collect.h"
#include "recognizer/decoding/wfst_error.h"
#include "recognizer/decoding/wfst_network_build.h"
#include "recognizer/frame/i_lattice.h"
#include "base/regular_file.h"

namespace DX_SR {
namespace GramDecoder {

namespace {

constexpr const char* kSource = "./inc/GramWfstDecoder";
// Both builders in this file, for the reference text and for the name list, take these two
// figures, so the two kinds of network are weighted alike.
constexpr float kRefLmScale = 9.0f;
constexpr float kRefInsPenalty = -5.0f;

}  // namespace

// The form of the result depends on the command: words that each end in a newline, or the raw
// bytes of a pointer. Another command returns -1 and leaves value untouched.
int GramDecoder::query_param(const DecoderCmd& cmd, std::string& value) {
  if (cmd == CMD_NETWORK_WORDS) {
    // The word labels on the configured networks' arcs, not a reference network's: what
    // a free recognition can say.
    std::set<int> labels;
    for (const Juicer::WFSTNetwork* net : wfst_collect_->base_networks()) {
      if (net == nullptr || net->transitions == nullptr) continue;
      for (std::uint32_t i = 0; i < net->nTransitions; ++i) {
        const int label = net->transitions[i].inLabel;
        if (alphabet_->is_word_label(label) && label != start_label_ && label != end_label_) labels.insert(label);
      }
    }
    // Different labels can give the same word. This second set merges them and sorts by spelling:
    // if labels 12 and 15 both read "read", the list holds it once.
    std::set<std::string> words;
    for (int label : labels) words.insert(alphabet_->word_of_pron_index(label));
    value.clear();
    for (const std::string& w : words) {
      if (w.empty()) continue;
      value += w;
      value += '\n';
    }
    return 0;
  }
  if (cmd != CMD_GET_ALPHABET) return -1;
  // The result is the address itself, sizeof(pointer) raw bytes and not text, so it means
  // something only within this process. The decoder keeps ownership.
  const Alphabet* address = alphabet_.get();
  value.assign(reinterpret_cast<const char*>(&address), sizeof address);
  return 0;
}

int GramDecoder::update_param(const DecoderCmd& cmd, std::string& value) {
  switch (cmd) {
    case CMD_SET_AVAILABLE: {
      // Grammar labels, as the collection addresses its slots.
      const std::size_t n = value.size() / sizeof(int32_t);
      // The division drops a partial number at the end: 10 bytes give 2 labels. The bytes are
      // copied because a string's buffer need not be aligned for int32_t.
      std::vector<int> labels(n);
      if (n > 0) std::memcpy(labels.data(), value.data(), n * sizeof(int32_t));
      wfst_collect_->set_available(labels.data(), static_cast<int>(n));
      refresh_available();
      return 0;
    }
    case CMD_ALL_AVAILABLE:
      wfst_collect_->reset();
      refresh_available();
      return 0;
    case CMD_RESTART:
      // Only the exact text "true" switches this on; "True" or "1" switches it off. The flag is
      // read when a token reaches a final state, so it takes effect within a running search.
      restart_on_ = value == "true";
      if (restart_on_)
        std::fprintf(stderr, "[DEBUG] %s:%d decoder enable wfst restart \n", kSource, 213);
      else
        std::fprintf(stderr, "[DEBUG] %s:%d decoder disable wfst restart\n", kSource, 216);
      return 0;
    case CMD_BIG_LM:
      big_lm_on_ = value == "true";
      if (big_lm_on_)
        std::fprintf(stderr, "[DEBUG] %s:%d decoder enable biglm\n", kSource, 222);
      else
        std::fprintf(stderr, "[DEBUG] %s:%d decoder disable biglm\n", kSource, 225);
      return 0;
    default:
      return IDecoder::update_param(cmd, value);
  }
}

int GramDecoder::set_main_beam(int beam) {
  thresh_group_->set_main_beam(beam);
  return 0;
}

// Replaces the reference network by one built from the text; empty text only removes it. The old
// network goes before the new one is built, so after -1 there is no reference network at all.
int GramDecoder::add_child_network(const std::string& network_text, const std::string&,
                                   const std::string& expand_words) {
  // The collection may still hold the old network as its main network: it is
  // reset before the network goes. A search started on it holds its states.
  wfst_collect_->reset();
  // The search stops until the next start, but the availability commands still read its
  // slot tables: no slot may keep the network that goes.
  if (ref_net_ != nullptr) {
    for (std::size_t i = 0; i < nets_.size(); ++i) {
      if (nets_[i] != ref_net_.get()) continue;
      // The entry arc points into the network's own arcs, so both tables are cleared together. A
      // null entry arc makes the search enter nothing through that slot.
      nets_[i] = nullptr;
      entry_arcs_[i] = nullptr;
    }
  }
  ref_net_.reset();
  // Set even when the build below fails or the text is empty: tokens may still point at arcs of
  // the freed network, and decode() refuses to run while this is set.
  nets_dropped_ = true;
  alphabet_->remove_expand_words();
  if (network_text.empty()) return 0;
  // The sentence's expand words are known before the text is checked against the
  // alphabet; their labels are those they get when added afterwards.
  alphabet_->add_expand_words(expand_words);
  WFSTNetworkBuild builder;
  std::unique_ptr<Juicer::WFSTNetwork> net(
      builder.build_from_str(network_text, alphabet_.get(), kRefLmScale, kRefInsPenalty));
  // A label beyond the decodable's HMM count would ask for scores it does not have. decodable_ is
  // dereferenced here, so it must be set before a text is given.
  if (net != nullptr && wfst_collect_->check_hmm_labels(*net, decodable_->num_hmms()) != 0) net.reset();
  if (net == nullptr) {
    alphabet_->remove_expand_words();
    return -1;
  }
  ref_net_ = std::move(net);
  // The collection only borrows this pointer; ref_net_ stays the owner. That is why the reset at
  // the top has to come before ref_net_ is released.
  wfst_collect_->set_main_network(ref_net_.get(), nullptr);
  return 0;
}

// Loads a network, and optionally its alphabet, into locals, so a file that fails to load leaves
// the decoder as it was. An empty network path counts as success, and an empty pattern list is
// only logged.
int GramDecoder::add_child_net_file(const std::string& network_file, const std::string& pattern_names,
                                    const std::string& alphabet_file) {
  if (network_file.empty()) {
    std::fprintf(stderr, "[INFO ] %s:%d empty wfst file path\n", kSource, 259);
    return 0;
  }
  if (pattern_names.empty()) std::fprintf(stderr, "[INFO ] %s:%d empty pattern_name_list\n", kSource, 263);
  // The alphabet is read first and taken only when everything else succeeded.
  std::unique_ptr<Alphabet> replacement;
  if (!alphabet_file.empty()) {
    std::ifstream in = base_tools::ifstream_regular(alphabet_file, std::ios::binary);
    if (!in) {
      std::fprintf(stderr, "[ERROR] %s:%d can not open alphabet file %s\n", kSource, __LINE__, alphabet_file.c_str());
      return -1;
    }
    replacement = std::make_unique<Alphabet>();
    in >> *replacement;
    // Reading up to the end of the file can set the fail bit together with the eof bit, so that
    // pair is let through and verify() decides. A failure before the end is damage.
    if (in.fail() && !in.eof()) {
      std::fprintf(stderr, "[ERROR] %s:%d damaged alphabet file %s\n", kSource, __LINE__, alphabet_file.c_str());
      return -1;
    }
    if (replacement->verify() != 0) return -1;
  }
  std::ifstream file = base_tools::ifstream_regular(network_file, std::ios::binary);
  if (!file) {
    std::fprintf(stderr, "[ERROR] %s:%d can not open wfst file %s\n", kSource, __LINE__, network_file.c_str());
    return -1;
  }
  auto net = std::make_unique<Juicer::WFSTNetwork>();
  // The network is read against the alphabet that will be in force afterwards: the new one if a
  // file was given, else the current one.
  if (net->readBinary(file, replacement != nullptr ? replacement.get() : alphabet_.get()) != 0) return -1;
  file.close();
  // Zero means the collection did not take the network; net then still owns it and frees it on
  // return.
  if (wfst_collect_->add_child_network(net.get(), pattern_names) == 0) return -1;
  net.release();  // the collection owns it now
  // The contents are moved into the existing object instead of swapping the pointer, so an address
  // handed out by CMD_GET_ALPHABET stays valid.
  if (replacement != nullptr) *alphabet_ = std::move(*replacement);
  return 0;
}

// The name builder writes the network as text, which is then parsed like a reference text. An
// empty name list resets the collection instead.
int GramDecoder::update_child_network(const std::vector<std::string>& names, const std::string& pattern) {
  if (name_builder_ == nullptr) return -1;
  if (names.empty()) {
    wfst_collect_->reset();
    return 0;
  }
  std::ostringstream text;
  try {
    name_builder_->buildName(names, text);
  } catch (const wfst::WfstError& e) {
    std::fprintf(stderr, "[ERROR] %s:%d name network not built: %s\n", kSource, __LINE__, e.what());
    return -1;
  }
  // Names that yield no text change nothing, unlike an empty name list, which resets the
  // collection.
  if (text.str().empty()) return 0;
  std::istringstream in(text.str());
  WFSTNetworkBuild builder;
  std::unique_ptr<Juicer::WFSTNetwork> net(builder.build_from_stream(in, alphabet_.get(), kRefLmScale, kRefInsPenalty));
  if (net == nullptr) return -1;
  // The reset waits until the new network is built, so a failed build keeps the present ones. A
  // refusal by the collection on the next step comes after the reset.
  wfst_collect_->reset();
  if (wfst_collect_->add_child_network(net.get(), pattern) == 0) return -1;
  net.release();  // the collection owns it now
  return 0;
}

int GramDecoder::remove_child_network(const std::string& name) {
  return wfst_collect_->remove_child_network(name) == 1 ? 0 : -1;
}

int GramDecoder::add_mixed_net_path(const std::string& path, const float& lambda) {
  int result = 0;
  std::set<OnDemandWfst*> done;
  OnDemandWfst** table = wfst_collect_->get_demand_wfst();
  for (int i = 0; i < slot_count_ && i < len_; ++i) {
    OnDemandWfst* od = table[i];
    // Several slots can share one object, which must take the net once: with the same object in
    // slots 0 and 2, slot 2 is skipped. A failure is remembered, but the remaining objects are
    // still tried.
    if (od == nullptr || !done.insert(od).second) continue;
    if (od->add_mixed_net_path(path, lambda) != 0) result = -1;
  }
  return result;
}

// Unlike the path variant, this reaches only the first base entry. Having no slots counts as
// success, having no object there as an error.
int GramDecoder::add_mixed_net_buffer(const std::string& blob, const float& lambda, const std::string& alphabet_file) {
  if (slot_count_ <= 0) return 0;
  OnDemandWfst* od = len_ > 0 ? wfst_collect_->get_base_demand_wfst()[0] : nullptr;
  if (od == nullptr) {
    std::fprintf(stderr, "%s:%d:%s\n", kSource, 380, "big gram wfst is not set");
    return -1;
  }
  return od->add_mixed_net_buffer(blob, lambda, alphabet_file);
}

// Follows the best end token's trace from the last record back to the first and links the states
// into a single chain. With an empty trace the lattice's start is null.
int GramDecoder::get_lattice(ILattice* lattice) {
  if (lattice == nullptr) return -1;
  if (lattice->is_filled()) lattice->clear_forms();
  ILattice::State* newer = nullptr;
  ILattice::State* state = nullptr;
  for (TraceRef h = best_end_.trace; h != 0;) {
    const WordRst* r = &trace_pool_.at(h);
    h = r->prev;
    state = new ILattice::State();
    state->frame = r->frame;
    state->label = r->label;
    state->score = r->conf_sum;
    std::snprintf(state->word, sizeof state->word, "%s", alphabet_->word_of_pron_index(r->label).c_str());
    if (r->label == sil_label_) {
      state->is_special = 1;
    } else {
      const bool word = r->label >= alphabet_->word_label_range().first &&
                        r->label < alphabet_->word_label_range().second && r->label != start_label_;
      // The condition groups as (word || label >= expand_end_): those are ordinary states, while
      // the start label and the labels left over are special.
      state->is_special = word || r->label >= expand_end_ ? 0 : 1;
    }
    // The walk's first state is the last in time. If it is silence it gets no arc; otherwise its
    // arc leads to null. For the trace A, B, silence the chain is A to B to silence, and silence
    // ends it.
    if (!(newer == nullptr && r->label == sil_label_)) {
      ILattice::Arc* arc = new ILattice::Arc();
      arc->from = state;
      arc->to = newer;
      arc->next_out = state->out_arcs;
      state->out_arcs = arc;
      arc->next_in = nullptr;
      if (newer != nullptr) newer->in_arcs = arc;
    }
    newer = state;
  }
  lattice->start = state;
  return 0;
}

// Each state holds only its end frame, so a word begins where the state before it ended.
void GramDecoder::convert_latt_to_tmp_result(SR_RESULT& result) {
  ILattice lattice;
  get_lattice(&lattice);
  const std::string separator = word_separate_ ? " " : "";
  std::string text;
  int prev_frame = 0;
  int frames = 0;
  float scores = 0.0f;
  result.words.clear();
  for (const ILattice::State* s = lattice.start; s != nullptr;) {
    std::string item;
    if (s->is_special) {
      if (s->label == sil_label_ && output_silence_) item = "[SILENCE]";
    } else {
      item = s->word;
      SR_RESULT_WORD w;
      w.word = s->word;
      w.score = s->score2;
      // A frame counts as 10 ms: with the previous state ending at frame 12 and this one at 30,
      // the word spans 120 to 300 ms and adds 18 frames.
      w.begin_ms = prev_frame * 10;
      w.end_ms = s->frame * 10;
      result.words.push_back(w);
      frames += s->frame - prev_frame;
      scores += s->score2;
    }
    // Items are joined: no separator before the first or after the last.
    if (!item.empty()) text += (text.empty() ? "" : separator) + item;
    // Done for special states too, so that a pause is not counted into the word after it.
    prev_frame = s->frame;
    s = s->out_arcs != nullptr ? s->out_arcs->to : nullptr;
  }
  result.text = text;
  result.avg_word_score = result.words.empty() ? 0.0f : scores / static_cast<float>(result.words.size());
  result.word_frames = frames;
}

int GramDecoder::get_nbest(std::vector<SR_RESULT>& results) {
  results.resize(1);
  // resize(1) keeps an element the caller already had, so it is cleared here. There is one result
  // even when nothing was recognized; its text is then empty.
  results[0] = SR_RESULT();
  convert_latt_to_tmp_result(results[0]);
  return 0;
}

}  // namespace GramDecoder
}  // namespace DX_SR

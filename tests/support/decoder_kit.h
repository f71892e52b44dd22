#pragma once

// Test kit for decoders: a scripted decodable (HMM topologies and per-frame state
// scores given by the test, requests recorded) and a toy alphabet, lexicon tree and
// networks built from text. Header only; link the decoding library.
//
// The toy resources agree with ScriptedDecodable::toy(): HMM number h has alphabet
// label h + 1.
//   HMMs   0 sil (5 states: mixtures 0 1 2)   1 sp (3 states, mixture 1, tee 0.3)
//          2 a (3 states: 3)   3 b (3 states: 4)   4 c (5 states: 5 6 7); 10 outputs
//   labels 1-5 HMMs sil sp a b c; 6-9 monophones sil a b c; 10 <s>; 11 </s>; 12 ab_0;
//          13 ba_0; 14 cab_0; 15-17 grammar $g1 $g2 $g3; 18 expand $e1; 19 #phi

#include <stdlib.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "recognizer/acoustic/i_decoderable.h"
#include "recognizer/acoustic/i_models.h"
#include "recognizer/decoding/alphabet.h"
#include "recognizer/decoding/decoder_config.h"
#include "recognizer/decoding/lexicon_tree.h"
#include "recognizer/decoding/wfst_network.h"
#include "recognizer/decoding/wfst_network_build.h"

namespace yk_test {

/// One HMM of a scripted model.
struct ScriptedHmm {
  std::string name;
  int states = 0;                         // entry and exit included
  std::vector<int> gmms;                  // output of emitting states 1 .. states - 2
  std::vector<std::vector<float>> trans;  // states x states log weights, -FLT_MAX: none
  float tee = -FLT_MAX;                   // log weight of entry -> exit
};

/// Left-to-right topology: entry -> 1, each emitting state loops with probability
/// self_loop and moves on otherwise. With tee_prob > 0 the entry also jumps to the
/// exit with that probability (and into state 1 with the rest).
inline ScriptedHmm left_to_right(const std::string& name, const std::vector<int>& gmms, float self_loop,
                                 float tee_prob = 0.0f) {
  ScriptedHmm h;
  h.name = name;
  h.states = static_cast<int>(gmms.size()) + 2;
  h.gmms = gmms;
  const std::size_t n = static_cast<std::size_t>(h.states);
  h.trans.assign(n, std::vector<float>(n, -FLT_MAX));
  h.trans[0][1] = std::log(1.0f - tee_prob);
  if (tee_prob > 0.0f) {
    h.trans[0][n - 1] = std::log(tee_prob);
    h.tee = std::log(tee_prob);
  }
  for (std::size_t s = 1; s + 1 < n; ++s) {
    h.trans[s][s] = std::log(self_loop);
    h.trans[s][s + 1] = std::log(1.0f - self_loop);
  }
  return h;
}

class ScriptedDecodable;

/// The model behind a scripted decodable: only the counts are real.
class ScriptedModels : public DX_SR::IModels {
 public:
  explicit ScriptedModels(ScriptedDecodable& owner) : owner_(owner) {}
  int32_t gmm_index(const int& hmm, const int& state) override;
  int32_t getNumHMMs() override;
  int32_t getInputVecSize() override { return 1; }
  int32_t get_frame_window_size() override { return 1; }
  int32_t get_frame_jump_size() override { return 1; }
  bool get_is_jump_wfst() override { return false; }
  int32_t getNumStates(int hmm) override;
  float getTeeLogProb(int hmm) override;
  int32_t pre_calc_type() override { return 0; }
  void update_batch(Batch&) override {}
  void calc(const int*, const int&) override {}
  int32_t set_vec_size_and_frame_window(int) override { return 0; }
  int32_t gmm_count() override;

 private:
  ScriptedDecodable& owner_;
};

/// A decodable whose model and frames the test writes. Frames are numbered from 0;
/// next_frame steps through them. A state the script leaves out scores kUnset.
class ScriptedDecodable : public DX_SR::IDecoderable {
 public:
  static constexpr float kUnset = -1000.0f;

  ScriptedDecodable() : models_(*this) {}

  /// The toy model described at the top of this file.
  static std::unique_ptr<ScriptedDecodable> toy() {
    auto d = std::make_unique<ScriptedDecodable>();
    d->add_hmm(left_to_right("sil", {0, 1, 2}, 0.6f));
    d->add_hmm(left_to_right("sp", {1}, 0.5f, 0.3f));
    d->add_hmm(left_to_right("a", {3}, 0.5f));
    d->add_hmm(left_to_right("b", {4}, 0.5f));
    d->add_hmm(left_to_right("c", {5, 6, 7}, 0.5f));
    d->set_output_count(10);
    return d;
  }
  /// As toy(), but "a" and "b" have 5 states too (mixtures 3 8 9 and 4 4 4).
  static std::unique_ptr<ScriptedDecodable> five_state() {
    auto d = std::make_unique<ScriptedDecodable>();
    d->add_hmm(left_to_right("sil", {0, 1, 2}, 0.6f));
    d->add_hmm(left_to_right("sp", {1}, 0.5f, 0.3f));
    d->add_hmm(left_to_right("a", {3, 8, 9}, 0.5f));
    d->add_hmm(left_to_right("b", {4, 4, 4}, 0.5f));
    d->add_hmm(left_to_right("c", {5, 6, 7}, 0.5f));
    d->set_output_count(10);
    return d;
  }
  /// As toy(), but "sp" has 4 states (mixtures 1 1, tee 0.3): decoders pass it
  /// through its tee instead of running it.
  static std::unique_ptr<ScriptedDecodable> toy_four_state_sp() {
    auto d = std::make_unique<ScriptedDecodable>();
    d->add_hmm(left_to_right("sil", {0, 1, 2}, 0.6f));
    d->add_hmm(left_to_right("sp", {1, 1}, 0.5f, 0.3f));
    d->add_hmm(left_to_right("a", {3}, 0.5f));
    d->add_hmm(left_to_right("b", {4}, 0.5f));
    d->add_hmm(left_to_right("c", {5, 6, 7}, 0.5f));
    d->set_output_count(10);
    return d;
  }

  /// Adds an HMM; returns its number.
  int add_hmm(ScriptedHmm hmm) {
    hmms_.push_back(std::move(hmm));
    ScriptedHmm& h = hmms_.back();
    std::vector<const float*> rows;
    for (const auto& r : h.trans) rows.push_back(r.data());
    rows_.push_back(std::move(rows));
    for (auto& f : frames_) f.push_back(std::vector<float>(static_cast<std::size_t>(h.states), kUnset));
    return static_cast<int>(hmms_.size()) - 1;
  }
  /// Number of model outputs; by default the largest mixture used + 1.
  void set_output_count(int n) { output_count_ = n; }
  /// Makes the decodable name a shared layout (null: its own).
  void set_layout_key(const void* key) { layout_key_ = key; }
  const void* layout_key() override { return layout_key_; }
  int output_count() const {
    if (output_count_ >= 0) return output_count_;
    int largest = -1;
    for (const auto& h : hmms_)
      for (int g : h.gmms) largest = std::max(largest, g);
    return largest + 1;
  }
  /// Appends n frames, every state at kUnset.
  void add_frames(int n) {
    for (int i = 0; i < n; ++i) {
      std::vector<std::vector<float>> f;
      for (const auto& h : hmms_) f.push_back(std::vector<float>(static_cast<std::size_t>(h.states), kUnset));
      frames_.push_back(std::move(f));
    }
  }
  void set_score(int frame, int hmm, int state, float score) {
    frames_.at(static_cast<std::size_t>(frame)).at(static_cast<std::size_t>(hmm)).at(static_cast<std::size_t>(state)) =
        score;
  }
  /// Lines "frame hmm state score" ('#' starts a comment line); frames are added as
  /// needed. Returns 0, or -1 at the first malformed line or unknown HMM or state.
  int set_scores(const std::string& text) {
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
      std::istringstream fields(line);
      std::string first;
      if (!(fields >> first) || first[0] == '#') continue;
      int frame = 0, hmm = 0, state = 0;
      float score = 0.0f;
      std::string rest;
      try {
        frame = std::stoi(first);
      } catch (...) {
        return -1;
      }
      if (!(fields >> hmm >> state >> score) || (fields >> rest) || frame < 0 || hmm < 0 ||
          hmm >= static_cast<int>(hmms_.size()) || state < 0 || state >= hmms_[static_cast<std::size_t>(hmm)].states)
        return -1;
      if (frame >= static_cast<int>(frames_.size())) add_frames(frame + 1 - static_cast<int>(frames_.size()));
      set_score(frame, hmm, state, score);
    }
    return 0;
  }
  void set_calc_confidence(bool on) { confidence_ = on; }
  void set_first_frame(int frame) { first_frame_ = frame; }

  // What the decoder asked for.
  /// The marks of every set_pre_calc (output_count() entries each, as a model reads).
  const std::vector<std::vector<int>>& requests() const { return requests_; }
  /// Frame of each request.
  const std::vector<int>& request_frames() const { return request_frames_; }
  /// log_likelihood calls for an output the current frame's request did not mark.
  int unrequested_reads() const { return unrequested_reads_; }
  int score_reads() const { return score_reads_; }
  const ScriptedHmm& hmm(int h) const { return hmms_.at(static_cast<std::size_t>(h)); }
  int frame_count() const { return static_cast<int>(frames_.size()); }

  // IDecoderable
  void set_pre_calc(const int* requested) override { set_pre_calc(requested, output_count()); }
  void set_pre_calc(const int* requested, int count) override {
    std::vector<int> marks(static_cast<std::size_t>(output_count()), 0);
    // A null list asks for every output.
    for (int o = 0; o < count && o < output_count(); ++o)
      marks[static_cast<std::size_t>(o)] = requested != nullptr ? requested[o] : 1;
    requests_.push_back(std::move(marks));
    request_frames_.push_back(current_);
  }
  int32_t gmm_index(int hmm, int state) override {
    if (!valid_state(hmm, state) || state < 1 || state > this->hmm(hmm).states - 2) return -1;
    return this->hmm(hmm).gmms[static_cast<std::size_t>(state - 1)];
  }
  float log_likelihood(int hmm, int state, float& posterior) override {
    ++score_reads_;
    if (current_ < 0 || current_ >= frame_count() || !valid_state(hmm, state)) return -FLT_MAX;
    const int g = gmm_index(hmm, state);
    const bool requested = !request_frames_.empty() && request_frames_.back() == current_ && g >= 0 &&
                           requests_.back()[static_cast<std::size_t>(g)] > 0;
    if (!requested) ++unrequested_reads_;
    const float score = frames_[static_cast<std::size_t>(current_)][static_cast<std::size_t>(hmm)]
                               [static_cast<std::size_t>(state)];
    if (confidence_) posterior = score;
    return score;
  }
  int32_t state_count(int hmm) override { return valid_hmm(hmm) ? this->hmm(hmm).states : 0; }
  float tee_weight(int hmm) override { return valid_hmm(hmm) ? this->hmm(hmm).tee : -FLT_MAX; }
  const float* const* trans_mat(int hmm) override {
    return valid_hmm(hmm) ? rows_[static_cast<std::size_t>(hmm)].data() : nullptr;
  }
  int32_t next_frame() override {
    if (current_ + 1 >= frame_count()) return -1;
    ++current_;
    return 0;
  }
  int32_t reverse_next_frame() override {
    if (current_ < 1) return -1;
    --current_;
    return 0;
  }
  int32_t curr_frame() override { return current_; }
  int32_t set_resource(DX_SR::IExtractor*, DX_SR::IModels*) override { return -1; }
  int32_t add_voice(unsigned char*, int length) override {
    if (length == 0) input_ended = 1;
    return 0;
  }
  DX_SR::IModels* get_model() override { return &models_; }
  int32_t reset() override {
    current_ = first_frame_ - 1;
    input_ended = 0;
    return 0;
  }
  int32_t reset_frame(int frame) override {
    if (frame < -1 || frame >= frame_count()) return -1;
    current_ = frame;
    return 0;
  }
  int32_t num_hmms() override { return static_cast<int32_t>(hmms_.size()); }
  bool do_calc_confidence() override { return confidence_; }

 private:
  bool valid_hmm(int hmm) const { return hmm >= 0 && hmm < static_cast<int>(hmms_.size()); }
  bool valid_state(int hmm, int state) const { return valid_hmm(hmm) && state >= 0 && state < this->hmm(hmm).states; }

  ScriptedModels models_;
  const void* layout_key_ = nullptr;
  std::vector<ScriptedHmm> hmms_;
  std::vector<std::vector<const float*>> rows_;        // per HMM: its matrix rows
  std::vector<std::vector<std::vector<float>>> frames_;  // frame -> HMM -> state -> score
  int output_count_ = -1;
  bool confidence_ = false;
  int first_frame_ = 0;
  int current_ = -1;
  std::vector<std::vector<int>> requests_;
  std::vector<int> request_frames_;
  int unrequested_reads_ = 0;
  int score_reads_ = 0;
};

inline int32_t ScriptedModels::gmm_index(const int& hmm, const int& state) { return owner_.gmm_index(hmm, state); }
inline int32_t ScriptedModels::getNumHMMs() { return owner_.num_hmms(); }
inline int32_t ScriptedModels::getNumStates(int hmm) { return owner_.state_count(hmm); }
inline float ScriptedModels::getTeeLogProb(int hmm) { return owner_.tee_weight(hmm); }
inline int32_t ScriptedModels::gmm_count() { return owner_.output_count(); }

/// A fresh directory under the system's temporary folder, removed with its content.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "yk_kit_XXXXXX").string();
    if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~TempDir() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  /// Writes text to a file of the directory; returns its path.
  std::string write(const std::string& name, const std::string& text) const {
    const std::filesystem::path p = path_ / name;
    std::ofstream(p, std::ios::binary) << text;
    return p.string();
  }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

/// The list texts of the toy resources.
struct ToyTexts {
  std::string hmms = "sil\nsp\na\nb\nc\n";
  std::string monos = "sil\na\nb\nc\n";
  std::string words = "<s> <s>\n</s> </s>\nab_0 ab\nba_0 ba\ncab_0 cab\n";
  std::string classes;
  std::string grammar = "$g1 $g1\n$g2 $g2\n$g3 $g3\n";
  std::string expand = "$e1 $e1\n";
  std::string lexicon = "ab_0 ab a b\nba_0 ba b a\ncab_0 cab c a b\n";
  std::string tiedlist = "sil\nsp\na\nb\nc\n";
};

/// An alphabet built from list texts the way the engine builds one from its files.
/// Returns parse_resource's status (0 on success).
inline int toy_alphabet(DX_SR::Alphabet& out, const ToyTexts& t = ToyTexts()) {
  TempDir dir;
  const std::string hmm = dir.write("hmm", t.hmms), mono = dir.write("mono", t.monos),
                    word = dir.write("word", t.words), cls = dir.write("class", t.classes),
                    grammar = dir.write("grammar", t.grammar), expand = dir.write("expand", t.expand);
  return out.parse_resource(DX_SR::Alphabet::kHmmNamesFromList, hmm.c_str(), mono.c_str(), word.c_str(),
                            cls.c_str(), grammar.c_str(), expand.c_str(), false);
}

/// A lexicon tree over the alphabet from lexicon and tied-list texts; 0 on success.
inline int toy_lexicon(DX_SR::LexiconTree& out, const DX_SR::Alphabet& alphabet, const ToyTexts& t = ToyTexts()) {
  TempDir dir;
  const std::string lexicon = dir.write("lexicon", t.lexicon), tied = dir.write("tiedlist", t.tiedlist);
  return out.parse_resource(&alphabet, lexicon.c_str(), tied.c_str());
}

/// A network from arc lines "src dst in out [cost]" and one final-state line (see
/// WFSTNetworkBuild); null when the text is refused.
inline std::unique_ptr<Juicer::WFSTNetwork> toy_network(const std::string& text, const DX_SR::Alphabet& alphabet,
                                                        float lm_scale = 1.0f, float ins_penalty = 0.0f) {
  DX_SR::WFSTNetworkBuild build;
  return std::unique_ptr<Juicer::WFSTNetwork>(build.build_from_str(text, &alphabet, lm_scale, ins_penalty));
}

/// A number drawn evenly from [lo, hi].
inline int pick(std::mt19937& rng, int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }

/// A random small network text: "0 1 15 0" into 3 to 7 states, 2 to 8 HMM arcs with
/// labels from hmm_labels and weights in [0, 2] in steps of 1 / weight_steps, then
/// min_words to 4 word arcs (ab, ba or cab) towards a later state, the last state final.
inline std::string random_network(std::mt19937& rng, const std::vector<int>& hmm_labels, int weight_steps,
                                  int min_words) {
  const int n_states = pick(rng, 3, 7);
  std::ostringstream text;
  text << "0 1 15 0\n";
  const int last_label = static_cast<int>(hmm_labels.size()) - 1;
  for (int i = pick(rng, 2, 8); i > 0; --i)
    text << pick(rng, 1, n_states - 1) << ' ' << pick(rng, 1, n_states - 1) << ' '
         << hmm_labels[static_cast<std::size_t>(pick(rng, 0, last_label))] << " 0 "
         << pick(rng, 0, 2 * weight_steps) / static_cast<double>(weight_steps) << '\n';
  for (int i = pick(rng, min_words, 4); i > 0; --i) {
    const int from = pick(rng, 1, n_states - 2);
    const int labels[] = {12, 13, 14};
    text << from << ' ' << pick(rng, from + 1, n_states - 1) << ' ' << labels[pick(rng, 0, 2)] << " 0 "
         << pick(rng, 0, 20) / 10.0 << '\n';
  }
  text << n_states - 1 << '\n';
  return text.str();
}

/// Score lines (see ScriptedDecodable::set_scores) for every emitting state of every
/// model of `model` over `frames` frames, each in [-5, -0.5] in steps of 0.01.
inline std::string random_scores(std::mt19937& rng, ScriptedDecodable& model, int frames) {
  std::ostringstream scores;
  for (int f = 0; f < frames; ++f)
    for (int h = 0; h < model.num_hmms(); ++h)
      for (int s = 1; s + 1 < model.state_count(h); ++s)
        scores << f << ' ' << h << ' ' << s << ' ' << -pick(rng, 50, 500) / 100.0 << '\n';
  return scores.str();
}

/// Appends `frames` frames to `model`, every emitting state scored evenly in
/// [-6, -0.5) from a generator seeded with `seed`.
inline void fill_random_frames(ScriptedDecodable& model, int frames, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> score(-6.0f, -0.5f);
  const int first = model.frame_count();
  model.add_frames(frames);
  for (int f = first; f < first + frames; ++f)
    for (int h = 0; h < model.num_hmms(); ++h)
      for (int s = 1; s + 1 < model.state_count(h); ++s) model.set_score(f, h, s, score(rng));
}

/// Per frame, HMM and state, the score that `model` gives after taking the score lines
/// (entry and exit states 0); empty when the lines are refused.
inline std::vector<std::vector<std::vector<float>>> frame_scores(ScriptedDecodable& model, const std::string& scores) {
  std::vector<std::vector<std::vector<float>>> frames;
  if (model.set_scores(scores) != 0) return frames;
  for (int f = 0; f < model.frame_count(); ++f) {
    if (model.reset_frame(f) != 0) return {};
    frames.emplace_back();
    for (int h = 0; h < model.num_hmms(); ++h) {
      frames.back().emplace_back(static_cast<std::size_t>(model.state_count(h)), 0.0f);
      for (int s = 1; s + 1 < model.state_count(h); ++s) {
        float posterior = 0.0f;
        frames.back().back()[static_cast<std::size_t>(s)] = model.log_likelihood(h, s, posterior);
      }
    }
  }
  return frames;
}

/// The arcs of a network text ("from to label output [cost]", the cost as a negative
/// weight) and its final state; arcs leaving the final state are dropped, as the network
/// builder does.
struct TextArc {
  int from, to, label;
  float weight;
};

inline std::vector<TextArc> text_arcs(const std::string& net, int& final_state) {
  std::vector<TextArc> arcs;
  final_state = -1;
  std::istringstream in(net);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream f(line);
    std::vector<double> v;
    for (double x = 0; f >> x;) v.push_back(x);
    if (v.size() == 1) final_state = static_cast<int>(v[0]);
    if (v.size() >= 4)
      arcs.push_back({static_cast<int>(v[0]), static_cast<int>(v[1]), static_cast<int>(v[2]),
                      v.size() > 4 ? -static_cast<float>(v[4]) : 0.0f});
  }
  std::erase_if(arcs, [&](const TextArc& a) { return a.from == final_state; });
  return arcs;
}

/// Best word sequence by plain Viterbi over network states and HMM states: an HMM arc
/// enters its model (entry transition), runs a frame per emitting state and leaves
/// through the exit transition at the end of a frame; word arcs take no frame. Only
/// arcs crossed in the last frame can reach the final state; none when none does.
inline std::optional<std::vector<std::string>> viterbi_words(const std::string& net, ScriptedDecodable& model,
                                       const std::vector<std::vector<std::vector<float>>>& frames) {
  using Arc = TextArc;
  int final_state = -1;
  const std::vector<Arc> arcs = text_arcs(net, final_state);
  const std::map<int, std::string> words = {{12, "ab"}, {13, "ba"}, {14, "cab"}};
  struct Hyp {
    float score = -FLT_MAX;
    std::vector<std::string> words;
  };
  auto better = [](Hyp& to, float c, const std::vector<std::string>& w) {
    if (c > to.score) to = {c, w};
  };
  auto closure = [&](std::map<int, Hyp>& at) {
    for (auto& [state, hyp] : at)  // word arcs only lead to later states
      for (const Arc& a : arcs) {
        if (a.from != state || a.label <= model.num_hmms() || hyp.score == -FLT_MAX) continue;
        std::vector<std::string> w = hyp.words;
        if (words.count(a.label) != 0) w.push_back(words.at(a.label));
        better(at[a.to], hyp.score + a.weight, w);
      }
  };
  std::map<int, Hyp> at;
  at[1] = {0.0f, {}};
  closure(at);
  // Emitting-state hypotheses of every HMM arc (slot j = HMM state j).
  std::vector<std::vector<Hyp>> inside(arcs.size());
  for (std::size_t e = 0; e < arcs.size(); ++e)
    if (arcs[e].label <= model.num_hmms()) inside[e].resize(static_cast<std::size_t>(model.state_count(arcs[e].label - 1)));
  for (const auto& frame : frames) {
    std::map<int, Hyp> next;
    for (std::size_t e = 0; e < arcs.size(); ++e) {
      if (inside[e].empty()) continue;
      const int h = arcs[e].label - 1;
      const int k = model.state_count(h);
      const float* const* a = model.trans_mat(h);
      std::vector<Hyp> now(static_cast<std::size_t>(k));
      const Hyp entry = at.count(arcs[e].from) != 0 ? at[arcs[e].from] : Hyp{};
      for (int j = 1; j + 1 < k; ++j) {
        Hyp& slot = now[static_cast<std::size_t>(j)];
        if (entry.score > -FLT_MAX && a[0][j] > -FLT_MAX) better(slot, entry.score + arcs[e].weight + a[0][j], entry.words);
        for (int i = 1; i <= j; ++i) {
          const Hyp& from = inside[e][static_cast<std::size_t>(i)];
          if (from.score > -FLT_MAX && a[i][j] > -FLT_MAX) better(slot, from.score + a[i][j], from.words);
        }
        if (slot.score > -FLT_MAX) slot.score += frame[static_cast<std::size_t>(h)][static_cast<std::size_t>(j)];
      }
      inside[e] = now;
      const Hyp& last = now[static_cast<std::size_t>(k - 2)];
      if (last.score > -FLT_MAX) better(next[arcs[e].to], last.score + a[k - 2][k - 1], last.words);
    }
    closure(next);
    at = next;
  }
  if (at.count(final_state) == 0 || at[final_state].score == -FLT_MAX) return std::nullopt;
  return at[final_state].words;
}

/// Word arc weights of a random network come in tenths; a distinct thousandth on each
/// keeps two word arcs between the same states from tying.
inline std::string untie_words(const std::string& text) {
  std::istringstream in(text);
  std::ostringstream out;
  std::string line;
  for (int n = 1; std::getline(in, line); ++n) {
    std::istringstream f(line);
    int from = 0, to = 0, label = 0, output = 0;
    double weight = 0.0;
    if (f >> from >> to >> label >> output >> weight && label >= 12) {
      out << from << ' ' << to << ' ' << label << ' ' << output << ' ' << weight + n / 1000.0 << '\n';
    } else {
      out << line << '\n';
    }
  }
  return out.str();
}

/// A ladder network of `states` states: four HMM arcs (sil a b c) between
/// neighbours and a word arc every tenth state. With sentence_ends, each word state
/// also closes the sentence (label 11) into one extra final state; else the last
/// ladder state is final.
inline std::string ladder_network(int states, bool sentence_ends) {
  std::ostringstream text;
  text << "0 1 15 0\n";
  for (int s = 1; s < states; ++s)
    for (int label : {1, 3, 4, 5}) text << s << ' ' << s + 1 << ' ' << label << " 0 " << (label == 1 ? 0.5 : 0.1) << '\n';
  for (int s = 10; s < states; s += 10) {
    text << s << ' ' << s + 1 << ' ' << 12 + (s / 10) % 3 << " 0 0.2\n";
    if (sentence_ends) text << s << ' ' << states + 1 << " 11 0 3.0\n";
  }
  if (sentence_ends)
    text << states << ' ' << states + 1 << " 11 0\n" << states + 1 << '\n';
  else
    text << states << '\n';
  return text.str();
}

/// A decoder settings record over one toy network set whose main network (and child
/// network, when given) is built from text with scale 1 and penalty 0. Beams start off
/// (0); tests set them on `pair`.
struct ToySettings {
  explicit ToySettings(const std::string& main_text, const std::string& child_text = "",
                       const ToyTexts& texts = ToyTexts()) {
    pair.alphabet = std::make_unique<DX_SR::Alphabet>();
    ok = toy_alphabet(*pair.alphabet, texts) == 0;
    auto tree = std::make_unique<DX_SR::LexiconTree>();
    ok = ok && toy_lexicon(*tree, *pair.alphabet, texts) == 0;
    pair.lexicon_tree = std::move(tree);
    pair.wfst_network = toy_network(main_text, *pair.alphabet);
    ok = ok && pair.wfst_network != nullptr;
    if (!child_text.empty()) {
      pair.child_wfst_network = toy_network(child_text, *pair.alphabet);
      ok = ok && pair.child_wfst_network != nullptr;
    }
    pair.lmScaleFactor = 1.0f;
    config.wfst_pairs[0] = &pair;
    config.wfst_pair_num = 1;
  }
  /// Every beam of the set at once (0: off).
  void set_beams(unsigned main, unsigned phone_start, unsigned phone_end, unsigned word_emit, unsigned max_hyps) {
    pair.mainBeam = main;
    pair.phoneStartBeam = phone_start;
    pair.phoneEndBeam = phone_end;
    pair.wordEmitBeam = word_emit;
    pair.maxHyps = max_hyps;
  }

  bool ok = false;
  DX_SR::WFSTPairFactory::WFST_pair pair;
  DX_SR::DecoderConfigFactory::Decoder_config config;
};

}  // namespace yk_test

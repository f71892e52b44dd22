// Search-only speed of the grammar decoder: frame scores come from a scripted table, so
// the time is the token passing alone. Reported as the real-time factor (seconds of
// search per second of audio, 10 ms frames) and as time per HMM instance emitted in a
// frame.
//   reference: a 15-word sentence network with two pronunciations per word, optional
//              short pauses and silences, installed as the evaluation installs it.
//   big_lm:    a loop over the same 15 words with the big language model composed on
//              demand (reverse unigram grammar, full bigram grammar with back-off).
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "recognizer/decoding/gram_decoder.h"
#include "recognizer/decoding/gram_wfst_network.h"
#include "tests/support/decoder_kit.h"
#include "tests/support/gram_image.h"

namespace {

constexpr int kPhones = 30;     // phone HMMs p0 .. p29 (labels 3 .. 32)
constexpr int kWords = 15;
constexpr int kVariants = 2;
constexpr int kFramesPerState = 2;

int phone_of(int word, int variant, int i) { return (word * 7 + variant * 3 + i * 5) % kPhones; }
int phone_count(int word) { return 3 + word % 2; }

struct Resources {
  Resources() {
    yk_test::ToyTexts t;
    t.hmms = "sil\nsp\n";
    t.monos = "sil\n";
    t.tiedlist = "sil\nsp\n";
    for (int p = 0; p < kPhones; ++p) {
      t.hmms += "p" + std::to_string(p) + "\n";
      t.monos += "p" + std::to_string(p) + "\n";
      t.tiedlist += "p" + std::to_string(p) + "\n";
    }
    t.words = "<s> <s>\n</s> </s>\n";
    t.lexicon.clear();
    for (int w = 0; w < kWords; ++w) {
      for (int v = 0; v < kVariants; ++v) {
        const std::string pron = "w" + std::to_string(w) + "_" + std::to_string(v);
        t.words += pron + " w" + std::to_string(w) + "\n";
        t.lexicon += pron + " w" + std::to_string(w);
        for (int i = 0; i < phone_count(w); ++i) t.lexicon += " p" + std::to_string(phone_of(w, v, i));
        t.lexicon += "\n";
      }
    }
    t.grammar = "$g1 $g1\n";
    t.expand = "$e1 $e1\n";
    pair.alphabet = std::make_unique<DX_SR::Alphabet>();
    ok = yk_test::toy_alphabet(*pair.alphabet, t) == 0;
    const DX_SR::Alphabet& a = *pair.alphabet;
    first_word = a.word_start_index("w0");
    // Word loop for the big language model: every pronunciation from state 1 back to 1.
    std::ostringstream loop;
    int next = 3;
    loop << "0 1 " << a.word_index("$g1") << " 0\n1 2 1 0\n";
    for (int w = 0; w < kWords; ++w)
      for (int v = 0; v < kVariants; ++v) {
        int from = 1;
        for (int i = 0; i < phone_count(w); ++i) {
          loop << from << ' ' << next << ' ' << 3 + phone_of(w, v, i) << " 0\n";
          from = next++;
        }
        const int label = first_word + 2 * w + v;
        loop << from << " 1 " << label << ' ' << label << "\n";
      }
    loop << "2\n";
    pair.wfst_network = yk_test::toy_network(loop.str(), a, 9.0f, -5.0f);
    ok = ok && pair.wfst_network != nullptr;
    pair.lmScaleFactor = 9.0f;
    pair.insPenalty = -5.0f;
    pair.mainBeam = 160;
    pair.phoneStartBeam = 120;
    pair.phoneEndBeam = 120;
    pair.wordEmitBeam = 120;
    pair.maxHyps = 2000;
    // Grammars over word labels: reverse unigram; full bigram with back-off to the root.
    std::vector<std::vector<yk_test::gram_arc>> reverse(1), full(kWords * kVariants + 1);
    for (int k = 0; k < kWords * kVariants; ++k)
      reverse[0].push_back({0, -2.7f, static_cast<std::uint32_t>(first_word + k)});
    full[0] = reverse[0];
    for (auto& arc : full[0]) arc.to = arc.label - first_word + 1;
    for (int k = 0; k < kWords * kVariants; ++k) {
      auto& s = full[static_cast<std::size_t>(k) + 1];
      s.push_back({0, -0.7f, 0});
      const int follower = (k / 2 + 1) % kWords;
      for (int v = 0; v < kVariants; ++v)
        s.push_back({static_cast<std::uint32_t>(2 * follower + v + 1), -0.4f,
                     static_cast<std::uint32_t>(first_word + 2 * follower + v)});
    }
    pair.reverse_gram_wfst = load(yk_test::gram_image(reverse, {{0, 0.0f}}));
    pair.gram_wfst = load(yk_test::gram_image(full, {{0, 0.0f}}));
    config.wfst_pairs[0] = &pair;
    config.wfst_pair_num = 1;

    // The sentence network: sil?, then per word one chain per pronunciation, sp or
    // nothing between words, sil? at the end.
    std::ostringstream ref;
    const int phi = 0;  // input 0: the back-off label, taken in no frame
    ref << "0 1 " << a.word_index("$g1") << " 0\n1 2 1 0\n1 2 " << phi << " 0\n";
    int at = 2;
    next = 3;
    for (int w = 0; w < kWords; ++w) {
      const int end = next++;
      for (int v = 0; v < kVariants; ++v) {
        int from = at;
        for (int i = 0; i < phone_count(w); ++i) {
          ref << from << ' ' << next << ' ' << 3 + phone_of(w, v, i) << " 0\n";
          from = next++;
        }
        ref << from << ' ' << end << ' ' << first_word + 2 * w + v << " 0\n";
      }
      const int gap = next++;
      ref << end << ' ' << gap << " 2 0\n" << end << ' ' << gap << ' ' << phi << " 0\n";
      at = gap;
    }
    const int final_state = next++;
    ref << at << ' ' << final_state << " 1 0\n" << at << ' ' << final_state << ' ' << phi << " 0\n" << final_state << "\n";
    reference = ref.str();

    // Model: sil and the phones with three emitting states, sp with one and a tee.
    model = std::make_unique<yk_test::ScriptedDecodable>();
    model->add_hmm(yk_test::left_to_right("sil", {0, 1, 2}, 0.6f));
    model->add_hmm(yk_test::left_to_right("sp", {3}, 0.5f, 0.3f));
    for (int p = 0; p < kPhones; ++p)
      model->add_hmm(yk_test::left_to_right("p" + std::to_string(p), {4 + 3 * p, 5 + 3 * p, 6 + 3 * p}, 0.5f));
    // Frames: 20 of silence, the sentence (first pronunciations), 20 of silence; the
    // spoken states score -1, everything else a random -9 .. -3.
    std::vector<std::pair<int, int>> spoken;  // (hmm, state) per frame
    for (int f = 0; f < 20; ++f) spoken.push_back({0, 1 + f * 3 / 20});
    for (int w = 0; w < kWords; ++w)
      for (int i = 0; i < phone_count(w); ++i)
        for (int s = 1; s <= 3; ++s)
          for (int k = 0; k < kFramesPerState; ++k) spoken.push_back({2 + phone_of(w, 0, i), s});
    for (int f = 0; f < 20; ++f) spoken.push_back({0, 1 + f * 3 / 20});
    frames = static_cast<int>(spoken.size());
    model->add_frames(frames);
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> noise(-9.0f, -3.0f);
    for (int f = 0; f < frames; ++f) {
      for (int h = 0; h < model->num_hmms(); ++h)
        for (int s = 1; s + 1 < model->state_count(h); ++s) model->set_score(f, h, s, noise(rng));
      model->set_score(f, spoken[static_cast<std::size_t>(f)].first, spoken[static_cast<std::size_t>(f)].second, -1.0f);
    }
  }

  static std::unique_ptr<DX_SR::GramWfstNetwork> load(const std::string& image) {
    auto net = std::make_unique<DX_SR::GramWfstNetwork>();
    std::istringstream in(image);
    if (net->read_stream(in) != 0) return nullptr;
    return net;
  }

  bool ok = false;
  int first_word = -1;
  int frames = 0;
  std::string reference;
  DX_SR::WFSTPairFactory::WFST_pair pair;
  DX_SR::DecoderConfigFactory::Decoder_config config;
  std::unique_ptr<yk_test::ScriptedDecodable> model;
};

Resources& resources() {
  static Resources r;
  return r;
}

void run(benchmark::State& state, bool big_lm) {
  Resources& r = resources();
  if (!r.ok || r.pair.gram_wfst == nullptr || r.pair.reverse_gram_wfst == nullptr) {
    state.SkipWithError("resources not built");
    return;
  }
  DX_SR::GramDecoder::GramDecoder decoder(&r.config, r.model.get(), 0);
  std::string value = big_lm ? "true" : "false";
  decoder.update_param(DX_SR::IDecoder::CMD_BIG_LM, value);
  if (!big_lm && decoder.add_child_network(r.reference, "", "") != 0) {
    state.SkipWithError("reference network refused");
    return;
  }
  std::size_t instances = 0;
  const long emitted_before = decoder.instance_frames();
  for (auto _ : state) {
    r.model->reset();
    decoder.reset();
    decoder.decode(r.model.get(), r.frames);
    instances = decoder.instance_count();
  }
  const double emitted = static_cast<double>(decoder.instance_frames() - emitted_before);
  if (decoder.best_score() == -FLT_MAX) state.SkipWithError("no path reached the end");
  const double audio_seconds = r.frames * 0.01;
  state.counters["rtf"] = benchmark::Counter(audio_seconds, benchmark::Counter::kIsIterationInvariantRate |
                                                                benchmark::Counter::kInvert);
  state.counters["frames"] = r.frames;
  state.counters["instances"] = static_cast<double>(instances);
  // Search time per instance emitted in a frame, the cost the kit's first pass multiplies.
  state.counters["ns_per_instance_frame"] =
      benchmark::Counter(emitted * 1e-9, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_GramDecoderReference(benchmark::State& state) { run(state, false); }
void BM_GramDecoderBigLm(benchmark::State& state) { run(state, true); }

BENCHMARK(BM_GramDecoderReference)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GramDecoderBigLm)->Unit(benchmark::kMillisecond);

}  // namespace

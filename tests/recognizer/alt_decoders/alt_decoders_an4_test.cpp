// Real speech through "Lite", "Trellis" and "Mix" channels on the an4 resource kit.
// The test lays out its own engine folder: the kit's files plus a network set "cards"
// accepting any of the card transcripts and a set "distract" accepting the other
// recordings' transcripts. Lite and Trellis channels over "cards" must return each card
// recording's own transcript; a Mix channel over both sets must return the lattice the
// mix rule picks from its two grammar decoders run alone, on every run, and that is the
// card's transcript too. A CTC channel over a repeating-unit form of "cards", scored by a
// random frame-skipping network model, must give the best path of a plain dynamic
// programme, however the recording is fed; a Mix channel scored by that model (which
// offers every third frame) must return what a grammar channel returns.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <thread>
#include <string>
#include <vector>

#include "an4_features.h"
#include "an4_resources.h"
#include "frontend/extractor_factory.h"
#include "recognizer/acoustic/i_models_factory.h"
#include "recognizer/acoustic/simple_decodable.h"
#include "recognizer/alt_decoders/mix_decoder.h"
#include "recognizer/decoding/decoder_config.h"
#include "recognizer/decoding/gram_decoder.h"
#include "recognizer/decoding/alphabet.h"
#include "recognizer/decoding/lexicon_tree.h"
#include "recognizer/decoding/wfst_network.h"
#include "recognizer/decoding/wfst_network_build.h"
#include "recognizer/frame/channel.h"
#include "recognizer/frame/dx_sr.h"
#include "recognizer/frame/i_lattice.h"
#include "recognizer/frame/lite_channel.h"
#include "tests/support/debian_data.h"
#include "tests/support/decoder_kit.h"
#include "tests/support/nnet_files.h"

namespace {

const std::string kKit = std::string(YK_TEST_BINARY_DIR) + "/an4_resources";

std::string network_section(const std::string& name, const std::string& beam = "400") {
  return "<" + name + ">\nmainBeam " + beam + "\nphoneEndBeam " + beam + "\nphoneStartBeam " + beam +
         "\nwordEmitBeam " + beam + "\nmaxHyps 20000\nbin_file " + name +
         ".wfst\ndict_file an4.alphabet\nlmScaleFactor 1.0\ninsPenalty 0.0\nlexicon_tree an4.lextree\nbig_lm\n"
         "gram_wfst\nreverse_gram_wfst\nchild_bin_file\n</" +
         name + ">\n";
}

std::string decoder_section(const std::string& name, const std::vector<std::string>& sets) {
  std::string s = "<" + name +
                  ">\nconfidence_thresh 0\ntop_confidence_thresh 0\nspeed_first 0\nspecial_char_root 0\n"
                  "decode_n_best_seprator ' '\nneed_phone_trace 0\nword_separate 1\noutput_silence 0\n"
                  "need_converse_time 0\nneed_vad 0\ntime_word_path\nword_change_path\nword_no_change_path\n"
                  "dict_path\ntied_list\n<wfst_config>\n";
  for (std::size_t i = 0; i < sets.size(); ++i) s += std::to_string(i) + " " + sets[i] + "\n";
  return s + "</wfst_config>\n</" + name + ">\n";
}

std::string configuration() {
  // "an4_online" hands features on as the audio comes, so the frame-jump model's batches
  // (each frame locked for writing while scored) stay short.
  std::string online = an4kit::extractor_section("an4_online");
  const std::string offline = "\nis_off_line 1\n";
  const std::size_t at = online.find(offline);
  if (at != std::string::npos) online.replace(at, offline.size(), "\nis_off_line 0\n");
  std::ostringstream s;
  s << "<DX_SR>\n<Extractor>\n" << an4kit::extractor_section("an4") << online << "</Extractor>\n"
    << "<Models>\n<an4>\ntype gmm\ncalc_confidence 1\nhmm_file an4.jmbi\n</an4>\n"
    << "<ctc>\ncalc_confidence 1\ntype lstm\ndnn_file ctc.net\nprior_bin ctc.prior\nconfig_file ctc.side\n"
       "jp_frame 3\nscale 1.0\n</ctc>\n</Models>\n"
    << "<WfstNetwork>\n" << network_section("cards") << network_section("distract")
    << network_section("units", "100000") << "</WfstNetwork>\n"
    << "<WfstDecoder>\n" << decoder_section("cards", {"cards"}) << decoder_section("distract", {"distract"})
    << decoder_section("mix", {"cards", "distract"}) << decoder_section("units", {"units"})
    << decoder_section("mix4", {"cards", "distract", "cards", "distract"}) << "</WfstDecoder>\n</DX_SR>\n";
  return s.str();
}

// Words of the linked chain at the lattice's start, states without a word skipped.
std::vector<std::string> chain_words(const DX_SR::ILattice& l) {
  std::vector<std::string> out;
  for (const DX_SR::ILattice::State* s = l.start; s != nullptr && s->out_arcs != nullptr && s->out_arcs->to != nullptr;) {
    s = s->out_arcs->to;
    if (!s->is_special && s->word[0] != '\0') out.push_back(s->word);
  }
  return out;
}

// Decodes the recording on the channel; the lattice's best chain, or {"<failed>"}.
std::vector<std::string> run_on(std::unique_ptr<DX_SR::Channel> ch, const std::vector<int16_t>& pcm,
                                DX_SR::MixDecoder::ResultInfo* info) {
  const std::vector<std::string> failed{"<failed>"};
  if (!ch) return failed;
  if (TSSetParam(ch.get(), 18, nullptr, 0) != 0) return failed;
  if (TSStart(ch.get(), true) != 0) return failed;
  std::string raw(reinterpret_cast<const char*>(pcm.data()), pcm.size() * 2);
  const std::size_t block = 4800 * 2;
  for (std::size_t at = 0; at < raw.size(); at += block) {
    const std::size_t n = std::min(block, raw.size() - at);
    if (TSAddData(ch.get(), raw.data() + at, static_cast<int>(n)) != 0) return failed;
    if (TSDecode(ch.get(), 1 << 20) != 0) return failed;
  }
  if (TSEnd(ch.get()) != 0) return failed;
  DX_SR::ILattice lattice;
  DX_SR::ILattice* p = &lattice;
  if (TSGetLattice(ch.get(), p) != 0) return failed;
  if (info != nullptr) DX_SR::MixDecoder::summary_lattice(&lattice, *info);
  return chain_words(lattice);
}

std::vector<std::string> run(const char* decoder, const char* kind, const std::vector<int16_t>& pcm) {
  return run_on(std::unique_ptr<DX_SR::Channel>(
                    static_cast<DX_SR::Channel*>(TSGetHandle("an4", "an4", decoder, kind, -1, false))),
                pcm, nullptr);
}

// A grammar channel over network set `index` of the "mix" settings: one of the mix
// decoder's sub-decoders, run alone.
std::vector<std::string> run_sub_decoder(int index, const std::vector<int16_t>& pcm,
                                         DX_SR::MixDecoder::ResultInfo& info) {
  std::unique_ptr<DX_SR::IExtractor> extractor = DX_SR::ExtractorFactory::get_instance()->get_extractor("an4");
  std::unique_ptr<DX_SR::IModels> models = DX_SR::IModelsFactory::get_instance()->get_models("an4", -1);
  DX_SR::DecoderConfigFactory::Decoder_config* config = DX_SR::DecoderConfigFactory::get_instance()->get_config("mix");
  if (!extractor || !models || config == nullptr) return {"<failed>"};
  auto decodable = std::make_unique<DX_SR::SimpleDecodable<DX_SR::ObservationStream>>(models.release(), extractor.release());
  auto decoder = std::make_unique<DX_SR::GramDecoder::GramDecoder>(config, decodable.get(), index, false,
                                                                DX_SR::WfstCollect::SetScope::kOwnSetOnly);
  return run_on(std::make_unique<DX_SR::LiteChannel>(std::move(decodable), std::move(decoder)), pcm, &info);
}

// The card recordings of the an4 set with their samples; an unreadable one names its error.
struct card_recording {
  an4kit::Utterance u;
  std::vector<int16_t> pcm;
};
std::vector<card_recording> card_recordings(std::string& error) {
  std::vector<card_recording> cards;
  for (const auto& u : an4kit::utterances()) {
    if (u.name.rfind("cards", 0) != 0) continue;
    cards.push_back({u, {}});
    if (an4kit::read_pcm16(u.audio, cards.back().pcm, error) != 0) return {};
  }
  return cards;
}

class AltDecodersAn4 : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new yk_test::TempDir;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(kKit, ec))
      if (entry.path().filename() != "sr.conf")
        std::filesystem::create_symlink(std::filesystem::absolute(entry.path()), dir_->path() / entry.path().filename(),
                                        ec);
    std::string error;
    DX_SR::Alphabet alphabet;
    DX_SR::LexiconTree tree;
    {
      std::ifstream in(kKit + "/an4.alphabet", std::ios::binary);
      in >> alphabet;
      std::ifstream t(kKit + "/an4.lextree", std::ios::binary);
      if (alphabet.verify() != 0 || tree.read_bin(t, &alphabet) != 0) return;
    }
    std::vector<std::vector<std::string>> cards, others;
    for (const auto& u : an4kit::utterances()) (u.name.rfind("cards", 0) == 0 ? cards : others).push_back(u.words);
    for (const auto& [name, transcripts] : {std::pair{"cards", cards}, std::pair{"distract", others}}) {
      std::string text;
      if (an4kit::reference_network_text(alphabet, tree, transcripts, text, error) != 0) return;
      DX_SR::WFSTNetworkBuild build;
      std::unique_ptr<Juicer::WFSTNetwork> net(build.build_from_str(text, &alphabet, 1.0f, 0.0f));
      std::ofstream out(dir_->path() / (std::string(name) + ".wfst"), std::ios::binary);
      if (!net || net->writeBinary(out) != 0) return;
    }
    // "units": the cards network with a self-loop (cost 0.5) behind every HMM arc, so a
    // one-frame unit may repeat, as a CTC network lets it.
    std::string units;
    if (an4kit::reference_network_text(alphabet, tree, cards, units, error) != 0) return;
    const int mono = alphabet.mono_label_range().first;
    std::set<std::pair<int, int>> loops;
    for (const yk_test::TextArc& a : yk_test::text_arcs(units, final_state_))
      if (a.label >= 1 && a.label < mono) loops.insert({a.to, a.label});
    for (const auto& [state, label] : loops)
      units += std::to_string(state) + " " + std::to_string(state) + " " + std::to_string(label) + " 0 0.5\n";
    {
      DX_SR::WFSTNetworkBuild build;
      std::unique_ptr<Juicer::WFSTNetwork> net(build.build_from_str(units, &alphabet, 1.0f, 0.0f));
      std::ofstream out(dir_->path() / "units.wfst", std::ios::binary);
      if (!net || net->writeBinary(out) != 0) return;
    }
    units_ = units;
    // The CTC model: one affine layer over three stacked frames (a frame jump of 3) and a
    // softmax with one output per HMM label.
    const int outputs = mono - 1;
    std::mt19937 rng(7);
    dir_->write("ctc.net", yk_test::affine_record(yk_test::random_affine(rng, outputs, 3 * an4kit::kModelDim, 0.2f)) +
                               yk_test::softmax_record(outputs));
    dir_->write("ctc.prior", yk_test::prior_file(std::vector<float>(static_cast<std::size_t>(outputs), 0.0f)));
    // One emitting state per HMM, its output the HMM's own (what state -1 reads).
    std::vector<std::vector<int32_t>> map;
    for (int h = 0; h < outputs; ++h) map.push_back({3, h, 0});
    const std::vector<std::vector<float>> one_state = {
        {-1e10f, 0.0f, -1e10f}, {-1e10f, -0.5f, -1.0f}, {-1e10f, -1e10f, -1e10f}};
    dir_->write("ctc.side", yk_test::side_file({one_state}, map));
    dir_->write("sr.conf", configuration());
    testing::internal::CaptureStderr();
    started_ = TSInit(dir_->path().c_str(), "sr.conf", 0);
    start_log_ = testing::internal::GetCapturedStderr();
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }
  void SetUp() override {
    ASSERT_TRUE(yk_test::debian_data_present(yk_test::pocketsphinx_testdata("goforward.raw")));
    ASSERT_EQ(started_, 0) << start_log_;
  }
  static yk_test::TempDir* dir_;
  static std::string units_;  // text of the "units" network
  static int final_state_;
  static int started_;
  static std::string start_log_;
};
yk_test::TempDir* AltDecodersAn4::dir_ = nullptr;
std::string AltDecodersAn4::units_;
int AltDecodersAn4::final_state_ = -1;
int AltDecodersAn4::started_ = -1;
std::string AltDecodersAn4::start_log_;

TEST_F(AltDecodersAn4, CardRecordingsOnLiteTrellisAndMixChannels) {
  std::vector<std::vector<std::string>> distract;
  for (const auto& u : an4kit::utterances())
    if (u.name.rfind("cards", 0) != 0) distract.push_back(u.words);
  ASSERT_FALSE(distract.empty());
  std::string error;
  const std::vector<card_recording> cards = card_recordings(error);
  ASSERT_TRUE(error.empty()) << error;
  int mix_results = 0;
  for (const auto& [u, pcm] : cards) {
    SCOPED_TRACE(u.name);
    EXPECT_EQ(run("cards", "Lite", pcm), u.words);
    EXPECT_EQ(run("cards", "Trellis", pcm), u.words);
    // The mix rule over its two grammar decoders run alone, one after the other.
    std::vector<DX_SR::MixDecoder::ResultInfo> infos(2);
    const std::vector<std::string> alone[] = {run_sub_decoder(0, pcm, infos[0]), run_sub_decoder(1, pcm, infos[1])};
    // Each searches its own set: "cards" finds the card, "distract" one of its own
    // transcripts or nothing.
    EXPECT_EQ(alone[0], u.words);
    EXPECT_TRUE(alone[1].empty() || std::find(distract.begin(), distract.end(), alone[1]) != distract.end())
        << ::testing::PrintToString(alone[1]);
    const int chosen = DX_SR::MixDecoder::choose(infos);
    ASSERT_GE(chosen, 0);
    // A chosen lattice without a start state leaves the mix decoder without a result.
    const std::vector<std::string> expected =
        infos[static_cast<std::size_t>(chosen)].total == -FLT_MAX ? std::vector<std::string>{"<failed>"} : alone[chosen];
    if (expected.front() != "<failed>") ++mix_results;
    for (int repeat = 0; repeat < 2; ++repeat) {
      const std::vector<std::string> mixed = run("mix", "Mix", pcm);
      EXPECT_EQ(mixed, expected) << repeat;
      EXPECT_EQ(mixed, u.words) << repeat;
    }
  }
  EXPECT_EQ(cards.size(), 5u);
  EXPECT_EQ(mix_results, 5);
}

// A grammar channel over settings with both sets searches set 0, "cards", where both
// sets enter their networks.
TEST_F(AltDecodersAn4, GramChannelOverSeveralSetsSearchesSetZero) {
  std::string error;
  const std::vector<card_recording> cards = card_recordings(error);
  ASSERT_TRUE(error.empty()) << error;
  for (const auto& [u, pcm] : cards) {
    SCOPED_TRACE(u.name);
    EXPECT_EQ(run("mix", "Gram", pcm), u.words);
  }
  EXPECT_EQ(cards.size(), 5u);
}

// Several four-decoder Mix channels decoding at once (run under ThreadSanitizer too).
TEST_F(AltDecodersAn4, ParallelMixChannels) {
  std::vector<an4kit::Utterance> cards;
  for (const auto& u : an4kit::utterances())
    if (u.name.rfind("cards", 0) == 0) cards.push_back(u);
  ASSERT_GE(cards.size(), 3u);
  std::vector<std::vector<int16_t>> pcm(3);
  std::vector<std::vector<std::string>> expected(3);
  for (std::size_t i = 0; i < 3; ++i) {
    std::string error;
    ASSERT_EQ(an4kit::read_pcm16(cards[i].audio, pcm[i], error), 0) << error;
    expected[i] = run("mix4", "Mix", pcm[i]);
  }
  EXPECT_NE(expected[1], std::vector<std::string>{"<failed>"});
  std::vector<std::vector<std::vector<std::string>>> got(3);
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < 3; ++i)
    threads.emplace_back([&, i] {
      for (int repeat = 0; repeat < 2; ++repeat) got[i].push_back(run("mix4", "Mix", pcm[i]));
    });
  for (auto& t : threads) t.join();
  for (std::size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(cards[i].name);
    for (const auto& words : got[i]) EXPECT_EQ(words, expected[i]);
  }
}

TEST_F(AltDecodersAn4, MixChannelCreateDestroyLoops) {
  for (int i = 0; i < 20; ++i) {
    void* handle = TSGetHandle("an4", "an4", "mix4", "Mix", -1, false);
    ASSERT_NE(handle, nullptr);
    if (i % 3 == 0) {
      EXPECT_EQ(TSStart(handle, true), 0);
      std::vector<char> silence(3200, 0);
      EXPECT_EQ(TSAddData(handle, silence.data(), static_cast<int>(silence.size())), 0);
      EXPECT_EQ(TSDecode(handle, 100), 0);
    }
    EXPECT_EQ(TSReleaseHandle(handle), 0);
  }
}

// Best path of a CTC search by plain dynamic programming over (frame, state) of the
// network text: an HMM arc takes one frame and adds its unit's score, every other arc
// (label 0 too) takes none; the words are the word labels crossed other than the
// sentence symbols and "LVCSR_0". The answer is the best path into the final state in
// the last frame that reached it, the start counting as one.
struct CtcBest {
  float score = -FLT_MAX;
  std::string text;
};

CtcBest ctc_best_path(const std::string& net, int final_state, const DX_SR::Alphabet& a,
                      const std::vector<std::vector<float>>& unit) {
  const std::vector<yk_test::TextArc> arcs = yk_test::text_arcs(net, final_state);
  const int mono = a.mono_label_range().first;
  const int lvcsr = a.word_index("LVCSR_0");
  std::map<int, CtcBest> at;
  at[arcs.front().from] = {0.0f, ""};
  auto closure = [&](std::map<int, CtcBest>& hyps) {
    for (bool changed = true; changed;) {
      changed = false;
      for (const yk_test::TextArc& arc : arcs) {
        if (arc.label >= 1 && arc.label < mono) continue;
        const auto from = hyps.find(arc.from);
        if (from == hyps.end()) continue;
        const bool word = a.is_word_label(arc.label) && arc.label != a.start_symbol() &&
                          arc.label != a.end_symbol() && arc.label != lvcsr;
        const CtcBest next{from->second.score + arc.weight,
                           from->second.text + (word ? a.word_of_pron_index(arc.label) : "")};
        CtcBest& to = hyps[arc.to];
        if (next.score > to.score) {
          to = next;
          changed = true;
        }
      }
    }
  };
  closure(at);
  CtcBest best = at.count(final_state) != 0 ? at[final_state] : CtcBest{};
  for (const std::vector<float>& frame : unit) {
    std::map<int, CtcBest> next;
    for (const auto& [state, hyp] : at)
      for (const yk_test::TextArc& arc : arcs) {
        if (arc.from != state || arc.label < 1 || arc.label >= mono) continue;
        const float c = hyp.score + frame[static_cast<std::size_t>(arc.label - 1)] + arc.weight;
        CtcBest& to = next[arc.to];
        if (c > to.score) to = {c, hyp.text};
      }
    closure(next);
    at = std::move(next);
    if (at.count(final_state) != 0) best = at[final_state];
  }
  return best;
}

// The channel's one-best text and score after the recording went in `piece` bytes at a
// time, each followed by a decode of `frames` frames; {"<failed>"} on a failure.
CtcBest ctc_result(void* h, const std::vector<int16_t>& pcm, std::size_t piece, int frames) {
  const CtcBest failed{-FLT_MAX, "<failed>"};
  if (TSStart(h, true) != 0) return failed;
  std::string raw(reinterpret_cast<const char*>(pcm.data()), pcm.size() * 2);
  for (std::size_t at = 0; at < raw.size(); at += piece) {
    if (TSAddData(h, raw.data() + at, static_cast<int>(std::min(piece, raw.size() - at))) != 0) return failed;
    if (TSDecode(h, frames) != 0) return failed;
  }
  std::vector<SR_RESULT> results;
  if (TSEnd(h) != 0 || TSGetResult(h, results, 1) != 0 || results.size() != 1) return failed;
  return {results[0].score, results[0].text};
}

TEST_F(AltDecodersAn4, CtcChannelGivesThePlainBestPathHoweverFed) {
  ASSERT_FALSE(units_.empty());
  std::string error;
  const std::vector<card_recording> cards = card_recordings(error);
  ASSERT_TRUE(error.empty()) << error;
  ASSERT_GE(cards.size(), 4u);
  DX_SR::Alphabet alphabet;
  {
    std::ifstream in(kKit + "/an4.alphabet", std::ios::binary);
    in >> alphabet;
    ASSERT_EQ(alphabet.verify(), 0);
  }
  const int units = alphabet.mono_label_range().first - 1;
  void* h = TSGetHandle("an4", "ctc", "units", "CTC", -1, false);
  ASSERT_NE(h, nullptr);
  for (std::size_t c = 0; c < 2; ++c) {
    const std::vector<int16_t>& pcm = cards[c].pcm;
    SCOPED_TRACE(cards[c].u.name);
    // Unit scores from a decodable of the test's own, every output asked for by name.
    std::unique_ptr<DX_SR::IExtractor> extractor = DX_SR::ExtractorFactory::get_instance()->get_extractor("an4");
    std::unique_ptr<DX_SR::IModels> models = DX_SR::IModelsFactory::get_instance()->get_models("ctc", -1);
    ASSERT_TRUE(extractor && models);
    DX_SR::SimpleDecodable<DX_SR::ObservationStream> decodable(models.release(), extractor.release());
    std::string raw(reinterpret_cast<const char*>(pcm.data()), pcm.size() * 2);
    ASSERT_EQ(decodable.add_voice(reinterpret_cast<unsigned char*>(raw.data()), static_cast<int>(raw.size())), 0);
    ASSERT_EQ(decodable.add_voice(nullptr, 0), 0);
    const std::vector<int> every(static_cast<std::size_t>(decodable.get_model()->gmm_count()), 1);
    std::vector<std::vector<float>> unit;
    while (decodable.next_frame() == 0) {
      decodable.set_pre_calc(every.data(), static_cast<int>(every.size()));
      unit.emplace_back();
      for (int u = 0; u < units; ++u) {
        float posterior = 0.0f;
        unit.back().push_back(decodable.log_likelihood(u, -1, posterior));
        ASSERT_GT(unit.back().back(), -FLT_MAX) << "frame " << decodable.curr_frame() << " unit " << u;
      }
    }
    ASSERT_GT(unit.size(), 30u);  // one frame in three (the frame jump)
    const CtcBest expected = ctc_best_path(units_, final_state_, alphabet, unit);
    ASSERT_GT(expected.score, -FLT_MAX);
    ASSERT_FALSE(expected.text.empty());
    // Whole; in odd pieces a few frames at a time; after another recording on the same
    // channel; after a start that drops a half-fed recording.
    std::vector<CtcBest> got;
    got.push_back(ctc_result(h, pcm, pcm.size() * 2, INT_MAX));
    got.push_back(ctc_result(h, pcm, 1234, 3));
    ctc_result(h, cards[c + 2].pcm, 4800, 7);
    got.push_back(ctc_result(h, pcm, 998, 7));
    ASSERT_EQ(TSStart(h, true), 0);
    ASSERT_EQ(TSAddData(h, raw.data(), static_cast<int>(raw.size() / 2) & ~1), 0);
    ASSERT_EQ(TSDecode(h, 20), 0);
    got.push_back(ctc_result(h, pcm, 9000, 2));
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].text, expected.text) << i;
      EXPECT_NEAR(got[i].score, expected.score, 1e-3f * std::fabs(expected.score)) << i;
    }
  }
  EXPECT_EQ(TSReleaseHandle(h), 0);
}

// The CTC model has a frame jump of 3: its decodable offers every third frame. A Mix
// channel over one network set returns what a grammar channel over that set returns.
// (The features come as the audio does: one batch over a whole recording would hold
// more frame locks at once than ThreadSanitizer can follow.)
TEST_F(AltDecodersAn4, MixChannelOverAFrameJumpModel) {
  std::string error;
  const std::vector<card_recording> cards = card_recordings(error);
  ASSERT_TRUE(error.empty()) << error;
  ASSERT_GE(cards.size(), 2u);
  for (std::size_t c = 0; c < 2; ++c) {
    SCOPED_TRACE(cards[c].u.name);
    std::vector<std::string> got[2];
    for (int k = 0; k < 2; ++k)
      got[k] = run_on(std::unique_ptr<DX_SR::Channel>(static_cast<DX_SR::Channel*>(
                          TSGetHandle("an4_online", "ctc", "cards", k == 0 ? "Gram" : "Mix", -1, false))),
                      cards[c].pcm, nullptr);
    ASSERT_FALSE(got[0].empty());
    ASSERT_NE(got[0].front(), "<failed>");
    EXPECT_EQ(got[1], got[0]);
  }
}

}  // namespace

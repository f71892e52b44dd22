// Real speech through "Lite", "Trellis" and "Mix" channels on the an4 resource kit.
// The test lays out its own engine folder: the kit's files plus a network set "cards"
// accepting any of the card transcripts and a set "distract" accepting the other
// recordings' transcripts. Lite and Trellis channels over "cards" must return each card
// recording's own transcript; a Mix channel over both sets must return the lattice the
// mix rule picks from its two grammar decoders run alone, on every run, and that is the
// card's transcript too.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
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

namespace {

const std::string kKit = std::string(YK_TEST_BINARY_DIR) + "/an4_resources";

std::string network_section(const std::string& name) {
  return "<" + name +
         ">\nmainBeam 400\nphoneEndBeam 400\nphoneStartBeam 400\nwordEmitBeam 400\nmaxHyps 20000\nbin_file " + name +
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
  std::ostringstream s;
  s << "<DX_SR>\n<Extractor>\n" << an4kit::extractor_section("an4") << "</Extractor>\n"
    << "<Models>\n<an4>\ntype gmm\ncalc_confidence 1\nhmm_file an4.jmbi\n</an4>\n</Models>\n"
    << "<WfstNetwork>\n" << network_section("cards") << network_section("distract") << "</WfstNetwork>\n"
    << "<WfstDecoder>\n" << decoder_section("cards", {"cards"}) << decoder_section("distract", {"distract"})
    << decoder_section("mix", {"cards", "distract"})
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
  static int started_;
  static std::string start_log_;
};
yk_test::TempDir* AltDecodersAn4::dir_ = nullptr;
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

}  // namespace

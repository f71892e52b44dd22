// The engine base over the real recogniser and the real reference-network builder:
// an English handle opened on the an4 resource kit, networks built from the CMU
// dictionary's pronunciations, installed in the real channel and decoded on the
// pocketsphinx-testdata recordings. The detector, the hot-word builder and the
// word-to-pronunciation service stay scripted (the latter answers from the kit's
// lexicon). What is checked is the reading contract between the builder's networks
// and the base's lattice walk: every recognised word carries exactly the phones of one
// of its own pronunciations, and the words are the reference's.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "an4_features.h"
#include "an4_resources.h"
#include "eval/engine_seam.h"
#include "eval/error_code.h"
#include "eval/pron_evaluate_server_base.h"
#include "networks/dyn_net/yk_asr_dyn_net.h"
#include "recognizer/frame/dx_sr.h"
#include "tests/support/debian_data.h"
#include "tests/support/eval_base_rig.h"
#include "tests/support/files.h"
#include "tests/support/log_capture.h"

using namespace yk_asr_pronunciation_evaluate;

namespace {

const std::string kDir = std::string(YK_TEST_BINARY_DIR) + "/an4_resources";

std::vector<std::string> split(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> out;
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

std::string join(const std::vector<std::string>& items, const char* sep = " ") {
  std::string out;
  for (const auto& i : items) out += (out.empty() ? "" : sep) + i;
  return out;
}

// word -> its pronunciations ("P1 P2 ..."), from the kit's lexicon lines
// "word_k word phones...", which the kit takes from the CMU dictionary.
std::map<std::string, std::vector<std::string>> kit_lexicon() {
  std::map<std::string, std::vector<std::string>> out;
  std::istringstream in(yk_test::read_file(kDir + "/an4.lexicon"));
  for (std::string line; std::getline(in, line);) {
    std::vector<std::string> f = split(line);
    if (f.size() < 3) continue;
    out[f[1]].push_back(join(std::vector<std::string>(f.begin() + 2, f.end())));
  }
  return out;
}

std::string phones_of(const word_t& w) {
  std::vector<std::string> names;
  for (const auto& pron : w.prons)
    for (const auto& p : pron.phones) names.push_back(p.name);
  return join(names);
}

class BaseAn4 : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    testing::internal::CaptureStderr();
    started_ = TSInit(kDir.c_str(), "sr.conf", 0);
    start_log_ = testing::internal::GetCapturedStderr();
  }
  void SetUp() override {
    ASSERT_TRUE(yk_test::debian_data_present(yk_test::pocketsphinx_testdata("goforward.raw")));
    ASSERT_EQ(started_, 0) << start_log_;
    // The channels and the builder are the real ones; the rest stays scripted.
    rig_.fakes.services.channels = real_engine_services().channels;
    rig_.fakes.services.dyn_net = real_engine_services().dyn_net;
    rig_.fakes.w2p.dict = kit_lexicon();
    ASSERT_FALSE(rig_.fakes.w2p.dict.empty());
    auto& p = rig_.param;
    p.rnn_configure_feat = p.dnn_configure_feat = p.mono_decoder_configure_feat = "an4";
    p.rnn_configure_amodel = p.dnn_configure_amodel = p.mono_decoder_configure_amodel = "an4_cd";
    p.rnn_configure_wfstdecoder = p.dnn_configure_wfstdecoder = p.mono_decoder_configure_wfstdecoder = "an4_cd";
    p.dyn_net_alphabet = kDir + "/an4_cd.alphabet";
    p.dyn_net_lex = kDir + "/an4_cd.lextree";
    log_capture log;
    ASSERT_TRUE(rig_.open()) << get_error_code() << "\n" << log.all();
  }
  static int started_;
  static std::string start_log_;
  yk_test::base_rig rig_{0};
};
int BaseAn4::started_ = -1;
std::string BaseAn4::start_log_;

struct Recording {
  an4kit::Utterance u;
  std::vector<int16_t> pcm;
  const char* bytes() const { return reinterpret_cast<const char*>(pcm.data()); }
  std::size_t size() const { return pcm.size() * 2; }
};

std::vector<Recording> recordings() {
  std::vector<Recording> out;
  for (const auto& u : an4kit::utterances()) {
    Recording r{u, {}};
    std::string error;
    EXPECT_EQ(an4kit::read_pcm16(u.audio, r.pcm, error), 0) << error;
    out.push_back(std::move(r));
  }
  return out;
}

std::vector<std::string> texts_of(const std::vector<word_t>& words) {
  std::vector<std::string> out;
  for (const auto& w : words) out.push_back(w.word);
  return out;
}

// Every word has one pronunciation whose phones spell one of its dictionary
// pronunciations (or exactly `forced` when given for that word), phone times run on
// without gaps inside a word, never back across words, and stay inside the audio.
void expect_own_phones(const std::vector<word_t>& out, const std::map<std::string, std::vector<std::string>>& lexicon,
                       std::size_t audio_bytes, const std::map<std::string, std::string>& forced = {}) {
  const int frames = static_cast<int>(audio_bytes / 320);
  int last_end = 0;
  for (const auto& w : out) {
    SCOPED_TRACE(w.word);
    EXPECT_EQ(w.type, 5);
    ASSERT_EQ(w.prons.size(), 1u);
    const std::string spelled = phones_of(w);
    const auto f = forced.find(w.word);
    if (f != forced.end()) {
      EXPECT_EQ(spelled, f->second);
    } else {
      const auto it = lexicon.find(w.word);
      ASSERT_NE(it, lexicon.end());
      EXPECT_NE(std::find(it->second.begin(), it->second.end(), spelled), it->second.end())
          << spelled << " is none of " << join(it->second, " | ");
    }
    const auto& phones = w.prons[0].phones;
    ASSERT_FALSE(phones.empty());
    EXPECT_GE(phones.front().begin_frame, last_end);
    for (std::size_t i = 0; i < phones.size(); ++i) {
      EXPECT_LE(phones[i].begin_frame, phones[i].end_frame) << phones[i].name;
      if (i > 0) {
        EXPECT_EQ(phones[i].begin_frame, phones[i - 1].end_frame) << phones[i].name;
      }
    }
    EXPECT_LE(phones.back().end_frame, frames);
    last_end = phones.back().end_frame;
  }
}

// Forced alignment from texts: the scripted word-to-pronunciation service gives every
// dictionary variant, the real builder makes the network, the real channel decodes.
TEST_F(BaseAn4, ForcedAlignmentGivesEachTranscriptWordItsOwnPhones) {
  const auto lexicon = kit_lexicon();
  for (const auto& r : recordings()) {
    SCOPED_TRACE(r.u.name);
    std::vector<word_t> out;
    log_capture log;
    ASSERT_EQ(rig_.base->asr_force_align(rig_.channel(0), r.u.words, out, r.bytes(), r.size()), 1)
        << get_error_code() << "\n" << log.all();
    EXPECT_EQ(texts_of(out), r.u.words);
    expect_own_phones(out, lexicon, r.size());
  }
}

// The first word of each transcript carries a user-defined pronunciation (type 104):
// the builder gives it an expand label, the channel learns its text from the expand
// string, and the word comes back under its text with exactly that pronunciation.
TEST_F(BaseAn4, UserDefinedPronunciationComesBackUnderItsText) {
  const auto lexicon = kit_lexicon();
  for (const auto& r : recordings()) {
    SCOPED_TRACE(r.u.name);
    const std::string& first = r.u.words.front();
    const std::string pron = lexicon.at(first).back();
    const std::vector<word_t> user = {yk_test::make_word(first, {pron}, 104)};
    std::vector<word_t> out;
    log_capture log;
    auto* logger = yk_corvath_logger::logger::instance();
    const auto level = logger->get_logger_leve();
    logger->set_logger_leve(yk_corvath_logger::LOG_LEVEL_DEBUG);
    const int aligned = rig_.base->asr_force_align(rig_.channel(0), r.u.words, user, out, r.bytes(), r.size());
    logger->set_logger_leve(level);
    ASSERT_EQ(aligned, 1) << get_error_code() << "\n" << log.all();
    // The word went in as an expand word, not under its dictionary label.
    EXPECT_TRUE(log.contains("exp alphabet: " + first + " ")) << log.all();
    EXPECT_EQ(texts_of(out), r.u.words);
    expect_own_phones(out, lexicon, r.size(), {{first, pron}});
  }
}

// Alternative references in one network (Build2): whichever the audio picks, its words
// come back with their own phones.
TEST_F(BaseAn4, AlternativeReferencesKeepWordsAndPhonesTogether) {
  const auto lexicon = kit_lexicon();
  for (const auto& r : recordings()) {
    SCOPED_TRACE(r.u.name);
    std::vector<std::vector<word_t>> groups;
    for (const auto* text : {&r.u.substituted, &r.u.words}) {
      groups.emplace_back();
      for (const auto& w : *text) groups.back().push_back(yk_test::make_word(w, lexicon.at(w)));
    }
    std::vector<word_t> out;
    log_capture log;
    ASSERT_EQ(rig_.base->asr_force_align(rig_.channel(0), groups, out, r.bytes(), r.size()), 1)
        << get_error_code() << "\n" << log.all();
    const auto said = texts_of(out);
    EXPECT_TRUE(said == r.u.words || said == r.u.substituted) << join(said);
    expect_own_phones(out, lexicon, r.size());
  }
}

// A session as the modes run it: the network installed, audio streamed in 300 ms
// blocks, then the lattice read; the same words and phones as the offline decode.
// (reset_asr_resource is left out: the kit's network sets have no big language model,
// so the channel refuses to remove an adaptation grammar and the reset fails.)
TEST_F(BaseAn4, StreamedDecodingReadsLikeTheOfflineOne) {
  const auto lexicon = kit_lexicon();
  void* channel = rig_.channel(0);
  for (const auto& r : recordings()) {
    SCOPED_TRACE(r.u.name);
    std::vector<word_t> refs;
    for (const auto& w : r.u.words) refs.push_back(yk_test::make_word(w, lexicon.at(w)));
    std::vector<word_t> offline, online;
    ASSERT_EQ(rig_.base->asr_force_align(channel, refs, offline, r.bytes(), r.size()), 1) << get_error_code();
    ASSERT_EQ(rig_.base->clear_reference_net(channel), 1) << get_error_code();
    ASSERT_EQ(rig_.base->set_reference_net(channel, refs), 1) << get_error_code();
    ASSERT_EQ(rig_.base->set_asr_decode_using_biglm(channel, false), 1);
    ASSERT_EQ(rig_.base->asr_start(channel), 1) << get_error_code();
    constexpr std::size_t kBlock = 9600;  // 300 ms
    for (std::size_t at = 0; at < r.size(); at += kBlock)
      ASSERT_EQ(rig_.base->process_asr_decode_online(channel, r.bytes() + at, std::min(kBlock, r.size() - at)), 1)
          << get_error_code();
    ASSERT_EQ(rig_.base->asr_end(channel), 1) << get_error_code();
    ASSERT_EQ(rig_.base->get_asr_decode_result(channel, online, true), 1) << get_error_code();
    EXPECT_EQ(texts_of(online), r.u.words);
    expect_own_phones(online, lexicon, r.size());
    ASSERT_EQ(online.size(), offline.size());
    for (std::size_t i = 0; i < online.size(); ++i) {
      EXPECT_EQ(phones_of(online[i]), phones_of(offline[i])) << online[i].word;
      EXPECT_EQ(online[i].prons[0].phones.back().end_frame, offline[i].prons[0].phones.back().end_frame)
          << online[i].word;
    }
  }
  // The second network of each reference came from the cache.
  EXPECT_EQ(rig_.base->m_dynet_cache_hit_count, recordings().size());
}

// Both alphabets of the kit serve the builder: the plain one and the context-dependent
// one the tests above decode with.
TEST_F(BaseAn4, KitAlphabetsServeTheBuilder) {
  for (const char* set : {"an4", "an4_cd"}) {
    SCOPED_TRACE(set);
    void* handle = nullptr;
    const std::string alphabet = kDir + "/" + set + ".alphabet", tree = kDir + "/" + set + ".lextree";
    ASSERT_EQ(YK_ASR_DynNet_GetHandle(&handle, alphabet.c_str(), tree.c_str()), 0) << YK_ASR_DynNet_ErrorCode();
    std::string net, expand;
    std::vector<std::string> special;
    const auto lexicon = kit_lexicon();
    std::vector<word_t> words;
    for (const char* w : {"five", "five"}) words.push_back(yk_test::make_word(w, lexicon.at(w)));
    EXPECT_EQ(YK_ASR_DynNet_Build(handle, words, net, expand, special), 0) << YK_ASR_DynNet_ErrorCode();
    EXPECT_FALSE(net.empty());
    EXPECT_EQ(YK_ASR_DynNet_Release(&handle), 0);
  }
}

}  // namespace

/*
 * Checks that the table of engine services leads to the real implementations, and that building an
 * evaluator over them fails cleanly. Each service is driven through the table with files that do
 * not exist, where its own codes and messages identify it; the hot-word builder, the pronunciation
 * service and the detector are then opened on small generated resources. The last tests swap the
 * table in force and call pron_evaluate_server_base::instance, first without a recogniser and then
 * with one. TSInit starts the recogniser for the whole process, so the test that expects none
 * stands before the one that calls it.
 */
#include "eval/engine_seam.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "eval/engine_seam_testing.h"
#include "eval/error_code.h"
#include "eval/pron_evaluate_server_base.h"
#include "networks/dyn_net/yk_asr_dyn_net.h"
#include "recognizer/frame/dx_sr.h"
#include "tests/networks/text_to_grammar/grammar_kit.h"
#include "tests/support/eval_base_rig.h"
#include "tests/support/eval_init_kit.h"
#include "tests/support/log_capture.h"
#include "tests/support/toy_engine.h"

using namespace yk_asr_pronunciation_evaluate;

namespace {

// Called before instance() in the tests that read the code afterwards. An unforced store does not
// replace a code already there, so one left by an earlier test could hide the one expected.
void clear_code() { yk_asr_pronunciation_evaluate_error_code_201708271822 = 0; }

// The hot-word builder is TextToWfst: its own messages and results come back through
// the seam, and a word list with its alphabet gives a blob bound to that alphabet.
TEST(EngineSeam, HotwordsBuilderIsTheRealOne) {
  const engine_services& real = real_engine_services();
  std::string network = "stale";
  auto hotwords = real.make_hotwords_builder();
  // These messages go to stderr and not to the log, hence the capture. Both calls sit inside it:
  // the failed init, and the process_text that follows on a builder that was never set up.
  testing::internal::CaptureStderr();
  EXPECT_EQ(hotwords->init("/nonexistent/words", "null", "/nonexistent/alphabet", "ENG"), -1);
  EXPECT_EQ(hotwords->process_text("hello", network, false), -1);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("Failed to init seg"), std::string::npos) << err;
  EXPECT_NE(err.find("It hadn't yet been initialized"), std::string::npos) << err;
  EXPECT_EQ(network, "stale") << "a failed call leaves the output as it was";

  const grammar_kit::ScratchDir dir;
  const std::string words = (dir.path() / "words.txt").string(), alphabet = (dir.path() / "adapt.alphabet").string();
  yk_test::write_file(words, "hello\nworld\n");
  const std::string alphabet_text = grammar_kit::alphabet_text({"hello", "world"});
  yk_test::write_file(alphabet, alphabet_text);
  testing::internal::CaptureStderr();
  ASSERT_EQ(hotwords->init(words, "null", alphabet, "ENG"), 0);
  // The capital H is deliberate: the word list and the alphabet hold only "hello", and the call
  // must still succeed.
  ASSERT_EQ(hotwords->process_text("Hello world", network, false), 0);
  testing::internal::GetCapturedStderr();
  // The blob starts with three 32-bit fields, 12 bytes in all. This must stop the test on a
  // shorter blob, because the reads below go up to index 11.
  ASSERT_GE(network.size(), 12u);
  std::uint32_t sum = 0;
  // Adds the bytes as unsigned values. With plain char, which may be signed, bytes from 0x80 up
  // would be subtracted.
  for (unsigned char c : alphabet_text) sum += c;
  // Reads four bytes with the lowest first, whatever the byte order of the machine: 01 02 00 00
  // gives 1 + 2 * 256 = 513.
  const auto u32_at = [&](std::size_t off) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(network[off])) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(network[off + 1])) << 8 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(network[off + 2])) << 16 |
           static_cast<std::uint32_t>(static_cast<unsigned char>(network[off + 3])) << 24;
  };
  EXPECT_EQ(u32_at(0), 20180926u);
  // The second field is the byte sum of the alphabet file, which is what ties the blob to that
  // alphabet.
  EXPECT_EQ(u32_at(4), sum);
  // The third field is the length of what follows the header: a blob of 100 bytes in all would
  // hold 88 here.
  EXPECT_EQ(u32_at(8), network.size() - 12);
}

// The word-to-pronunciation service is pron_evaluate_w2p: unreadable files fail init,
// and over the toy alphabet and lexicon tree ("ab" as a b) words get their phones.
TEST(EngineSeam, WordToPronunciationIsTheRealOne) {
  const engine_services& real = real_engine_services();
  log_capture log;
  auto w2p = real.make_w2p();
  testing::internal::CaptureStderr();
  EXPECT_FALSE(w2p->init("/nonexistent/a", "/nonexistent/l", "e", "d", "", 0));
  testing::internal::GetCapturedStderr();
  EXPECT_TRUE(log.contains("init failed, cannot read alphabet: /nonexistent/a")) << log.all();
  // That phrase in the log would mean that no real service is bound behind the table.
  EXPECT_FALSE(log.contains("is not linked into this build")) << log.all();

  const grammar_kit::ScratchDir dir;
  ASSERT_EQ(yk_test::write_toy_resources(dir.path()), 0);
  // A new object, so the failed init above cannot influence the good one.
  w2p = real.make_w2p();
  ASSERT_TRUE(w2p->init((dir.path() / "toy.alphabet").string(), (dir.path() / "toy.lextree").string(),
                        "no_such_rid", "unused", "", 0))
      << log.all();
  std::vector<word_t> words(2);
  words[0].word = "cab";
  words[1].word = "zz";
  // The return value speaks for the whole list. "zz" gets no phones, so the call answers 200508,
  // yet "cab" in the same list still gets its one pronunciation and its own type.
  EXPECT_EQ(w2p->process(words), 200508);
  ASSERT_EQ(words[0].prons.size(), 1u);
  EXPECT_EQ(words[0].prons_string(), "-c-a-b");
  EXPECT_EQ(words[0].type, 100);
  EXPECT_EQ(words[1].type, 1033);
  word_t ab;
  ab.word = "ab";
  // Looks the word up directly, without process(), and fills in the pronunciation of the word
  // passed.
  EXPECT_TRUE(w2p->find_in_dict(ab));
  EXPECT_EQ(ab.prons_string(), "-a-b");
}

// The detector is bound to YK_ASR_VAD_*: its own codes come back through the seam, and
// the evaluator configuration of the init kit opens a real online detector.
TEST(EngineSeam, DetectorIsTheRealOne) {
  const engine_services& real = real_engine_services();
  log_capture log;
  void* handle = &log;  // must come back null
  EXPECT_EQ(real.vad->get_handle(&handle, "/nonexistent/eval.cfg", "cat.online.mode.vad"), 1);
  EXPECT_EQ(handle, nullptr);
  EXPECT_EQ(real.vad->error_code(), 100000);
  EXPECT_TRUE(log.contains("libvad: read configure failed")) << log.all();
  EXPECT_FALSE(log.contains("is not linked into this build")) << log.all();

  yk_test::eval_init_kit kit(0);
  const std::string cfg = kit.write();
  ASSERT_FALSE(cfg.empty());
  const std::string category = std::string(yk_test::eval_init_kit::kCategory) + ".online.mode.vad";
  testing::internal::CaptureStdout();  // the detector prints its settings
  const int opened = real.vad->get_handle(&handle, cfg.c_str(), category.c_str());
  testing::internal::GetCapturedStdout();
  ASSERT_EQ(opened, 0) << log.all();
  std::size_t block = 0;
  EXPECT_EQ(real.vad->get_online_block_data_size(handle, &block), 0);
  EXPECT_EQ(block, 640u);
  EXPECT_EQ(real.vad->reset(handle, 0), 0);
  // One full block of zero bytes, sized by what the detector has just reported.
  const std::string silence(block, '\0');
  const char* out = nullptr;
  std::size_t out_len = 0;
  EXPECT_EQ(real.vad->online_process(handle, silence.data(), silence.size(), 0, &out, &out_len), 3);
  // One byte more than the 640-byte block must be refused. The string's terminator is the 641st
  // byte, so the pointer covers the length given.
  EXPECT_EQ(real.vad->online_process(handle, silence.data(), 641, 0, &out, &out_len), 1);
  EXPECT_EQ(real.vad->error_code(), 100010);
  EXPECT_EQ(real.vad->release(&handle), 0);
  EXPECT_EQ(handle, nullptr);
}

// The builder is bound to YK_ASR_DynNet_*: its own codes come back through the seam.
TEST(EngineSeam, BuilderIsTheRealOne) {
  const engine_services& real = real_engine_services();
  log_capture log;
  void* handle = &log;  // must come back null
  EXPECT_EQ(real.dyn_net->get_handle(&handle, "/nonexistent/an4.alphabet", "/nonexistent/an4.lextree"), 1);
  EXPECT_EQ(handle, nullptr);
  // The code is read from the library's own function, not through the table, which shows that the
  // call arrived there.
  EXPECT_EQ(YK_ASR_DynNet_ErrorCode(), 100000);
  EXPECT_TRUE(log.contains("cannot open alphabet /nonexistent/an4.alphabet")) << log.all();
  EXPECT_FALSE(log.contains("is not linked into this build")) << log.all();
  // A null handle is accepted by reset, while build, build2 and release refuse it with 100004.
  EXPECT_EQ(real.dyn_net->reset(nullptr), 0);
  std::string network = "stale", expand;
  std::vector<std::string> failed;
  EXPECT_EQ(real.dyn_net->build(nullptr, {}, network, expand, failed), 1);
  EXPECT_EQ(YK_ASR_DynNet_ErrorCode(), 100004);
  EXPECT_EQ(real.dyn_net->build2(nullptr, {}, network, expand, failed), 1);
  EXPECT_EQ(YK_ASR_DynNet_ErrorCode(), 100004);
  handle = nullptr;
  EXPECT_EQ(real.dyn_net->release(&handle), 1);
  EXPECT_EQ(YK_ASR_DynNet_ErrorCode(), 100004);
}

TEST(EngineSeam, InstalledServicesAreInForceUntilRemoved) {
  // Compares addresses, so it asks which table is in force and not whether two tables have equal
  // contents.
  EXPECT_EQ(&current_engine_services(), &real_engine_services());
  {
    // The fakes take over for as long as this object lives. The inner block ends its life before
    // the last check, which expects the real table back.
    yk_test::eval_fakes fakes;
    EXPECT_EQ(&current_engine_services(), &fakes.services);
  }
  EXPECT_EQ(&current_engine_services(), &real_engine_services());
}

TEST(EngineSeam, RealBindingWithoutARecogniserRefusesTheHandle) {
  ASRPronEvaluationParam param = yk_test::fake_engine_param(1);
  clear_code();
  log_capture log;
  // The caller owns what instance() returns. On failure that is null, and the unique_ptr then has
  // nothing to delete.
  std::unique_ptr<pron_evaluate_server_base> base(pron_evaluate_server_base::instance(param));
  EXPECT_EQ(base, nullptr);
  EXPECT_EQ(get_error_code(), 200000);
  EXPECT_TRUE(log.contains("pron_evaluate_server_base::Instance failed, TSGetHandle for rnn decoder failed"));
}

// Over the toy recogniser the real channels open; the real builder, whose alphabet
// does not exist, stops the handle, and the channels opened so far are closed again
// (the leak checker of the sanitizer build would report one that stays).
TEST(EngineSeam, RealChannelsAreClosedWhenTheHandleFails) {
  yk_test::TempDir dir;
  ASSERT_EQ(yk_test::write_toy_resources(dir.path()), 0);
  yk_test::write_file(dir.path() / "sr.conf", yk_test::toy_sr_conf("E"));
  testing::internal::CaptureStderr();
  // Must come before instance(), which otherwise stops at the first channel with 200000, as in the
  // test above.
  const int started = TSInit(dir.path().string().c_str(), "sr.conf", 0);
  const std::string err = testing::internal::GetCapturedStderr();
  ASSERT_EQ(started, 0) << err;
  ASRPronEvaluationParam param = yk_test::fake_engine_param(1);
  // Both decoders get the same three names, ending in the E that was passed to toy_sr_conf, so
  // each can open its channel on the toy recogniser.
  param.rnn_configure_feat = param.pinyin_decoder_configure_feat = "feE";
  param.rnn_configure_amodel = param.pinyin_decoder_configure_amodel = "amE";
  param.rnn_configure_wfstdecoder = param.pinyin_decoder_configure_wfstdecoder = "decE";
  clear_code();
  log_capture log;
  testing::internal::CaptureStderr();
  std::unique_ptr<pron_evaluate_server_base> base(pron_evaluate_server_base::instance(param));
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(base, nullptr);
  // 200100 and not 200000: the channels did open, and the step that stopped the handle was opening
  // the network builder. The builder keeps its own code, 100000, beside it.
  EXPECT_EQ(get_error_code(), 200100);
  EXPECT_EQ(YK_ASR_DynNet_ErrorCode(), 100000);
  // The second "alphabet" is the file name taken from the parameters; no such file exists.
  EXPECT_TRUE(log.contains("cannot open alphabet alphabet")) << log.all();
  EXPECT_TRUE(log.contains("pron_evaluate_server_base::Instance failed,YK_VOICE_DWB_GetHandle failed")) << log.all();
}

}  // namespace

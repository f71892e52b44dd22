/*
 * Runs the engine base against scripted fakes, from opening its channels through lattice reading,
 * speech spans, recognition, voice detection and forced alignment to the adjusting of results. A
 * typical test builds a rig, sets the parameters that opening reads, opens the base, plants a
 * fault or a path in a fake, and compares the return value, error code, log and journal. Channels,
 * network builder and detector write to one journal, so a single comparison also fixes the order
 * of calls between them. The error code is global, so tests that read it clear it first.
 */
#include "eval/pron_evaluate_server_base.h"

#include <gtest/gtest.h>

#include <climits>
#include <tuple>
#include <string>
#include <vector>

#include "eval/error_code.h"
#include "tests/support/eval_base_rig.h"
#include "tests/support/log_capture.h"

using namespace yk_asr_pronunciation_evaluate;
using yk_test::base_rig;
using yk_test::best_path;
using yk_test::make_word;

namespace {

// The base decodes with INT_MAX as the count, and the journal holds that count as text, so the
// expected entries are put together with this string.
const std::string kMax = std::to_string(INT_MAX);

// Without this a code left by an earlier call, or an earlier test in the same process, could pass
// for the result of the call being checked.
void clear_code() { yk_asr_pronunciation_evaluate_error_code_201708271822 = 0; }

// The channel in each slot, by name ("null" for an empty slot).
std::vector<std::string> slots(const base_rig& rig) {
  // The slots have fixed meanings: 0 is rnn, 1 dnn, 2 mono and 3 pinyin. Which of them are filled
  // depends on the language.
  std::vector<std::string> names;
  for (int slot = 0; slot < 4; ++slot) names.push_back(yk_test::fake_channels::name_of(rig.channel(slot)));
  return names;
}

// A word whose first phone begins at `b` and last phone ends at `e`.
word_t timed(word_t w, int b, int e) {
  // Words without a pronunciation or without phones come back unchanged, so tables can build
  // faulty words with the same helper. Only the first pronunciation is timed, and with a single
  // phone both times land on that phone.
  if (!w.prons.empty() && !w.prons[0].phones.empty()) {
    w.prons[0].phones.front().begin_frame = b;
    w.prons[0].phones.back().end_frame = e;
  }
  return w;
}

// ---------------------------------------------------------------------------------
// Creation

TEST(ServerBase, EnglishInstanceOpensItsChannelsInOrder) {
  base_rig rig;
  // The two devices differ on purpose. The mono channel must be opened with 3, the device read
  // back from the rnn channel, and not with its own 4.
  rig.fakes.channels.device_of = {{"rnn", 3}, {"mono", 4}};
  // Calls the factory directly because the opening calls themselves are under test; tests that go
  // through rig.open() start from an empty journal.
  rig.base.reset(pron_evaluate_server_base::instance(rig.param));
  ASSERT_NE(rig.base, nullptr);
  const std::vector<std::string> expected = {
      "open rnn rnn_am rnn_dec Gram -1 false",
      "get_param rnn 21",
      "open dnn dnn_am dnn_dec Gram -1 false",
      "open mono mono_am mono_dec Gram 3 false",  // the base channel's device
      "get_param mono 21",
      "dynnet open alphabet lexicon",
      "vad open " + rig.config.path() + " cat.online.mode.vad",
      "vad block_size",
  };
  EXPECT_EQ(rig.fakes.journal, expected);
  EXPECT_EQ(slots(rig), (std::vector<std::string>{"rnn", "dnn", "mono", "null"}));
  EXPECT_EQ(rig.base->get_vad_online_frame_data_size(), 6400u);
  EXPECT_EQ(rig.fakes.hotwords.last_language, "ENG");
  EXPECT_EQ(rig.aligner->last_config, rig.config.path());
  EXPECT_EQ(rig.aligner->last_category, "cat.stress.hmmalign");
  EXPECT_EQ(rig.features->last_feature_name, "PLP_16k_E_P_14");
  EXPECT_EQ(rig.aligner->open_handles, 1);
  // Destroying the base has to give back the aligner and feature handles, which the counters of
  // the two fakes show.
  rig.base.reset();
  EXPECT_EQ(rig.aligner->open_handles, 0);
  EXPECT_EQ(rig.features->open_handles, 0);
}

TEST(ServerBase, ChineseInstanceOpensBaseAndPinyinChannels) {
  base_rig rig(1);
  ASSERT_TRUE(rig.open());
  // A Chinese handle leaves the dnn and mono slots empty instead of moving pinyin forward, so the
  // slot numbers mean the same in both languages.
  EXPECT_EQ(slots(rig), (std::vector<std::string>{"rnn", "null", "null", "pinyin"}));
  EXPECT_EQ(rig.fakes.hotwords.last_language, "CH");
  // Released handles close everything they opened: channels included.
  rig.base.reset();
  EXPECT_EQ(rig.fakes.channels.open_count(), 0u);
  EXPECT_EQ(rig.fakes.vad.open_count(), 0u);
  EXPECT_EQ(rig.fakes.dyn_net.open_count(), 0u);
}

// Each row breaks one step of the opening, and whatever the earlier steps opened must be closed
// again. If the detector fails, for instance, all channels and the network builder are already
// open. The pinyin row needs language 1, as an English handle never opens that channel.
TEST(ServerBase, AFailureAtEachStepOfInstanceLeavesNothingOpen) {
  struct Case {
    const char* name;
    int lang;
    void (*arrange)(base_rig&);
    int code;
    const char* message;
  };
  const Case cases[] = {
      {"base channel", 0, [](base_rig& r) { r.fakes.channels.refuse_open = {"rnn"}; }, 200000,
       "pron_evaluate_server_base::Instance failed, TSGetHandle for rnn decoder failed"},
      {"dnn channel", 0, [](base_rig& r) { r.fakes.channels.refuse_open = {"dnn"}; }, 200000,
       "pron_evaluate_server_base::Instance failed, TSGetHandle for dnn decoder failed"},
      {"mono channel", 0, [](base_rig& r) { r.fakes.channels.refuse_open = {"mono"}; }, 200000,
       "pron_evaluate_server_base::Instance failed, TSGetHandle for mono decoder failed"},
      {"pinyin channel", 1, [](base_rig& r) { r.fakes.channels.refuse_open = {"pinyin"}; }, 200000,
       "pron_evaluate_server_base::Instance failed, TSGetHandle for pinyin decoder failed"},
      {"network builder", 0, [](base_rig& r) { r.fakes.dyn_net.fail_open = true; }, 200100,
       "pron_evaluate_server_base::Instance failed,YK_VOICE_DWB_GetHandle failed"},
      {"detector", 0, [](base_rig& r) { r.fakes.vad.fail_open = true; }, 200010,
       "PronEvaluationServer::Instance failed,YK_ASR_VAD_GetHandle failed"},
      {"detector block size", 1, [](base_rig& r) { r.fakes.vad.fail_block_size = true; }, 200010,
       "vad process failed,YK_ASR_VAD_GetOnlineBlockDataSize failed"},
      {"stress module", 0, [](base_rig& r) { r.aligner->get_handle_result = 1; }, 200104, "stress init failed"},
      {"stress feature library", 0, [](base_rig& r) { r.features->get_handle_result = 1; }, 200104,
       "stress init failed"},
      {"word-to-pronunciation", 0, [](base_rig& r) { r.fakes.w2p.init_result = false; }, 100000,
       "Init w2p module failed!"},
  };
  for (const Case& c : cases) {
    base_rig rig(c.lang);
    // The fault must be in place before open(), since creation is the call that has to fail.
    c.arrange(rig);
    clear_code();
    log_capture log;
    EXPECT_FALSE(rig.open()) << c.name;
    EXPECT_EQ(get_error_code(), c.code) << c.name;
    EXPECT_TRUE(log.contains(c.message)) << c.name << "\n" << log.all();
    EXPECT_EQ(rig.fakes.channels.open_count(), 0u) << c.name;
    EXPECT_EQ(rig.fakes.vad.open_count(), 0u) << c.name;
    EXPECT_EQ(rig.fakes.dyn_net.open_count(), 0u) << c.name;
    EXPECT_EQ(rig.aligner->open_handles, 0) << c.name;
    EXPECT_EQ(rig.features->open_handles, 0) << c.name;
  }
}

// Unlike the steps in the table above, this one is optional: the handle is still created, and the
// log alone shows the failure.
TEST(ServerBase, FailedHotwordInitIsOnlyLogged) {
  base_rig rig;
  rig.fakes.hotwords.init_result = -1;
  log_capture log;
  ASSERT_TRUE(rig.open());
  EXPECT_TRUE(log.contains("Init hotwords module fail")) << log.all();
}

// ---------------------------------------------------------------------------------
// Lattice reading

struct walked_phone {
  // One phone of a decoded word, flattened for comparison. Scores are compared exactly, which
  // works because the tables use values such as 0.25 and 1.5 whose differences have no rounding
  // error in a float.
  std::string name;
  int begin, end;
  float score;
  bool operator==(const walked_phone&) const = default;
};
struct walked_word {
  std::string word;
  std::vector<walked_phone> phones;
  bool operator==(const walked_word&) const = default;
};
// Lets a failed comparison print the words and phones in readable form instead of raw bytes.
std::ostream& operator<<(std::ostream& out, const walked_word& w) {
  out << w.word << "[";
  for (const auto& p : w.phones) out << p.name << " " << p.begin << "-" << p.end << " " << p.score << ";";
  return out << "]";
}

// Besides flattening, checks what holds for every decoded word: type 5 and exactly one
// pronunciation. EXPECT does not stop the test, so at(0) is used to throw on a missing
// pronunciation rather than read past the end.
std::vector<walked_word> walk(const std::vector<word_t>& words) {
  std::vector<walked_word> out;
  for (const word_t& w : words) {
    EXPECT_EQ(w.type, 5);
    EXPECT_EQ(w.prons.size(), 1u);
    walked_word ww{w.word, {}};
    for (const phone_t& p : w.prons.at(0).phones) ww.phones.push_back({p.name, p.begin_frame, p.end_frame, p.score});
    out.push_back(ww);
  }
  return out;
}

// A path entry holds a label, its end frame, the score summed up to there, and 1 for a model or 0
// for a word. A phone begins at the previous entry's frame and scores the difference: p2 runs
// 10-20 with 3 - 1 = 2. A word label stands just before the word's last phone, so the next phone
// closes the word. In the first row p1 and p2 wait for W1, p3 closes it, and p4 closes W2.
TEST(ServerBase, LatticeWalkTable) {
  const std::string long_label(128, 'w');  // fills the name field with no terminator
  struct Case {
    const char* name;
    best_path path;
    std::vector<walked_word> words;
  };
  // Models that are not phones still move the running frame and score. In the row with edge
  // biphones, sp ends at 2 with 0.5, so k runs 2-10 with 1.5 - 0.5 = 1. After W1 closes with ae,
  // the first t waits for the next word, and </s> at frame 32 makes the second t begin there.
  // Whether an entry is a word depends on its kind and not on hyphens in its label.
  const Case cases[] = {
      {"p1 p2 W1 p3 W2 p4",
       {{"sil-p1+p2", 10, 1.0f, 1}, {"p1-p2+p3", 20, 3.0f, 1}, {"W1", 20, 3.0f, 0}, {"p2-p3+p4", 30, 6.0f, 1},
        {"W2", 30, 6.0f, 0}, {"p3-p4+sil", 45, 10.0f, 1}},
       {{"W1", {{"p1", 0, 10, 1.0f}, {"p2", 10, 20, 2.0f}, {"p3", 20, 30, 3.0f}}},
        {"W2", {{"p4", 30, 45, 4.0f}}}}},
      {"leading word label: first phone from the label's frame and score",
       {{"W1", 5, 0.5f, 0}, {"sil-a+b", 15, 2.5f, 1}},
       {{"W1", {{"a", 5, 15, 2.0f}}}}},
      {"negative frame is frame 0",
       {{"sil-a+b", -3, 1.0f, 1}, {"W1", -3, 1.0f, 0}, {"a-b+sil", 12, 4.0f, 1}},
       {{"W1", {{"a", 0, 0, 1.0f}, {"b", 0, 12, 3.0f}}}}},
      {"a label with no phone after it yields nothing",
       {{"W1", 5, 0.0f, 0}, {"sil-a+b", 10, 1.0f, 1}, {"W2", 10, 1.0f, 0}},
       {{"W1", {{"a", 5, 10, 1.0f}}}}},
      {"phones after the last word are dropped",
       {{"sil-a+b", 4, 1.0f, 1}, {"W1", 4, 1.0f, 0}, {"a-b+c", 8, 2.0f, 1}, {"b-c+sil", 9, 2.5f, 1}},
       {{"W1", {{"a", 0, 4, 1.0f}, {"b", 4, 8, 1.0f}}}}},
      {"special labels are no words but keep time and score",
       {{"<s>", 3, 0.25f, 1}, {"W1", 3, 0.25f, 0}, {"sil-a+b", 10, 1.25f, 1}, {"sil", 14, 1.5f, 1},
        {"W2", 14, 1.5f, 0}, {"b-c+sil", 20, 2.0f, 1}},
       {{"W1", {{"a", 3, 10, 1.0f}}}, {"W2", {{"c", 14, 20, 0.5f}}}}},
      {"edge biphones and context-independent phones are phones; sp, </s> and hyphenated words are not",
       {{"sp", 2, 0.5f, 1}, {"k+ae", 10, 1.5f, 1}, {"W1", 10, 1.5f, 0}, {"ae", 20, 2.0f, 1},
        {"ae-t", 30, 3.5f, 1}, {"</s>", 32, 3.5f, 1}, {"well-known", 32, 3.5f, 0}, {"t", 40, 4.0f, 1}},
       {{"W1", {{"k", 2, 10, 1.0f}, {"ae", 10, 20, 0.5f}}},
        {"well-known", {{"t", 20, 30, 1.5f}, {"t", 32, 40, 0.5f}}}}},
      {"a 128-byte label is read whole and no further",
       {{long_label, 2, 0.0f, 0}, {"sil-a+b", 6, 1.0f, 1}},
       {{long_label, {{"a", 2, 6, 1.0f}}}}},
      {"empty path", {}, {}},
  };
  for (const Case& c : cases) {
    base_rig rig;
    ASSERT_TRUE(rig.open());
    rig.fakes.channels.paths.push_back(c.path);
    // Starts with two stale words, so a reader that appends to the list instead of replacing it
    // would fail the comparison.
    std::vector<word_t> words(2);  // emptied first
    EXPECT_EQ(rig.base->get_asr_decode_result(rig.channel(0), words, true), 1) << c.name;
    EXPECT_EQ(walk(words), c.words) << c.name;
  }
}

TEST(ServerBase, LatticeReadFailureStoresItsCode) {
  base_rig rig;
  ASSERT_TRUE(rig.open());
  // Any value but 0 makes the fake's lattice call fail; the base stores its own code 200007 and
  // does not pass the 6 on.
  rig.fakes.channels.rc["lattice"] = 6;
  clear_code();
  log_capture log;
  std::vector<word_t> words(1);
  EXPECT_EQ(rig.base->get_asr_decode_result(rig.channel(0), words, true), 0);
  EXPECT_EQ(get_error_code(), 200007);
  EXPECT_TRUE(log.contains("TSGetLattice failed"));
  // The list is emptied on failure as well, so a caller cannot take the words of an earlier decode
  // for new ones.
  EXPECT_TRUE(words.empty());
}

// ---------------------------------------------------------------------------------
// Speech span

TEST(ServerBase, SpeechSpanTable) {
  // A frame lasts 10 ms, so 60 ms of padding are 6 frames. Frames 100-250 become 94-256, which
  // gives an offset of 94 x 320 and a length of (256 - 94) x 320. A start at frame 3 would become
  // -3 and is cut to 0. With an end padding of -200 ms the end falls to 31 - 20 = 11, before the
  // start at 30, and the length becomes 0.
  struct Case {
    const char* name;
    int pad_begin, pad_end;
    int first_frame, last_frame;
    std::size_t begin, length;
  };
  // bytes = 16000 x 2 x frames / 100 = 320 per frame.
  const Case cases[] = {
      {"begin padding cut at frame 0", 60, 0, 3, 50, 0, 50 * 320},
      {"frames 100-250, 60 ms each side", 60, 60, 100, 250, 94 * 320, 162 * 320},
      {"no padding", 0, 0, 7, 8, 7 * 320, 1 * 320},
      {"negative end padding before the begin gives an empty span", 0, -200, 30, 31, 30 * 320, 0},
  };
  for (const Case& c : cases) {
    base_rig rig;
    // The paddings are set before the base is opened, as are the other parameters in these tests.
    rig.param.vad_begin_padd_mtime = c.pad_begin;
    rig.param.vad_end_padd_mtime = c.pad_end;
    ASSERT_TRUE(rig.open());
    // Only the first phone of the first word and the last phone of the last word decide the span;
    // the inner times 60 and 61 must have no effect.
    std::vector<word_t> words = {timed(make_word("a", {"x y"}), c.first_frame, 60),
                                 timed(make_word("b", {"z"}), 61, c.last_frame)};
    std::size_t begin = 99, length = 99;
    EXPECT_EQ(rig.base->calculate_speak_data_offset(words, begin, length), 1) << c.name;
    EXPECT_EQ(begin, c.begin) << c.name;
    EXPECT_EQ(length, c.length) << c.name;
  }
  EXPECT_EQ(30080u, 94u * 320u);  // the figures of the worked example
  EXPECT_EQ(51840u, 162u * 320u);
}

// Refuses an empty list, a first or last word without phones, and a negative begin or end frame.
// In the third row the first word is good and the last one has an empty pronunciation, so both
// ends have to be checked.
TEST(ServerBase, SpeechSpanRefusals) {
  base_rig rig;
  ASSERT_TRUE(rig.open());
  struct Case {
    std::vector<word_t> words;
    const char* message;
  };
  const Case cases[] = {
      {{}, "calculate_speak_data_offset failed,word size == 0 "},
      {{make_word("a", {})}, "calculate_speak_data_offset failed,begin or tail word pron size == 0 or  phone size == 0 "},
      {{timed(make_word("a", {"x"}), 1, 2), make_word("b", {""})},
       "calculate_speak_data_offset failed,begin or tail word pron size == 0 or  phone size == 0 "},
      {{timed(make_word("a", {"x"}), -1, 5)}, "calculate_speak_data_offset failed word begin frame or end frame error"},
      {{timed(make_word("a", {"x"}), 1, -2)}, "calculate_speak_data_offset failed word begin frame or end frame error"},
  };
  for (const Case& c : cases) {
    std::vector<word_t> words = c.words;
    log_capture log;
    // Starts with non-zero values to show that a refusal sets both outputs to 0, which leaves the
    // caller with an empty span and not an old one.
    std::size_t begin = 7, length = 7;
    EXPECT_EQ(rig.base->calculate_speak_data_offset(words, begin, length), 0) << c.message;
    EXPECT_EQ(begin, 0u);
    EXPECT_EQ(length, 0u);
    EXPECT_TRUE(log.contains(c.message)) << log.all();
  }
}

// The begin is limited to the audio size and the length to what is left after it: 900 + 500 in
// 1000 bytes keeps 100, and a begin of 2000 becomes 1000 with length 0. The order matters because
// the sizes are unsigned, and 1000 - 2000 would wrap round to a huge length.
TEST(ServerBase, ClampSpeechSpanKeepsItInsideTheAudio) {
  struct Case {
    std::size_t begin, length, size, want_begin, want_length;
  };
  const Case cases[] = {
      {100, 50, 1000, 100, 50}, {900, 500, 1000, 900, 100}, {2000, 10, 1000, 1000, 0}, {0, 5, 0, 0, 0}};
  for (const Case& c : cases) {
    std::size_t begin = c.begin, length = c.length;
    pron_evaluate_server_base::clamp_speech_span(begin, length, c.size);
    EXPECT_EQ(begin, c.want_begin);
    EXPECT_EQ(length, c.want_length);
  }
}

// ---------------------------------------------------------------------------------
// Recognition calls

TEST(ServerBase, RecognitionCallsAndTheirCodes) {
  // Each row names the one engine call that fails, or none, and lists the calls made up to that
  // point. A failure ends the sequence at once, so after a failed decode no end call follows. The
  // code tells which call it was: 200004 start, 200002 data, 200003 decode, 200005 end.
  struct Case {
    const char* name;
    std::string failing;  // rc key set to 9
    int (*call)(pron_evaluate_server_base&, void*);
    std::vector<std::string> journal;
    int code;
    const char* message;
  };
  // Static, so that the lambdas can use it without capturing it; a lambda with a capture would not
  // convert to the function pointer in the table.
  static const char audio[8] = {};
  auto offline = [](pron_evaluate_server_base& b, void* ch) { return b.process_asr_decode_offline(ch, audio, 8); };
  // Without audio the channel is started with 0 instead of 1 and no data is added, so the decoding
  // runs again on what the channel already has.
  auto again = [](pron_evaluate_server_base& b, void* ch) { return b.process_asr_decode_offline(ch); };
  // The online form adds one block and decodes it. It makes neither the start nor the end call, so
  // a caller has to put asr_start and asr_end around its blocks.
  auto online = [](pron_evaluate_server_base& b, void* ch) { return b.process_asr_decode_online(ch, audio, 8); };
  auto start = [](pron_evaluate_server_base& b, void* ch) { return b.asr_start(ch); };
  auto end = [](pron_evaluate_server_base& b, void* ch) { return b.asr_end(ch); };
  const Case cases[] = {
      {"offline", "", offline, {"start rnn 1", "add_data rnn 8", "decode rnn " + kMax, "end rnn"}, 0, ""},
      {"offline start", "start", offline, {"start rnn 1"}, 200004, "TSStart failed"},
      {"offline data", "add_data", offline, {"start rnn 1", "add_data rnn 8"}, 200002, "TSAddData failed"},
      {"offline decode", "decode", offline, {"start rnn 1", "add_data rnn 8", "decode rnn " + kMax}, 200003,
       "TSDecode failed"},
      {"offline end", "end", offline, {"start rnn 1", "add_data rnn 8", "decode rnn " + kMax, "end rnn"}, 200005,
       "TSEnd failed"},
      {"re-decode", "", again, {"start rnn 0", "decode rnn " + kMax, "end rnn"}, 0, ""},
      {"online", "", online, {"add_data rnn 8", "decode rnn " + kMax}, 0, ""},
      {"online data", "add_data", online, {"add_data rnn 8"}, 200002, "TSAddData failed"},
      {"start", "start", start, {"start rnn 1"}, 200004, "TSStart ASR failed"},
      {"end", "end", end, {"end rnn"}, 200005, "TSEnd ASR failed"},
  };
  for (const Case& c : cases) {
    base_rig rig;
    ASSERT_TRUE(rig.open());
    if (!c.failing.empty()) rig.fakes.channels.rc[c.failing] = 9;
    clear_code();
    log_capture log;
    // Success is 1 and failure 0, the reverse of the engine calls underneath, where 0 is success.
    EXPECT_EQ(c.call(*rig.base, rig.channel(0)), c.code == 0 ? 1 : 0) << c.name;
    EXPECT_EQ(rig.fakes.journal, c.journal) << c.name;
    EXPECT_EQ(get_error_code(), c.code) << c.name;
    if (c.code != 0) {
      EXPECT_TRUE(log.contains(c.message)) << c.name << log.all();
    }
  }
}

// ---------------------------------------------------------------------------------
// Online detector

TEST(ServerBase, DetectorWrappers) {
  base_rig rig;
  ASSERT_TRUE(rig.open());
  // The fake reports speech in its second block, counted from 0, and hands out that block from
  // byte 2 on.
  rig.fakes.vad.speech_block = 1;
  rig.fakes.vad.slice_begin = 2;
  const std::string block = "0123456789";
  const char* out = nullptr;
  std::size_t len = 0;
  EXPECT_EQ(rig.base->reset_vad_online(), 1);
  // The results are 1 while no speech is found, 0 when a slice is handed out and 2 on failure, so
  // a plain true or false test would misread them.
  EXPECT_EQ(rig.base->process_vad_online(block.data(), block.size(), 0, &out, &len), 1);
  EXPECT_EQ(rig.base->process_vad_online(block.data(), block.size(), 0, &out, &len), 0);
  // The slice is given as pointer and length and starts inside the block, so the string must be
  // built from both: 10 bytes less the 2 skipped leave 8.
  EXPECT_EQ(std::string(out, len), "23456789");

  // A detector fault returns 2 and stores the base's code 200010. The detector's own code, 100006,
  // goes to the log only.
  rig.fakes.vad.fail_process = true;
  clear_code();
  log_capture log;
  EXPECT_EQ(rig.base->process_vad_online(block.data(), block.size(), 0, &out, &len), 2);
  EXPECT_EQ(get_error_code(), 200010);
  EXPECT_TRUE(log.contains("vad process failed vad error code: 100006")) << log.all();

  // The reset has two outcomes only, so its failure is 0, the value that process_vad_online uses
  // for speech found.
  rig.fakes.vad.fail_reset = true;
  clear_code();
  EXPECT_EQ(rig.base->reset_vad_online(), 0);
  EXPECT_EQ(get_error_code(), 200010);
}

// Audio that the detector still holds back at the end is decoded like one more online block. An
// empty tail makes no channel call. A detector failure is also treated as no tail: the call
// returns 1 although 200010 stays stored, so the return value and the code have to be read
// separately.
TEST(ServerBase, DetectorTailData) {
  struct Case {
    const char* name;
    std::string tail;
    bool fail_vad, fail_decode;
    int result, code;
    std::vector<std::string> channel_calls;
  };
  const Case cases[] = {
      {"nothing handed out: no decoding", "", false, false, 1, 0, {}},
      {"tail decoded online", "abcd", false, false, 1, 0, {"add_data rnn 4", "decode rnn " + kMax}},
      {"decode failure stores 200003", "abcd", false, true, 0, 200003, {"add_data rnn 4", "decode rnn " + kMax}},
      {"detector failure still succeeds, its code stays", "abcd", true, false, 1, 200010, {}},
  };
  for (const Case& c : cases) {
    base_rig rig;
    ASSERT_TRUE(rig.open());
    rig.fakes.vad.tail = c.tail;
    rig.fakes.vad.fail_process = c.fail_vad;
    if (c.fail_decode) rig.fakes.channels.rc["decode"] = 12;
    clear_code();
    EXPECT_EQ(rig.base->process_asr_decode_online_vad_tail_data(rig.channel(0)), c.result) << c.name;
    EXPECT_EQ(get_error_code(), c.code) << c.name;
    std::vector<std::string> channel_calls;
    // Detector entries are left out because the table lists only what reaches the channel.
    for (const auto& e : rig.fakes.journal)
      if (e.rfind("vad", 0) != 0) channel_calls.push_back(e);
    EXPECT_EQ(channel_calls, c.channel_calls) << c.name;
  }
}

// ---------------------------------------------------------------------------------
// Forced alignment

std::vector<std::string> without_detector(const yk_test::EvalJournal& journal) {
  // Keeps the network builder's entries, since the alignment tables check that the reset and the
  // build fall between clearing the channel and installing the network.
  std::vector<std::string> out;
  for (const auto& e : journal)
    if (e.rfind("vad", 0) != 0) out.push_back(e);
  return out;
}

TEST(ServerBase, ForceAlignCallSequences) {
  static const char audio[6] = {};
  const std::vector<word_t> refs = {make_word("hi", {"h ay"}), make_word("yo", {"y ow"})};
  const std::string net = yk_test::fake_dyn_net::network_of({refs});
  // What every alignment does before decoding: clear the old network, build the new one, install
  // it, set the beam to 150 and turn the big language model off, so that the decoder follows the
  // reference.
  const std::vector<std::string> prepare = {
      "beam rnn -1", "child rnn ||", "dynnet reset", "dynnet build 2", "child rnn " + net + "||exp2", "beam rnn 150",
      "param rnn 20 false"};
  // Puts the shared preparation in front of the decoding calls. It works on a copy, so each row
  // starts from the same list.
  auto with = [&](std::vector<std::string> tail) {
    std::vector<std::string> all = prepare;
    all.insert(all.end(), tail.begin(), tail.end());
    return all;
  };
  const std::vector<std::string> fresh = {"start rnn 1", "add_data rnn 6", "decode rnn " + kMax, "end rnn",
                                          "lattice rnn"};
  // The channel is decoded again without new audio when either part of the audio is missing: the
  // second row passes a pointer with length 0, the third a null pointer with length 6.
  const std::vector<std::string> again = {"start rnn 0", "decode rnn " + kMax, "end rnn", "lattice rnn"};
  struct Case {
    const char* name;
    // One signature for all overloads, so the table can hold them together; the row that passes
    // texts ignores the reference words.
    int (*call)(pron_evaluate_server_base&, void*, const std::vector<word_t>&, std::vector<word_t>&);
    std::vector<std::string> journal;
  };
  const Case cases[] = {
      {"words with audio",
       [](pron_evaluate_server_base& b, void* ch, const std::vector<word_t>& r, std::vector<word_t>& out) {
         return b.asr_force_align(ch, r, out, audio, 6);
       },
       with(fresh)},
      {"words without audio",
       [](pron_evaluate_server_base& b, void* ch, const std::vector<word_t>& r, std::vector<word_t>& out) {
         return b.asr_force_align(ch, r, out, audio, 0);
       },
       with(again)},
      {"texts",
       [](pron_evaluate_server_base& b, void* ch, const std::vector<word_t>&, std::vector<word_t>& out) {
         return b.asr_force_align(ch, std::vector<std::string>{"hi", "yo"}, out, nullptr, 6);
       },
       with(again)},
  };
  for (const Case& c : cases) {
    base_rig rig;
    // The dictionary gives the same pronunciations as the reference words, so the text row must
    // produce the very same network and journal.
    rig.fakes.w2p.dict = {{"hi", {"h ay"}}, {"yo", {"y ow"}}};
    ASSERT_TRUE(rig.open());
    // The scripted path holds a word that is not in the reference. Finding it in the output proves
    // that the words are read from the lattice and not copied from the input.
    rig.fakes.channels.paths.push_back({{"W", 1, 0.0f, 0}, {"sil-a+b", 5, 1.0f, 1}});
    std::vector<word_t> out;
    EXPECT_EQ(c.call(*rig.base, rig.channel(0), refs, out), 1) << c.name;
    EXPECT_EQ(without_detector(rig.fakes.journal), c.journal) << c.name;
    ASSERT_EQ(out.size(), 1u) << c.name;
    EXPECT_EQ(out[0].word, "W");
  }
}

// Checks the network that each overload installs. Texts in groups go through the dictionary and
// are built in one step for both groups. With user words, a given pronunciation replaces the
// dictionary's for the same text.
TEST(ServerBase, ForceAlignOverGroupsAndUserWords) {
  base_rig rig;
  rig.fakes.w2p.dict = {{"hi", {"h ay"}}, {"yo", {"y ow"}}};
  ASSERT_TRUE(rig.open());
  std::vector<word_t> out;
  const std::vector<std::vector<std::string>> groups = {{"hi"}, {"yo", "hi"}};
  EXPECT_EQ(rig.base->asr_force_align(rig.channel(1), groups, out, nullptr, 0), 1);
  const std::vector<std::vector<word_t>> words = {{make_word("hi", {"h ay"})},
                                                  {make_word("yo", {"y ow"}), make_word("hi", {"h ay"})}};
  EXPECT_EQ(rig.fakes.calls("dynnet build"), (std::vector<std::string>{"dynnet build2 2"}));
  EXPECT_EQ(rig.fakes.channels.child_net["dnn"], yk_test::fake_dyn_net::network_of(words));

  // A user word's written pronunciation goes into the network in place of the dictionary's.
  rig.fakes.journal.clear();
  // The dictionary has "h ay" for the first word, so "hh iy" in the network can only come from
  // this list. The value 104 must be carried over with it.
  const std::vector<word_t> user = {make_word("hi", {"hh iy"}, 104), make_word("yo", {"y ow"})};
  EXPECT_EQ(rig.base->asr_force_align(rig.channel(1), std::vector<std::string>{"hi", "yo"}, user, out, nullptr, 0),
            1);
  word_t expected_hi = make_word("hi", {"hh iy"}, 104);
  EXPECT_EQ(rig.fakes.channels.child_net["dnn"],
            yk_test::fake_dyn_net::network_of({{expected_hi, make_word("yo", {"y ow"})}}));
}

// Every step has its own message, which shows where the alignment stopped. The first row plants
// the fault in the channel and the second in the builder, because the channel's network call is
// already used for clearing: a channel refusal never gets as far as setting the new network.
TEST(ServerBase, ForceAlignStopsAtTheFirstFailure) {
  struct Case {
    const char* name;
    void (*arrange)(yk_test::eval_fakes&);
    const char* message;
  };
  const Case cases[] = {
      {"clear", [](yk_test::eval_fakes& f) { f.channels.rc["child"] = 10; },
       "asr_force_align failed,call clear_reference_net failed"},
      {"set", [](yk_test::eval_fakes& f) { f.dyn_net.fail_build = true; },
       "asr_force_align failed,call set_reference_net failed"},
      {"big lm", [](yk_test::eval_fakes& f) { f.channels.rc["param"] = 10; },
       "asr_force_align  failed  call set_asr_decode_using_biglm failed"},
      {"decode", [](yk_test::eval_fakes& f) { f.channels.rc["decode"] = 12; },
       "asr_force_align failed,call process_asr failed"},
      {"w2p", [](yk_test::eval_fakes& f) { f.w2p.failure = 200501; }, "asr_force_align failed , process_w2p failed"},
  };
  for (const Case& c : cases) {
    base_rig rig;
    rig.fakes.w2p.dict = {{"hi", {"h ay"}}};
    ASSERT_TRUE(rig.open());
    // Applied after opening, so the fault hits the alignment and not the creation of the handle.
    c.arrange(rig.fakes);
    log_capture log;
    std::vector<word_t> out;
    EXPECT_EQ(rig.base->asr_force_align(rig.channel(0), std::vector<std::string>{"hi"}, out, nullptr, 0), 0)
        << c.name;
    EXPECT_TRUE(log.contains(c.message)) << c.name << "\n" << log.all();
  }
}

// ---------------------------------------------------------------------------------
// Settings and result utilities

TEST(ServerBase, SessionSettings) {
  // The flags belong to a session. reset_session_param turns merging back on, so a setting made
  // for one session does not carry over into the next.
  base_rig rig;
  ASSERT_TRUE(rig.open());
  EXPECT_TRUE(rig.base->is_merge_reference());
  rig.base->set_merge_reference(false);
  EXPECT_FALSE(rig.base->is_merge_reference());
  rig.base->reset_session_param();  // a new session
  EXPECT_TRUE(rig.base->is_merge_reference());
  EXPECT_FALSE(rig.base->is_output_middle_result());
  rig.base->set_output_middle_result(true);
  EXPECT_TRUE(rig.base->is_output_middle_result());
  // The setter returns the value it replaces, not the new one: 3.5 is what an opened base starts
  // with, and the next call gives back the 2.0 set here.
  EXPECT_EQ(rig.base->set_score_coefficient(2.0f), 3.5f);
  EXPECT_EQ(rig.base->set_score_coefficient(1.0f), 2.0f);
}

// Builds a result word from its times and a list of phones, each given as name, begin and end.
YK_ASR_PronEval_Word result_word(int b, int e, std::vector<std::tuple<std::string, int, int>> phones) {
  YK_ASR_PronEval_Word w;
  w.mbtm = b;
  w.metm = e;
  for (const auto& [name, pb, pe] : phones) {
    YK_ASR_PronEval_Phone p;
    p.phone = name;
    p.mbtm = pb;
    p.metm = pe;
    w.phones.push_back(p);
  }
  return w;
}

// The padding is subtracted from each time, and no time goes below 0. A word also may not begin
// before the previous one ends: with 100 ms, 250-400 would become 150-300, but the first word now
// ends at 200, so the second becomes 200-300 and its phone follows. The INT_MIN row needs
// arithmetic wider than int, because 50 + 2147483648 does not fit and has to stop at INT_MAX.
TEST(ServerBase, TimePaddingTable) {
  struct Case {
    const char* name;
    int ms;
    std::vector<YK_ASR_PronEval_Word> in, out;
  };
  const Case cases[] = {
      {"0 changes nothing", 0, {result_word(50, 300, {{"a", 50, 300}})}, {result_word(50, 300, {{"a", 50, 300}})}},
      {"100 ms: 50-300 and 250-400 become 0-200 and 200-300", 100,
       {result_word(50, 300, {{"a", 50, 120}, {"b", 120, 300}}), result_word(250, 400, {{"c", 250, 400}})},
       {result_word(0, 200, {{"a", 0, 20}, {"b", 20, 200}}), result_word(200, 300, {{"c", 200, 300}})}},
      {"a span shorter than the shift stays empty, not negative", 100,
       {result_word(10, 40, {{"a", 10, 40}}), result_word(60, 90, {{"b", 60, 90}})},
       {result_word(0, 0, {{"a", 0, 0}}), result_word(0, 0, {{"b", 0, 0}})}},
      {"phones starting with # keep their times", 100,
       {result_word(200, 400, {{"#x", 200, 300}, {"a", 300, 400}})},
       {result_word(100, 300, {{"#x", 200, 300}, {"a", 200, 300}})}},
      {"a negative padding moves times later", -100, {result_word(50, 300, {{"a", 50, 300}})},
       {result_word(150, 400, {{"a", 150, 400}})}},
      // 50 + 2^31 is past the 32-bit range.
      {"a padding of INT_MIN stops at the largest time", INT_MIN, {result_word(50, 300, {{"a", 50, 300}})},
       {result_word(INT_MAX, INT_MAX, {{"a", INT_MAX, INT_MAX}})}},
  };
  for (const Case& c : cases) {
    base_rig rig;
    ASSERT_TRUE(rig.open());
    YKASR_PronEvalRes res;
    // time_padding changes the result in place, so it works on a copy of the table's input.
    res.words = c.in;
    rig.base->time_padding(res, c.ms);
    EXPECT_EQ(res.words, c.out) << c.name;
  }
}

// remove_phones empties the phone lists and keeps the words. clear_eval_res must bring every field
// back to its default, so the test first gives the scores, ids and hit lists other values and then
// compares the whole with a newly made result; a field the clearing forgets would show up there.
TEST(ServerBase, ClearAndRemovePhones) {
  base_rig rig;
  ASSERT_TRUE(rig.open());
  YKASR_PronEvalRes res;
  res.words = {result_word(1, 2, {{"a", 1, 2}})};
  EXPECT_EQ(rig.base->remove_phones(res), 1);
  EXPECT_TRUE(res.words[0].phones.empty());
  res.pron_accuracy = 0.5f, res.pron_fluency = 0.5f, res.pron_completion = 0.5f, res.score = 3.0f;
  res.sentence_id = 2, res.reftext_id = 3, res.keyword_hits = {1.0f}, res.ukeyword_hits = {0.0f};
  rig.base->clear_eval_res(res);
  EXPECT_EQ(res, YKASR_PronEvalRes());
}

}  // namespace

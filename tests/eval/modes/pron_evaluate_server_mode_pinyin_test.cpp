// The pinyin mode through the exports over the real engine base and scripted fakes: one
// best path per decode (first pass, then the forced alignment), results read back from
// the JSON document. Expected accuracies come from the scoring rule worked by hand:
// weight ((3.5 - 4) 3.8 - 2.5 x 1.8) / (1 - 4) = 2.1333 for the default coefficient,
// phone accuracy 100 atan(2.1333 x conf per frame) / (pi / 2), times 0.9 when the heard
// syllable differs from the reference one: conf 1.0 -> 72.09, x 0.9 -> 64.89 (64.885).
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <memory>
#include <cmath>
#include <string>
#include <vector>

#include "eval/modes/pron_evaluate_server_mode_pinyin.h"
#include "eval/pron_eval_param.h"
#include "eval/pron_evaluate_server_base.h"
#include "tests/support/log_capture.h"
#include "tests/support/pinyin_rig.h"

namespace {

using yk_test::head_of;
using yk_test::path_of;
using yk_test::pinyin_rig;
using yk_test::say_py;
using yk_test::words_of;
namespace ype = yk_asr_pronunciation_evaluate;

// Reads the error code left by the latest export call. It has to be read before another call: the
// reference checks below show it going back to 0 after a call that succeeds.
int code() { return MINGW_YK_VOICE_ASR_PronEval_ErrorCode(); }

// Put in front of a reference to switch tone detection on for that reference only. Character
// references need it: without this prefix they are refused with 100109.
const std::string kTone = "{::cmd{f_tdet=true}}";
// GBK characters and their UTF-8 forms in the document.
const std::string kWo = "\xCE\xD2", kZhong = "\xD6\xD0", kGuo = "\xB9\xFA", kLe = "\xC1\xCB";
// References go in as two-byte GBK and the document gives the same characters as three-byte UTF-8,
// so a comparison against these constants also covers the conversion.
const std::string kWoU = "\xE6\x88\x91", kZhongU = "\xE4\xB8\xAD", kGuoU = "\xE5\x9B\xBD", kLeU = "\xE4\xBA\x86";

// Audio of 1.2 s; the detector hands out speech from the first byte.
std::string audio() { return yk_test::sentence_rig::audio(1200); }

// One complete run: a reference, the recognition the fakes play back, and the document expected
// from it.
struct golden_case {
  const char* name;
  std::string reference;
  bool merge;
  // One entry is enough when the first pass matches something. A second entry is needed where
  // nothing matches, because the forced alignment then decodes again.
  std::vector<yk_test::best_path> paths;  // first pass, then the forced alignment
  std::string channel;                    // the channel decoded on
  std::size_t decodes;
  // The document's totals in order: accuracy, fluency, completeness, score and the two ids, as
  // head_of formats them.
  std::string head;
  // Each string reads word/reference syllable, match type, begin-end in ms, accuracy, then the
  // phones with their accuracies. In these rows type 0 is a match, 1 an insertion and 3 a
  // substitution; the last two carry -1.00 and no phones.
  std::vector<std::string> words;
};

// Times follow from 10 ms frames and 10 frames per phone unless a row says otherwise, so ni3 with
// two phones fills 0-200 ms. Accuracy averages the phones of matched words only. A substitution
// therefore lowers completeness and score but not accuracy: one of two words matched gives comp
// 0.50 and 72.09 x 0.75 = 54.07. An insertion lowers none of them.
TEST(PinyinMode, GoldenDocuments) {
  const std::string full = "acc=72.09 flu=1.00 comp=1.00 score=72.09 sid=-1 rid=-1";
  // For rows where every word matched but the heard syllable is not exactly the reference one.
  // Completeness stays 1.00, since an inexact match still counts as a match.
  const std::string inexact = "acc=64.89 flu=1.00 comp=1.00 score=64.89 sid=-1 rid=-1";
  const golden_case cases[] = {
      {"tone detection off, merging on: base channel, no reference syllable",
       "ni3 hao3", true, {path_of({say_py("ni3"), say_py("hao3")})}, "rnn", 1, full,
       {"ni3/ 0 0-200 72.09 [n:72.09 i3:72.09 ]", "hao3/ 0 200-400 72.09 [h:72.09 ao3:72.09 ]"}},
      {"tone detection off, merging off: the same on a reference network",
       "ni3 hao3", false, {path_of({say_py("ni3"), say_py("hao3")})}, "rnn", 1, full,
       {"ni3/ 0 0-200 72.09 [n:72.09 i3:72.09 ]", "hao3/ 0 200-400 72.09 [h:72.09 ao3:72.09 ]"}},
      {"tone detection on, merging on: pinyin channel, reference syllable kept",
       kTone + "ni3 hao3", true, {path_of({say_py("ni3"), say_py("hao3")})}, "pinyin", 1, full,
       {"ni3/ni3 0 0-200 72.09 [n:72.09 i3:72.09 ]", "hao3/hao3 0 200-400 72.09 [h:72.09 ao3:72.09 ]"}},
      {"tone detection on, merging off: as with merging",
       kTone + "ni3 hao3", false, {path_of({say_py("ni3"), say_py("hao3")})}, "pinyin", 1, full,
       {"ni3/ni3 0 0-200 72.09 [n:72.09 i3:72.09 ]", "hao3/hao3 0 200-400 72.09 [h:72.09 ao3:72.09 ]"}},
      {"rule a: the heard reading itself",
       kTone + kZhong + kGuo, true, {path_of({say_py("zhong4"), say_py("guo2")})}, "pinyin", 1, full,
       {kZhongU + "/zhong4 0 0-200 72.09 [zh:72.09 ong4:72.09 ]", kGuoU + "/guo2 0 200-400 72.09 [g:72.09 uo2:72.09 ]"}},
      {"rule b: same toneless syllable, the first such reading; tone heard kept, 0.9",
       kTone + kZhong, true, {path_of({say_py("zhong3")})}, "pinyin", 1, inexact,
       {kZhongU + "/zhong1 0 0-200 64.89 [zh:64.89 ong3:64.89 ]"}},
      {"rule c: a similar syllable; rescue case 1 shows the reference phones with the tone heard",
       kTone + kZhong, true, {path_of({say_py("zong4")})}, "pinyin", 1, inexact,
       {kZhongU + "/zhong1 0 0-200 64.89 [zh:64.89 ong4:64.89 ]"}},
      {"rule d: a substitution leaves the polyphone unresolved",
       kTone + kZhong + kGuo, true, {path_of({say_py("ta1"), say_py("guo2")})}, "pinyin", 1,
       "acc=72.09 flu=1.00 comp=0.50 score=54.07 sid=-1 rid=-1",
       {kZhongU + "/zhong1|zhong4 3 0-200 -1.00 []", kGuoU + "/guo2 0 200-400 72.09 [g:72.09 uo2:72.09 ]"}},
      {"merged syllable: xi1 an1 spell xian1",
       kTone + "ni3 xian1", true, {path_of({say_py("ni3"), say_py("xi1"), say_py("an1")})}, "pinyin", 1, full,
       {"ni3/ni3 0 0-200 72.09 [n:72.09 i3:72.09 ]", "xian1/xian1 0 200-500 72.09 [x:72.09 i1:72.09 an1:72.09 ]"}},
      {"merged syllable ending in the neutral tone: inexact, 0.9; (2 x 72.09 + 3 x 64.89) / 5 = 67.77",
       kTone + "ni3 xian1", true, {path_of({say_py("ni3"), say_py("xi1"), say_py("an5")})}, "pinyin", 1,
       "acc=67.77 flu=1.00 comp=1.00 score=67.77 sid=-1 rid=-1",
       {"ni3/ni3 0 0-200 72.09 [n:72.09 i3:72.09 ]", "xian1/xian1 0 200-500 64.89 [x:64.89 i1:64.89 an5:64.89 ]"}},
      {"rescue case 2: two heard phones become the one reference phone",
       kTone + "an1", true, {path_of({say_py("nan1")})}, "pinyin", 1, inexact,
       {"an1/an1 0 0-200 64.89 [an1:64.89 ]"}},
      {"rescue case 3: one heard phone is sliced into the reference phones",
       kTone + "jian1", true, {path_of({say_py("an1", 1.0f, 9)}, 10)}, "pinyin", 1, inexact,
       {"jian1/jian1 0 100-190 64.89 [j:64.89 i:64.89 an1:64.89 ]"}},
      {"toneless match ma1 for ma3: 0.9",
       kTone + "ma3", true, {path_of({say_py("ma1")})}, "pinyin", 1, inexact,
       {"ma3/ma3 0 0-200 64.89 [m:64.89 a1:64.89 ]"}},
      {"insertion with tone detection: word and reference syllable *",
       kTone + "ni3 hao3", true, {path_of({say_py("ni3"), say_py("ta1"), say_py("hao3")})}, "pinyin", 1, full,
       {"ni3/ni3 0 0-200 72.09 [n:72.09 i3:72.09 ]", "*/* 1 200-400 -1.00 []",
        "hao3/hao3 0 400-600 72.09 [h:72.09 ao3:72.09 ]"}},
      {"insertion without tone detection: reference syllable emptied",
       "ni3 hao3", true, {path_of({say_py("ni3"), say_py("ta1"), say_py("hao3")})}, "rnn", 1, full,
       {"ni3/ 0 0-200 72.09 [n:72.09 i3:72.09 ]", "*/ 1 200-400 -1.00 []",
        "hao3/ 0 400-600 72.09 [h:72.09 ao3:72.09 ]"}},
      {"nothing matched without tone detection: forced alignment on the base channel",
       "ni3 hao3", true, {path_of({say_py("ta1")}), path_of({say_py("ni3"), say_py("hao3")})}, "rnn", 2, full,
       {"ni3/ 0 0-200 72.09 [n:72.09 i3:72.09 ]", "hao3/ 0 200-400 72.09 [h:72.09 ao3:72.09 ]"}},
      {"nothing matched: forced alignment over the polyphone combinations, resolved by rule a",
       kTone + kWo + kZhong + kGuo + kLe, true,
       {path_of({say_py("ta1")}),
        path_of({say_py("wo3"), say_py("zhong4"), say_py("guo2"), say_py("liao3")})},
       "pinyin", 2, full,
       {kWoU + "/wo3 0 0-200 72.09 [w:72.09 o3:72.09 ]", kZhongU + "/zhong4 0 200-400 72.09 [zh:72.09 ong4:72.09 ]",
        kGuoU + "/guo2 0 400-600 72.09 [g:72.09 uo2:72.09 ]", kLeU + "/liao3 0 600-800 72.09 [l:72.09 iao3:72.09 ]"}},
  };
  // A new rig for each row keeps scripted paths, journal entries and session state from leaking
  // into the next one. The ASSERT lines leave the whole test, so a row that cannot open its
  // session also stops the rows after it.
  for (const golden_case& c : cases) {
    pinyin_rig s;
    ASSERT_TRUE(s.initialised);
    ASSERT_NE(s.session(c.reference, c.merge), nullptr) << c.name << " code " << code();
    for (const auto& p : c.paths) s.rig.fakes.channels.paths.push_back(p);
    // Cleared after the session is open, so the decode counts below cover only the audio and the
    // end of the session, not the set-up.
    s.rig.fakes.journal.clear();
    EXPECT_EQ(s.process(audio()), 0) << c.name;
    EXPECT_EQ(MINGW_YK_VOICE_ASR_PronEval_EndSession(s.h), 0) << c.name << " code " << code();
    // The first count looks at the expected channel and the next one at all channels. Both must
    // give the same number, which proves that no decode ran on the other channel.
    EXPECT_EQ(s.rig.fakes.calls("lattice " + c.channel).size(), c.decodes) << c.name;
    EXPECT_EQ(s.rig.fakes.calls("lattice ").size(), c.decodes) << c.name;
    const auto doc = s.result();
    EXPECT_EQ(head_of(doc), c.head) << c.name;
    EXPECT_EQ(words_of(doc), c.words) << c.name;
    EXPECT_EQ(s.result(), doc) << c.name;  // post-processed and scaled once
  }
}

// A reference set while speech is under way starts the recognition again, on either
// set-up: the channel holds the audio from that moment (1200 ms, 120 frames, into the
// session), so syllables at frames 0-20 and 20-40 of the new recognition lie at 1200-1400
// and 1400-1600 ms.
TEST(PinyinMode, ReferenceSetDuringSpeechCountsFromTheRestart) {
  for (const bool merge : {true, false}) {
    SCOPED_TRACE(merge ? "merging" : "reference network");
    pinyin_rig s;
    ASSERT_TRUE(s.initialised);
    ASSERT_NE(s.session("ta1", merge), nullptr) << code();
    // This audio belongs to the first reference and is what pushes the later times back: 1200 ms
    // are already in the session when the reference changes.
    EXPECT_EQ(s.process(audio()), 0);
    ASSERT_EQ(s.set_reference("ni3 hao3"), 0) << code();
    // Replaces the whole list once the new reference is in place. The path starts at frame 0 of
    // the restarted recognition, so ni3 at frames 0-20 has to come out as 1200 + 0 to 1200 + 200
    // ms.
    s.rig.fakes.channels.paths = {path_of({say_py("ni3"), say_py("hao3")})};
    EXPECT_EQ(s.process(yk_test::sentence_rig::audio(1200, 2)), 0);
    ASSERT_EQ(MINGW_YK_VOICE_ASR_PronEval_EndSession(s.h), 0) << code();
    EXPECT_EQ(words_of(s.result()), (std::vector<std::string>{"ni3/ 0 1200-1400 72.09 [n:72.09 i3:72.09 ]",
                                                              "hao3/ 0 1400-1600 72.09 [h:72.09 ao3:72.09 ]"}));
  }
}

// The forced alignment's candidates: every combination of readings, in order.
TEST(PinyinMode, ForcedAlignmentCandidatesInOrder) {
  pinyin_rig s;
  ASSERT_TRUE(s.initialised);
  ASSERT_NE(s.session(kTone + kWo + kZhong + kGuo + kLe), nullptr) << code();
  // The first path matches no syllable of the reference, which is what sends the evaluation into
  // the forced alignment. The second path answers that second decode.
  s.rig.fakes.channels.paths = {path_of({say_py("ta1")}),
                                path_of({say_py("wo3"), say_py("zhong1"), say_py("guo2"), say_py("le5")})};
  ASSERT_EQ(s.process(audio()), 0);
  ASSERT_EQ(MINGW_YK_VOICE_ASR_PronEval_EndSession(s.h), 0) << code();
  // The first polyphone changes fastest: zhong1 turns to zhong4 from the first line to the second,
  // and le5 turns to liao3 only from the second to the third. Characters with one reading repeat
  // in every line, so 1 x 2 x 1 x 2 gives 4 lines.
  const std::vector<std::vector<std::string>> expected = {{"wo3", "zhong1", "guo2", "le5"},
                                                          {"wo3", "zhong4", "guo2", "le5"},
                                                          {"wo3", "zhong1", "guo2", "liao3"},
                                                          {"wo3", "zhong4", "guo2", "liao3"}};
  EXPECT_EQ(s.last_network_groups(), expected);
  // All four candidates go into one network; there is no build per combination.
  EXPECT_EQ(s.rig.fakes.calls("dynnet build2 4").size(), 1u);
}

// The adaptation text of the same reference: one line per combination, same order, on the
// pinyin channel with the pinyin weight, taken unsegmented.
TEST(PinyinMode, AdaptationTextListsCombinations) {
  pinyin_rig s;
  ASSERT_TRUE(s.initialised);
  ASSERT_NE(s.session(kTone + kWo + kZhong + kGuo + kLe), nullptr) << code();
  // The fake records the text handed over for mixing, with newlines between the combinations. The
  // order has to agree with the forced alignment's candidates above.
  EXPECT_EQ(s.rig.fakes.channels.mixed_net["pinyin"],
            "gram[wo3 zhong1 guo2 le5\nwo3 zhong4 guo2 le5\nwo3 zhong1 guo2 liao3\nwo3 zhong4 guo2 liao3|seg]");
  // With merging on, the reference reaches the channel as mixed-in text, so setting it must not
  // build a reference network. The prefix would also catch the forced alignment's build2 entries.
  EXPECT_EQ(s.rig.fakes.calls("dynnet build").size(), 0u);
  const auto mixes = s.rig.fakes.calls("mixed pinyin gram[");
  ASSERT_EQ(mixes.size(), 1u);
  // The weight is matched together with the bars around it, so a longer number that merely
  // contains these digits does not pass.
  EXPECT_NE(mixes[0].find("|3.000000|"), std::string::npos) << mixes[0];
}

TEST(PinyinMode, CombinationBuilder) {
  struct Case {
    std::vector<std::string> texts;
    std::vector<std::vector<std::string>> lines;
  };
  // An empty reference gives no lines at all, not one empty line. An empty piece between two bars
  // is dropped, so a1||a2 counts as two readings.
  const Case cases[] = {
      {{}, {}},
      {{"ni3", "hao3"}, {{"ni3", "hao3"}}},
      {{"a1|a2"}, {{"a1"}, {"a2"}}},
      {{"a1|a2", "b1|b2|b3"}, {{"a1", "b1"}, {"a2", "b1"}, {"a1", "b2"}, {"a2", "b2"}, {"a1", "b3"}, {"a2", "b3"}}},
      {{"x", "a1||a2", "y"}, {{"x", "a1", "y"}, {"x", "a2", "y"}}},
  };
  for (const Case& c : cases) EXPECT_EQ(ype::pinyin_combinations(c.texts), c.lines);
}

// Covers which references are accepted and which code each refusal leaves. The syllable limit
// depends on tone detection: 4 with it and 15 without, both inclusive.
TEST(PinyinMode, ReferenceChecks) {
  const std::string five = "ni3 hao3 wo3 ta1 ma1";
  std::string fifteen, sixteen;
  // The text ends in a space, which must not count as another syllable: fifteen is still accepted,
  // and adding hao3 makes it the first length refused.
  for (int i = 0; i < 15; ++i) fifteen += "ni3 ";
  sixteen = fifteen + "hao3";
  struct Case {
    const char* name;
    std::string reference;
    int result;
    int code;
  };
  const Case cases[] = {
      {"f_tdet 1 is not true", "{::cmd{f_tdet=1}}" + kZhong, 1, 100109},
      {"no f_tdet: characters refused", kZhong + kGuo, 1, 100109},
      {"tone detection: 4 syllables accepted", kTone + "ni3 hao3 wo3 ta1", 0, 0},
      {"tone detection: 5 refused", kTone + five, 1, 100015},
      {"without: 15 accepted", fifteen, 0, 0},
      {"without: 16 refused", sixteen, 1, 100015},
      {"character and pinyin mixed", kTone + kZhong + " ni3", 1, 100109},
      {"unknown syllable", "ni3 qqq7", 1, 100004},
      {"nothing usable", ",", 1, 100003},
  };
  for (const Case& c : cases) {
    pinyin_rig s;
    ASSERT_TRUE(s.initialised);
    // The handle is opened step by step because the return value of setting the reference is
    // itself under test. The parameter is set before BeginSession and the reference comes after
    // it.
    s.h = s.rig.open();
    ASSERT_EQ(MINGW_YK_VOICE_ASR_PronEval_SetParam(s.h, 8, nullptr), 0);
    ASSERT_EQ(MINGW_YK_VOICE_ASR_PronEval_BeginSession(s.h), 0);
    EXPECT_EQ(s.set_reference(c.reference), c.result) << c.name;
    // An accepted reference must leave code 0. The calls before it succeeded too, so a non-zero
    // code here comes from the reference.
    EXPECT_EQ(code(), c.code) << c.name;
  }
}

// Only the exact value "true" switches tone detection on. (The reference grammar lowers
// the text it parses, so the capitalised value is handed to the mode directly.)
TEST(PinyinMode, ToneDetectionNeedsExactTrue) {
  pinyin_rig s;
  ASSERT_TRUE(s.initialised);
  // The test owns the base and the mode only borrows the pointer. Declared after the rig and
  // before the modes, the base outlives every mode built on it and is gone before the rig is torn
  // down.
  std::unique_ptr<ype::pron_evaluate_server_base> base(ype::pron_evaluate_server_base::instance(ype::asr_param));
  ASSERT_NE(base, nullptr);
  struct Case {
    const char* value;
    int result;
  };
  for (const Case c : {Case{"True", 0}, Case{"1", 0}, Case{"TRUE", 0}, Case{"true", 1}}) {
    // A new mode for each value, so that the flag from one value cannot carry over to the next.
    // Called directly, the mode returns 1 for success and 0 for failure, the reverse of the
    // exports, which return 0 for success.
    ype::pron_evaluate_server_mode_pinyin mode(base.get());
    ASSERT_EQ(mode.begin_session(), 1);
    std::map<std::string, std::string> params = {{"f_tdet", c.value}};
    EXPECT_EQ(mode.set_reference_text(kZhong.data(), kZhong.size(), nullptr, params), c.result) << c.value;
    EXPECT_EQ(mode.is_tone_detection(), c.result == 1) << c.value;
    // The text is a character, so it doubles as a probe: with tone detection off it is refused as
    // a character reference, whatever the value looked like.
    if (c.result == 0) {
      EXPECT_EQ(code(), 100109) << c.value;
    }
  }
}

TEST(PinyinMode, CharacterWithoutToneDetectionLogsWhy) {
  pinyin_rig s;
  ASSERT_TRUE(s.initialised);
  // Started after the engine is up, so the capture holds only what the session attempt logs.
  log_capture logs;
  ASSERT_EQ(s.session(kZhong), nullptr);
  EXPECT_EQ(code(), 100109);
  EXPECT_TRUE(logs.contains("preprocess_ch_words failed, default pinyin mode don't support chinese"));
}

// A single character with the user's reading takes that syllable without a look-up of the
// character's readings.
TEST(PinyinMode, UserReadingOfOneCharacter) {
  pinyin_rig s;
  ASSERT_TRUE(s.initialised);
  // With the entry gone, a look-up of the character's readings would come back empty. The session
  // can therefore only open if the reading given in the reference is used.
  s.rig.fakes.w2p.dict.erase(kZhong);
  ASSERT_NE(s.session(kTone + kZhong + "{::pron{zhong4}}"), nullptr) << code();
  // One line with zhong4 alone: the user's reading replaces both dictionary readings and leaves no
  // polyphone to combine.
  EXPECT_EQ(s.rig.fakes.channels.mixed_net["pinyin"], "gram[zhong4|seg]");
}

// Combinations are bounded by "dyn_net.max_dyn_net_pron_num" before anything is built.
TEST(PinyinMode, PolyphoneCombinationsAreBounded) {
  {
    pinyin_rig s(std::map<std::string, std::string>{{"dyn_net.max_dyn_net_pron_num", "8"}});
    ASSERT_TRUE(s.initialised);
    // The bound is inclusive: 8 combinations against a limit of 8 are accepted.
    ASSERT_NE(s.session(kTone + kZhong + kLe + "\xD0\xD0"), nullptr) << code();  // 2 x 2 x 2
    EXPECT_EQ(s.rig.fakes.channels.mixed_net["pinyin"].size() > 0, true);
    log_capture logs;
    ASSERT_EQ(MINGW_YK_VOICE_ASR_PronEval_BeginSession(s.h), 0);
    // Emptied so that the checks below see only the refused reference. The accepted one before it
    // did mix text into the channel.
    s.rig.fakes.journal.clear();
    // One more two-reading character doubles 8 to 16. The refusal must come before any text is
    // mixed in or a recognition started, which the empty journal shows.
    EXPECT_EQ(s.set_reference(kTone + kZhong + kLe + "\xD0\xD0" + "\xB3\xA4"), 1);  // 16
    EXPECT_EQ(code(), 100111);
    EXPECT_TRUE(logs.contains("16 too more than thresh: 8")) << "limit and product logged";
    EXPECT_TRUE(s.rig.fakes.calls("mixed").empty());
    EXPECT_TRUE(s.rig.fakes.calls("start").empty());
  }
  {
    // Raises the syllable limit for tone detection, which is 4 by default, so that fifteen
    // characters get past it and the bound on combinations is what refuses them.
    pinyin_rig s(std::map<std::string, std::string>{{"pinyin.max_tonedet_words_nums", "15"}});
    ASSERT_TRUE(s.initialised);
    std::string reference = kTone;
    int polyphones = 0;
    for (const auto& [ch, readings] : yk_test::pinyin_characters())
      if (readings.size() > 1 && polyphones < 15) {
        reference += ch;
        ++polyphones;
      }
    ASSERT_EQ(polyphones, 15);
    s.h = s.rig.open();
    ASSERT_EQ(MINGW_YK_VOICE_ASR_PronEval_SetParam(s.h, 8, nullptr), 0);
    ASSERT_EQ(MINGW_YK_VOICE_ASR_PronEval_BeginSession(s.h), 0);
    s.rig.fakes.journal.clear();
    // A steady clock does not jump when the system time is changed, so the measured span is
    // reliable.
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(s.set_reference(reference), 1);
    const auto took = std::chrono::steady_clock::now() - t0;
    EXPECT_EQ(code(), 100111);
    // 2^15 = 32768 lines were never written out: no grammar asked for, and no time spent.
    EXPECT_TRUE(s.rig.fakes.calls("mixed").empty());
    // The cast drops fractions, so anything under five full seconds passes. The margin is wide on
    // purpose of the check itself: it tells an early refusal from a full expansion and does not
    // measure speed.
    EXPECT_LT(std::chrono::duration_cast<std::chrono::seconds>(took).count(), 5);
  }
}

// The counter multiplies word by word and reports through two channels: the return value says
// whether the limit holds, and product receives the count reached. A refusal needs that count too,
// since it is logged next to the limit.
TEST(PinyinMode, CountStopsAtTheLimit) {
  std::uint64_t product = 0;
  EXPECT_TRUE(ype::count_pinyin_combinations({"a|b", "c|d", "e|f"}, 8, product));
  EXPECT_EQ(product, 8u);
  // The running product goes 2, 4, 8, 16; only the fourth word takes it above 8.
  EXPECT_FALSE(ype::count_pinyin_combinations({"a|b", "c|d", "e|f", "g|h"}, 8, product));
  EXPECT_EQ(product, 16u);
  // 64 words of 3 readings would overflow 64 bits; counting stops at the first excess.
  std::vector<std::string> many(64, "a|b|c");
  // 3 to the 5th is 243, still within 500, and the sixth word makes it 729. The other 58 words are
  // never multiplied in.
  EXPECT_FALSE(ype::count_pinyin_combinations(many, 500, product));
  EXPECT_EQ(product, 729u);
}

// Tones 1 to 4 overwrite the tone digit of every reading, even if two readings become equal as in
// zhong3|zhong3. The tones 0 and 5 change nothing, and a reading that is itself neutral, such as
// ma5, keeps its 5.
TEST(PinyinMode, UnifyTones) {
  struct Case {
    std::string text;
    char tone;
    std::string out;
  };
  const Case cases[] = {
      {"zhong1|zhong4", '3', "zhong3|zhong3"}, {"zhong1|zhong4", '5', "zhong1|zhong4"},
      {"zhong1", '0', "zhong1"},                {"", '2', ""},
      {"ma5", '2', "ma5"},                      {"a1", '4', "a4"},
  };
  // Taken by copy because the function rewrites its text argument in place and the table is const.
  for (Case c : cases) {
    ype::pron_evaluate_server_mode_pinyin::unify_tones(c.text, c.tone);
    EXPECT_EQ(c.text, c.out);
  }
}

// Builds a recognised word with one pronunciation from the rig's syllable table. A syllable
// missing from the table throws at the look-up, so callers check for it first.
ype::word_t hyp_word(const std::string& syllable, int first_frame) {
  ype::word_t w;
  w.word = syllable;
  w.type = 5;
  w.prons.emplace_back();
  int frame = first_frame;
  for (const std::string& p : yk_test::pinyin_syllables().at(syllable)) {
    ype::phone_t phone;
    phone.name = p;
    phone.begin_frame = frame;
    // The addition happens before the assignment, so each phone ends where the next begins. For
    // xi1 starting at frame 20, x gets 20-30 and i1 gets 30-40.
    phone.end_frame = frame += 10;
    w.prons[0].phones.push_back(phone);
  }
  return w;
}

// Flattens words and their phones into one comparable string. Each word needs at least one
// pronunciation, or at() throws; a pronunciation without phones shows as empty brackets.
std::string summary(const std::vector<ype::word_t>& words) {
  std::string out;
  for (const auto& w : words) {
    out += w.word + "[";
    for (const auto& p : w.prons.at(0).phones) out += p.name + " ";
    out += "] ";
  }
  return out;
}

// Merging recognised syllables, called on the class directly.
TEST(PinyinMode, MergesRecognisedSyllables) {
  struct Case {
    const char* name;
    std::vector<std::string> refs, hyps;
    std::string out;
  };
  // A merged word takes the reference's letters and the tone of its last piece. Before the phones
  // of each piece stands a marker phone named after the original syllable, such as #xi1#; the
  // golden documents list the merged word without these markers. Pieces must spell the reference
  // exactly: xi + ang gives xiang, which only begins with xian, so both words stay.
  const Case cases[] = {
      {"xi1 an1 spell xian1", {"xian1"}, {"xi1", "an1"}, "xian1[#xi1# x i1 #an1# an1 ] "},
      {"tone of the last piece", {"xian1"}, {"xi1", "an4"}, "xian4[#xi1# x i1 #an4# an4 ] "},
      {"neutral tone of the last piece", {"xian1"}, {"xi1", "an5"}, "xian5[#xi1# x i1 #an5# an5 ] "},
      {"pieces that spell more than the reference stay apart",
       {"xian1"}, {"xi1", "ang1"}, "xi1[x i1 ] ang1[ang1 ] "},
      {"valid recognition stays", {"ni3", "hao3"}, {"ni3", "hao3"}, "ni3[n i3 ] hao3[h ao3 ] "},
      {"words before and after the merge kept",
       {"ni3", "xian1", "hao3"}, {"ta1", "xi1", "an1", "hao3"},
       "ta1[t a1 ] xian1[#xi1# x i1 #an1# an1 ] hao3[h ao3 ] "},
      {"a later match never repeats a merged word",
       {"xian1", "an1"}, {"ta1", "xi1", "an1"}, "ta1[t a1 ] xian1[#xi1# x i1 #an1# an1 ] "},
      {"unmatched reference skipped", {"zhong1|zhong4", "guo2"}, {"ta1", "guo2"}, "ta1[t a1 ] guo2[g uo2 ] "},
      {"digits only: unchanged", {"ni3"}, {"3", "4"}, "3[] 4[] "},
  };
  pinyin_rig s;
  ASSERT_TRUE(s.initialised);
  for (const Case& c : cases) {
    std::vector<ype::word_t> refs, hyp;
    for (const auto& r : c.refs) {
      ype::word_t w;
      w.word = r;
      refs.push_back(w);
    }
    int frame = 0;
    for (const auto& h : c.hyps) {
      // The digit-only texts are not in the syllable table, so they are built by hand with one
      // empty pronunciation, which summary() needs.
      if (yk_test::pinyin_syllables().count(h) != 0) {
        hyp.push_back(hyp_word(h, frame));
      } else {
        ype::word_t w;
        w.word = h;
        w.prons.emplace_back();
        hyp.push_back(w);
      }
      // Words start 20 frames apart whatever their length, so a one-phone syllable such as an1
      // leaves 10 frames free before the next word.
      frame += 20;
    }
    ype::pron_evaluate_server_mode_pinyin mode(nullptr);
    // True is expected for every row, also where nothing could be merged: leaving the recognition
    // unchanged is not a failure.
    EXPECT_TRUE(mode.preprocess_hyp_res(refs, hyp)) << c.name;
    EXPECT_EQ(summary(hyp), c.out) << c.name;
  }
}

// Rescue case 3 slices the one heard phone evenly: 100-130, 130-160, 160-190.
TEST(PinyinMode, RescueSlicesOnePhone) {
  pinyin_rig s;
  ASSERT_TRUE(s.initialised);
  ASSERT_NE(s.session(kTone + "jian1"), nullptr) << code();
  // One phone of 9 frames starting at frame 10, that is 100-190 ms. Its 90 ms divide evenly among
  // the three reference phones j, i and an1.
  s.rig.fakes.channels.paths = {path_of({say_py("an1", 1.0f, 9)}, 10)};
  ASSERT_EQ(s.process(audio()), 0);
  ASSERT_EQ(MINGW_YK_VOICE_ASR_PronEval_EndSession(s.h), 0) << code();
  const auto doc = s.result();
  ASSERT_EQ(doc["words"].size(), 1u) << doc.dump();
  std::vector<std::string> phones;
  for (const auto& p : doc["words"][0]["phones"])
    phones.push_back(p["phone"].get<std::string>() + "/" + p["rphone"].get<std::string>() + " " +
                     std::to_string(p["mbtm"].get<int>()) + "-" + std::to_string(p["metm"].get<int>()));
  EXPECT_EQ(phones, (std::vector<std::string>{"j/j 100-130", "i/i 130-160", "an1/an1 160-190"}));
}

// Reference phones of matched words carry the reference tone; heard phones the heard one,
// the neutral tone (5) as much as the other four.
TEST(PinyinMode, ReferencePhonesCarryTheReferenceTone) {
  struct Case {
    std::string reference, heard;
    std::vector<std::string> phones;  // phone/rphone
  };
  // Phones without a tone, such as m or zh, are the same on both sides; only the toned phone can
  // differ, as in a1/a3. Where the heard syllable has other phones, the reference ones are shown
  // with the heard tone: zong4 against zhong1 gives ong4/ong1.
  const Case cases[] = {
      {"ma3", "ma1", {"m/m", "a1/a3"}},
      {"ma3", "ma3", {"m/m", "a3/a3"}},
      {"an1", "nan1", {"an1/an1"}},
      {kZhong, "zong4", {"zh/zh", "ong4/ong1"}},
      {"ma3", "ma5", {"m/m", "a5/a3"}},
      {"le5", "le4", {"l/l", "e4/e5"}},
      {kZhong, "zong5", {"zh/zh", "ong5/ong1"}},
  };
  for (const Case& c : cases) {
    pinyin_rig s;
    ASSERT_TRUE(s.initialised);
    ASSERT_NE(s.session(kTone + c.reference), nullptr) << code();
    s.rig.fakes.channels.paths = {path_of({say_py(c.heard)})};
    ASSERT_EQ(s.process(audio()), 0);
    ASSERT_EQ(MINGW_YK_VOICE_ASR_PronEval_EndSession(s.h), 0) << code();
    const auto doc = s.result();
    std::vector<std::string> phones;
    // Looking at the first word is enough, since each reference here is a single syllable.
    for (const auto& p : doc["words"][0]["phones"])
      phones.push_back(p["phone"].get<std::string>() + "/" + p["rphone"].get<std::string>());
    EXPECT_EQ(phones, c.phones) << c.heard;
  }
}

// No path is scripted, so each decode comes back empty. Without tone detection and merging the
// evaluation stops after one decode; the other row goes on to the forced alignment, which makes
// two.
TEST(PinyinMode, EmptyRecognition) {
  const std::string empty = "acc=0.00 flu=-1.00 comp=0.00 score=0.00 sid=-1 rid=-1";
  struct Case {
    const char* name;
    std::string reference;
    bool merge;
    std::size_t decodes;
  };
  const Case cases[] = {
      {"simple path: nothing recognised", "ni3 hao3", false, 1},
      {"forced alignment also empty", kTone + "ni3 hao3", true, 2},
  };
  for (const Case& c : cases) {
    pinyin_rig s;
    ASSERT_TRUE(s.initialised);
    ASSERT_NE(s.session(c.reference, c.merge), nullptr) << code();
    s.rig.fakes.journal.clear();
    ASSERT_EQ(s.process(audio()), 0);
    // An empty recognition is not a failed call: EndSession returns 0 and only the error code
    // tells the caller. The document then carries the empty totals.
    EXPECT_EQ(MINGW_YK_VOICE_ASR_PronEval_EndSession(s.h), 0) << c.name;
    EXPECT_EQ(code(), 100107) << c.name;
    EXPECT_EQ(s.rig.fakes.calls("lattice ").size(), c.decodes) << c.name;
    const auto doc = s.result();
    EXPECT_EQ(head_of(doc), empty) << c.name;
    // The words entry is JSON null here, not an empty array, so a reader has to allow for both
    // forms.
    EXPECT_TRUE(doc["words"].is_null()) << c.name;
  }
}

// A recognised word without phones fails the alignment, and so the simple evaluation.
TEST(PinyinMode, PhonelessRecognisedWord) {
  ype::pron_evaluate_server_mode_pinyin mode(nullptr);
  std::vector<ype::word_t> hyp(1), list;
  hyp[0].word = "ni3";
  hyp[0].prons.emplace_back();
  std::vector<std::string> refs = {"ni3"}, hyps = {"ni3"};
  std::vector<int> tags = {0};
  // Fills list with the aligned reference from the three parallel inputs. It succeeds although the
  // recognised word has no phones, so the failure below comes from align_result.
  ASSERT_TRUE(mode.set_align_reference(refs, hyps, tags, list));
  log_capture logs;
  EXPECT_FALSE(mode.align_result(hyp, list, false));
  EXPECT_TRUE(logs.contains("align_result failed, hyp word pron : ni3"));
  // Uneven inputs are refused before anything is read.
  std::vector<std::string> short_hyps;
  EXPECT_FALSE(mode.set_align_reference(refs, short_hyps, tags, list));
}

TEST(PinyinMode, AudioLimitAndNoSpeech) {
  pinyin_rig s;
  ASSERT_TRUE(s.initialised);
  ASSERT_NE(s.session("ni3"), nullptr);
  // Refused only once the audio before the chunk is above 10 s in whole seconds.
  const std::string second = yk_test::sentence_rig::audio(1000);
  // Before the 11th chunk 10 s are stored, which is not above 10, so it is still accepted. Before
  // the 12th there are 11 s, and that chunk is refused.
  for (int i = 0; i < 11; ++i) ASSERT_EQ(s.process(second), 0) << i;
  EXPECT_EQ(s.process(second), 1);
  EXPECT_EQ(code(), 100105);

  // Places the first speech block far beyond the audio sent, so the detector reports none. The new
  // session on the same rig also shows that the refused chunk before it does not block later
  // sessions.
  s.rig.fakes.vad.speech_block = 1000;
  ASSERT_NE(s.session("ni3"), nullptr);
  ASSERT_EQ(s.process(audio()), 0);
  // Like an empty recognition, missing speech leaves the return value at 0 and is told only by the
  // code and the empty totals.
  EXPECT_EQ(MINGW_YK_VOICE_ASR_PronEval_EndSession(s.h), 0);
  EXPECT_EQ(code(), 100017);
  EXPECT_EQ(head_of(s.result()), "acc=0.00 flu=-1.00 comp=0.00 score=0.00 sid=-1 rid=-1");
}

TEST(PinyinMode, DetectorFailureFailsProcess) {
  pinyin_rig s;
  ASSERT_TRUE(s.initialised);
  ASSERT_NE(s.session("ni3"), nullptr);
  s.rig.fakes.vad.script = "-x";
  // The failure comes back from the chunk that hit it and is not held back until EndSession.
  EXPECT_EQ(s.process(audio()), 1);
  EXPECT_EQ(code(), 200010);
}

}  // namespace

namespace {

// A second reference in the same session replaces the first: its syllables are the only
// ones adapted to and bounded.
TEST(PinyinMode, SecondReferenceReplacesTheFirst) {
  // The limit equals the combinations of one reference. If the readings of the first were still
  // held when the same text is set again, the product would be 4 x 4 = 16 and the second call
  // would be refused.
  pinyin_rig s(std::map<std::string, std::string>{{"dyn_net.max_dyn_net_pron_num", "4"}});
  ASSERT_TRUE(s.initialised);
  ASSERT_NE(s.session(kTone + kZhong + kLe), nullptr) << code();  // 4 combinations
  ASSERT_EQ(s.set_reference(kTone + kZhong + kLe), 0) << code();
  EXPECT_EQ(s.rig.fakes.channels.mixed_net["pinyin"],
            "gram[zhong1 le5\nzhong4 le5\nzhong1 liao3\nzhong4 liao3|seg]");
  ASSERT_EQ(s.set_reference(kTone + "ni3 hao3"), 0) << code();
  EXPECT_EQ(s.rig.fakes.channels.mixed_net["pinyin"], "gram[ni3 hao3|seg]");
}

}  // namespace

namespace {

// A session whose latest reference was rejected, or that never got one, has nothing to
// score: EndSession fails with 100003 although the channel still recognises under the
// earlier reference's set-up, and the result stays empty.
TEST(PinyinMode, RejectedReferenceIsNotEvaluated) {
  std::string sixteen;
  for (int i = 0; i < 16; ++i) sixteen += "ni3 ";
  struct Case {
    const char* name;
    const char* second;  // null: no reference at all
    int code;
  };
  const Case cases[] = {
      {"unknown syllable", "ni3 qqq7", 100004},
      {"nothing usable", ",", 100003},
      {"too many syllables", sixteen.c_str(), 100015},
      {"no reference", nullptr, 0},
  };
  for (const Case& c : cases) {
    pinyin_rig s;
    ASSERT_TRUE(s.initialised);
    if (c.second == nullptr) {
      s.h = s.rig.open();
      ASSERT_EQ(MINGW_YK_VOICE_ASR_PronEval_SetParam(s.h, 8, nullptr), 0);
      ASSERT_EQ(MINGW_YK_VOICE_ASR_PronEval_BeginSession(s.h), 0);
    } else {
      // The first reference is accepted, so the channel is set up and able to recognise. The
      // rejected second one must still take away the right to be scored.
      ASSERT_NE(s.session("ni3 hao3"), nullptr) << code();
      EXPECT_EQ(s.set_reference(c.second), 1) << c.name;
      EXPECT_EQ(code(), c.code) << c.name;
    }
    // Answers every decode with a path that would match the earlier reference in full. A failure
    // at the end therefore cannot be blamed on a poor or empty recognition.
    s.rig.fakes.channels.path_source = [](const std::string&) { return path_of({say_py("ni3"), say_py("hao3")}); };
    EXPECT_EQ(s.process(audio()), 0) << c.name;
    log_capture log;
    // A missing reference does fail the call with 1, unlike an empty recognition or missing
    // speech, where EndSession returns 0.
    EXPECT_EQ(MINGW_YK_VOICE_ASR_PronEval_EndSession(s.h), 1) << c.name;
    EXPECT_EQ(code(), 100003) << c.name;
    EXPECT_TRUE(log.contains("the session has no accepted reference")) << c.name << log.all();
    const auto doc = s.result();
    EXPECT_EQ(head_of(doc), "acc=0.00 flu=-1.00 comp=0.00 score=0.00 sid=-1 rid=-1") << c.name;
    EXPECT_TRUE(doc["words"].is_null()) << c.name;
  }
}

}  // namespace

namespace {

// The pinyin rescoring table scales the confidences of matched recognised syllables before
// they are normalised: conf 1.0 x 1.2 -> 100 atan(2.1333 x 1.2) / (pi / 2) = 76.29, times
// 0.9 for an inexact match -> 68.66; a substitution is not scored at all. Speech found in
// the second detector block (6400 bytes = 20 frames) moves every time by 200 ms.
TEST(PinyinMode, RescoreTableAndSpeechOffset) {
  struct Case {
    const char* name;
    std::string reference;
    std::vector<yk_test::spoken> heard;
    int speech_block;
    std::string head;
    std::vector<std::string> words;
  };
  // The totals average over phones: two at 76.29 and two at 72.09 give 74.19, and with the
  // three-phone merged word (2 x 76.29 + 3 x 72.09) / 5 = 73.77. The coefficient is looked up by
  // the heard syllable, so ma1 heard for ma3 is rescored although ma3 is not listed.
  const Case cases[] = {
      {"tone detection: the listed syllable rescored, the other not", kTone + "ni3 hao3",
       {say_py("ni3"), say_py("hao3")}, 0, "acc=74.19 flu=1.00 comp=1.00 score=74.19 sid=-1 rid=-1",
       {"ni3/ni3 0 0-200 76.29 [n:76.29 i3:76.29 ]", "hao3/hao3 0 200-400 72.09 [h:72.09 ao3:72.09 ]"}},
      {"without tone detection alike", "ni3 hao3", {say_py("ni3"), say_py("hao3")}, 0,
       "acc=74.19 flu=1.00 comp=1.00 score=74.19 sid=-1 rid=-1",
       {"ni3/ 0 0-200 76.29 [n:76.29 i3:76.29 ]", "hao3/ 0 200-400 72.09 [h:72.09 ao3:72.09 ]"}},
      {"a substituted listed syllable is not scored", "ni3 hao3", {say_py("ni3"), say_py("ma1")}, 0,
       "acc=76.29 flu=1.00 comp=0.50 score=57.22 sid=-1 rid=-1",
       {"ni3/ 0 0-200 76.29 [n:76.29 i3:76.29 ]", "hao3/ 3 200-400 -1.00 []"}},
      {"the heard syllable picks the coefficient; inexact match x 0.9", kTone + "ma3", {say_py("ma1")}, 0,
       "acc=68.66 flu=1.00 comp=1.00 score=68.66 sid=-1 rid=-1", {"ma3/ma3 0 0-200 68.66 [m:68.66 a1:68.66 ]"}},
      {"speech from the second block: merged word timed from its first real phone", kTone + "ni3 xian1",
       {say_py("ni3"), say_py("xi1"), say_py("an1")}, 1, "acc=73.77 flu=1.00 comp=1.00 score=73.77 sid=-1 rid=-1",
       {"ni3/ni3 0 200-400 76.29 [n:76.29 i3:76.29 ]", "xian1/xian1 0 400-700 72.09 [x:72.09 i1:72.09 an1:72.09 ]"}},
  };
  for (const Case& c : cases) {
    // The third argument supplies the rescoring table as text, one syllable and its coefficient
    // per line. hao3 is left out so that one word keeps its plain 72.09.
    pinyin_rig s({}, {}, {{"pinyin_rescore", "ni3 1.2\nma1 1.2\n"}});
    ASSERT_TRUE(s.initialised);
    s.rig.fakes.vad.speech_block = c.speech_block;
    ASSERT_NE(s.session(c.reference), nullptr) << c.name << " code " << code();
    s.rig.fakes.channels.paths = {path_of(c.heard)};
    // Puts one block of zero bytes before the audio for each block the detector is to skip. With
    // speech_block 0 the prefix is empty and times start at 0.
    EXPECT_EQ(s.process(std::string(6400 * c.speech_block, '\0') + audio()), 0) << c.name;
    ASSERT_EQ(MINGW_YK_VOICE_ASR_PronEval_EndSession(s.h), 0) << c.name << " code " << code();
    const auto doc = s.result();
    EXPECT_EQ(head_of(doc), c.head) << c.name;
    EXPECT_EQ(words_of(doc), c.words) << c.name;
  }
}

}  // namespace

namespace {

// The next reference may be set before the last evaluation's result is read: that result
// keeps the reference syllables and the tone-detection setting it was made with.
TEST(PinyinMode, ResultReadAfterTheNextReferenceKeepsItsOwnSyllables) {
  pinyin_rig s;
  ASSERT_TRUE(s.initialised);
  ASSERT_NE(s.session(kTone + "ni3 hao3"), nullptr) << code();
  s.rig.fakes.channels.paths = {path_of({say_py("ni3"), say_py("hao3")})};
  ASSERT_EQ(s.process(audio()), 0);
  ASSERT_EQ(MINGW_YK_VOICE_ASR_PronEval_EndSession(s.h), 0) << code();
  // The new reference differs in both respects that could leak: it has other syllables and no tone
  // detection. Had the result followed it, the part after each slash would be empty or wrong.
  ASSERT_EQ(s.set_reference("ta1"), 0) << code();
  EXPECT_EQ(words_of(s.result()), (std::vector<std::string>{"ni3/ni3 0 0-200 72.09 [n:72.09 i3:72.09 ]",
                                                            "hao3/hao3 0 200-400 72.09 [h:72.09 ao3:72.09 ]"}));
}

}  // namespace

// BeginSession whose channel reset fails (a network cannot be detached) fails with 200006
// and still forgets the earlier session: its result is not lent again.
TEST(PinyinMode, FailedBeginSessionForgetsTheEarlierSession) {
  pinyin_rig s;
  ASSERT_TRUE(s.initialised);
  // Merging is off, so a reference network is attached to the channel and the next BeginSession
  // has one to detach.
  ASSERT_NE(s.session("ni3 hao3", false), nullptr) << code();
  s.rig.fakes.channels.paths = {path_of({say_py("ni3"), say_py("hao3")})};
  ASSERT_EQ(s.process(audio()), 0);
  ASSERT_EQ(MINGW_YK_VOICE_ASR_PronEval_EndSession(s.h), 0) << code();
  // Confirms that a scored result exists, since otherwise the empty totals at the end would prove
  // nothing.
  ASSERT_EQ(head_of(s.result()), "acc=72.09 flu=1.00 comp=1.00 score=72.09 sid=-1 rid=-1");

  // Makes the fake channel's "child" operation report failure during the next BeginSession. The
  // entry is removed again before the result is read, so that the reading itself is not disturbed.
  s.rig.fakes.channels.rc["child"] = 1;
  EXPECT_NE(MINGW_YK_VOICE_ASR_PronEval_BeginSession(s.h), 0);
  EXPECT_EQ(code(), 200006);
  s.rig.fakes.channels.rc.erase("child");
  const auto doc = s.result();
  // A null document is turned into a readable text, so that it fails the comparison with a clear
  // message instead of breaking inside head_of.
  EXPECT_EQ(doc.is_null() ? std::string("no document") : head_of(doc),
            "acc=0.00 flu=-1.00 comp=0.00 score=0.00 sid=-1 rid=-1");
}

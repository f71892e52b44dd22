// The shim over a scripted core: the thirteen MINGW_ functions are defined here and
// answer what each test puts into `core`.
#include "clients/shim/yk_asr_pron_eval_shim.h"

#include <cstdint>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "eval/json_document.h"
#include "eval/yk_asr_pron_eval.h"

namespace {

// Each MINGW_ function below reads its answer from this object and leaves its arguments here. A
// test scripts the answer first, calls the shim, then reads what arrived. The seen_ fields are
// shared by the functions, so they tell only about the latest call that wrote them.
struct scripted_core {
  // The keys are the function names without their common prefix, such as "GetResult". A misspelt
  // key raises no error: the function meant simply goes on answering 0.
  std::map<std::string, int> results;  // per function, 0 when absent
  std::map<std::string, int> calls;
  int code = 0;                        // what ErrorCode answers
  std::string document;                // handed out by the document functions
  bool null_document = false;
  // No function here reads through this address. It is only stored and compared, so it needs to be
  // non-null and easy to recognise, not valid.
  void* handle = reinterpret_cast<void*>(0x5150);
  // Arguments of the last call.
  void* seen_handle = nullptr;
  // Written by Init and by the three text functions, so check it before calling another of them.
  std::string seen_text;
  int seen_id = -1;
  // Here and in seen_audio the pointer itself is kept, not a copy of the bytes. It stays usable
  // only while the caller's argument lives, and it lets a test compare addresses.
  const char* seen_value = nullptr;
  const char* seen_audio = nullptr;
  uint64_t seen_bytes = 0;

  // Counts before it answers, so a call scripted to fail is counted too. The lookup with []
  // inserts 0 for a name no test has scripted, which is why success is the default.
  int call(const char* name) {
    ++calls[name];
    return results[name];
  }
  // ErrorCode is left out of the sum because tests ask for the code after a refused call and still
  // expect a total of 0. Entries that exist with a count of 0 do no harm here.
  int total_calls() const {
    int n = 0;
    for (const auto& [name, count] : calls)
      if (name != "ErrorCode") n += count;
    return n;
  }
  // Lends a pointer into `document` instead of a copy, so it is valid only until a test assigns or
  // clears that string. The length comes from `document` even when the pointer is null; a test
  // that wants null with length 0 must clear the string as well.
  int hand_out(const char** doc, uint64_t* len) {
    *doc = null_document ? nullptr : document.data();
    *len = document.size();
    return 0;
  }
};

scripted_core core;

}  // namespace

extern "C" {
int MINGW_YK_VOICE_ASR_PronEval_Init(const char* cfg_path, const char* category) {
  // Both arguments go into one string with a bar between them: "a.cfg" and "cat" are seen as
  // "a.cfg|cat".
  core.seen_text = std::string(cfg_path) + "|" + category;
  return core.call("Init");
}
int MINGW_YK_VOICE_ASR_PronEval_UnInit(void) { return core.call("UnInit"); }
int MINGW_YK_VOICE_ASR_PronEval_GetHandle(void** handle) {
  // On failure the place is not written, so whatever the shim finds there afterwards is its own
  // starting value.
  if (core.call("GetHandle") != 0) return 1;
  *handle = core.handle;
  return 0;
}
int MINGW_YK_VOICE_ASR_PronEval_ReleaseHandle(void** handle) {
  // Noted before the call is judged, because success sets the place to null and the value would be
  // gone. A scripted failure leaves the place holding its handle.
  core.seen_handle = *handle;
  if (core.call("ReleaseHandle") != 0) return 1;
  *handle = nullptr;
  return 0;
}
int MINGW_YK_VOICE_ASR_PronEval_SetParam(void* handle, YKASR_ParamID id, const char* value) {
  core.seen_handle = handle;
  core.seen_id = id;
  core.seen_value = value;
  return core.call("SetParam");
}
int MINGW_YK_VOICE_ASR_PronEval_BeginSession(void* handle) {
  core.seen_handle = handle;
  return core.call("BeginSession");
}
int MINGW_YK_VOICE_ASR_PronEval_EndSession(void* handle) {
  core.seen_handle = handle;
  return core.call("EndSession");
}
int MINGW_YK_VOICE_ASR_PronEval_SetReferenceText(void* handle, const char* text, uint64_t len, const char** doc,
                                                 uint64_t* doc_len) {
  core.seen_handle = handle;
  // Takes exactly `len` bytes and ignores any terminator, so the test sees the length the shim
  // passed on and not just the pointer.
  core.seen_text.assign(text, len);
  if (core.call("SetReferenceText") != 0) return 1;
  return core.hand_out(doc, doc_len);
}
int MINGW_YK_VOICE_ASR_PronEval_SetKeyWordText(void* handle, const char* text, uint64_t len) {
  core.seen_handle = handle;
  core.seen_text.assign(text, len);
  return core.call("SetKeyWordText");
}
int MINGW_YK_VOICE_ASR_PronEval_CheckReferenceText(void* handle, const char* text, uint64_t len, const char** doc,
                                                   uint64_t* doc_len) {
  core.seen_handle = handle;
  core.seen_text.assign(text, len);
  if (core.call("CheckReferenceText") != 0) return 1;
  return core.hand_out(doc, doc_len);
}
int MINGW_YK_VOICE_ASR_PronEval_Process(void* handle, const char* audio, uint64_t bytes) {
  core.seen_handle = handle;
  core.seen_audio = audio;
  core.seen_bytes = bytes;
  return core.call("Process");
}
int MINGW_YK_VOICE_ASR_PronEval_GetResult(void* handle, const char** doc, uint64_t* doc_len) {
  core.seen_handle = handle;
  if (core.call("GetResult") != 0) return 1;
  return core.hand_out(doc, doc_len);
}
int MINGW_YK_VOICE_ASR_PronEval_ErrorCode(void) {
  // Counted by hand instead of through call(), since the answer is `code` and not an entry of
  // `results`.
  ++core.calls["ErrorCode"];
  return core.code;
}
}  // extern "C"

namespace {

// One word with one phone, every value typed in by hand.
const char* const kResultDoc =
    R"({"keyword_hits":[1.0,0.0],"pron_accuracy":81.5,"pron_completion":1.0,"pron_fluency":72.25,)"
    R"("reftext_id":2,"score":88.0,"sentence_id":1,"ukeyword_hits":[0.0],"words":[)"
    R"({"keyword_tag":1,"mbtm":120,"metm":480,"phones":[{"mbtm":120,"metm":250,"phone":"HH",)"
    R"("pron_accuracy":90.5,"rletter":"h","rphone":"HH","stress":false,"stress_detected":false,"tag":0}],)"
    R"("pron_accuracy":85.0,"pron_fluency":70.0,"rword":"hello","tag":0,"word":"hello"},)"
    R"({"keyword_tag":0,"mbtm":480,"metm":900,"phones":null,"pron_accuracy":60.0,"pron_fluency":65.5,)"
    R"("rword":"world","tag":3,"word":"word"}]})";

// Shorter than the document above on purpose: one word instead of two and no keyword hits, so
// anything left over from an earlier result shows up.
const char* const kOneWordDoc =
    R"({"keyword_hits":[],"pron_accuracy":50.0,"pron_completion":0.5,"pron_fluency":40.0,)"
    R"("reftext_id":0,"score":45.0,"sentence_id":0,"ukeyword_hits":[],"words":[)"
    R"({"keyword_tag":0,"mbtm":10,"metm":20,"phones":null,"pron_accuracy":50.0,"pron_fluency":40.0,)"
    R"("rword":"yes","tag":2,"word":"yes"}]})";

// Gives each test a fresh scripted core and one shim handle, null until open() is called. Tests
// that never call open(), or that release the handle themselves, leave it null and TearDown then
// has nothing to do.
class ShimTest : public testing::Test {
protected:
  // Replaces the whole object, so scripted results, counts and seen arguments from the previous
  // test cannot reach this one.
  void SetUp() override { core = scripted_core{}; }
  void TearDown() override {
    if (handle != nullptr) {
      // The test may have scripted releases to fail. Without this reset the shim would keep the
      // handle and it would outlive the test.
      core.results["ReleaseHandle"] = 0;
      YK_VOICE_ASR_PronEval_ReleaseHandle(&handle);
    }
  }
  // An ASSERT inside a helper ends only the helper, not the calling test. After a failure here the
  // test goes on with whatever `handle` holds.
  void open() {
    ASSERT_EQ(YK_VOICE_ASR_PronEval_GetHandle(&handle), 0);
    ASSERT_NE(handle, nullptr);
    // Opening has itself called GetHandle. With the counts cleared, a total of 0 later means that
    // the calls under test never reached the core.
    core.calls.clear();
  }
  YK_ASR_PronEval_Handle* handle = nullptr;
};

TEST_F(ShimTest, NullArgumentsFailWithoutCallingTheCore) {
  open();
  const YK_ASR_PronEval_CheckRes* check = nullptr;
  const YKASR_PronEvalRes* res = nullptr;
  // A starting value that a successful call would not leave: a result that was read sets the count
  // to 1. The check after the loop can therefore tell an untouched count from a written one.
  size_t count = 7;
  std::vector<std::string> list;
  YK_ASR_PronEval_Handle* none = nullptr;
  // Each row has one bad argument to blame. Where a function takes several pointers there is a row
  // for each, with the others valid, so that one check cannot cover for another that is missing.
  const struct {
    const char* what;
    std::function<int()> call;
  } cases[] = {
      {"GetHandle", [] { return YK_VOICE_ASR_PronEval_GetHandle(nullptr); }},
      {"ReleaseHandle place", [] { return YK_VOICE_ASR_PronEval_ReleaseHandle(nullptr); }},
      {"ReleaseHandle null", [&] { return YK_VOICE_ASR_PronEval_ReleaseHandle(&none); }},
      {"SetParam", [] { return YK_VOICE_ASR_PronEval_SetParam(nullptr, 3, nullptr); }},
      {"BeginSession", [] { return YK_VOICE_ASR_PronEval_BeginSession(nullptr); }},
      {"EndSession", [] { return YK_VOICE_ASR_PronEval_EndSession(nullptr); }},
      {"Process", [] { return YK_VOICE_ASR_PronEval_Process(nullptr, "ab", 2); }},
      {"SetKeyWordText", [] { return YK_VOICE_ASR_PronEval_SetKeyWordText(nullptr, "a", 1); }},
      {"CheckReferenceText handle", [&] { return YK_VOICE_ASR_PronEval_CheckReferenceText(nullptr, "a", 1, &check); }},
      {"CheckReferenceText place", [&] { return YK_VOICE_ASR_PronEval_CheckReferenceText(handle, "a", 1, nullptr); }},
      {"SetReferenceText", [&] { return YK_VOICE_ASR_PronEval_SetReferenceText(nullptr, "a", 1, &list); }},
      {"GetResult handle", [&] { return YK_VOICE_ASR_PronEval_GetResult(nullptr, &res, &count); }},
      {"GetResult record", [&] { return YK_VOICE_ASR_PronEval_GetResult(handle, nullptr, &count); }},
      {"GetResult count", [&] { return YK_VOICE_ASR_PronEval_GetResult(handle, &res, nullptr); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    core.code = 100123;  // what the engine stored last: the shim adds no code of its own
    EXPECT_EQ(c.call(), 1);
    EXPECT_EQ(YK_VOICE_ASR_PronEval_ErrorCode(), 100123);
    EXPECT_EQ(core.total_calls(), 0);
  }
  // Checked once after the loop, because the rows share these places: a write by any row would
  // still be visible here.
  EXPECT_EQ(count, 7u);
  EXPECT_EQ(check, nullptr);
  EXPECT_EQ(res, nullptr);
}

// Handles the shim did not give out, or has taken back: every function refuses them
// as it refuses NULL, without reading them or calling the engine.
TEST_F(ShimTest, UnknownAndReleasedHandlesAreRefused) {
  open();
  // A second handle, so that the fixture's own stays open and can be tried again at the end.
  YK_ASR_PronEval_Handle* released = nullptr;
  ASSERT_EQ(YK_VOICE_ASR_PronEval_GetHandle(&released), 0);
  // Releasing sets `released` to null, so the old address has to be saved first. From then on the
  // copy is only passed and compared, never followed.
  YK_ASR_PronEval_Handle* copy = released;
  ASSERT_EQ(YK_VOICE_ASR_PronEval_ReleaseHandle(&released), 0);
  ASSERT_EQ(released, nullptr);
  // Made by the host, holding an engine handle the engine would take.
  YK_ASR_PronEval_Handle forged;
  forged.core = core.handle;
  const YK_ASR_PronEval_CheckRes* check = nullptr;
  const YKASR_PronEvalRes* res = nullptr;
  size_t count = 7;
  std::vector<std::string> list{"mine"};
  for (YK_ASR_PronEval_Handle* bad : {copy, &forged}) {
    SCOPED_TRACE(bad == copy ? "released" : "never given out");
    // Built again for each bad handle. The calls are the same in both rounds, so a released handle
    // and an unknown one must be refused alike.
    const struct {
      const char* what;
      std::function<int()> call;
    } cases[] = {
        {"SetParam", [&] { return YK_VOICE_ASR_PronEval_SetParam(bad, 3, nullptr); }},
        {"BeginSession", [&] { return YK_VOICE_ASR_PronEval_BeginSession(bad); }},
        {"EndSession", [&] { return YK_VOICE_ASR_PronEval_EndSession(bad); }},
        {"Process", [&] { return YK_VOICE_ASR_PronEval_Process(bad, "ab", 2); }},
        {"SetKeyWordText", [&] { return YK_VOICE_ASR_PronEval_SetKeyWordText(bad, "a", 1); }},
        {"CheckReferenceText", [&] { return YK_VOICE_ASR_PronEval_CheckReferenceText(bad, "a", 1, &check); }},
        {"SetReferenceText", [&] { return YK_VOICE_ASR_PronEval_SetReferenceText(bad, "a", 1, &list); }},
        {"GetResult", [&] { return YK_VOICE_ASR_PronEval_GetResult(bad, &res, &count); }},
        {"ReleaseHandle", [&] {
           // The call gets a local place, so the loop's `bad` cannot be changed by it. A refused
           // release must also leave that place as it was, unlike a successful one, which sets it
           // to null.
           YK_ASR_PronEval_Handle* place = bad;
           const int r = YK_VOICE_ASR_PronEval_ReleaseHandle(&place);
           EXPECT_EQ(place, bad);
           return r;
         }},
    };
    // A readable result is waiting, so a GetResult that got past the handle check would fill `res`
    // and `count` and be caught below.
    core.document = kResultDoc;
    for (const auto& c : cases) {
      SCOPED_TRACE(c.what);
      // Cleared for each row, so that a call which does reach the core is blamed on the right
      // function.
      core.calls.clear();
      core.code = 100456;
      EXPECT_EQ(c.call(), 1);
      EXPECT_EQ(core.total_calls(), 0);
      EXPECT_EQ(YK_VOICE_ASR_PronEval_ErrorCode(), 100456);
    }
  }
  EXPECT_EQ(check, nullptr);
  EXPECT_EQ(res, nullptr);
  EXPECT_EQ(count, 7u);
  EXPECT_EQ(list, std::vector<std::string>{"mine"});
  // The handle given out is untouched by all of this.
  core.calls.clear();
  // Refusing the others must not have removed the good handle from what the shim accepts, and the
  // core must still receive its own handle, not the shim's.
  EXPECT_EQ(YK_VOICE_ASR_PronEval_BeginSession(handle), 0);
  EXPECT_EQ(core.calls["BeginSession"], 1);
  EXPECT_EQ(core.seen_handle, core.handle);
}

TEST_F(ShimTest, ErrorCodeIsAlwaysTheCoresCode) {
  open();
  core.code = 100105;
  // This failure is the shim's own, as the core is never asked. The code read next is still the
  // 100105 stored before, so a host cannot tell from the code alone who refused the call.
  EXPECT_EQ(YK_VOICE_ASR_PronEval_BeginSession(nullptr), 1);
  EXPECT_EQ(YK_VOICE_ASR_PronEval_ErrorCode(), 100105);
  // Here the core itself fails, and its 1 and its code both come through unchanged.
  core.results["EndSession"] = 1;
  core.code = 100017;
  EXPECT_EQ(YK_VOICE_ASR_PronEval_EndSession(handle), 1);
  EXPECT_EQ(YK_VOICE_ASR_PronEval_ErrorCode(), 100017);
}

TEST_F(ShimTest, ForwardsArgumentsAndResults) {
  // Init and UnInit take no handle, so they are tried before open(). A scripted 1 is used because
  // 0 is the default and would not show that the result is passed on.
  core.results["Init"] = 1;
  EXPECT_EQ(YK_VOICE_ASR_PronEval_Init("a.cfg", "cat"), 1);
  EXPECT_EQ(core.seen_text, "a.cfg|cat");
  core.results["UnInit"] = 1;
  EXPECT_EQ(YK_VOICE_ASR_PronEval_UnInit(), 1);
  open();
  EXPECT_EQ(YK_VOICE_ASR_PronEval_SetParam(handle, 11, "2"), 0);
  EXPECT_EQ(core.seen_handle, core.handle);
  EXPECT_EQ(core.seen_id, 11);
  EXPECT_STREQ(core.seen_value, "2");
  const char audio[] = "abcde";
  // The shim passes odd counts on: the core judges them.
  core.results["Process"] = 1;
  core.code = 100106;
  EXPECT_EQ(YK_VOICE_ASR_PronEval_Process(handle, audio, 5), 1);
  // Both sides are char pointers, so this compares addresses: the core gets the caller's own
  // buffer and not a copy. The text comparison above uses EXPECT_STREQ instead.
  EXPECT_EQ(core.seen_audio, audio);
  EXPECT_EQ(core.seen_bytes, 5u);
  EXPECT_EQ(YK_VOICE_ASR_PronEval_ErrorCode(), 100106);
  // The text is longer than the length given. Only the first three bytes, "key", may arrive, which
  // shows that the length decides and not the terminator.
  EXPECT_EQ(YK_VOICE_ASR_PronEval_SetKeyWordText(handle, "key words", 3), 0);
  EXPECT_EQ(core.seen_text, "key");
}

TEST_F(ShimTest, FailedGetHandleLeavesThePlace) {
  core.results["GetHandle"] = 1;
  // An address that is never followed. A null start would not do, because a place left alone would
  // look the same as one set to null.
  auto* marker = reinterpret_cast<YK_ASR_PronEval_Handle*>(0x1);
  YK_ASR_PronEval_Handle* place = marker;
  EXPECT_EQ(YK_VOICE_ASR_PronEval_GetHandle(&place), 1);
  EXPECT_EQ(place, marker);
}

TEST_F(ShimTest, FailedReleaseKeepsAUsableHandle) {
  open();
  core.results["ReleaseHandle"] = 1;
  EXPECT_EQ(YK_VOICE_ASR_PronEval_ReleaseHandle(&handle), 1);
  // The place must still hold the handle, since the caller has no other way to try the release
  // again.
  ASSERT_NE(handle, nullptr);
  EXPECT_EQ(core.seen_handle, core.handle);
  // That the pointer is non-null is not enough. The shim must still accept it and still hold the
  // core's handle behind it.
  EXPECT_EQ(YK_VOICE_ASR_PronEval_BeginSession(handle), 0);
  EXPECT_EQ(core.seen_handle, core.handle);
  core.results["ReleaseHandle"] = 0;
  EXPECT_EQ(YK_VOICE_ASR_PronEval_ReleaseHandle(&handle), 0);
  EXPECT_EQ(handle, nullptr);
}

TEST_F(ShimTest, ResultDocumentBecomesTheRecord) {
  open();
  core.document = kResultDoc;
  const YKASR_PronEvalRes* res = nullptr;
  size_t count = 0;
  ASSERT_EQ(YK_VOICE_ASR_PronEval_GetResult(handle, &res, &count), 0);
  // The record lives inside the handle and the caller only gets its address. It is overwritten by
  // the next result that is read, so a caller who needs it longer must copy it.
  ASSERT_EQ(res, &handle->result);
  // Counts records, not words: the document has two words and the count is still 1.
  EXPECT_EQ(count, 1u);
  EXPECT_FLOAT_EQ(res->pron_accuracy, 81.5f);
  EXPECT_FLOAT_EQ(res->pron_fluency, 72.25f);
  EXPECT_FLOAT_EQ(res->pron_completion, 1.0f);
  EXPECT_EQ(res->sentence_id, 1);
  EXPECT_EQ(res->reftext_id, 2);
  EXPECT_FLOAT_EQ(res->score, 88.0f);
  EXPECT_EQ(res->keyword_hits, (std::vector<float>{1.0f, 0.0f}));
  EXPECT_EQ(res->ukeyword_hits, (std::vector<float>{0.0f}));
  ASSERT_EQ(res->words.size(), 2u);
  const YK_ASR_PronEval_Word& w = res->words[0];
  EXPECT_EQ(w.word, "hello");
  EXPECT_EQ(w.rword, "hello");
  EXPECT_EQ(w.mbtm, 120);
  EXPECT_EQ(w.metm, 480);
  EXPECT_FLOAT_EQ(w.pron_accuracy, 85.0f);
  EXPECT_FLOAT_EQ(w.pron_fluency, 70.0f);
  // The number 0 in the document becomes the enumerator; the second word's 3 becomes WT_SUBSTITUTE
  // below.
  EXPECT_EQ(w.tag, WT_MATCH);
  EXPECT_EQ(w.keyword_tag, 1);
  ASSERT_EQ(w.phones.size(), 1u);
  EXPECT_EQ(w.phones[0].phone, "HH");
  EXPECT_EQ(w.phones[0].rletter, "h");
  EXPECT_EQ(w.phones[0].metm, 250);
  EXPECT_FLOAT_EQ(w.phones[0].pron_accuracy, 90.5f);
  EXPECT_EQ(res->words[1].tag, WT_SUBSTITUTE);
  // The document says null for these phones. That reads as an empty list and is not refused.
  EXPECT_TRUE(res->words[1].phones.empty());

  // The next result replaces the words; none accumulate.
  core.document = kOneWordDoc;
  ASSERT_EQ(YK_VOICE_ASR_PronEval_GetResult(handle, &res, &count), 0);
  ASSERT_EQ(res->words.size(), 1u);
  EXPECT_EQ(res->words[0].word, "yes");
  EXPECT_TRUE(res->keyword_hits.empty());
}

// No document: success, and both of the caller's places keep what was in them.
TEST_F(ShimTest, EmptyResultDocumentLeavesThePlaces) {
  open();
  core.document = kResultDoc;
  const YKASR_PronEvalRes* res = nullptr;
  size_t count = 0;
  ASSERT_EQ(YK_VOICE_ASR_PronEval_GetResult(handle, &res, &count), 0);
  ASSERT_EQ(count, 1u);
  ASSERT_EQ(res, &handle->result);
  // A full copy, since the record in the handle is the very thing that could change.
  const YKASR_PronEvalRes first = handle->result;
  // A record of the test's own. With its address in `mine`, a shim that stored the handle's record
  // there would be noticed, which the check on `res` cannot show because `res` already points to
  // it.
  const YKASR_PronEvalRes elsewhere;
  // No document can arrive in two forms, a valid pointer with length 0 or a null pointer with
  // length 0. Both must count as success.
  for (bool null_pointer : {false, true}) {
    SCOPED_TRACE(null_pointer);
    // Needed for the null round as well, because the length handed out is always the size of this
    // string.
    core.document.clear();
    core.null_document = null_pointer;
    EXPECT_EQ(YK_VOICE_ASR_PronEval_GetResult(handle, &res, &count), 0);
    EXPECT_EQ(res, &handle->result);
    EXPECT_EQ(count, 1u);
    const YKASR_PronEvalRes* mine = &elsewhere;
    size_t my_count = 42;
    EXPECT_EQ(YK_VOICE_ASR_PronEval_GetResult(handle, &mine, &my_count), 0);
    EXPECT_EQ(mine, &elsewhere);
    EXPECT_EQ(my_count, 42u);
    EXPECT_EQ(handle->result, first);
  }
}

TEST_F(ShimTest, FailedCoreCallLeavesOutputs) {
  open();
  core.document = kResultDoc;
  const YKASR_PronEvalRes* res = nullptr;
  size_t count = 0;
  ASSERT_EQ(YK_VOICE_ASR_PronEval_GetResult(handle, &res, &count), 0);
  core.results["GetResult"] = 1;
  core.code = 300000;
  // New places with starting values of their own, while `res` keeps pointing at the record from
  // the good call.
  const YKASR_PronEvalRes* again = nullptr;
  size_t again_count = 9;
  EXPECT_EQ(YK_VOICE_ASR_PronEval_GetResult(handle, &again, &again_count), 1);
  EXPECT_EQ(again, nullptr);
  EXPECT_EQ(again_count, 9u);
  // Read through the old pointer: the failed call must not have emptied the record in the handle,
  // which still has its two words.
  EXPECT_EQ(res->words.size(), 2u);
}

TEST_F(ShimTest, ReferenceTextWithAndWithoutAList) {
  open();
  core.document = R"(["zorb","quib"])";
  // The list is optional. Passing null is no error here, and the text still has to reach the core,
  // all 11 bytes of it.
  EXPECT_EQ(YK_VOICE_ASR_PronEval_SetReferenceText(handle, "a zorb quib", 11, nullptr), 0);
  EXPECT_EQ(core.calls["SetReferenceText"], 1);
  EXPECT_EQ(core.seen_text, "a zorb quib");
  // Starts with more entries than the document has, so both appending and overwriting in place
  // would leave a wrong list: the three old entries must give way to exactly two.
  std::vector<std::string> list{"old", "entries", "here"};
  EXPECT_EQ(YK_VOICE_ASR_PronEval_SetReferenceText(handle, "a zorb quib", 11, &list), 0);
  EXPECT_EQ(list, (std::vector<std::string>{"zorb", "quib"}));
  // An empty array is a valid answer and empties the list. An empty document is something else and
  // is refused, as the table of unreadable documents shows.
  core.document = "[]";
  EXPECT_EQ(YK_VOICE_ASR_PronEval_SetReferenceText(handle, "a", 1, &list), 0);
  EXPECT_TRUE(list.empty());
  // Without a list even an unreadable document is not looked at.
  core.document = "not json";
  EXPECT_EQ(YK_VOICE_ASR_PronEval_SetReferenceText(handle, "a", 1, nullptr), 0);
}

TEST_F(ShimTest, CheckDocumentBecomesTheRecord) {
  open();
  core.document = R"({"tag":3,"words":[{"tag":0,"word":"good"},{"tag":3,"word":"zzyzx"}]})";
  const YK_ASR_PronEval_CheckRes* check = nullptr;
  ASSERT_EQ(YK_VOICE_ASR_PronEval_CheckReferenceText(handle, "good zzyzx", 10, &check), 0);
  // Like the result, the check record is kept in the handle, apart from the result record, and is
  // replaced by the next check that is read.
  ASSERT_EQ(check, &handle->check);
  EXPECT_EQ(core.seen_text, "good zzyzx");
  EXPECT_EQ(check->tag, 3);
  ASSERT_EQ(check->words.size(), 2u);
  EXPECT_EQ(check->words[0].word, "good");
  EXPECT_EQ(check->words[0].tag, 0);
  EXPECT_EQ(check->words[1].word, "zzyzx");
  EXPECT_EQ(check->words[1].tag, 3);
  // Fewer words than before, so a record that grew instead of being replaced would show two or
  // more.
  core.document = R"({"tag":0,"words":[{"tag":0,"word":"fine"}]})";
  ASSERT_EQ(YK_VOICE_ASR_PronEval_CheckReferenceText(handle, "fine", 4, &check), 0);
  ASSERT_EQ(check->words.size(), 1u);
  EXPECT_EQ(check->words[0].word, "fine");
}

// Documents the shim refuses: 1, the engine's code unchanged, and the records as they
// were.
TEST_F(ShimTest, UnreadableDocumentsAreRefused) {
  open();
  // Both records are filled first. Only then can the test see whether a refused document has
  // damaged them.
  core.document = kResultDoc;
  const YKASR_PronEvalRes* res = nullptr;
  size_t count = 0;
  ASSERT_EQ(YK_VOICE_ASR_PronEval_GetResult(handle, &res, &count), 0);
  core.document = R"({"tag":1,"words":[{"tag":0,"word":"kept"}]})";
  const YK_ASR_PronEval_CheckRes* check = nullptr;
  ASSERT_EQ(YK_VOICE_ASR_PronEval_CheckReferenceText(handle, "kept", 4, &check), 0);
  // Copies, not references: a reference would follow any change and the comparison at the end of
  // the loop would always hold.
  const YKASR_PronEvalRes result_before = handle->result;
  const YK_ASR_PronEval_CheckRes check_before = handle->check;

  const std::string result_ok = kResultDoc;
  // The kind chooses the call. The rows cover broken syntax, missing keys, wrong types, text
  // before or after a complete document, and bytes that are not JSON. An empty document appears
  // only under check and list, because for a result it means success with nothing to report.
  const struct {
    const char* kind;
    std::string doc;
  } cases[] = {
      {"result", "{"},
      {"result", "{}"},
      {"result", "[1,2]"},
      {"result", result_ok + " {}"},
      {"result", "/* note */ " + result_ok},
      {"result", R"({"keyword_hits":[],"pron_accuracy":"high","pron_completion":1,"pron_fluency":1,)"
                 R"("reftext_id":0,"score":1,"sentence_id":0,"ukeyword_hits":[],"words":null})"},
      {"result", R"({"keyword_hits":[],"pron_accuracy":1,"pron_completion":1,"pron_fluency":1,)"
                 R"("reftext_id":0,"score":1,"sentence_id":0,"ukeyword_hits":[],"words":[{"word":"x"}]})"},
      {"result", R"({"keyword_hits":["a"],"pron_accuracy":1,"pron_completion":1,"pron_fluency":1,)"
                 R"("reftext_id":0,"score":1,"sentence_id":0,"ukeyword_hits":[],"words":null})"},
      {"result", std::string("\xff\xfe", 2)},
      {"check", R"({"words":[]})"},
      {"check", R"({"tag":0,"words":[{"tag":"x","word":"a"}]})"},
      {"check", R"({"tag":0,"words":7})"},
      {"check", ""},
      {"list", R"(["a",2])"},
      {"list", R"({"a":1})"},
      {"list", ""},
  };
  for (const auto& c : cases) {
    // The trace names the kind and the document, as the rows have no names of their own.
    SCOPED_TRACE(std::string(c.kind) + ": " + c.doc);
    core.document = c.doc;
    core.code = 100321;
    const std::string kind = c.kind;
    int r = 0;
    if (kind == "result") {
      const YKASR_PronEvalRes* out = nullptr;
      size_t n = 5;
      r = YK_VOICE_ASR_PronEval_GetResult(handle, &out, &n);
      EXPECT_EQ(out, nullptr);
      EXPECT_EQ(n, 5u);
    } else if (kind == "check") {
      const YK_ASR_PronEval_CheckRes* out = nullptr;
      r = YK_VOICE_ASR_PronEval_CheckReferenceText(handle, "a", 1, &out);
      EXPECT_EQ(out, nullptr);
    } else {
      // A caller's list keeps its entry when the array goes wrong part way: ["a",2] starts with a
      // good string, yet "a" must not appear.
      std::vector<std::string> list{"mine"};
      r = YK_VOICE_ASR_PronEval_SetReferenceText(handle, "a", 1, &list);
      EXPECT_EQ(list, std::vector<std::string>{"mine"});
    }
    EXPECT_EQ(r, 1);
    EXPECT_EQ(YK_VOICE_ASR_PronEval_ErrorCode(), 100321);
    // Both records are compared after every row, whichever call was made. A document that fails
    // late, such as in its words, must not leave its earlier fields behind.
    EXPECT_EQ(handle->result, result_before);
    EXPECT_EQ(handle->check, check_before);
  }
}

// Records written by the engine's own writers come back equal.
TEST_F(ShimTest, RandomRecordsReadBackEqual) {
  open();
  // The seed is fixed, so a failing round comes back on the next run with the same standard
  // library.
  std::mt19937 rng(4711);
  // Both ends are included: pick(0, 1) gives 0 or 1.
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  auto real = [&] { return std::uniform_real_distribution<float>(-1.0f, 100.0f)(rng); };
  // Covers 0x20 to 0x7e, which takes in the double quote and the backslash that JSON has to
  // escape. A length of 0 makes empty strings part of the test.
  auto ascii = [&] {
    std::string s(pick(0, 8), 'a');
    for (char& ch : s) ch = static_cast<char>(pick(0x20, 0x7e));
    return s;
  };
  // GB2312 characters: two bytes, each in 0xB0..0xD7 / 0xA1..0xFE.
  auto gbk = [&] {
    // Starts with plain characters and adds up to three pairs. The two bytes of a pair are always
    // added together, so no string ends in half a character. The pairs are not UTF-8 in general,
    // so writer and reader must agree on how such bytes travel through the document.
    std::string s = ascii();
    for (int i = pick(0, 3); i > 0; --i) {
      s += static_cast<char>(pick(0xB0, 0xD7));
      s += static_cast<char>(pick(0xA1, 0xFE));
    }
    return s;
  };
  // All rounds use the same handle, so a record with few words often follows a larger one and
  // leftovers would break the comparison.
  for (int round = 0; round < 40; ++round) {
    YKASR_PronEvalRes want;
    // The count is drawn once, when the loop starts. Drawing 0 gives a record without words, and
    // the phones and hits below work the same way.
    for (int w = pick(0, 5); w > 0; --w) {
      YK_ASR_PronEval_Word word;
      word.mbtm = pick(0, 100000);
      word.metm = pick(0, 100000);
      word.pron_accuracy = real();
      word.pron_fluency = real();
      word.word = gbk();
      word.rword = gbk();
      word.tag = static_cast<YK_ASR_PronEval_WordTag>(pick(0, 4));
      // Negative values are drawn here and for the two ids further down, so a reader that took
      // only unsigned numbers would fail.
      word.keyword_tag = pick(-1, 3);
      for (int p = pick(0, 4); p > 0; --p) {
        YK_ASR_PronEval_Phone phone;
        phone.phone = ascii();
        phone.rphone = ascii();
        phone.rletter = ascii();
        phone.mbtm = pick(0, 100000);
        phone.metm = pick(0, 100000);
        phone.pron_accuracy = real();
        phone.stress = pick(0, 1) == 1;
        phone.stress_detected = pick(0, 1) == 1;
        phone.tag = pick(0, 4);
        word.phones.push_back(phone);
      }
      want.words.push_back(word);
    }
    want.pron_accuracy = real();
    want.pron_fluency = real();
    want.pron_completion = real();
    want.sentence_id = pick(-1, 9);
    want.reftext_id = pick(-1, 9);
    want.score = real();
    for (int k = pick(0, 3); k > 0; --k) want.keyword_hits.push_back(static_cast<float>(pick(0, 1)));
    for (int k = pick(0, 3); k > 0; --k) want.ukeyword_hits.push_back(static_cast<float>(pick(0, 1)));

    nlohmann::json doc;
    // The document comes from the engine's own writer and not from text typed here, so a field
    // that the writer and the shim's reader name differently fails in this test.
    YKASR_PronEvalRes_to_json(want, doc);
    core.document = yk_asr_pronunciation_evaluate::dump_json_document(doc);
    const YKASR_PronEvalRes* got = nullptr;
    size_t count = 0;
    ASSERT_EQ(YK_VOICE_ASR_PronEval_GetResult(handle, &got, &count), 0) << core.document;
    // `got` points into the handle, so it has to be compared before the next round reads a new
    // result over it.
    ASSERT_EQ(*got, want) << core.document;
  }
}

}  // namespace

// The six plain functions over the tiny fixture: handles, codes per thread, outputs.
#include "networks/dyn_net/yk_asr_dyn_net.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include "tests/fixtures/networks/dyn_net_tiny.h"
#include "tests/support/log_capture.h"

namespace {

namespace tiny = dyn_net_tiny;
using tiny::word;
using Words = std::vector<yk_asr_pronunciation_evaluate::word_t>;

// The static makes the files on the first call and all tests here share them. The process id in
// the name keeps test processes running at the same time from using each other's files.
const tiny::Files& files() {
  static const tiny::Files f(std::string(YK_TEST_BINARY_DIR) + "/yk_asr_dyn_net_" + std::to_string(::getpid()));
  return f;
}

TEST(DynNetInterface, HandleCases) {
  const std::string missing = files().alphabet + ".missing";
  const struct {
    const char* name;
    // A plain function pointer, so the lambdas below cannot capture; the missing path is passed in
    // as an argument instead.
    int (*call)(const std::string& missing);
    int result;
    int code;
    const char* message;  // "" for none
  } cases[] = {
      {"GetHandle with no place", [](const std::string&) { return YK_ASR_DynNet_GetHandle(nullptr, "a", "b"); }, 1,
       100004, "YK_ASR_DynNet_GetHandle failed"},
      {"GetHandle with a missing alphabet",
       [](const std::string& m) {
         // A non-null marker that is never dereferenced. It lets the row tell a place that was set
         // to null from one left untouched.
         void* h = reinterpret_cast<void*>(0x1);
         const int r = YK_ASR_DynNet_GetHandle(&h, m.c_str(), files().lexicon.c_str());
         // No row expects -1, so a handle that is not null fails the result check.
         return h == nullptr ? r : -1;  // the place is set to NULL
       },
       1, 100000, "YK_ASR_DynNet_GetHandle failed,Init failed"},
      {"Build with a NULL handle",
       [](const std::string&) {
         std::string net, expand;
         std::vector<std::string> special;
         return YK_ASR_DynNet_Build(nullptr, Words{word("c", 100, {"c"})}, net, expand, special);
       },
       1, 100004, "YK_ASR_DynNet_Build failed, invalid handle inputed"},
      {"Build2 with a NULL handle",
       [](const std::string&) {
         std::string net, expand;
         std::vector<std::string> special;
         return YK_ASR_DynNet_Build2(nullptr, {Words{word("c", 100, {"c"})}}, net, expand, special);
       },
       1, 100004, "YK_ASR_DynNet_Build2 failed, invalid handle inputed"},
      {"Release with no place", [](const std::string&) { return YK_ASR_DynNet_Release(nullptr); }, 1, 100004,
       "YK_ASR_DynNet_Release failed, invalid handle inputed"},
      {"Release of a NULL handle",
       [](const std::string&) {
         void* h = nullptr;
         return YK_ASR_DynNet_Release(&h);
       },
       1, 100004, "YK_ASR_DynNet_Release failed, invalid handle inputed"},
      {"Reset(NULL) returns 0 and leaves the code", [](const std::string&) { return YK_ASR_DynNet_Reset(nullptr); },
       0, 100004, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    log_capture log;
    // Leaves 100004 behind: Reset must keep it, every other call stores its own.
    YK_ASR_DynNet_Release(nullptr);
    EXPECT_EQ(c.call(missing), c.result);
    EXPECT_EQ(YK_ASR_DynNet_ErrorCode(), c.code);
    EXPECT_TRUE(log.contains(c.message)) << log.all();
  }
}

// Release takes the address of the handle so that it can null the caller's variable. The second
// call then sees a null handle and returns 1 with code 100004, where a stale pointer would have
// been freed twice.
TEST(DynNetInterface, DoubleReleaseAndResetOfAValidHandle) {
  void* h = nullptr;
  ASSERT_EQ(YK_ASR_DynNet_GetHandle(&h, files().alphabet.c_str(), files().lexicon.c_str()), 0);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(YK_ASR_DynNet_ErrorCode(), 0);
  EXPECT_EQ(YK_ASR_DynNet_Reset(h), 0);
  EXPECT_EQ(YK_ASR_DynNet_Release(&h), 0);
  EXPECT_EQ(h, nullptr);
  EXPECT_EQ(YK_ASR_DynNet_Release(&h), 1);
  EXPECT_EQ(YK_ASR_DynNet_ErrorCode(), 100004);
}

TEST(DynNetInterface, OutOfVocabularyThenSuccess) {
  void* h = nullptr;
  ASSERT_EQ(YK_ASR_DynNet_GetHandle(&h, files().alphabet.c_str(), files().lexicon.c_str()), 0);
  std::string net = "stale", expand = "keep";
  std::vector<std::string> special = {"stale"};
  const Words oov = {word("g", 102, {"a"}), word("zz", 1033, {"b"}), word("ab", 100, {"a b"})};
  // The result is 1 but the code is 0: out-of-vocabulary words are not counted as an error. A
  // caller tells the two apart by the code and finds the words in the special list.
  EXPECT_EQ(YK_ASR_DynNet_Build(h, oov, net, expand, special), 1);
  EXPECT_EQ(YK_ASR_DynNet_ErrorCode(), 0);
  // The old entry is replaced, and the words come in input order; "ab" is known and is not listed.
  EXPECT_EQ(special, (std::vector<std::string>{"g", "zz"}));
  // On this path the network text is cleared while the expand text keeps what the caller had in
  // it.
  EXPECT_EQ(net, "");
  EXPECT_EQ(expand, "keep");
  // An empty list stores its code; the next good build clears it.
  EXPECT_EQ(YK_ASR_DynNet_Build(h, Words{}, net, expand, special), 1);
  EXPECT_EQ(YK_ASR_DynNet_ErrorCode(), 100003);
  EXPECT_EQ(YK_ASR_DynNet_Build(h, Words{word("hi", 104, {"a b"}), word("c", 100, {"c"})}, net, expand, special), 0);
  EXPECT_EQ(YK_ASR_DynNet_ErrorCode(), 0);
  EXPECT_TRUE(special.empty());
  // "hi" is returned by name in the expand text, while "c" adds nothing to it.
  EXPECT_EQ(expand, "hi");
  // Matches the end of an arc line, that is, input label 71 with output label 0.
  EXPECT_NE(net.find(" 71 0 \n"), std::string::npos) << net;
  // Two candidate lists through Build2.
  EXPECT_EQ(YK_ASR_DynNet_Build2(h, {Words{word("c", 100, {"c"})}, Words{word("ab", 100, {"a b"})}}, net, expand,
                                 special),
            0);
  // No word in these lists needs expanding, so the "hi" of the previous build must be gone.
  EXPECT_EQ(expand, "");
  EXPECT_EQ(YK_ASR_DynNet_Release(&h), 0);
}

// Each thread has its own handle and outputs, which leaves the error code as the one thing that
// could mix. One thread only succeeds and the other only fails, so a shared code would sooner or
// later show the wrong value.
TEST(DynNetInterface, TwoThreadsKeepTheirOwnCodes) {
  void* h1 = nullptr;
  void* h2 = nullptr;
  // Both handles are made and released on the main thread but used on others, so a handle is not
  // tied to the thread that made it.
  ASSERT_EQ(YK_ASR_DynNet_GetHandle(&h1, files().alphabet.c_str(), files().lexicon.c_str()), 0);
  ASSERT_EQ(YK_ASR_DynNet_GetHandle(&h2, files().alphabet.c_str(), files().lexicon.c_str()), 0);
  int code1 = -1, code2 = -1, ok1 = 0;
  std::string net1;
  std::thread good([&] {
    std::string expand;
    std::vector<std::string> special;
    for (int i = 0; i < 20; ++i) {
      ok1 += YK_ASR_DynNet_Build(h1, Words{word("ab", 100, {"a b", "b a"}), word("ba", 100, {"b a"})}, net1, expand,
                                 special) == 0;
    }
    // Must be read inside the thread: after the join, the main thread would get its own code.
    code1 = YK_ASR_DynNet_ErrorCode();
  });
  std::thread bad([&] {
    std::string net, expand;
    std::vector<std::string> special;
    for (int i = 0; i < 20; ++i) YK_ASR_DynNet_Build(h2, Words{}, net, expand, special);
    code2 = YK_ASR_DynNet_ErrorCode();
  });
  good.join();
  bad.join();
  // Reading the counter and codes without a lock is fine here because both threads have been
  // joined.
  EXPECT_EQ(ok1, 20);
  EXPECT_EQ(code1, 0);
  EXPECT_EQ(code2, 100003);
  EXPECT_FALSE(net1.empty());
  EXPECT_EQ(YK_ASR_DynNet_Release(&h1), 0);
  EXPECT_EQ(YK_ASR_DynNet_Release(&h2), 0);
}

}  // namespace

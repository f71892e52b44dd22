// The thirteen exports over scripted neighbours and recording modes: argument checks,
// error codes, calls out of order, exceptions and handle life cycles.
#include "eval/yk_asr_pron_eval.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/eval_host_rig.h"
#include "tests/support/log_capture.h"

namespace {

using yk_test::host_rig;

// Reads the calling thread's last code, so it has to be called right after the export under test:
// a later export on the same thread can replace the value.
int code() {
    return MINGW_YK_VOICE_ASR_PronEval_ErrorCode();
}

// Audio at an even address: a string literal may sit at an odd one, which Process refuses.
alignas(4) const char kSilence[4] = {};

// The engine must be down when this test begins, because the code it looks for comes from
// GetHandle refusing to work before Init.
TEST(PronEvalExports, ErrorCodeIsPerThreadAndZeroOnAFreshThread) {
    void* h = nullptr;
    ASSERT_EQ(MINGW_YK_VOICE_ASR_PronEval_GetHandle(&h), 1);
    ASSERT_EQ(code(), 100016);
    // Starts at -1 so that the 0 checked below can only have been written by the new thread. With
    // 0 here the check would also pass if nothing had been read.
    int other = -1;
    std::thread([&] { other = MINGW_YK_VOICE_ASR_PronEval_ErrorCode(); }).join();
    EXPECT_EQ(other, 0);
    EXPECT_EQ(code(), 100016);  // reading does not reset it
}

// Both a null path and an empty one are refused. The GetHandle at the end then answers 100016, the
// code for an engine that is not up, so a refused Init leaves no half-started state behind.
TEST(PronEvalExports, InitEmptyPathFailsAndLeavesTheEngineUninitialised) {
    host_rig rig;
    log_capture log;
    for (const char* path : {static_cast<const char*>(nullptr), ""}) {
        EXPECT_EQ(MINGW_YK_VOICE_ASR_PronEval_Init(path, "cat"), 1);
        EXPECT_EQ(code(), 100000);
    }
    EXPECT_TRUE(log.contains("MINGW_YK_VOICE_ASR_PronEval_Init failed,invalid handle"));
    // The version line is logged even though both Init calls in the captured span were refused.
    EXPECT_TRUE(log.contains("libykasr_pron_eval version: 2918.win_version"));
    EXPECT_EQ(rig.open(), nullptr);
    EXPECT_EQ(code(), 100016);
}

// One missing configuration key fails Init, and the failure does not stick: once the key is back,
// the same process can start the engine, the code returns to 0 and handles open.
TEST(PronEvalExports, FailedInitThenGoodInitOpensHandles) {
    host_rig rig;
    rig.kit.keys.erase("dxsr_env");
    ASSERT_EQ(rig.init(), 1);
    EXPECT_EQ(code(), 100000);
    EXPECT_EQ(rig.open(), nullptr);
    EXPECT_EQ(code(), 100016);
    rig.kit.keys["dxsr_env"] = "env";
    ASSERT_EQ(rig.init(), 0);
    EXPECT_EQ(code(), 0);
    EXPECT_NE(rig.open(), nullptr);
}

// While the engine is up, a further Init succeeds without looking at its arguments. The path here
// does not exist, yet the result is 0 and the count of engine starts stays at 1.
TEST(PronEvalExports, SecondInitReadsNothing) {
    host_rig rig;
    ASSERT_EQ(rig.init(), 0);
    ASSERT_EQ(rig.starts.size(), 1u);
    EXPECT_EQ(MINGW_YK_VOICE_ASR_PronEval_Init("/no/such/file.cfg", "other"), 0);
    EXPECT_EQ(code(), 0);
    EXPECT_EQ(rig.starts.size(), 1u);
}

// Stopping an engine that was not started counts as success, so a host may call UnInit on its
// clean-up path without tracking whether Init worked.
TEST(PronEvalExports, UnInitWithoutInitSucceeds) {
    EXPECT_EQ(MINGW_YK_VOICE_ASR_PronEval_UnInit(), 0);
    EXPECT_EQ(code(), 0);
}

TEST(PronEvalExports, ReleaseNullsTheVariableAndRefusesASecondRelease) {
    host_rig rig;
    ASSERT_EQ(rig.init(), 0);
    void* h = nullptr;
    ASSERT_EQ(MINGW_YK_VOICE_ASR_PronEval_GetHandle(&h), 0);
    ASSERT_NE(h, nullptr);
    // ReleaseHandle takes the address of the variable and nulls it. That is why the second call
    // below is refused as a null handle, with 100002, instead of releasing the same object twice.
    EXPECT_EQ(MINGW_YK_VOICE_ASR_PronEval_ReleaseHandle(&h), 0);
    EXPECT_EQ(h, nullptr);
    EXPECT_EQ(MINGW_YK_VOICE_ASR_PronEval_ReleaseHandle(&h), 1);
    EXPECT_EQ(code(), 100002);
    // One handle builds ten modes. Comparing created with destroyed shows that the refused second
    // release neither leaked a mode nor destroyed one again.
    EXPECT_EQ(rig.modes.created, 10);
    EXPECT_EQ(rig.modes.destroyed, 10);
}

TEST(PronEvalExports, ProcessRefusesOddAddressOddCountAndNullAudio) {
    host_rig rig;
    ASSERT_EQ(rig.init(), 0);
    void* h = rig.open();
    ASSERT_NE(h, nullptr);
    // The alignment makes audio + 1 certain to be odd, so the first row tests what it says on
    // every build.
    alignas(4) static const char audio[8] = {};
    log_capture log;
    struct row {
        const char* address;
        std::uint64_t bytes;
        int result, code;
    };
    // Each refused row breaks one condition and keeps the others good, so a lost check shows up as
    // its own row. The last two rows are the accepted ones, which means the null, zero-byte call
    // is also handed on to the mode.
    const row rows[] = {
        {audio + 1, 4, 1, 100106},  // even count, odd address
        {audio, 3, 1, 100106},      // odd count, even address
        {nullptr, 4, 1, 100106},    // no audio but a count
        {audio, 4, 0, 0},
        {nullptr, 0, 0, 0},  // nothing to hand over is not an error of the interface
    };
    for (const row& r : rows) {
        EXPECT_EQ(MINGW_YK_VOICE_ASR_PronEval_Process(h, r.address, r.bytes), r.result) << r.bytes;
        EXPECT_EQ(code(), r.code) << r.bytes;
    }
    EXPECT_TRUE(
        log.contains("MINGW_YK_VOICE_ASR_PronEval_Process call failed,invalid audio data :"));
    // Matches the second row: the message ends with the refused byte count, 3, followed by the
    // code.
    EXPECT_TRUE(log.contains(" 3,error_code:100106"));
    // Only the two accepted chunks reached the mode.
    EXPECT_EQ(yk_test::with_prefix(rig.modes.journal(), "3 process").size(), 2u);
}

TEST(PronEvalExports, ForcedModeCodeSurvivesTheGenericCode) {
    host_rig rig;
    ASSERT_EQ(rig.init(), 0);
    void* h = rig.open();
    ASSERT_NE(h, nullptr);
    // The modes report failure as 0, the opposite of the exports, which return 1 for it. Setting 0
    // here is what makes EndSession fail.
    rig.modes.results["end_session"] = 0;
    rig.modes.codes["end_session"] = 100108;
    log_capture log;
    EXPECT_EQ(MINGW_YK_VOICE_ASR_PronEval_EndSession(h), 1);
    EXPECT_EQ(code(), 100108);
    EXPECT_TRUE(log.contains("MINGW_YK_VOICE_ASR_PronEval_EndSession failed"));
    // A failure without a code of its own reads the generic one.
    rig.modes.codes.clear();
    // The scripted result is still 0, so the call fails again. With no code from the mode, the
    // export supplies 300000, which must not overwrite a code such as 100108 when there is one.
    EXPECT_EQ(MINGW_YK_VOICE_ASR_PronEval_EndSession(h), 1);
    EXPECT_EQ(code(), 300000);
}

// Calls out of order and null pointers: result and code, and nothing crashes. Recording
// modes accept any order (the mode classes decide what order they need).
TEST(PronEvalExports, OutOfOrderAndNullPointerTable) {
    host_rig rig;
    const char* json = nullptr;
    std::uint64_t len = 0;
    void* null_handle = nullptr;
    void* stale = nullptr;
    // A row with result 1 and code 0 stands for a refused argument other than the handle: it is
    // reported in the log and not through the error code.
    struct row {
        const char* what;
        std::function<int(void* h)> call;
        int result, code;
    };
    // The lambdas capture by reference, so the row that uses stale reads the value given to it
    // after this table is built. All rows run in order on the same handle, so what one leaves
    // behind is seen by the next.
    const std::vector<row> rows = {
        {"Process before BeginSession",
         [&](void* h) { return MINGW_YK_VOICE_ASR_PronEval_Process(h, kSilence, 2); }, 0, 0},
        {"EndSession twice",
         [&](void* h) {
             // The first result is dropped on purpose; the row judges only the repeated call.
             MINGW_YK_VOICE_ASR_PronEval_EndSession(h);
             return MINGW_YK_VOICE_ASR_PronEval_EndSession(h);
         },
         0, 0},
        {"GetResult before any session: no document",
         [&](void* h) {
             const int r = MINGW_YK_VOICE_ASR_PronEval_GetResult(h, &json, &len);
             // 9 is neither of the exports' results, so a document or a length where none is due
             // fails the row. json and len start as null and 0, and no earlier row passes them to
             // a call.
             return r == 0 && json == nullptr && len == 0 ? 0 : 9;
         },
         0, 0},
        {"Init twice", [&](void*) { return rig.init(); }, 0, 0},
        {"null handle SetParam",
         [&](void*) { return MINGW_YK_VOICE_ASR_PronEval_SetParam(nullptr, 3, nullptr); }, 1,
         100002},
        {"null handle BeginSession",
         [&](void*) { return MINGW_YK_VOICE_ASR_PronEval_BeginSession(nullptr); }, 1, 100002},
        {"null handle EndSession",
         [&](void*) { return MINGW_YK_VOICE_ASR_PronEval_EndSession(nullptr); }, 1, 100002},
        {"null handle Process",
         [&](void*) { return MINGW_YK_VOICE_ASR_PronEval_Process(nullptr, kSilence, 2); }, 1, 100002},
        {"null handle SetKeyWordText",
         [&](void*) { return MINGW_YK_VOICE_ASR_PronEval_SetKeyWordText(nullptr, "a", 1); }, 1,
         100002},
        {"null handle SetReferenceText",
         [&](void*) {
             return MINGW_YK_VOICE_ASR_PronEval_SetReferenceText(nullptr, "a", 1, &json, &len);
         },
         1, 100002},
        {"null handle CheckReferenceText",
         [&](void*) {
             return MINGW_YK_VOICE_ASR_PronEval_CheckReferenceText(nullptr, "a", 1, &json, &len);
         },
         1, 100002},
        {"null handle GetResult",
         [&](void*) { return MINGW_YK_VOICE_ASR_PronEval_GetResult(nullptr, &json, &len); }, 1,
         100002},
        {"GetHandle null pointer",
         [&](void*) { return MINGW_YK_VOICE_ASR_PronEval_GetHandle(nullptr); }, 1, 100002},
        {"ReleaseHandle null pointer",
         [&](void*) { return MINGW_YK_VOICE_ASR_PronEval_ReleaseHandle(nullptr); }, 1, 100002},
        {"ReleaseHandle null handle",
         [&](void*) { return MINGW_YK_VOICE_ASR_PronEval_ReleaseHandle(&null_handle); }, 1, 100002},
        {"released handle used again",
         [&](void*) { return MINGW_YK_VOICE_ASR_PronEval_BeginSession(stale); }, 1, 100002},
        {"GetResult null json pointer",
         [&](void* h) { return MINGW_YK_VOICE_ASR_PronEval_GetResult(h, nullptr, &len); }, 1, 0},
        {"GetResult null length pointer",
         [&](void* h) { return MINGW_YK_VOICE_ASR_PronEval_GetResult(h, &json, nullptr); }, 1, 0},
        {"CheckReferenceText null json pointer",
         [&](void* h) {
             return MINGW_YK_VOICE_ASR_PronEval_CheckReferenceText(h, "a", 1, nullptr, &len);
         },
         1, 0},
        {"CheckReferenceText null length pointer",
         [&](void* h) {
             return MINGW_YK_VOICE_ASR_PronEval_CheckReferenceText(h, "a", 1, &json, nullptr);
         },
         1, 0},
        {"CheckReferenceText null text with a length",
         [&](void* h) {
             return MINGW_YK_VOICE_ASR_PronEval_CheckReferenceText(h, nullptr, 3, &json, &len);
         },
         1, 0},
        {"SetReferenceText null json pointer",
         [&](void* h) {
             return MINGW_YK_VOICE_ASR_PronEval_SetReferenceText(h, "a", 1, nullptr, &len);
         },
         1, 0},
        {"SetReferenceText null length pointer",
         [&](void* h) {
             return MINGW_YK_VOICE_ASR_PronEval_SetReferenceText(h, "a", 1, &json, nullptr);
         },
         1, 0},
        {"SetReferenceText null text with a length",
         [&](void* h) {
             return MINGW_YK_VOICE_ASR_PronEval_SetReferenceText(h, nullptr, 3, &json, &len);
         },
         1, 0},
        {"SetKeyWordText null text with a length",
         [&](void* h) { return MINGW_YK_VOICE_ASR_PronEval_SetKeyWordText(h, nullptr, 3); }, 1, 0},
        {"SetReferenceText null text without a length",
         [&](void* h) {
             // With length 0 a null text is accepted as an empty reference, whereas the same null
             // with length 3 is refused above.
             return MINGW_YK_VOICE_ASR_PronEval_SetReferenceText(h, nullptr, 0, &json, &len);
         },
         0, 0},
    };
    ASSERT_EQ(rig.init(), 0);
    stale = rig.open();
    ASSERT_EQ(rig.release(stale), 0);
    ASSERT_EQ(MINGW_YK_VOICE_ASR_PronEval_GetHandle(&stale),
              0);  // a real handle, then released by value
    {
        // Releasing through a copy nulls only the copy. stale keeps the old handle value, which
        // the row for a released handle needs; released directly, it would just repeat the null
        // handle rows.
        void* copy = stale;
        ASSERT_EQ(MINGW_YK_VOICE_ASR_PronEval_ReleaseHandle(&copy), 0);
    }
    void* h = rig.open();
    ASSERT_NE(h, nullptr);
    for (const row& r : rows) {
        // A fresh capture for each row keeps a message logged by an earlier row from satisfying
        // the check below.
        log_capture log;
        EXPECT_EQ(r.call(h), r.result) << r.what;
        // A code expected to be 0 is also checked against leftovers: the row with the released
        // handle leaves 100002, and the GetResult row after it must read 0.
        EXPECT_EQ(code(), r.code) << r.what;
        if (r.result == 1 && r.code == 0) {
            EXPECT_TRUE(log.contains("failed,invalid param")) << r.what << log.all();
        }
    }
}

// The allocator hands a freed server's memory to the next one at once (outside the
// sanitizers' quarantine); every released handle must stay unknown all the same.
TEST(PronEvalExports, ReleasedHandlesStayUnknownWhileNewOnesOpen) {
    host_rig rig;
    ASSERT_EQ(rig.init(), 0);
    std::vector<void*> released;
    for (int i = 0; i < 50; ++i) {
        void* h = nullptr;
        ASSERT_EQ(MINGW_YK_VOICE_ASR_PronEval_GetHandle(&h), 0) << i;
        // The release nulls the copy, so h still holds the value to be tried again later.
        void* copy = h;
        ASSERT_EQ(MINGW_YK_VOICE_ASR_PronEval_ReleaseHandle(&copy), 0) << i;
        released.push_back(h);
    }
    void* live = rig.open();
    ASSERT_NE(live, nullptr);
    // Handle values must not be reused, or a host's old handle would reach another caller's
    // session. Each old value is tried both for use and for release.
    for (void* stale : released) {
        EXPECT_NE(stale, live);
        EXPECT_EQ(MINGW_YK_VOICE_ASR_PronEval_SetParam(stale, 3, nullptr), 1);
        EXPECT_EQ(code(), 100002);
        void* copy = stale;
        EXPECT_EQ(MINGW_YK_VOICE_ASR_PronEval_ReleaseHandle(&copy), 1);
        EXPECT_EQ(code(), 100002);
    }
    // The live handle still works after fifty refused releases, so none of them hit it by mistake.
    EXPECT_EQ(MINGW_YK_VOICE_ASR_PronEval_SetParam(live, 3, nullptr), 0);
    // Fifty-one handles at ten modes each make 510 created, and the fifty released ones account
    // for 500 destroyed.
    EXPECT_EQ(rig.modes.created - rig.modes.destroyed, 10);  // only the live handle's modes
}

TEST(PronEvalExports, HandlesOutliveUnInitAndBlockReInit) {
    host_rig rig;
    ASSERT_EQ(rig.init(), 0);
    void* h = rig.open();
    ASSERT_NE(h, nullptr);
    // UnInit succeeds with a handle open. It stops new handles at once, but the open one goes on
    // taking calls until it is released.
    ASSERT_EQ(MINGW_YK_VOICE_ASR_PronEval_UnInit(), 0);
    EXPECT_EQ(rig.open(), nullptr);  // GetHandle after UnInit
    EXPECT_EQ(code(), 100016);
    EXPECT_EQ(MINGW_YK_VOICE_ASR_PronEval_BeginSession(h), 0);  // a handle used after UnInit
    EXPECT_EQ(MINGW_YK_VOICE_ASR_PronEval_SetParam(h, 0, nullptr), 0);
    log_capture log;
    EXPECT_EQ(rig.init(), 1);  // its settings are still in use
    EXPECT_EQ(code(), 100000);
    EXPECT_TRUE(log.contains(
        "MINGW_YK_VOICE_ASR_PronEval_Init failed, 1 handles opened before UnInit are still open"));
    // The refused Init gave up before starting anything, so the count has not moved.
    EXPECT_EQ(rig.starts.size(), 1u);
    // Releasing the last old handle is what lifts the block: the next Init succeeds and counts as
    // the second start.
    ASSERT_EQ(rig.release(h), 0);
    EXPECT_EQ(rig.init(), 0);
    EXPECT_EQ(rig.starts.size(), 2u);
}

TEST(PronEvalExports, BadAllocMidSessionIsReportedAndTheHandleKeepsWorking) {
    host_rig rig;
    ASSERT_EQ(rig.init(), 0);
    void* h = rig.open();
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(MINGW_YK_VOICE_ASR_PronEval_BeginSession(h), 0);
    // Names the mode method that is to throw. The exception must not leave the C interface: the
    // export catches it, logs its text and returns 1 with the generic code.
    rig.modes.throw_bad_alloc = "process";
    log_capture log;
    EXPECT_EQ(MINGW_YK_VOICE_ASR_PronEval_Process(h, kSilence, 4), 1);
    EXPECT_EQ(code(), 300000);
    EXPECT_TRUE(log.contains("MINGW_YK_VOICE_ASR_PronEval_Process failed"));
    EXPECT_TRUE(log.contains("MINGW_YK_VOICE_ASR_PronEval_Process exception: std::bad_alloc"));
    rig.modes.throw_bad_alloc.clear();
    // The same handle and session carry on after the failure, and the later successes bring the
    // code back to 0.
    EXPECT_EQ(MINGW_YK_VOICE_ASR_PronEval_Process(h, kSilence, 4), 0);
    EXPECT_EQ(MINGW_YK_VOICE_ASR_PronEval_EndSession(h), 0);
    EXPECT_EQ(code(), 0);
    EXPECT_EQ(rig.release(h), 0);
}

// Every channel, detector, builder and aligner a handle opens is closed at release.
TEST(PronEvalExports, ThousandHandleCyclesCloseEverything) {
    host_rig rig(0, false);  // the mode classes themselves
    ASSERT_EQ(rig.init(), 0);
    for (int i = 0; i < 1000; ++i) {
        void* h = nullptr;
        ASSERT_EQ(MINGW_YK_VOICE_ASR_PronEval_GetHandle(&h), 0) << i;
        ASSERT_EQ(MINGW_YK_VOICE_ASR_PronEval_ReleaseHandle(&h), 0) << i;
    }
    // No open objects would also be the outcome if nothing had ever been opened, so the call
    // counts below are needed as well: three channels per handle make 3000 over 1000 cycles, and
    // the other kinds are opened once per handle.
    EXPECT_EQ(rig.fakes.channels.open_count(), 0u);
    EXPECT_EQ(rig.fakes.vad.open_count(), 0u);
    EXPECT_EQ(rig.fakes.dyn_net.open_count(), 0u);
    EXPECT_EQ(rig.aligner->open_handles, 0);
    // English opens the base, DNN and monophone channels per handle.
    EXPECT_EQ(rig.fakes.calls("open ").size(), 3000u);
    EXPECT_EQ(rig.fakes.calls("release ").size(), 3000u);
    EXPECT_EQ(rig.fakes.calls("vad open").size(), 1000u);
    EXPECT_EQ(rig.fakes.calls("dynnet open").size(), 1000u);
    EXPECT_EQ(rig.aligner->handles_given, 1000);
}

TEST(PronEvalExports, AHandleThatCannotBeBuiltFailsWithTheBaseCode) {
    host_rig rig;
    ASSERT_EQ(rig.init(), 0);
    // Set after Init, so the engine itself starts normally and the refusal strikes while the
    // handle is being built.
    rig.fakes.channels.refuse_open.insert("dnn");
    log_capture log;
    EXPECT_EQ(rig.open(), nullptr);
    EXPECT_EQ(code(), 200000);
    EXPECT_TRUE(log.contains("pron_evaluate_server::instance failed"));
    EXPECT_TRUE(log.contains("MINGW_YK_VOICE_ASR_PronEval_GetHandle failed"));
    // Channels that had opened before the refused one must be closed again, since the caller gets
    // no handle to release them with.
    EXPECT_EQ(rig.fakes.channels.open_count(), 0u);
    // The channels are opened before the modes are built, so a refused channel leaves no mode to
    // destroy.
    EXPECT_EQ(rig.modes.created, 0);
}

// What GetHandle leaves in the caller's variable when it fails: untouched before Init (the
// variable is not read or written then), null once it tried to build the handle, so a
// value kept from earlier is never mistaken for the new handle.
TEST(PronEvalExports, FailedGetHandleLeavesTheVariableOrNullsIt) {
    // An arbitrary non-null marker that is only compared, never used as a handle.
    void* const earlier = reinterpret_cast<void*>(std::uintptr_t{0x1234});
    void* h = earlier;
    EXPECT_EQ(MINGW_YK_VOICE_ASR_PronEval_GetHandle(&h), 1);
    EXPECT_EQ(code(), 100016);
    EXPECT_EQ(h, earlier);

    // The rig comes only now because the first half needs an engine that is not up. h still holds
    // the marker, so the null checked at the end must have been written by the second GetHandle.
    host_rig rig;
    ASSERT_EQ(rig.init(), 0);
    rig.fakes.channels.refuse_open.insert("dnn");
    EXPECT_EQ(MINGW_YK_VOICE_ASR_PronEval_GetHandle(&h), 1);
    EXPECT_EQ(code(), 200000);
    EXPECT_EQ(h, nullptr);
}

}  // namespace

// Eight handles used at once on eight threads (built under ThreadSanitizer by
// scripts/test): open, set parameters, check references, read each thread's own error
// code, run whole sentence and multi-sentence evaluations, release. The neighbours are
// locked or stateless fakes, so any race reported is the engine's.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <future>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "eval/engine_seam.h"
#include "eval/engine_seam_testing.h"
#include "eval/pron_evaluate_dynet_cache.h"
#include "eval/pron_evaluate_server_testing.h"
#include "eval/yk_asr_pron_eval.h"
#include "recognizer/frame/i_lattice.h"
#include "tests/support/eval_fakes.h"
#include "tests/support/eval_init_kit.h"

namespace {

namespace pe = yk_asr_pronunciation_evaluate;

// Opens and closes objects under one lock; counts what is open.
struct open_set {
    // Guards both members below. The second test reads opened directly, without this lock, which
    // is sound only because the worker threads have been joined by then.
    std::mutex lock;
    std::set<void*> open;
    std::size_t opened = 0;
    // Hands p back so that a fake can allocate and register in one expression.
    void* add(void* p) {
        std::lock_guard<std::mutex> g(lock);
        open.insert(p);
        ++opened;
        return p;
    }
    // True only if p was open. A second release, or a pointer that was not handed out, gives
    // false, and the fakes then return an error code before they reach delete.
    bool remove(void* p) {
        std::lock_guard<std::mutex> g(lock);
        return open.erase(p) == 1;
    }
    std::size_t count() {
        std::lock_guard<std::mutex> g(lock);
        return open.size();
    }
};

struct locked_channels : pe::asr_channel_api {
    open_set handles;
    void* get_handle(const char*, const char*, const char*, const char*, int, bool) override {
        // The int's value is not used. The allocation just gives each open handle an address of
        // its own, which serves as its identity in the set.
        return handles.add(new int(0));
    }
    int release_handle(void*& channel) override {
        // Removal has to come before delete. Once the int is freed, another thread's new may get
        // the same address and register it, and a late remove here would then strike out that
        // thread's handle.
        if (!handles.remove(channel)) return 10;
        delete static_cast<int*>(channel);
        channel = nullptr;
        return 0;
    }
    int get_param(void*, int, char*, int&) override { return 10; }
    int set_param(void*, int, const char*, const int&) override { return 0; }
    int start(void*, bool) override { return 0; }
    int add_data(void*, char*, int) override { return 0; }
    int decode(void*, const int&) override { return 0; }
    int end(void*) override { return 0; }
    // Every decode reads the same best path: "\xD6\xD0" (zh ong1) then "\xB9\xFA" (g uo2).
    int get_lattice(void*, DX_SR::ILattice*& lattice) override {
        // The entries ending in 1 are phones, those ending in 0 the two characters. Each character
        // follows its first phone and carries the same two numbers, 10 for the first and 30 for
        // the second. The lattice belongs to the caller, so concurrent decodes share nothing here.
        yk_test::fake_channels::fill(*lattice, {{"x-zh+y", 10, 10.0f, 1},
                                                {"\xD6\xD0", 10, 10.0f, 0},
                                                {"x-ong1+y", 20, 20.0f, 1},
                                                {"x-g+y", 30, 30.0f, 1},
                                                {"\xB9\xFA", 30, 30.0f, 0},
                                                {"x-uo2+y", 40, 40.0f, 1}});
        return 0;
    }
    int add_child_net(void*, const std::string&, const std::string&, const std::string&) override {
        return 0;
    }
    int add_mixed_net(void*, const std::string&, const float&, const std::string&) override {
        return 0;
    }
    int set_main_beam(void*, int) override { return 0; }
};

struct locked_vad : pe::vad_api {
    open_set handles;
    int get_handle(void** handle, const char*, const char*) override {
        *handle = handles.add(new int(0));
        return 0;
    }
    int get_online_block_data_size(void*, std::size_t* bytes) override {
        *bytes = 6400;
        return 0;
    }
    int reset(void*, int) override { return 0; }
    // Speech from the first block: the block itself comes back.
    int online_process(void*, const char* pcm, std::size_t bytes, int, const char** out,
                       std::size_t* out_len) override {
        // A null or empty block gives 3 and leaves both outputs untouched. Otherwise the output
        // points into the caller's own buffer, so it stays valid only as long as that buffer does
        // and needs no storage in this fake.
        if (pcm == nullptr || bytes == 0) return 3;
        *out = pcm;
        *out_len = bytes;
        return 2;
    }
    int error_code() override { return 0; }
    int release(void** handle) override {
        if (!handles.remove(*handle)) return 1;
        delete static_cast<int*>(*handle);
        *handle = nullptr;
        return 0;
    }
};

struct locked_dyn_net : pe::dyn_net_api {
    open_set handles;
    int get_handle(void** handle, const char*, const char*) override {
        *handle = handles.add(new int(0));
        return 0;
    }
    int reset(void*) override { return 0; }
    // Returns 1 with the three outputs as they came, so no network text comes from this fake.
    // build2 does the same for the nested list.
    int build(void*, const std::vector<pe::word_t>&, std::string&, std::string&,
              std::vector<std::string>&) override {
        return 1;
    }
    int build2(void*, const std::vector<std::vector<pe::word_t>>&, std::string&, std::string&,
               std::vector<std::string>&) override {
        return 1;
    }
    int release(void** handle) override {
        if (!handles.remove(*handle)) return 1;
        delete static_cast<int*>(*handle);
        *handle = nullptr;
        return 0;
    }
};

struct plain_hotwords : pe::hotwords_builder {
    int init(const std::string&, const std::string&, const std::string&,
             const std::string&) override {
        return 0;
    }
    int process_text(const std::string&, std::string& network, bool) override {
        // Clearing drops whatever the caller's string held before, so the network is empty on each
        // call.
        network.clear();
        return 0;
    }
};

// Knows the two characters of the generated package; anything else is out of vocabulary.
struct dictionary_w2p : pe::w2p_service {
    bool init(const std::string&, const std::string&, const std::string&, const std::string&,
              const std::string&, const std::string&, int) override {
        return true;
    }
    bool init(const std::string&, const std::string&, const std::string&, const std::string&,
              const std::string&, int) override {
        return true;
    }
    // One unknown word decides the return value but does not end the loop. For "\xD6\xD0" followed
    // by "abc", the first word gets type 100 and one pronunciation, the second gets type 1033 with
    // its pronunciations untouched, and the call returns 200508.
    int process(std::vector<pe::word_t>& words) override {
        int result = 0;
        for (auto& w : words) {
            if (w.word != "\xD6\xD0" && w.word != "\xB9\xFA") {
                w.type = 1033;
                result = 200508;
                continue;
            }
            w.type = 100;
            // assign replaces the list, so a word processed twice still has exactly one
            // pronunciation.
            w.prons.assign(1, pe::pron_t());
        }
        return result;
    }
    int process_pinyin(std::vector<pe::word_t>& words) override { return process(words); }
    bool find_in_dict(pe::word_t&) override { return false; }
    // Recognised words are single characters already.
    bool chinese_split(const pe::word_t& phrase, std::vector<pe::word_t>& chars, bool) override {
        chars.assign(1, phrase);
        return true;
    }
};

// Channels whose opening can be held, so that a handle stays half made while another
// thread restarts the engine.
struct held_channels : locked_channels {
    // Guards hold and entered only. The handle set inherited from locked_channels has its own
    // lock.
    std::mutex lock;
    std::condition_variable changed;
    bool hold = false;
    // Stays true once set, so wait_entered marks the first opening and does not stop for later
    // ones.
    bool entered = false;
    void* get_handle(const char* a, const char* b, const char* c, const char* d, int e,
                     bool f) override {
        {
            // The wait gives up the lock while it sleeps, which is what lets wait_entered and
            // release take it. With hold false the predicate is met at once, so openings after the
            // release pass straight through.
            std::unique_lock<std::mutex> g(lock);
            entered = true;
            changed.notify_all();
            changed.wait(g, [&] { return !hold; });
        }
        return locked_channels::get_handle(a, b, c, d, e, f);
    }
    void wait_entered() {
        std::unique_lock<std::mutex> g(lock);
        // The predicate covers the case where the opening thread has already notified before this
        // wait starts; a bare wait could then sleep for good.
        changed.wait(g, [&] { return entered; });
    }
    void release() {
        std::lock_guard<std::mutex> g(lock);
        hold = false;
        changed.notify_all();
    }
};

// The engine's neighbours (channels given, the rest locked fakes), installed for the
// fixture's lifetime.
struct fake_engine {
    // Only the address of channels is kept, so the caller's object must outlive this one. Both
    // tests declare it first, and it is therefore destroyed last.
    explicit fake_engine(pe::asr_channel_api& channels) {
        services.channels = &channels;
        services.vad = &vad;
        services.dyn_net = &dyn_net;
        services.make_hotwords_builder = [] { return std::make_unique<plain_hotwords>(); };
        services.make_w2p = [] { return std::make_unique<dictionary_w2p>(); };
        services.dynet_cache = &cache;
        pe::set_engine_services(&services);
        pe::set_recognizer_start(&start);
    }
    // Runs before the members are destroyed, so both seams are reset while the fakes they point to
    // still exist.
    ~fake_engine() {
        pe::set_recognizer_start(nullptr);
        pe::set_engine_services(nullptr);
    }
    // A copy would hold pointers to the first object's members, and its destructor would uninstall
    // the services while the first is still in use.
    fake_engine(const fake_engine&) = delete;
    fake_engine& operator=(const fake_engine&) = delete;

    locked_vad vad;
    locked_dyn_net dyn_net;
    pe::pron_evaluate_dynet_cache cache{1000};
    pe::engine_services services;
    // Kept as a member because its address is installed. It reports success without starting
    // anything.
    const pe::recognizer_start_fn start = [](const char*, const char*, std::uint64_t) { return 0; };
};

// A handle being opened reads the settings Init writes; a restart (UnInit, Init) on
// another thread meanwhile must wait for it, and then find it open: Init refuses with
// 100000 while a handle from before the UnInit is open.
TEST(PronEvalParallel, RestartWaitsForAHandleBeingOpened) {
    held_channels channels;
    fake_engine engine(channels);

    yk_test::eval_init_kit kit(1);
    // One line for each of the four phones that the fake lattice holds.
    kit.resources["fluency"] = "zh 0.1 0.05\nong1 0.1 0.05\ng 0.1 0.05\nuo2 0.1 0.05\n";
    const std::string cfg = kit.write();
    ASSERT_EQ(MINGW_YK_VOICE_ASR_PronEval_Init(cfg.c_str(), yk_test::eval_init_kit::kCategory), 0);

    // Written without the lock, which is sound because the opening thread does not exist yet;
    // starting it makes the value visible there.
    channels.hold = true;
    void* h = nullptr;
    std::future<int> opened =
        std::async(std::launch::async, [&] { return MINGW_YK_VOICE_ASR_PronEval_GetHandle(&h); });
    // Makes sure the opening is under way before the restart begins. Otherwise the restart could
    // finish first and the test would prove nothing about waiting.
    channels.wait_entered();
    struct restart_t {
        int uninit, init, code;
    };
    std::future<restart_t> restarted = std::async(std::launch::async, [&] {
        restart_t r{};
        r.uninit = MINGW_YK_VOICE_ASR_PronEval_UnInit();
        r.init = MINGW_YK_VOICE_ASR_PronEval_Init(cfg.c_str(), yk_test::eval_init_kit::kCategory);
        // Read on the thread that called Init, since each thread has its own error code.
        r.code = MINGW_YK_VOICE_ASR_PronEval_ErrorCode();
        return r;
    });
    // Running into the timeout is the expected outcome. The result is only stored here and checked
    // after the release, because leaving the test while the opening is held would block for ever
    // in the destructors of the futures.
    const bool restarted_meanwhile =
        restarted.wait_for(std::chrono::milliseconds(200)) == std::future_status::ready;
    channels.release();
    EXPECT_EQ(opened.get(), 0);
    const restart_t r = restarted.get();
    EXPECT_FALSE(restarted_meanwhile) << "the engine restarted under a handle being opened";
    EXPECT_EQ(r.uninit, 0);
    EXPECT_EQ(r.init, 1);
    EXPECT_EQ(r.code, 100000);

    // h is written by the opening thread, so it may be read only after opened.get() has returned.
    EXPECT_EQ(MINGW_YK_VOICE_ASR_PronEval_ReleaseHandle(&h), 0);
    EXPECT_EQ(MINGW_YK_VOICE_ASR_PronEval_UnInit(), 0);
}

TEST(PronEvalParallel, EightHandlesOnEightThreads) {
    locked_channels channels;
    fake_engine engine(channels);

    yk_test::eval_init_kit kit(1);
    kit.keys["score.scale"] = "100";
    kit.resources["fluency"] = "zh 0.1 0.05\nong1 0.1 0.05\ng 0.1 0.05\nuo2 0.1 0.05\n";
    const std::string cfg = kit.write();
    ASSERT_EQ(MINGW_YK_VOICE_ASR_PronEval_Init(cfg.c_str(), yk_test::eval_init_kit::kCategory), 0);

    constexpr int kThreads = 8;
    constexpr int kRounds = 20;
    // The threads report through this counter. A failed check does not end the round, so the
    // handle is still released and the final counts stay meaningful.
    std::atomic<int> failures{0};
    auto expect = [&](bool ok) {
        if (!ok) ++failures;
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // t is captured by value because the loop goes on changing it while the threads run.
        threads.emplace_back([&, t] {
            for (int round = 0; round < kRounds; ++round) {
                void* h = nullptr;
                expect(MINGW_YK_VOICE_ASR_PronEval_GetHandle(&h) == 0 && h != nullptr);
                expect(MINGW_YK_VOICE_ASR_PronEval_SetParam(h, 3, nullptr) == 0);
                expect(MINGW_YK_VOICE_ASR_PronEval_SetParam(h, 11, t % 2 == 0 ? "2" : "3.5") == 0);
                expect(MINGW_YK_VOICE_ASR_PronEval_SetParam(h, 10, "false") == 0);
                // Each thread sees its own failure code, whatever the others do meanwhile.
                expect(MINGW_YK_VOICE_ASR_PronEval_SetParam(h, 13 + t, "x") == 1);
                // Gives the other threads a chance to run between the failure and the reading of
                // its code. A successful call leaves 0, as checked below, so a code shared between
                // threads could be overwritten here.
                std::this_thread::yield();
                expect(MINGW_YK_VOICE_ASR_PronEval_ErrorCode() == 100010);
                const char* json = nullptr;
                std::uint64_t len = 0;
                // Even threads send two known characters and expect tag 0. Odd threads include
                // "abc", which the fake dictionary lacks, and expect tag 3; the call itself
                // returns 0 in both cases.
                const std::string text = t % 2 == 0 ? "\xD6\xD0\xB9\xFA" : "\xD6\xD0 abc";
                expect(MINGW_YK_VOICE_ASR_PronEval_CheckReferenceText(h, text.data(), text.size(),
                                                                      &json, &len) == 0);
                // A null result becomes an empty string, so the check on the next line counts a
                // failure instead of the thread crashing.
                const std::string doc = json == nullptr ? "" : std::string(json, len);
                expect(doc.rfind(t % 2 == 0 ? "{\"tag\":0," : "{\"tag\":3,", 0) == 0);
                expect(MINGW_YK_VOICE_ASR_PronEval_ErrorCode() == 0);
                // A whole evaluation: sentence mode, or multi-sentence with the reading
                // matching the second candidate.
                const bool multi = (t + round) % 2 == 1;
                // The mode alternates by round within a thread and between neighbouring threads,
                // so four threads run each mode in any given round number. Thread 0 starts with
                // sentence mode, thread 1 with multi-sentence.
                expect(MINGW_YK_VOICE_ASR_PronEval_SetParam(h, multi ? 7 : 3, nullptr) == 0);
                expect(MINGW_YK_VOICE_ASR_PronEval_BeginSession(h) == 0);
                // "#" separates the candidates. The first holds only the second character, the
                // second holds both, as the lattice does, so the choice expected below is index 1,
                // counted from zero. Sentence mode reports -1.
                const std::string ref = multi ? "\xB9\xFA#\xD6\xD0\xB9\xFA" : "\xD6\xD0\xB9\xFA";
                expect(MINGW_YK_VOICE_ASR_PronEval_SetReferenceText(h, ref.data(), ref.size(), &json,
                                                                    &len) == 0);
                // The fill byte runs from 1 to 8 by thread. The fake channels ignore the audio, so
                // the result does not depend on it.
                const std::string pcm(32000, static_cast<char>(t + 1));
                expect(MINGW_YK_VOICE_ASR_PronEval_Process(h, pcm.data(), pcm.size()) == 0);
                expect(MINGW_YK_VOICE_ASR_PronEval_EndSession(h) == 0);
                expect(MINGW_YK_VOICE_ASR_PronEval_GetResult(h, &json, &len) == 0 && json != nullptr);
                const std::string result = json == nullptr ? "" : std::string(json, len);
                expect(result.find("\"pron_completion\":1.0") != std::string::npos);
                expect(result.find(multi ? "\"reftext_id\":1" : "\"reftext_id\":-1") != std::string::npos);
                expect(MINGW_YK_VOICE_ASR_PronEval_ReleaseHandle(&h) == 0 && h == nullptr);
            }
        });
    }
    // The threads use this function's locals by reference, and the counts below are final only
    // after the last one has ended.
    for (auto& th : threads) th.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(channels.handles.count(), 0u);
    EXPECT_EQ(engine.vad.handles.count(), 0u);
    EXPECT_EQ(engine.dyn_net.handles.count(), 0u);
    // Chinese opens the base and pinyin channels per handle.
    EXPECT_EQ(channels.handles.opened, static_cast<std::size_t>(2 * kThreads * kRounds));

    // Has to come before the end of the scope, where the fakes behind the engine are uninstalled
    // and destroyed.
    EXPECT_EQ(MINGW_YK_VOICE_ASR_PronEval_UnInit(), 0);
}

}  // namespace

/*
 * Drives the engine's C-style entry points from outside: starts and restarts over toy resource
 * directories, channel and extractor creation, calls passed on to a channel built from fakes, and
 * the release of a handle. The engine and its factories belong to the whole process, so what one
 * test registers is still there for the next; the directories therefore carry suffixes that keep
 * the section names of different tests apart. The tests on fakes build their channel directly and
 * need no engine start. Numeric statuses are compared exactly, and so are several log lines with
 * their source positions, so a reworded message fails here.
 */
#include "recognizer/frame/dx_sr.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "frontend/extractor.h"
#include "frontend/extractor_factory.h"
#include "recognizer/acoustic/i_models_factory.h"
#include "recognizer/frame/i_lattice.h"
#include "recognizer/frame/lite_channel.h"
#include "tests/support/channel_fakes.h"
#include "tests/support/toy_engine.h"

namespace {

// A toy resource directory whose sections carry `suffix`.
struct ToyDir {
  yk_test::TempDir dir;
  // Suffix "A" yields the sections feA, amA and decA. The checks are EXPECT because gtest's ASSERT
  // returns from the function and cannot be used in a constructor.
  explicit ToyDir(const std::string& suffix, const yk_test::ToyEdits& edits = yk_test::ToyEdits()) {
    EXPECT_EQ(yk_test::write_toy_resources(dir.path()), 0);
    yk_test::write_file(dir.path() / "sr.conf", yk_test::toy_sr_conf(suffix, edits));
  }
  // Returns a temporary, so path().c_str() is valid only within the call it is passed to.
  std::string path() const { return dir.path().string(); }
};

TEST(DxSr, EngineStartAndChannelKinds) {
  ToyDir toy("A");
  const auto cwd = std::filesystem::current_path();
  testing::internal::CaptureStderr();
  // The streamed message is evaluated only on failure. On success the capture is still open, and
  // the next line must close it before another can begin.
  ASSERT_EQ(TSInit(toy.path().c_str(), "sr.conf", 0), 0) << testing::internal::GetCapturedStderr();
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(std::filesystem::current_path(), cwd);
  std::string out = "x";
  EXPECT_EQ(TSGetMagData(out, "amA"), 0);
  // An unknown model name has its own status, 13, not the null-handle status 10.
  EXPECT_EQ(TSGetMagData(out, "none"), 13);
  EXPECT_EQ(TSUpdateMagData("", "amA"), 0);
  testing::internal::CaptureStderr();
  // Kinds are matched by exact case, and an unknown kind gives null without a log line, unlike the
  // unknown model name below.
  for (const char* kind : {"gram", "GRAM", "Other", ""})
    EXPECT_EQ(TSGetHandle("feA", "amA", "decA", kind, -1, false), nullptr) << kind;
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  testing::internal::CaptureStderr();
  EXPECT_EQ(TSGetHandle("feA", "none", "decA", "Gram", -1, false), nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "src/ChannelFactory:25:new models error\n");
  EXPECT_EQ(TSGetHandle(nullptr, "amA", "decA", "Gram", -1, false), nullptr);

  // A second start replaces the engine (the first is released); a failed one keeps it.
  testing::internal::CaptureStderr();
  EXPECT_EQ(TSInit(toy.path().c_str(), "sr.conf", 0), 0);
  testing::internal::GetCapturedStderr();
  // The fourth edit points the network at a file that does not exist; the model and feature files
  // are written as usual.
  ToyDir broken("B", {"", "", "", "bin_file = missing.wfst", ""});
  testing::internal::CaptureStderr();
  EXPECT_EQ(TSInit(broken.path().c_str(), "sr.conf", 0), 11);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("src/DX_SR:29:TSInit error:error, can not open" + broken.path() + "/missing.wfst\n"),
            std::string::npos)
      << err;
  // The model still answers by name after the failed start, and also after TSUnInit below.
  EXPECT_EQ(TSGetMagData(out, "amA"), 0);
  TSUnInit();
  EXPECT_EQ(TSGetMagData(out, "amA"), 0);
}

// Two directories whose sections carry the same names: after a start from the second,
// channels run on its files, not on those of the first start.
TEST(DxSr, ALaterStartRunsOnTheResourcesItNames) {
  // All three use suffix "R", so their section names collide and only the paths tell them apart.
  ToyDir first("R"), second("R"), broken("R", {"", "", "", "bin_file = missing.wfst", ""});
  // Held so that each directory's set stays one object while the test compares them.
  const auto first_set = DX_SR::IModelsFactory::shared_gmm_set(first.path() + "/toy.jmbi");
  const auto second_set = DX_SR::IModelsFactory::shared_gmm_set(second.path() + "/toy.jmbi");
  ASSERT_NE(first_set, nullptr);
  ASSERT_NE(second_set, nullptr);
  // If both paths gave one object, the pointer comparisons below could not show which directory is
  // in use.
  ASSERT_NE(first_set, second_set);
  auto* models = DX_SR::IModelsFactory::get_instance();
  // Looks the configuration up anew on each call, since a start may replace it.
  auto cms_of = [] {
    const auto* fe = DX_SR::ExtractorFactory::get_instance()->get_config("feR");
    return fe == nullptr ? std::string("<none>") : fe->cms_path;
  };
  testing::internal::CaptureStderr();
  ASSERT_EQ(TSInit(first.path().c_str(), "sr.conf", 0), 0) << testing::internal::GetCapturedStderr();
  ASSERT_EQ(TSInit(second.path().c_str(), "sr.conf", 0), 0) << testing::internal::GetCapturedStderr();
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(models->gmm_set("amR"), second_set.get());
  EXPECT_EQ(cms_of(), second.path() + "/plp.cms");

  // A start that fails leaves the engine as the last good one left it.
  testing::internal::CaptureStderr();
  EXPECT_EQ(TSInit(broken.path().c_str(), "sr.conf", 0), 11);
  testing::internal::GetCapturedStderr();
  // The broken directory has a model set and features of its own under the same names, so
  // unchanged values show that none of them replaced the good ones.
  EXPECT_EQ(models->gmm_set("amR"), second_set.get());
  EXPECT_EQ(cms_of(), second.path() + "/plp.cms");

  // An open channel runs on what it was built over, through a later start.
  void* channel = TSGetHandle("feR", "amR", "decR", "Gram", -1, false);
  ASSERT_NE(channel, nullptr);
  auto run = [&channel] {
    char audio[640] = {};
    testing::internal::CaptureStderr();
    // A braced list is evaluated left to right, so start, add, decode and end run in that order;
    // the log is collected only after all four.
    const std::vector<int32_t> statuses = {TSStart(channel, true), TSAddData(channel, audio, sizeof audio),
                                           TSDecode(channel, 100), TSEnd(channel)};
    return std::make_pair(statuses, testing::internal::GetCapturedStderr());
  };
  const auto before = run();
  // Only the start's status is fixed here. The other statuses and the log just have to be the same
  // in the second run.
  EXPECT_EQ(before.first[0], 0);
  testing::internal::CaptureStderr();
  EXPECT_EQ(TSInit(first.path().c_str(), "sr.conf", 0), 0) << testing::internal::GetCapturedStderr();
  testing::internal::GetCapturedStderr();
  // The start returned 0, yet with the channel open amR still names the second directory's set.
  // After the release below, the same start switches amR and feR to the first directory.
  EXPECT_EQ(models->gmm_set("amR"), second_set.get());
  EXPECT_EQ(run(), before);
  EXPECT_EQ(TSReleaseHandle(channel), 0);
  testing::internal::CaptureStderr();
  EXPECT_EQ(TSInit(first.path().c_str(), "sr.conf", 0), 0) << testing::internal::GetCapturedStderr();
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(models->gmm_set("amR"), first_set.get());
  EXPECT_EQ(cms_of(), first.path() + "/plp.cms");
}

TEST(DxSr, FeatureExtractionAlone) {
  ToyDir toy("F");
  testing::internal::CaptureStderr();
  ASSERT_EQ(TSInitFeatExtra(toy.path().c_str(), "sr.conf"), 0) << testing::internal::GetCapturedStderr();
  testing::internal::GetCapturedStderr();
  int in = 0, size = 0;
  // in and size are outputs, and the caller owns the returned extractor.
  std::unique_ptr<DX_SR::IExtractor> plp(static_cast<DX_SR::IExtractor*>(TSGetFeatHandle("feF", in, size)));
  ASSERT_NE(plp, nullptr);
  EXPECT_EQ(in, 1);
  // 4 * 39 is 156, the size the FeatFile extractor reports below.
  EXPECT_EQ(size, 4 * 39);
  std::unique_ptr<DX_SR::IExtractor> feat(static_cast<DX_SR::IExtractor*>(TSGetFeatHandle("FeatFile", in, size)));
  ASSERT_NE(feat, nullptr);
  EXPECT_EQ(size, 156);
  std::string output;
  // The explicit length 3 is needed because the data begins with a zero byte, which would
  // otherwise end the string at once. This extractor hands its input back unchanged.
  EXPECT_EQ(TSGetFeature(feat.get(), std::string("\0\1\2", 3), output), 0);
  EXPECT_EQ(output, std::string("\0\1\2", 3));
  EXPECT_EQ(TSStartFeatExtra(feat.get()), 0);
  EXPECT_EQ(TSStartFeatExtra(nullptr), 10);
  EXPECT_EQ(TSGetFeature(nullptr, "", output), 10);
  in = size = -1;
  testing::internal::CaptureStderr();
  EXPECT_EQ(TSGetFeatHandle("none", in, size), nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "src/FeatFactory:17:new extractor error\n");
  // The -1 set beforehand survives, so a failed lookup leaves both outputs untouched.
  EXPECT_EQ(in, -1);
  EXPECT_EQ(size, -1);
}

// A real LiteChannel over a fake decodable and decoder. Members are destroyed in reverse order, so
// the journal, which both fakes refer to, must stay declared before the channel.
struct FakeHandle {
  yk_test::Journal journal;
  yk_test::FakeDecoder* decoder;
  std::unique_ptr<DX_SR::LiteChannel> channel;
  FakeHandle() {
    auto d = std::make_unique<yk_test::FakeDecoder>(journal);
    // Taken before the move: the channel owns the decoder afterwards, and this pointer is valid
    // only as long as the channel lives.
    decoder = d.get();
    channel = std::make_unique<DX_SR::LiteChannel>(std::make_unique<yk_test::FakeDecodable>(journal), std::move(d));
  }
  void* handle() { return channel.get(); }
};

TEST(DxSr, ChannelCallsAreForwarded) {
  FakeHandle h;
  EXPECT_EQ(TSStart(h.handle(), true), 0);
  char audio[4] = {};
  EXPECT_EQ(TSAddData(h.handle(), audio, 4), 0);
  EXPECT_EQ(TSDecode(h.handle(), 2), 0);
  const float weight = 0.25f;
  // The buffer starts with zero bytes, so only the passed length can carry all four to the
  // decoder, as the next check confirms.
  EXPECT_EQ(TSAddMixedNetByBuffer(h.handle(), "\0\0\0x", 4, weight, "p"), 0);
  EXPECT_EQ(h.decoder->last_value, std::string("\0\0\0x", 4));
  EXPECT_EQ(TSAddMixedNetByBuffer(h.handle(), std::string("ab"), weight, "p"), 0);
  // A null buffer and a negative length are both refused with 10.
  EXPECT_EQ(TSAddMixedNetByBuffer(h.handle(), nullptr, 3, weight, "p"), 10);
  EXPECT_EQ(TSAddMixedNetByBuffer(h.handle(), "ab", -1, weight, "p"), 10);
  EXPECT_EQ(TSSetParam(h.handle(), 20, "false", 5), 0);
  // Parameter 20 reaches the decoder as command 18: the two numberings differ.
  EXPECT_EQ(h.journal.back(), "cmd 18 false");
  EXPECT_EQ(TSAddChildNet(h.handle(), "net", "", "words"), 0);
  EXPECT_EQ(TSSetMainBeam(h.handle(), 90), 0);
  EXPECT_EQ(TSBuildName(h.handle(), {"a"}, "p"), 0);
  EXPECT_EQ(TSAddChildNetFile(h.handle(), "f", "p", "a"), 0);
  EXPECT_EQ(TSRemoveChildNet(h.handle(), "n"), 0);
  EXPECT_EQ(TSAddMixedNetByPath(h.handle(), "m", weight), 0);
  EXPECT_EQ(TSSetAlphabet(h.handle(), nullptr), 0);
  int32_t id = 0;
  int length = 4;
  testing::internal::CaptureStderr();
  // The value arrives as a binary integer in the caller's four bytes, not as text.
  EXPECT_EQ(TSGetParam(h.handle(), 21, reinterpret_cast<char*>(&id), length), 0);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(id, 7);
  DX_SR::ILattice* none = nullptr;
  testing::internal::CaptureStderr();
  EXPECT_EQ(TSGetLattice(h.handle(), none), 6);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "src/LiteChannel:392:null lattice\n");
  // A read while running leaves the channel running: end is legal, then a second one is not.
  EXPECT_EQ(TSEnd(h.handle()), 0);
  EXPECT_EQ(TSEnd(h.handle()), 5);
  std::vector<SR_RESULT> results;
  EXPECT_EQ(TSGetResult(h.handle(), results, 1), 9);
}

TEST(DxSr, NullHandlesAndDecoderExceptions) {
  std::vector<SR_RESULT> results;
  DX_SR::ILattice* lattice = nullptr;
  int length = 0;
  const float w = 0.0f;
  // The status for a null handle depends on the call: 10 for most, 9 for adding data and ending, 6
  // for the result and the lattice.
  EXPECT_EQ(TSGetParam(nullptr, 21, nullptr, length), 10);
  EXPECT_EQ(TSSetParam(nullptr, 2, nullptr, length), 10);
  EXPECT_EQ(TSStart(nullptr, true), 10);
  EXPECT_EQ(TSAddData(nullptr, nullptr, 0), 9);
  EXPECT_EQ(TSDecode(nullptr, 1), 10);
  EXPECT_EQ(TSEnd(nullptr), 9);
  EXPECT_EQ(TSGetResult(nullptr, results, 1), 6);
  EXPECT_EQ(TSGetLattice(nullptr, lattice), 6);
  EXPECT_EQ(TSAddMixedNetByPath(nullptr, "", w), 10);

  FakeHandle h;
  h.decoder->throw_on_command = true;
  testing::internal::CaptureStderr();
  // The decoder's exception is caught and returned as 10, the same status as a null handle; only
  // the log line tells them apart.
  EXPECT_EQ(TSSetParam(h.handle(), 2, nullptr, length), 10);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("channel error:decoder broke"), std::string::npos);
  h.decoder->throw_on_command = false;
  // The same call succeeds once the decoder stops throwing, so the exception did not leave the
  // channel unusable.
  EXPECT_EQ(TSSetParam(h.handle(), 2, nullptr, length), 0);
}

}  // namespace

namespace {

// A decoder that notes its own destruction, so a release can be seen to reach it.
class CountedDecoder : public yk_test::FakeDecoder {
 public:
  // Keeps a reference to the counter, which must outlive the decoder.
  CountedDecoder(yk_test::Journal& journal, int& destroyed) : FakeDecoder(journal), destroyed_(destroyed) {}
  ~CountedDecoder() override { ++destroyed_; }

 private:
  int& destroyed_;
};

TEST(DxSr, ReleaseHandleClosesTheChannel) {
  yk_test::Journal journal;
  int destroyed = 0;
  // Allocated with new because TSReleaseHandle takes over the deletion.
  void* handle = new DX_SR::LiteChannel(std::make_unique<yk_test::FakeDecodable>(journal),
                                        std::make_unique<CountedDecoder>(journal, destroyed));
  EXPECT_EQ(TSStart(handle, true), 0);
  // The channel is released while still started, without a TSEnd. The call also nulls the caller's
  // variable, which is how the second release is recognised.
  EXPECT_EQ(TSReleaseHandle(handle), 0);
  EXPECT_EQ(handle, nullptr);
  EXPECT_EQ(destroyed, 1);
  // A released (nulled) handle is refused, not closed twice.
  EXPECT_EQ(TSReleaseHandle(handle), 10);
  EXPECT_EQ(destroyed, 1);
}

}  // namespace

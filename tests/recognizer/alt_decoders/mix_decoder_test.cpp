// The parallel mix decoder: its choice between sub-decoders' lattices, the per-worker
// frame cursors, and real grammar decoders run in parallel.
#include "recognizer/alt_decoders/mix_decoder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cfloat>
#include <climits>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "recognizer/alt_decoders/thread_decodable.h"
#include "recognizer/alt_decoders/wfst_decoder_lite.h"
#include "recognizer/decoding/gram_decoder.h"
#include "recognizer/frame/i_lattice.h"
#include "tests/support/decoder_kit.h"

namespace {

using DX_SR::ILattice;
using DX_SR::MixDecoder::MixDecoder;
using DX_SR::MixDecoder::ResultInfo;
using yk_test::ScriptedDecodable;
// The mix decoder's grammar decoders each search their own network set.
constexpr auto kOwnSet = DX_SR::WfstCollect::SetScope::kOwnSetOnly;

struct ArcSpec {
  std::vector<float> confs;  // phone confidences
  float ac;
  float lm;
};

// A chain start -> w0 -> w1 -> ...: one word state more than arcs; arc i leaves w_i.
void build_chain(ILattice& l, const std::vector<ArcSpec>& arcs) {
  l.clear_forms();
  auto* start = new ILattice::State;
  l.start = start;
  auto link = [](ILattice::State* from, ILattice::State* to) {
    auto* a = new ILattice::Arc;
    a->from = from;
    a->to = to;
    from->out_arcs = a;
    to->in_arcs = a;
    return a;
  };
  ILattice::State* s = new ILattice::State;
  std::snprintf(s->word, sizeof s->word, "w0");
  link(start, s);
  for (std::size_t i = 0; i < arcs.size(); ++i) {
    auto* next = new ILattice::State;
    std::snprintf(next->word, sizeof next->word, "w%zu", i + 1);
    ILattice::Arc* a = link(s, next);
    a->ac_score = arcs[i].ac;
    a->lm_score = arcs[i].lm;
    a->score = a->ac_score + a->lm_score;
    for (auto it = arcs[i].confs.rbegin(); it != arcs[i].confs.rend(); ++it) {
      auto* p = new ILattice::PhoneTrace;
      p->conf = *it;
      p->next = a->phones;
      a->phones = p;
    }
    s = next;
  }
}

// A sub-decoder with a fixed lattice that reads every frame it is offered.
class FakeDecoder : public DX_SR::IDecoder {
 public:
  FakeDecoder(std::vector<ArcSpec> arcs, bool empty = false, int lattice_rc = 0)
      : arcs_(std::move(arcs)), empty_(empty), lattice_rc_(lattice_rc) {}
  int decode(DX_SR::IDecoderable* d, int) override {
    while (d->next_frame() == 0) {
      frames.push_back(d->curr_frame());
      float post = 0.0f;
      scores.push_back(d->log_likelihood(2, 1, post));
    }
    return 0;
  }
  int get_nbest(std::vector<SR_RESULT>&) override { return 0; }
  int get_lattice(ILattice* l) override {
    if (lattice_rc_ == 0 && !empty_) build_chain(*l, arcs_);
    return lattice_rc_;
  }
  int reset() override { return 0; }
  int query_param(const DecoderCmd&, std::string&) override { return -1; }
  int update_child_network(const std::vector<std::string>&, const std::string&) override { return -1; }

  std::vector<int> frames;
  std::vector<float> scores;

 private:
  std::vector<ArcSpec> arcs_;
  bool empty_;
  int lattice_rc_;
};

std::string first_word_after_start(const ILattice& l) {
  return l.start != nullptr && l.start->out_arcs != nullptr ? l.start->out_arcs->to->word : "";
}

TEST(MixDecoderSummary, MeansTotalsAndEmptyLattice) {
  ILattice l;
  // Two words, one scored arc: confidences -9.5 and -10.7 sum as ints to -19, mean -9
  // per arc, -4.5 per word.
  build_chain(l, {{{-9.5f, -10.7f}, -30.0f, -4.0f}});
  ResultInfo info;
  DX_SR::MixDecoder::summary_lattice(&l, info);
  EXPECT_FLOAT_EQ(info.confidence, -4.5f);
  EXPECT_FLOAT_EQ(info.ac_score, -30.0f);
  EXPECT_FLOAT_EQ(info.lm_score, -4.0f);
  EXPECT_FLOAT_EQ(info.total, -34.0f);
  // An arc without phones counts INT_MIN.
  build_chain(l, {{{}, -1.0f, 0.0f}});
  ResultInfo none;
  DX_SR::MixDecoder::summary_lattice(&l, none);
  EXPECT_FLOAT_EQ(none.confidence, static_cast<float>(INT_MIN) / 2.0f);
  ILattice empty;
  ResultInfo initial;
  DX_SR::MixDecoder::summary_lattice(&empty, initial);
  EXPECT_EQ(initial.confidence, -FLT_MAX);
  EXPECT_EQ(initial.total, -FLT_MAX);
}

TEST(MixDecoderChoice, Table) {
  // Mean confidence per word (one scored arc over two words unless noted) and total.
  const ArcSpec conf_minus10{{-20.0f}, -450.0f, -50.0f};   // mean -10, total -500
  const ArcSpec conf_minus20{{-40.0f}, -350.0f, -50.0f};   // mean -20, total -400
  const ArcSpec conf_minus6{{-12.0f}, -850.0f, -50.0f};    // mean -6, total -900: sigmod 75
  const ArcSpec conf_minus5{{-10.0f}, -850.0f, -50.0f};    // mean -5, total -900: sigmod 85
  struct Case {
    const char* what;
    std::vector<std::vector<ArcSpec>> lattices;  // empty vector: empty lattice
    int expected;                                // -1: no result
  } cases[] = {
      {"low confidence: best total", {{conf_minus10}, {conf_minus20}}, 1},
      // mean 0 over three words (10 and -10): sigmod 95, best confidence wins
      {"high confidence: best confidence", {{{{10.0f}, -250.0f, 0.0f}, {{-10.0f}, -250.0f, 0.0f}}, {conf_minus20}}, 0},
      {"sigmod 75 stays with total", {{conf_minus6}, {conf_minus20}}, 1},
      {"sigmod 85 takes confidence", {{conf_minus5}, {conf_minus20}}, 0},
      {"empty lattice never wins on confidence", {{}, {conf_minus20}}, 1},
      {"nothing at all", {{}, {}}, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<DX_SR::IDecoder*> subs;
    for (const auto& arcs : c.lattices) subs.push_back(new FakeDecoder(arcs, arcs.empty()));
    MixDecoder mix(subs.data(), static_cast<int>(subs.size()));
    ILattice out;
    const int rc = mix.get_lattice(&out);
    if (c.expected < 0) {
      EXPECT_EQ(rc, -1);
      EXPECT_EQ(out.start, nullptr);
      continue;
    }
    ASSERT_EQ(rc, 0);
    // The whole chosen chain is handed over: count its arcs and compare the total.
    float total = 0.0f;
    int arcs = 0;
    for (const ILattice::State* s = out.start->out_arcs->to; s->out_arcs != nullptr; s = s->out_arcs->to) {
      total += s->out_arcs->ac_score + s->out_arcs->lm_score;
      ++arcs;
    }
    const auto& chosen = c.lattices[static_cast<std::size_t>(c.expected)];
    float expected_total = 0.0f;
    for (const ArcSpec& a : chosen) expected_total += a.ac + a.lm;
    EXPECT_EQ(arcs, static_cast<int>(chosen.size()));
    EXPECT_FLOAT_EQ(total, expected_total);
  }
}

TEST(MixDecoderChoice, FailedSubDecoderCountsAsNoResult) {
  std::vector<DX_SR::IDecoder*> subs{new FakeDecoder({{{-40.0f}, -1.0f, 0.0f}}, false, -1),
                                     new FakeDecoder({{{-20.0f}, -2.0f, 0.0f}})};
  MixDecoder mix(subs.data(), 2);
  ILattice out;
  ASSERT_EQ(mix.get_lattice(&out), 0);
  EXPECT_FLOAT_EQ(out.start->out_arcs->to->out_arcs->ac_score, -2.0f);
  testing::internal::CaptureStderr();
  EXPECT_EQ(mix.get_lattice(nullptr), -1);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("lattice pointer should not be NULL!"), std::string::npos);
}

std::unique_ptr<ScriptedDecodable> scripted(int frames) {
  auto d = ScriptedDecodable::toy();
  std::ostringstream s;
  for (int f = 0; f < frames; ++f) s << f << " 2 1 " << -0.5f * static_cast<float>(f + 1) << "\n";
  EXPECT_EQ(d->set_scores(s.str()), 0);
  d->reset();
  return d;
}

TEST(MixDecoderFrames, WorkersSeeFrameFiveOnwardSharedCursorEndsOnTheLast) {
  auto shared = scripted(10);
  auto* a = new FakeDecoder({});
  auto* b = new FakeDecoder({});
  std::vector<DX_SR::IDecoder*> subs{a, b};
  MixDecoder mix(subs.data(), 2);
  ASSERT_EQ(mix.reset(), 0);
  ASSERT_EQ(mix.decode(shared.get(), 3), 0);  // the count is not used: every frame is decoded
  EXPECT_EQ(shared->curr_frame(), 9);
  const std::vector<int> frames{5, 6, 7, 8, 9};
  EXPECT_EQ(a->frames, frames);
  EXPECT_EQ(b->frames, frames);
  // Scores come from the frames the calling thread scored: -0.5 x (frame + 1).
  EXPECT_EQ(a->scores, (std::vector<float>{-3.0f, -3.5f, -4.0f, -4.5f, -5.0f}));
  EXPECT_EQ(b->scores, a->scores);
  // Every output of every frame was requested once from the shared decodable.
  ASSERT_EQ(shared->requests().size(), 10u);
  for (const auto& marks : shared->requests()) EXPECT_EQ(marks, std::vector<int>(10, 1));
  EXPECT_EQ(shared->unrequested_reads(), 0);
  // Nothing new: the workers see no frame.
  ASSERT_EQ(mix.decode(shared.get(), 3), 0);
  EXPECT_EQ(a->frames.size(), 5u);
  EXPECT_EQ(mix.results(), (std::vector<int>{0, 0}));
}

// Offers every third frame (2, 5, 8, ...), as a decodable over a model with a frame jump.
class JumpingDecodable : public ScriptedDecodable {
 public:
  int32_t next_frame() override {
    int32_t rc = 0;
    do {
      rc = ScriptedDecodable::next_frame();
    } while (rc == 0 && curr_frame() % 3 != 2);
    return rc;
  }
};

TEST(MixDecoderFrames, WorkersSeeOnlyTheFramesTheDecodableOffers) {
  auto shared = std::make_unique<JumpingDecodable>();
  const auto toy = ScriptedDecodable::toy();
  for (int h = 0; h < toy->num_hmms(); ++h) shared->add_hmm(toy->hmm(h));
  shared->set_output_count(10);
  std::ostringstream s;
  for (int f = 0; f < 14; ++f) s << f << " 2 1 " << -0.5f * static_cast<float>(f + 1) << "\n";
  ASSERT_EQ(shared->set_scores(s.str()), 0);
  shared->reset();
  auto* a = new FakeDecoder({});
  std::vector<DX_SR::IDecoder*> subs{a};
  MixDecoder mix(subs.data(), 1);
  ASSERT_EQ(mix.reset(), 0);
  ASSERT_EQ(mix.decode(shared.get(), 1), 0);
  EXPECT_EQ(a->frames, (std::vector<int>{5, 8, 11}));
  EXPECT_EQ(a->scores, (std::vector<float>{-3.0f, -4.5f, -6.0f}));
}

TEST(ThreadDecodable, CursorMoves) {
  auto shared = scripted(8);
  DX_SR::SharedFrames frames;
  frames.bind_topology(*shared);
  while (shared->next_frame() == 0) frames.store_current_frame(*shared);
  DX_SR::ThreadDecodable td;
  td.set_sync_decodable(shared.get(), &frames);
  EXPECT_EQ(td.curr_frame(), 7);
  EXPECT_EQ(td.next_frame(), -1);
  td.reset();
  EXPECT_EQ(td.curr_frame(), -1);
  ASSERT_EQ(td.next_frame(), 0);
  EXPECT_EQ(td.curr_frame(), 5);
  float post = 0.0f;
  EXPECT_FLOAT_EQ(td.log_likelihood(2, 1, post), -3.0f);
  EXPECT_EQ(td.log_likelihood(0, 0, post), -FLT_MAX);  // entry state: no output
  EXPECT_EQ(td.reverse_next_frame(), 0);
  EXPECT_TRUE(td.reversed());
  EXPECT_EQ(td.curr_frame(), 4);
  EXPECT_EQ(td.reset_frame(8), -1);
  EXPECT_EQ(td.reset_frame(-2), -1);
  EXPECT_EQ(td.reset_frame(6), 0);
  EXPECT_EQ(td.curr_frame(), 6);
  EXPECT_EQ(td.state_count(4), 5);
  EXPECT_FLOAT_EQ(td.tee_weight(1), shared->tee_weight(1));
  EXPECT_EQ(td.num_hmms(), 5);
  td.reset_frame(-1);
  EXPECT_EQ(td.reverse_next_frame(), -1);
}

// Four grammar decoders over different networks of the same toy alphabet.
struct GramSets {
  GramSets() {
    const char* nets[] = {"0 1 15 0\n1 2 3 0\n2 3 4 0\n3 4 12 0\n4\n", "0 1 15 0\n1 2 4 0\n2 3 3 0\n3 4 13 0\n4\n",
                          "0 1 15 0\n1 2 5 0\n2 3 3 0\n3 4 14 0\n4\n", "0 1 15 0\n1 2 3 0\n2 3 3 0\n3 4 12 0\n4\n"};
    for (const char* n : nets) sets.push_back(std::make_unique<yk_test::ToySettings>(n));
    for (std::size_t i = 0; i < sets.size(); ++i) {
      EXPECT_TRUE(sets[i]->ok);
      config.wfst_pairs[i] = &sets[i]->pair;
    }
    config.wfst_pair_num = static_cast<int>(sets.size());
  }
  std::vector<std::unique_ptr<yk_test::ToySettings>> sets;
  DX_SR::DecoderConfigFactory::Decoder_config config;
};

std::string scores_text(int frames, int seed) {
  std::ostringstream s;
  const int emitting[] = {3, 1, 1, 1, 3};  // sil sp a b c
  for (int f = 0; f < frames; ++f)
    for (int h = 0; h < 5; ++h)
      for (int st = 1; st <= emitting[h]; ++st) s << f << ' ' << h << ' ' << st << ' ' << -((f * 7 + h * 3 + st + seed) % 17) / 4.0 << '\n';
  return s.str();
}

std::string words_of(const ILattice& l) {
  std::string out;
  for (const ILattice::State* s = l.start; s != nullptr && s->out_arcs != nullptr && s->out_arcs->to != nullptr;) {
    s = s->out_arcs->to;
    if (!s->is_special && s->word[0] != '\0') out += (out.empty() ? "" : " ") + std::string(s->word);
  }
  return out;
}

// One mix decode over four grammar decoders; returns the chosen words.
std::string mix_run(GramSets& g, int seed) {
  auto model = ScriptedDecodable::toy();
  model->set_first_frame(0);
  EXPECT_EQ(model->set_scores(scores_text(16, seed)), 0);
  std::vector<DX_SR::IDecoder*> subs;
  for (int i = 0; i < 4; ++i) subs.push_back(new DX_SR::GramDecoder::GramDecoder(&g.config, model.get(), i, false, kOwnSet));
  MixDecoder mix(subs.data(), 4);
  model->reset();
  EXPECT_EQ(mix.reset(), 0);
  EXPECT_EQ(mix.decode(model.get(), 100), 0);
  ILattice out;
  if (mix.get_lattice(&out) != 0) return "<none>";
  return words_of(out);
}

// The choice the mix rule makes from the four decoders run alone, one after another.
std::string alone_choice(GramSets& g, int seed) {
  std::vector<std::unique_ptr<ILattice>> lats;
  std::vector<ResultInfo> infos;
  for (int i = 0; i < 4; ++i) {
    auto model = ScriptedDecodable::toy();
    model->set_first_frame(5);
    EXPECT_EQ(model->set_scores(scores_text(16, seed)), 0);
    DX_SR::GramDecoder::GramDecoder d(&g.config, model.get(), i, false, kOwnSet);
    model->reset();
    EXPECT_EQ(d.reset(), 0);
    EXPECT_EQ(d.decode(model.get(), 100), 0);
    lats.push_back(std::make_unique<ILattice>());
    ResultInfo info;
    if (d.get_lattice(lats.back().get()) == 0) DX_SR::MixDecoder::summary_lattice(lats.back().get(), info);
    infos.push_back(info);
  }
  const int chosen = DX_SR::MixDecoder::choose(infos);
  return chosen < 0 || lats[static_cast<std::size_t>(chosen)]->start == nullptr ? "<none>"
                                                                                 : words_of(*lats[static_cast<std::size_t>(chosen)]);
}

TEST(MixDecoderGram, SameChoiceAsTheDecodersAloneEveryRun) {
  GramSets g;
  for (int seed = 0; seed < 4; ++seed) {
    SCOPED_TRACE(seed);
    const std::string expected = alone_choice(g, seed);
    EXPECT_NE(expected, "<none>");
    for (int run = 0; run < 5; ++run) EXPECT_EQ(mix_run(g, seed), expected);
  }
}

// Several mix decoders decoding at once on their own threads, each with four workers.
TEST(MixDecoderThreads, ParallelMixDecoders) {
  GramSets g;
  const std::string expected = alone_choice(g, 1);
  std::atomic<int> mismatches{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 3; ++t)
    threads.emplace_back([&g, &expected, &mismatches] {
      for (int run = 0; run < 3; ++run)
        if (mix_run(g, 1) != expected) ++mismatches;
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(mismatches.load(), 0);
}

TEST(MixDecoderThreads, CreateAndDestroyLoops) {
  for (int i = 0; i < 50; ++i) {
    std::vector<DX_SR::IDecoder*> subs{new FakeDecoder({}), new FakeDecoder({}), new FakeDecoder({}),
                                       new FakeDecoder({})};
    MixDecoder mix(subs.data(), 4);
    if (i % 2 == 0) {
      auto shared = scripted(7);
      ASSERT_EQ(mix.decode(shared.get(), 1), 0);
    }
  }
  // A null sub-decoder never has a result but does not stop the others.
  std::vector<DX_SR::IDecoder*> subs{nullptr, new FakeDecoder({{{-20.0f}, -1.0f, 0.0f}})};
  MixDecoder mix(subs.data(), 2);
  auto shared = scripted(7);
  ASSERT_EQ(mix.decode(shared.get(), 1), 0);
  ILattice out;
  EXPECT_EQ(mix.get_lattice(&out), 0);
  EXPECT_EQ(first_word_after_start(out), "w0");
}

// A single-network decoder reading a worker's copies of the frames ends exactly where
// it ends reading the channel's decodable itself from the first delivered frame on.
// No "sp": the scripted model scores its state apart from the sil state that shares
// its output, which a real model cannot do.
TEST(ThreadDecodable, SameSearchAsTheSharedDecodable) {
  std::mt19937 rng(2203);
  int compared = 0;
  for (int trial = 0; trial < 60; ++trial) {
    const std::string text = yk_test::random_network(rng, {1, 3, 4, 5}, 1000, 1);
    SCOPED_TRACE(text);
    const std::string scores = yk_test::random_scores(rng, *ScriptedDecodable::toy(), yk_test::pick(rng, 7, 20));
    yk_test::ToySettings set(text);
    ASSERT_TRUE(set.ok);
    auto make = [&set](ScriptedDecodable* d) {
      return new Juicer::WFSTDecoderLite(set.pair.wfst_network.get(), set.pair.alphabet.get(), d, 0.0f, 0.0f, 0.0f, 0.0f,
                                         0, 60, 60, false, false);
    };
    auto alone_model = ScriptedDecodable::toy();
    alone_model->set_first_frame(DX_SR::ThreadDecodable::kFirstFrame);
    ASSERT_EQ(alone_model->set_scores(scores), 0);
    std::unique_ptr<Juicer::WFSTDecoderLite> alone(make(alone_model.get()));
    alone_model->reset();
    ASSERT_EQ(alone->reset(), 0);
    ASSERT_EQ(alone->decode(alone_model.get(), 1000), 0);

    auto shared = ScriptedDecodable::toy();
    shared->set_first_frame(0);
    ASSERT_EQ(shared->set_scores(scores), 0);
    std::vector<DX_SR::IDecoder*> subs{make(shared.get())};
    MixDecoder mix(subs.data(), 1);
    shared->reset();
    ASSERT_EQ(mix.reset(), 0);
    ASSERT_EQ(mix.decode(shared.get(), 1000), 0);
    const auto& worker = static_cast<const Juicer::WFSTDecoderLite&>(*mix.sub_decoder(0));

    EXPECT_EQ(worker.best_final().score, alone->best_final().score);
    EXPECT_EQ(worker.best_final().acousticScore, alone->best_final().acousticScore);
    if (alone->best_final().score <= -FLT_MAX) continue;
    ILattice a, w;
    ASSERT_EQ(alone->get_lattice(&a), 0);
    // A final path without a word gives an empty lattice, which the mix does not hand out.
    ASSERT_EQ(mix.get_lattice(&w), a.start != nullptr ? 0 : -1);
    EXPECT_EQ(words_of(w), words_of(a));
    ++compared;
  }
  EXPECT_GT(compared, 15);
}

}  // namespace

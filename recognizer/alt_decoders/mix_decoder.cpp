/*
 * Runs several decoders over one set of copied frame scores and hands out the lattice of the one
 * that wins on confidence or total score. decode binds the topology, copies the new frames, then
 * posts a job to each worker and waits for them. A worker loops in _thread_runner and shares
 * posted, finished, running and result with the caller under its resource's mutex. get_lattice
 * sums up each sub-decoder's lattice, lets choose pick one and moves it out. decode, reset and
 * get_lattice exclude each other through mutex_.
 */
#include "recognizer/alt_decoders/mix_decoder.h"

#include <climits>
#include <exception>
#include <unordered_set>
#include <utility>

#include "recognizer/frame/sr_report.h"
#include "recognizer/frame/sr_util.h"

namespace DX_SR {
namespace MixDecoder {

namespace {

constexpr const char* kSource = "src/MixDecoder";

// Integer mean of the arc's phone confidences, as the engine's confidence scale keeps it.
int mean_confidence(const ILattice::Arc* arc) {
  int sum = 0;
  int n = 0;
  for (const ILattice::PhoneTrace* p = arc->phones; p != nullptr; p = p->next) {
    // The running sum is cut to a whole number at every step: 80.6 and 75.7 give 80, then 155, and
    // a mean of 77.
    sum = static_cast<int>(static_cast<float>(sum) + p->conf);
    ++n;
  }
  if (n == 0 || sum == 0) return INT_MIN;
  return sum / n;
}

// Hands every form of `from` to `to`; `from` is left empty.
void move_forms(ILattice& from, ILattice& to) {
  // Emptied first, because the swaps would otherwise pass the old content of `to` over to `from`.
  to.clear_forms();
  std::swap(to.start, from.start);
  std::swap(to.states, from.states);
  std::swap(to.arcs, from.arcs);
  std::swap(to.num_states, from.num_states);
  std::swap(to.num_arcs, from.num_arcs);
  to.version = from.version;
  to.last_frame = from.last_frame;
  to.default_lm = from.default_lm;
  to.alphabet = from.alphabet;
}

}  // namespace

void summary_lattice(const ILattice* lattice, ResultInfo& info) {
  if (lattice == nullptr || lattice->start == nullptr) return;
  // Zeroed only once a start state is known. A decoder without a result keeps -FLT_MAX and so
  // loses to one that has scores.
  info.total = info.confidence = info.lm_score = info.ac_score = 0.0f;
  int words = 0;
  std::unordered_set<const ILattice::State*> seen{lattice->start};
  for (const ILattice::State* s = lattice->start; s->out_arcs != nullptr && s->out_arcs->to != nullptr;) {
    s = s->out_arcs->to;
    // Ends the walk when the first arcs lead back to a state already met.
    if (!seen.insert(s).second) break;
    ++words;
    const ILattice::Arc* leaving = s->out_arcs;
    if (leaving == nullptr) break;
    info.confidence += static_cast<float>(mean_confidence(leaving));
    info.lm_score += leaving->lm_score;
    info.ac_score += leaving->ac_score;
    info.total += leaving->lm_score + leaving->ac_score;
  }
  // The divisor is the number of states reached, including a last one without a leaving arc. Three
  // states with leaving arcs of 80 and 90 give 170 / 3, about 56.7.
  info.confidence = words > 0 ? info.confidence / static_cast<float>(words) : -FLT_MAX;
}

int choose(const std::vector<ResultInfo>& infos) {
  if (infos.empty()) return -1;
  std::size_t best_conf = 0, best_total = 0;
  for (std::size_t i = 1; i < infos.size(); ++i) {
    // Strict comparisons, so on a tie the decoder listed first wins.
    if (infos[i].confidence > infos[best_conf].confidence) best_conf = i;
    if (infos[i].total > infos[best_total].total) best_total = i;
  }
  const float mean = infos[best_conf].confidence;
  const int s = mean != -FLT_MAX ? sigmod(mean, 7.0f) : 0;
  return static_cast<int>(s <= 75 ? best_total : best_conf);
}

// ---- worker ----

void ThreadResource::start() {
  {
    std::lock_guard<std::mutex> lock(mutex);
    // Cleared together with the posting of the job; otherwise wait could see the flag of the
    // previous job and return before this one has run.
    finished = false;
    posted = true;
  }
  data.notify_one();
}

void ThreadResource::wait() {
  std::unique_lock<std::mutex> lock(mutex);
  finished_cv.wait(lock, [this] { return finished; });
}

bool ThreadResource::wait_data() {
  std::unique_lock<std::mutex> lock(mutex);
  // The condition is checked before sleeping, so a job posted before the worker gets here is not
  // lost.
  data.wait(lock, [this] { return posted || !running; });
  // stop takes precedence over a job that is still posted.
  if (!running) return false;
  posted = false;
  return true;
}

void ThreadResource::process_finished(int rc) {
  {
    std::lock_guard<std::mutex> lock(mutex);
    result = rc;
    finished = true;
  }
  finished_cv.notify_all();
}

bool ThreadResource::keep_running() {
  std::lock_guard<std::mutex> lock(mutex);
  return running;
}

void ThreadResource::stop() {
  {
    std::lock_guard<std::mutex> lock(mutex);
    // A decode in progress is not interrupted; the worker sees the flag at its next wait_data.
    running = false;
  }
  data.notify_all();
}

void _thread_runner(ThreadResource* r) {
  while (r->wait_data()) {
    int rc = 0;
    // decoder and decodable are set by the calling thread before start(), under the lock.
    IDecoder* decoder = nullptr;
    IDecoderable* decodable = nullptr;
    {
      std::lock_guard<std::mutex> lock(r->mutex);
      decoder = r->decoder;
      decodable = r->decodable;
    }
    if (decoder != nullptr && decodable != nullptr) {
      // An exception leaving a thread function would end the program, and skipping
      // process_finished would leave wait blocked, so failures become a result of -1.
      try {
        rc = decoder->decode(decodable, INT_MAX);
      } catch (const std::exception& e) {
        SR_REPORT(kSource, "sub-decoder failed: %s", e.what());
        rc = -1;
      } catch (...) {
        rc = -1;
      }
    }
    r->process_finished(rc);
  }
}

// ---- decoder ----

MixDecoder::MixDecoder(IDecoder** decoders, int n) : n_(n > 0 && decoders != nullptr ? n : 0) {
  for (int i = 0; i < n_; ++i) {
    decoders_.emplace_back(decoders[i]);
    decodables_.push_back(std::make_unique<ThreadDecodable>());
  }
  for (int i = 0; i < n_; ++i) {
    auto r = std::make_unique<ThreadResource>();
    r->decoder = decoders_[static_cast<std::size_t>(i)].get();
    ThreadResource* raw = r.get();
    // Stored before the thread starts, so the cleanup below covers it too. The resource sits
    // behind a unique_ptr, so the worker's raw pointer stays valid when the vector grows.
    resources_.push_back(std::move(r));
    try {
      raw->thread = std::thread(_thread_runner, raw);
    } catch (...) {
      // Stop what was started before letting the failure out.
      for (auto& started : resources_) {
        // The destructor does not run when a constructor throws, and destroying a joinable
        // std::thread terminates the program, so the workers are joined here.
        started->stop();
        if (started->thread.joinable()) started->thread.join();
      }
      throw;
    }
  }
}

MixDecoder::~MixDecoder() {
  // All are told to stop before the first join, so they wind down side by side.
  for (auto& r : resources_) r->stop();
  for (auto& r : resources_)
    if (r->thread.joinable()) r->thread.join();
  resources_.clear();
}

// The frame count is ignored. The return value does not show a failed sub-decoder; results gives
// each one's code.
int MixDecoder::decode(IDecoderable* decodable, int) {
  if (decodable == nullptr) return -1;
  std::lock_guard<std::mutex> lock(mutex_);
  // The topology is kept between calls and read again for another decodable or when frames_ has
  // none.
  if (bound_ != decodable || !frames_.has_topology()) {
    frames_.bind_topology(*decodable);
    bound_ = decodable;
  }
  for (int i = 0; i < n_; ++i) {
    decodables_[static_cast<std::size_t>(i)]->set_sync_decodable(decodable, &frames_);
    std::lock_guard<std::mutex> r_lock(resources_[static_cast<std::size_t>(i)]->mutex);
    resources_[static_cast<std::size_t>(i)]->decodable = decodables_[static_cast<std::size_t>(i)].get();
  }
  // Every new frame is scored before any worker reads it; the shared cursor ends on
  // the last frame.
  while (decodable->next_frame() == 0) frames_.store_current_frame(*decodable);
  // All workers start before the first wait, which is what makes them run in parallel.
  for (auto& r : resources_) r->start();
  for (auto& r : resources_) r->wait();
  return 0;
}

std::vector<int> MixDecoder::results() {
  std::vector<int> out;
  for (auto& r : resources_) {
    std::lock_guard<std::mutex> lock(r->mutex);
    out.push_back(r->result);
  }
  return out;
}

int MixDecoder::reset() {
  std::lock_guard<std::mutex> lock(mutex_);
  int status = 0;
  // A failed reset is noted, but the remaining decoders are still reset.
  for (auto& d : decoders_)
    if (d != nullptr && d->reset() != 0) status = -1;
  for (auto& td : decodables_) td->reset();
  frames_.clear();
  return status;
}

int MixDecoder::get_lattice(ILattice* lattice) {
  if (lattice == nullptr) {
    SR_REPORT(kSource, "lattice pointer should not be NULL!");
    return -1;
  }
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<std::unique_ptr<ILattice>> temps;
  std::vector<ResultInfo> infos(static_cast<std::size_t>(n_));
  for (int i = 0; i < n_; ++i) {
    temps.push_back(std::make_unique<ILattice>());
    IDecoder* d = decoders_[static_cast<std::size_t>(i)].get();
    ResultInfo& info = infos[static_cast<std::size_t>(i)];
    info.lattice = temps.back().get();
    // The entry stays in infos with its lowest scores, so that indices keep matching the decoders.
    if (d == nullptr || d->get_lattice(info.lattice) != 0) continue;
    summary_lattice(info.lattice, info);
  }
  const int chosen = choose(infos);
  if (chosen < 0) return -1;
  ILattice* best = infos[static_cast<std::size_t>(chosen)].lattice;
  // If no decoder delivered, choose still returns an index; the missing start state reveals it
  // here.
  if (best == nullptr || best->start == nullptr) return -1;
  // The temporary lattices die at return, so the content has to be moved out first.
  move_forms(*best, *lattice);
  return 0;
}

}  // namespace MixDecoder
}  // namespace DX_SR

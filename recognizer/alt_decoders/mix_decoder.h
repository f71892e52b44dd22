#pragma once

// Runs several decoders over the same audio in parallel, one worker thread each, and
// hands out the lattice of the one whose result it trusts most: the best mean phone
// confidence when that confidence is high (sigmod(mean, 7) >= 76), else the best total
// score.
//
// Threads: the workers live from construction to destruction and wait between jobs;
// one job is one decode. Before a job the calling thread walks the channel's decodable
// through every new frame and copies the scores of all outputs (SharedFrames); the
// workers read only those copies through their own ThreadDecodable, so results never
// depend on thread timing. Every other operation runs on the calling thread while the
// workers wait.

#include <condition_variable>
#include <cfloat>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "recognizer/alt_decoders/thread_decodable.h"
#include "recognizer/frame/i_decoder.h"
#include "recognizer/frame/i_lattice.h"

namespace DX_SR {
namespace MixDecoder {

/// What get_lattice weighs of one sub-decoder's lattice.
struct ResultInfo {
  ILattice* lattice = nullptr;  // not owned
  float total = -FLT_MAX;
  float confidence = -FLT_MAX;  // mean over the words
  float lm_score = -FLT_MAX;
  float ac_score = -FLT_MAX;
};

/// Walks the lattice along the first arc of every state from the start: every state
/// reached counts one word; the arc leaving it adds its scores and the integer mean of
/// its phone confidences (INT_MIN when it has none or they sum to 0). A lattice without
/// a start state leaves the info as it is.
void summary_lattice(const ILattice* lattice, ResultInfo& info);

/// Index of the info to hand out (best confidence or best total as described above);
/// -1 for an empty list.
int choose(const std::vector<ResultInfo>& infos);

/// One worker and the job it is given.
struct ThreadResource {
  std::mutex mutex;
  std::condition_variable data;      // a job is posted, or stop
  std::condition_variable finished_cv;
  std::thread thread;
  bool posted = false;               // guarded by mutex
  bool finished = true;              // guarded by mutex
  bool running = true;               // guarded by mutex
  IDecoder* decoder = nullptr;       // not owned here
  IDecoderable* decodable = nullptr; // the worker's ThreadDecodable, null until the first job
  int result = 0;                    // of the last decode, guarded by mutex

  void start();
  void wait();
  /// False once stop was called; otherwise waits for a job and takes it.
  bool wait_data();
  void process_finished(int rc);
  bool keep_running();
  /// Clears running and wakes the worker.
  void stop();
};

void _thread_runner(ThreadResource* resource);

class MixDecoder : public IDecoder {
 public:
  /// Takes ownership of the n sub-decoders (null entries allowed: they never produce a
  /// result) and starts one worker per sub-decoder.
  MixDecoder(IDecoder** decoders, int n);
  /// Stops and joins every worker, then deletes the sub-decoders.
  ~MixDecoder() override;

  /// Runs every sub-decoder over every frame the decodable has. 0; -1 for a null decodable.
  int decode(IDecoderable* decodable, int frame_count) override;
  int get_nbest(std::vector<SR_RESULT>&) override { return 0; }
  /// The chosen sub-decoder's whole lattice. 0; -1 for a null lattice or when no
  /// sub-decoder has a result.
  int get_lattice(ILattice* lattice) override;
  /// Resets every sub-decoder and thread decodable. 0, or -1 when a sub-decoder's reset failed.
  int reset() override;
  int query_param(const DecoderCmd&, std::string&) override { return -1; }
  int update_param(const DecoderCmd&, std::string&) override { return -1; }
  int update_child_network(const std::vector<std::string>&, const std::string&) override { return -1; }

  int count() const { return n_; }
  /// Results of the sub-decoders' last decode.
  std::vector<int> results();
  const ThreadDecodable& thread_decodable(int i) const { return *decodables_[static_cast<std::size_t>(i)]; }
  /// Sub-decoder i (still owned here), or null outside 0 .. count() - 1. Only between
  /// decodes: the workers use it during one.
  IDecoder* sub_decoder(int i) const {
    return i >= 0 && i < n_ ? decoders_[static_cast<std::size_t>(i)].get() : nullptr;
  }

 private:
  std::vector<std::unique_ptr<IDecoder>> decoders_;
  std::vector<std::unique_ptr<ThreadDecodable>> decodables_;
  int n_ = 0;
  std::mutex mutex_;  // held for a whole decode
  std::vector<std::unique_ptr<ThreadResource>> resources_;
  SharedFrames frames_;
  IDecoderable* bound_ = nullptr;  // the decodable whose topology frames_ holds
};

}  // namespace MixDecoder
}  // namespace DX_SR

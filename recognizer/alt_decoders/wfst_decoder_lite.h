#pragma once

// A compact frame-synchronous token-passing decoder over one network whose arcs carry
// one label each: a label up to the decodable's HMM count names an HMM (label - 1 is
// the HMM number), a larger label is an output label, 0 is an epsilon. A network with
// separate output labels works too: the output label is taken when it is set.
//
// Word histories are reference-counted path records with their own collection; token
// scores are renormalised every frame to the best score of the previous frame, so the
// thresholds stay relative (natural logs, higher is better). One histogram and four
// beams prune. One decoder, one thread at a time.

#include <cfloat>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "recognizer/decoding/block_mem_pool.h"
#include "recognizer/decoding/histogram.h"
#include "recognizer/decoding/inst_sort.h"
#include "recognizer/decoding/label_transfer.h"
#include "recognizer/decoding/pre_calc_cache.h"
#include "recognizer/decoding/wfst_network.h"
#include "recognizer/frame/i_decoder.h"
#include "recognizer/frame/i_lattice.h"

namespace DX_SR {
class Alphabet;
class IDecoderable;
}  // namespace DX_SR

namespace Juicer {

struct Path_;

struct Token {
  float score = -FLT_MAX;  // normalised to the base of its frame
  float acousticScore = -FLT_MAX;
  float lmScore = -FLT_MAX;
  Path_* path = nullptr;   // last word record, null before the first word
};

inline constexpr Token nullToken{};

/// One HMM on one arc: a header followed in the same pool element by one token per state.
struct NetInst_ {
  NetInst_* next = nullptr;
  int hmmIndex = -1;
  int nStates = 0;
  int nActiveHyps = 0;
  const WFSTTransition* trans = nullptr;
  float teeWeight = -FLT_MAX;  // lowest float: the model has no tee transition
  Token* tokens = nullptr;     // nStates slots; 0 entry, nStates - 1 exit

  int state_count() const { return nStates; }
  int hmm_index() const { return hmmIndex; }
};

/// One word end.
struct Path_ {
  Path_* prev = nullptr;      // the word before; holds one reference on it
  Path_* link = nullptr;      // list links
  Path_* prevLink = nullptr;
  int frame = 0;
  float score = 0.0f;
  float acousticScore = 0.0f;
  float lmScore = 0.0f;
  int label = 0;
  int refCount = 0;
  char mark = 0;
};

/// The best final path as word records, latest word first (recognitionFinish).
struct DecHyp {
  struct Word {
    int label = 0;
    int frame = 0;
    float score = 0.0f;
    float acousticScore = 0.0f;
    float lmScore = 0.0f;
  };
  std::vector<Word> words;
};

/// Arc -> its instance, for networks too large for one slot per arc.
class HookContainer {
 public:
  explicit HookContainer(std::size_t buckets) { map_.reserve(buckets); }
  NetInst_* get_hook(const WFSTTransition* arc) const {
    auto it = map_.find(arc);
    return it == map_.end() ? nullptr : it->second;
  }
  void insert_hook(const WFSTTransition* arc, NetInst_* inst) { map_[arc] = inst; }
  void clear() { map_.clear(); }

 private:
  std::unordered_map<const WFSTTransition*, NetInst_*> map_;
};

class WFSTDecoderLite : public DX_SR::IDecoder {
 public:
  /// Network, alphabet and decodable are kept, not owned. Beams are natural-log widths
  /// (0 or less: off); a hypothesis limit below 1 means no histogram. The two ints and
  /// the last flag are accepted and not used. Throws std::runtime_error for a null
  /// network, alphabet or decodable.
  WFSTDecoderLite(WFSTNetwork* network, DX_SR::Alphabet* alphabet, DX_SR::IDecoderable* decodable,
                  float phone_start_beam, float main_beam, float phone_end_beam, float word_emit_beam,
                  int max_hyps, int, int, bool fast_lookup, bool);
  ~WFSTDecoderLite() override;

  /// Decodes up to max_frames frames. 0; -1 when an internal check failed (reported on
  /// standard error; the recognition stays stopped until the next reset) or for a null
  /// decodable.
  int decode(DX_SR::IDecoderable* decodable, int max_frames) override;
  int get_nbest(std::vector<SR_RESULT>&) override { return 0; }
  /// The best final token's words as a linked chain (empty when no token reached a
  /// final state in the last frame). 0; -1 for a null lattice.
  int get_lattice(DX_SR::ILattice* out) override;
  int reset() override;
  int query_param(const DecoderCmd&, std::string&) override { return -1; }
  int update_param(const DecoderCmd&, std::string&) override { return -1; }
  int update_child_network(const std::vector<std::string>&, const std::string&) override { return -1; }
  virtual void doHMMInternalPropagation();

  /// Stores an allocation limit that nothing reads; false for n < 1.
  bool setMaxAllocModels(int n);
  /// The best final path as word records, owned by the decoder until the next start;
  /// null (after a warning) when no token reached a final state.
  const DecHyp* recognitionFinish();

  // Read-outs for tests and tools.
  bool has_histogram() const { return histogram_ != nullptr; }
  const Histogram* histogram() const { return histogram_.get(); }
  float emit_threshold() const { return emitThresh_; }
  const Token& best_final() const { return bestFinalToken_; }
  int live_paths() const { return nLivePaths_; }
  int active_instances() const;
  long max_alloc_models() const { return maxAllocModels_; }

  /// Epsilon and tee crossings of one arc during one propagation from an origin; a
  /// crossing that would not improve the arc's best score is dropped as well.
  static constexpr int kMaxArcVisits = 8;

 private:
  // One arc being crossed: the token past it and the arcs of its destination still to visit.
  struct Crossing {
    Token tok;
    const WFSTTransition* first;
    int count;
    int next;
  };

  void recognitionStart();
  void propagateToken(const Token& tok, const WFSTTransition* arc);
  /// Word end and final state of crossing arc; then its destination's arcs go on the stack.
  void cross(Token tok, const WFSTTransition* arc, std::vector<Crossing>& stack);
  /// False when the crossing would not improve the arc's best score of this propagation.
  bool admit(const Token& tok, const WFSTTransition* arc);
  NetInst_* attachNetInst(const WFSTTransition* arc);
  void HMMInternalPropagation(NetInst_* inst);
  void emit(NetInst_* inst);
  void doHMMExternalPropagation();
  void clear_inst(NetInst_* inst);
  NetInst_* get_inst(const WFSTTransition* arc) const;
  void reset_hook();
  int ilabel(const WFSTTransition* arc) const { return splitter_.ilabel(arc->inLabel); }
  int olabel(const WFSTTransition* arc) const {
    return splitter_.olabel(arc->outLabel != 0 ? arc->outLabel : arc->inLabel);
  }
  /// Reports a broken invariant and stops the recognition.
  void fail(int line, const char* what);

  // Path records.
  Path_* createNewNoRefPath();
  void refPath(Path_* p);
  void deRefPath(Path_* p);
  void movePathYesRefList(Path_* p);
  void movePathYesRefListTail(Path_* p);
  void destroyPath(Path_* p);
  void resetPathLists();
  void collectPaths();
  static void unlink(Path_* p);
  static void insert_after(Path_* where, Path_* p);

  WFSTNetwork* network_;
  DX_SR::Alphabet* alphabet_;
  DX_SR::IDecoderable* decodable_;
  DX_SR::LabelTransfer splitter_;  // boundary: the decodable's HMM count
  std::unique_ptr<DX_SR::PreCalcCache<NetInst_>> cache_;
  DX_SR::InstSort<NetInst_> sorter_;
  bool fastLookup_;
  std::unique_ptr<HookContainer> hooks_;  // fast lookup off
  std::vector<NetInst_*> direct_;         // fast lookup on: one slot per arc
  float mainBeam_, phoneEndBeam_, phoneStartBeam_, wordEmitBeam_;
  int maxHyps_;
  std::unique_ptr<Histogram> histogram_;
  NetInst_* activeNetInstList_ = nullptr;
  NetInst_* newActiveNetInstList_ = nullptr;
  NetInst_* newActiveNetInstListLastElem_ = nullptr;
  std::vector<std::unique_ptr<BlockMemPool>> instPools_;  // index k: instances with k slots
  BlockMemPool pathPool_{static_cast<int>(sizeof(Path_)), 32768, 0};
  Path_ noRefList_, noRefListTail_, yesRefList_, yesRefListTail_;  // sentinels
  int nLivePaths_ = 0;
  int nLivePathsAtCollect_ = 0;
  int lastCollectFrame_ = -1;
  int currFrame_ = 0;
  Token bestFinalToken_;
  float bestScore_ = -FLT_MAX, bestStartScore_ = -FLT_MAX, bestEndScore_ = -FLT_MAX;
  float normaliseScore_ = 0.0f;  // the base of this frame
  float startThresh_ = -FLT_MAX, endThresh_ = -FLT_MAX, emitThresh_ = -FLT_MAX;
  std::unique_ptr<DecHyp> finished_;
  long maxAllocModels_ = 0;
  bool broken_ = false;  // an invariant failed: nothing more is decoded until reset
  std::unordered_map<const WFSTTransition*, std::pair<float, int>> crossings_;  // per propagation
};

}  // namespace Juicer

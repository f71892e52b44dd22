/*
 * Walks two grammars in step and returns, for each word, the difference of their scores. start()
 * numbers the pair of start states, get_trans() turns such a number and a word into the next
 * number, and that one goes into the following call. An adaptation grammar replaces weights but
 * never decides which state is reached. The helpers that touch the tables take no lock themselves,
 * so their callers must hold the mutex.
 */
#include "recognizer/decoding/on_demand_wfst_imp.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>

#include "recognizer/decoding/dynamic_interpolation.h"
#include "base/regular_file.h"

namespace DX_SR {

namespace {

const char kSource[] = "src/OnDemandWfstImp";
constexpr std::size_t kComposedStep = 500000;

// A NaN weight turns every interpolated arc, and so every score handed out, into NaN.
bool bad_lambda(float lambda) {
  if (!std::isnan(lambda)) return false;
  std::fprintf(stderr, "[ERROR] %s:%d mixing weight is not a number\n", kSource, __LINE__);
  return true;
}

}  // namespace

OnDemandWfstImp::OnDemandWfstImp(GramWfstNetwork* reverse_gram, GramWfstNetwork* gram_net,
                                 GramWfstNetwork* offline_mixed, const StateMap* offline_map, int phi_label,
                                 const Alphabet* labels, float lm_scale, float ins_penalty)
    : phiLabel(static_cast<std::uint32_t>(phi_label)),
      reverseGram(reverse_gram),
      gram(gram_net),
      offlineMixed(offline_mixed),
      offlineMap(offline_map),
      alphabet(labels),
      lmScale(lm_scale),
      insPenalty(ins_penalty) {}

// Ids are indices into composedStates, so the size before the push is the new id. A known pair
// gets its old id back, which lets hypotheses that meet in the same two states share cached
// transitions.
std::uint32_t OnDemandWfstImp::add_composed_state(std::uint32_t first, std::uint32_t second) {
  const StatePair pair(first, second);
  const auto it = statePairIds.find(pair);
  if (it != statePairIds.end()) return it->second;
  const std::uint32_t id = static_cast<std::uint32_t>(composedStates.size());
  // Room is added in blocks of 500000, first at size 0, so pairs are copied to new memory only at
  // block boundaries.
  if (composedStates.size() % kComposedStep == 0) composedStates.reserve(composedStates.size() + kComposedStep);
  composedStates.push_back(pair);
  statePairIds.emplace(pair, id);
  return id;
}

bool OnDemandWfstImp::split_state(std::uint32_t id, StatePair* pair) const {
  // Catches only ids beyond the table. An id kept from before a reset() may be in range again and
  // name another pair, so callers must drop their ids at reset.
  if (id >= composedStates.size()) return false;
  *pair = composedStates[id];
  return true;
}

std::uint32_t OnDemandWfstImp::start() {
  std::lock_guard<std::mutex> lock(mutex);
  return add_composed_state(reverseGram->getInitState(), gram->getInitState());
}

// Looks for the word in the full grammar, following back-off arcs and summing their weights until
// a state has it. Example: a state without the word backs off with -0.5 to one that has it at
// -1.2, so the weight is -1.7. The destination comes from the state where the word was found.
bool OnDemandWfstImp::find_des_state_fst2(std::uint32_t state, std::uint32_t label, std::uint32_t* dest,
                                          float* weight) const {
  float acc = 0.0f;
  // The step limit ends the search with false if back-off arcs form a cycle.
  for (std::uint32_t step = 0; step <= gram->nStates; ++step) {
    float arc_weight = 0.0f;
    if (gram->find_des_state_nobow(state, label, 0.0f, dest, &arc_weight)) {
      // The online weight is looked up for the state where the word was found and replaces that
      // arc's weight only. The back-offs summed on the way still count, and mixed_dest is ignored.
      if (onlineMixed != nullptr) {
        const auto it = sharedStateMap.find(static_cast<std::int32_t>(state));
        std::uint32_t mixed_dest = 0;
        float mixed_weight = 0.0f;
        if (it != sharedStateMap.end() &&
            onlineMixed->find_des_state_nobow(static_cast<std::uint32_t>(it->second), label, 0.0f, &mixed_dest,
                                              &mixed_weight)) {
          arc_weight = mixed_weight;
        }
      }
      *weight = acc + arc_weight;
      return true;
    }
    const GramWfstTrans* first = nullptr;
    const std::uint32_t n = gram->getTransitions(state, &first);
    if (n == 0) return false;
    // A back-off arc is either the first arc, with label 0, or the last one, with the phi label. A
    // state with neither ends the search. The test for n == 0 above keeps both indexings in range.
    if (first[0].label() == 0) {
      acc += first[0].weight;
      state = first[0].toState;
    } else if (first[n - 1].label() == phiLabel) {
      acc += first[n - 1].weight;
      state = first[n - 1].toState;
    } else {
      return false;
    }
  }
  return false;
}

// On a miss, the word is followed in both grammars and the reverse grammar's weight is subtracted:
// with w1 = -2.0 and w2 = -1.5 the correction is +0.5. Only successes are cached, so a word that
// cannot follow is searched again each time. When 0 is returned, t is left untouched.
int OnDemandWfstImp::get_trans(std::uint32_t state, std::uint32_t label, OnDemandWfst::Transition* t) {
  // The lock comes first: an installation from another thread empties the cache.
  std::lock_guard<std::mutex> lock(mutex);
  ++lookups;
  const std::uint64_t key = trans_key(state, label);
  if (const OnDemandWfst::Transition* cached = transCache.find(key)) {
    ++cacheHits;
    *t = *cached;
    return 1;
  }
  StatePair pair;
  if (!split_state(state, &pair)) {
    std::fprintf(stderr, "%s:%d:invalid composed state:%u\n", kSource, 277, state);
    return 0;
  }
  std::uint32_t d1 = 0, d2 = 0;
  float w1 = 0.0f, w2 = 0.0f;
  if (!reverseGram->find_des_state(pair.first, label, phiLabel, 0.0f, &d1, &w1)) return 0;
  if (!find_des_state_fst2(pair.second, label, &d2, &w2)) return 0;

  const StateMap* map = nullptr;
  const GramWfstNetwork* mixed = nullptr;
  // An installed online grammar hides the offline one completely: a word it lacks keeps the full
  // grammar's weight and is not looked up offline.
  if (onlineMixed != nullptr) {
    map = &backoffStateMap;
    mixed = onlineMixed.get();
  } else if (offlineMap != nullptr && offlineMixed != nullptr) {
    map = offlineMap;
    mixed = offlineMixed;
  }
  if (map != nullptr) {
    const auto it = map->find(static_cast<std::int32_t>(pair.second));
    std::uint32_t mixed_dest = 0;
    float mixed_weight = 0.0f;
    if (it != map->end() &&
        mixed->find_des_state_nobow(static_cast<std::uint32_t>(it->second), label, 0.0f, &mixed_dest, &mixed_weight)) {
      // This lookup starts from the composed state's own grammar state, so its weight replaces the
      // whole of w2, including back-offs and any shared-word weight found above.
      w2 = mixed_weight;
    }
  }

  OnDemandWfst::Transition result;
  // The next state is built from the two main grammars alone, so composed ids mean the same with
  // or without an adaptation grammar.
  result.next = add_composed_state(d1, d2);
  result.weight = w2 - w1;
  result.label = label;
  transCache.insert(key, result);
  *t = result;
  return 1;
}

// Cached transitions hold composed ids, so the three tables must be emptied together. The counters
// and the installed online grammar survive.
void OnDemandWfstImp::reset() {
  std::lock_guard<std::mutex> lock(mutex);
  composedStates.clear();
  statePairIds.clear();
  transCache.clear();
}

OnDemandWfst::Stats OnDemandWfstImp::stats() const {
  std::lock_guard<std::mutex> lock(mutex);
  OnDemandWfst::Stats s;
  s.lookups = lookups;
  s.cache_hits = cacheHits;
  return s;
}

bool OnDemandWfstImp::alphabet_checksum(const std::string& path, std::uint32_t* checksum) {
  // The sum is kept per file as the grammar builders keep theirs (path, inode, size and
  // modification time), so a file replaced at the same path is summed again, and a file
  // that is gone is not taken for the one that was there. The last sum of each path stays
  // held, so an unchanged file is not read again.
  static std::mutex held_lock;
  static std::unordered_map<std::string, std::shared_ptr<const std::uint32_t>> held;
  // The file is summed before the lock is taken, so a slow read does not block callers asking for
  // other paths.
  std::shared_ptr<const std::uint32_t> sum = GramWfstNetwork::alphabet_file_checksum(path);
  std::lock_guard<std::mutex> lock(held_lock);
  if (sum == nullptr) {
    held.erase(path);
    return false;
  }
  held[path] = sum;
  *checksum = *sum;
  return true;
}

void OnDemandWfstImp::remove_online() {
  onlineMixed.reset();
  sharedStateMap.clear();
  backoffStateMap.clear();
  // Cached weights may include the online grammar's scores and must go with it. The composed
  // states stay, so hypotheses keep valid ids.
  transCache.clear();
}

void OnDemandWfstImp::install(std::unique_ptr<GramWfstNetwork> net, float lambda) {
  // The walk only reads the shared full grammar and rewrites the new network, so it
  // runs before the lock; the swap happens under it.
  StateMap backoff, shared;
  const float keyword_lambda = 0.0f;
  DynamicInterpolation interp(net.get(), gram, alphabet, lambda, keyword_lambda, lmScale, insPenalty);
  interp.get_id_map_online(backoff, shared);
  std::lock_guard<std::mutex> lock(mutex);
  // The maps hold state numbers of this one network, so network and maps are exchanged under a
  // single lock; a lookup never sees one grammar with another's maps.
  remove_online();
  onlineMixed = std::move(net);
  backoffStateMap.swap(backoff);
  sharedStateMap.swap(shared);
}

// The new grammar is checked and built aside, and install() comes last, so any failure leaves the
// current one in use. An alphabet path is needed even to remove a grammar, whereas lambda is not
// examined for a removal.
int OnDemandWfstImp::add_mixed_net_buffer(const std::string& blob, float lambda, const std::string& alphabet_path) {
  if (alphabet_path.empty()) return -1;
  if (blob.empty()) {
    std::lock_guard<std::mutex> lock(mutex);
    std::fprintf(stderr, "[DEBUG] %s:%d delete online mixed wfst\n", kSource, 164);
    remove_online();
    return 0;
  }
  if (bad_lambda(lambda)) return -1;
  std::uint32_t checksum = 0;
  if (!alphabet_checksum(alphabet_path, &checksum)) {
    std::fprintf(stderr, "[ERROR] %s:%d Read alphabet file failed\n", kSource, 179);
    return -1;
  }
  std::string body;
  switch (GramWfstNetwork::blob_body(blob, checksum, &body)) {
    case GramWfstNetwork::kBlobOk:
      break;
    case GramWfstNetwork::kBlobBadMagic:
      std::fprintf(stderr, "[ERROR] %s:%d magic number error\n", kSource, 200);
      return -1;
    case GramWfstNetwork::kBlobBadChecksum:
      std::fprintf(stderr, "[ERROR] %s:%d summary not match\n", kSource, 205);
      return -1;
    case GramWfstNetwork::kBlobShort:
    case GramWfstNetwork::kBlobBadLength:
      std::fprintf(stderr, "[ERROR] %s:%d mixed wfst blob shorter than its header says\n", kSource, 210);
      return -1;
  }
  auto net = std::make_unique<GramWfstNetwork>();
  std::fprintf(stderr, "[DEBUG] %s:%d lmScale: %f, insPenalty: %f\n", kSource, 218, static_cast<double>(lmScale),
               static_cast<double>(insPenalty));
  if (net->read_from_buff(body, alphabet) != 0) {
    std::fprintf(stderr, "[ERROR] %s:%d mixed wfst blob holds no valid network\n", kSource, 220);
    return -1;
  }
  // Scaling must come before install(), whose interpolation works on the network's weights with
  // the same scale and penalty.
  if (net->reset_lmscale_inspenlaty(lmScale, insPenalty) != 0) return -1;
  install(std::move(net), lambda);
  return 0;
}

// Takes the same steps as the buffer form, but the stream is read directly as a grammar, with no
// blob header to unpack and no checksum to compare. An empty path removes the grammar before
// lambda is looked at.
int OnDemandWfstImp::add_mixed_net_path(const std::string& path, float lambda) {
  if (path.empty()) {
    std::lock_guard<std::mutex> lock(mutex);
    remove_online();
    return 0;
  }
  if (bad_lambda(lambda)) return -1;
  std::fprintf(stderr, "[DEBUG] %s:%d mixed wfst path: %s\n", kSource, 254, path.c_str());
  std::fprintf(stderr, "[DEBUG] %s:%d lmScale: %f, insPenalty: %f\n", kSource, 255, static_cast<double>(lmScale),
               static_cast<double>(insPenalty));
  std::ifstream in = base_tools::ifstream_regular(path, std::ios::in | std::ios::binary);
  if (!in.is_open()) {
    std::fprintf(stderr, "[ERROR] %s:%d error opening:%s\n", kSource, 257, path.c_str());
    return -1;
  }
  auto net = std::make_unique<GramWfstNetwork>();
  if (net->read_stream(in, alphabet) != 0) return -1;
  if (net->reset_lmscale_inspenlaty(lmScale, insPenalty) != 0) return -1;
  install(std::move(net), lambda);
  return 0;
}

}  // namespace DX_SR

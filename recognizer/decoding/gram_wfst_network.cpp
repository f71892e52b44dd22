/*
 * Loads, checks, searches, rescales and saves a grammar held as three flat tables: states, final
 * records and arcs. Both readers go through read_image, which fills a separate network, runs
 * verify on it and swaps it in only when that passes. The look-ups rely on what verify
 * establishes, namely arcs sorted by label within a state and destinations that are valid state
 * numbers. find_des_state adds back-off to the exact search of find_des_state_nobow. The blob
 * functions wrap an image in a 12-byte header tied to an alphabet checksum, and blob_body has to
 * unwrap it before read_from_buff gets the body.
 */
#include "recognizer/decoding/gram_wfst_network.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <istream>
#include <ostream>
#include <sstream>
#include <utility>
#include <vector>

#include "recognizer/decoding/alphabet.h"
#include "recognizer/decoding/arc_ranges.h"
#include "recognizer/decoding/binary_io.h"
#include "recognizer/decoding/record_source.h"
#include "recognizer/frame/sr_report.h"
#include "base/regular_file.h"
#include "base/shared_file_cache.h"

#define GRAM_REPORT(line, ...) SR_REPORT_AT("src/GramWfst", (line), __VA_ARGS__)

namespace DX_SR {
namespace {

using record_source::BufferSource;
using record_source::read_records;
using record_source::StreamSource;
using record_source::to_array;

template <class Source>
bool read_u32(Source& src, std::uint32_t& v) {
  return record_source::read_value(src, v);
}

}  // namespace

GramWfstNetwork::~GramWfstNetwork() { release(); }

// Clearing the pointers makes a second call harmless. The counts keep their values, so the tables
// must not be searched after this.
void GramWfstNetwork::release() {
  delete[] states;
  delete[] finalStates;
  delete[] transitions;
  states = nullptr;
  finalStates = nullptr;
  transitions = nullptr;
}

// One parser serves both the stream and the string source. version_line is only the line number
// shown in the messages.
template <class Source>
int GramWfstNetwork::read_image(Source& src, const Alphabet* alphabet, int version_line) {
  std::int32_t version = 0;
  if (!src.read(&version, 4)) {
    GRAM_REPORT(version_line, "grammar network truncated before its version");
    return -1;
  }
  if (version != 1) {
    GRAM_REPORT(version_line, "file_version == version");
    return -1;
  }
  // Everything is read into this local network. On an early return its destructor frees the arrays
  // it was given, and the current object keeps its old contents.
  GramWfstNetwork net;
  std::vector<GramWfstState> st;
  std::vector<GramWfstFinal> fin;
  std::vector<GramWfstTrans> arcs;
  std::uint32_t n_states_alloc = 0;
  // The reads follow the order of the fields in the image. The chain stops at the first failure,
  // so a count reaches read_records only after it was read successfully.
  bool ok = src.read(&net.lmScale, 4) && src.read(&net.insPenalty, 4) && read_u32(src, net.initState) &&
            read_u32(src, net.maxState) && read_u32(src, net.nStates) && read_u32(src, n_states_alloc);
  ok = ok && read_records(src, net.nStates, st);
  ok = ok && read_u32(src, net.nFinalStates) && read_u32(src, net.nFinalStatesAlloc);
  ok = ok && read_records(src, net.nFinalStates, fin);
  ok = ok && read_u32(src, net.nTransitions) && read_u32(src, net.nTransitionsAlloc);
  ok = ok && read_records(src, net.nTransitions, arcs);
  ok = ok && read_u32(src, net.maxOutTransitions);
  if (!ok) {
    GRAM_REPORT(version_line, "grammar network truncated or its counts exceed the data");
    return -1;
  }
  // The allocated count stored in the image is read just to step over it; the array made here
  // holds exactly nStates records.
  net.nStatesAlloc = net.nStates;
  net.states = to_array(st);
  net.finalStates = to_array(fin);
  net.transitions = to_array(arcs);
  if (net.verify(alphabet) != 0) return -1;
  // After the swaps net owns the previous arrays and frees them on return. A data member added to
  // the class needs a swap here too, or its loaded value is lost.
  std::swap(initState, net.initState);
  std::swap(maxState, net.maxState);
  std::swap(nStates, net.nStates);
  std::swap(nStatesAlloc, net.nStatesAlloc);
  std::swap(states, net.states);
  std::swap(nFinalStates, net.nFinalStates);
  std::swap(nFinalStatesAlloc, net.nFinalStatesAlloc);
  std::swap(finalStates, net.finalStates);
  std::swap(nTransitions, net.nTransitions);
  std::swap(nTransitionsAlloc, net.nTransitionsAlloc);
  std::swap(transitions, net.transitions);
  std::swap(maxOutTransitions, net.maxOutTransitions);
  std::swap(lmScale, net.lmScale);
  std::swap(insPenalty, net.insPenalty);
  return 0;
}

int GramWfstNetwork::read_stream(std::istream& in, const Alphabet* alphabet) {
  StreamSource src(in);
  return read_image(src, alphabet, 96);
}

int GramWfstNetwork::read_from_buff(const std::string& body, const Alphabet* alphabet) {
  std::fprintf(stderr, "[DEBUG] %s:%d read from buff:%d\n", "src/GramWfst", 122, static_cast<int>(body.size()));
  BufferSource src(body);
  return read_image(src, alphabet, 126);
}

int GramWfstNetwork::write_stream(std::ostream& out) const {
  binary_io::write_i32(out, 1);
  binary_io::write_f32(out, lmScale);
  binary_io::write_f32(out, insPenalty);
  // nStates goes out twice because the second copy fills the allocated-count field, which
  // read_image discards.
  for (std::uint32_t v : {initState, maxState, nStates, nStates}) binary_io::write_i32(out, static_cast<std::int32_t>(v));
  if (nStates > 0) out.write(reinterpret_cast<const char*>(states), static_cast<std::streamsize>(nStates) * 8);
  binary_io::write_i32(out, static_cast<std::int32_t>(nFinalStates));
  binary_io::write_i32(out, static_cast<std::int32_t>(nFinalStatesAlloc));
  if (nFinalStates > 0)
    out.write(reinterpret_cast<const char*>(finalStates), static_cast<std::streamsize>(nFinalStates) * 8);
  binary_io::write_i32(out, static_cast<std::int32_t>(nTransitions));
  binary_io::write_i32(out, static_cast<std::int32_t>(nTransitionsAlloc));
  if (nTransitions > 0)
    out.write(reinterpret_cast<const char*>(transitions), static_cast<std::streamsize>(nTransitions) * 12);
  binary_io::write_i32(out, static_cast<std::int32_t>(maxOutTransitions));
  // A stream's error state persists, so one test at the end covers all the writes above.
  return out ? 0 : -1;
}

int GramWfstNetwork::write_stream(std::string& out) const {
  std::ostringstream image(std::ios::binary);
  const int status = write_stream(image);
  out = std::move(image).str();
  return status;
}

int GramWfstNetwork::verify(const Alphabet* alphabet) const {
  if (nStates == 0 || initState >= nStates || maxState >= nStates) {
    GRAM_REPORT(__LINE__, "bad state counts: nStates %u, initState %u, maxState %u", nStates, initState, maxState);
    return -1;
  }
  // The look-ups turn weights back into probabilities by dividing by lmScale.
  if (!std::isfinite(lmScale) || lmScale == 0.0f || !std::isfinite(insPenalty)) {
    GRAM_REPORT(__LINE__, "bad lm scale %g or insertion penalty %g", lmScale, insPenalty);
    return -1;
  }
  // Without an alphabet the limit is 2^24, one above the largest 24-bit label, so the label test
  // below then rejects nothing.
  const std::uint64_t label_limit =
      alphabet != nullptr ? static_cast<std::uint64_t>(alphabet->entry_count()) : GramWfstTrans::kLabelMask + 1ull;
  // Carries the expected first arc from one state to the next; complete() after the loop catches
  // arcs left over at the end of the table.
  ArcRangeCheck ranges(nTransitions);
  for (std::uint32_t s = 0; s < nStates; ++s) {
    const GramWfstState& state = states[s];
    const std::uint32_t n = state.nTrans();
    const bool final_state = state.finalInd() != GramWfstState::kNotFinal;
    if (final_state && state.finalInd() >= nFinalStates) {
      GRAM_REPORT(__LINE__, "state %u: final index %u out of range", s, state.finalInd());
      return -1;
    }
    // getTransitions points at the first arc even for a state without arcs.
    if (static_cast<std::uint64_t>(state.trans) + n > nTransitions || n > maxOutTransitions) {
      GRAM_REPORT(__LINE__, "state %u: arcs %u+%u outside the arc table", s, state.trans, n);
      return -1;
    }
    if (!ranges.next_state(state.trans, n, final_state)) {
      GRAM_REPORT(__LINE__, "state %u: arcs %u+%u do not follow the previous state's (expected first arc %llu)", s,
                  state.trans, n, static_cast<unsigned long long>(ranges.expected_first()));
      return -1;
    }
    if (n == 0) continue;
    // The 32-bit sum cannot wrap here, since the 64-bit check above already found it no larger
    // than nTransitions.
    for (std::uint32_t i = state.trans; i < state.trans + n; ++i) {
      const GramWfstTrans& arc = transitions[i];
      if (arc.toState >= nStates || arc.label() >= label_limit) {
        GRAM_REPORT(__LINE__, "state %u: arc to %u with label %u out of range", s, arc.toState, arc.label());
        return -1;
      }
      // A state's first arc is not compared, as the arc before it belongs to another state. Equal
      // labels pass.
      if (i > state.trans && arc < transitions[i - 1]) {
        GRAM_REPORT(__LINE__, "state %u: arcs not sorted by label", s);
        return -1;
      }
    }
  }
  if (!ranges.complete()) {
    GRAM_REPORT(__LINE__, "the states' arcs end at %llu but the table holds %u arcs",
                static_cast<unsigned long long>(ranges.expected_first()), nTransitions);
    return -1;
  }
  for (std::uint32_t f = 0; f < nFinalStates; ++f) {
    if (finalStates[f].state >= nStates) {
      GRAM_REPORT(__LINE__, "final state %u out of range", finalStates[f].state);
      return -1;
    }
  }
  return 0;
}

std::uint32_t GramWfstNetwork::getTransitions(std::uint32_t state, const GramWfstTrans** first) const {
  if (state >= nStates) return 0;
  return getTransitions(states[state], first);
}

// Does no range check: the record has to come from this network, because its trans is an index
// into this network's arc table.
std::uint32_t GramWfstNetwork::getTransitions(const GramWfstState& state, const GramWfstTrans** first) const {
  *first = transitions + state.trans;
  return state.nTrans();
}

// Binary search over the state's sorted arcs. For labels 0, 3, 7, 9 and a search for 7, hi drops
// from 4 to 2, lo rises to 2, and the arc at index 2 matches. Among equal labels the first arc
// wins. dest and weight are written only on success.
bool GramWfstNetwork::find_des_state_nobow(std::uint32_t state, std::uint32_t label, float acc, std::uint32_t* dest,
                                           float* weight) const {
  const GramWfstTrans* first = nullptr;
  const std::uint32_t n = getTransitions(state, &first);
  if (n == 0) return false;
  std::uint32_t lo = 0, hi = n;  // lower bound by label
  while (lo < hi) {
    const std::uint32_t mid = lo + (hi - lo) / 2;
    if (first[mid].label() < label) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  if (lo == n || first[lo].label() != label) return false;
  *dest = first[lo].toState;
  *weight = first[lo].weight + acc;
  return true;
}

// acc collects the back-off weights on the way. If state 5 lacks label 7, its label-0 arc leads to
// state 2 with weight -0.5, and state 2 has label 7 at -1.25, then an initial acc of 0 gives a
// weight of -1.75.
bool GramWfstNetwork::find_des_state(std::uint32_t state, std::uint32_t label, std::uint32_t phi_label, float acc,
                                     std::uint32_t* dest, float* weight) const {
  // A walk that repeats no state visits at most nStates of them, so reaching this bound means it
  // has entered a cycle.
  for (std::uint32_t step = 0; step <= nStates; ++step) {
    if (find_des_state_nobow(state, label, acc, dest, weight)) return true;
    const GramWfstTrans* first = nullptr;
    const std::uint32_t n = getTransitions(state, &first);
    if (n == 0) return false;
    // Sorting puts a label-0 arc first, so one look at index 0 finds it. The phi arc is looked for
    // only at the last index, so it must carry the state's highest label.
    if (first[0].label() == 0) {
      acc += first[0].weight;
      state = first[0].toState;
    } else if (first[n - 1].label() == phi_label) {
      acc += first[n - 1].weight;
      state = first[n - 1].toState;
    } else {
      return false;
    }
  }
  return false;
}

// Undoes the stored penalty and scale, then applies the new ones. With stored scale 2 and penalty
// 1, a word arc of 7 becomes (7 - 1) / 2 = 3; a new scale of 4 and penalty of 0.5 make it 12.5. A
// label-0 arc of 6 becomes 12.
int GramWfstNetwork::reset_lmscale_inspenlaty(float lm_scale, float ins_penalty) {
  if (lm_scale == lmScale && ins_penalty == insPenalty) return 0;
  // Tested before the loop so that a refusal leaves no arc half converted.
  if (lm_scale == 0.0f || !std::isfinite(lm_scale) || !std::isfinite(ins_penalty)) return -1;
  for (std::uint32_t i = 0; i < nTransitions; ++i) {
    GramWfstTrans& arc = transitions[i];
    const bool word = arc.label() != 0;
    float w = arc.weight;
    if (word) w -= insPenalty;
    w /= lmScale;
    w *= lm_scale;
    if (word) w += ins_penalty;
    arc.weight = w;
  }
  lmScale = lm_scale;
  insPenalty = ins_penalty;
  return 0;
}

// The first pass only checks, so a bad label returns before any arc has changed. Arcs are
// relabelled in place and not reordered; a map that rises with l keeps the order the binary search
// needs.
int GramWfstNetwork::transfer_label(const int* map, std::size_t map_size) {
  for (std::uint32_t i = 0; i < nTransitions; ++i) {
    const std::uint32_t l = transitions[i].label();
    if (l == 0) continue;
    // Zero is refused as a target because it would turn a word arc into a back-off arc. A null map
    // is accepted only when no arc has a non-zero label.
    if (map == nullptr || l >= map_size || map[l] <= 0 || static_cast<std::uint32_t>(map[l]) > GramWfstTrans::kLabelMask)
      return -1;
  }
  for (std::uint32_t i = 0; i < nTransitions; ++i) {
    const std::uint32_t l = transitions[i].label();
    if (l != 0) transitions[i].set_label(static_cast<std::uint32_t>(map[l]));
  }
  return 0;
}

std::uint32_t GramWfstNetwork::alphabet_checksum(const std::string& bytes) {
  // Only additions, so reducing once at the end gives what reducing after every byte
  // gives; a division per byte of a megabytes-long alphabet was a seventh of the first
  // handle's start. 64 bits cannot overflow: that would take 2^56 bytes.
  std::uint64_t sum = 0;
  // The bytes must be taken as unsigned, or values above 127 could be subtracted where char is
  // signed. The bytes 65 and 200 sum to 265.
  for (unsigned char c : bytes) sum += c;
  return static_cast<std::uint32_t>(sum % 2147483647u);
}

std::shared_ptr<const std::uint32_t> GramWfstNetwork::alphabet_file_checksum(const std::string& path) {
  return base_tools::shared_file_cache<std::uint32_t>::get(path, "checksum", [](const std::string& file) {
    std::unique_ptr<std::uint32_t> sum;
    std::ifstream in = base_tools::ifstream_regular(file, std::ios::in | std::ios::binary);
    if (!in) return sum;
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in.bad()) sum = std::make_unique<std::uint32_t>(alphabet_checksum(bytes));
    return sum;
  });
}

// The length field counts the body alone: a 100-byte body gives a 112-byte blob with 100 in the
// third word.
std::string GramWfstNetwork::make_blob(const std::string& body, std::uint32_t checksum) {
  std::string blob(12, '\0');
  const std::uint32_t head[3] = {kBlobMagic, checksum, static_cast<std::uint32_t>(body.size())};
  std::memcpy(blob.data(), head, 12);
  return blob + body;
}

// The size test comes first because the header copy reads 12 bytes. body is assigned only when all
// the checks pass.
GramWfstNetwork::BlobStatus GramWfstNetwork::blob_body(const std::string& blob, std::uint32_t checksum,
                                                       std::string* body) {
  if (blob.size() < 12) return kBlobShort;
  std::uint32_t head[3];
  std::memcpy(head, blob.data(), 12);
  if (head[0] != kBlobMagic) return kBlobBadMagic;
  if (head[1] != checksum) return kBlobBadChecksum;
  // The subtraction cannot wrap after the size test above. A 20-byte blob admits a body length of
  // up to 8.
  if (head[2] > blob.size() - 12) return kBlobBadLength;
  body->assign(blob, 12, head[2]);
  return kBlobOk;
}

}  // namespace DX_SR

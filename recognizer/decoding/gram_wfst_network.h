#pragma once

// Read-only weighted acceptor of an n-gram grammar (a back-off language model as a
// network). Arcs carry one word label, a natural-log score (higher is better) and a
// destination; the arcs of a state are contiguous and sorted by label, a back-off arc
// has label 0 and so comes first.
//
// Binary image, version 1 (little-endian, no padding; S states, F finals, A arcs;
// 48 + 8S + 8F + 12A bytes): i32 version 1, f32 lmScale, f32 insPenalty, u32
// initState, u32 maxState, u32 nStates, u32 nStatesAlloc, S state records, u32
// nFinalStates, u32 nFinalStatesAlloc, F final records {u32 state, f32 weight}, u32
// nTransitions, u32 nTransitionsAlloc, A arc records, u32 maxOutTransitions.
//
// Adaptation blob: u32 magic 20180926, u32 checksum of the alphabet file the labels
// refer to, u32 body length L, then L bytes of a version-1 image; bytes after that are
// ignored.
//
// Weights hold score * lmScale (+ insPenalty on arcs with a non-zero label).

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>

namespace DX_SR {

class Alphabet;

/// State record, the same in memory and on disk: word 0 the first arc; word 1 bits
/// 0-3 finalInd (15: not final), bits 4-23 nTrans, bits 24-31 reserved (0).
struct GramWfstState {
  std::uint32_t trans = 0;
  std::uint32_t info = 0xF;

  static constexpr std::uint32_t kNotFinal = 15;
  static constexpr std::uint32_t kMaxTrans = (1u << 20) - 1;

  std::uint32_t finalInd() const { return info & 0xFu; }
  std::uint32_t nTrans() const { return (info >> 4) & kMaxTrans; }
  /// final_ind 0-14 or kNotFinal; n_trans at most kMaxTrans.
  void set(std::uint32_t first, std::uint32_t n_trans, std::uint32_t final_ind) {
    trans = first;
    info = (final_ind & 0xFu) | ((n_trans & kMaxTrans) << 4);
  }
};

/// Arc record: destination, weight, and a word holding the 24-bit label (0: back-off)
/// with 8 flag bits above it that every rewrite keeps.
struct GramWfstTrans {
  std::uint32_t toState = 0;
  float weight = 0.0f;
  std::uint32_t labelWord = 0;

  static constexpr std::uint32_t kLabelMask = 0xFFFFFFu;

  std::uint32_t label() const { return labelWord & kLabelMask; }
  std::uint32_t flags() const { return labelWord >> 24; }
  void set_label(std::uint32_t label) { labelWord = (labelWord & ~kLabelMask) | (label & kLabelMask); }
  /// Orders by label only.
  bool operator<(const GramWfstTrans& other) const { return label() < other.label(); }
};

struct GramWfstFinal {
  std::uint32_t state = 0;
  float weight = 0.0f;
};

static_assert(sizeof(GramWfstState) == 8 && sizeof(GramWfstTrans) == 12 && sizeof(GramWfstFinal) == 8,
              "records are the file layout");

class GramWfstNetwork {
 public:
  static constexpr std::uint32_t kBlobMagic = 20180926;

  enum BlobStatus { kBlobOk = 0, kBlobShort = -1, kBlobBadMagic = -2, kBlobBadChecksum = -3, kBlobBadLength = -4 };

  GramWfstNetwork() = default;
  ~GramWfstNetwork();
  GramWfstNetwork(const GramWfstNetwork&) = delete;
  GramWfstNetwork& operator=(const GramWfstNetwork&) = delete;

  /// Reads a version-1 image. Every count is checked against the data that follows
  /// and the result against verify(alphabet) (alphabet may be null). Returns 0, or -1
  /// after a message on standard error with the network left as it was.
  int read_stream(std::istream& in, const Alphabet* alphabet = nullptr);
  /// As read_stream over a blob body (offset 0 is the version word); bytes after the
  /// image are ignored.
  int read_from_buff(const std::string& body, const Alphabet* alphabet = nullptr);
  /// Writes the version-1 image. Returns 0, or -1 when the stream failed.
  int write_stream(std::ostream& out) const;
  /// Replaces out with the version-1 image. Returns 0.
  int write_stream(std::string& out) const;

  /// Checks what the look-ups trust, in time linear in the tables: at least one
  /// state, initState and maxState below nStates, every state's arcs inside the arc
  /// table, following the previous state's in state order (see ArcRangeCheck) and
  /// sorted by label,
  /// finalInd below nFinalStates, every destination and final state below nStates,
  /// maxOutTransitions not below any state's count, a finite non-zero lmScale and a
  /// finite insPenalty; with an alphabet, every label below its entry count.
  /// Returns 0, or -1 after a message.
  int verify(const Alphabet* alphabet = nullptr) const;

  std::uint32_t getInitState() const { return initState; }
  /// Points first at the state's first arc (also when it has none) and returns its
  /// arc count; 0 (first untouched) for a state number outside the network.
  std::uint32_t getTransitions(std::uint32_t state, const GramWfstTrans** first) const;
  std::uint32_t getTransitions(const GramWfstState& state, const GramWfstTrans** first) const;

  /// Exact look-up of label at state: the arc's destination and acc + its weight.
  /// False when the state has no arc with the label.
  bool find_des_state_nobow(std::uint32_t state, std::uint32_t label, float acc, std::uint32_t* dest,
                            float* weight) const;
  /// Look-up with back-off: a missing label follows the state's label-0 arc, or else
  /// its last arc when that carries phi_label (the label of "#phi"), adding their
  /// weights, until a state has the label or has neither arc. The walk is cut after
  /// nStates steps, so a back-off cycle in a damaged network cannot hang it.
  bool find_des_state(std::uint32_t state, std::uint32_t label, std::uint32_t phi_label, float acc,
                      std::uint32_t* dest, float* weight) const;

  /// Rescales every weight from the stored scale and penalty to new ones (label-0
  /// arcs take no penalty); nothing changes when both equal the stored ones. -1 (no
  /// change) when the new scale is 0 or either value is not finite.
  int reset_lmscale_inspenlaty(float lm_scale, float ins_penalty);

  /// Replaces every non-zero label l by map[l] (low 24 bits, flags kept). -1 (no
  /// change) when a label is not below map_size or a mapped value is outside
  /// 1..2^24-1.
  int transfer_label(const int* map, std::size_t map_size);

  /// Checksum of an alphabet file's bytes: sum of bytes modulo 2^31 - 1.
  static std::uint32_t alphabet_checksum(const std::string& bytes);
  /// Checksum of the alphabet file at path, through the process's file cache: summed
  /// again only when the file there changed (inode, size, modification time); null when
  /// it cannot be read.
  static std::shared_ptr<const std::uint32_t> alphabet_file_checksum(const std::string& path);
  /// Header + body of an adaptation blob.
  static std::string make_blob(const std::string& body, std::uint32_t checksum);
  /// Checks a blob's header against the expected checksum and gives its body.
  static BlobStatus blob_body(const std::string& blob, std::uint32_t checksum, std::string* body);

  std::uint32_t initState = 0;          // start state
  std::uint32_t maxState = 0;           // largest state number with out-arcs
  std::uint32_t nStates = 0;            // state records
  std::uint32_t nStatesAlloc = 0;       // equal to nStates
  GramWfstState* states = nullptr;      // nStates records; owned
  std::uint32_t nFinalStates = 0;       // final records
  std::uint32_t nFinalStatesAlloc = 0;  // carried from the image, not used
  GramWfstFinal* finalStates = nullptr; // owned
  std::uint32_t nTransitions = 0;       // arcs
  std::uint32_t nTransitionsAlloc = 0;  // carried from the image, not used
  GramWfstTrans* transitions = nullptr; // all arcs grouped by source state; owned
  std::uint32_t maxOutTransitions = 0;  // largest arc count of a state
  float lmScale = 1.0f;                 // scale already applied to the weights
  float insPenalty = 0.0f;              // penalty already added to word-arc weights

 private:
  template <class Source>
  int read_image(Source& src, const Alphabet* alphabet, int version_line);
  void release();
};

}  // namespace DX_SR

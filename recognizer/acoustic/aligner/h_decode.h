#pragma once

// The aligner behind an HSEG_HANDLE: its HMM set, its feature handle and a token-passing
// Viterbi search over a small network without pruning:
//
//   start -> [sil] -> word entry -> phones (one chain per alternative) -> word exit -> [sil] -> end
//
// Link nodes (start, word entry, word exit, end) hold one token; HMM nodes one token
// per state. Each frame first runs the link step (tokens of link nodes move along their
// arcs, the end node's token becomes the best token), then the HMM step (self-loops,
// next-state moves, entry and exit; skips are not used). Exits leave a trace (HMM, frame)
// from a slab allocator; the back trace turns the best token's traces into time spans.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "recognizer/acoustic/aligner/bmalloctor.h"
#include "recognizer/acoustic/aligner/hmm_model_set.h"
#include "recognizer/acoustic/aligner/hseg.h"

/// Where a path left an HMM: the HMM, the path's previous trace, the 0-based frame.
class HTrace {
public:
    HmmModel* GetModel() const { return m_model; }
    void SetModel(HmmModel* model) { m_model = model; }
    HTrace* GetLastTrace() const { return m_last; }
    void SetLastTrace(HTrace* last) { m_last = last; }
    uint64_t GetFrame() const { return m_frame; }
    void SetFrame(uint64_t frame) { m_frame = frame; }

private:
    HmmModel* m_model = nullptr;
    HTrace* m_last = nullptr;
    uint64_t m_frame = 0;
};

struct HToken {
    double score;   ///< log domain; -1e10 or less: no path
    HTrace* trace;
    void init();
};

class HNode;

struct HArc {
    HArc* next_in;   ///< never filled
    HArc* next_out;  ///< next arc of the source's outgoing list
    HNode* from;
    HNode* to;
};

/// A link node (no HMM, one token) or an HMM node (one token per state), allocated as
/// one block with its tokens.
class HNode {
public:
    static HNode* CreateInstance(HmmModel* hmm);
    static void Release(HNode* node);
    void Init();
    bool IsHmmNode() const { return m_hmm != nullptr; }
    bool IsSyntaxNode() const { return m_hmm == nullptr; }
    /// Adds an arc to `to` at the head of the outgoing list (`weight` is not kept).
    bool AddOutTrans(HNode* to, float weight);
    bool AddInTrans(HNode* from, float weight);
    bool AddTrans(HNode* to, float weight) { return AddOutTrans(to, weight); }
    void RemoveOutTrans();
    HArc* OutArcs() const { return m_out; }
    HmmModel* Hmm() const { return m_hmm; }
    HToken* Tokens() { return m_tokens; }
    int32_t TokenNum() const { return m_token_num; }

private:
    HNode() = default;
    HArc* m_in = nullptr;
    HArc* m_out = nullptr;
    HmmModel* m_hmm = nullptr;
    int32_t m_token_num = 0;
    HToken* m_tokens = nullptr;  ///< right behind the node in the same block
};

class HDecode {
public:
    HDecode();
    ~HDecode();
    HDecode(const HDecode&) = delete;
    HDecode& operator=(const HDecode&) = delete;

    /// The open sequence of HSEG_GetHandle (settings, HMM set, feature handle, fixed
    /// network, frame buffer). `category` may be null (top level; features under
    /// "feature").
    bool Init(const char* config_path, const char* category);
    /// Reads the set and converts its transitions to logarithms.
    bool ReadHmmModel(const char* path, bool binary);
    /// Reads ahead the set that Init(config_path, category) reads, into the cache every
    /// handle copies from; it stays there while the result is held. Reports nothing
    /// (Init reads and reports again); null when the settings name no regular file.
    static std::shared_ptr<const void> Preload(const char* config_path, const char* category);
    bool InitNet();
    bool SSEInit();
    bool BuildNet(const HSEG_PhoneLists& phones);
    void Reset();
    /// Runs the search over `frame_num` rows of the feature dimension. False when the
    /// trace allocator runs out of memory.
    bool ViterbDecode(const float* frames, int32_t frame_num);
    bool back_trace();
    bool DecodeWave(const char* pcm, uint64_t bytes, const HSEG_PhoneLists& phones);
    bool DecodeFeat(const FeatData* feat, const HSEG_PhoneLists& phones);

    /// Writes the best path to "label.txt" in the working directory (seconds, name).
    void PrintDecodePhone();
    /// Traces chained behind a node's entry token.
    int32_t TraceCount(HNode* node) const;

    std::vector<align_mono_t>& Result() { return m_result; }
    HmmModelSet& ModelSet() { return *m_hmm_set; }
    int32_t FrameShift() const { return m_frame_mtm; }

private:
    bool PropagateLinkNode();
    bool Propagate(const float* buffer, int32_t frame);
    bool OutPutHmm(HToken& token, HmmModel* hmm, uint64_t frame);
    HNode* NewNode(HmmModel* hmm);
    /// Frees the phone nodes (the silence nodes stay) and empties the HMM-node list.
    void FreeHmmNodes();

    /// The process's parsed set of a file, read once while held; null after a message.
    static std::shared_ptr<const HmmModelSet> shared_hmm_set(const std::string& path, bool binary);

    std::shared_ptr<const HmmModelSet> m_hmm_source;  ///< the process's parsed set, kept while copied from
    std::unique_ptr<HmmModelSet> m_hmm_set;
    void* m_feature = nullptr;       ///< feature library handle
    int32_t m_feat_dim = 0;
    int32_t m_bytes_per_frame = 0;  ///< dimension x 4
    int32_t m_frame_mtm = 0;        ///< frame shift, ms
    struct {
        int32_t sample_rate = 8000;
        int32_t bits_per_sample = 16;
        int32_t bytes_per_ms = 16;
    } m_param;
    std::vector<align_mono_t> m_result;

    HNode* m_start = nullptr;
    HNode* m_end = nullptr;
    HNode* m_head_sil = nullptr;
    HNode* m_tail_sil = nullptr;
    HNode* m_word_entry = nullptr;
    HNode* m_word_exit = nullptr;
    std::vector<HNode*> m_link_nodes;  ///< start, word exit, word entry, end
    std::vector<HNode*> m_hmm_nodes;   ///< head silence, phones, tail silence
    float* m_frame_buffer = nullptr;   ///< aligned, m_buffer_floats floats
    int32_t m_buffer_floats = 0;
    int32_t m_frame_counter = 0;
    bmalloctor m_allocator;
    HToken m_best{};
};

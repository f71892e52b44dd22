/*
 * Aligns speech to phone models by Viterbi token passing and turns the best path into a list of
 * timed segments. Init loads the configuration, the HMM set and the feature extractor, then builds
 * the fixed frame of the network: four link nodes and an optional silence at either end. For each
 * utterance BuildNet hangs the phone models between the word entry and word exit, Reset clears the
 * tokens, and ViterbDecode alternates PropagateLinkNode and Propagate for each frame. Each model
 * exit that wins is recorded as a trace, and back_trace follows these from m_best to fill
 * m_result. Scores are logarithms, with kLogZero marking a token that no path has reached.
 */
#include "recognizer/acoustic/aligner/h_decode.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <new>
#include <string>
#include <system_error>

#include "base/configure.h"
#include "base/shared_file_cache.h"
#include "base/log_math.h"
#include "recognizer/acoustic/aligner/aligner_log.h"
#include "recognizer/acoustic/aligner/h_memory.h"

namespace {
constexpr double kLogZero = base_tools::LogMath::LOGZERO;
constexpr const char* kSilence = "sil";
}  // namespace

void HToken::init() {
    score = kLogZero;
    trace = nullptr;
}

// --- HNode --------------------------------------------------------------------------

HNode* HNode::CreateInstance(HmmModel* hmm) {
    // A link node has no model and gets one token. A model node gets one per state, including the
    // first and last, which do not emit: token 0 takes the entering path and token n - 1 the
    // leaving one.
    const int32_t tokens = hmm != nullptr ? hmm->GetStateNum() : 1;
    // Node and tokens share one block, so the memory comes from a raw operator new and has to be
    // given back through Release; a plain delete would not match it.
    void* memory = ::operator new(sizeof(HNode) + sizeof(HToken) * static_cast<size_t>(tokens), std::nothrow);
    if (memory == nullptr) return nullptr;
    HNode* node = new (memory) HNode;
    node->m_hmm = hmm;
    node->m_token_num = tokens;
    node->m_tokens = reinterpret_cast<HToken*>(static_cast<char*>(memory) + sizeof(HNode));
    for (int32_t i = 0; i < tokens; ++i) new (node->m_tokens + i) HToken{kLogZero, nullptr};
    return node;
}

// Frees the arcs held in this node's own two lists. Arcs that other nodes hold towards it are left
// alone and must be removed before anyone follows them.
void HNode::Release(HNode* node) {
    if (node == nullptr) return;
    node->RemoveOutTrans();
    for (HArc* a = node->m_in; a != nullptr;) {
        HArc* next = a->next_in;
        delete a;
        a = next;
    }
    node->~HNode();
    ::operator delete(node);
}

void HNode::Init() {
    for (int32_t i = 0; i < m_token_num; ++i) m_tokens[i].init();
}

// The float is ignored: arcs carry no score. The new arc goes to the front of the list, so arcs
// are visited in the reverse order of their adding.
bool HNode::AddOutTrans(HNode* to, float) {
    HArc* arc = new (std::nothrow) HArc{nullptr, m_out, this, to};
    if (arc == nullptr) return false;
    m_out = arc;
    return true;
}

// Allocates an arc of its own for the incoming list. No arc object is in both lists, which is why
// Release can delete both without freeing one twice.
bool HNode::AddInTrans(HNode* from, float) {
    HArc* arc = new (std::nothrow) HArc{m_in, nullptr, from, this};
    if (arc == nullptr) return false;
    m_in = arc;
    return true;
}

// Deletes the arcs without looking at their targets, so it can still be called when the target
// nodes are already freed.
void HNode::RemoveOutTrans() {
    for (HArc* a = m_out; a != nullptr;) {
        HArc* next = a->next_out;
        delete a;
        a = next;
    }
    m_out = nullptr;
}

// --- HDecode ------------------------------------------------------------------------

HDecode::HDecode() { m_best.init(); }

// The silence nodes also appear in m_hmm_nodes, but FreeHmmNodes passes over them, so each is
// released exactly once, here.
HDecode::~HDecode() {
    FreeHmmNodes();
    HNode::Release(m_head_sil);
    HNode::Release(m_tail_sil);
    for (HNode* node : m_link_nodes) HNode::Release(node);
    HFree(m_frame_buffer);
    if (m_feature != nullptr) FE_ReleaseHandle(&m_feature);
}

// Spares the two silence nodes, which InitNet creates once and each BuildNet puts back into the
// list.
void HDecode::FreeHmmNodes() {
    for (HNode* node : m_hmm_nodes)
        if (node != m_head_sil && node != m_tail_sil) HNode::Release(node);
    m_hmm_nodes.clear();
}

HNode* HDecode::NewNode(HmmModel* hmm) {
    HNode* node = HNode::CreateInstance(hmm);
    if (node == nullptr) HSEG_LOG(3, "HSegment create net node failed ,malloc failed");
    return node;
}

// The steps depend on each other: the model gives the feature dimension, the extractor the frame
// step, and the network and frame buffer need the loaded model set. On false the decoder is only
// partly set up and must not be used.
bool HDecode::Init(const char* config_path, const char* category) {
    base_tools::configure config;
    if (config_path == nullptr || !config.load_configure(config_path)) {
        HSEG_LOG(3, "HmmSegment read configure failed");
        return false;
    }
    if (category != nullptr) {
        // Goes back to the root first, so that the category is looked up from there and not from
        // wherever loading left the position.
        config.set_category("/");
        if (!config.set_category(category)) {
            HSEG_LOG(3, "HmmSegment load configure failed, category : %s not exist !", category);
            return false;
        }
    }
    std::string model_path;
    if (!config.get_prop("hmm_model", model_path)) {
        HSEG_LOG(3, "HSegment: hmm_model read failed");
        return false;
    }
    // The format follows from the path alone: ".bin" anywhere in it, a directory name included,
    // selects the binary reader. Preload applies the same test, so both ask for the same cache
    // entry.
    const bool binary = model_path.find(".bin") != std::string::npos;
    HSEG_LOG(0, "Load Model file : %s ", model_path.c_str());
    if (!ReadHmmModel(model_path.c_str(), binary)) {
        HSEG_LOG(3, "HSegment: load hmm model failed");
        return false;
    }
    int rate = 0;
    // Has to be read before set_category below moves on to the feature section.
    if (!config.get_prop("wave.sample.rate", rate)) {
        HSEG_LOG(3, "HSegment: HSegment: wave.sample.rate read failed");
        return false;
    }
    m_param.sample_rate = rate;
    m_param.bits_per_sample = 16;
    // Two bytes per 16-bit sample: a rate of 16000 gives 16 * 2 = 32 bytes per millisecond.
    m_param.bytes_per_ms = rate / 1000 * 2;
    if (!config.set_category("feature")) {
        HSEG_LOG(3, "HSegment:feature category not exist ");
        return false;
    }
    std::string feature_name;
    if (!config.get_prop("name", feature_name)) {
        HSEG_LOG(3, "HSegment: read feature.name failed");
        return false;
    }
    if (FE_Init() == 1) {
        HSEG_LOG(3, "Feature extract model init failed");
        return false;
    }
    // The extractor opens the configuration by itself, so it gets the section as a full dotted
    // path: category "align" becomes "align.feature".
    const std::string feature_category = category != nullptr ? std::string(category) + ".feature" : "feature";
    if (FE_GetHandle(&m_feature, feature_name.c_str(), config_path, feature_category.c_str()) != 0) {
        HSEG_LOG(3, "HDecode get feature extractor handle failed");
        return false;
    }
    m_feat_dim = m_hmm_set->GetFeatDim();
    if (m_feat_dim < 1) {
        HSEG_LOG(3, "HSegment: hmm model feature dim error :%d ", m_feat_dim);
        return false;
    }
    // Frames are scored against every state: all must share the dimension.
    for (const auto& [name, model] : m_hmm_set->GetHmmModel()) {
        // The first and last states do not emit and have no mixture to check, hence the range 1 to
        // n - 2. The message counts states from 1.
        for (int32_t k = 1; k < model->GetStateNum() - 1; ++k) {
            if (model->GetState(k).GetDim() != m_feat_dim) {
                HSEG_LOG(3, "HSegment: hmm model feature dim error : %s state %d has dim %d , not %d", name.c_str(),
                         k + 1, model->GetState(k).GetDim(), m_feat_dim);
                return false;
            }
        }
    }
    // Four bytes per float, so 39 dimensions give 156. The decode calls compare this with the
    // feat_size of their input.
    m_bytes_per_frame = m_feat_dim * 4;
    int32_t param[4] = {0, 0, 0, 0};
    if (FE_GetFeatParam(m_feature, param) != 0) {
        HSEG_LOG(3, "HSegment: FE_GetFeatParam failed");
        return false;
    }
    m_frame_mtm = param[3];
    // Both setups run even when the first fails, so each can log its own error before the results
    // are combined.
    const bool net = InitNet();
    const bool sse = SSEInit();
    return net && sse;
}

// The cache key joins the path with a tag for the format, so a file read as text and the same file
// read as binary stay separate entries.
std::shared_ptr<const HmmModelSet> HDecode::shared_hmm_set(const std::string& path, bool binary) {
    return base_tools::shared_file_cache<HmmModelSet>::get(
        path, binary ? "aligner binary" : "aligner text",
        [binary](const std::string& file) -> std::unique_ptr<HmmModelSet> {
            auto set = std::make_unique<HmmModelSet>();
            if (!set->ReadFile(file.c_str(), binary)) return nullptr;
            // Done while the set is still writable: after this it is handed out as const to every
            // decoder that asks for the path.
            set->PreLnProb();
            return set;
        });
}

// Resolves the model path as Init does and loads the set ahead of the first decoder. The result is
// an opaque handle that keeps the set alive as long as the caller holds it. Problems with the
// paths or the configuration give null without a log line, and the error_code overloads keep the
// file checks from throwing.
std::shared_ptr<const void> HDecode::Preload(const char* config_path, const char* category) {
    std::error_code error;
    if (config_path == nullptr || category == nullptr || !std::filesystem::is_regular_file(config_path, error))
        return nullptr;
    base_tools::configure config;
    if (!config.load_configure(config_path)) return nullptr;
    config.set_category("/");
    std::string model_path;
    if (!config.set_category(category) || !config.get_prop("hmm_model", model_path)) return nullptr;
    if (!std::filesystem::is_regular_file(model_path, error)) return nullptr;
    return shared_hmm_set(model_path, model_path.find(".bin") != std::string::npos);
}

bool HDecode::ReadHmmModel(const char* path, bool binary) {
    if (path == nullptr) {
        HSEG_LOG(3, "HDecode ReadHmm failed null model file input");
        return false;
    }
    // Every handle's aligner reads the same set: it is parsed once per process, and each
    // decoder scores on a copy of its own (scoring writes into the states' work vectors).
    m_hmm_source = shared_hmm_set(path, binary);
    if (m_hmm_source == nullptr) {
        HSEG_LOG(3, "HmmSegment load HmmDefine file failed");
        return false;
    }
    // The nodes of the network point into this private copy, so it has to outlive them.
    m_hmm_set = std::make_unique<HmmModelSet>();
    if (!m_hmm_set->CopyFrom(*m_hmm_source)) {
        HSEG_LOG(3, "HmmSegment copy of the HMM set failed");
        return false;
    }
    HSEG_LOG(0, "HmmSegment load hmm num : %u", m_hmm_set->GetHmmModelNum());
    return true;
}

// Builds the part of the network that stays the same for every utterance. The start leads to the
// word entry either directly or through the head silence, and the word exit leads to the end
// either directly or through the tail silence, so both silences are optional. A second call does
// nothing.
bool HDecode::InitNet() {
    if (m_start != nullptr) return true;
    m_start = NewNode(nullptr);
    m_word_entry = NewNode(nullptr);
    m_word_exit = NewNode(nullptr);
    m_end = NewNode(nullptr);
    // The order matters to PropagateLinkNode, which walks this list once per frame. The start
    // comes before the word entry and the word exit before the end, so a token crosses such a pair
    // within one pass. The end must be last, as the loop there stops before it.
    for (HNode* node : {m_start, m_word_exit, m_word_entry, m_end})
        if (node != nullptr) m_link_nodes.push_back(node);
    // A failed allocation was not added to the list. The nodes that were created are in it and are
    // released by the destructor.
    if (m_link_nodes.size() != 4) return false;
    m_start->Tokens()[0].score = 0;
    HmmModel* sil = m_hmm_set != nullptr ? m_hmm_set->GetHmmModel(kSilence) : nullptr;
    if (sil == nullptr) {
        HSEG_LOG(3, "HSegment build net failed ,not find silence phone");
        return false;
    }
    m_head_sil = NewNode(sil);
    if (m_head_sil == nullptr || !m_start->AddTrans(m_word_entry, 0) || !m_start->AddTrans(m_head_sil, 0) ||
        !m_head_sil->AddTrans(m_word_entry, 0))
        return false;
    m_hmm_nodes.push_back(m_head_sil);
    m_tail_sil = NewNode(sil);
    if (m_tail_sil == nullptr || !m_word_exit->AddTrans(m_end, 0) || !m_word_exit->AddTrans(m_tail_sil, 0) ||
        !m_tail_sil->AddTrans(m_end, 0))
        return false;
    m_hmm_nodes.push_back(m_tail_sil);
    return true;
}

// Allocates the block in which ViterbDecode repeats a frame once per mixture, the layout that
// GausDist::GetProb reads. It needs the loaded model set, because the largest state decides the
// size.
bool HDecode::SSEInit() {
    if (m_frame_buffer != nullptr) return true;
    if (m_hmm_set == nullptr || m_hmm_set->GetHmmModel(kSilence) == nullptr) {
        HSEG_LOG(3, "HSegment SSE init malloc failed ,not find silence phone");
        return false;
    }
    // Sized for the largest state of the set, so that every state's block fits.
    size_t largest = 0;
    for (const auto& [name, model] : m_hmm_set->GetHmmModel())
        for (int32_t k = 1; k < model->GetStateNum() - 1; ++k)
            largest = std::max(largest, static_cast<size_t>(model->GetState(k).GetDim()) *
                                            static_cast<size_t>(model->GetState(k).GetMixNum()));
    // With 39 dimensions and at most 8 mixtures this is 312 floats, or 1248 bytes before rounding.
    // The rounded end gives the four-wide loads room past the last value.
    const size_t bytes = HAlignedSize(std::max<size_t>(largest, 1) * sizeof(float));
    m_frame_buffer = static_cast<float*>(HMalloc(bytes));
    if (m_frame_buffer == nullptr) {
        HSEG_LOG(3, "HSegment  SSE init failed ,malloc failed");
        return false;
    }
    std::memset(m_frame_buffer, 0, bytes);
    m_buffer_floats = static_cast<int32_t>(bytes / sizeof(float));
    return true;
}

// Each inner list is one alternative pronunciation: its phones are chained in order between word
// entry and word exit, and the lists compete. With no lists, every model except "sp" becomes an
// alternative of a single phone. No arc leads back from the exit to the entry, so a path takes one
// alternative once. After a failure the net is incomplete, and the next call builds it anew.
bool HDecode::BuildNet(const HSEG_PhoneLists& phones) {
    FreeHmmNodes();
    // These arcs point to the nodes just freed, so they have to go before anything walks the
    // network again.
    m_word_entry->RemoveOutTrans();
    // FreeHmmNodes has emptied the list. Without this entry, and the one for the tail silence at
    // the end, Reset and Propagate would pass over the silences.
    m_hmm_nodes.push_back(m_head_sil);
    if (phones.empty()) {
        for (const auto& [name, model] : m_hmm_set->GetHmmModel()) {
            if (name == "sp") continue;
            HNode* node = NewNode(model.get());
            if (node == nullptr) return false;
            m_hmm_nodes.push_back(node);
            if (!m_word_entry->AddTrans(node, 0) || !node->AddTrans(m_word_exit, 0)) return false;
        }
    } else {
        for (const auto& list : phones) {
            HNode* previous = m_word_entry;
            for (const std::string& phone : list) {
                HmmModel* model = m_hmm_set->GetHmmModel(phone.c_str());
                if (model == nullptr) {
                    HSEG_LOG(3, "%s failed,not find mono : %s", "BuildNet", phone.c_str());
                    return false;
                }
                // A phone that occurs twice gets two nodes with separate tokens, both pointing to
                // the same model.
                HNode* node = NewNode(model);
                if (node == nullptr) return false;
                m_hmm_nodes.push_back(node);
                if (!previous->AddTrans(node, 0)) return false;
                previous = node;
            }
            // For an empty inner list `previous` is still the word entry, which links entry and
            // exit directly, with no phone in between.
            if (!previous->AddTrans(m_word_exit, 0)) return false;
        }
    }
    m_hmm_nodes.push_back(m_tail_sil);
    return true;
}

// Has to run between BuildNet and ViterbDecode. The link and silence nodes outlive an utterance,
// so their tokens would otherwise carry over scores and pointers to traces of the previous one.
// Only the start token gets score 0, which makes it the one origin of all paths.
void HDecode::Reset() {
    m_allocator.init();
    for (HNode* node : m_link_nodes) node->Init();
    for (HNode* node : m_hmm_nodes) node->Init();
    m_start->Tokens()[0].score = 0;
    m_best.init();
    m_frame_counter = 0;
}

// Passes tokens on through the nodes that have no model. This consumes no frame and records no
// trace, so link nodes do not show up in the result.
bool HDecode::PropagateLinkNode() {
    for (size_t i = 0; i + 1 < m_link_nodes.size(); ++i) {
        HToken& token = m_link_nodes[i]->Tokens()[0];
        if (token.score > kLogZero) {
            for (HArc* arc = m_link_nodes[i]->OutArcs(); arc != nullptr; arc = arc->next_out) {
                HToken& entry = arc->to->Tokens()[0];
                // Keeps the better of the competing paths; the copy brings the trace along with
                // the score.
                if (entry.score < token.score) entry = token;
            }
        }
        // A token is handed on once. As the start token is set only by Reset, all paths begin with
        // the first frame.
        token.score = kLogZero;
    }
    HToken& end = m_end->Tokens()[0];
    if (end.score > kLogZero) {
        // The newest arrival replaces m_best without a comparison of scores: it accounts for more
        // frames than the earlier one.
        m_best = end;
        end.score = kLogZero;
    }
    return true;
}

// Puts a record of the model just left, and of the frame, in front of the token's history. Older
// records are not changed, so several tokens can share the same earlier part.
bool HDecode::OutPutHmm(HToken& token, HmmModel* hmm, uint64_t frame) {
    void* memory = m_allocator.allocate(sizeof(HTrace));
    if (memory == nullptr) return false;
    HTrace* trace = new (memory) HTrace;
    trace->SetModel(hmm);
    trace->SetLastTrace(token.trace);
    trace->SetFrame(frame);
    token.trace = trace;
    return true;
}

// Advances the tokens of every model node by one frame. `buffer` holds the frame repeated per
// mixture, as ViterbDecode lays it out. Returns false only when no trace could be allocated.
bool HDecode::Propagate(const float* buffer, int32_t frame) {
    for (HNode* node : m_hmm_nodes) {
        HmmModel* hmm = node->Hmm();
        HToken* tok = node->Tokens();
        const int32_t n = hmm->GetStateNum();
        // Runs from the last emitting state down, so that tok[j - 1] still holds the value of the
        // previous frame when state j reads it. Going upwards, a token could pass through several
        // states on one frame. Only staying and moving one state on are considered.
        for (int32_t j = n - 2; j >= 1; --j) {
            const float stay = static_cast<float>(tok[j].score + hmm->GetTransProb(j, j));
            const float move = static_cast<float>(tok[j - 1].score + hmm->GetTransProb(j - 1, j));
            // On a tie the token stays, and its own trace is kept.
            if (move > stay) {
                tok[j].trace = tok[j - 1].trace;
                tok[j].score = move;
            } else {
                tok[j].score = stay;
            }
            // A state that no path has reached skips the mixture computation.
            if (tok[j].score > kLogZero) tok[j].score += hmm->GetEmitProb(j, buffer);
        }
        // The entering token has been used by state 1 above. Left in place, it would enter again
        // on the next frame.
        tok[0].score = kLogZero;
        const double exit = n >= 2 ? tok[n - 2].score + hmm->GetTransProb(n - 2, n - 1) : kLogZero;
        HToken& last = tok[n - 1];
        if (exit <= kLogZero) {
            last.score = kLogZero;
            continue;
        }
        last.trace = tok[n - 2].trace;
        last.score = exit;
        // In the networks built here a model node has a single outgoing arc: to the next phone,
        // the word entry, the word exit or the end. Looking at the first one is therefore enough.
        HArc* arc = node->OutArcs();
        if (arc != nullptr) {
            HToken& entry = arc->to->Tokens()[0];
            if (entry.score < last.score) {
                // The trace is created only after the comparison is won, so losing exits take no
                // memory, and before the copy, so that the entry receives it.
                if (!OutPutHmm(last, hmm, static_cast<uint64_t>(frame))) return false;
                entry = last;
            }
        }
        last.score = kLogZero;
    }
    return true;
}

// For each frame the link nodes go first, which brings the start token to the models before the
// first frame is scored.
bool HDecode::ViterbDecode(const float* frames, int32_t frame_num) {
    // All states share the dimension and the buffer fits the largest one, so this covers its
    // mixture count: 312 floats and 39 dimensions give 8 copies. States with fewer mixtures read
    // only the front part.
    const int32_t copies = m_buffer_floats / m_feat_dim;
    for (int32_t t = 0; t < frame_num; ++t) {
        PropagateLinkNode();
        const float* frame = frames + static_cast<size_t>(t) * m_feat_dim;
        for (int32_t c = 0; c < copies; ++c)
            std::memcpy(m_frame_buffer + static_cast<size_t>(c) * m_feat_dim, frame, sizeof(float) * m_feat_dim);
        if (!Propagate(m_frame_buffer, m_frame_counter)) {
            HSEG_LOG(3, "HSegment decode failed ,no memory for traces");
            return false;
        }
        // The counter belongs to the decoder and runs on until Reset, so frames passed in several
        // calls would be numbered continuously.
        ++m_frame_counter;
    }
    return true;
}

// Turns the trace chain of m_best, which runs from the last model to the first, into m_result in
// time order. It uses up the path: a second call empties m_result and returns false.
bool HDecode::back_trace() {
    m_result.clear();
    if (m_best.score <= kLogZero) return false;
    // A path without a trace went through no model, which is possible when a phone list is empty.
    if (m_best.trace == nullptr) {
        HSEG_LOG(0, "No decode result");
        return false;
    }
    HTrace* reversed = nullptr;
    // Reverses the links in place, with no extra memory; afterwards GetLastTrace leads to the
    // following segment.
    for (HTrace* t = m_best.trace; t != nullptr;) {
        HTrace* next = t->GetLastTrace();
        t->SetLastTrace(reversed);
        reversed = t;
        t = next;
    }
    m_best.trace = reversed;
    uint64_t previous = 0;
    for (HTrace* t = reversed; t != nullptr; t = t->GetLastTrace()) {
        // A trace stores only its end, so each segment starts where the previous one ended, and
        // the first at 0. With a frame step of 10, traces at frames 12 and 40 give 0 to 120 and
        // 120 to 400. Widening to 64 bits first keeps the product from overflowing.
        m_result.push_back(align_mono_t{int64_t{m_frame_mtm} * static_cast<int64_t>(previous),
                                        int64_t{m_frame_mtm} * static_cast<int64_t>(t->GetFrame()),
                                        t->GetModel()->GetName()});
        previous = t->GetFrame();
    }
    // The chain is reversed now; a second back trace of this decode must not walk it.
    m_best.init();
    return !m_result.empty();
}

// Extracts features from the samples and aligns them to `phones`; an empty `phones` lets all
// models compete. On success the segments are in m_result.
bool HDecode::DecodeWave(const char* pcm, uint64_t bytes, const HSEG_PhoneLists& phones) {
    if (pcm == nullptr || bytes == 0) return false;
    if (!BuildNet(phones)) return false;
    if (FE_Reset(m_feature) == 1) {
        HSEG_LOG(3, "HSegment: FE_Reset failed");
        return false;
    }
    FeatData* feat = nullptr;
    if (FE_ExtractFeat(m_feature, pcm, static_cast<size_t>(bytes), &feat, 1) == 1 || feat == nullptr) {
        HSEG_LOG(3, "HSegment: FE_ExtractWave failed");
        return false;
    }
    // ViterbDecode steps through the data by m_feat_dim floats, so a frame of another size would
    // be read at wrong offsets.
    if (feat->feat_size != m_bytes_per_frame) {
        HSEG_LOG(3, "HSegment: input feature dim != model dim : %d : %d ", m_bytes_per_frame, feat->feat_size);
        return false;
    }
    if (feat->frame_mtm != m_frame_mtm) {
        HSEG_LOG(3, "HSegment: input feature frame step != feature confiugre frame step : %d : %d ", m_frame_mtm,
                 feat->frame_mtm);
        return false;
    }
    // With zero frames decoding is skipped, and back_trace then fails because m_best has just been
    // cleared.
    Reset();
    if (feat->frame_num > 0 && (feat->feat_data == nullptr || !ViterbDecode(feat->feat_data, feat->frame_num)))
        return false;
    if (!back_trace()) {
        HSEG_LOG(1, "HDecoe exception ,No decode result");
        return false;
    }
    return true;
}

// Aligns features that the caller has already extracted. Unlike DecodeWave it asks for at least 10
// frames, and it checks the input before BuildNet, so refused input leaves the current network
// alone.
bool HDecode::DecodeFeat(const FeatData* feat, const HSEG_PhoneLists& phones) {
    if (feat == nullptr || feat->feat_data == nullptr || feat->frame_num < 10) {
        HSEG_LOG(3, "HDecode error input feature data null or too short");
        return false;
    }
    if (feat->feat_size != m_bytes_per_frame) {
        HSEG_LOG(3, "HSegment: input feature dim != model dim : %d : %d ", m_bytes_per_frame, feat->feat_size);
        return false;
    }
    if (feat->frame_mtm != m_frame_mtm) {
        HSEG_LOG(3, "HSegment: input feature frame step != feature confiugre frame step : %d : %d ", m_frame_mtm,
                 feat->frame_mtm);
        return false;
    }
    HSEG_LOG(0, "Frame Num :%d  Frame Period: %d  Feature Len : %d", feat->frame_num, m_frame_mtm,
             m_bytes_per_frame);
    if (!BuildNet(phones)) return false;
    Reset();
    if (!ViterbDecode(feat->feat_data, feat->frame_num)) return false;
    if (!back_trace()) {
        HSEG_LOG(1, "HDecoe exception ,No decode result");
        return false;
    }
    return true;
}

// Writes the path as lines of start, end and name to label.txt in the working directory. It reads
// m_best as back_trace does, and both clear it, so only the first of the two to run sees the path.
// The file is emptied even when there is no path to write.
void HDecode::PrintDecodePhone() {
    FILE* file = std::fopen("label.txt", "wb");
    if (file == nullptr) return;
    if (m_best.score > kLogZero && m_best.trace == nullptr) HSEG_LOG(0, "No decode result");
    if (m_best.score > kLogZero) {
        HTrace* reversed = nullptr;
        for (HTrace* t = m_best.trace; t != nullptr;) {
            HTrace* next = t->GetLastTrace();
            t->SetLastTrace(reversed);
            reversed = t;
            t = next;
        }
        uint64_t previous = 0;
        for (HTrace* t = reversed; t != nullptr; t = t->GetLastTrace()) {
            // The factor 0.001 scales the frame step down here, unlike in back_trace: frame 40
            // with a step of 10 is printed as 0.4.
            std::fprintf(file, "%g  %g   %s \n", static_cast<double>(previous * 0.001f * m_frame_mtm),
                         static_cast<double>(t->GetFrame() * 0.001f * m_frame_mtm), t->GetModel()->GetName());
            previous = t->GetFrame();
        }
        m_best.init();
    }
    std::fclose(file);
}

// Counts the models recorded behind the node's first token, following the chain to its end; a null
// node or an empty history gives 0.
int32_t HDecode::TraceCount(HNode* node) const {
    int32_t count = 0;
    if (node == nullptr) return 0;
    for (HTrace* t = node->Tokens()[0].trace; t != nullptr; t = t->GetLastTrace()) ++count;
    return count;
}

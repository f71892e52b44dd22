#pragma once

// One left-to-right HMM of the aligner: state 0 is the non-emitting entry, n-1 the
// non-emitting exit, states 1..n-2 emit through a GausDist each.

#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <string>

#include "recognizer/acoustic/aligner/gaus_dist.h"

namespace base_tools::str_util {
class ftoken_stream;
}

class HmmModelSet;

class HmmModel {
public:
    /// The binary form's largest state count (the text form keeps to it as well).
    static constexpr int32_t kMaxStates = 100;

    HmmModel() = default;
    HmmModel(const HmmModel&) = delete;
    HmmModel& operator=(const HmmModel&) = delete;

    /// (Re)initialises with n states (n >= 2): n-2 empty states and an all-zero n x n
    /// transition matrix; the name is copied when given. Failure: logged, false.
    bool Init(const char* name, int32_t n);

    /// Each row but the exit row must sum to 1 within one float epsilon (summed in
    /// float), and no probability may be negative or not finite.
    bool CheckParam();
    /// True when a row but the exit row puts probability on a move the search never
    /// takes (anything but the self-loop of an emitting state and the next-state move:
    /// skips, backward moves). The set readers warn about such models.
    bool HasUnusedMoves() const;
    /// Transition probabilities to natural logarithms (0 becomes -1e10). Call once.
    void PreLnProb();
    /// Becomes a copy of `other` owned by `set`: own states and transitions are copied,
    /// a state `other` shares is replaced by its counterpart in `shared_of` (other's set's
    /// state -> set's). False when a state cannot be copied or has no counterpart.
    bool CopyFrom(const HmmModel& other, HmmModelSet* set, const std::map<const GausDist*, GausDist*>& shared_of);

    bool ReadFileBin(FILE* file, int64_t file_size);
    bool WriteFileBin(FILE* file) const;
    /// A "~h" body up to "<ENDHMM>"; shared states are looked up in the owner set.
    bool ReadFileTxt(base_tools::str_util::ftoken_stream& in);
    bool WriteFileTxt(FILE* file) const;

    int32_t GetStateNum() const { return m_state_num; }
    const char* GetName() const { return m_name.c_str(); }
    void SetName(const char* name) { m_name = name != nullptr ? name : ""; }
    /// Mixture count and dimension of the first emitting state (0 without one).
    int32_t GetMixNum() const { return m_state_num > 2 ? m_state_refs[0]->GetMixNum() : 0; }
    int32_t GetFeatDim() const { return m_state_num > 2 ? m_state_refs[0]->GetDim() : 0; }
    /// Transition value from state i to state j (a logarithm after PreLnProb).
    float GetTransProb(int32_t i, int32_t j) const { return m_trans[static_cast<size_t>(i) * m_state_num + j]; }
    float* GetTrans() { return m_trans.get(); }
    /// Emitting state k (1..n-2): the model's own, or a shared state of the owner set
    /// (the same object for every model that names it).
    GausDist& GetState(int32_t k) { return *m_state_refs[k - 1]; }
    const GausDist& GetState(int32_t k) const { return *m_state_refs[k - 1]; }
    /// Log likelihood of a frame (repeated once per mixture, see GausDist::GetProb)
    /// under emitting state k.
    float GetEmitProb(int32_t k, const float* frame) { return m_state_refs[k - 1]->GetProb(frame); }
    void SetHmmSet(HmmModelSet* set) { m_hmm_set = set; }
    const HmmModelSet* GetHmmSet() const { return m_hmm_set; }

private:
    int32_t m_state_num = 0;
    std::string m_name;
    std::unique_ptr<GausDist[]> m_states;   ///< n-2 own emitting states; entry k is state k+1
    /// Per emitting state: its own entry of m_states or a state of the owner set.
    std::unique_ptr<GausDist*[]> m_state_refs;
    std::unique_ptr<float[]> m_trans;       ///< n x n, row = from-state
    HmmModelSet* m_hmm_set = nullptr;       ///< owner, for shared states
};

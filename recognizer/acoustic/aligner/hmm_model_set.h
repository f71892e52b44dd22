#pragma once

// The aligner's HMM set: models and shared ("~s") states by name, read from the binary
// or the text form and written in either.
//
// Binary form (little-endian int32 and float32, no padding): HMM count (1..100000),
// then per HMM: name length (0..256), name, state count n (2..100), n-2 state records
// (dimension 1..10000, mixture count 1..1000, means and variances mixture-major,
// weights) and the n x n transition probabilities row by row.
// Text form: HTK-style macros "~s" (shared mixture) and "~h" (HMM), see ReadFileTxt.

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "recognizer/acoustic/aligner/gaus_dist.h"
#include "recognizer/acoustic/aligner/hmm_model.h"

class HmmModelSet {
public:
    static constexpr int32_t kMaxHmms = 100000;
    static constexpr int32_t kMaxNameLength = 256;

    using ModelMap = std::map<std::string, std::unique_ptr<HmmModel>>;

    HmmModelSet() = default;
    HmmModelSet(const HmmModelSet&) = delete;
    HmmModelSet& operator=(const HmmModelSet&) = delete;

    /// Reads the binary form (`binary`) or the text form. A failed read keeps the
    /// models read before the failure. Failure: logged, false.
    bool ReadFile(const char* path, bool binary);
    bool ReadFileBin(const char* path);
    bool ReadFileTxt(const char* path);
    /// Writes every model in name order; stops at the first model that cannot be written.
    bool WriteFile(const char* path, bool binary) const;
    bool WriteFileBin(const char* path) const;
    bool WriteFileTxt(const char* path) const;

    /// Every transition matrix to natural logarithms.
    void PreLnProb();
    /// Becomes a deep copy of `other`: models that share a state in `other` share the
    /// copy's state of the same name. A failed copy (false) leaves part of the models.
    bool CopyFrom(const HmmModelSet& other);

    HmmModel* GetHmmModel(const char* name) const;
    const ModelMap& GetHmmModel() const { return m_models; }
    const GausDist* GetSharedStateGausDist(const char* name) const;
    /// The shared state itself, for the models that use it.
    GausDist* GetSharedState(const char* name);
    uint32_t GetHmmModelNum() const { return static_cast<uint32_t>(m_models.size()); }
    /// Dimension of the first emitting state of the first model in name order that has
    /// one; -1 when no model has an emitting state (an empty set included).
    int32_t GetFeatDim() const;
    /// Adds a model under its name (for writers of sets); false when the name is taken.
    bool AddHmmModel(std::unique_ptr<HmmModel> model);

private:
    // Declared first so that it outlives the models that point into it.
    std::map<std::string, std::unique_ptr<GausDist>> m_shared;
    ModelMap m_models;
};

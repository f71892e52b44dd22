#pragma once

#include <cfloat>
#include <cstdint>
#include <istream>
#include <ostream>
#include <string>
#include <vector>

#include "recognizer/acoustic/dnn_matrix.h"

namespace DX_SR::DNN {

/// HMM-to-network map, one int32 row per HMM: element 0 the state count n (entry and
/// exit included), elements 1 … n − 2 the network output of each emitting state,
/// element n − 1 the index of the HMM's transition matrix. The accessors trust their
/// arguments; verify() at load time makes every stored entry safe to use.
class HmmDnnMap {
public:
    int state_of_hmm(const int& hmm, const int& state) const { return map_.row(hmm)[state]; }
    int hmm_cnt() const { return map_.rows(); }
    int state_cnt(const int& hmm) const { return map_.row(hmm)[0]; }
    int trans_idx(const int& hmm) const { return map_.row(hmm)[map_.row(hmm)[0] - 1]; }

    Matrix<int32_t>& matrix() { return map_; }
    const Matrix<int32_t>& matrix() const { return map_; }

    /// "" when every row has 2 ≤ n ≤ columns, outputs in 0 … outputs − 1 and a
    /// transition index whose matrix (trans_sizes[index] rows and columns) is n × n;
    /// otherwise what is wrong.
    std::string verify(int outputs, const std::vector<int>& trans_sizes) const;

private:
    Matrix<int32_t> map_;
};

/// What an acoustic model answers the decoder about its HMMs, from a verified map and the
/// row pointers of its transition matrices, with every HMM index checked.
class HmmTables {
public:
    using Rows = std::vector<std::vector<const float*>>;
    HmmTables(const HmmDnnMap& map, const Rows& transition_rows) : map_(map), rows_(transition_rows) {}

    bool valid_hmm(int hmm) const { return hmm >= 0 && hmm < map_.hmm_cnt(); }
    /// The network output of an emitting state; −1 outside the map.
    int32_t gmm_index(int hmm, int state) const {
        if (!valid_hmm(hmm) || state < 0 || state >= map_.state_cnt(hmm)) return -1;
        return map_.state_of_hmm(hmm, state);
    }
    /// 0 outside the map.
    int32_t num_states(int hmm) const { return valid_hmm(hmm) ? map_.state_cnt(hmm) : 0; }
    /// Null outside the map.
    const float* const* trans_mat(int hmm) const {
        return valid_hmm(hmm) ? rows_[static_cast<size_t>(map_.trans_idx(hmm))].data() : nullptr;
    }
    /// Element [0][n − 1] of the HMM's transition matrix; log zero outside the map.
    float tee_log_prob(int hmm) const {
        const float* const* rows = trans_mat(hmm);
        return rows == nullptr ? -FLT_MAX : rows[0][num_states(hmm) - 1];
    }

private:
    const HmmDnnMap& map_;
    const Rows& rows_;
};

/// One int matrix in the matrix coding; 0 or −1.
int read_hmmdnn_map(std::istream& is, HmmDnnMap& map);
int write_hmmdnn_map(std::ostream& os, const HmmDnnMap& map);

}  // namespace DX_SR::DNN

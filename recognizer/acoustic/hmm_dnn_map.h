#pragma once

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

/// One int matrix in the matrix coding; 0 or −1.
int read_hmmdnn_map(std::istream& is, HmmDnnMap& map);
int write_hmmdnn_map(std::ostream& os, const HmmDnnMap& map);

}  // namespace DX_SR::DNN

/*
 * Checks an HMM-to-network map against the network and transition matrix sizes, and reads or
 * writes it as one matrix; reading does not call verify(), so that step is the caller's.
 */
#include "recognizer/acoustic/hmm_dnn_map.h"

namespace DX_SR::DNN {

std::string HmmDnnMap::verify(int outputs, const std::vector<int>& trans_sizes) const {
    if (map_.rows() > 0 && map_.cols() < 1) return "rows without columns";
    for (int h = 0; h < map_.rows(); ++h) {
        const int32_t* row = map_.row(h);
        const int n = row[0];
        const std::string where = "hmm " + std::to_string(h) + ": ";
        // Comes before the other checks because n bounds the loop and locates row[n - 1].
        if (n < 2 || n > map_.cols()) return where + "state count " + std::to_string(n);
        // For n = 5 this covers elements 1 to 3, leaving element 4 as the transition index; n = 2
        // skips the loop.
        for (int s = 1; s + 1 < n; ++s)
            if (row[s] < 0 || row[s] >= outputs) return where + "output " + std::to_string(row[s]);
        const int t = row[n - 1];
        if (t < 0 || t >= static_cast<int>(trans_sizes.size())) return where + "transition index " + std::to_string(t);
        // HmmTables::tee_log_prob() reads column n - 1 of this matrix.
        if (trans_sizes[static_cast<size_t>(t)] != n)
            return where + "transition matrix " + std::to_string(t) + " is not " + std::to_string(n) + " x " +
                   std::to_string(n);
    }
    return "";
}

int read_hmmdnn_map(std::istream& is, HmmDnnMap& map) { return read_matrix(is, map.matrix()); }
int write_hmmdnn_map(std::ostream& os, const HmmDnnMap& map) { return write_matrix(os, map.matrix()); }

}  // namespace DX_SR::DNN

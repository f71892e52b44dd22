/*
 * Loads an LSTM acoustic model in two steps: loadModel fills the layer group with the network and
 * its prior and keeps the frame jump, then read_config parses the transition matrices and the HMM
 * map. The second step depends on the first, because it checks the map against the last layer's
 * output width and scales by the stored jump. read_config works on locals and assigns the members
 * after its last check, so a failed call keeps the earlier side data. loadModel replaces the group
 * up front, so a failed load does not keep the old network.
 */
#include "recognizer/acoustic/lstm_dnn_model_resource.h"

#include <algorithm>
#include <cfloat>
#include <cstdio>
#include <fstream>

#include "recognizer/acoustic/dnn_model_resource.h"
#include "base/regular_file.h"

namespace DX_SR::DNN {

namespace {

// Bounds the count taken from the file before the read loop trusts it; 1 << 20 is 1,048,576
// matrices.
constexpr int32_t kMaxTransitions = 1 << 20;

int fail(int line, const std::string& what) {
    std::fprintf(stderr, "lstm_dnn_model_resource.cpp:%d:%s\n", line, what.c_str());
    return -1;
}

}  // namespace

LSTMDnnModelResource::LSTMDnnModelResource() : group(std::make_unique<yk_decoder::ComponentGroup>()) {}

int LSTMDnnModelResource::loadModel(const std::string& dnn_file, const std::string& prior_file, int jp,
                                    uint64_t key) {
    prior_path = prior_file;
    group = std::make_unique<yk_decoder::ComponentGroup>();
    if (!group->Read(dnn_file, true, key)) return fail(__LINE__, "cannot read network file " + dnn_file);
    std::ifstream prior = base_tools::ifstream_regular(prior_file, std::ios::in | std::ios::binary);
    if (!prior.is_open()) return fail(__LINE__, "cannot open prior file " + prior_file);
    if (!group->ReadPrior(prior, true)) return fail(__LINE__, "cannot read prior file " + prior_file);
    if (jp < 1) return fail(__LINE__, "error set jpframe " + std::to_string(jp));
    // Runs after both reads, since it compares the width of the prior with the softmax output.
    const std::string why = group->CheckRunnable();
    if (!why.empty()) return fail(__LINE__, "network " + dnn_file + " cannot run: " + why);
    jp_frame = jp;
    return 0;
}

int LSTMDnnModelResource::read_config(const std::string& config_file) {
    std::ifstream in = base_tools::ifstream_regular(config_file, std::ios::in | std::ios::binary);
    if (!in.is_open()) return fail(__LINE__, "config file not exist " + config_file);
    int32_t t = 0;
    if (!in.read(reinterpret_cast<char*>(&t), 4) || t < 0 || t > kMaxTransitions)
        return fail(__LINE__, "bad transition count in " + config_file);
    std::vector<Matrix<float>> matrices;
    std::vector<int> sizes;
    bool jump = true;
    for (int32_t i = 0; i < t; ++i) {
        Matrix<float> m;
        if (read_matrix(in, m) != 0) return fail(__LINE__, "transition matrix " + std::to_string(i) + " is truncated");
        // One matrix with more than 4 rows turns the jump off for the whole model; with no
        // matrices at all it stays on.
        if (m.rows() > 4) jump = false;
        // A matrix that is not square is recorded as -1, a size no real matrix has, so that verify
        // can tell it apart.
        sizes.push_back(m.rows() == m.cols() ? m.rows() : -1);
        matrices.push_back(std::move(m));
    }
    LstmHmmDnnMap read_map;
    if (read_hmmdnn_map(in, read_map) != 0) return fail(__LINE__, "hmm map is truncated in " + config_file);
    const int outputs = group->NumComponents() > 0 ? group->Comp(group->NumComponents() - 1).OutputDim() : 0;
    const std::string bad = read_map.verify(outputs, sizes);
    if (!bad.empty()) return fail(__LINE__, "hmm map of " + config_file + ": " + bad);
    if (jump) {
        // Log zero (the lowest float) stays log zero instead of overflowing to −inf.
        const float factor = static_cast<float>(jp_frame);
        // With jp_frame 3, a log probability of -0.5 becomes -1.5, while -FLT_MAX times 3 gives
        // minus infinity and std::max lifts it back to -FLT_MAX.
        for (Matrix<float>& m : matrices)
            for (int r = 0; r < m.rows(); ++r)
                for (int c = 0; c < m.cols(); ++c) m.row(r)[c] = std::max(m.row(r)[c] * factor, -FLT_MAX);
    }
    is_jump_wfst = jump;
    transition_matrices = std::move(matrices);
    // The row pointers refer to the matrices' storage, so they must be rebuilt whenever
    // transition_matrices is replaced.
    transition_rows = build_transition_rows(transition_matrices);
    map = std::move(read_map);
    return 0;
}

}  // namespace DX_SR::DNN

// libFuzzer target: any bytes as each of the three fMPE files (mixture, map table,
// matrix) over a tiny valid model; whatever reads must make a transform that runs.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "frontend/fmpe_resource.h"
#include "frontend/hyper_feat.h"
#include "tests/support/fmpe_kit.h"

namespace {

std::shared_ptr<DX_SR::FmpeResource> tiny_resource() {
    const yk_test::TinyFmpe t;
    auto r = std::make_shared<DX_SR::FmpeResource>();
    std::string error;
    std::istringstream cb(yk_test::TinyFmpe::gmm_bytes(t.cb)), cw(yk_test::TinyFmpe::gmm_bytes(t.cw));
    if (DX_SR::FmpeResource::read_gmm(cb, r->code_book, error) != 0) __builtin_trap();
    if (DX_SR::FmpeResource::read_gmm(cw, r->code_word, error) != 0) __builtin_trap();
    std::ostringstream m, x;
    DX_SR::FmpeResource::write_map(m, t.map, 4);
    DX_SR::FmpeResource::write_matrix(x, 2, 28, t.matrix);
    std::istringstream mi(m.str()), xi(x.str());
    if (r->read_map(mi, error) != 0 || r->read_matrix(xi, error) != 0) __builtin_trap();
    return r;
}

void run(const std::shared_ptr<DX_SR::FmpeResource>& r) {
    Fmpe::HyperFeat h(r);
    std::vector<float> frames(static_cast<size_t>(r->code_book.dimension) * 12, 0.5f);
    std::string out;
    h.add_data(std::string(reinterpret_cast<const char*>(frames.data()), frames.size() * 4));
    h.get_data(out, 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const std::string bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    std::string error;
    auto r = tiny_resource();
    std::istringstream in(bytes);
    switch (data[0] % 3) {
    case 0: {
        // A mixture file of the same shape replaces the code book.
        Fmpe::GMMParam g;
        if (DX_SR::FmpeResource::read_gmm(in, g, error) != 0) return 0;
        if (g.mixtures != r->code_book.mixtures || g.dimension != r->code_book.dimension) return 0;
        r->code_book = g;
        break;
    }
    case 1:
        if (r->read_map(in, error) != 0) return 0;
        break;
    default:
        if (r->read_matrix(in, error) != 0) return 0;
        break;
    }
    run(r);
    return 0;
}

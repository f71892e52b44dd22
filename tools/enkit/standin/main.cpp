// enkit_standin: writes a stand-in model folder (en.jmbi, extractor.conf with an4.cms and
// an4.hlda, en_align.hmm, align_feature.txt, report.txt): HMMs sil, sp, the 39 teacher
// phones and every teacher triphone "l-c+r", each on the states of the an4 model's
// context-independent phone (the six phones an4 lacks on near ones).
//   enkit_standin --out DIR --an4 AN4DIR --aligner AN4_ALIGNER_SET_TEXT --mdef-text TEACHER_MDEF_TEXT
// (the aligner reads a set named without ".bin" in its text form)
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "an4_eval_resources.h"
#include "an4_resources.h"
#include "kit_common.h"

namespace {

int run(const std::string& out, const std::string& an4, const std::string& aligner, const std::string& mdef,
        std::string& error) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::create_directories(out, ec);
    if (ec) return (error = "cannot create " + out, -1);
    const std::string base = out + "/";
    DX_SR::GmmModelSet model;
    if (an4kit::make_model(model, {}, error, true) != 0) return -1;
    std::vector<std::pair<std::string, std::string>> aliases;
    for (const auto& [from, to] : an4kit::missing_phone_map()) aliases.emplace_back(enkit::lower(from), enkit::lower(to));
    std::ifstream in(mdef);
    if (!in) return (error = "cannot open " + mdef, -1);
    std::set<std::string> triphones;
    for (std::string line; std::getline(in, line);) {
        const std::vector<std::string> f = enkit::split(line);
        // base lft rt pos attrib tmat states... N
        if (f.size() < 8 || f.back() != "N" || f[1] == "-") continue;
        triphones.insert(enkit::lower(f[1] + "-" + f[0] + "+" + f[2]));
    }
    if (triphones.empty()) return (error = mdef + " lists no triphone", -1);
    for (const auto& t : triphones) aliases.emplace_back(t, t.substr(t.find('-') + 1, t.find('+') - t.find('-') - 1));
    if (enkit::add_hmm_aliases(model, aliases, error) != 0) return -1;
    if (model.write_binary(base + "en.jmbi") != 0) return (error = "cannot write en.jmbi", -1);
    for (const char* f : {"an4.cms", "an4.hlda"}) {
        fs::copy_file(an4 + "/" + f, base + f, fs::copy_options::overwrite_existing, ec);
        if (ec) return (error = "cannot copy " + an4 + "/" + f, -1);
    }
    fs::copy_file(aligner, base + "en_align.hmm", fs::copy_options::overwrite_existing, ec);
    if (ec) return (error = "cannot copy " + aligner, -1);
    const std::string section = an4kit::extractor_section("x");
    const size_t first = section.find('\n') + 1, last = section.rfind("</");
    std::ostringstream report;
    report << "stand-in model: " << triphones.size() << " teacher triphones on the an4 model's states\n";
    if (!enkit::write_text(base + "extractor.conf", section.substr(first, last - first)) ||
        !enkit::write_text(base + "align_feature.txt", "FBank_16k_E_40\n") ||
        !enkit::write_text(base + "report.txt", report.str()))
        return (error = "cannot write the lists", -1);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::string out, an4, aligner, mdef;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string flag = argv[i];
        std::string* target = flag == "--out" ? &out : flag == "--an4" ? &an4 : flag == "--aligner" ? &aligner
                              : flag == "--mdef-text" ? &mdef : nullptr;
        if (target == nullptr) {
            std::fprintf(stderr, "enkit_standin: unknown option %s\n", argv[i]);
            return 2;
        }
        *target = argv[i + 1];
    }
    if (argc % 2 == 0 || out.empty() || an4.empty() || aligner.empty() || mdef.empty()) {
        std::fprintf(stderr, "usage: %s --out DIR --an4 AN4DIR --aligner FILE --mdef-text FILE\n", argv[0]);
        return 2;
    }
    std::string error;
    if (run(out, an4, aligner, mdef, error) != 0) {
        std::fprintf(stderr, "enkit_standin: %s\n", error.c_str());
        return 1;
    }
    return 0;
}

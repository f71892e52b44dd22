// respack: command-line front of the resource package tool side.

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "base/resource_packer.h"
#include "base/str_util.h"

namespace {

using yk_asr_resource_packer::packer_info_t;
using yk_asr_resource_packer::resource_packer;
using yk_asr_resource_packer::resource_t;

// The run_ functions return these and main passes them to the shell; the last line of kUsageText
// states the same numbers, so change both together.
constexpr int kFailed = 1;
constexpr int kUsage = 2;

const char kUsageText[] =
    "usage:\n"
    "  respack pack [--name NAME] [--memo MEMO] <resource_list> <package>\n"
    "      Build <package> from <resource_list>: one resource per line,\n"
    "      \"<res_file_path>  <res_id>  [res_description]\". NAME defaults to the\n"
    "      package's file name; MEMO defaults to empty.\n"
    "  respack extract <package> <folder>\n"
    "      Write every resource to <folder>/<res_id> and the list <folder>/res.list,\n"
    "      which 'respack pack' accepts again.\n"
    "  respack list <package>\n"
    "      Print the package's name, memo and counts, then one line per resource:\n"
    "      <res_id><TAB><size in bytes>.\n"
    "  respack -h | --help\n"
    "Exit status: 0 success, 1 the operation failed, 2 bad command line.\n";

// Returning kUsage lets a caller report and leave in one statement. The text goes to standard
// error here, while a requested help goes to standard output.
int usage_error(const char* why) {
    fprintf(stderr, "respack: %s\n%s", why, kUsageText);
    return kUsage;
}

using base_tools::str_util::printable;

// Options may stand before, between or after the two paths, and a repeated option keeps its last
// value. A lone "-" counts as a path, because only longer words starting with a dash are taken for
// options.
int run_pack(const std::vector<std::string>& args) {
    std::string name;
    std::string memo;
    std::vector<std::string> positional;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--name" || args[i] == "--memo") {
            // Only the end of the line counts as a missing value: in "--memo --name" the memo
            // becomes "--name".
            if (i + 1 >= args.size()) return usage_error("option needs a value");
            (args[i] == "--name" ? name : memo) = args[i + 1];
            // Steps over the value, which would otherwise be parsed again as an option or a path.
            ++i;
        } else if (args[i].size() > 1 && args[i][0] == '-') {
            return usage_error(("unknown option " + args[i]).c_str());
        } else {
            positional.push_back(args[i]);
        }
    }
    if (positional.size() != 2) return usage_error("pack needs <resource_list> <package>");
    // An explicit empty --name gets the default too. For example, "out/en.pkg" gives the name
    // "en.pkg".
    if (name.empty()) name = std::filesystem::path(positional[1]).filename().string();
    if (!resource_packer::pack(name, memo, positional[0], positional[1])) {
        fprintf(stderr, "respack: pack failed\n");
        return kFailed;
    }
    return 0;
}

int run_extract(const std::vector<std::string>& args) {
    if (args.size() != 2) return usage_error("extract needs <package> <folder>");
    if (!resource_packer::extract(args[0], args[1])) {
        fprintf(stderr, "respack: extract failed\n");
        return kFailed;
    }
    return 0;
}

// Prints entries as it reads them, so a damaged package still yields a partial listing on standard
// output before the status becomes kFailed.
int run_list(const std::vector<std::string>& args) {
    if (args.size() != 1) return usage_error("list needs <package>");
    resource_packer packer;
    if (!packer.load_packer(args[0])) {
        fprintf(stderr, "respack: cannot open package %s\n", args[0].c_str());
        return kFailed;
    }
    packer_info_t info;
    packer.pack_info(&info);
    const uint64_t declared = packer.resource_num();
    printf("name: %s\nmemo: %s\nversion: %u\nresources: %" PRIu64 "\nsize: %" PRIu64 " bytes\n",
           printable(info.pack_name).c_str(), printable(info.pack_memo).c_str(), info.version,
           declared, info.pack_size);
    resource_t res;
    uint64_t listed = 0;
    // The loop ends at the first false from next(); the count compared below decides whether that
    // was the regular end or damage.
    while (packer.next(&res)) {
        printf("%s\t%zu\n", printable(res.rid).c_str(), res.data.size());
        ++listed;
    }
    if (listed != declared) {
        fprintf(stderr, "respack: package damaged: %" PRIu64 " of %" PRIu64 " resources readable\n",
                listed, declared);
        return kFailed;
    }
    return 0;
}

int run_command(int argc, char** argv) {
    if (argc < 2) return usage_error("missing command");
    // Help wins over everything else on the line, even where the word stands as an option's value:
    // "respack pack --memo -h" prints the help and packs nothing.
    for (int i = 1; i < argc; ++i) {
        if (strcmp(argv[i], "-h") == 0 || strcmp(argv[i], "--help") == 0) {
            fputs(kUsageText, stdout);
            return 0;
        }
    }
    const std::string command = argv[1];
    // The argc check above keeps argv + 2 within the array; with a command alone this vector is
    // empty, and each run_ function rejects it by its count.
    const std::vector<std::string> args(argv + 2, argv + argc);
    // Exceptions thrown by the standard library, such as a failed allocation, end as a message and
    // kFailed instead of terminating the program.
    try {
        if (command == "pack") return run_pack(args);
        if (command == "extract") return run_extract(args);
        if (command == "list") return run_list(args);
    } catch (const std::exception& e) {
        fprintf(stderr, "respack: %s\n", e.what());
        return kFailed;
    }
    return usage_error(("unknown command " + command).c_str());
}

}  // namespace

int main(int argc, char** argv) {
    int status = run_command(argc, argv);
    // A listing or help that never reached its reader is no success.
    if (fflush(stdout) != 0 || ferror(stdout)) {
        fprintf(stderr, "respack: cannot write to standard output\n");
        // Only a success is overridden, so a bad command line still exits with 2.
        if (status == 0) status = kFailed;
    }
    return status;
}

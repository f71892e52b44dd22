#pragma once

// Runs a command line through the shell (tests pass only their own paths) and collects
// its standard output.

#include <stdio.h>
#include <sys/wait.h>

#include <string>

namespace yk_test {

struct command_result {
    int status = -1;  ///< exit status; -1 when it did not start or ended by a signal
    std::string out;
};

inline command_result command_output(const std::string& command) {
    command_result r;
    FILE* p = popen(command.c_str(), "r");
    if (p == nullptr) return r;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) r.out.append(buf, n);
    const int raw = pclose(p);
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return r;
}

}  // namespace yk_test

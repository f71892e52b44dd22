#pragma once

// Running outside programs with an argument vector (no shell), so texts and paths stay data.
#include <string>
#include <vector>

namespace enkit {

/// The absolute path of the executable `name` found on PATH (or `name` itself when it holds a '/'
/// and is executable); empty when there is none.
std::string find_program(const std::string& name);

/// Runs argv[0] (an absolute path) with `argv`, standard input from /dev/null, standard output to
/// `stdout_path` and standard error to `stderr_path` (either "" for /dev/null; files are truncated),
/// and waits for it. Returns its exit status, or -1 with `error` set when it could not be started or
/// was ended by a signal.
int run_program(const std::vector<std::string>& argv, const std::string& stdout_path, const std::string& stderr_path,
                std::string& error);

}  // namespace enkit

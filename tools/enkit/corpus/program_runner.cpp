/*
 * Finds executables and runs them as child processes, one blocking call per program. The lookup
 * result serves as the first argument of a run, because the spawn call used here does not search
 * PATH itself. A run redirects all three standard streams, starts the child with the parent's
 * environment and waits until it has ended.
 */
#include "program_runner.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sstream>

extern char** environ;

namespace enkit {

std::string find_program(const std::string& name) {
    if (name.empty()) return {};
    // A name with a slash is tested as it stands and never looked up on PATH.
    if (name.find('/') != std::string::npos) return access(name.c_str(), X_OK) == 0 ? name : std::string();
    const char* path = std::getenv("PATH");
    std::istringstream dirs(path ? path : "/usr/bin:/bin");
    for (std::string dir; std::getline(dirs, dir, ':');) {
        if (dir.empty() || dir[0] != '/') continue;  // relative PATH entries would depend on the working folder
        const std::string candidate = dir + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return {};
}

int run_program(const std::vector<std::string>& argv, const std::string& stdout_path, const std::string& stderr_path,
                std::string& error) {
    if (argv.empty()) {
        error = "no program to run";
        return -1;
    }
    std::vector<char*> args;
    // posix_spawn wants non-const pointers but does not change the strings. They point into argv,
    // which outlives the call, and the null pointer added after them marks the end of the list.
    for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const int out_flags = O_WRONLY | O_CREAT | O_TRUNC;
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, stdout_path.empty() ? "/dev/null" : stdout_path.c_str(),
                                     out_flags, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, stderr_path.empty() ? "/dev/null" : stderr_path.c_str(),
                                     out_flags, 0644);
    pid_t pid = 0;
    // posix_spawn returns the error number instead of setting errno, so the message is built from
    // the returned value.
    const int spawned = posix_spawn(&pid, argv[0].c_str(), &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        error = "cannot start " + argv[0] + ": " + std::strerror(spawned);
        return -1;
    }
    int status = 0;
    // A signal caught by this process can interrupt the wait; trying again keeps the child from
    // being left unreaped.
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            error = "cannot wait for " + argv[0] + ": " + std::strerror(errno);
            return -1;
        }
    }
    // Exit statuses run from 0 to 255, so they cannot be mistaken for -1. A non-zero status leaves
    // `error` untouched, and the caller has to judge it.
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    error = argv[0] + " was ended by signal " + std::to_string(WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    return -1;
}

}  // namespace enkit

/* Redirects the process's output descriptors while the engine runs and puts them back afterwards.
   Start saves duplicates of the originals and points the descriptors at temporary files or
   standard error; finish restores them before it replays held lines. A saved descriptor of -1 and
   a NULL file mean nothing to undo, which lets the failure paths and finish share the same
   helpers. The macro must precede the includes to make the POSIX calls visible. */
#define _POSIX_C_SOURCE 200809L

#include "engine_output.h"

#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <sys/types.h>
#include <unistd.h>

static int starts_with(const char* line, const char* prefix) {
    return strncmp(line, prefix, strlen(prefix)) == 0;
}

/* Quiet mode: warnings and errors always; on failure every line but debug and info. */
static int shows(const char* line, int run_failed) {
    /* The prefixes leave out the closing bracket, so "[WARN]" and "[WARNING]" both match. */
    if (starts_with(line, "[WARN") || starts_with(line, "[ERROR")) return 1;
    return run_failed && !starts_with(line, "[DEBUG") && !starts_with(line, "[INFO");
}

static void restore(int* saved, int fd) {
    if (*saved < 0) return;
    dup2(*saved, fd);
    close(*saved);
    *saved = -1;
}

/* Quiet mode: writes the lines of `held` that reach standard error, then closes it. */
static void replay(FILE** held, int run_failed) {
    if (*held == NULL) return;
    /* Writing left the file position at the end. */
    rewind(*held);
    char* line = NULL;
    size_t cap = 0;
    ssize_t n;
    while ((n = getline(&line, &cap, *held)) != -1) {
        if (!shows(line, run_failed)) continue;
        fputs(line, stderr);
        /* Completes an unfinished last line so that the next output does not run into it. */
        if (n > 0 && line[n - 1] != '\n') fputc('\n', stderr);
    }
    free(line);
    fclose(*held);
    *held = NULL;
}

static void drop(FILE** held) {
    if (*held != NULL) fclose(*held);
    *held = NULL;
}

int engine_output_start(engine_output* out, int verbose) {
    out->saved_stdout = -1;
    out->saved_stderr = -1;
    out->held_stdout = NULL;
    out->held_stderr = NULL;
    /* Text buffered so far must leave before the descriptors change, or it would follow them. */
    fflush(stdout);
    fflush(stderr);
    if (!verbose) {
        out->held_stdout = tmpfile();
        /* Each step runs only if the one before succeeded, so the test of saved_stderr covers them
           all. */
        out->held_stderr = out->held_stdout == NULL ? NULL : tmpfile();
        out->saved_stderr = out->held_stderr == NULL ? -1 : dup(STDERR_FILENO);
        if (out->saved_stderr < 0 || dup2(fileno(out->held_stderr), STDERR_FILENO) < 0) {
            /* Kept now because the cleanup calls may overwrite errno. */
            const int error = errno;
            restore(&out->saved_stderr, STDERR_FILENO);
            drop(&out->held_stdout);
            drop(&out->held_stderr);
            fprintf(stderr, "cannot hold back the engine's log (%s); it follows as it comes\n",
                    strerror(error));
        }
    }
    out->saved_stdout = dup(STDOUT_FILENO);
    const int target = out->held_stdout != NULL ? fileno(out->held_stdout) : STDERR_FILENO;
    if (out->saved_stdout < 0 || dup2(target, STDOUT_FILENO) < 0) {
        const int error = errno;
        restore(&out->saved_stdout, STDOUT_FILENO);
        restore(&out->saved_stderr, STDERR_FILENO);
        drop(&out->held_stdout);
        drop(&out->held_stderr);
        fprintf(stderr, "cannot keep standard output for the result: %s\n", strerror(error));
        return -1;
    }
    return 0;
}

void engine_output_finish(engine_output* out, int run_failed) {
    /* Flushed while still redirected; otherwise buffered engine text would reach the result. */
    fflush(stdout);
    fflush(stderr);
    restore(&out->saved_stdout, STDOUT_FILENO);
    restore(&out->saved_stderr, STDERR_FILENO);
    replay(&out->held_stderr, run_failed);
    replay(&out->held_stdout, run_failed);
}

/*
 * Keeps the program's standard output for the result document while the engine runs.
 *
 * The engine logs on standard error ("[LEVEL]\t..." lines); some of its parts write
 * reports of their own without a level, which say what they could not load: the
 * recogniser's diagnostics on standard error, the text front end's on standard output.
 * Between engine_output_start and engine_output_finish neither goes to the program's
 * standard output:
 *   verbose: both go to standard error as they come;
 *   quiet:   both are held in temporary files; at the finish standard error receives
 *            the warning and error entries, and, when the run failed, every other line
 *            but debug and info entries (what went to standard error first).
 */
#ifndef PRON_EVAL_WAV_ENGINE_OUTPUT_H
#define PRON_EVAL_WAV_ENGINE_OUTPUT_H

#include <stdio.h>

typedef struct engine_output {
    int saved_stdout;  /* the program's standard output; -1 when not redirected */
    int saved_stderr;  /* the program's standard error; -1 when not redirected */
    FILE* held_stdout; /* quiet: what the engine wrote on standard output */
    FILE* held_stderr; /* quiet: what the engine wrote on standard error */
} engine_output;

/* Moves standard output (and, quiet, standard error) away from the program's streams.
 * Returns 0, or -1 after a message on standard error when standard output cannot be
 * kept apart; quiet mode that cannot hold the engine's lines falls back to verbose. */
int engine_output_start(engine_output* out, int verbose);

/* Puts the program's streams back and, quiet, writes the kept lines on standard error. */
void engine_output_finish(engine_output* out, int run_failed);

#endif /* PRON_EVAL_WAV_ENGINE_OUTPUT_H */

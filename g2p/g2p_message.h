#pragma once

// The text front end reports its errors on standard output, as the rest of the engine's
// older text components do; every message goes through this one function so that the
// lines of concurrent callers do not interleave.

/// printf-style write of one message to standard output, flushed at once.
void g2p_print(const char* format, ...) __attribute__((format(printf, 1, 2)));

/// Argument checks of the text passes, reporting with the front end's messages: false
/// (after the message) when the handle is missing.
inline bool text_handle_given(const void* handle) {
    if (handle != nullptr) return true;
    g2p_print("\nError! Text handle is NULL!");
    return false;
}

/// False (after the message for the first one missing) unless the source text and the
/// target (`target_given`: its pointers and room) are both there.
inline bool text_args_given(const void* source, bool target_given) {
    if (source == nullptr) {
        g2p_print("\nError! Pointer of source text is NULL!");
        return false;
    }
    if (!target_given) {
        g2p_print("\nError! Pointer of target text is NULL!");
        return false;
    }
    return true;
}

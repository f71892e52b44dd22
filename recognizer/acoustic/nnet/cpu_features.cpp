/*
 * Tells which x86 vector instruction sets the running processor offers, for callers that choose
 * code at run time. Each answer is worked out on the first call and kept in a function-local
 * static; on other processors every function returns false. A true AVX-512F answer also implies
 * AVX2 and FMA.
 */
#include "recognizer/acoustic/nnet/cpu_features.h"

namespace yk_decoder {

#if defined(__x86_64__) || defined(__i386__)
// __builtin_cpu_supports also checks that the OS saves the YMM state.
bool cpu_has_avx2() {
    // The language guarantees that this initialiser runs once even when several threads make the
    // first call together.
    static const bool has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return has;
}

bool cpu_has_avx2_fma() {
    static const bool has = [] {
        __builtin_cpu_init();
        // FMA has its own feature bit, so AVX2 alone does not prove that it is present.
        return __builtin_cpu_supports("avx2") != 0 && __builtin_cpu_supports("fma") != 0;
    }();
    return has;
}

bool cpu_has_avx512f() {
    static const bool has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx512f") != 0 && cpu_has_avx2_fma();
    }();
    return has;
}

bool cpu_has_avx() {
    static const bool has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx") != 0;
    }();
    return has;
}

bool cpu_has_ssse3_sse41() {
    static const bool has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("ssse3") != 0 && __builtin_cpu_supports("sse4.1") != 0;
    }();
    return has;
}
#else
bool cpu_has_ssse3_sse41() { return false; }
bool cpu_has_avx2() { return false; }
bool cpu_has_avx() { return false; }
bool cpu_has_avx2_fma() { return false; }
bool cpu_has_avx512f() { return false; }
#endif

}  // namespace yk_decoder

#pragma once

namespace yk_decoder {

/// True when the processor and the operating system support AVX2 (read once). The
/// library is built for plain x86-64; its AVX2 paths run only when this holds.
bool cpu_has_avx2();

/// True when the processor and the operating system support AVX (read once).
bool cpu_has_avx();

/// True when the processor and the operating system support AVX2 and FMA (read once).
bool cpu_has_avx2_fma();

/// True when the processor and the operating system support AVX-512F, AVX2 and FMA
/// (read once); __builtin_cpu_supports also checks that the OS saves the ZMM state.
bool cpu_has_avx512f();

/// True when the processor supports SSSE3 and SSE4.1 (read once).
bool cpu_has_ssse3_sse41();

}  // namespace yk_decoder

// The upper halves of the vector registers (see vector_state.h).
#include "platform/vector_state.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

namespace {

__attribute__((target("avx"))) void zero_upper() { _mm256_zeroupper(); }

}  // namespace

void clear_upper_vector_state() {
    if (__builtin_cpu_supports("avx")) zero_upper();
}
#else
void clear_upper_vector_state() {}
#endif

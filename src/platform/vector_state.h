// The upper halves of the vector registers, after ISA-L.
//
// ISA-L's AVX2 and AVX-512 code (its inflater, its CRC-32) returns with the
// upper halves of the vector registers still in use. Until they are
// cleared, every SSE instruction the program runs after it waits on them:
// the conversion of a packet's text, compiled to SSE, ran at a fifth of its
// speed for the rest of the import. Every call into that code is followed
// by clear_upper_vector_state().
#pragma once

// Clears them where the processor has them (nothing elsewhere).
void clear_upper_vector_state();

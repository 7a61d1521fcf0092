// The run driver: the command line, the start-up sequence and the dispatch.
//
// vesk_main() performs exactly one command and never returns normally: the
// command ends the process through close_shop or close_shop2. It returns only
// for the early exits (usage: 1; configuration failures end with 255 inside
// read_config).
#pragma once

#include <cstdint>

int vesk_main(int argc, char** argv);

// Export's argument 3 as the per-conference limit, read like a 32-bit strtol:
// leading white space, a sign, the digits up to the first other character; no
// digits give 0 and a value beyond the range stops at its end.
std::int32_t export_limit(const char* text);

// The seven-line usage text, byte for byte.
extern const char* const usage_text;

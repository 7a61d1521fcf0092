// The run driver: the command line, the start-up sequence and the dispatch.
//
// vesk_main() performs exactly one command and never returns normally: the
// command ends the process through close_shop or close_shop2. It returns only
// for the early exits (usage: 1; configuration failures end with 255 inside
// read_config).
#pragma once

int vesk_main(int argc, char** argv);

// The seven-line usage text, byte for byte.
extern const char* const usage_text;

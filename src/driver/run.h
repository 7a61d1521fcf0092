// The run driver: the start-up sequence and the dispatch.
//
// vesk_main() is the thin top: it reads the command line
// (driver/command_line.h), answers help, version, the usage text and a
// refused command line at once (exit code 0 for help and version, 1 for the
// others), and otherwise performs the one command, which never returns
// normally: it ends the process through close_shop or close_shop2
// (configuration failures end with 255 inside read_config).
#pragma once

int vesk_main(int argc, char** argv);

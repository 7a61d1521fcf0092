// Entry point of vesk; the run driver proper is vesk_main() in driver/run.h.
#include "driver/run.h"

int main(int argc, char** argv) { return vesk_main(argc, argv); }

/*
 * Defines the one shared run record; its defaults let early shutdowns skip unopened parts.
 */
#include "config/run.h"

run_state run;

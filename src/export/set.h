// The Set command: moves export pointers so that the next export sends the
// given number of newest messages (again). Ends the run; never returns.
#pragma once

#include <string>

[[noreturn]] void reset_pointers(const std::string& parameter1, const std::string& parameter2);

// Test support shared by unit and end-to-end tests: temporary directories,
// files, and running the real binaries. See harness.cpp.
#pragma once

// The import's view of the status window: which field shows what.
//
// One small adapter so that the import's modules name the fields by their
// meaning; it writes through put_win of the status window.
#pragma once

#include <string>

enum : int {
    STATUS_ACTION = 3,
    STATUS_TO = 4,
    STATUS_FROM = 5,
    STATUS_SUBJECT = 6,
    STATUS_NUMBER = 7,
    STATUS_COUNTS = 8,
};

// Writes text into status field `field` (put_win with the window's current
// attribute).
void show_status(int field, const std::string& text);

/*
 * Forwards one field's text to the status window through put_win.
 */
#include "import/status_view.h"

#include "screen/status.h"

void show_status(int field, const std::string& text) { put_win(status, std::string_view(text), field, 0); }

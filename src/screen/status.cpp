// The title window and the status window with its fields.
#include "screen/status.h"

#include <cstdio>
#include <cstring>

#include "platform/program_version.h"

// Draws the title and status windows and writes values into the status fields. put_title must run
// before create_status_win, since setting the video mode clears the screen. Every put_win form
// checks the field number, applies the field's cut and ends in show_value, which finds its cells
// in the fields table. Both windows are shared globals, and a text_attr set by one write colours
// the later ones.
ScrWindow* wn = nullptr;
ScrWindow* status = nullptr;

namespace {

constexpr int BOX_STYLE = 2;

// Where each status field's label and value go, relative to the window.
struct status_field {
    const char* label;
    std::uint8_t label_row, label_column;
    std::uint8_t value_row, first_column, last_column;
    bool cut;  // the value keeps at most STATUS_CUT characters
};

// Indexed by the field number that put_win takes, so the order of the rows matters. Each label
// ends left of its value area, so blanking a value spares it: "Subject:" fills columns 44 to 51
// and its value starts at 53.
constexpr status_field fields[STATUS_FIELDS] = {
    {"Host BBS:", 1, 27, 1, 37, 46, false},
    {"Conference Name:", 3, 3, 3, 20, 48, true},
    {"Conference Number:", 4, 1, 4, 20, 40, false},
    {"Current Action:", 5, 4, 5, 20, 40, false},
    {"To:", 3, 49, 3, 53, 78, false},
    {"From:", 4, 47, 4, 53, 78, false},
    {"Subject:", 5, 44, 5, 53, 78, true},
    {"Number:", 6, 45, 6, 53, 78, false},
    {"Duplicates/Total:", 6, 2, 6, 20, 40, false},
};

bool valid_field(int field) { return field >= 0 && field < STATUS_FIELDS; }

void show_value(ScrWindow* window, const char* text, int field, std::uint8_t attr) {
    if (window == nullptr) return;
    // Set before the blanking, which takes its background from it; 0 keeps the last colour.
    if (attr != 0) window->text_attr = attr;
    const status_field& f = fields[field];
    // ScrClear takes screen cells, ScrPut cells relative to the window: field 1 of the status
    // window, whose top is row 6, is blanked on screen row 9.
    ScrClear(static_cast<std::uint8_t>(window->top + f.value_row),
             static_cast<std::uint8_t>(window->left + f.first_column),
             static_cast<std::uint8_t>(window->top + f.value_row),
             static_cast<std::uint8_t>(window->left + f.last_column), window->text_attr & 0xF0);
    ScrPut(window, text, f.value_row, f.first_column);
}

void put_centred(const ScrWindow* window, const std::string& text, std::uint8_t row) {
    ScrPut(window, text.c_str(), row, centred_column(text.size()));
}

}  // namespace

std::uint8_t centred_column(std::size_t bytes) {
    // Wraps past 80 bytes: 81 gives 65535, halved 32767, kept as 255, so longer texts must be cut
    // first.
    const auto column = static_cast<std::uint16_t>(80u - static_cast<std::uint16_t>(bytes)) / 2u;
    return static_cast<std::uint8_t>(column);
}

std::string build_date() {
    std::string date = __DATE__;  // "Aug  2 1993"
    if (date.size() > 4 && date[4] == ' ') date[4] = '0';
    return date;
}

std::string build_time() { return __TIME__; }

void put_title() {
    ScrMode mode;
    mode.mode = 3;
    ScrSetMode(mode);
    wn = ScrCreateWindow(3, 1, 15, 1);
    if (wn == nullptr) return;
    ScrPutWindow(wn, 0, 0, 5, 79, BOX_STYLE);
    show_title(wn);
}

void show_title(const ScrWindow* window) {
    char line[100];
    std::snprintf(line, sizeof line, "Welcome to %s, Version %s", program_name, program_version);
    put_centred(window, line, 1);
    std::snprintf(line, sizeof line, "Compiled on %s at %s", build_date().c_str(), build_time().c_str());
    put_centred(window, line, 2);
    put_centred(window, "Moves echo mail between a QWK hub and the Max message bases", 3);
    put_centred(window, "Free software: use it, share it, improve it", 4);
}

void create_status_win() {
    status = ScrCreateWindow(15, 0, 3, 0);
    if (status == nullptr) return;
    ScrPutWindow(status, 6, 0, 16, 79, BOX_STYLE);
    for (const status_field& f : fields) ScrPut(status, f.label, f.label_row, f.label_column);
}

void put_win(ScrWindow* window, std::string& text, int field, std::uint8_t attr) {
    if (!valid_field(field)) return;
    if (fields[field].cut && text.size() > STATUS_CUT) text.resize(STATUS_CUT);
    show_value(window, text.c_str(), field, attr);
}

void put_win(ScrWindow* window, char* text, int field, std::uint8_t attr) {
    if (!valid_field(field) || text == nullptr) return;
    if (fields[field].cut && std::strlen(text) > STATUS_CUT) text[STATUS_CUT] = '\0';
    show_value(window, text, field, attr);
}

void put_win(ScrWindow* window, std::string_view text, int field, std::uint8_t attr) {
    // The copy takes the cut; being a std::string, it picks the overload that cuts in place.
    std::string copy(text);
    put_win(window, copy, field, attr);
}

void put_totals(const std::string& text) { put_centred(status, text, 7); }

void cursor_below_windows() { set_cursor(18, 0); }

// A null text becomes an empty one and blanks the field, whereas the char* form leaves the field
// as it was.
void put_win(ScrWindow* window, const char* text, int field, std::uint8_t attr) {
    put_win(window, std::string_view(text == nullptr ? "" : text), field, attr);
}

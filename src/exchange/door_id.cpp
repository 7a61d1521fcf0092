// DOOR.ID read into its record.
#include "exchange/door_id.h"

#include <algorithm>
#include <string_view>

#include "exchange/hub_text.h"
#include "platform/dos_path.h"

namespace {

// Turns the bytes of a DOOR.ID into a door_id record in one pass. split_hub_text() yields the
// lines, parse_door_id() parts each at its first "=" and picks a take_ function by the key, and
// that function checks or cleans the value and stores it. No input makes the parse fail: what is
// odd becomes a note in d.notes, mostly with its line number counted from 1, and parsing goes on.
// A refused control name is first held in the record and noted only after the last line, since a
// later line may still replace it.
std::string line_no(std::size_t index) { return "line " + std::to_string(index + 1); }

// A yes/no setting: a bare word counts as YES where the word alone is the
// usual form (RECEIPT); anything but YES or NO leaves the default.
void take_flag(door_id& d, bool& flag, std::string_view key, bool bare, std::string_view value, bool bare_is_yes,
               std::size_t index) {
    // Bare means the line had no "=" at all: "RECEIPT" sets the flag, while "RECEIPT =" has an
    // empty value and ends in the note below.
    if (bare && bare_is_yes) {
        flag = true;
    } else if (!bare && same_text_blind(value, "YES")) {
        flag = true;
    } else if (!bare && same_text_blind(value, "NO")) {
        flag = false;
    } else {
        // The flag keeps what it holds by now, which an earlier line may have set: after
        // "MIXEDCASE = YES", a line "MIXEDCASE = 1" leaves it YES, and the note says so.
        add_hub_note(d.notes, line_no(index) + ": " + std::string(key) + " is neither YES nor NO, taken as " +
                                  (flag ? "YES" : "NO"));
    }
}

// The key passed in is the parser's own spelling, not the file's, so the notes carry none of the
// file's bytes. A repeated key overwrites the field, so its last line counts.
void take_text(door_id& d, std::string& field, std::string_view key, std::string_view value, std::size_t index) {
    clean_result c = clean_value(value, DOOR_VALUE_ROOM);
    if (c.changed) add_hub_note(d.notes, line_no(index) + ": control bytes in " + std::string(key) + " made blanks");
    if (c.cut)
        add_hub_note(d.notes, line_no(index) + ": " + std::string(key) + " cut to " + std::to_string(DOOR_VALUE_ROOM) +
                                  " characters");
    field = std::move(c.value);
}

// Everything an earlier CONTROLNAME line set is undone first, which makes the last line decide
// even when it is refused: "HUB1" followed by "TOOLONGNAME" (11 characters) ends with the default
// name, control_name_given false and the reason for the refusal.
void take_control_name(door_id& d, std::string_view value) {
    d.control_name = DEFAULT_CONTROL_NAME;
    d.control_name_given = false;
    d.control_name_refused.clear();
    // Compared as unsigned: where char is signed, a byte from 0x80 up would be negative and pass
    // for a control byte.
    const bool control_byte = std::any_of(value.begin(), value.end(), [](char c) {
        const auto b = static_cast<unsigned char>(c);
        return b < 0x20 || b == 0x7F;
    });
    if (value.empty())
        d.control_name_refused = "empty";
    else if (value.size() > CONTROL_NAME_LEN)
        d.control_name_refused = std::to_string(value.size()) + " characters, more than " +
                                 std::to_string(CONTROL_NAME_LEN);
    else if (control_byte)
        d.control_name_refused = "it holds control bytes";
    if (!d.control_name_refused.empty()) return;
    d.control_name.assign(value);
    d.control_name_given = true;
}

// A file of thousands of them gets one note (noted says it was given).
void take_control_type(door_id& d, std::string_view value, std::size_t index, bool& noted) {
    clean_result c = clean_value(value, CONTROL_TYPE_LEN);
    if (c.value.empty()) return;
    // Put in capitals before the search, so that "add" after "ADD" counts as a repeat.
    c.value = ascii_upper(c.value);
    if (std::find(d.control_types.begin(), d.control_types.end(), c.value) != d.control_types.end()) return;
    // Tested after the search for repeats, so a full list gets its note only when a new value is
    // really lost.
    if (d.control_types.size() >= CONTROL_TYPES_MAX) {
        if (noted) return;
        noted = true;
        add_hub_note(d.notes, line_no(index) + ": more than " + std::to_string(CONTROL_TYPES_MAX) +
                                  " CONTROLTYPE values, the rest passed over");
        return;
    }
    d.control_types.push_back(std::move(c.value));
}

}  // namespace

door_id parse_door_id(std::span<const std::uint8_t> bytes) {
    door_id d;
    d.present = true;
    const hub_text_lines text = split_hub_text(bytes, DOOR_ID_MAX_BYTES);
    d.cut = text.cut;
    bool types_noted = false;
    for (std::size_t i = 0; i < text.lines.size(); ++i) {
        const std::string_view line = text.lines[i];
        // Only the first "=" parts the line; further ones belong to the value.
        const std::size_t eq = line.find('=');
        const bool bare = eq == std::string_view::npos;
        const std::string_view key = trim_blanks(bare ? line : line.substr(0, eq));
        const std::string_view value = bare ? std::string_view{} : trim_blanks(line.substr(eq + 1));
        if (key.empty()) continue;
        if (same_text_blind(key, "DOOR")) {
            take_text(d, d.door, "DOOR", value, i);
        } else if (same_text_blind(key, "VERSION")) {
            take_text(d, d.version, "VERSION", value, i);
        } else if (same_text_blind(key, "SYSTEM")) {
            take_text(d, d.system, "SYSTEM", value, i);
        } else if (same_text_blind(key, "CONTROLNAME")) {
            take_control_name(d, value);
        } else if (same_text_blind(key, "CONTROLTYPE")) {
            take_control_type(d, value, i, types_noted);
        } else if (same_text_blind(key, "RECEIPT")) {
            take_flag(d, d.receipt, "RECEIPT", bare, value, true, i);
        } else if (same_text_blind(key, "MIXEDCASE")) {
            take_flag(d, d.mixed_case, "MIXEDCASE", bare, value, false, i);
        } else if (same_text_blind(key, "FIDOTAG")) {
            take_flag(d, d.fido_tag, "FIDOTAG", bare, value, false, i);
        }
    }
    // An accepted later line has cleared the reason, so only a refusal that stands is noted.
    if (!d.control_name_refused.empty())
        add_hub_note(d.notes, "CONTROLNAME refused (" + d.control_name_refused + "), " + DEFAULT_CONTROL_NAME +
                                  " used instead");
    if (d.cut)
        add_hub_note(d.notes, "larger than " + std::to_string(DOOR_ID_MAX_BYTES) + " bytes, the rest not read");
    return d;
}

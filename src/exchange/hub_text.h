// The small text files a hub puts into its packet about itself (DOOR.ID,
// CONTROL.DAT), as lines, and the clean-up of what is taken from them.
//
// Both files come from the remote system and are only hints: nothing in them
// may crash a reader, grow without bound or carry a control byte into a
// field that a message header, the log or the screen shows. So a file is
// read up to a cap; its lines end at CR LF, at a lone LF or at a lone CR (DOS
// and other writers all occur); a Ctrl-Z (0x1A) ends the text, as DOS text
// files end. What a line says is taken through clean_value(), which bounds
// and cleans it. The problems a reader meets are gathered as short notes in
// the program's own words (never the file's bytes), at most HUB_NOTES_MAX.
//
// Ownership: the lines are views into the caller's bytes and live as long as
// they do.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

struct hub_text_lines {
    std::vector<std::string_view> lines;
    bool cut = false;  // the bytes went past the cap; what follows it is not read
};

// The lines of the first cap bytes (up to a Ctrl-Z), each without its line
// end. A last line without a line end counts; an empty file has no lines.
hub_text_lines split_hub_text(std::span<const std::uint8_t> bytes, std::size_t cap);

// v with every byte below 0x20 and 0x7F made a blank, blanks at both ends
// removed, and cut to room bytes. changed says whether a control byte was
// replaced, cut whether it was longer than room.
struct clean_result {
    std::string value;
    bool changed = false;
    bool cut = false;
};
clean_result clean_value(std::string_view v, std::size_t room);

// v without blanks and tabs at both ends.
std::string_view trim_blanks(std::string_view v);

// ASCII case-blind equality.
bool same_text_blind(std::string_view a, std::string_view b);

// Appends a note, keeping at most HUB_NOTES_MAX: the last place then says that
// more were passed over.
constexpr std::size_t HUB_NOTES_MAX = 12;
void add_hub_note(std::vector<std::string>& notes, std::string note);

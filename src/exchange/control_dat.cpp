// CONTROL.DAT read into its record.
#include "exchange/control_dat.h"

#include <string_view>

#include "exchange/hub_text.h"

namespace {

constexpr std::size_t FIRST_PAIR = 11;  // index of line 12
// One past the largest 16-bit number, used both as the range limit for conference numbers and as
// the size of the table that spots repeats.
constexpr std::uint32_t CONFERENCE_NUMBERS = 65536;

// The lines, and what cleaning their values changed: a file of thousands of
// odd lines gets one note of each kind, naming the first.
struct reader {
    const std::vector<std::string_view>& lines;
    control_dat& d;
    // Each counter goes with the index of the first line that raised it. The reader only refers to
    // the lines and the record, so both must outlive it.
    std::size_t changed = 0, first_changed = 0, cut = 0, first_cut = 0;

    // An index past the end reads as an empty line, so callers need no bounds check. Where a
    // missing line must be told from an empty one, they test lines.size() themselves.
    std::string_view line(std::size_t index) const { return index < lines.size() ? lines[index] : std::string_view{}; }

    // Call this once for each line, since a second call would count the same odd line twice.
    std::string value(std::size_t index, std::size_t room = CONTROL_VALUE_ROOM) {
        clean_result c = clean_value(line(index), room);
        if (c.changed && changed++ == 0) first_changed = index;
        if (c.cut && cut++ == 0) first_cut = index;
        return std::move(c.value);
    }

    // Must run after the last value() call, or later lines go uncounted. Indexes start at 0, hence
    // the + 1 for line numbers.
    void note_cleaning() {
        if (changed)
            add_hub_note(d.notes, "control bytes made blanks on " + std::to_string(changed) +
                                      " lines, the first on line " + std::to_string(first_changed + 1));
        if (cut)
            add_hub_note(d.notes, std::to_string(cut) + " values cut to their room, the first on line " +
                                      std::to_string(first_cut + 1));
    }
};

// A whole number, blanks around it allowed, a sign before it; no number
// when anything else is there. A value of more digits than fit is out of
// every range and given as the largest.
std::optional<long long> whole_number(std::string_view v) {
    v = trim_blanks(v);
    bool negative = false;
    if (!v.empty() && (v.front() == '-' || v.front() == '+')) {
        negative = v.front() == '-';
        v.remove_prefix(1);
    }
    // Catches blank text as well as a sign standing alone.
    if (v.empty()) return std::nullopt;
    long long n = 0;
    for (char c : v) {
        if (c < '0' || c > '9') return std::nullopt;
        // Digits stop being added once n reaches 10^12, so n never passes 9,999,999,999,999 and
        // cannot overflow; twenty nines give thirteen. The remaining characters are still checked,
        // so a long number with a letter at its end is no number.
        if (n < 1000000000000LL) n = n * 10 + (c - '0');
    }
    return negative ? -n : n;
}

void read_header(reader& r) {
    control_dat& d = r.d;
    d.bbs_name = r.value(0);
    d.city = r.value(1);
    d.phone = r.value(2);
    d.sysop = r.value(3);
    if (r.lines.size() < 5) {
        add_hub_note(d.notes, "no line 5 (serial number and BBS ID)");
    } else {
        const std::string line5 = r.value(4);
        // The first comma splits the line, so "123, HUB" gives serial "123" and BBS ID "HUB", and
        // a further comma would stay in the ID.
        const std::size_t comma = line5.find(',');
        if (comma == std::string::npos) {
            add_hub_note(d.notes, "line 5 holds no BBS ID");
            d.serial = line5;
        } else {
            d.serial.assign(trim_blanks(std::string_view(line5).substr(0, comma)));
            d.bbs_id.assign(trim_blanks(std::string_view(line5).substr(comma + 1)));
            if (d.bbs_id.size() > CONTROL_BBS_ID_LEN) {
                add_hub_note(d.notes, "line 5: a BBS ID of " + std::to_string(d.bbs_id.size()) +
                                          " characters, more than 8, refused");
                d.bbs_id.clear();
            }
        }
    }
    d.date = r.value(5);
    d.user_name = r.value(6, CONTROL_USER_NAME_ROOM);
    // Read with line() and not value(), so odd bytes here are not counted as cleaned; they simply
    // make the text no number. A missing line leaves the count unset without a note.
    if (const auto n = whole_number(r.line(9)); n && *n >= 0 && *n <= 0xFFFFFFFFLL)
        d.message_count = static_cast<std::uint32_t>(*n);
    else if (r.lines.size() > 9)
        add_hub_note(d.notes, "line 10: the message count is no number");
    if (const auto n = whole_number(r.line(10)); n && *n >= 0 && *n < CONFERENCE_NUMBERS)
        d.highest_index = static_cast<std::uint16_t>(*n);
    else if (r.lines.size() > 10)
        add_hub_note(d.notes, "line 11: the highest conference index is no number from 0 to 65535; the list "
                              "is read while its lines are numbers");
}

// The pairs from line 12 on; returns the index of the first line after them.
std::size_t read_conferences(reader& r) {
    control_dat& d = r.d;
    const std::size_t promised = d.highest_index ? std::size_t{*d.highest_index} + 1 : SIZE_MAX;
    std::vector<bool> seen(CONFERENCE_NUMBERS, false);
    std::size_t pairs = 0, out_of_range = 0, repeated = 0, first_out = 0, first_repeat = 0;
    std::size_t at = FIRST_PAIR;
    // A pair needs both its lines. A number on the very last line is not taken as a pair; the
    // returned index then points at it.
    while (pairs < promised && at + 1 < r.lines.size()) {
        const auto n = whole_number(r.lines[at]);
        if (!n) break;
        // Counted before the range and repeat checks, so a pair passed over still uses up one
        // promised place. With 3 promised, the numbers 5, 5 and 70000 keep one conference, and the
        // line after them is still taken as the welcome file.
        ++pairs;
        // This test has to come before the lookup in seen, which has no place for a number outside
        // the range.
        if (*n < 0 || *n >= CONFERENCE_NUMBERS) {
            if (out_of_range++ == 0) first_out = at;
        } else if (seen[static_cast<std::size_t>(*n)]) {
            if (repeated++ == 0) first_repeat = at;
        } else {
            seen[static_cast<std::size_t>(*n)] = true;
            d.conferences.push_back({static_cast<std::uint16_t>(*n), r.value(at + 1)});
        }
        at += 2;
    }
    if (out_of_range)
        add_hub_note(d.notes, std::to_string(out_of_range) + " conference numbers outside 0-65535 passed over, "
                              "the first on line " + std::to_string(first_out + 1));
    if (repeated)
        add_hub_note(d.notes, std::to_string(repeated) + " conference numbers listed again passed over, the first "
                              "on line " + std::to_string(first_repeat + 1));
    if (d.highest_index && pairs < promised)
        add_hub_note(d.notes, "line 11 promises " + std::to_string(promised) + " conferences, the file lists " +
                                  std::to_string(pairs));
    return at;
}

}  // namespace

control_dat parse_control_dat(std::span<const std::uint8_t> bytes) {
    control_dat d;
    d.present = true;
    const hub_text_lines text = split_hub_text(bytes, CONTROL_DAT_MAX_BYTES);
    d.cut = text.cut;
    reader r{text.lines, d};
    // The header comes first because read_conferences() takes its limit from highest_index. The
    // index it returns then places the three file names.
    read_header(r);
    std::size_t at = read_conferences(r);
    if (at < text.lines.size()) d.hello = r.value(at);
    if (at + 1 < text.lines.size()) d.news = r.value(at + 1);
    if (at + 2 < text.lines.size()) d.goodbye = r.value(at + 2);
    r.note_cleaning();
    if (d.cut)
        add_hub_note(d.notes, "larger than " + std::to_string(CONTROL_DAT_MAX_BYTES) + " bytes, the rest not read");
    return d;
}

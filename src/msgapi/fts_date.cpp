// The FidoNet date text (see fts_date.h).

#include "msgapi/fts_date.h"

#include <string>
#include <vector>

#include "msgapi/dos_stamp.h"

namespace {

// Turns stamps into fixed-width date text and reads several date layouts back into stamps. The
// parser cuts the text into blank-separated views and tries one layout after another; a helper
// that returns false lets the next one have its turn. The first layout that fits is packed by
// make_stamp, which cuts oversized values instead of refusing them.
const char* const month_names[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The month named by the first three characters, case-blind; January when
// nothing matches.
int month_of(std::string_view word) {
    // The length test guards the read of word[2]. Only three letters count, so "March" gives 3,
    // and an unknown name does not reject the date.
    if (word.size() >= 3)
        for (int m = 0; m < 12; ++m) {
            const char* n = month_names[m];
            if (lower(word[0]) == lower(n[0]) && lower(word[1]) == lower(n[1]) && lower(word[2]) == lower(n[2]))
                return m + 1;
        }
    return 1;
}

// A whole token of decimal digits, kept small enough not to overflow.
bool number_of(std::string_view t, int& out) {
    // Six digits keep v at 999999 or less, well inside an int.
    if (t.empty() || t.size() > 6) return false;
    int v = 0;
    for (char c : t) {
        if (!is_digit(c)) return false;
        v = v * 10 + (c - '0');
    }
    out = v;
    return true;
}

// Splits "a<sep>b[<sep>c]" into exactly want (2 or 3) numbers.
bool numbers_of(std::string_view t, char sep, int want, int out[3]) {
    int count = 0;
    while (true) {
        std::size_t end = t.find(sep);
        std::string_view part = t.substr(0, end);
        // The count is tested before out[count] is touched, so a fourth part cannot write past the
        // array. An empty part fails too, as in "14:30:".
        if (count == 3 || !number_of(part, out[count])) return false;
        ++count;
        if (end == std::string_view::npos) break;
        t.remove_prefix(end + 1);
    }
    return count == want;
}

int full_year(int y) {
    // 24 becomes 2024 and 99 becomes 1999; 100 and above pass unchanged.
    if (y < 80) return 2000 + y;
    if (y < 100) return 1900 + y;
    return y;
}

std::vector<std::string_view> blank_split(std::string_view text) {
    std::vector<std::string_view> out;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
        std::size_t start = i;
        while (i < text.size() && text[i] != ' ' && text[i] != '\t') ++i;
        // Trailing blanks end the scan with i equal to start, and no empty token is added.
        if (i > start) out.push_back(text.substr(start, i - start));
    }
    return out;
}

// "dd Mon yy hh:mm[:ss]" from tokens[first...]; seconds only when allowed.
bool day_month_year_time(const std::vector<std::string_view>& tok, std::size_t first, bool seconds, SCOMBO& out) {
    if (tok.size() < first + 4) return false;
    int day, year, hms[3];
    if (!number_of(tok[first], day) || !number_of(tok[first + 2], year)) return false;
    // Without this test "15 03 24 14:30" would be accepted as January, because month_of never
    // fails.
    if (tok[first + 1].empty() || is_digit(tok[first + 1][0])) return false;
    if (!numbers_of(tok[first + 3], ':', seconds ? 3 : 2, hms)) return false;
    if (!seconds) hms[2] = 0;
    out = make_stamp(full_year(year), month_of(tok[first + 1]), day, hms[0], hms[1], hms[2]);
    return true;
}

}  // namespace

void format_fts_date(SCOMBO stamp, std::uint8_t out[FTS_DATE_SIZE]) {
    // "DD Mon YY  HH:MM:SS": every field of a stamp is below 100 (the
    // widest, the minute, has 6 bits), so two digits each, as %02d gives
    // them. Written for every message stored, hence without printf.
    stamp_parts p = split_stamp(stamp);
    const int day = p.day == 0 ? 1 : p.day;
    const char* month = (p.month >= 1 && p.month <= 12) ? month_names[p.month - 1] : month_names[0];
    auto two = [&](std::size_t at, int v) {
        out[at] = static_cast<std::uint8_t>('0' + v / 10);
        out[at + 1] = static_cast<std::uint8_t>('0' + v % 10);
    };
    two(0, day);
    out[2] = ' ';
    for (int i = 0; i < 3; ++i) out[3 + i] = static_cast<std::uint8_t>(month[i]);
    out[6] = ' ';
    two(7, p.year % 100);
    out[9] = out[10] = ' ';
    two(11, p.hour);
    out[13] = ':';
    two(14, p.minute);
    out[16] = ':';
    two(17, p.second);
    out[19] = 0;
}

SCOMBO parse_fts_date(std::string_view text) {
    std::vector<std::string_view> tok = blank_split(text);
    SCOMBO s;
    if (day_month_year_time(tok, 0, true, s)) return s;
    if (day_month_year_time(tok, 0, false, s)) return s;
    // A leading weekday is not a number, so both tries above fail on it; starting at token 1 skips
    // it without checking its spelling.
    if (!tok.empty() && day_month_year_time(tok, 1, false, s)) return s;
    if (tok.size() >= 2) {
        int mdy[3], hms[3];
        // Month comes first here: "03/15/24" is 15 March 2024.
        if (numbers_of(tok[0], '/', 3, mdy) && numbers_of(tok[1], ':', 3, hms))
            return make_stamp(full_year(mdy[2]), mdy[0], mdy[1], hms[0], hms[1], hms[2]);
    }
    return make_stamp(1980, 1, 1, 0, 0, 0);
}

std::string_view field_text(const std::uint8_t* field, std::size_t size) {
    std::size_t n = 0;
    while (n < size && field[n] != 0) ++n;
    // The view points into the field itself, so the field must outlive it.
    return std::string_view(reinterpret_cast<const char*>(field), n);
}

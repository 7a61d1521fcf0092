// veskutil check: the findings list and its printing.
#include "check_findings.h"

#include <algorithm>
#include <cstdio>

// Collects findings in groups, prints them with totals, and holds the text helpers that the checks
// build their lines from. A topic is found again by its name, so a check may come back to one and
// its new lines join the earlier ones. current_ is the index of the group that add appends to, and
// it stays valid because groups are never removed. quoted and shown both go through visible, so
// odd bytes look the same in either.
void findings::topic(const std::string& name) {
    for (std::size_t i = 0; i < groups_.size(); ++i)
        if (groups_[i].name == name) {
            current_ = i;
            return;
        }
    groups_.push_back({name, {}});
    current_ = groups_.size() - 1;
}

void findings::add(level l, const std::string& text) {
    // A finding added before any topic call still needs a group, or current_ would index an empty
    // vector.
    if (groups_.empty()) topic("General");
    groups_[current_].lines.emplace_back(l, text);
}

bool findings::any_error() const {
    for (const group& g : groups_)
        for (const auto& line : g.lines)
            if (line.first == level::error) return true;
    return false;
}

void findings::print() const {
    int counts[3] = {};
    for (const group& g : groups_) {
        if (g.lines.empty()) continue;
        std::printf("\n%s\n", g.name.c_str());
        for (const auto& [l, text] : g.lines) {
            static const char* const marks[] = {"ok", "warning", "error"};
            // The enumerator's value indexes both counts and marks, so the order in level must
            // stay ok, warning, error.
            ++counts[static_cast<int>(l)];
            std::printf("  %-8s %s\n", marks[static_cast<int>(l)], text.c_str());
        }
    }
    std::printf("\n%d ok, %d warning%s, %d error%s: %s\n", counts[0], counts[1], counts[1] == 1 ? "" : "s", counts[2],
                counts[2] == 1 ? "" : "s",
                counts[2] ? "a run of vesk would stop or lose work (see the errors above)"
                          : "nothing would stop a run of vesk");
}

std::string line_of(std::string_view text, std::size_t at) {
    at = std::min(at, text.size());
    return "line " + std::to_string(std::count(text.begin(), text.begin() + static_cast<long>(at), '\n') + 1) + ": ";
}

std::string visible(std::string_view text) {
    static constexpr std::string_view BOM = "\xEF\xBB\xBF";
    // Both are npos when the text is all blanks, and then each blank is marked. In " a b " only
    // the outer two are.
    const std::size_t first = text.find_first_not_of(' ');
    const std::size_t last = text.find_last_not_of(' ');
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (text.substr(i, BOM.size()) == BOM) {
            out += "<BOM>";
            // The loop's own step passes the third byte of the mark.
            i += BOM.size() - 1;
        } else if (c == '\t') {
            out += "<TAB>";
        } else if (c == ' ' && (first == std::string_view::npos || i < first || i > last)) {
            out += "<blank>";
        } else if (c < 0x20 || c == 0x7F) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

std::string quoted(std::string_view text) { return "\"" + visible(text) + "\""; }

std::string shown(std::string_view path) {
    const bool drive = path.size() >= 2 && path[1] == ':' &&
                       ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
    // The separators at the end (the one vesk adds to a directory) apart, so
    // that a blank before them shows as one at the value's end.
    std::size_t end = path.size();
    while (end > 0 && (path[end - 1] == '/' || path[end - 1] == '\\')) --end;
    std::string out = visible(path.substr(0, end)) + std::string(path.substr(end));
    if (!drive) std::replace(out.begin(), out.end(), '\\', '/');
    return out;
}

std::size_t edit_distance(std::string_view a, std::string_view b) {
    auto fold = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; };
    // One row serves for the whole table: after pass i, row[j] is the distance from the first i
    // letters of a to the first j of b. For "AB" against "b" it goes from 0 1 to 1 1 to 2 1, so
    // the result is 1.
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            // Kept before row[j] is overwritten, since it is the diagonal of the next column.
            std::size_t above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (fold(a[i - 1]) == fold(b[j - 1]) ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

// veskutil check: the findings list and its printing.
#include "check_findings.h"

#include <algorithm>
#include <cstdio>

// Selects the group that add appends to, reusing one with exactly the same name. current_ is an
// index, not a pointer, so it stays valid when groups_ grows.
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
    // A finding added before any topic needs a group to go into; without this, groups_[0] would
    // not exist.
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
    // counts and marks are both indexed by the level's value, so they must keep the enum's order.
    int counts[3] = {};
    for (const group& g : groups_) {
        // A topic that was opened but got no findings prints no heading.
        if (g.lines.empty()) continue;
        std::printf("\n%s\n", g.name.c_str());
        for (const auto& [l, text] : g.lines) {
            static const char* const marks[] = {"ok", "warning", "error"};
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

std::string quoted(std::string_view text) {
    std::string out = "\"";
    // As unsigned char, bytes from 0x80 up are not mistaken for control bytes and pass unchanged;
    // a tab becomes \x09.
    for (unsigned char c : text) {
        if (c < 0x20 || c == 0x7F) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

// The hub's own text files as lines, and the clean-up of their values.
#include "exchange/hub_text.h"

#include <algorithm>

// Cuts a hub's text into lines and supplies the helpers that trim, clean and compare what its
// readers take from them. The lines are views, whereas clean_value() returns its own copy.
hub_text_lines split_hub_text(std::span<const std::uint8_t> bytes, std::size_t cap) {
    hub_text_lines out;
    if (bytes.size() > cap) {
        out.cut = true;
        bytes = bytes.first(cap);
    }
    const auto eof = std::find(bytes.begin(), bytes.end(), std::uint8_t{0x1A});
    const std::size_t end = static_cast<std::size_t>(eof - bytes.begin());
    const char* text = reinterpret_cast<const char*>(bytes.data());
    std::size_t start = 0;
    for (std::size_t i = 0; i < end; ++i) {
        if (text[i] != '\r' && text[i] != '\n') continue;
        out.lines.emplace_back(text + start, i - start);
        // CR LF is one line end; without this skip an empty line would follow each, and line
        // numbers counted from the index would be wrong.
        if (text[i] == '\r' && i + 1 < end && text[i + 1] == '\n') ++i;
        start = i + 1;
    }
    if (start < end) out.lines.emplace_back(text + start, end - start);
    return out;
}

std::string_view trim_blanks(std::string_view v) {
    auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!v.empty() && blank(v.front())) v.remove_prefix(1);
    while (!v.empty() && blank(v.back())) v.remove_suffix(1);
    return v;
}

clean_result clean_value(std::string_view v, std::size_t room) {
    clean_result r;
    r.value.assign(v);
    for (char& c : r.value) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x20 || b == 0x7F) {
            // A tab becomes a blank like the others but is not reported as a change.
            r.changed = r.changed || b != '\t';
            c = ' ';
        }
    }
    const std::string_view t = trim_blanks(r.value);
    std::string trimmed(t);
    if (trimmed.size() > room) {
        r.cut = true;
        trimmed.resize(room);
        // The cut may leave a blank at the end: "ABC DEF" with room 4 becomes "ABC " and then
        // "ABC".
        trimmed.assign(trim_blanks(trimmed));
    }
    r.value = std::move(trimmed);
    return r;
}

bool same_text_blind(std::string_view a, std::string_view b) {
    // Folds A to Z only, so the result does not depend on the locale.
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

void add_hub_note(std::vector<std::string>& notes, std::string note) {
    // With a maximum of 12, eleven notes go in as given, the twelfth place takes the closing line,
    // and later ones are dropped.
    if (notes.size() + 1 < HUB_NOTES_MAX)
        notes.push_back(std::move(note));
    else if (notes.size() + 1 == HUB_NOTES_MAX)
        notes.push_back("more problems, not listed");
}

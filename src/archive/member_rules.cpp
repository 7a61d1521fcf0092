// The member rules (see member_rules.h).
#include "archive/member_rules.h"

#include <array>
#include <cctype>

namespace {

// The part of a component before its first dot, the name DOS looks at for a
// device: "nul.ptr" and "NUL" both name the null device.
bool names_device(std::string_view component) {
    // Without a dot, find gives npos and substr takes the whole component. For ".." the base is
    // empty, which matches no device.
    std::string base;
    for (char c : component.substr(0, component.find('.')))
        base.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
    static constexpr std::array<std::string_view, 5> fixed = {"CON", "PRN", "AUX", "NUL", "CLOCK$"};
    for (std::string_view d : fixed)
        if (base == d) return true;
    // Just the digits 1 to 9 count: "com1.txt" is refused, while "COM0" and "COM10" pass.
    return base.size() == 4 && (base.compare(0, 3, "COM") == 0 || base.compare(0, 3, "LPT") == 0) && base[3] >= '1' &&
           base[3] <= '9';
}

}  // namespace

std::string unsafe_member_name(std::string_view name) {
    if (name.empty()) return "the name is empty";
    if (name[0] == '/') return "the name is absolute";
    // Refuses "C:FILE" as well as "C:/FILE"; no slash is needed after the colon.
    if (name.size() >= 2 && name[1] == ':' && std::isalpha(static_cast<unsigned char>(name[0])))
        return "the name starts with a drive";
    // Has to come before the loop, which splits at '/' only and would take "a\..\b" for one
    // harmless component.
    if (name.find('\\') != std::string_view::npos) return "the name holds a backslash";
    std::size_t start = 0;
    // With "a/b" the parts start at 0 and 2, and start 4 is past the size of 3, which ends the
    // loop. After a closing slash, as in "a/", the last part is empty and passes.
    while (start <= name.size()) {
        std::size_t end = name.find('/', start);
        if (end == std::string_view::npos) end = name.size();
        const std::string_view part = name.substr(start, end - start);
        // Refused wherever it stands, so "a/../b" fails although it would stay inside the
        // directory; a name such as "..x" is not affected.
        if (part == "..") return "the name climbs out of the directory (..)";
        if (names_device(part)) return "the name is that of a DOS device";
        start = end + 1;
    }
    return "";
}

std::string refused_member_kind(member_kind kind, bool encrypted) {
    switch (kind) {
    case member_kind::directory:
        return "a directory, not a plain file";
    case member_kind::link:
        return "a link, not a plain file";
    case member_kind::other:
        return "a device or pipe, not a plain file";
    case member_kind::file:
        break;
    }
    // Reached by plain files only, so an encrypted link is reported as a link. An empty text means
    // the member is accepted.
    return encrypted ? "encrypted" : "";
}

std::string_view member_file_name(std::string_view name) {
    const std::size_t slash = name.rfind('/');
    // "dir/a.txt" gives "a.txt" and "dir/" gives "". The result is a view into the caller's name
    // and lives no longer than that does.
    return slash == std::string_view::npos ? name : name.substr(slash + 1);
}

std::string byte_count_text(std::uint64_t bytes) {
    // Whole multiples only, so nothing is rounded: 2097152 gives "2 MiB", 1572864 stays "1572864
    // bytes".
    if (bytes >= (1ull << 20) && bytes % (1ull << 20) == 0) return std::to_string(bytes >> 20) + " MiB";
    return std::to_string(bytes) + " bytes";
}

// Control information on export; see control_info.h.
#include "export/control_info.h"

namespace {

constexpr std::uint8_t SOH = 0x01;

bool ends_value(std::uint8_t c) { return c == SOH || c == 0 || c == '\r' || c == '\n'; }

}  // namespace

std::optional<std::string> control_item(std::span<const std::uint8_t> ctrl, std::string_view key) {
    for (std::size_t i = 0; i < ctrl.size(); ++i) {
        // Stops the scan for good, so a ^A left in the bytes after the NUL can't start an item.
        if (ctrl[i] == 0) break;  // the buffer ends at its NUL
        if (ctrl[i] != SOH) continue;
        std::size_t p = i + 1;
        std::size_t k = 0;
        while (k < key.size() && p < ctrl.size() && ctrl[p] == static_cast<std::uint8_t>(key[k])) ++p, ++k;
        // The colon must follow at once: for key "MSGID", an item "MSGIDX: 1" matches five
        // characters, then fails on the X.
        if (k != key.size() || p >= ctrl.size() || ctrl[p] != ':') continue;
        ++p;
        while (p < ctrl.size() && ctrl[p] == ' ') ++p;
        std::size_t end = p;
        while (end < ctrl.size() && !ends_value(ctrl[end])) ++end;
        std::string value(reinterpret_cast<const char*>(ctrl.data()) + p, end - p);
        while (!value.empty() && value.back() == ' ') value.pop_back();
        // The first matching item decides: when its value is empty, a later one with the same
        // keyword is not tried.
        if (value.empty()) return std::nullopt;
        return value;
    }
    return std::nullopt;
}

std::optional<int> tzutc_minutes(std::string_view value) {
    int sign = 1;
    if (!value.empty() && (value[0] == '-' || value[0] == '+')) {
        if (value[0] == '-') sign = -1;
        value.remove_prefix(1);
    }
    // Checked after the sign is cut, so value[0] to value[3] below exist.
    if (value.size() != 4) return std::nullopt;
    for (char c : value)
        if (c < '0' || c > '9') return std::nullopt;
    const int hh = (value[0] - '0') * 10 + (value[1] - '0');
    const int mm = (value[2] - '0') * 10 + (value[3] - '0');
    if (hh > 23 || mm > 59) return std::nullopt;
    // The sign covers hours and minutes alike: "-0530" gives -(5 * 60 + 30) = -330.
    return sign * (hh * 60 + mm);
}

// veskutil check: the CONFERENCE lines against the hub's own list of
// conferences, the CONTROL.DAT the last import kept (hub_files.h).
//
// A hub that adds areas may give its conferences new numbers; its packets
// then carry mail under numbers no line names, and a line's number may no
// longer be the hub's. The kept list says which numbers the hub has now and
// what it calls them. Its names are a hint only: they seldom are the BBS's
// area names, and nothing in the list is trusted further than its reader
// checked it. So the sysop's lines decide; this topic only warns, and each
// warning gives the line to write:
//   - a configured hub conference the list does not hold;
//   - a configured area whose name the list gives to another number (when
//     its own number is missing, or holds a name unlike it);
//   - a conference of the list that no line carries (a plain note: a node
//     need not carry all it can reach), the first LISTED_MAX of them.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "check_parts.h"
#include "config/area_files.h"
#include "config/run.h"
#include "exchange/hub_files.h"
#include "exchange/netmail_route.h"

namespace {

constexpr std::size_t LISTED_MAX = 20;  // conferences without an area named one by one
constexpr std::size_t NAME_HINT_MIN = 4;  // the shortest name that may match within a longer one

// Letters and digits only, in small letters: "DOVE-Net General" and
// "dovenet general" compare alike.
std::string folded(const std::string& name) {
    std::string out;
    for (char c : name) {
        if (c >= 'A' && c <= 'Z') out.push_back(static_cast<char>(c + 32));
        else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) out.push_back(c);
    }
    return out;
}

// Whether an area's name and a hub's name look like one conference: alike
// when folded, or the shorter (of NAME_HINT_MIN or more) standing at the
// start or the end of the longer ("General" and "DOVE-Net General").
bool names_alike(const std::string& a, const std::string& b) {
    const std::string x = folded(a), y = folded(b);
    if (x.empty() || y.empty()) return false;
    if (x == y) return true;
    const std::string& shorter = x.size() < y.size() ? x : y;
    const std::string& longer = x.size() < y.size() ? y : x;
    if (shorter.size() < NAME_HINT_MIN) return false;
    return longer.compare(0, shorter.size(), shorter) == 0 ||
           longer.compare(longer.size() - shorter.size(), shorter.size(), shorter) == 0;
}

std::string conference_line_text(std::uint16_t hub, const std::string& area, long slot) {
    return "CONFERENCE=" + std::to_string(hub) + "," + area + "," + std::to_string(slot);
}

}  // namespace

void check_hub_list(findings& out, const checked_config& in) {
    out.topic("The hub's conference list");
    const std::string kept = kept_control_dat_name();
    const control_dat list = load_control_dat();
    if (!list.present)
        return out.ok("no CONTROL.DAT of the hub kept (" + kept +
                      "): the next import keeps the one its packet brings, and this check compares the "
                      "CONFERENCE lines with it");
    std::string from = list.bbs_name.empty() ? "" : " from " + quoted(list.bbs_name);
    std::string when = list.date.empty() ? "" : " of " + list.date;
    out.ok(kept + ": the hub's CONTROL.DAT" + from + when + ", " + std::to_string(list.conferences.size()) +
           " conference(s)");
    for (const std::string& note : list.notes) out.warning("the kept CONTROL.DAT: " + note);
    // A list of nothing is a file cut short or of another kind, not a hub
    // that dropped every conference: the lines are not held against it.
    if (list.conferences.empty())
        return out.warning("the kept CONTROL.DAT lists no conference: the CONFERENCE lines are not compared with it");

    std::map<std::uint16_t, std::string> hub_names;
    for (const control_conference& c : list.conferences) hub_names.emplace(c.number, c.name);
    std::map<std::uint16_t, bool> configured;  // hub numbers of the lines in effect
    for (int n = 0; n < MAX_CONFERENCES; ++n)
        if (cfg.conf_hub[n] != CONF_UNUSED) configured[cfg.conf_hub[n]] = true;

    // The hub's numbers, other than own, whose names are like the area's
    // and which no line carries yet.
    auto elsewhere = [&](const std::string& area, std::uint16_t own) {
        std::vector<std::uint16_t> found;
        for (const control_conference& c : list.conferences)
            if (c.number != own && !configured.count(c.number) && names_alike(area, c.name)) found.push_back(c.number);
        return found;
    };
    // "the list has a name like ... at hub conference K: if the hub moved
    // it, write ..." for the numbers found.
    auto moved_text = [](const std::vector<std::uint16_t>& numbers, const conference_line& c) {
        std::string at, lines;
        for (std::size_t i = 0; i < numbers.size(); ++i) {
            at += (i ? " and " : "") + std::to_string(numbers[i]);
            lines += (i ? " or " : "") + conference_line_text(numbers[i], c.area_name, c.slot);
        }
        return "the list has a name like " + quoted(c.area_name) + " at hub conference " + at +
               ": if the hub moved it, write " + lines;
    };

    for (const conference_line& c : in.conferences) {
        if (c.conference < 0 || c.conference >= MAX_CONFERENCES || cfg.conf_hub[c.conference] != c.hub) continue;
        const std::string line = line_of(in.text, c.at);
        const std::string what = "hub conference " + std::to_string(c.hub) + " (" + quoted(c.area_name) + ")";
        const auto own = hub_names.find(c.hub);
        const std::vector<std::uint16_t> moved = elsewhere(c.area_name, c.hub);
        if (own == hub_names.end()) {
            // Netmail comes whether the hub lists its conference or not.
            if (c.hub == NETMAIL_HUB_CONF) continue;
            if (!moved.empty())
                out.warning(line + what + " is not in the hub's list; " + moved_text(moved, c));
            else
                out.warning(line + what + " is not in the hub's list: its mail no longer comes. If it is gone "
                            "for good, write ;" + conference_line_text(c.hub, c.area_name, c.slot) +
                            " (the line made a comment); to have it again, ask the hub: veskutil control " +
                            run.bbsid + " add " + std::to_string(c.hub));
            continue;
        }
        const std::string listed = what + " is " + quoted(own->second) + " in the hub's list";
        if (!names_alike(c.area_name, own->second) && !moved.empty())
            out.warning(line + listed + "; " + moved_text(moved, c));
        else
            out.ok(line + listed);
    }

    // What the hub lists and no line carries, with an area of Area.Ndx that
    // no line names and whose name is like the hub's, when there is one.
    std::vector<std::string> free_areas;
    area_index index;
    if (!confdatafile.empty() && read_area_index(confdatafile, index) && index.record_length > 0)
        for (const ndx_entry& e : index.entries) {
            const std::uint32_t n = e.offset / index.record_length;
            if (n < static_cast<std::uint32_t>(MAX_CONFERENCES) && cfg.conf_hub[n] == CONF_UNUSED)
                free_areas.push_back(entry_name(e));
        }
    std::size_t unlisted = 0;
    for (const control_conference& c : list.conferences) {
        if (configured.count(c.number)) continue;
        if (++unlisted > LISTED_MAX) continue;
        std::string area = "AREA";
        for (const std::string& name : free_areas)
            if (names_alike(name, c.name)) {
                area = name;
                break;
            }
        out.ok("hub conference " + std::to_string(c.number) + " " + quoted(c.name) +
               " has no area here; to carry it, write " + conference_line_text(c.number, area, 0) +
               (area == "AREA" ? " for an area of Area.Ndx" : "") + " and ask the hub for it: veskutil control " +
               run.bbsid + " add " + std::to_string(c.number));
    }
    if (unlisted > LISTED_MAX)
        out.ok("... and " + std::to_string(unlisted - LISTED_MAX) + " more conference(s) of the hub's list without an area");
    if (unlisted == 0 && !list.conferences.empty()) out.ok("every conference of the hub's list has an area here");
}

// The import's open area and the Squish base held across messages (see
// area_hold.h).
#include "import/area_hold.h"

#include <string>
#include <thread>

#include "config/areas.h"
#include "msgapi/msgapi.h"

namespace {

using hold_clock = std::chrono::steady_clock;

// The base in area.mh when it is held: which area it is, and since when.
struct held_area {
    HAREA mh = nullptr;
    std::uint16_t conf = 0;
    std::string path;
    std::uint16_t type = 0;
    hold_clock::time_point since;
};
held_area held;

// A base let go because its time was up, until the next message's area is
// known: where it is and when it went.
struct rested_area {
    bool resting = false;
    std::string path;
    hold_clock::time_point at;
};
rested_area rested;

void rest(hold_clock::time_point now) { rested = {true, area.area_path, now}; }

bool is_held() { return held.mh != nullptr && held.mh == area.mh; }

bool time_up(hold_clock::time_point now) { return now - held.since >= AREA_HOLD_LIMIT; }

}  // namespace

void close_import_area() {
    if (area.mh) MsgCloseArea(area.mh);
    area.mh = nullptr;
    held.mh = nullptr;
}

void hold_or_close_area() {
    // The message-base library tells the kinds apart by this bit of the
    // type word (msgapi.h); only Squish has a lock worth keeping.
    if (!area.mh || (area.area_type & MSGTYPE_SQUISH) == 0) return close_import_area();
    const hold_clock::time_point now = hold_clock::now();
    if (!is_held()) held = {area.mh, area.cur_conf, area.area_path, area.area_type, now};
    if (!time_up(now)) return;
    rest(now);
    close_import_area();
}

int find_area_holding(std::uint16_t n) {
    const HAREA kept = is_held() ? area.mh : nullptr;
    const int found = findconf(n);  // leaves no area in area.mh
    const bool same =
        kept && found == 1 && n == held.conf && area.area_path == held.path && area.area_type == held.type;
    if (kept) {
        const hold_clock::time_point now = hold_clock::now();
        if (same && !time_up(now)) {
            area.mh = kept;
            return found;
        }
        MsgCloseArea(kept);
        held.mh = nullptr;
        if (same) rest(now);
    }
    // The writers that waited for the base get their turn before this
    // message takes it again.
    if (rested.resting && found == 1 && area.area_path == rested.path)
        std::this_thread::sleep_until(rested.at + AREA_HOLD_GAP);
    rested.resting = false;
    return found;
}

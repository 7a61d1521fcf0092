// Which area each pointer belongs to and which messages it stands at; see
// pointer_anchors.h.
#include "exchange/pointer_anchors.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "config/areas.h"
#include "config/config.h"
#include "config/run.h"
#include "exchange/import_record.h"
#include "exchange/pointers.h"
#include "exchange/whole_file.h"
#include "platform/byte_order.h"
#include "platform/crc32.h"
#include "platform/dos_file.h"

namespace {

constexpr std::uint8_t SIGNATURE[4] = {'V', 'P', 'N', 'A'};
constexpr std::uint16_t VERSION = 1;

struct anchor {
    UMSGID uid = 0;
    std::uint32_t print = 0;
};

// One pointer's mark. Entries are written for every pointer that has
// something to say: one not 0, one of a configured conference, a held one.
struct pointer_mark {
    std::uint32_t area = 0;
    bool held = false;
    int count = 0;
    anchor a[POINTER_ANCHORS];
    bool checked = false;  // check_pointer looked in this run
};

pointer_mark marks[POINTER_COUNT];

std::string temp_name() { return cfg.pointerdir + run.bbsid + ".PA$"; }

std::uint32_t crc_of(std::span<const std::uint8_t> bytes) { return crc32_update(0, bytes.data(), bytes.size()); }

struct image_entry {
    std::uint16_t conf = 0;
    pointer_mark mark;
};

struct decoded_image {
    std::uint32_t crc_saved = 0, crc_before = 0;
    bool had_before = false;
    std::span<const std::uint8_t> table;
    std::vector<image_entry> entries;
};

// The image's fields, or false when it is none this program wrote: it
// writes one entry per conference number, in rising order.
bool decode_image(std::span<const std::uint8_t> bytes, decoded_image& out) {
    if (bytes.size() < ANCHOR_HEADER_SIZE + ANCHOR_TABLE_SIZE || !std::equal(SIGNATURE, SIGNATURE + 4, bytes.begin()) ||
        get_u16(bytes, 4) != VERSION || get_u16(bytes, 6) != ANCHOR_ENTRY_SIZE ||
        (bytes.size() - ANCHOR_HEADER_SIZE - ANCHOR_TABLE_SIZE) % ANCHOR_ENTRY_SIZE != 0)
        return false;
    out.crc_saved = get_u32(bytes, 8);
    out.crc_before = get_u32(bytes, 12);
    out.had_before = get_u16(bytes, 16) != 0;
    out.table = bytes.subspan(ANCHOR_HEADER_SIZE, ANCHOR_TABLE_SIZE);
    out.entries.clear();
    for (std::size_t at = ANCHOR_HEADER_SIZE + ANCHOR_TABLE_SIZE; at < bytes.size(); at += ANCHOR_ENTRY_SIZE) {
        const std::span<const std::uint8_t> e = bytes.subspan(at, ANCHOR_ENTRY_SIZE);
        image_entry x;
        x.conf = get_u16(e, 0);
        x.mark.held = get_u16(e, 2) != 0;
        x.mark.area = get_u32(e, 4);
        x.mark.count = get_u16(e, 8);
        if (x.conf >= POINTER_COUNT || x.mark.count > POINTER_ANCHORS ||
            (!out.entries.empty() && x.conf <= out.entries.back().conf))
            return false;
        for (int j = 0; j < x.mark.count; ++j)
            x.mark.a[j] = anchor{get_u32(e, 12 + 8 * static_cast<std::size_t>(j)),
                                 get_u32(e, 16 + 8 * static_cast<std::size_t>(j))};
        out.entries.push_back(x);
    }
    return true;
}

// Whether the image's table is the one it was saved with (its CRC is the
// first one): a table changed since would put the pointers elsewhere.
bool table_as_saved(const decoded_image& image) { return crc_of(image.table) == image.crc_saved; }

// Whether every pointer of the table that is not 0 has its entry, as in
// every image the program writes. An entry whose conference number changed
// would otherwise take the place of the one it lost, and give the area that
// entry stood for the pointer of another.
bool entries_cover(const decoded_image& image) {
    std::size_t i = 0;
    for (int k = 0; k < POINTER_COUNT; ++k) {
        while (i < image.entries.size() && image.entries[i].conf < k) ++i;
        if (get_u32(image.table, 4 * static_cast<std::size_t>(k)) != 0 &&
            (i == image.entries.size() || image.entries[i].conf != k))
            return false;
    }
    return true;
}

// Whether an entry's anchors lie at or below its pointer in the table, as in
// every image the program writes (each is the newest message the pointer
// passed, or one older). One above it would let the check move the pointer
// up to it, past messages never sent.
bool anchors_below(const decoded_image& image, const image_entry& e) {
    const std::uint32_t pointer = get_u32(image.table, 4 * static_cast<std::size_t>(e.conf));
    return std::all_of(e.mark.a, e.mark.a + e.mark.count, [pointer](const anchor& x) { return x.uid <= pointer; });
}

bool worth_an_entry(int k) {
    const pointer_mark& m = marks[k];
    return lasts[k] != 0 || cfg.conf_hub[k] != CONF_UNUSED || m.held || m.count > 0;
}

// The area of every conference number as AREA.DAT now says; false when the
// file cannot be read (nothing can be placed then).
bool areas_now(std::vector<std::uint32_t>& now) {
    now.assign(POINTER_COUNT, 0);
    for (int k = 0; k < POINTER_COUNT; ++k) {
        area_record record;
        switch (read_conference_record(static_cast<std::uint16_t>(k), record)) {
        case area_lookup::found:
            now[k] = area_identity(record.type, record.path);
            break;
        case area_lookup::too_high:
            return true;
        case area_lookup::cannot_open:
        case area_lookup::bad_id:
            return false;
        }
    }
    return true;
}

// The pointers and marks of a trusted image, each with its area wherever
// AREA.DAT now puts it (see the header).
void place(const decoded_image& image, const std::vector<std::uint32_t>& now, bool known) {
    std::vector<std::uint32_t> table(POINTER_COUNT);
    for (int k = 0; k < POINTER_COUNT; ++k) table[k] = get_u32(image.table, 4 * static_cast<std::size_t>(k));
    for (int k = 0; k < POINTER_COUNT; ++k) lasts[k] = table[k];
    std::vector<int> entry_at(POINTER_COUNT, -1);
    for (std::size_t i = 0; i < image.entries.size(); ++i) entry_at[image.entries[i].conf] = static_cast<int>(i);
    std::vector<bool> claimed(POINTER_COUNT, false), used(image.entries.size(), false);
    auto adopt = [&](std::size_t i, int k) {
        const image_entry& e = image.entries[i];
        const std::uint32_t area = marks[k].area;
        lasts[k] = table[e.conf];
        marks[k] = e.mark;
        marks[k].area = known ? area : e.mark.area;
        claimed[k] = true;
        used[i] = true;
    };
    // Where it was: the common case, and every entry while AREA.DAT cannot
    // be read. An area not known when saved stays where it was too.
    for (std::size_t i = 0; i < image.entries.size(); ++i) {
        const image_entry& e = image.entries[i];
        if (!known || e.mark.area == 0 || now[e.conf] == e.mark.area) adopt(i, e.conf);
    }
    // Moved: AREA.DAT was reordered.
    for (std::size_t i = 0; i < image.entries.size(); ++i) {
        if (used[i]) continue;
        for (int k = 0; k < POINTER_COUNT; ++k)
            if (!claimed[k] && now[k] == image.entries[i].mark.area) {
                adopt(i, k);
                break;
            }
    }
    for (int k = 0; k < POINTER_COUNT; ++k) {
        if (claimed[k] || entry_at[k] < 0) continue;
        const auto i = static_cast<std::size_t>(entry_at[k]);
        if (used[i]) {
            // Its pointer went with its area; the area here now had none.
            lasts[k] = 0;
        } else if (now[k] == 0) {
            // Its area is gone from AREA.DAT: the pointer waits for it here,
            // under its own area, should it come back.
            lasts[k] = table[k];
            marks[k] = image.entries[i].mark;
        } else {
            // Another area stands where one the state knows is found no more
            // (its path changed, or it was replaced): what of this one was
            // sent cannot be told.
            lasts[k] = table[k];
            marks[k].held = true;
        }
    }
}

// The marks' anchors anew from the area: up to POINTER_ANCHORS messages
// from message n down.
void anchors_from(pointer_mark& m, HAREA mh, dword n) {
    m.count = 0;
    while (n != 0 && m.count < POINTER_ANCHORS) {
        const UMSGID uid = MsgMsgnToUid(mh, n);
        if (uid == 0) break;
        m.a[m.count++] = anchor{uid, message_print_at(mh, n)};
        n = uid <= 1 ? 0 : MsgUidToMsgn(mh, uid - 1, UID_PREV);
    }
}

}  // namespace

std::string anchor_file_name() { return cfg.pointerdir + run.bbsid + ".PNA"; }

std::uint32_t area_identity(std::uint16_t type, const std::string& path) {
    std::vector<std::uint8_t> bytes(2);
    put_u16(bytes, 0, type);
    for (char c : path) {
        auto b = static_cast<std::uint8_t>(c == '/' ? '\\' : c);
        if (b >= 'A' && b <= 'Z') b = static_cast<std::uint8_t>(b - 'A' + 'a');
        bytes.push_back(b);
    }
    const std::uint32_t crc = crc32_update(0, bytes.data(), bytes.size());
    // 0 stands for "not known".
    return crc == 0 ? 1 : crc;
}

std::uint32_t conference_area(std::uint16_t conf) { return conf < POINTER_COUNT ? marks[conf].area : 0; }

std::vector<std::uint8_t> anchor_image(std::uint32_t crc_before, bool had_before) {
    std::vector<std::uint8_t> image(ANCHOR_HEADER_SIZE + ANCHOR_TABLE_SIZE, 0);
    std::copy(SIGNATURE, SIGNATURE + 4, image.begin());
    put_u16(image, 4, VERSION);
    put_u16(image, 6, static_cast<std::uint16_t>(ANCHOR_ENTRY_SIZE));
    const std::span<std::uint8_t> table(image.data() + ANCHOR_HEADER_SIZE, ANCHOR_TABLE_SIZE);
    for (int k = 0; k < POINTER_COUNT; ++k) put_u32(table, 4 * static_cast<std::size_t>(k), lasts[k]);
    put_u32(image, 8, crc_of(table));
    put_u32(image, 12, crc_before);
    put_u16(image, 16, had_before ? 1 : 0);
    for (int k = 0; k < POINTER_COUNT; ++k) {
        if (!worth_an_entry(k)) continue;
        const pointer_mark& m = marks[k];
        std::uint8_t e[ANCHOR_ENTRY_SIZE] = {};
        put_u16(e, 0, static_cast<std::uint16_t>(k));
        put_u16(e, 2, m.held ? 1 : 0);
        put_u32(e, 4, m.area);
        put_u16(e, 8, static_cast<std::uint16_t>(m.count));
        for (int j = 0; j < m.count; ++j) {
            put_u32(e, 12 + 8 * static_cast<std::size_t>(j), m.a[j].uid);
            put_u32(e, 16 + 8 * static_cast<std::size_t>(j), m.a[j].print);
        }
        image.insert(image.end(), e, e + ANCHOR_ENTRY_SIZE);
    }
    return image;
}

namespace {

// Whether a decoded image holds what every image the program writes holds.
bool image_whole(const decoded_image& image) {
    return table_as_saved(image) && entries_cover(image) &&
           std::all_of(image.entries.begin(), image.entries.end(),
                       [&](const image_entry& e) { return anchors_below(image, e); });
}

}  // namespace

bool anchor_image_whole(std::span<const std::uint8_t> image) {
    decoded_image decoded;
    return decode_image(image, decoded) && image_whole(decoded);
}

void load_pointer_anchors(std::span<const std::uint8_t> pnt, bool exists, const std::vector<std::uint8_t>* pending) {
    for (auto& m : marks) m = pointer_mark{};
    std::vector<std::uint32_t> now;
    const bool known = areas_now(now);
    for (int k = 0; k < POINTER_COUNT; ++k) marks[k].area = known ? now[k] : 0;

    std::vector<std::uint8_t> bytes;
    decoded_image image;
    bool trusted = false;
    if (pending != nullptr) {
        trusted = decode_image(*pending, image) && image_whole(image);
    } else if (read_whole_file(anchor_file_name(), bytes) && decode_image(bytes, image)) {
        // Saved with this pointer file: the pointer file is the table it
        // was saved with, whatever became of the copy in it. Written just
        // before a run stopped ahead of the pointer file's rename: its own
        // table is the pointers, if it is still the one it was saved with.
        // Beside any other pointer file it is foreign.
        if (exists && pnt.size() == ANCHOR_TABLE_SIZE && crc_of(pnt) == image.crc_saved) {
            image.table = pnt;
            trusted = true;
        } else {
            trusted = (exists ? image.had_before && crc_of(pnt) == image.crc_before : !image.had_before) &&
                      table_as_saved(image);
        }
        trusted = trusted && entries_cover(image);
        // An entry whose anchors are above its pointer is none the program
        // wrote: its pointer counts as its number says, with no anchors.
        if (trusted)
            std::erase_if(image.entries, [&](const image_entry& e) { return !anchors_below(image, e); });
    }
    if (trusted) place(image, now, known);
    if (known) place_import_entries(std::span<const std::uint32_t>(now.data(), now.size()));
}

int save_pointer_anchors(std::span<const std::uint8_t> pnt_before, bool exists) {
    return replace_file(anchor_file_name(), temp_name(), anchor_image(exists ? crc_of(pnt_before) : 0, exists));
}

bool pointer_held(std::uint16_t conf) { return conf < POINTER_COUNT && marks[conf].held; }

bool pointer_checked(std::uint16_t conf) {
    return conf < POINTER_COUNT && (marks[conf].checked || (marks[conf].count == 0 && !marks[conf].held));
}

bool check_pointer(std::uint16_t conf, HAREA mh, UMSGID skip) {
    if (conf >= POINTER_COUNT) return true;
    pointer_mark& m = marks[conf];
    if (m.checked || m.held || m.count == 0) {
        m.checked = true;
        return !m.held;
    }
    m.checked = true;
    // The common case: every anchor where it was. A deletion moves nothing
    // else: anchors gone while the others are at their numbers were
    // deleted, and the pointer stands at the newest one left. The newest
    // one's number may hold another message then: a *.MSG area numbers a
    // new message after the highest one left. Searching instead could take
    // older copies of the same messages, in an area the hub sent them to
    // again, for the anchors and move the pointer down below what went. The
    // search is for an area renumbered, where another message stands at an
    // older anchor's number, or with every anchor gone.
    enum class place { there, gone, other };
    auto place_of = [&](const anchor& x) {
        const dword n = x.uid == skip ? 0 : MsgUidToMsgn(mh, x.uid, UID_EXACT);
        if (n == 0) return place::gone;
        return message_print_at(mh, n) == x.print ? place::there : place::other;
    };
    place found[POINTER_ANCHORS];
    std::fill(found, found + POINTER_ANCHORS, place::gone);
    for (int j = 0; j < m.count; ++j) found[j] = place_of(m.a[j]);
    place* const end = found + m.count;
    if (std::none_of(found + 1, end, [](place p) { return p == place::other; }) &&
        std::any_of(found, end, [](place p) { return p == place::there; })) {
        const bool newest_there = found[0] == place::there;
        int kept = 0;
        for (int j = 0; j < m.count; ++j)
            if (found[j] == place::there) m.a[kept++] = m.a[j];
        m.count = kept;
        if (!newest_there) lasts[conf] = m.a[0].uid;
        return true;
    }

    // Deleting and renumbering only ever move a message down, and keep the
    // order: the anchors still there lie next to each other, in their
    // order, at or below the newest one's number, and everything above them
    // came later. The messages from there down are read once; the place
    // taken is the one of an anchor that the most anchors after it follow
    // directly. A copy of an anchor (a message stored twice) may fit as well
    // as the anchor: with two places fitting best, which one the pointer
    // stood at cannot be told.
    struct seen {
        dword n;
        UMSGID uid;
        std::uint32_t print;
    };
    std::vector<seen> below;
    for (dword n = MsgUidToMsgn(mh, m.a[0].uid, UID_PREV); n != 0;) {
        const UMSGID uid = MsgMsgnToUid(mh, n);
        if (uid == 0) break;
        if (uid != skip) below.push_back(seen{n, uid, message_print_at(mh, n)});
        n = uid <= 1 ? 0 : MsgUidToMsgn(mh, uid - 1, UID_PREV);
    }
    auto anchor_of = [&](std::uint32_t print, int after) {
        for (int j = after + 1; j < m.count; ++j)
            if (m.a[j].print == print) return j;
        return -1;
    };
    int best = 0, best_at = -1, best_count = 0;
    for (std::size_t i = 0; i < below.size(); ++i) {
        int last = anchor_of(below[i].print, -1);
        if (last < 0) continue;
        int fits = 1;
        for (std::size_t k = i + 1; k < below.size(); ++k) {
            const int next = anchor_of(below[k].print, last);
            if (next < 0) break;
            last = next;
            ++fits;
        }
        if (fits > best) {
            best = fits;
            best_at = static_cast<int>(i);
            best_count = 1;
        } else if (fits == best) {
            ++best_count;
        }
    }
    // A place that only the newest anchor fits, while the import record
    // holds a message of that very fingerprint stored above the pointer,
    // may be that copy as well as the anchor.
    const bool doubtful = best == 1 && m.count > 1 && best_at >= 0 &&
                          import_record_holds(conf, below[static_cast<std::size_t>(best_at)].print);
    if (best_at < 0 || best_count > 1 || doubtful) {
        m.held = true;
        return false;
    }
    lasts[conf] = below[static_cast<std::size_t>(best_at)].uid;
    m.count = 0;
    for (std::size_t i = static_cast<std::size_t>(best_at); i < below.size() && m.count < POINTER_ANCHORS; ++i)
        m.a[m.count++] = anchor{below[i].uid, below[i].print};
    return true;
}

void pointer_passes(std::uint16_t conf, UMSGID uid, std::uint32_t print) {
    if (conf >= POINTER_COUNT) return;
    lasts[conf] = uid;
    pointer_mark& m = marks[conf];
    if (m.count > 0 && m.a[0].uid == uid) {
        m.a[0].print = print;
        return;
    }
    std::copy_backward(m.a, m.a + std::min(m.count, POINTER_ANCHORS - 1), m.a + std::min(m.count + 1, POINTER_ANCHORS));
    m.a[0] = anchor{uid, print};
    m.count = std::min(m.count + 1, POINTER_ANCHORS);
}

void pointer_was_set(std::uint16_t conf, std::uint32_t area, HAREA mh) {
    if (conf >= POINTER_COUNT) return;
    pointer_mark& m = marks[conf];
    m.area = area;
    m.held = false;
    m.checked = true;
    anchors_from(m, mh, lasts[conf] == 0 ? 0 : MsgUidToMsgn(mh, lasts[conf], UID_PREV));
}

std::string held_text(std::uint16_t conf) {
    const std::string n = std::to_string(conf);
    // The name as the command line gave it (the reader appended ".cfg").
    std::string name = run.packet_name.empty() ? run.bbsid : run.packet_name;
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".cfg") == 0) name.resize(name.size() - 4);
    return "Conference " + n + " not exported: which of its messages went to the hub cannot be told (the area was "
           "purged, renumbered or moved); \"vesk set " + name + " " + n + " N\" sends its N newest";
}

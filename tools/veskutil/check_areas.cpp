// veskutil check: AREA.DAT and Area.Ndx, the CONFERENCE lines and the lists.
//
// The files are read by the run's own readers (read_area_index, find_area,
// read_conference_record); bases are opened with MSGAREA_NORMAL, which never
// creates one, and only read. The count of what the next export would send
// follows the export's rules: messages above the area's pointer, none from
// a READONLY conference, private ones only from a PRIVATE conference.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "check_parts.h"
#include "config/area_files.h"
#include "config/areas.h"
#include "config/run.h"
#include "exchange/import_record.h"
#include "exchange/pointer_anchors.h"
#include "exchange/pointers.h"
#include "import/crc_file.h"
#include "msgapi/msgapi.h"
#include "platform/dos_file.h"
#include "platform/dos_path.h"

// The loop stops at the first NUL or at the end of the field, so a name that fills the whole field
// and has no terminator is still read within bounds.
std::string entry_name(const ndx_entry& e) {
    std::string name;
    for (std::uint8_t c : e.name) {
        if (c == 0) break;
        name.push_back(static_cast<char>(c));
    }
    return name;
}

namespace {

// Up to three names of the index, the closest to name first.
std::string closest_names(const area_index& index, const std::string& name) {
    std::vector<std::pair<std::size_t, std::string>> ranked;
    for (const ndx_entry& e : index.entries) {
        std::string n = entry_name(e);
        if (std::none_of(ranked.begin(), ranked.end(), [&](const auto& r) { return r.second == n; }))
            ranked.emplace_back(edit_distance(name.substr(0, NDX_NAME_SIZE), n), n);
    }
    std::stable_sort(ranked.begin(), ranked.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
    if (ranked.empty()) return "; Area.Ndx holds no names";
    std::string text = "; the closest names there:";
    for (std::size_t i = 0; i < ranked.size() && i < 3; ++i) text += (i ? ", " : " ") + quoted(ranked[i].second);
    return text;
}

// AREA.DAT and Area.Ndx on their own; false when they cannot be read.
bool check_area_files(findings& out, const checked_config& in, area_index& index) {
    out.topic("Area files");
    if (confdatafile.empty()) {
        out.error("MAXDIR is not set, so AREA.DAT and Area.Ndx cannot be found");
        return false;
    }
    if (!read_area_index(confdatafile, index)) {
        // errno is copied into a string first, because the calls and allocations that follow may
        // change it.
        const std::string why = std::string(dos_strerror(errno));
        const std::string at = where(in, "MAXDIR");
        // With no CONFERENCE line the run does not reach the point where it would end over these
        // files, so the same failure is a warning rather than an error.
        if (in.conferences.empty())
            out.warning(at + "AREA.DAT or Area.Ndx cannot be opened in " + confdatafile + " (" + why + ")");
        else
            out.error(at + "AREA.DAT or Area.Ndx cannot be opened in " + confdatafile + " (" + why +
                      "): vesk ends at the first CONFERENCE line with \"Error Opening Area.Dat or Area.Idx\"");
        return false;
    }
    // Record 0 is read just to test the file's identity. The record itself is not used, but every
    // later lookup goes through the same reader and would fail in the same way.
    area_record first;
    const long dat_size = dos_file_size(confdatafile + "AREA.DAT");
    if (read_conference_record(0, first) != area_lookup::found) {
        out.error("AREA.DAT does not begin with its identity ADAT and a record length: every area fails to open "
                  "with \"Invlaid ID in AREA.DAT!\"");
        return false;
    }
    const std::uint32_t length = index.record_length;
    // The division counts whole records: 1000 bytes at a length of 300 give 3 records, and the
    // remainder of 100 bytes is reported further down.
    out.ok("AREA.DAT: " + std::to_string(dat_size / static_cast<long>(length)) + " records of " +
           std::to_string(length) + " bytes");
    if (length < AREA_MIN_RECORD)
        out.warning("AREA.DAT's records of " + std::to_string(length) + " bytes are shorter than the " +
                    std::to_string(AREA_MIN_RECORD) + " its fields take: a record reads into the next");
    if (dat_size % static_cast<long>(length) != 0)
        out.warning("AREA.DAT ends with a part of a record (" + std::to_string(dat_size % length) + " bytes)");

    out.ok("Area.Ndx: " + std::to_string(index.entries.size()) + " entries");
    if (index.ndx_bytes % NDX_ENTRY_SIZE != 0)
        out.warning("Area.Ndx ends with a part of an entry (" + std::to_string(index.ndx_bytes % NDX_ENTRY_SIZE) +
                    " bytes), which is ignored");
    // Cleared by any of the three mismatches below, so the closing ok line appears only when no
    // entry was complained about. An index without entries passes too.
    bool consistent = true;
    for (const ndx_entry& e : index.entries) {
        const std::string name = quoted(entry_name(e));
        // An entry stores a byte offset, not a record number: with records of 500 bytes, offset
        // 1000 is record 2. Offset 1100 would also divide to 2, which is why the remainder is
        // tested before the record is read, and the names are compared only once a record was
        // found.
        const auto n = static_cast<std::uint16_t>(e.offset / length);
        area_record record;
        if (e.offset % length != 0) {
            out.warning("Area.Ndx entry " + name + " points into the middle of a record (offset " +
                        std::to_string(e.offset) + ")");
            consistent = false;
        } else if (read_conference_record(n, record) != area_lookup::found) {
            out.warning("Area.Ndx entry " + name + " points past the end of AREA.DAT (offset " +
                        std::to_string(e.offset) + ")");
            consistent = false;
        } else if (!ndx_name_matches(e, record.name)) {
            out.warning("Area.Ndx entry " + name + " points at record " + std::to_string(n) + ", whose area is " +
                        quoted(record.name));
            consistent = false;
        }
    }
    // Mismatched entries do not make the function fail: true means that the index was read and can
    // be searched, not that it is free of warnings.
    if (consistent) out.ok("every Area.Ndx entry points at the record of its area");
    return true;
}

std::string base_text(const area_record& r) {
    return ((r.type & MSGTYPE_SQUISH) ? "Squish base " : "*.MSG directory ") + r.path;
}

// Whether the base exists at all (a missing one is created by the import).
bool base_exists(const area_record& r) {
    // Either of the two files is enough. A base with one half missing then counts as existing, and
    // check_base reports that it cannot be opened instead of promising that the import creates it.
    if (r.type & MSGTYPE_SQUISH) return dos_exists(r.path + ".sqd") || dos_exists(r.path + ".sqi");
    return dos_exists(r.path);
}

// Whether the user running the check may write into host path (a directory:
// create and remove entries in it), as the host answers it.
bool may_write(const std::string& host, bool dir) { return ::access(host.c_str(), W_OK | (dir ? X_OK : 0)) == 0; }

// The nearest directory at or above host path that exists, "" when none.
std::string nearest_existing_dir(std::string host) {
    for (;;) {
        while (host.size() > 1 && host.back() == '/') host.pop_back();
        struct stat st;
        if (::stat(host.c_str(), &st) == 0) return S_ISDIR(st.st_mode) ? host : "";
        const std::size_t slash = host.find_last_of('/');
        if (slash == std::string::npos) return ".";
        host = slash == 0 ? "/" : host.substr(0, slash);
    }
}

// What keeps an import, run as the user running the check, from storing the
// messages of the base of r: the base's files or folder cannot be written,
// or a base still to be made cannot be made. "" when nothing does. (The
// superuser may write anything but a read-only file system.)
std::string write_problem(const area_record& r, bool exists) {
    const bool squish = (r.type & MSGTYPE_SQUISH) != 0;
    std::string host;
    if (!resolve_path(r.path, host)) return "";  // the open reports an unmapped drive already
    if (exists) {
        if (!squish) return may_write(host, true) ? "" : host + " cannot be written";
        for (const char* ext : {".sqd", ".sqi"}) {
            std::string file;
            if (resolve_path(r.path + ext, file) && dos_exists(r.path + ext) && !may_write(file, false))
                return file + " cannot be written";
        }
        return "";
    }
    // A *.MSG area is a folder of its own; a Squish base's files are made in
    // the folder of its path. Missing folders are made as needed.
    const std::string dir = nearest_existing_dir(squish ? host.substr(0, host.find_last_of('/') + 1) : host);
    if (dir.empty()) return "a part of " + host + " is a file, not a folder";
    return may_write(dir, true) ? "" : dir + " cannot be written";
}

struct export_count {
    std::uint32_t send = 0;
    std::uint32_t private_left = 0;
    std::uint32_t imported = 0;  // from the hub, by the import record
    bool held = false;           // which messages went cannot be told: none go
};

// What readlast_import would send: every message whose UMSGID is above the
// pointer (compared as the export does, signed, the pointer first checked
// against the area as the export checks it), less those the import record
// names and the private ones of a conference not listed in PRIVATE. All in
// memory: nothing is saved.
export_count count_for_export(HAREA mh, std::uint16_t n) {
    export_count c;
    if (!check_pointer(n, mh)) {
        c.held = true;
        return c;
    }
    const std::int32_t pointer = static_cast<std::int32_t>(lasts[n]);
    const dword high = MsgGetHighMsg(mh);
    for (dword m = 1; m <= high; ++m) {
        const UMSGID uid = MsgMsgnToUid(mh, m);
        if (static_cast<std::int32_t>(uid) <= pointer) continue;
        HMSG msg = MsgOpenMsg(mh, MOPEN_READ, m);
        if (msg == nullptr) continue;  // a gap in a *.MSG area
        XMSG x{};
        const dword len = MsgGetTextLen(msg);
        std::vector<std::uint8_t> text(len == 0xFFFFFFFFu ? 1 : std::size_t{len} + 1, 0);
        const dword got = len == 0xFFFFFFFFu ? len : MsgReadMsg(msg, &x, 0, len, text.data(), 0, nullptr);
        MsgCloseMsg(msg);
        if (got == 0xFFFFFFFFu) continue;
        if (was_imported(n, uid, message_print(x, std::span<const std::uint8_t>(text.data(), std::min(got, len))))) {
            ++c.imported;
            continue;
        }
        if ((x.attr & MSGPRIVATE) && !cfg.conf_private[n])
            ++c.private_left;
        else
            ++c.send;
    }
    return c;
}

void check_base(findings& out, const std::string& at, std::uint16_t n, bool last_for_area) {
    area_record record;
    switch (read_conference_record(n, record)) {
    case area_lookup::cannot_open:
    case area_lookup::bad_id:
        return out.error(at + "AREA.DAT cannot give its record (see Area files)");
    case area_lookup::too_high:
        return out.warning(at + "conference " + std::to_string(n) +
                           " lies past the end of AREA.DAT: vesk reports \"Conference selected is too high\"");
    case area_lookup::found:
        break;
    }
    const std::string base = base_text(record);
    // An import that cannot store into the base loses those messages for
    // the run: exit code 6, and the packet must come again.
    const std::string not_stored = ": an import cannot store its messages (\"Conference " + std::to_string(n) +
                                   " (" + record.name + ") not stored\", exit code 6)";
    const bool exists = base_exists(record);
    const std::string problem = write_problem(record, exists);
    HAREA mh = MsgOpenArea(record.path.c_str(), MSGAREA_NORMAL, record.type);
    if (mh == nullptr) {
        if (!exists && problem.empty()) return out.ok(at + base + " does not exist yet: the first import creates it");
        if (!exists) return out.error(at + base + " does not exist, and cannot be created: " + problem + not_stored);
        return out.error(at + base + " cannot be opened: vesk reports \"Could not open area " + record.path + "\"" +
                         not_stored);
    }
    if (!problem.empty()) out.error(at + base + ": " + problem + " by this user" + not_stored);
    out.ok(at + base + " opens: " + std::to_string(MsgGetNumMsg(mh)) + " message(s), highest number " +
           std::to_string(MsgGetHighMsg(mh)));
    if (last_for_area && !cfg.conf_readonly[n]) {
        export_count c = count_for_export(mh, n);
        if (c.held) {
            MsgCloseArea(mh);
            return out.warning(at + "the next export sends nothing: vesk logs \"" + held_text(n) + "\"");
        }
        std::string text = at + "the next export sends " + std::to_string(c.send) + " message(s): those above pointer " +
                           std::to_string(lasts[n]);
        if (c.imported) text += ", less " + std::to_string(c.imported) + " that came from the hub";
        if (c.private_left) text += ", less " + std::to_string(c.private_left) + " private one(s), which go out from PRIVATE conferences only";
        if (c.send > static_cast<std::uint32_t>(run.export_max))
            text += "; at most " + std::to_string(run.export_max) + " a run unless export's count says otherwise";
        out.ok(text);
    }
    MsgCloseArea(mh);
}

// " (line N)" of the last list line whose item keyword marked conference n.
std::string listed_at(const checked_config& in, const std::string& keyword, std::uint16_t n) {
    // Counts down so that the last matching item wins. The test i-- > 0 compares before it
    // decrements, which keeps the unsigned index in range and lets an empty list fall straight
    // through.
    for (std::size_t i = in.items.size(); i-- > 0;)
        if (in.items[i].keyword == keyword && in.items[i].conference == n) {
            std::string line = line_of(in.text, in.items[i].at);
            return " (" + line.substr(0, line.size() - 2) + ")";
        }
    return "";
}

// Relies on check_base having run for the same line: it prints no second complaint when the area's
// record cannot be read.
void check_settings(findings& out, const checked_config& in, const std::string& at, const conference_line& c,
                    std::uint16_t n) {
    // The slot is kept in a byte, as the reader keeps it: 257 is slot 1.
    const auto slot = static_cast<std::int8_t>(c.slot);
    if (slot == 0) {
        out.ok(at + "no tag slot");
    } else if (slot >= 1 && slot <= TAG_SLOTS) {
        const std::string digit = std::to_string(slot);
        // Slots count from 1 and the tag tables from 0, so slot 1 reads element 0. Slot 0 was
        // dealt with above and cannot reach this line.
        const std::string& yours = cfg.yourtag[slot - 1];
        const std::string& host = cfg.hosttag[slot - 1];
        // An empty YOURTAG still gets its tag line on export (the mark and
        // the program's name, no text); an empty HOSTTAG adds no line on
        // import.
        const std::string text = at + "tag slot " + digit + ": YOURTAG" + digit + " " +
                                 (yours.empty() ? "empty" : quoted(yours)) + ", HOSTTAG" + digit + " " +
                                 (host.empty() ? "empty (imported messages get no host tag line)" : quoted(host));
        if (yours.empty())
            out.warning(text + "; exported messages get a tag line without the BBS's text");
        else
            out.ok(text);
    } else {
        out.warning(at + "tag slot " + std::to_string(c.slot) + " is outside 0-9: no tag line");
    }
    const std::uint8_t method = cfg.conf_crcmethod[n];
    if (method == 0)
        out.ok(at + "no duplicate check (no CRCMETHOD names conference " + std::to_string(n) + ")");
    // The CRC file's name comes from the base's path in AREA.DAT.
    else {
        // The record is read again for its path. If that fails, the line just omits the file name,
        // as check_base has already reported the failure.
        area_record record;
        std::string file = read_conference_record(n, record) == area_lookup::found
                               ? ", CRC file " + crc_file_name(record.path, cfg.crcdir)
                               : "";
        out.ok(at + "CRCMETHOD " + std::to_string(method) + listed_at(in, "CRCMETHOD", n) + file);
    }
    if (cfg.conf_readonly[n])
        out.ok(at + "READONLY" + listed_at(in, "READONLY", n) + ": the export never sends from it");
    if (cfg.conf_private[n])
        out.ok(at + "PRIVATE" + listed_at(in, "PRIVATE", n) + ": the export sends its private messages too");
}

void check_conferences(findings& out, const checked_config& in, const area_index& index, bool have_index) {
    out.topic("Conferences");
    if (in.conferences.empty()) out.warning("no CONFERENCE line: nothing is imported or exported");
    for (std::size_t i = 0; i < in.conferences.size(); ++i) {
        const conference_line& c = in.conferences[i];
        const std::string line = line_of(in.text, c.at);
        const std::string what = "hub conference " + std::to_string(c.hub) + ", area " + quoted(c.area_name);
        if (!have_index) {
            out.error(line + what + ": not looked up, the area files cannot be opened");
            continue;
        }
        if (c.conference < 0) {
            out.warning(line + what + " is not in Area.Ndx: its messages are skipped" + closest_names(index, c.area_name));
            continue;
        }
        const int n = c.conference;
        if (n >= MAX_CONFERENCES) {
            out.warning(line + what + " is conference " + std::to_string(n) + ", above 999: vesk ignores the line");
            continue;
        }
        out.ok(line + what + " is conference " + std::to_string(n));
        const std::string at = line + "  ";
        bool last_for_area = true;
        for (std::size_t j = i + 1; j < in.conferences.size(); ++j)
            if (in.conferences[j].conference == n) last_for_area = false;
        if (!last_for_area)
            out.warning(at + "a later CONFERENCE line names the same area and replaces this one");
        for (std::size_t j = 0; j < i; ++j) {
            const conference_line& o = in.conferences[j];
            if (o.hub == c.hub && o.conference >= 0 && o.conference < MAX_CONFERENCES && o.conference != n &&
                cfg.conf_hub[o.conference] == c.hub)
                out.error(at + "hub conference " + std::to_string(c.hub) + " is given twice (" + line_of(in.text, o.at) +
                          "conference " + std::to_string(o.conference) + "): the hub's messages of it go to the lower "
                          "conference number only, and the local mail of both areas goes out under it as one; give "
                          "each area a hub conference of its own");
        }
        check_base(out, at, static_cast<std::uint16_t>(n), last_for_area);
        check_settings(out, in, at, c, static_cast<std::uint16_t>(n));
    }
}

void check_lists(findings& out, const checked_config& in) {
    out.topic("READONLY, PRIVATE and CRCMETHOD");
    bool all_configured = true;
    // The pairs of position and conference already warned about, so that a repeated item with the
    // same position gives one warning.
    std::vector<std::pair<std::size_t, std::uint16_t>> told;
    for (const config_list_item& item : in.items) {
        // The range test guards the table lookup after it. A number of MAX_CONFERENCES or more
        // goes on to the warning, as does one whose slot is CONF_UNUSED.
        if (item.conference < MAX_CONFERENCES && cfg.conf_hub[item.conference] != CONF_UNUSED) continue;
        all_configured = false;
        if (std::find(told.begin(), told.end(), std::pair{item.at, item.conference}) != told.end()) continue;
        told.emplace_back(item.at, item.conference);
        out.warning(line_of(in.text, item.at) + item.keyword + " names conference " + std::to_string(item.conference) +
                    ", which no CONFERENCE line configures: no effect");
    }
    // The empty list is asked about first, because all_configured is still true when there was
    // nothing to check.
    if (in.items.empty()) out.ok("no READONLY, PRIVATE or CRCMETHOD items");
    else if (all_configured) out.ok("every item names a configured conference");
}

}  // namespace

// The order matters: the message API must be open before check_base opens any base, and the
// pointers must be loaded before the export count compares against them. The API is closed once
// the lists are done, since nothing later uses a base.
void check_areas(findings& out, const checked_config& in) {
    _minf minf{};
    minf.def_zone = cfg.msg_addr.zone;
    MsgOpenApi(&minf);
    read_lasts();  // only reads; a missing file leaves every pointer 0

    area_index index;
    // When this is false the index may be empty or half filled, so check_conferences gets the flag
    // along with it and leaves the index alone.
    const bool have_index = check_area_files(out, in, index);
    check_conferences(out, in, index, have_index);
    check_lists(out, in);
    MsgCloseApi();
}

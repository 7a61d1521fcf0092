// Fuzz target: a reply exported for a hub that speaks QWKE and imported
// back. A message made of the input's header fields, control information
// and text is stored in a Squish area; the export's conference loop
// (readlast_import: the header block, the text's wrap and clean-up, the
// kludge lines, the HEADERS.DAT section) writes it into a reply message
// file with its BBS ID block and a HEADERS.DAT; that file is then the
// MESSAGES.DAT of an import (fuzz_run.h) into another Squish area, and the
// message stored there is set beside the one that went out.
//
// Input: one option byte, then six parts (fuzz_support.h): To, From and
// Subject (the bytes of each XMSG field, cut to its size), the date written
// (a DOS date word and time word, little-endian; missing bytes 0), the
// control information and the text. Option bits: 0 private, 1 read,
// 2 the conference has a tag line, 3-4 the hub conference (1, 7, 1000,
// 65534), 5 the header block keeps the names' case (a hub whose DOOR.ID
// allows it).
//
// What comes back must be what went out, as the QWKE rules allow:
//   - one reply, of the block count its header block says, with one
//     HEADERS.DAT section named after its offset;
//   - the import stores it unless the hub could not tell its To, From or
//     Subject (a value of nothing but blanks and line ends);
//   - To, From and Subject whole, as the BBS holds them but that a line end
//     inside becomes a blank and blanks at either end go (the HEADERS.DAT
//     rules), up to what the base's fields hold; a name the import gives
//     the hub's sysop ("SYSOP") is not compared;
//   - the date and time written to the minute, for years a QWK date holds
//     (1980-2079);
//   - MSGID and REPLY as the control information had them (line ends and
//     blanks at the ends aside) wherever such an id can travel: not longer
//     than a HEADERS.DAT value holds, without control bytes, 0x8D or 0xE3;
//     and none the message did not have;
//   - the UTC offset of the TZUTC item, or the host's (UTC here) without one;
//   - the text exactly as the reply carried it after its kludge lines: the
//     import takes the export's kludge lines and nothing of the user's.
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "config/areas.h"
#include "config/config.h"
#include "config/run.h"
#include "exchange/import_record.h"
#include "exchange/pointers.h"
#include "export/control_info.h"
#include "export/headers_dat.h"
#include "export/qwke_kludges.h"
#include "export/readlast_import.h"
#include "export/reply_header.h"
#include "fuzz_run.h"
#include "fuzz_support.h"
#include "import/header_reader.h"
#include "import/headers_dat_reader.h"
#include "import/qwk_block.h"
#include "import/qwk_text.h"
#include "msgapi/msgapi.h"
#include "platform/dos_file.h"

namespace {

constexpr fuzz_area areas[] = {{"areas/in", MSGTYPE_SQUISH | MSGTYPE_ECHO}};
constexpr word OUT_TYPE = MSGTYPE_SQUISH | MSGTYPE_ECHO;
constexpr std::uint16_t hubs[] = {1, 7, 1000, 65534};
constexpr std::size_t TO_ROOM = 35, SUBJ_ROOM = 71;  // what the import stores of a whole value

std::string field_text(const byte* f, std::size_t size) {
    return xmsg_text(std::span<const std::uint8_t>(f, size));
}

bool blank(char c) { return c == ' ' || c == '\t'; }

std::string trimmed(std::string s) {
    while (!s.empty() && blank(s.back())) s.pop_back();
    std::size_t i = 0;
    while (i < s.size() && blank(s[i])) ++i;
    return s.substr(i);
}

// A whole value as the import reads it from HEADERS.DAT.
std::string whole_value(const std::string& v) { return trimmed(one_line(v)); }

bool equal_nocase(const std::string& a, const char* b) {
    if (a.size() != std::strlen(b)) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(a[i])) != b[i]) return false;
    return true;
}

void copy_part(byte* field, std::size_t size, fuzz_bytes part) {
    std::memset(field, 0, size);
    if (!part.empty()) std::memcpy(field, part.data(), std::min(size, part.size()));
}

word get_u16(fuzz_bytes b, std::size_t at) {
    const auto byte_at = [&](std::size_t i) { return i < b.size() ? b[i] : std::uint8_t{0}; };
    return static_cast<word>(byte_at(at) | byte_at(at + 1) << 8);
}

// The id of the item key of ctrl as the import stores it after HEADERS.DAT
// carried it (under a mail key or an X-FTN key), or nothing where it cannot
// travel.
std::optional<std::string> travelling_id(fuzz_bytes ctrl, const char* key, const char* mail_key) {
    const auto id = control_item(ctrl, key);
    if (!id) return std::nullopt;
    const std::size_t line_key = std::strlen(mail_id(*id) ? mail_key : "X-FTN-MSGID: ");
    const std::string raw = one_line(*id);
    const std::string v = trimmed(raw);
    // A line longer than the reader keeps (the key, ": ", the value, CR) is cut, and a cut id dropped.
    if (v.empty() || v.size() > HEADER_VALUE_ROOM || line_key + raw.size() + 1 > 32 + HEADER_VALUE_ROOM + 8)
        return std::nullopt;
    for (unsigned char c : v)
        if (c < 0x20 || c == 0x8D || c == qwk::LINE_END) return std::nullopt;
    return v;
}

std::string tzutc_text(int minutes) {
    char text[16];
    std::snprintf(text, sizeof text, "%s%02d%02d", minutes < 0 ? "-" : "", std::abs(minutes) / 60,
                  std::abs(minutes) % 60);
    return text;
}

// The message as stored in an area, read whole.
struct stored_message {
    XMSG x;
    std::vector<std::uint8_t> text, ctrl;
};

std::optional<stored_message> read_only_message(const std::string& path) {
    HAREA a = MsgOpenArea(path.c_str(), MSGAREA_NORMAL, OUT_TYPE);
    if (a == nullptr) return std::nullopt;
    std::optional<stored_message> m;
    const dword count = MsgGetNumMsg(a);
    if (count > 1) fuzz_fault("the import stored more than the one reply");
    if (HMSG h = count == 1 ? MsgOpenMsg(a, MOPEN_READ, 1) : nullptr) {
        stored_message s;
        const dword len = MsgGetTextLen(h), clen = MsgGetCtrlLen(h);
        if (len == 0xFFFFFFFFu || clen == 0xFFFFFFFFu) fuzz_fault("the stored reply cannot be read");
        s.text.assign(std::size_t{len} + 1, 0);
        s.ctrl.assign(std::size_t{clen} + 1, 0);
        const dword got = MsgReadMsg(h, &s.x, 0, len, s.text.data(), clen, s.ctrl.data());
        if (got == 0xFFFFFFFFu) fuzz_fault("the stored reply cannot be read");
        s.text.resize(std::min(got, len));
        m = std::move(s);
        MsgCloseMsg(h);
    }
    MsgCloseArea(a);
    return m;
}

// Stores the message in the export's area and leaves the area open and
// locked in area.mh, as getconf would.
void put_outgoing(const XMSG& x, fuzz_bytes ctrl, fuzz_bytes text) {
    static const std::uint8_t nothing[1] = {};  // the buffers of an empty text or control information
    if (ctrl.empty()) ctrl = fuzz_bytes(nothing, 0);
    if (text.empty()) text = fuzz_bytes(nothing, 0);
    area.mh = MsgOpenArea(sandbox_path("areas/out").c_str(), MSGAREA_CRIFNEC, OUT_TYPE);
    if (area.mh == nullptr || MsgLock(area.mh) != 0) fuzz_fault("the export's area cannot be made");
    HMSG m = MsgOpenMsg(area.mh, MOPEN_CREATE, 0);
    if (m == nullptr || MsgWriteMsg(m, 0, &x, text.data(), static_cast<dword>(text.size()),
                                    static_cast<dword>(text.size()), static_cast<dword>(ctrl.size()),
                                    ctrl.data()) != 0)
        fuzz_fault("the outgoing message cannot be stored");
    MsgCloseMsg(m);
}

// The export of conference 0 into TEMPDIR's reply message file (its BBS ID
// block first) and HEADERS.DAT, as the export command sets them up.
void export_conference(std::uint16_t hub, name_case names) {
    const std::string reply = cfg.tempdir + "/messages.dat";
    const int h = dos_open(reply, DOS_RDWR | DOS_CREAT | DOS_TRUNC);
    std::string id = "HUB1";
    id.resize(qwk::BLOCK_SIZE, ' ');
    if (h < 0 || dos_write(h, id.data(), id.size()) != static_cast<long>(id.size()))
        fuzz_fault("the reply message file cannot be made");
    const int headers = open_headers_file(cfg.tempdir + "/headers.dat", false);
    if (headers < 0) fuzz_fault("HEADERS.DAT cannot be made");
    area.cur_conf = 0;
    area.hub_conf = hub;
    readlast_import(h, headers, names);
    dos_close(headers);
    dos_close(h);
}

// Where two texts part, each shown from a little before, bytes outside
// printable ASCII as \xHH, for the report of a finding.
std::string where_they_differ(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
    std::size_t at = 0;
    while (at < a.size() && at < b.size() && a[at] == b[at]) ++at;
    const auto show = [&](const std::vector<std::uint8_t>& t) {
        std::string out;
        for (std::size_t i = at > 16 ? at - 16 : 0; i < t.size() && i < at + 48; ++i) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", t[i]);
            out += t[i] >= 0x20 && t[i] < 0x7F ? std::string(1, static_cast<char>(t[i])) : std::string(hex);
        }
        return out;
    };
    return "at byte " + std::to_string(at) + ": came back \"" + show(a) + "\", went \"" + show(b) + "\"";
}

void check_name(const char* what, const std::string& sent, const byte* got, std::size_t size, std::size_t room) {
    const std::string whole = whole_value(sent);
    if (whole.empty() || equal_nocase(whole, "SYSOP")) return;  // the header block's, or the hub's sysop
    if (field_text(got, size) != whole.substr(0, room)) fuzz_fault(std::string(what) + " came back otherwise");
}

void compare(const XMSG& sent, fuzz_bytes ctrl, const stored_message& got, const std::vector<std::uint8_t>& body) {
    check_name("To", field_text(sent.to, sizeof sent.to), got.x.to, sizeof got.x.to, TO_ROOM);
    check_name("From", field_text(sent.from, sizeof sent.from), got.x.from, sizeof got.x.from, TO_ROOM);
    check_name("Subject", field_text(sent.subj, sizeof sent.subj), got.x.subj, sizeof got.x.subj, SUBJ_ROOM);

    if ((sent.date_written.date >> 9) <= 99 &&
        (got.x.date_written.date != sent.date_written.date ||
         got.x.date_written.time != (sent.date_written.time & ~word{0x1F})))
        fuzz_fault("the date written came back otherwise");

    const fuzz_bytes stored_ctrl(got.ctrl);
    const char* keys[][2] = {{"MSGID", "Message-ID: "}, {"REPLY", "In-Reply-To: "}};
    for (const auto& k : keys)
        if (control_item(stored_ctrl, k[0]) != travelling_id(ctrl, k[0], k[1]))
            fuzz_fault(std::string(k[0]) + " came back otherwise");
    std::optional<int> offset;
    if (const auto tz = control_item(ctrl, "TZUTC")) offset = tzutc_minutes(*tz);
    if (control_item(stored_ctrl, "TZUTC") != tzutc_text(offset.value_or(0)))
        fuzz_fault("the UTC offset came back otherwise");

    if (got.text != body)
        fuzz_fault("the text came back otherwise than the reply carried it, " + where_they_differ(got.text, body));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setenv("TZ", "UTC", 1);
    tzset();
    set_up_bbs(areas);
    cfg.qwke = true;
    cfg.sysopname = "Local Sysop";
    cfg.hostsysop = "Hub Sysop";
    cfg.conf_private[0] = 1;
    cfg.yourtag[0] = "Our own BBS, where the reply was written";
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    descriptor_guard descriptors;
    const std::uint8_t options = take_options(data, size);
    const auto parts = split_parts(data, size, 6);
    for (const char* dir : {"areas", "temp", "pnt", "cwd"}) empty_dir(sandbox_path(dir));

    XMSG sent;
    copy_part(sent.to, sizeof sent.to, parts[0]);
    copy_part(sent.from, sizeof sent.from, parts[1]);
    copy_part(sent.subj, sizeof sent.subj, parts[2]);
    sent.date_written.date = get_u16(parts[3], 0);
    sent.date_written.time = get_u16(parts[3], 2);
    sent.attr = ((options & 1) ? MSGPRIVATE : 0) | ((options & 2) ? MSGREAD : 0);
    const fuzz_bytes ctrl = parts[4], text = parts[5];
    const std::uint16_t hub = hubs[(options >> 3) & 3];
    cfg.conf_tag[0] = (options & 4) ? 0 : -1;
    cfg.conf_hub[0] = hub;

    // The export, as the export command leaves the run for a conference.
    fresh_run_state();
    run.run_mode = 2;
    read_lasts();  // none there: no pointers, an empty import record
    put_outgoing(sent, ctrl, text);
    export_conference(hub, (options & 0x20) ? name_case::as_written : name_case::capitals);
    MsgCloseApi();
    run.api_open = false;

    // One reply and its section.
    const std::vector<std::uint8_t> reply = read_whole_file(cfg.tempdir + "/messages.dat");
    if (reply.size() < 2 * qwk::BLOCK_SIZE || reply.size() % qwk::BLOCK_SIZE != 0)
        fuzz_fault("the reply message file is not a BBS ID block and a reply");
    const std::span<const std::uint8_t> header(reply.data() + qwk::BLOCK_SIZE, qwk::BLOCK_SIZE);
    if (header_block_count(header) != static_cast<std::int32_t>(reply.size() / qwk::BLOCK_SIZE - 1))
        fuzz_fault("the reply's block count is not its blocks");
    if (const int fd = dos_open(cfg.tempdir + "/headers.dat", DOS_RDONLY); fd >= 0) {
        headers_dat index;
        index.index(fd, reply.size());
        const bool named = index.sections() == 1 && index.section(qwk::BLOCK_SIZE).has_value();
        dos_close(fd);
        if (!named) fuzz_fault("HEADERS.DAT does not name the reply");
    } else {
        fuzz_fault("the export wrote no HEADERS.DAT");
    }
    // The text as the reply carries it: after the kludge lines, converted as
    // the import converts a text.
    const std::string lines = qwke_kludge_lines(sent);
    std::vector<std::uint8_t> body(reply.begin() + 2 * qwk::BLOCK_SIZE, reply.end());
    if (body.size() < lines.size() || (!lines.empty() && std::memcmp(lines.data(), body.data(), lines.size()) != 0))
        fuzz_fault("the reply's text does not start with its kludge lines");
    body.erase(body.begin(), body.begin() + static_cast<std::ptrdiff_t>(lines.size()));
    search_block(body);

    // The import of that file as the hub's packet, with no host tag line.
    cfg.conf_tag[0] = -1;
    if (!write_file(cfg.tempdir + "/netflags.dat", {})) fuzz_fault("NETFLAGS.DAT cannot be written");
    fresh_run_state();
    const bool normally = run_import(descriptors);
    if (!normally) fuzz_fault("the import of the reply did not end normally");

    open_api_or_abort();
    const auto got = read_only_message(sandbox_path("areas/in"));
    MsgCloseApi();
    const bool named = !whole_value(field_text(sent.to, sizeof sent.to)).empty() &&
                       !whole_value(field_text(sent.from, sizeof sent.from)).empty() &&
                       !whole_value(field_text(sent.subj, sizeof sent.subj)).empty();
    if (!got) {
        if (named) fuzz_fault("the reply was not stored");
        return 0;
    }
    compare(sent, ctrl, *got, body);
    return 0;
}

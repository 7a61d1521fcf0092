// veskutil check: tells what vesk would do with a configuration, changing
// nothing.
//
// The file is read by the run's own reader (read_config_file,
// parse_config_text, check_version, required_settings), never by a parser of
// its own, so what it says holds for vesk by construction. The reader's
// watching hooks tell what it passed over; where vesk would end the process
// (a missing file, no SYSTEM mark, a missing setting, area files that cannot
// be opened), this command reports and goes on.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "check_parts.h"
#include "command.h"
#include "hub_config.h"
#include "config/area_files.h"
#include "config/areas.h"
#include "config/run.h"
#include "exchange/hub_files.h"
#include "exchange/hub_text.h"
#include "exchange/import_record.h"
#include "exchange/netmail_route.h"
#include "exchange/pointers.h"
#include "exchange/run_lock.h"
#include "export/export.h"
#include "import/waiting_packets.h"
#include "platform/dos_file.h"
#include "platform/dos_lock.h"
#include "platform/dos_path.h"

namespace {

// The limits and exit codes told here are also written in the code: the 20 ALIAS and TCAN lines in
// passed_over_text, the results 0 and 1 in run_check. A change there has to be made here too.
const char* const help_text =
    "Reads the configuration NAME.cfg as \"vesk import NAME\" would (NAME as\n"
    "vesk's second argument, without .cfg; VESK_DRIVES and DOS paths count as\n"
    "they do for vesk) and tells in plain words what vesk would do with it.\n"
    "It changes nothing: it creates no TEMPDIR, writes no log, leaves the\n"
    "pointer file alone, creates no message base and only reads the bases.\n"
    "\n"
    "One line per finding, marked ok, warning or error, grouped by topic and\n"
    "with the line of the configuration it comes from: the file and its\n"
    "SYSTEM mark; the required settings; the BBS ID and the file names it\n"
    "gives; whether a run of the hub is going on (its run lock is only tried,\n"
    "never kept); each directory and the log file; which archivers the hub\n"
    "uses (vesk's own, or EXTRACT and COMPRESS, whether they start, and\n"
    "whether they work: each is run once as vesk calls it on a tiny packet in\n"
    "a scratch folder under TMPDIR, and what it made is read back);\n"
    "AREA.DAT and Area.Ndx; every CONFERENCE line (its area\n"
    "in Area.Ndx, or the closest names there; the base, its messages, tag\n"
    "slot, CRCMETHOD, READONLY, PRIVATE, and how many messages the next\n"
    "export would send by the pointer file); READONLY, PRIVATE and CRCMETHOD\n"
    "items that name no configured conference; the CONFERENCE lines against\n"
    "the hub's list of conferences in the CONTROL.DAT the last import kept\n"
    "(warnings with the line to write); the other settings (QWKE and\n"
    "CRCKEEP among them); the netmail area (an error when no CONFERENCE line\n"
    "gives hub conference 0 an area) and this node's QWK ID (NODEID, or the\n"
    "hub's kept CONTROL.DAT); ALIAS and TCAN lines past the 20 used; and every\n"
    "line that vesk passes over without effect (an unknown keyword, one in\n"
    "small letters, a blank before \"=\", no \"=\") or cuts to its field, with\n"
    "the nearest keyword for one vesk does not know. Errors too: numbers a run\n"
    "cannot use (a hub conference outside 0-65534, a MSG_ADDR that is not\n"
    "zone:net/node[.point], a CRCMETHOD other than 1 or 2), a hub conference\n"
    "given twice, a BBS ID or NODEID that is no QWK ID, a CONFERENCE line vesk\n"
    "passes over. Paths show with \"/\", and unseen bytes as <BOM>, <TAB>\n"
    "and <blank>.\n"
    "\n"
    "Exit code 0 when nothing would stop a run, 1 when something would (a\n"
    "finding marked error), 2 for bad use.\n";

// The keyword of the table nearest to an unknown one: the same behind a
// byte-order mark, or one a slip of a letter or two away; "" for none.
std::string nearest_keyword(const std::string& token) {
    static constexpr std::string_view BOM = "\xEF\xBB\xBF";
    // Works on a copy without any marks in front, so that a mark's three bytes do not count as
    // wrong letters. The loop also removes several marks in a row.
    std::string plain = token;
    while (std::string_view(plain).substr(0, BOM.size()) == BOM) plain.erase(0, BOM.size());
    std::string best;
    // The allowance grows with the word: three letters allow one change, while the nine of
    // "CONFRENCE" allow 1 + 9 / 4 = 3.
    std::size_t most = 1 + plain.size() / 4;  // the most letters that still read as a slip
    for (const std::string& k : config_keywords()) {
        const std::size_t d = edit_distance(plain, k);
        // A later keyword must be strictly nearer to replace the best one, so on a tie the first
        // in the table stays.
        if (d <= most && (best.empty() || d < edit_distance(plain, best))) best = k;
    }
    return best;
}

// The keyword a passed-over line was meant to be, where the parser or the
// table can tell.
std::string meant_keyword(const config_note& n) {
    // For small letters and stray blanks the parser has already put the right keyword into detail;
    // an unknown word has to be looked up by distance. The other kinds give "", as their keyword
    // was recognised or there was none to recognise.
    switch (n.kind) {
    case config_note_kind::unknown_keyword: return nearest_keyword(n.keyword);
    case config_note_kind::lower_case_keyword:
    case config_note_kind::stray_blank: return n.detail;
    default: return "";
    }
}

// One line for each thing the reader passed over.
std::string passed_over_text(const config_note& n) {
    const std::string kw = quoted(n.keyword);
    // What detail holds depends on the kind: the right keyword, the value as kept, the field that
    // is missing, the rest of a list or a ready explanation. A new kind needs a case here, or the
    // reader of the report sees just the bare keyword returned at the end.
    switch (n.kind) {
    case config_note_kind::unknown_keyword: {
        const std::string meant = nearest_keyword(n.keyword);
        std::string text = kw + " is no keyword vesk knows: the line has no effect";
        if (n.keyword.rfind("\xEF\xBB\xBF", 0) == 0 && !meant.empty())
            return text + " (it is " + meant + " behind a byte-order mark: save the file without one)";
        return meant.empty() ? text : text + " (did you mean " + meant + "?)";
    }
    case config_note_kind::lower_case_keyword:
        return kw + " is " + n.detail + " in small letters; vesk reads keywords in capitals only: the line has no effect";
    case config_note_kind::stray_blank:
        return kw + " is not " + n.detail + ": a blank or tab beside the keyword makes it unknown to vesk; the line "
                    "has no effect (write " + n.detail + "=...)";
    case config_note_kind::no_equals:
        return "no \"=\" in " + quoted(n.keyword) + ": the line has no effect (comments start with \";\")";
    case config_note_kind::value_cut:
        return "the " + n.keyword + " value is longer than its field: vesk keeps " + quoted(n.detail);
    case config_note_kind::missing_field:
        return "this " + n.keyword + " line lacks a field (" + quoted(n.detail) + "): vesk ignores it";
    case config_note_kind::past_limit:
        return "this " + n.keyword + " line is past the 20 that vesk uses: ignored";
    case config_note_kind::list_rest:
        return n.keyword + ": the empty item counts as conference 0 and ends the list; " + quoted(n.detail) +
               " after it has no effect";
    case config_note_kind::item_out_of_range:
        return n.keyword + ": item " + quoted(n.detail) + " is no conference number below 1500: ignored";
    case config_note_kind::number_out_of_range:
        return "the " + n.keyword + " value is outside its range: vesk takes " + n.detail;
    case config_note_kind::bad_number:
        return "the " + n.keyword + " value is wrong: " + n.detail;
    case config_note_kind::not_yes_no:
        return n.keyword + "=" + visible(n.detail) + " is read as N: vesk takes only Y (in either case) for yes (write " +
               n.keyword + "=Y or " + n.keyword + "=N)";
    // The number is brought down to 16 bits before it is shown, so a value read as 65537 appears
    // as conference 1.
    case config_note_kind::item_not_number:
        return n.keyword + ": item " + quoted(n.detail) + " is no plain number: vesk reads it as conference " +
               std::to_string(static_cast<std::uint16_t>(read_long(n.detail))) +
               " (write the conference numbers one by one: 1,2,3)";
    }
    return n.keyword;
}

// whole holds the bytes as read, including those behind a NUL, while in.text ends at the first
// one. That is why the checks for a NUL and for a file over the limit look at whole.
void check_file(findings& out, const checked_config& in, std::string_view whole) {
    out.topic("Configuration file");
    out.ok(in.file + " read: " + std::to_string(whole.size()) + " bytes of text");
    long size = dos_file_size(in.file);
    // The size comes from the file itself, because whole never shows more than was read. The end
    // of whole then gives the line at which reading stopped.
    if (size > static_cast<long>(CONFIG_READ_LIMIT))
        out.warning(in.file + " has " + std::to_string(size) + " bytes; vesk reads the first " +
                    std::to_string(CONFIG_READ_LIMIT) + " only: what follows " + line_of(whole, whole.size()) +
                    "is missing");
    if (std::size_t nul = whole.find('\0'); nul != std::string_view::npos)
        out.warning(line_of(whole, nul) + "a NUL byte ends the text for vesk: nothing after it is read");
    // The mark counts wherever the word stands, even inside a comment or a value.
    if (std::size_t mark = whole.find("SYSTEM"); mark != std::string_view::npos)
        out.ok(line_of(whole, mark) + "the SYSTEM mark is there");
    else
        out.error("no SYSTEM mark anywhere: vesk refuses the file with \"Wrong Version of CFG file. Run RECFG.COM\"");
}

// Reads the globals cfg and confdatafile, so parse_config_text must have filled them. Each setting
// brings the message vesk itself ends with, which keeps the wording the same in both.
void check_required(findings& out, const checked_config& in) {
    out.topic("Required settings");
    for (const required_setting& r : required_settings(cfg, confdatafile)) {
        if (r.value.empty())
            out.error(where(in, r.keyword) + r.keyword + " is missing: vesk ends with \"" + r.missing + "\"");
        else
            out.ok(where(in, r.keyword) + r.keyword + "=" +
                   (std::string_view(r.keyword).ends_with("DIR") ? shown(r.value) : visible(r.value)));
    }
}

// Why id is no QWK ID as QWK networks have them (2 to 8 characters, a
// letter first, no "@", not a name the network keeps for itself); "" when
// it is one.
std::string qwk_id_problem(const std::string& id) {
    // Comes first because the next line reads id[0], which an empty id does not have.
    if (id.size() < 2 || id.size() > 8) return "a QWK ID has 2 to 8 characters";
    const char first = id[0];
    if (!((first >= 'A' && first <= 'Z') || (first >= 'a' && first <= 'z'))) return "a QWK ID starts with a letter";
    // Accepts the visible ASCII characters from 0x21 to 0x7E without "@". The casts make bytes
    // from 0x80 up count as large values and not as negative ones where char is signed.
    for (char c : id)
        if (c == '@' || c == ' ' || static_cast<unsigned char>(c) < 0x21 || static_cast<unsigned char>(c) > 0x7E)
            return "a QWK ID has no \"@\", blank or control byte";
    // Compared in capitals, so "Sysop" is refused just as "SYSOP" is.
    const std::string upper = ascii_upper(id);
    if (upper == "SYSOP" || upper == "NETMAIL") return "the network keeps " + upper + " as a name of its own";
    return "";
}

void check_bbsid(findings& out, const checked_config& in, const std::string& name) {
    out.topic("BBS ID");
    // Takes the name without drive and directories, up to its first dot: "C:\CFG\HUB1" gives HUB1,
    // and "hub.one" gives hub.
    std::size_t cut = name.find_last_of("\\/:");
    std::string base = cut == std::string::npos ? name : name.substr(cut + 1);
    base = base.substr(0, base.find('.'));
    // run.bbsid already holds the ID as cut, so a longer base name shows that letters were lost.
    if (base.size() > run.bbsid.size())
        out.warning("the name " + quoted(base) + " is longer than 8 characters: the BBS ID is cut to " + run.bbsid);
    else
        out.ok("BBS ID " + run.bbsid + " (from " + in.file + ")");
    // A bad ID is an error although the file can be read, since the names of the packets are made
    // from it.
    if (const std::string why = qwk_id_problem(run.bbsid); !why.empty())
        out.error("the BBS ID " + quoted(run.bbsid) + " is no QWK ID (" + why + "): it names the hub's packet and the "
                  "reply packet, which the network refuses; name the configuration after the hub's QWK ID");
    const std::string packet = shown(cfg.qwkdir + run.bbsid + ".QWK");
    const waiting_list waiting = waiting_packets(cfg.qwkdir, run.bbsid);
    // A single waiting .QWK gets the short message. A single packet of another .QW? name goes to
    // the last branch instead, because that one tells that it is moved away after the import.
    if (waiting.packets.empty()) {
        out.ok("the hub's packet: " + packet + " (none waiting now)");
    } else if (waiting.packets.size() == 1 && waiting.packets.front().qwk) {
        out.ok("the hub's packet: " + shown(waiting.packets.front().path) + " (one is waiting)");
    } else {
        std::string names;
        for (const waiting_packet& p : waiting.packets) names += (names.empty() ? "" : ", ") + p.name;
        out.ok(std::to_string(waiting.packets.size()) + " packets wait in " + shown(cfg.qwkdir) +
               ", imported in this order (oldest first): " + names + "; each .QW? one imported whole is moved to "
               "NAME.done, a .QWK stays for the batch file");
    }
    // An empty .QWK matters more when nothing else is waiting: the import then takes it as the
    // packet and ends with exit code 5. In the other cases it is passed over.
    for (const std::string& name : waiting.empty) {
        if (waiting.packets.empty() && is_qwk_name(name, run.bbsid))
            out.warning(shown(cfg.qwkdir + name) + " is empty: the import takes it for a damaged packet (exit code 5)");
        else
            out.warning(shown(cfg.qwkdir + name) +
                        " is empty: the import passes it over (a transfer broken off, or going on now)");
    }
    out.ok("the reply packet: " + shown(reply_packet_name()) + ", made from " + shown(reply_file_name()));
    out.ok("the pointer file: " + shown(pointer_file_name()) +
           (dos_exists(pointer_file_name()) ? "" : " (not there yet: every message counts as new)"));
    const std::string record = import_record_name();
    // A negative size means that there is no record, which is normal and is reported as ok.
    const long record_size = dos_file_size(record);
    if (record_size < 0)
        out.ok("the import record: " + shown(record) + " (not there: no message from the hub waits above a pointer)");
    else
        out.ok("the import record: " + shown(record) + ", " +
               std::to_string(std::max(0L, record_size - static_cast<long>(IMPORT_HEADER_SIZE)) /
                              static_cast<long>(IMPORT_ENTRY_SIZE)) +
               " entries: messages from the hub that the next export passes over");
}

// The hub's run lock, looked at without being taken for longer than a try:
// a lock another process holds makes the try fail at once, and closing the
// handle lets a lock that was free go again.
void check_run_lock(findings& out) {
    const std::string name = shown(run_lock_name());
    // Looks for the file before opening it, so the check does not bring a lock file into being.
    // Having none at all is the ordinary state between runs.
    if (!dos_exists(run_lock_name())) return out.ok("the run lock " + name + " is free: no run of " + run.bbsid + " is going on");
    const int h = dos_open(run_lock_name(), DOS_RDWR);
    if (h < 0)
        return out.error("the run lock " + name + " cannot be opened (" + dos_strerror(errno) +
                         "): vesk ends with \"Error opening lock file\" and exit code 4");
    // Zeroed and read with one byte to spare, so strtol always finds a NUL at the end, even after
    // a full read of 23 bytes.
    char text[24] = {};
    const long got = dos_read(h, text, sizeof text - 1);
    // A failed read, an empty file or text that is no number gives 0, and the process is then left
    // out of the message.
    const long holder = got > 0 ? std::strtol(text, nullptr, 10) : 0;
    const std::string process = holder > 0 ? " (process " + std::to_string(holder) + ")" : "";
    // Worked out before dos_close, which may change errno. EWOULDBLOCK is the answer that means
    // another process holds the lock.
    const bool held = dos_try_lock(h) != 0 && errno == EWOULDBLOCK;
    dos_close(h);
    if (held)
        out.warning("a run of " + run.bbsid + " is going on now" + process + ": a run started now waits up to " +
                    std::to_string(run_lock_wait_seconds()) + " seconds for it (VESK_LOCK_WAIT), then ends with "
                    "exit code 4");
    else
        out.ok("the run lock " + name + " was left by a run that was stopped" + process + ": the next run takes it over");
}

// The settings that change what a run writes, each with what it does.
void check_settings(findings& out, const checked_config& in) {
    out.topic("Other settings");
    const fido_addr& a = cfg.msg_addr;
    // Looks for the parser's own note on the address. Without this a malformed MSG_ADDR would be
    // told twice, here as not set and among the lines as wrong.
    const bool malformed = std::any_of(in.notes.begin(), in.notes.end(), [](const config_note& n) {
        return n.kind == config_note_kind::bad_number && n.keyword == "MSG_ADDR";
    });
    // A malformed address is an error among the lines, which says what vesk
    // reads instead.
    if (!malformed && a.zone == 0 && a.net == 0 && a.node == 0)
        out.warning("MSG_ADDR is not set: imported messages are written from 0:0/0");
    else if (!malformed)
        out.ok("MSG_ADDR " + std::to_string(a.zone) + ":" + std::to_string(a.net) + "/" + std::to_string(a.node) +
               (a.point ? "." + std::to_string(a.point) : ""));
    // The point is left out when it is 0: 1:234/5 with no point, 1:234/5.6 with one.
    out.ok(std::string("QWKE ") + (cfg.qwke ? "Y: the hub speaks QWKE (long names, HEADERS.DAT) both ways"
                                             : "off: packets are read and written as plain QWK"));
    out.ok(std::string("APPEND ") + (cfg.append ? "Y: an export adds to a reply packet still waiting in REPDIR"
                                                 : "off: an export moves a waiting reply packet to its first generation"));
    // The setting is kept as the mark character itself and not as a yes or no, so "*" is what
    // stands for Y.
    out.ok(std::string("FIDO_TAGS ") + (cfg.fido_mark == '*' ? "Y: exported tag lines start with \"*\""
                                                               : "off: exported tag lines start with 0xFE"));
    out.ok(std::string("LOGSTAMP ") + (cfg.logstamp ? "Y: every log line starts with its date, time and process id"
                                                      : "off: only the opening and closing log lines are dated"));
    out.ok(std::string("LOGSYSLOG ") + (cfg.logsyslog ? "Y: every log line also goes to the system log"
                                                        : "off: the log goes to LOGDIR only"));
    const std::string window = std::to_string(cfg.crckeep);
    // Compares the value and not whether a line was given, so a CRCKEEP line that names the
    // default is also shown as the default.
    out.ok("CRCKEEP " + window + (cfg.crckeep == CRCKEEP_DEFAULT ? " (the default)" : "") +
           ": each CRC file keeps the " + window + " newest messages of its area; a hub that sends more than " +
           window + " messages of one area again gets the older ones stored twice");
    if (cfg.add_seenby)
        out.ok("ADD_SEENBY: imported messages get " + quoted(cfg.seenby_line.substr(0, cfg.seenby_line.size() - 1)));
    else
        out.ok("ADD_SEENBY is not set: no SEEN-BY line is added");
}

// The netmail area and the names netmail is addressed by.
void check_netmail(findings& out, const checked_config& in) {
    out.topic("Netmail");
    int netmail = -1;
    // Stops at the first area that has the netmail's hub conference; when several are set to it,
    // the lowest conference number is used. -1 means that none is.
    for (int n = 0; n < MAX_CONFERENCES && netmail < 0; ++n)
        if (cfg.conf_hub[n] == NETMAIL_HUB_CONF) netmail = n;
    if (netmail < 0) {
        out.error("no CONFERENCE line gives hub conference 0, the netmail, an area: a packet holding netmail is "
                  "not stored whole (exit code 6, the packet stays) until one does; add "
                  "CONFERENCE=0,Netmail,0 with an area of Area.Ndx");
    } else {
        // The conference number and the hub number must both match, as another line may use one of
        // them. Should no line be found, this stays empty and the finding shows without a line
        // number.
        std::string line;
        for (const conference_line& c : in.conferences)
            if (c.conference == netmail && c.hub == NETMAIL_HUB_CONF) line = line_of(in.text, c.at);
        out.ok(line + "the netmail area is conference " + std::to_string(netmail) +
               ": netmail is stored there private, and its new messages go to the hub whatever PRIVATE says");
        // An area can be both the netmail area and READONLY; mail then comes in but answers do not
        // go out, so this is told besides the ok above.
        if (cfg.conf_readonly[netmail])
            out.warning(line + "the netmail area is READONLY: no answer to a netmail is ever sent");
    }
    std::vector<std::string> notes;
    const control_dat control = load_control_dat();
    // Puts its remarks into notes instead of printing them. Those that begin with NODEID are left
    // out below, so the same fault is not told in two wordings.
    const netmail_ids ids = make_netmail_ids(cfg.nodeid, control, run.bbsid, notes);
    // NODEID against the network's rules is told below.
    for (const auto& n : notes)
        if (n.rfind("NODEID", 0) != 0) out.warning(n);
    const std::string node(trim_blanks(cfg.nodeid));
    if (!node.empty()) {
        std::string why = qwk_id_problem(node);
        // The two tests differ: qwk_id_problem holds the network's rules, is_qwk_id what vesk can
        // read as an ID. This line catches an ID that passes the first and fails the second.
        if (why.empty() && !is_qwk_id(node)) why = "it holds a byte no QWK ID has";
        // One vesk cannot read as an ID is passed over for CONTROL.DAT's; one
        // it can is used, and the network does not deliver to it.
        if (!why.empty())
            out.error(where(in, "NODEID") + "NODEID " + quoted(node) + " is no QWK ID the network takes (" + why +
                      "): " + (is_qwk_id(node) ? "netmail addressed to it goes astray"
                                               : "vesk does not use it, and takes the node's ID from CONTROL.DAT"));
    }
    // The order matters: no ID at all, then a usable NODEID, then the one from CONTROL.DAT. A
    // NODEID that vesk can read but the network refuses gets its error above and is still named
    // here as the one in use.
    if (ids.node.empty())
        out.warning("this node's QWK ID is not known yet (no NODEID, no CONTROL.DAT kept from a packet): netmail To "
                    "it is not given to SYSOPNAME, and no loop is found, until a packet brings CONTROL.DAT");
    else if (is_qwk_id(trim_blanks(cfg.nodeid)))
        out.ok(where(in, "NODEID") + "this node's QWK ID is " + ids.node + " (NODEID)");
    else
        out.ok("this node's QWK ID is " + ids.node + " (line 7 of the hub's CONTROL.DAT, kept as " +
               kept_control_dat_name() + ")");
}

void check_names(findings& out, const checked_config& in) {
    out.topic("Names");
    out.ok(std::to_string(cfg.alias_local.size()) + " ALIAS pair(s), " + std::to_string(cfg.tcan_names.size()) +
           " TCAN name(s) used");
    // Lines past the limit are told under this topic, and check_lines skips the same kind, so each
    // shows once.
    for (const config_note& n : in.notes)
        if (n.kind == config_note_kind::past_limit) out.warning(line_of(in.text, n.at) + passed_over_text(n));
}

// A passed-over line is an error where a run loses for it: a number it
// cannot use, or a CONFERENCE line, whose conference's mail is then skipped
// and whose area's mail never goes out.
void check_lines(findings& out, const checked_config& in) {
    out.topic("Lines vesk passes over or cuts");
    bool any = false;
    for (const config_note& n : in.notes) {
        // Already told by check_names.
        if (n.kind == config_note_kind::past_limit) continue;
        const std::string text = line_of(in.text, n.at) + passed_over_text(n);
        // A CONFERENCE line with a wrong number or without a field is lost as a whole, so it
        // belongs with the errors below and not with the simple bad numbers.
        const bool refused_line = n.keyword == "CONFERENCE" && (n.kind == config_note_kind::bad_number ||
                                                                 n.kind == config_note_kind::missing_field);
        // Three ranks follow: a wrong number in another setting, a lost CONFERENCE line, and the
        // rest as warnings. meant_keyword brings a misspelt "CONFRENCE" or a small "conference"
        // into the second rank, because its conference is lost just the same.
        if (n.kind == config_note_kind::bad_number && !refused_line)
            out.error(text);
        else if (refused_line || meant_keyword(n) == "CONFERENCE")
            out.error(text + "; the conference it means is dropped: the hub's messages of it are skipped and the "
                             "area's mail is not sent");
        else
            out.warning(text);
        any = true;
    }
    if (!any) out.ok("every line that is no comment is read whole and has its effect");
}

// Reads the configuration into the globals and into in, lets the checks add their findings to out,
// and prints them once at the end. The result is 1 when a finding is an error and 0 otherwise;
// warnings do not count.
int run_check(const std::vector<std::string>& args) {
    // A word that begins with "-" is refused, so a mistyped option is not looked for as a
    // configuration.
    if (args.size() != 1 || args[0].empty() || args[0][0] == '-')
        return usage_error("check", args.empty() ? "NAME is missing" : "exactly one NAME, without .cfg");
    const std::string& name = args[0];
    checked_config in;
    findings out;
    in.file = name + ".cfg";
    std::vector<char> buffer;
    const long got = open_hub_config(name, buffer);
    if (got < 0) {
        // Kept at once, since the calls that follow may change errno before the reason is put into
        // words.
        const int e = errno;
        out.topic("Configuration file");
        std::string why = dos_strerror(e);
        // With the file there and access denied, what is lacking is the right to read it, so the
        // message says so.
        if (e == EACCES && dos_exists(in.file)) why += " (vesk must be able to read it)";
        out.error(in.file + " cannot be opened: " + why + "; vesk ends with \"Error opening file:" + in.file + "\"");
        // vesk adds ".cfg" itself, so the name is given without it.
        std::string suffix = name.size() > 4 ? name.substr(name.size() - 4) : "";
        // Puts the ending into small letters, so HUB1.CFG gets the same advice as HUB1.cfg. The
        // hint is given when a file of the name as typed exists, and it shows the name without its
        // last four characters.
        for (char& c : suffix) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
        if (suffix == ".cfg" && dos_exists(name))
            out.warning("give the name without .cfg, as vesk takes it: \"veskutil check " +
                        name.substr(0, name.size() - 4) + "\"");
        // The normal print is at the end of the function, so this early return needs its own, or
        // the findings would be lost.
        out.print();
        return 1;
    }
    // A view into buffer, which must not be resized or destroyed while check_file still uses it.
    const std::string_view whole(buffer.data(), static_cast<std::size_t>(got));
    // Depends on open_hub_config leaving a NUL behind the text, as the copy runs up to the first
    // one. The places the hooks note down are positions in this string, so it must not change
    // after parsing.
    in.text = std::string(buffer.data());  // the reader stops at a NUL

    // The hooks collect what the parser sees into in, by reference. They must be set before
    // parse_config_text, and the checks below read what they gathered.
    config_hooks hooks;
    // Where vesk would end the run (the area files cannot be opened), the
    // name stays unresolved; the area files' topic says why.
    hooks.rd_idx = hub_config_area;
    hooks.passed_over = [&](const config_note& n) { in.notes.push_back(n); };
    hooks.conference = [&](const conference_line& c) { in.conferences.push_back(c); };
    hooks.list_item = [&](const config_list_item& item) { in.items.push_back(item); };
    // A keyword given more than once keeps the place passed last, and that is the line where()
    // names.
    hooks.setting = [&](std::size_t at, const std::string& keyword) { in.settings[keyword] = at; };
    // Fills the globals cfg and confdatafile, from which the checks below read the settings, so
    // none of those may run earlier.
    parse_config_text(in.text, cfg, confdatafile, hooks);

    // The order of the calls is the order of the topics in the output. check_run_lock opens no
    // topic of its own; its findings belong under the BBS ID and it must come right after
    // check_bbsid.
    check_file(out, in, whole);
    check_required(out, in);
    check_bbsid(out, in, name);
    check_run_lock(out);
    check_places(out, in);
    check_areas(out, in);
    check_hub_list(out, in);
    check_settings(out, in);
    check_netmail(out, in);
    check_names(out, in);
    check_lines(out, in);
    out.print();
    return out.any_error() ? 1 : 0;
}

// run_check is not called from here; it is reached through this object, which joins the name, the
// usage line and the help text with it.
const veskutil_command command("check", "check NAME", help_text, run_check);

}  // namespace

// Stands outside the unnamed namespace and so can be used from other source files too. A keyword
// that was not given yields "", so callers can put the result in front of any message without
// testing it. It uses find because in is const, where operator[] of a map cannot be used.
std::string where(const checked_config& in, const std::string& keyword) {
    auto it = in.settings.find(keyword);
    return it == in.settings.end() ? "" : line_of(in.text, it->second);
}

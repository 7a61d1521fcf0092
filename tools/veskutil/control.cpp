// veskutil control: queues the control messages that subscribe this node to
// the hub's conferences (ADD), end a subscription (DROP) or have the hub
// send a conference's messages again (RESET), for the next export; lists
// what waits, and cancels commands that wait.
//
// The queue is the hub's exchange state (exchange/control_queue.h), so it
// is changed only under the hub's run lock, as a run of vesk changes its
// pointers; a file that is damaged or cannot be read is never written over.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "command.h"
#include "config/areas.h"
#include "config/config.h"
#include "config/run.h"
#include "exchange/control_queue.h"
#include "exchange/hub_files.h"
#include "exchange/pointers.h"
#include "exchange/reply_handover.h"
#include "exchange/run_lock.h"
#include "hub_config.h"
#include "platform/byte_order.h"
#include "platform/dos_file.h"
#include "platform/dos_path.h"

namespace {

const char* const help_text =
    "Queues control messages for the hub of the configuration NAME.cfg (NAME\n"
    "as vesk's second argument): the next \"vesk export NAME\" puts them into\n"
    "the reply packet after the BBS's own messages, each To the hub's control\n"
    "name (CONTROLNAME of the last DOOR.ID the hub sent, SBBS when none came),\n"
    "with the command as its subject, in the conference it acts on; for a hub\n"
    "with QWKE=Y also as lines of TODOOR.EXT. The hub does not answer: the\n"
    "change shows in its next packet's CONTROL.DAT (see veskutil check).\n"
    "\n"
    "  add CONFERENCE...    subscribe to the conferences\n"
    "  drop CONFERENCE...   end the subscriptions\n"
    "  reset CONFERENCE... [--count N]\n"
    "                       have the hub send them again; with --count, its N\n"
    "                       newest messages\n"
    "  list                 what waits for the next export, each command with\n"
    "                       its number (#3)\n"
    "  cancel NUMBER...|all take the commands of those numbers, or all, off\n"
    "                       the queue\n"
    "\n"
    "A CONFERENCE is the hub's conference number (0-65534) or the area name\n"
    "of a CONFERENCE line. A conference no CONFERENCE line names may be added\n"
    "(with a warning: its mail is not stored until the line is added).\n"
    "Each command goes out once: it stays queued until a reply packet holding\n"
    "it has reached REPDIR with its pointers, and a command queued twice\n"
    "waits once. A command in a reply packet already (one a stopped run left\n"
    "for the mailer) cannot be cancelled. The queue is POINTERDIR/<BBSID>.SUB;\n"
    "the command waits for a run of the hub that is going on, as vesk does\n"
    "(VESK_LOCK_WAIT).\n"
    "\n"
    "Exit code 0 when done, 1 when the configuration or the queue cannot be\n"
    "read or written, or a command to cancel does not wait (nothing is\n"
    "changed then), 2 for bad use.\n";

// One CONFERENCE argument once resolved to a hub number. run_control fills the whole list before
// it takes the run lock, so a bad word ends the command with the queue untouched.
struct target {
    std::uint16_t hub = 0;
    std::string area;  // "" when no CONFERENCE line names the number
};

// Takes plain digits, so the signs and leading blanks that strtoul would accept are refused. The
// limit of 10 digits keeps the value (9999999999 at most) within the 64 bits of strtoull; a caller
// still has to check its own limit before narrowing. A word of 11 digits is no number, and
// run_control looks it up as an area name.
bool is_number(const std::string& s) {
    if (s.empty() || s.size() > 10) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

// A line counts when its conference number is in range, checked before it indexes conf_hub, and
// conf_hub holds this hub number for it. run_control searches the result for "no CONFERENCE line"
// to decide on its warning, so that wording cannot change here alone.
std::string conference_text(std::uint16_t hub, const std::vector<conference_line>& lines) {
    std::string text = "hub conference " + std::to_string(hub);
    for (const conference_line& c : lines)
        if (c.hub == hub && c.conference >= 0 && c.conference < MAX_CONFERENCES && cfg.conf_hub[c.conference] == hub)
            return text + " (" + c.area_name + ", conference " + std::to_string(c.conference) + ")";
    return text + " (no CONFERENCE line)";
}

std::string control_name_text() {
    const door_id door = load_door_id();
    if (!door.present) return door.control_name + " (no DOOR.ID kept from the hub)";
    return door.control_name + " (the hub's DOOR.ID)";
}

void show_waiting() {
    std::fprintf(stderr, "veskutil control: waiting for the run of %s that is going on\n", run.bbsid.c_str());
}

// The queue's state in words, for a report.
std::string queue_fault(control_queue_status s, int error) {
    // A damaged queue is a matter of content, so error goes unused here; for an unreadable one it
    // must be the errno of the failed read.
    if (s == control_queue_status::damaged)
        return control_queue_name() + " is damaged (not a queue vesk wrote); it is left as it is";
    return control_queue_name() + " cannot be read: " + dos_strerror(error);
}

// The number of the last command in a reply packet already: a run stopped
// after its packet took its name leaves pending pointers that name the
// commands in it, and the next run of the hub takes them off. 0 for none.
std::uint32_t delivered_through() {
    std::vector<std::uint8_t> pending;
    // Callers test number <= result, so this counts on numbers rising as commands are queued. With
    // 3 returned, #3 is in the packet and #4 still waits. Pending data in a state other than
    // delivered gives 0.
    return read_pending(pending) == pending_state::delivered ? control_through_of(pending) : 0;
}

// Reads without the run lock, as nothing is written: a listing does not wait for a run that is
// going on and shows the queue as it stands at that moment. An empty queue is a success.
int list_queue(const std::vector<conference_line>& lines) {
    control_queue q;
    const control_queue_status s = read_control_queue(q);
    if (s == control_queue_status::damaged || s == control_queue_status::unreadable) {
        std::fprintf(stderr, "veskutil control: %s\n", queue_fault(s, errno).c_str());
        return 1;
    }
    if (q.entries.empty()) {
        std::printf("No control message waits for the next export of %s.\n", run.bbsid.c_str());
        return 0;
    }
    const std::uint32_t delivered = delivered_through();
    std::size_t in_packet = 0;
    // Each comparison adds 0 or 1: for #3, #4 and #5 with delivered at 4, in_packet is 2.
    for (const control_entry& e : q.entries) in_packet += e.number <= delivered;
    std::printf("%zu control message(s) wait for the next export of %s, to %s", q.entries.size(), run.bbsid.c_str(),
                control_name_text().c_str());
    if (in_packet)
        std::printf("; %zu of them in a reply packet already, taken off by the next run of %s", in_packet,
                    run.bbsid.c_str());
    std::printf(":\n");
    for (const control_entry& e : q.entries)
        std::printf("  #%-4u %-9s %s%s\n", static_cast<unsigned>(e.number), control_subject(e).c_str(),
                    conference_text(e.hub_conf, lines).c_str(), e.number <= delivered ? " (in the reply packet)" : "");
    return 0;
}

// Takes the hub's run lock for a change of the queue; false, with the
// reason on standard error, when it cannot be had.
bool lock_queue() {
    // On true the caller holds the lock and must release it on its way out. read_locked_queue and
    // write_locked_queue let it go themselves when they fail, so after their false a caller just
    // returns.
    long holder = 0;
    switch (take_run_lock(run_lock_wait_seconds(), show_waiting, holder)) {
    case run_lock_result::taken:
        return true;
    case run_lock_result::busy:
        std::fprintf(stderr, "veskutil control: a run of %s is going on (process %ld); nothing changed\n",
                     run.bbsid.c_str(), holder);
        return false;
    case run_lock_result::failed: {
        // Saved first, because building the lock's name and the message may change errno.
        const int e = errno;
        std::fprintf(stderr, "veskutil control: the lock %s cannot be taken: %s; nothing changed\n",
                     run_lock_name().c_str(), dos_strerror(e));
        return false;
    }
    }
    return false;
}

// The queue as it is, under the lock; false, with the reason on standard
// error and the lock let go, when it is damaged or cannot be read.
bool read_locked_queue(control_queue& q) {
    const control_queue_status s = read_control_queue(q);
    // Stopping at these two states keeps a queue that could not be understood from being replaced
    // by one holding just the new commands.
    if (s != control_queue_status::damaged && s != control_queue_status::unreadable) return true;
    const int e = errno;
    release_run_lock();
    std::fprintf(stderr, "veskutil control: %s; nothing changed\n", queue_fault(s, e).c_str());
    return false;
}

// To be called with the lock held. On success the lock stays with the caller; on failure it is
// already released and must not be released again.
bool write_locked_queue(const control_queue& q) {
    if (write_control_queue(q)) return true;
    const int e = errno;
    release_run_lock();
    std::fprintf(stderr, "veskutil control: %s cannot be written: %s; nothing changed\n",
                 control_queue_name().c_str(), dos_strerror(e));
    return false;
}

// cancel NUMBER...|all: the commands leave the queue, which keeps its next
// number (a command queued later never takes the number of one that a
// stopped run's packet holds). One in a reply packet already stays.
int cancel_commands(const std::vector<std::string>& words, const std::vector<conference_line>& lines) {
    // The word all has to stand alone: "cancel all 3" goes to the number check below and is
    // refused. Numbers are parsed before the lock is taken, so bad use never waits for a run.
    const bool all = words.size() == 1 && words[0] == "all";
    std::vector<std::uint32_t> numbers;
    if (!all)
        for (const std::string& w : words) {
            const std::string digits = w.starts_with('#') ? w.substr(1) : w;
            // strtoull is used because 10 digits can pass 32 bits: 4294967295 is accepted,
            // 4294967296 refused rather than wrapped to 0. A lone # leaves no digits and is
            // refused too.
            if (!is_number(digits) || std::strtoull(digits.c_str(), nullptr, 10) > UINT32_MAX)
                return usage_error("control", "cancel takes the numbers \"list\" shows, or all, not \"" + w + "\"");
            numbers.push_back(static_cast<std::uint32_t>(std::strtoul(digits.c_str(), nullptr, 10)));
        }
    if (!lock_queue()) return 1;
    control_queue q;
    if (!read_locked_queue(q)) return 1;
    // Read under the lock, so no run of the hub can turn a waiting command into a delivered one
    // before the queue is written.
    const std::uint32_t delivered = delivered_through();
    std::vector<std::string> said;
    std::vector<control_entry> kept;
    // Collects what stays in kept and the report in said, while q keeps its entries until the
    // checks are over. With #3 delivered and #4, #5 waiting, "cancel 4" drops #4, "cancel 3 4"
    // changes nothing and returns 1, and "cancel all" drops #4 and #5 but keeps #3 and says so.
    for (const control_entry& e : q.entries) {
        const bool named = all || std::find(numbers.begin(), numbers.end(), e.number) != numbers.end();
        const std::string what = "#" + std::to_string(e.number) + " " + control_subject(e) + " " +
                                 conference_text(e.hub_conf, lines);
        if (named && e.number <= delivered) {
            if (!all) {
                release_run_lock();
                std::fprintf(stderr, "veskutil control: %s is in a reply packet already; the next run of %s takes it "
                             "off; nothing changed\n", what.c_str(), run.bbsid.c_str());
                return 1;
            }
            said.push_back("in a reply packet already, not cancelled: " + what);
        } else if (named) {
            said.push_back("cancelled: " + what);
            continue;
        }
        kept.push_back(e);
    }
    // Looks in the untouched q.entries, so it must come before kept is moved there. One unknown
    // number refuses the whole command, while a number given twice does no harm. With all, numbers
    // is empty and the loop does nothing.
    for (std::uint32_t n : numbers)
        if (std::none_of(q.entries.begin(), q.entries.end(), [n](const control_entry& e) { return e.number == n; })) {
            release_run_lock();
            std::fprintf(stderr, "veskutil control: no command #%u waits (see \"veskutil control NAME list\"); "
                         "nothing changed\n", static_cast<unsigned>(n));
            return 1;
        }
    const bool changed = kept.size() != q.entries.size();
    q.entries = std::move(kept);
    if (changed && !write_locked_queue(q)) return 1;
    // The report is printed after the write has succeeded, so it never claims a cancellation that
    // did not reach the file.
    release_run_lock();
    if (said.empty()) said.push_back("No control message waits for the next export of " + run.bbsid + ".");
    for (const std::string& line : said) std::printf("%s\n", line.c_str());
    return 0;
}

// args starts after the subcommand, so args[0] is NAME. Words and options are checked first, then
// the configuration is read, and the lock comes last, so mistakes are reported without waiting for
// a run. An unknown area shows up only once the configuration is read, yet still returns 2.
int run_control(const std::vector<std::string>& args) {
    if (args.size() < 2) return usage_error("control", "NAME and add, drop, reset, list or cancel are needed");
    const std::string& name = args[0];
    const std::string& verb = args[1];
    control_command command = control_command::add;
    if (verb == "add") command = control_command::add;
    else if (verb == "drop") command = control_command::drop;
    else if (verb == "reset") command = control_command::reset;
    else if (verb != "list" && verb != "cancel")
        return usage_error("control", "\"" + verb + "\" is not add, drop, reset, list or cancel");

    std::vector<std::string> words;
    bool has_count = false;
    std::uint32_t count = 0;
    for (std::size_t i = 2; i < args.size(); ++i) {
        if (args[i] == "--count") {
            if (verb != "reset") return usage_error("control", "--count goes with reset only");
            // has_count keeps "--count 0" apart from no count at all. The option may stand
            // anywhere after the verb, holds for every conference of the command, and the last one
            // given wins.
            if (i + 1 >= args.size() || !is_number(args[i + 1]) || std::strtoull(args[i + 1].c_str(), nullptr, 10) > UINT32_MAX)
                return usage_error("control", "--count takes a number of messages");
            has_count = true;
            count = static_cast<std::uint32_t>(std::strtoul(args[++i].c_str(), nullptr, 10));
        } else if (!args[i].empty() && args[i][0] == '-') {
            return usage_error("control", "unknown option " + args[i]);
        } else {
            words.push_back(args[i]);
        }
    }
    if (verb == "list" && !words.empty()) return usage_error("control", "list takes no conference");
    if (verb == "cancel" && words.empty()) return usage_error("control", "cancel needs the numbers \"list\" shows, or all");
    if (verb != "list" && words.empty()) return usage_error("control", verb + " needs at least one CONFERENCE");

    std::vector<char> buffer;
    if (open_hub_config(name, buffer) < 0) {
        const int e = errno;
        std::fprintf(stderr, "veskutil control: %s cannot be opened: %s\n", run.packet_name.c_str(), dos_strerror(e));
        return 1;
    }
    std::vector<conference_line> lines;
    config_hooks hooks;
    hooks.rd_idx = hub_config_area;
    // Lines are gathered as the parser meets them. Whether one is in effect is decided afterwards
    // against cfg.conf_hub, once the whole text is parsed.
    hooks.conference = [&](const conference_line& c) { lines.push_back(c); };
    parse_config_text(buffer.data(), cfg, confdatafile, hooks);
    if (cfg.pointerdir.empty()) {
        std::fprintf(stderr, "veskutil control: %s has no POINTERDIR, where the queue is kept\n",
                     run.packet_name.c_str());
        return 1;
    }
    if (verb == "list") return list_queue(lines);
    if (verb == "cancel") return cancel_commands(words, lines);

    // Each word: a hub conference number, or the area of a CONFERENCE line.
    std::vector<target> targets;
    for (const std::string& w : words) {
        target t;
        // Digits win over area names: with an area called 2024, "add 2024" still means hub
        // conference 2024.
        if (is_number(w)) {
            const unsigned long n = std::strtoul(w.c_str(), nullptr, 10);
            // 65535 marks an area that takes no part: no CONFERENCE line
            // can name it, so its mail could never be stored.
            if (n >= CONF_UNUSED)
                return usage_error("control", "hub conference " + w + " is above " + std::to_string(CONF_UNUSED - 1));
            t.hub = static_cast<std::uint16_t>(n);
        } else {
            // The loop has no break: when more than one line in effect bears the name, the last
            // one decides.
            bool found = false;
            for (const conference_line& c : lines)
                if (same_name_nocase(c.area_name, w) && c.conference >= 0 && c.conference < MAX_CONFERENCES &&
                    cfg.conf_hub[c.conference] == c.hub) {
                    t.hub = c.hub;
                    found = true;
                }
            if (!found)
                return usage_error("control", "\"" + w + "\" is no hub conference number and no CONFERENCE line's area");
        }
        targets.push_back(t);
    }

    if (!lock_queue()) return 1;
    control_queue q;
    if (!read_locked_queue(q)) return 1;
    std::vector<std::string> said;
    bool any = false;
    for (const target& t : targets) {
        bool waits = false;
        // q.entries also holds what earlier rounds of the outer loop queued, so "add 12 12" queues
        // one command and reports the second as waiting. The count is part of the comparison:
        // "reset 12" and "reset 12 --count 50" are two commands.
        for (const control_entry& e : q.entries)
            waits = waits || (e.command == command && e.hub_conf == t.hub && e.has_count == has_count &&
                              e.count == (has_count ? count : 0));
        control_entry plain;
        plain.command = command;
        const std::string what = control_subject(plain) + " " + conference_text(t.hub, lines);
        if (waits) {
            said.push_back("already waits: " + what);
            continue;
        }
        // A full queue refuses the whole command: what earlier rounds added is in memory only and
        // is dropped, as nothing is written yet.
        if (!queue_command(q, command, t.hub, has_count, count)) {
            release_run_lock();
            std::fprintf(stderr, "veskutil control: %zu commands wait already, the most the queue holds; nothing changed\n",
                         q.entries.size());
            return 1;
        }
        any = true;
        said.push_back("queued: " + control_subject(q.entries.back()) + " " + conference_text(t.hub, lines));
        // Relies on the wording of conference_text. A drop gets no warning, since it asks for no
        // mail that would need storing.
        if (conference_text(t.hub, lines).find("no CONFERENCE line") != std::string::npos &&
            command != control_command::drop)
            said.push_back("warning: no CONFERENCE line names hub conference " + std::to_string(t.hub) +
                           ": its mail is not stored until you add one (CONFERENCE=" + std::to_string(t.hub) +
                           ",AREA,0)");
    }
    // When every command waited already, the file is left alone; the lock still has to be
    // released.
    if (any && !write_locked_queue(q)) return 1;
    release_run_lock();
    for (const std::string& line : said) std::printf("%s\n", line.c_str());
    if (any)
        std::printf("The next export of %s sends them to %s.\n", run.bbsid.c_str(), control_name_text().c_str());
    return 0;
}

const veskutil_command command("control",
                               "control NAME add|drop|reset CONFERENCE... [--count N] | list | cancel NUMBER...|all",
                               help_text, run_control);

}  // namespace

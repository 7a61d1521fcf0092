// Files that come with a packet; see sysop_files.h.
#include "import/sysop_files.h"

#include <algorithm>
#include <cerrno>
#include <vector>

#include "archive/archive_reader.h"
#include "config/config.h"
#include "config/run.h"
#include "exchange/generations.h"
#include "exchange/hub_files.h"
#include "import/extract_command.h"
#include "platform/dos_file.h"
#include "platform/dos_path.h"
#include "platform/dos_system.h"
#include "platform/host_entries.h"
#include "platform/one_line.h"
#include "platform/unused_name.h"
#include "screen/report.h"

namespace {

constexpr std::size_t SAFE_NAME_MAX = 64;
constexpr const char STAGING[] = "SYSFILES";  // in TEMPDIR, for the unpacking

// Patterns for dos_match, used by packet_own_file. A member that matches one and lies in no folder
// is the packet's own and is not offered to the sysop.
const char* const OWN_NAMES[] = {"MESSAGES.DAT", "CONTROL.DAT", "DOOR.ID",      "HEADERS.DAT", "VOTING.DAT",
                                 "NETFLAGS.DAT", "TOREADER.EXT", "NEWFILES.DAT", "*.NDX",       "*.PTR"};

bool starts_blind(std::string_view s, std::string_view head) {
    return s.size() >= head.size() && same_name_nocase(s.substr(0, head.size()), head);
}

// A name an archiver's command line could take for an option or a pattern.
bool askable(std::string_view name) {
    // Quoting keeps such characters from the shell, not from the archiver, so "-d.txt" and
    // "a[1].txt" are refused here.
    return !name.empty() && name[0] != '-' && name.find_first_of("*?[]") == std::string_view::npos;
}

// Whether two files hold the same bytes.
bool same_bytes(const std::string& a, const std::string& b) {
    if (dos_file_size(a) != dos_file_size(b)) return false;
    const int x = dos_open(a, DOS_RDONLY), y = dos_open(b, DOS_RDONLY);
    bool same = x >= 0 && y >= 0;
    char p[8192], q[8192];
    while (same) {
        const long m = dos_read(x, p, sizeof p), n = dos_read(y, q, sizeof q);
        // A failed or uneven read counts as different. That is the cheaper mistake: save_file then
        // keeps a second copy under another name, where a wrong "same" would drop the file
        // unsaved.
        if (m != n || m < 0) same = false;
        else if (m == 0) break;
        else same = std::equal(p, p + m, q);
    }
    if (x >= 0) dos_close(x);
    if (y >= 0) dos_close(y);
    return same;
}

// One file unpacked into the staging directory: into FILESDIR under its
// safe name, or a number added, unless a file under one of those names is
// the same to the byte.
void save_file(const std::string& member, const std::string& staged) {
    const std::string safe = safe_file_name(member);
    // Measured before the move, since the staged file is gone once the rename succeeds.
    const long size = dos_file_size(staged);
    const std::string bytes = " (" + std::to_string(size) + " bytes)";
    // Ends at the first name that is free or holds the same bytes, so a file met again in a later
    // packet is not stored twice and a different file under a taken name is left alone.
    for (int n = 0;; ++n) {
        const std::string name = numbered_name(safe, n);
        // FILESDIR is joined as it stands, so its text must already end with the separator.
        const std::string target = cfg.filesdir + name;
        if (dos_exists(target)) {
            if (same_bytes(staged, target)) {
                log_write("File for the sysop " + one_line(member) + " is saved already as " + target + "\n");
                return;
            }
            continue;
        }
        // A rename cannot cross file systems, so a copy is tried next; the staged file it leaves
        // behind goes with drop_staging.
        if (dos_rename(staged, target) != 0 && !copy_file(staged, target)) {
            report("Error saving the packet's file " + one_line(member) + " as " + target + ": " + dos_strerror(errno) +
                   "; it stays in the packet");
            return;
        }
        log_write("File for the sysop " + one_line(member) + " saved as " + target + bytes + "\n");
        return;
    }
}

// The staging directory's DOS name, made anew and noted for the shutdowns.
std::string make_staging() {
    const std::string dir = cfg.tempdir + "\\" + STAGING;
    // Files left from an earlier unpacking must not pass for this packet's. If the removal fails,
    // dos_mkdir fails on the existing directory and the empty result makes take_sysop_files give
    // up.
    if (dos_exists(dir)) (void)host_remove_entry(cfg.tempdir, STAGING);
    if (dos_mkdir(dir) != 0) return "";
    // Noted once it exists, so that a shutdown before drop_staging still removes it.
    run.unpacked.push_back(STAGING);
    return dir;
}

void drop_staging() {
    (void)host_remove_entry(cfg.tempdir, STAGING);
    std::erase(run.unpacked, std::string(STAGING));
}

}  // namespace

bool packet_own_file(std::string_view member, const control_dat& control) {
    const std::string name(member);
    // A folder makes the difference: CONTROL.DAT is the packet's own, docs/CONTROL.DAT a file for
    // the sysop.
    for (const char* own : OWN_NAMES)
        if (dos_match(own, name) && name.find_first_of("/\\") == std::string::npos) return true;
    if (starts_blind(member, "BLT-") && name.find('/') == std::string::npos) return true;
    for (const std::string* named : {&control.hello, &control.news, &control.goodbye})
        if (!named->empty() && same_name_nocase(*named, member)) return true;
    return false;
}

std::string safe_file_name(std::string_view member) {
    std::string name(member_file_name(member));
    // Works byte by byte, so "my file.txt" becomes "my_file.txt" and a two-byte UTF-8 letter
    // becomes two underscores.
    for (char& c : name) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
                           c == '-' || c == '_';
        if (!plain) c = '_';
    }
    // A leading '-' would make the file an option to the sysop's own
    // commands ("rm *" meeting "-rf"); a leading '.' hides it.
    while (!name.empty() && (name[0] == '.' || name[0] == '-')) name.erase(0, 1);
    // An ending of up to 8 bytes, dot included, survives the cut: 100 bytes ending in ".txt"
    // become the first 60 and ".txt", 64 in all.
    if (name.size() > SAFE_NAME_MAX) {
        const std::size_t dot = name.find_last_of('.');
        const std::string ext = dot != std::string::npos && name.size() - dot <= 8 ? name.substr(dot) : "";
        name = name.substr(0, SAFE_NAME_MAX - ext.size()) + ext;
    }
    if (name.empty()) name = "FILE";
    if (!unsafe_member_name(name).empty()) name = "_" + name;
    return name;
}

// Must run after the packet is unpacked into TEMPDIR, since it reads CONTROL.DAT there. It picks
// the members packet_own_file does not claim, unpacks them into the staging directory and has
// save_file move each to FILESDIR. The caller learns nothing of a failure, which leaves the files
// in the packet.
void take_sysop_files(const std::string& packet) {
    std::string host;
    if (!resolve_path(packet, host)) return;
    std::vector<archive_member> members;
    const archive_result listed = archive_list(archive_source::file(host), members);
    if (!listed.ok()) {
        log_write("The packet's members cannot be listed (" + listed.text() +
                  "): any file for the sysop stays in it\n");
        return;
    }
    const control_dat control = read_control_dat_file(cfg.tempdir + "\\control.dat");
    // Points into members, which must not grow or shrink from here on.
    std::vector<const archive_member*> files;
    for (const archive_member& m : members)
        if (m.kind == member_kind::file && !packet_own_file(m.name, control)) files.push_back(&m);
    if (files.empty()) return;
    if (cfg.filesdir.empty()) {
        for (const archive_member* m : files)
            log_write("File for the sysop in the packet: " + one_line(m->name) + " (" + std::to_string(m->size) +
                      " bytes); it stays there, as FILESDIR is not set\n");
        return;
    }
    const std::string staging = make_staging();
    if (staging.empty()) {
        report("Error making " + cfg.tempdir + "\\" + STAGING + ": " + dos_strerror(errno) +
               "; the files for the sysop stay in the packet");
        return;
    }
    // Each chosen member's place in the staging directory, by its name.
    std::vector<std::pair<std::string, std::string>> staged;
    if (cfg.extract.empty()) {
        std::string host_staging;
        (void)resolve_path(staging, host_staging);
        std::size_t k = 0;
        // Members are unpacked as F1, F2 and so on, so their own names do not reach the disk
        // before safe_file_name has rewritten them, and two that share a file name stay apart. An
        // empty answer skips the member.
        auto choose = [&](const archive_member& m) -> std::string {
            for (const archive_member* f : files)
                if (f->name == m.name) {
                    const std::string as = "F" + std::to_string(++k);
                    staged.emplace_back(m.name, staging + "\\" + as);
                    return as;
                }
            return "";
        };
        std::vector<std::string> written;
        const archive_result r = archive_extract(archive_source::file(host), host_staging, choose, written);
        // A failure part way discards also what was already unpacked, as nothing has been saved
        // yet.
        if (!r.ok()) {
            report("Error unpacking the packet's files for the sysop: " + r.text() + "; they stay in the packet");
            drop_staging();
            return;
        }
    } else {
        std::string line = cfg.extract + " " + shell_path_arg(packet) + " " + shell_path_arg(staging);
        for (const archive_member* m : files) {
            if (!askable(m->name)) {
                log_write("File for the sysop " + one_line(m->name) + " cannot be asked of EXTRACT by its name; it stays in "
                          "the packet\n");
                continue;
            }
            // EXTRACT unpacks without the folders, and vesk-unzip refuses
            // the whole command for two members that would become one file:
            // the second of such a pair is not asked for.
            const std::string_view file = member_file_name(m->name);
            if (std::any_of(staged.begin(), staged.end(),
                            [&](const auto& s) { return same_name_nocase(member_file_name(s.first), file); })) {
                log_write("File for the sysop " + one_line(m->name) + " has the file name of another in the packet, which "
                          "EXTRACT would unpack over it; it stays in the packet\n");
                continue;
            }
            line += " " + shell_quote(m->name);
            staged.emplace_back(m->name, staging + "\\" + std::string(member_file_name(m->name)));
        }
        std::vector<std::string> ignored;
        // The exit code is not needed, as the loop below looks for each file itself. An empty list
        // runs nothing, because an archiver given no names usually unpacks everything. The names
        // go to a list apart from run.unpacked, since drop_staging removes the directory that
        // holds them.
        if (!staged.empty()) (void)run_extract(line, staging, ignored);
    }
    for (const auto& [member, file] : staged) {
        // Only a plain file leaves TEMPDIR: an archiver may have made a link.
        host_entry_info info;
        const std::string entry = file.substr(staging.size() + 1);
        // A member the archiver failed to unpack ends in the same log line as a link.
        if (host_entry_stat(staging, entry, info) && info.regular) save_file(member, file);
        else log_write("File for the sysop " + one_line(member) + " was not unpacked as a plain file; it stays in the packet\n");
    }
    drop_staging();
}

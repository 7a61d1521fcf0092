// veskutil check: the directories, the log file, TEMPDIR and the archivers
// (vesk's own, or the commands EXTRACT and COMPRESS name).
//
// Paths go through the platform layer's own conversion (VESK_DRIVES, the
// case-blind resolution), so a name counts as it would for vesk. Whether a
// place can be read or written is asked of the host (access), which grants
// the superuser everything whatever the modes say.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "check_parts.h"
#include "config/run.h"
#include "import/waiting_packets.h"
#include "platform/work_files.h"
#include "platform/dos_file.h"
#include "platform/dos_path.h"
#include "platform/dos_system.h"

namespace {

// Judges the places and commands the configuration names and reports what a run would meet there.
// look_at turns a DOS path into a host path and asks the host about it; directory, temp_dir and
// log_file judge that answer, returning at the first fault so that later tests can rely on earlier
// ones. archiver judges a command by its first word, and its result decides whether
// check_archiver_trial runs that command. check_places calls them in the order the findings print.
struct place {
    bool mapped = true;  // false: a drive that VESK_DRIVES does not map
    std::string host;
    bool exists = false;
    bool is_dir = false;
    bool readable = false;
    bool writable = false;
};

// A path that cannot be converted, or whose stat fails, keeps the false defaults, so callers test
// mapped and exists before the rest. A stat that fails because a directory above cannot be
// searched also reads as not existing.
place look_at(const std::string& dos_path) {
    place p;
    if (!resolve_path(dos_path, p.host)) {
        p.mapped = false;
        return p;
    }
    struct stat st;
    if (::stat(p.host.c_str(), &st) != 0) return p;
    p.exists = true;
    p.is_dir = S_ISDIR(st.st_mode);
    // Files in a directory can be reached only with search permission on it, so R_OK or W_OK alone
    // would pass a directory whose files cannot be opened.
    const int search = p.is_dir ? X_OK : 0;
    p.readable = ::access(p.host.c_str(), R_OK | search) == 0;
    p.writable = ::access(p.host.c_str(), W_OK | search) == 0;
    return p;
}

// The directory a host path lies in.
std::string parent_of(std::string host) {
    while (host.size() > 1 && host.back() == '/') host.pop_back();
    // With the end trimmed, "/bbs/log/" gives "/bbs". A name without a slash lies in ".", and one
    // directly under the root gives "/" rather than an empty string.
    std::size_t slash = host.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : host.substr(0, slash);
}

// "KEYWORD=value", with the host path beside it where it differs.
std::string named(const char* keyword, const std::string& value, const place& p) {
    std::string text = std::string(keyword) + "=" + shown(value);
    // Both sides are compared without separators at the end, so "/bbs/qwk/" and a host path
    // "/bbs/qwk" count as the same and the host path is not printed again.
    std::string plain = value;
    while (plain.size() > 1 && (plain.back() == '/' || plain.back() == '\\')) plain.pop_back();
    std::string host = p.host;
    while (host.size() > 1 && host.back() == '/') host.pop_back();
    if (p.mapped && host != plain) text += " (" + host + ")";
    return text;
}

std::string unmapped(const char* keyword, const std::string& value) {
    return std::string(keyword) + "=" + visible(value) + ": its drive is not mapped by VESK_DRIVES";
}

// A directory the run reads from (and writes into, with need_write).
void directory(findings& out, const checked_config& in, const char* keyword, const std::string& value,
               bool need_write, level bad, const std::string& use) {
    if (value.empty()) return;  // the required settings say so
    const std::string at = where(in, keyword);
    place p = look_at(value);
    // bad is the level of each fault found here: check_places passes error for the directories an
    // import or export depends on, and warning for CRCDIR and FILESDIR.
    if (!p.mapped) return out.add(bad, at + unmapped(keyword, value) + "; " + use);
    const std::string name = at + named(keyword, value, p);
    if (!p.exists) return out.add(bad, name + " does not exist; " + use);
    if (!p.is_dir) return out.add(bad, name + " is not a directory; " + use);
    if (!p.readable) return out.add(bad, name + " cannot be read; " + use);
    if (need_write && !p.writable) return out.add(bad, name + " cannot be written; " + use);
    out.ok(name + (need_write ? " can be read and written" : " can be read"));
}

void temp_dir(findings& out, const checked_config& in) {
    const std::string& dir = cfg.tempdir;
    const std::string ends = "; vesk would end with \"Error Creating Temp Dir: ...\"";
    const std::string at = where(in, "TEMPDIR");
    place p = look_at(dir);
    if (!p.mapped) return out.error(at + unmapped("TEMPDIR", dir) + ends);
    const std::string name = at + named("TEMPDIR", dir, p);
    const std::string above = parent_of(p.host);
    // Making or removing a directory changes its parent, which takes both write and search
    // permission there, so this counts whether or not TEMPDIR exists now.
    const bool parent_ok = ::access(above.c_str(), W_OK | X_OK) == 0;
    if (!p.exists) {
        if (parent_ok) return out.ok(name + " does not exist now: each run creates it and removes it at its end");
        return out.error(name + " cannot be created: " + above + " is missing or cannot be written" + ends);
    }
    if (!p.is_dir) return out.error(name + " is a file, not a directory" + ends);
    std::vector<dos_find_entry> entries;
    (void)dos_find(dir + "\\*.*", false, entries);
    // One entry that emptied_work_file turns down is enough to fail, since a directory that is not
    // empty cannot be removed. The first such entry is named and the search ends.
    for (const dos_find_entry& e : entries)
        if (!emptied_work_file(e.name, e.is_dir))
            return out.error(name + " is left from an earlier run and holds " + e.name +
                             ", which the run does not delete: it cannot make the directory anew" + ends);
    // Deleting the files inside takes write permission on the directory itself, and removing it
    // takes the same on its parent, so both must hold.
    if (!parent_ok || !p.writable) return out.error(name + " is left from an earlier run and cannot be renewed" + ends);
    out.ok(name + " is left from an earlier run: the next run empties it of its work files and makes it anew");
}

void log_file(findings& out, const checked_config& in) {
    const std::string& log = cfg.logdir;
    const std::string ends = "; vesk would end with \"Opening Log file: ...\"";
    const std::string at = where(in, "LOGDIR");
    if (log.empty()) return out.error(at + "LOGDIR is not set: no log can be opened" + ends);
    place p = look_at(log);
    if (!p.mapped) return out.error(at + unmapped("LOGDIR", log) + ends);
    const std::string name = at + named("LOGDIR", log, p);
    // Tested before writable, as a directory can be writable too and would then pass for a log
    // file.
    if (p.exists && p.is_dir) return out.error(name + " is a directory; LOGDIR names the log file itself" + ends);
    if (p.exists && !p.writable) return out.error(name + " cannot be written" + ends);
    if (p.exists) return out.ok(name + ": the log file, appended to");
    const std::string above = parent_of(p.host);
    // A file that does not exist has no mode of its own to test; creating it depends on the
    // directory above.
    if (::access(above.c_str(), W_OK | X_OK) != 0)
        return out.error(name + " does not exist and " + above + " is missing or cannot be written" + ends);
    out.ok(name + " does not exist yet: the first run creates it");
}

// Whether the command's first word would start: the interpreter runs the
// line, and looks a bare name up along PATH.
// True when it would, so that it may be tried.
bool archiver(findings& out, const checked_config& in, const char* keyword, const std::string& command,
              bool have_interpreter, const std::string& use, const std::string& builtin) {
    if (command.empty()) {
        out.ok(std::string(keyword) + " is not set: " + builtin);
        return false;
    }
    std::size_t start = command.find_first_not_of(" \t");
    std::size_t end = command.find_first_of(" \t", start);
    // For "  unzip -o" start is 2 and end is 7, which gives "unzip". With nothing after the word
    // end is npos, and substr stops at the end of the command. A command of blanks only has no
    // start, where substr would throw, so the word stays empty.
    const std::string word = start == std::string::npos ? "" : command.substr(start, end - start);
    const std::string name = where(in, keyword) + keyword + "=" + visible(command);
    if (!have_interpreter) {
        out.error(name + ": no command interpreter to start it; " + use);
        return false;
    }
    if (word.find('/') != std::string::npos) {
        if (!executable_file(word)) {
            out.error(name + ": " + word + " is no program that can be run; " + use);
            return false;
        }
        out.ok(name + ": " + word + " can be run");
        return true;
    }
    std::string found;
    if (find_on_path(word, found)) {
        out.ok(name + ": " + word + " is " + found);
        return true;
    }
    // A bare name that is not on PATH may still be built into the interpreter COMSPEC names. That
    // cannot be told from here, so it is only a warning, and returning true lets the trial find
    // out.
    const char* comspec = std::getenv("COMSPEC");
    if (comspec != nullptr && *comspec != '\0') {
        out.warning(name + ": " + word + " is not on PATH; it starts only if COMSPEC's " + comspec + " knows it");
        return true;
    }
    out.error(name + ": " + word + " is not found on PATH; " + use);
    return false;
}

}  // namespace

void check_places(findings& out, const checked_config& in) {
    out.topic("Directories");
    directory(out, in, "QWKDIR", cfg.qwkdir, false, level::error, "an import finds no packet");
    // The import moves a .QW? packet it took whole aside in QWKDIR; one it
    // cannot move would be taken again by the next import.
    if (const place q = look_at(cfg.qwkdir); q.exists && q.is_dir && q.readable && !q.writable) {
        // directory was called for QWKDIR without need_write, so a lack of write permission is
        // reported only here, and only when the tests before it passed.
        const waiting_list w = waiting_packets(cfg.qwkdir, run.bbsid);
        bool qw = false;
        // One waiting packet not flagged qwk makes this an error, because a run now would import
        // it and leave it in place. Without one, nothing is at stake yet and a warning will do.
        for (const waiting_packet& p : w.packets) qw = qw || !p.qwk;
        out.add(qw ? level::error : level::warning,
                where(in, "QWKDIR") + named("QWKDIR", cfg.qwkdir, q) + " cannot be written: a " + run.bbsid +
                    ".QW0 ... .QW9 packet the mailer saves there" + (qw ? " (one waits now)" : "") +
                    " is imported but not moved aside, the run ends with exit code 3, and the next import takes "
                    "it again");
    }
    directory(out, in, "REPDIR", cfg.repdir, true, level::error, "an export cannot make the reply packet");
    directory(out, in, "POINTERDIR", cfg.pointerdir, true, level::error,
              "the pointer file cannot be saved, so every export sends everything again");
    directory(out, in, "MAXDIR", confdatafile, false, level::error, "the area files cannot be read");
    if (cfg.crcdir.empty())
        out.ok("CRCDIR is not set: each area's CRC file lies beside its base");
    else
        directory(out, in, "CRCDIR", cfg.crcdir, true, level::warning,
                  "the duplicate check cannot keep its files, so duplicates are not caught");
    if (cfg.filesdir.empty())
        out.ok("FILESDIR is not set: files for the sysop that come with a packet are named in the log and stay in it");
    else
        directory(out, in, "FILESDIR", cfg.filesdir, true, level::warning,
                  "files for the sysop that come with a packet stay in it");
    temp_dir(out, in);
    log_file(out, in);

    out.topic("Archivers");
    // The interpreter matters only for an archiver the configuration names.
    std::string interpreter;
    const bool have = find_interpreter(interpreter) && executable_file(interpreter);
    const char* comspec = std::getenv("COMSPEC");
    // A COMSPEC set to nothing counts as not set, as it does in archiver.
    const bool by_comspec = comspec != nullptr && *comspec != '\0';
    if (!cfg.extract.empty() || !cfg.compress.empty()) {
        if (have)
            out.ok("the command interpreter is " + interpreter + (by_comspec ? " (COMSPEC)" : " (sh on PATH)"));
        else
            out.error(by_comspec ? std::string("COMSPEC=") + comspec + " is no program that can be run"
                                 : std::string("no sh on PATH and COMSPEC is not set: no command can be started"));
    }
    // The two results are kept apart, so a fault in EXTRACT does not hide one in COMPRESS. Without
    // an interpreter a command that is set gives false, and the trial then leaves it alone.
    const bool extract = archiver(out, in, "EXTRACT", cfg.extract, have, "an import cannot unpack the packet",
             "vesk unpacks the hub's packet itself (ZIP, LHA, 7-Zip, RAR, tar and the other kinds libarchive "
             "reads), under the rules vesk-unzip follows");
    const bool compress = archiver(out, in, "COMPRESS", cfg.compress, have, "an export cannot pack the reply packet",
                                   "vesk packs the reply packet itself, as a ZIP (deflate)");
    // Needs both results, so it comes last. It starts no topic of its own, and its findings print
    // under Archivers.
    check_archiver_trial(out, in, extract, compress);
}

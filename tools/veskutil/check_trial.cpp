// veskutil check: EXTRACT and COMPRESS tried on a tiny packet, as the run
// calls them, in a scratch folder of their own.
//
// A command that starts is not yet one that works: "EXTRACT=unzip -o"
// starts, but takes its arguments in another order than vesk gives them, and
// the import then ends with "Unknown error opening messages.dat". So each
// command the configuration names is run once on files made for it, with
// the command line vesk would format, and what it made is read back through
// the archive layer:
//   - COMPRESS packs a reply message file (and, with QWKE, HEADERS.DAT) into
//     a reply packet, which must hold it under its own name, byte for byte;
//   - EXTRACT unpacks a hub packet holding MESSAGES.DAT, made by COMPRESS
//     when it worked (the hub takes what this side packs) or by vesk's own
//     ZIP writer, into a work directory, which must then hold messages.dat.
// Both run with the scratch folder as their current directory, so that a
// command that ignores the directory it is given leaves its files there, not
// in the BBS; the folder is removed afterwards. Nothing of the BBS is read or
// written. A hub that sets neither uses vesk's own archives and has nothing
// to try.
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "archive/archive_reader.h"
#include "archive/archive_writer.h"
#include "check_parts.h"
#include "config/run.h"
#include "export/export.h"
#include "import/extract_command.h"
#include "platform/dos_file.h"
#include "platform/dos_path.h"
#include "platform/dos_system.h"

namespace {

// A scratch folder under TMPDIR (or /tmp), removed with everything in it
// when the object goes.
class scratch_folder {
public:
    scratch_folder() {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/veskutil-check-XXXXXX";
        if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
    }
    ~scratch_folder() {
        std::error_code ignored;
        if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
    }
    scratch_folder(const scratch_folder&) = delete;
    scratch_folder& operator=(const scratch_folder&) = delete;

    bool ok() const { return !path_.empty(); }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

bool write_file(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
    return static_cast<bool>(out.flush());
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Two 128-byte blocks of known text, blank-filled, as a packet's
// MESSAGES.DAT and a reply message file are made of.
std::string trial_blocks(const std::string& first, const std::string& second) {
    std::string a = first, b = second;
    a.resize(128, ' ');
    b.resize(128, ' ');
    return a + b;
}

// The command with a program named by a relative path made absolute, as it
// would be found from the directory the run starts in.
std::string from_here(const std::string& command) {
    const std::size_t start = command.find_first_not_of(" \t");
    if (start == std::string::npos || command[start] == '/') return command;
    const std::size_t end = command.find_first_of(" \t", start);
    const std::string word = command.substr(start, end - start);
    if (word.find('/') == std::string::npos) return command;  // along PATH, as for the run
    char cwd[4096];
    if (::getcwd(cwd, sizeof cwd) == nullptr) return command;
    return command.substr(0, start) + cwd + "/" + command.substr(start);
}

std::string started(const char* keyword, const std::string& command) {
    return std::string(keyword) + "=" + visible(command);
}

// What a command's result says when it did not start.
std::string not_started(int result, int error) {
    if (result != -1) return "";
    return std::string("it did not start (") + dos_strerror(error) + ")";
}

// Runs COMPRESS on a reply message file (and HEADERS.DAT with QWKE) and
// reads the packet back; true when it holds the file whole.
bool try_compress(findings& out, const checked_config& in, const scratch_folder& scratch, const std::string& id) {
    const std::string name = where(in, "COMPRESS") + started("COMPRESS", cfg.compress);
    const std::string reply_name = id + ".MSG";
    const std::string files = scratch / "files";
    std::filesystem::create_directory(files);
    const std::string reply = files + "/" + reply_name;
    const std::string headers = files + "/HEADERS.DAT";
    const std::string bytes = trial_blocks(id, "A trial reply packed by veskutil check");
    if (!write_file(reply, bytes) || (cfg.qwke && !write_file(headers, "[80]\nUtf8 = false\n"))) {
        out.warning(name + ": not tried, the scratch folder " + scratch.path() + " cannot be written");
        return false;
    }
    const std::string packet = scratch / (id + ".REP");
    std::vector<std::string> packed = {reply};
    if (cfg.qwke) packed.push_back(headers);
    const int result = dos_system_in(compress_command_line(from_here(cfg.compress), packet, packed), scratch.path());
    const int error = errno;
    const std::string stops = ": an export would end with \"Error Compressing messages\"";
    if (result == -1) {
        out.error(name + ": tried on a trial reply, " + not_started(result, error) + stops);
        return false;
    }
    if (result != 0) {
        out.error(name + ": tried on a trial reply, it ended with exit code " + std::to_string(result) + stops);
        return false;
    }
    if (!dos_exists(packet)) {
        out.error(name + ": tried on a trial reply, it ended well but made no " + id +
                  ".REP: vesk calls it as COMPRESS PACKET FILE..., the packet first");
        return false;
    }
    const std::string back = scratch / "back";
    std::filesystem::create_directory(back);
    std::vector<std::string> written;
    std::vector<archive_member> members;
    const archive_result r = archive_extract(archive_source::file(packet), back, members_matching({reply_name}), written,
                                             &members);
    const std::string unpacked = back + "/" + reply_name;
    if (!r.ok()) {
        out.error(name + ": the trial reply packet it made cannot be read back (" + r.text() +
                  "): the hub could not read it either");
        return false;
    }
    if (written.empty()) {
        const std::string stored = members.empty() ? std::string("nothing") : ::quoted(members.front().name);
        out.error(name + ": the trial reply packet holds " + stored + " where the hub looks for " + reply_name +
                  " at its top (with zip, -j leaves the directories out)");
        return false;
    }
    if (read_file(unpacked) != bytes) {
        out.error(name + ": " + reply_name + " in the trial reply packet is not the file it was given");
        return false;
    }
    out.ok(name + ": a trial reply packed in a scratch folder reads back whole");
    return true;
}

// Makes the trial hub packet: with COMPRESS when it worked, else as vesk's
// own writer makes a ZIP. "" on success, else why not.
std::string make_packet(const scratch_folder& scratch, const std::string& packet, const std::string& bytes,
                        bool by_compress) {
    const std::string files = scratch / "packet";
    std::filesystem::create_directory(files);
    const std::string messages = files + "/MESSAGES.DAT";
    if (!write_file(messages, bytes)) return "the scratch folder " + scratch.path() + " cannot be written";
    if (by_compress) {
        const int result =
            dos_system_in(compress_command_line(from_here(cfg.compress), packet, {messages}), scratch.path());
        if (result == 0 && dos_exists(packet)) return "";
        return "COMPRESS could not make it";
    }
    const archive_result r = zip_write(packet, packet + ".tmp", {{"MESSAGES.DAT", messages}});
    return r.ok() ? "" : "it cannot be made: " + r.text();
}

void try_extract(findings& out, const checked_config& in, const scratch_folder& scratch, const std::string& id,
                 bool by_compress) {
    const std::string name = where(in, "EXTRACT") + started("EXTRACT", cfg.extract);
    const std::string packet = scratch / (id + ".QWK");
    const std::string bytes = trial_blocks("Produced by veskutil check", "A trial packet for EXTRACT");
    if (const std::string why = make_packet(scratch, packet, bytes, by_compress); !why.empty())
        return out.warning(name + ": not tried, the trial packet " + why);
    const std::string work = scratch / "work";
    std::filesystem::create_directory(work);
    const int result = dos_system_in(extract_command_line(from_here(cfg.extract), packet, work, cfg.qwke),
                                     scratch.path());
    const int error = errno;
    const std::string made = by_compress ? "made by COMPRESS" : "a ZIP";
    const std::string tried = name + ": tried on a trial packet (" + made + ") in a scratch folder, ";
    if (const std::string failure = extract_failure_text(result, error, packet); !failure.empty()) {
        std::string why = result == -1 ? not_started(result, error) : "it ended with exit code " + std::to_string(result);
        if (result == EXTRACT_NO_PACKET) why += ", which vesk takes for \"no packet\" though the packet was there";
        return out.error(tried + why + ": an import would end with \"" + failure + "\"");
    }
    std::string unpacked;
    if (dos_exists(work + "/messages.dat") && resolve_path(work + "/messages.dat", unpacked) &&
        read_file(unpacked) == bytes)
        return out.ok(tried + "it unpacks MESSAGES.DAT whole");
    std::string where_it_went;
    if (dos_exists(scratch / "messages.dat"))
        where_it_went = "; it unpacked into the directory it runs in instead";
    if (dos_exists(work + "/messages.dat"))
        return out.error(tried + "messages.dat came out different from the packet's: an import would read a damaged "
                                 "packet");
    out.error(tried + "it left no messages.dat in the directory given (exit code " + std::to_string(result) + ")" +
              where_it_went + ": an import would end with \"Unknown error opening messages.dat\". vesk calls "
              "EXTRACT PACKET DIRECTORY MEMBERS..., member names in any case; unzip takes another order: use "
              "EXTRACT=vesk-unzip, or leave EXTRACT out for vesk's own");
}

}  // namespace

void check_archiver_trial(findings& out, const checked_config& in, bool extract, bool compress) {
    if (!extract && !compress) return;
    scratch_folder scratch;
    if (!scratch.ok()) {
        out.warning(std::string("EXTRACT and COMPRESS are not tried: no scratch folder can be made (") +
                    dos_strerror(errno) + ")");
        return;
    }
    const std::string id = run.bbsid.empty() ? "TRIAL" : run.bbsid;
    const bool compress_works = compress && try_compress(out, in, scratch, id);
    if (extract) try_extract(out, in, scratch, id, compress_works);
}

// The Export command; see export.h.
#include "export/export.h"

#include <cerrno>
#include <string>
#include <vector>

#include "archive/archive_writer.h"
#include "archive/member_rules.h"
#include "config/areas.h"
#include "config/config.h"
#include "config/run.h"
#include "exchange/hub_files.h"
#include "exchange/pointers.h"
#include "exchange/reply_handover.h"
#include "export/compress_leftovers.h"
#include "export/control_messages.h"
#include "export/headers_dat.h"
#include "export/netmail_out.h"
#include "export/readlast_import.h"
#include "import/extract_command.h"
#include "import/import.h"
#include "import/qwk_block.h"
#include "platform/dos_file.h"
#include "platform/dos_path.h"
#include "platform/dos_system.h"
#include "platform/run_end.h"
#include "screen/error_stream.h"
#include "screen/report.h"
#include "screen/status.h"

namespace {

constexpr int FIELD_CONF_NUMBER = 2, FIELD_ACTION = 3;
constexpr std::uint8_t MESSAGE_ROW = 9;

// The reply message file with its BBS ID block in place, or -1. A file
// whose ID block could not be written is no reply message file: the hub
// takes its first block for the ID, so replies written without it would
// reach the hub unreadable while their pointers moved on.
int open_reply_file() {
    const int h = dos_open(reply_file_name(), DOS_RDWR | DOS_CREAT);
    if (h < 0) return -1;
    std::string id = run.bbsid;
    id.resize(qwk::BLOCK_SIZE, ' ');
    if (dos_seek(h, 0, SEEK_SET) != 0 || dos_write(h, id.data(), id.size()) != static_cast<long>(id.size())) {
        dos_close(h);
        return -1;
    }
    return h;
}

// HEADERS.DAT for a hub that speaks QWKE, -1 for any other. The sections of
// an old packet (APPEND) are kept only while the messages they name are in
// the reply message file: one whose old messages could not be unpacked
// starts again at offset 128, where old sections would name the new ones.
int open_headers(int reply_handle) {
    if (!cfg.qwke) return -1;
    const bool old_messages = dos_filelength(reply_handle) > static_cast<long>(qwk::BLOCK_SIZE);
    const int h = open_headers_file(headers_file_name(), old_messages);
    if (h < 0) {
        dos_close(reply_handle);
        if (status != nullptr) ScrPut(status, "Error opening HEADERS.DAT!", MESSAGE_ROW, 0);
        echo_to_error_stream("Error opening HEADERS.DAT!");
        close_shop2();
    }
    return h;
}

}  // namespace

std::string headers_file_name() { return cfg.tempdir + "\\HEADERS.DAT"; }

std::string reply_file_name() { return cfg.tempdir + "\\" + run.bbsid + ".MSG"; }

std::string open_rep_command() {
    return cfg.extract + " " + shell_path_arg(cfg.repdir + run.bbsid + ".rep") + " " + shell_path_arg(cfg.tempdir);
}

std::string compress_command_line(const std::string& compress, const std::string& packet,
                                  const std::vector<std::string>& files) {
    std::string line = compress + " " + shell_path_arg(packet);
    for (const std::string& f : files) line += " " + shell_path_arg(f);
    return line;
}

// A packet of control messages alone has no HEADERS.DAT (a command gets
// no section, and the empty file is gone with the other empty work files):
// it is packed only when there is one.
bool has_headers() { return cfg.qwke && dos_exists(headers_file_name()); }

std::string compress_command() {
    std::vector<std::string> files = {reply_file_name()};
    if (has_headers()) files.push_back(headers_file_name());
    if (cfg.qwke && dos_exists(todoor_file_name())) files.push_back(todoor_file_name());
    return compress_command_line(cfg.compress, handover_packet_name(), files);
}

// The built-in packing's temporary, beside the packet it makes.
std::string reply_packet_temp_name() {
    std::string temp = handover_packet_name();
    temp.back() = '$';
    return temp;
}

int open_rep(std::string* why) {
    if (!cfg.extract.empty()) return run_extract(open_rep_command(), cfg.tempdir, run.unpacked);
    // In-process: the reply message file and HEADERS.DAT come out; any other
    // member stays in the packet, and the packing keeps it.
    std::vector<std::string> members = {run.bbsid + ".MSG"};
    if (cfg.qwke) members.push_back("HEADERS.DAT");
    if (cfg.qwke) members.push_back("TODOOR.EXT");  // continued by this export's commands
    const archive_result r = builtin_extract(reply_packet_name(), cfg.tempdir, members, "", run.unpacked);
    if (why != nullptr) *why = r.text();
    return r.ok() ? 0 : 1;
}

int compress_replies() {
    if (!cfg.compress.empty()) return dos_system(compress_command());
    std::string target, temp, reply, headers;
    if (!resolve_path(handover_packet_name(), target) || !resolve_path(reply_packet_temp_name(), temp) ||
        !resolve_path(reply_file_name(), reply) || (has_headers() && !resolve_path(headers_file_name(), headers)))
        return -1;
    std::vector<zip_file> files = {{std::string(member_file_name(reply)), reply}};
    if (has_headers()) files.push_back({std::string(member_file_name(headers)), headers});
    if (std::string todoor; cfg.qwke && dos_exists(todoor_file_name()) && resolve_path(todoor_file_name(), todoor))
        files.push_back({std::string(member_file_name(todoor)), todoor});
    const archive_result r = zip_write(target, temp, files, cfg.append ? target : "");
    if (r.ok()) return 0;
    log_write("Packing " + reply_packet_name() + ": " + r.text() + "\n");
    errno = r.error != 0 ? r.error : EIO;
    return -1;
}

int check_forzero() {
    std::vector<dos_find_entry> found;
    if (!dos_find(cfg.tempdir + "\\*.*", true, found)) return 0;
    int deleted = 0;
    for (const auto& f : found)
        if (f.size == 0 && dos_unlink(cfg.tempdir + "\\" + f.name) == 0) ++deleted;
    return deleted;
}

void export_replies() {
    get_bbsid();  // only for the BBS ID in upper case; no packet is unpacked
    netmail_export_start();
    (void)remove_compress_leftovers(cfg.repdir, run.bbsid + ".MSG");
    read_lasts();
    // Before this export builds a packet of its own: its directory would
    // take the place of one a stopped export left, whose pending pointers
    // would then seem to have been delivered.
    settle_handover();
    // With APPEND the new replies join those of the packet still waiting for
    // the mailer, and COMPRESS then writes the reply message file back into
    // it. When that packet is there but could not be unpacked (damaged, or
    // no room to unpack it), the file would go back holding only the new
    // replies and the old ones, their pointers long saved, would be lost:
    // the run stops instead, leaving the packet and the pointers as they are.
    // No packet at all (the mailer took it) is the usual case: a new one is
    // made.
    // Unpacked, the waiting packet's replies are in the reply message file:
    // from here on the mailer must not take that packet before the new one
    // takes its name, or they would reach the hub twice (handover_begin()).
    std::string why;
    bool continues_waiting = false;
    if (cfg.append && dos_exists(reply_packet_name())) {
        if (open_rep(&why) != 0 && dos_exists(reply_packet_name())) {
            report("Error unpacking reply packet " + reply_packet_name() + (why.empty() ? "" : ". " + why),
                   REPORT_RUN_ENDS);
            close_shop2();
        }
        continues_waiting = true;
    }

    const int handle = open_reply_file();
    if (handle < 0) {
        if (status != nullptr) ScrPut(status, "Error opening message file!", MESSAGE_ROW, 0);
        echo_to_error_stream("Error opening message file!");
        close_shop2();
    }
    const int headers = open_headers(handle);
    // The hub's last DOOR.ID (kept by the import) tells whether its names
    // may keep their case; a hub that never said so gets capitals.
    const name_case names = cfg.qwke && load_door_id().mixed_case ? name_case::as_written : name_case::capitals;
    log_write("Exporting packet:" + run.bbsid + "\n");

    for (int i = 0; i < MAX_CONFERENCES; ++i) {
        if (cfg.conf_hub[i] == CONF_UNUSED || cfg.conf_readonly[i]) continue;
        area.cur_conf = static_cast<std::uint16_t>(i);
        area.hub_conf = cfg.conf_hub[i];
        put_win(status, std::to_string(i), FIELD_CONF_NUMBER, 0);
        if (getconf(area.cur_conf) == 1) readlast_import(handle, headers, names);
    }
    // The sysop's commands for the hub (veskutil control) after the replies.
    const control_batch controls = send_control_messages(handle, names);
    dos_close(handle);
    if (headers >= 0) dos_close(headers);
    if (controls.failed) {
        report("Error writing message file!", REPORT_RUN_ENDS);
        close_shop2();
    }
    (void)check_forzero();

    if (run.total_msgs == 0 && controls.written == 0) {
        report("Nothing to export!", REPORT_RUN_ENDS | REPORT_INFO);
        close_shop();
    }

    // The packet is made beside the one the mailer may still fetch, and
    // takes its name together with the pointers that pass its messages
    // (exchange/reply_handover.h).
    if (!handover_begin(cfg.append, continues_waiting)) {
        report("Error making reply packet " + handover_packet_name() + ": " + dos_strerror(errno), REPORT_RUN_ENDS);
        close_shop2();
    }
    put_win(status, std::string_view("Compressing Replies"), FIELD_ACTION, 0);
    const int result = compress_replies();
    if (result != 0) {
        // An archiver that reports failure may still have written the
        // packet, whole or in part: it goes, and no packet reaches the hub.
        // The pointers stay where they were, so the next run sends these
        // messages. Only a command that could not be started leaves a
        // system error to name; an archiver that ran and failed has none
        // ("Error 0").
        const int e = result < 0 ? errno : 0;
        handover_abandon();
        report(std::string("Compressing Messages: ") + dos_strerror(e) + "\n", REPORT_NO_LOG | REPORT_RUN_ENDS);
        log_write("Error Compressing messages\n", log_level::error);
        close_shop2();
    }
    switch (handover_commit(pointer_state_image())) {
    case handover_result::delivered:
        // Only a netmail that is in the packet the hub gets counts as sent.
        mark_netmail_sent();
        close_shop();
    case handover_result::pointers_unsaved:
        // Nothing may reach the hub that the pointers do not account for.
        report("Error opening/creating pointer file " + pending_file_name() + ": " + dos_strerror(errno),
               REPORT_RUN_ENDS);
        run.exit_code = EXIT_NOT_SAVED;
        close_shop2();
    case handover_result::not_delivered:
        break;
    }
    report("Error placing reply packet " + reply_packet_name() + ": " + dos_strerror(errno), REPORT_RUN_ENDS);
    close_shop2();
}

// The first step of importing a packet: the packet unpacked into TEMPDIR,
// by the EXTRACT program when the configuration names one, else in-process.
#include "import/packet_unpack.h"

#include <cerrno>

#include "config/config.h"
#include "config/run.h"
#include "import/extract_command.h"
#include "import/status_view.h"
#include "screen/report.h"

unpack_result unpack_packet(const std::string& packet) {
    show_status(STATUS_ACTION, "Uncompressing");
    std::string failure;
    unpack_result result = unpack_result::unpacked;
    if (cfg.extract.empty()) {
        const archive_result r = builtin_extract(packet, cfg.tempdir, packet_members(cfg.qwke),
                                                 "messages.dat", run.unpacked);
        failure = builtin_failure_text(r, packet);
        if (r.status == archive_status::damaged) result = unpack_result::damaged;
        else if (r.status == archive_status::missing) result = unpack_result::missing;
    } else {
        const int code =
            run_extract(extract_command_line(cfg.extract, packet, cfg.tempdir, cfg.qwke), cfg.tempdir, run.unpacked);
        failure = extract_failure_text(code, errno, packet);
        if (code == EXTRACT_DAMAGED) result = unpack_result::damaged;
        else if (code == EXTRACT_NO_PACKET) result = unpack_result::missing;
    }
    show_status(STATUS_ACTION, "Importing");
    if (failure.empty()) return unpack_result::unpacked;
    if (result == unpack_result::damaged) run.exit_code = EXIT_DAMAGED_PACKET;
    // No packet is no fault: the hub had no mail.
    report(failure, REPORT_RUN_ENDS | (result == unpack_result::missing ? unsigned{REPORT_INFO} : 0u));
    return result == unpack_result::unpacked ? unpack_result::failed : result;
}

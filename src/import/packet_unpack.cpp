// The first step of the Import command: the hub's packet unpacked into
// TEMPDIR, by the EXTRACT program when the configuration names one, else
// in-process. Every way this fails ends the run here (close_shop2), a damaged
// or refused archive with the exit code of a damaged packet.
#include <cerrno>

#include "config/config.h"
#include "config/run.h"
#include "import/extract_command.h"
#include "import/import.h"
#include "import/status_view.h"
#include "platform/run_end.h"
#include "screen/report.h"

void import() {
    const std::string packet = cfg.qwkdir + run.bbsid + ".QWK";

    show_status(STATUS_ACTION, "Uncompressing");
    std::string failure;
    bool damaged = false, no_packet = false;
    if (cfg.extract.empty()) {
        const archive_result r = builtin_extract(packet, cfg.tempdir, packet_members(cfg.qwke),
                                                 "messages.dat", run.unpacked);
        failure = builtin_failure_text(r, packet);
        damaged = r.status == archive_status::damaged;
        no_packet = r.status == archive_status::missing;
    } else {
        const int result =
            run_extract(extract_command_line(cfg.extract, packet, cfg.tempdir, cfg.qwke), cfg.tempdir, run.unpacked);
        failure = extract_failure_text(result, errno, packet);
        damaged = result == EXTRACT_DAMAGED;
        no_packet = result == EXTRACT_NO_PACKET;
    }
    show_status(STATUS_ACTION, "Importing");
    if (!failure.empty()) {
        if (damaged) run.exit_code = EXIT_DAMAGED_PACKET;
        // No packet is no fault: the hub had no mail.
        report(failure, REPORT_RUN_ENDS | (no_packet ? unsigned{REPORT_INFO} : 0u));
        close_shop2();
    }
    import_unpacked();
}

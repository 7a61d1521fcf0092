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
    bool damaged = false;
    if (cfg.extract.empty()) {
        const archive_result r = builtin_extract(packet, cfg.tempdir, packet_members(cfg.qwke),
                                                 "messages.dat", run.unpacked);
        failure = builtin_failure_text(r, packet);
        damaged = r.status == archive_status::damaged;
    } else {
        const int result =
            run_extract(extract_command_line(cfg.extract, packet, cfg.tempdir, cfg.qwke), cfg.tempdir, run.unpacked);
        failure = extract_failure_text(result, errno, packet);
        damaged = result == EXTRACT_DAMAGED;
    }
    show_status(STATUS_ACTION, "Importing");
    if (!failure.empty()) {
        if (damaged) run.exit_code = EXIT_DAMAGED_PACKET;
        report(failure, REPORT_RUN_ENDS);
        close_shop2();
    }
    import_unpacked();
}

/*
 * Holds the one run_state object and logs, shows or zeroes its message counters. Log the counts
 * before clearing them, since the totals are kept nowhere else here.
 */
#include "config/run.h"

#include <string>

#include "config/areas.h"
#include "config/config.h"
#include "screen/report.h"
#include "screen/status.h"

run_state run;

void log_run_counts() {
    // MAX_CONFERENCES must not exceed 1000, the size of run.mes.
    for (int n = 0; n < MAX_CONFERENCES; ++n)
        if (cfg.conf_hub[n] != CONF_UNUSED)
            log_write(std::to_string(run.mes[n]) + " messages processed in conference " + std::to_string(n) + "\n");
    const std::string total = std::to_string(run.total_msgs) + " messages processed\n";
    put_totals(total);
    log_write(total);
}

void clear_run_counts() {
    run.total_msgs = 0;
    run.dupes = 0;
    for (auto& m : run.mes) m = 0;
}

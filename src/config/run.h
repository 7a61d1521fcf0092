// The records of one run that the commands share with the driver.
//
// The driver fills and allocates them at start-up and releases them at
// shutdown; import, export and Set read and update them. Work buffers start
// at 17,920 bytes (140 QWK blocks) and grow when a message needs more, so no
// message is cut or skipped for its length.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "msgapi/msgapi.h"

constexpr std::size_t WORK_BUFFER_SIZE = 17920;

// Exit codes of runs that ended but did not do all they should, besides 0
// (the run ended), 1 (usage) and 255 (configuration). A script acts on them.
// EXIT_NOT_SAVED: the pointer file, its anchors, the pending pointers, the
// import record or the control queue could not be written, or the pending
// pointers not removed, or a packet imported whole not moved aside.
constexpr int EXIT_NOT_SAVED = 3;
constexpr int EXIT_BUSY = 4;       // the hub's lock was not had (another run, no lock file): nothing was done
constexpr int EXIT_DAMAGED_PACKET = 5;  // the hub's packet is damaged (archive or MESSAGES.DAT): keep it
constexpr int EXIT_NOT_STORED = 6;  // messages of the packet could not be stored (import/packet_rest.h): keep it

struct run_state {
    std::string packet_name;        // argument 2; read_config appends ".cfg"
    std::string bbsid;              // at most 8 characters, upper case
    int run_mode = 0;               // 0 Set (and before dispatch), 1 Import, 2 Export
    std::uint32_t total_msgs = 0;   // messages processed in this run
    std::uint32_t mes[1000] = {};   // per conference number
    std::int32_t export_max = 9999;
    std::uint32_t dupes = 0;
    std::vector<std::uint8_t> readbuf;   // bulk input
    std::vector<std::uint8_t> writebuf;  // output being built
    std::size_t bufpos = 0;
    std::size_t writepos = 0;
    bool buffers_allocated = false;
    XMSG xmsg;                      // header of the message in hand
    HMSG msgh = nullptr;
    bool api_open = false;          // MsgOpenApi succeeded
    int exit_code = 0;              // what the shutdowns end the process with
    bool temp_dir_in_use = false;   // another run of the hub works in TEMPDIR: leave it alone
    // Host names of the entries the EXTRACT program added to TEMPDIR; the
    // shutdowns remove them whatever they are called.
    std::vector<std::string> unpacked;
};
extern run_state run;

// The counts of a run that completed its work (or of one packet of an
// import that takes several): "N messages processed in conference n" for
// every configured conference, then "N messages processed", logged and shown.
void log_run_counts();
// The counts set back to 0, for the next packet of an import.
void clear_run_counts();

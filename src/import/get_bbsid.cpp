// get_bbsid: the BBS ID in capitals and the net status of the unpacked packet.
#include "config/config.h"
#include "config/run.h"
#include "import/import.h"
#include "import/net_status.h"
#include "platform/dos_path.h"

void get_bbsid() {
    run.bbsid = ascii_upper(run.bbsid);
    read_net_status(cfg.tempdir + "\\netflags.dat", cfg.tempdir + "\\messages.dat", net);
}

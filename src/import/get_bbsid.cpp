// get_bbsid: the BBS ID in capitals and the net status of the unpacked packet.
#include "config/config.h"
#include "config/run.h"
#include "import/import.h"
#include "import/net_status.h"

void get_bbsid() {
    for (auto& ch : run.bbsid)
        if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
    read_net_status(cfg.tempdir + "\\netflags.dat", cfg.tempdir + "\\messages.dat", net);
}

#include "import/net_status.h"

#include <cstdio>

#include "platform/dos_file.h"

net_state net;

void read_net_status(const std::string& netflags_path, const std::string& messages_path, net_state& ns) {
    int fd = dos_open(netflags_path, DOS_RDONLY);
    if (fd >= 0) {
        ns.net_all = true;
        dos_close(fd);
    }

    fd = dos_open(messages_path, DOS_RDONLY);
    if (fd < 0) return;
    long size = dos_filelength(fd);
    // The window is the file's last 256 bytes; where the file is shorter, the
    // window starts before the file and those places keep their zero.
    for (int half = 0; half < 2 && size > 0; ++half) {
        long window_ofs = size - 256 + 128L * half;           // file offset of this half
        std::size_t dest = half == 0 ? 128 : 0;                // where it goes in netstatus
        long skip = window_ofs < 0 ? -window_ofs : 0;          // bytes before the file's start
        if (skip >= 128) continue;
        if (dos_seek(fd, window_ofs + skip, SEEK_SET) < 0) continue;
        long got = dos_read(fd, ns.netstatus + dest + skip, static_cast<std::size_t>(128 - skip));
        (void)got;
    }
    dos_close(fd);
}

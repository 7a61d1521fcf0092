// vesk-unzip ARCHIVE DESTINATION [PATTERN...]
//
// The EXTRACT command for a configuration that names one: the gateway calls
// EXTRACT as "EXTRACT archive destination files...". It unpacks, without
// asking, the members whose stored names match a pattern (case-blind, as hubs
// store MESSAGES.DAT in capitals; no pattern: every member) into
// DESTINATION, each under its last name component, through the same code and
// the same member rules as the gateway's built-in unpacking
// (archive/archive_reader.h): an archive that breaks one is refused whole and
// nothing of it is unpacked.
//
// Exit codes, as the gateway reads them:
//   9   the archive does not exist
//   3   the archive is damaged (not an archive, cut short, failing its
//       checks, without MESSAGES.DAT when that is asked for) or was refused
//       for a member; the import stops and reports a damaged packet
//   50  the disk is full, or a file cannot be written
//   10  usage
//   11  a pattern such as netflags.dat matched no member (the rest is
//       unpacked; the import goes on)
//   0   everything asked for was unpacked
// Every reason goes to standard error as one "vesk-unzip:" line.
#include <cerrno>
#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "archive/archive_reader.h"
#include "platform/dos_file.h"
#include "platform/dos_path.h"

namespace {

constexpr int EXIT_OK = 0, EXIT_DAMAGED = 3, EXIT_MISSING = 9, EXIT_USAGE = 10, EXIT_UNMATCHED = 11,
              EXIT_DISK = 50;

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: vesk-unzip ARCHIVE DESTINATION [PATTERN...]\n");
        return EXIT_USAGE;
    }
    const std::string archive = argv[1], dest = argv[2];
    const std::vector<std::string> patterns(argv + 3, argv + argc);

    // unzip -d makes the destination when it is missing; so does this.
    if (::mkdir(dest.c_str(), 0777) != 0 && errno != EEXIST) {
        std::fprintf(stderr, "vesk-unzip: cannot make %s: %s\n", dest.c_str(), dos_strerror(errno));
        return EXIT_DISK;
    }

    // A hub's packet without MESSAGES.DAT is no packet: when it is asked for
    // by name, an archive without it counts as damaged.
    std::string required;
    for (const std::string& p : patterns)
        if (same_name_nocase(p, "messages.dat")) required = "messages.dat";

    std::vector<std::string> written;
    std::vector<archive_member> listed;
    const archive_result r =
        archive_extract(archive_source::file(archive), dest, members_matching(patterns), written, &listed, required);
    switch (r.status) {
    case archive_status::ok:
        break;
    case archive_status::missing:
        std::fprintf(stderr, "vesk-unzip: %s does not exist\n", archive.c_str());
        return EXIT_MISSING;
    case archive_status::damaged:
        std::fprintf(stderr, "vesk-unzip: %s refused: %s\n", archive.c_str(), r.text().c_str());
        return EXIT_DAMAGED;
    case archive_status::no_room:
    case archive_status::write_failed:
        std::fprintf(stderr, "vesk-unzip: %s: %s\n", archive.c_str(), r.text().c_str());
        return EXIT_DISK;
    }

    int code = EXIT_OK;
    for (const std::string& p : patterns) {
        bool matched = false;
        for (const archive_member& m : listed) matched = matched || dos_match(p, m.name);
        if (!matched) {
            std::fprintf(stderr, "vesk-unzip: no member of %s matches %s\n", archive.c_str(), p.c_str());
            code = EXIT_UNMATCHED;
        }
    }
    return code;
}

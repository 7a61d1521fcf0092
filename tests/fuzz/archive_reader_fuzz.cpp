// Fuzz target: the built-in unpacking on an archive of any bytes.
//
// Input: one option byte (bit 0: no MESSAGES.DAT required; bit 1: every
// member chosen instead of the packet's own), then the archive.
//
// Beyond the sanitizers' faults it checks what the import relies on: the
// listing and the unpacking agree, a refusal leaves nothing behind, and
// what is unpacked is exactly the files named, each plain, in the directory
// given and within the limit, and it is what libarchive alone unpacks (the
// members read straight from their entries, zip_local.h, are no other).
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "archive/archive_reader.h"
#include "fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    descriptor_guard descriptors;
    const std::uint8_t option = take_options(data, size);
    static const std::string dir = sandbox_path("unpacked");
    empty_dir(dir);
    const archive_source src = archive_source::memory(fuzz_bytes(data, size));

    std::vector<archive_member> listed, seen;
    const archive_result l = archive_list(src, listed);
    const std::vector<std::string> patterns =
        (option & 2) != 0 ? std::vector<std::string>{}
                          : std::vector<std::string>{"messages.dat", "netflags.dat", "headers.dat", "*.ptr"};
    std::vector<std::string> written;
    const archive_result r = archive_extract(src, dir, members_matching(patterns), written, &seen,
                                             (option & 1) != 0 ? "" : "messages.dat");
    if (seen.size() != listed.size()) std::abort();
    if (!l.ok() && r.ok()) std::abort();

    // The directory holds the files named and nothing else.
    std::vector<std::string> there;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(dir, ec)) there.push_back(e.path().filename().string());
    std::vector<std::string> named = written;
    std::sort(there.begin(), there.end());
    std::sort(named.begin(), named.end());
    if (there != named) std::abort();
    for (const std::string& name : written) {
        struct stat st;
        if (::lstat((dir + "/" + name).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) std::abort();
        if (static_cast<std::uint64_t>(st.st_size) > ARCHIVE_UNPACK_LIMIT) std::abort();
    }
    if (!r.ok() && !written.empty()) std::abort();

    // Every member through libarchive gives the same verdict and the same
    // bytes as the members read straight from their entries.
    static const std::string other = sandbox_path("through-libarchive");
    empty_dir(other);
    std::vector<std::string> written_again;
    archive_direct_reading(false);
    const archive_result again = archive_extract(src, other, members_matching(patterns), written_again, nullptr,
                                                 (option & 1) != 0 ? "" : "messages.dat");
    archive_direct_reading(true);
    if (again.status != r.status || again.text() != r.text() || written_again != written)
        fuzz_fault("read straight from the entries: \"" + r.text() + "\", through libarchive: \"" + again.text() + "\"");
    for (const std::string& name : written)
        if (read_whole_file(dir + "/" + name) != read_whole_file(other + "/" + name)) std::abort();
    return 0;
}

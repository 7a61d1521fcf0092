#include "export/compress_leftovers.h"

#include <cstdint>
#include <vector>

#include "platform/byte_order.h"
#include "platform/dos_file.h"
#include "platform/dos_path.h"
#include "platform/host_entries.h"

namespace {

constexpr std::size_t LOCAL_HEADER = 30;  // fixed part of a ZIP local file header
constexpr std::size_t NAME_LENGTH_AT = 26;

bool ascii_alnum(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

bool zip_temp_name(const std::string& name) {
    if (name.size() != 8 || name[0] != 'z' || name[1] != 'i') return false;
    for (std::size_t i = 2; i < name.size(); ++i)
        if (!ascii_alnum(name[i])) return false;
    return true;
}

// Whether the file begins with a local header whose name is member.
bool first_member_is(const std::string& path, const std::string& member) {
    const int h = dos_open(path, DOS_RDONLY);
    if (h < 0) return false;
    std::vector<std::uint8_t> head(LOCAL_HEADER + member.size());
    const long got = dos_read(h, head.data(), head.size());
    dos_close(h);
    if (got != static_cast<long>(head.size())) return false;
    if (get_u32(head, 0) != 0x04034b50u || get_u16(head, NAME_LENGTH_AT) != member.size()) return false;
    return same_name_nocase(std::string(head.begin() + LOCAL_HEADER, head.end()), member);
}

}  // namespace

int remove_compress_leftovers(const std::string& repdir, const std::string& member) {
    std::vector<std::string> names;
    if (!host_entry_names(repdir, names)) return 0;
    int removed = 0;
    for (const auto& name : names) {
        if (!zip_temp_name(name)) continue;
        host_entry_info info;
        if (!host_entry_stat(repdir, name, info) || !info.regular || info.owner != host_user_id()) continue;
        // The name is letters and digits only, so it is DOS path text as well.
        if (!first_member_is(repdir + name, member)) continue;
        if (host_remove_entry(repdir, name) == 0) ++removed;
    }
    return removed;
}

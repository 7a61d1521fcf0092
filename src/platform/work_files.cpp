// Work files in TEMPDIR.
#include "platform/work_files.h"

#include <vector>

#include "platform/dos_file.h"
#include "platform/host_entries.h"

namespace {

constexpr const char* WORK_PATTERNS[] = {"*.dat", "*.ndx", "*.msg", "*.ptr", "door.id", "todoor.ext"};

}  // namespace

void empty_temp_dir(const std::string& tempdir) {
    // The same effect as the DOS commands "del TEMPDIR\*.dat" and so on:
    // ordinary files only, names matched case-blind by the DOS pattern rules.
    // Each is removed by the name the listing gave: a leftover unpacked
    // under a name with a backslash ("x\\y.ptr") is no DOS path, and kept
    // it would block every later run.
    for (const char* pattern : WORK_PATTERNS) {
        std::vector<dos_find_entry> found;
        if (!dos_find(tempdir + "\\" + pattern, true, found)) continue;
        for (const auto& entry : found) (void)host_remove_entry(tempdir, entry.name);
    }
}

bool emptied_work_file(const std::string& name, bool is_dir) {
    if (is_dir || name.empty() || name[0] == '.') return false;
    for (const char* pattern : WORK_PATTERNS)
        if (dos_match(pattern, name)) return true;
    return false;
}

void delete_work_files(const std::string& tempdir, std::initializer_list<std::string> names) {
    for (const auto& name : names) (void)dos_unlink(tempdir + "\\" + name);
}

void remove_unpacked(const std::string& tempdir, const std::vector<std::string>& host_names) {
    for (const auto& name : host_names) (void)host_remove_entry(tempdir, name);
}

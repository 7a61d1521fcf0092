// Work files in TEMPDIR.
#include "driver/work_files.h"

#include <vector>

#include "platform/dos_file.h"

void empty_temp_dir(const std::string& tempdir) {
    // The same effect as the DOS commands "del TEMPDIR\*.dat" and so on:
    // ordinary files only, names matched case-blind by the DOS pattern rules.
    for (const char* pattern : {"*.dat", "*.ndx", "*.msg", "*.ptr", "door.id"}) {
        std::vector<dos_find_entry> found;
        if (!dos_find(tempdir + "\\" + pattern, true, found)) continue;
        for (const auto& entry : found) (void)dos_unlink(tempdir + "\\" + entry.name);
    }
}

void delete_work_files(const std::string& tempdir, std::initializer_list<std::string> names) {
    for (const auto& name : names) (void)dos_unlink(tempdir + "\\" + name);
}

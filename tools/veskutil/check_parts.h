// veskutil check: what the topics share. check.cpp reads the configuration
// through the run's own reader into `cfg`, `confdatafile` and `run.bbsid`,
// with the parser's watching hooks collecting what it passed over, the
// CONFERENCE lines and the list items; the topics below then look at the
// files those settings name. Nothing here creates, writes or renames.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "check_findings.h"
#include "config/area_files.h"
#include "config/config.h"

struct checked_config {
    std::string file;      // NAME.cfg as vesk opens it
    std::string text;      // what the parser read (up to a NUL, if any)
    std::vector<config_note> notes;
    std::vector<conference_line> conferences;
    std::vector<config_list_item> items;
    std::map<std::string, std::size_t> settings;  // keyword: where its last line starts
};

// "line N: " for the last line that set keyword; "" when none did (its
// default holds).
std::string where(const checked_config& in, const std::string& keyword);

// Directories, the log file, TEMPDIR, and the archivers: vesk's own where
// EXTRACT or COMPRESS is not set, else whether the command starts.
void check_places(findings& out, const checked_config& in);
// EXTRACT and COMPRESS, those asked for (set, and found), run once each on a
// tiny packet in a scratch folder as the run would call them, and what they
// made read back (check_trial.cpp).
void check_archiver_trial(findings& out, const checked_config& in, bool extract, bool compress);
// The name field of an Area.Ndx entry, up to its first NUL.
std::string entry_name(const ndx_entry& e);
// AREA.DAT and Area.Ndx, every CONFERENCE line, and the list items that name
// no configured conference.
void check_areas(findings& out, const checked_config& in);
// The CONFERENCE lines against the hub's list of conferences, the
// CONTROL.DAT the last import kept: warnings with the lines to write.
void check_hub_list(findings& out, const checked_config& in);

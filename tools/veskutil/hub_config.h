// veskutil: reading a hub's configuration NAME.cfg as vesk reads it, for
// the commands that work on one hub (check, control).
//
// The run's own reader does the work (read_config_file, parse_config_text),
// so every setting means for the tool what it means for vesk. What vesk
// would end the run for is the caller's to report.
#pragma once

#include <string>
#include <vector>

// Sets run.packet_name ("NAME.cfg") and run.bbsid from name, clears cfg and
// confdatafile, and reads the file's text into buffer (CONFIG_TEXT_BUFFER
// bytes, the text ended by a NUL). Its length, or -1 with errno when the
// file cannot be opened.
long open_hub_config(const std::string& name, std::vector<char>& buffer);

// The conference number of an area name through AREA.DAT and Area.Ndx, as
// rd_idx finds it, or -1 (also when the area files cannot be read; nothing
// is reported).
int hub_config_area(const std::string& area_name);

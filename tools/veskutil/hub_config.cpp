/*
 * Loads a hub's settings into the run's own globals; open_hub_config comes first, because
 * hub_config_area looks areas up through confdatafile, which the caller's parse of the buffer
 * fills.
 */
#include "hub_config.h"

#include "config/area_files.h"
#include "config/config.h"
#include "config/run.h"

long open_hub_config(const std::string& name, std::vector<char>& buffer) {
    run.packet_name = name + ".cfg";
    run.bbsid = bbsid_from_name(run.packet_name);
    cfg = config{};
    confdatafile.clear();
    buffer.assign(CONFIG_TEXT_BUFFER, '\0');
    return read_config_file(run.packet_name, buffer.data());
}

int hub_config_area(const std::string& area_name) {
    area_index index;
    return read_area_index(confdatafile, index) ? find_area(index, area_name) : -1;
}

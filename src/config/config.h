// The configuration record and its reader.
//
// read_config() reads "<packet_name>.cfg", fills `cfg` and `confdatafile`,
// derives `run.bbsid`, resolves every CONFERENCE line through the area index
// (rd_idx, areas.h) while the line is read, and checks the required settings.
// It returns only with a complete record; on a missing file, a wrong version or
// a missing setting it ends the process itself (exit code 255), and when the
// area files cannot be opened it ends the run through close_shop2.
// After it returns, `cfg` is only read.
//
// The pure line parser parse_config_text() is separate from the file handling
// so that every line rule can be tested on strings.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

constexpr int CONF_TABLE = 1500;  // entries of every per-conference table here
constexpr int TAG_SLOTS = 9;
constexpr int MAX_ALIAS = 20;
constexpr int MAX_TCAN = 20;
constexpr std::uint16_t CONF_UNUSED = 0xFFFF;
// CRCKEEP: the entries each CRC file keeps, the duplicate window of an area.
// A value outside the range is taken as the nearest end of it.
constexpr std::size_t CRCKEEP_DEFAULT = 3000;
constexpr std::size_t CRCKEEP_MIN = 3000;
constexpr std::size_t CRCKEEP_MAX = 100000;

struct fido_addr {
    std::uint16_t zone = 0, net = 0, node = 0, point = 0;
};

struct config {
    std::string sysopname;   // 25 characters at most
    std::string qwkdir;      // ends in a separator once read (see dir_join rule)
    std::string repdir;
    std::string pointerdir;
    std::string logdir;      // the full name of the log file
    std::string crcdir;      // empty, or ending in a separator
    std::string filesdir;    // where files for the sysop that come with a packet go; empty, or ending in a separator
    std::string hostsysop;
    // NODEID: the QWK ID the hub knows this node by, when the hub's
    // CONTROL.DAT is not to be trusted for it; "" to take it from there.
    std::string nodeid;
    std::string tempdir = "$temp$";  // no trailing separator added
    std::string yourtag[TAG_SLOTS];  // YOURTAGn / YOURORGINn, slot n - 1
    std::string hosttag[TAG_SLOTS];  // HOSTTAGn / HOSTORGINn, slot n - 1
    std::uint16_t conf_hub[CONF_TABLE];        // hub conference, CONF_UNUSED when none
    std::int8_t conf_tag[CONF_TABLE] = {};     // tag slot 0-8, -1 for none
    std::uint8_t conf_readonly[CONF_TABLE] = {};
    std::uint8_t conf_private[CONF_TABLE] = {};  // 'Y' when listed in PRIVATE
    std::uint8_t conf_crcmethod[CONF_TABLE] = {};
    std::vector<std::string> alias_local;  // upper case, paired with alias_net
    std::vector<std::string> alias_net;
    bool append = false;
    std::vector<std::string> tcan_names;   // upper case
    std::string extract;
    std::string compress;
    std::uint8_t fido_mark = 0xFE;  // '*' with FIDO_TAGS=Y
    // QWKE=Y: the hub speaks the extended packet (HEADERS.DAT, kludge lines
    // for long fields, threading ids). Off, every byte read and written is
    // that of the plain packet.
    bool qwke = false;
    std::size_t crckeep = CRCKEEP_DEFAULT;  // within CRCKEEP_MIN to CRCKEEP_MAX
    bool add_seenby = false;
    bool logstamp = false;   // LOGSTAMP=Y: date, time and process id on every log line
    bool logsyslog = false;  // LOGSYSLOG=Y: every log line also to the system log
    std::string seenby_line;        // "SEEN-BY: <value>\r"
    fido_addr msg_addr;

    config();
};

extern config cfg;
extern std::string confdatafile;  // MAXDIR, ending in a separator when not empty

// What the parser passes over, told to a reader that explains the file to
// the sysop (veskutil check). Each names the line by `at`, the offset in the
// text where the line, or the part of a line read as one, starts.
enum class config_note_kind {
    unknown_keyword,     // "=" after a word the keyword table does not hold
    lower_case_keyword,  // a keyword of the table written in other than capitals
    stray_blank,         // a keyword of the table with a blank before "=" (or a tab before it)
    no_equals,           // a line that is no comment and has no "="
    value_cut,           // a value or list item longer than its field: cut to it
    missing_field,       // CONFERENCE, ALIAS or CRCMETHOD lacking a field: ignored
    past_limit,          // an ALIAS or TCAN line past the 20 that are kept
    list_rest,           // text after an empty list item, read as a line of its own
    item_out_of_range,   // a list item of 1500 or more: dropped
    number_out_of_range, // a number outside its keyword's range: the nearest end taken (detail)
    bad_number,          // a number no run can use as written: what vesk does instead (detail)
    not_yes_no,          // a yes/no value other than Y, N or nothing: read as N (detail: the value)
    item_not_number,     // a list item that is no plain number (detail: the item as written)
};
struct config_note {
    config_note_kind kind;
    std::size_t at = 0;
    std::string keyword;  // as written
    std::string detail;   // the keyword meant, the value as kept, the item
};

// One CONFERENCE line with all three fields, as read.
struct conference_line {
    std::size_t at = 0;
    std::uint16_t hub = 0;
    std::string area_name;
    long slot = 0;        // as written; 1-9 select a tag slot
    int conference = -1;  // what rd_idx gave
};

// One number of a READONLY, PRIVATE or CRCMETHOD list that was stored.
struct config_list_item {
    std::size_t at = 0;
    std::string keyword;
    std::uint16_t conference = 0;
};

// Hooks of the pure parser: the area lookup used for CONFERENCE lines and the
// reporter of notices (memory messages, out-of-range conferences). The rest
// only watch: a run leaves them empty, and nothing the parser does depends
// on them.
struct config_hooks {
    std::function<int(const std::string& area_name)> rd_idx;  // conference number or -1
    std::function<void(const std::string& text)> notice;
    std::function<void(const config_note& note)> passed_over;
    // Every keyword line of the table that is read, in the second pass (the
    // one that reads them all), MAXDIR included: at and the keyword.
    std::function<void(std::size_t at, const std::string& keyword)> setting;
    std::function<void(const conference_line& line)> conference;
    std::function<void(const config_list_item& item)> list_item;
};

// Parses the configuration text (already read as DOS text) into c and
// maxdir, both passes. Does not check required settings.
void parse_config_text(std::string_view text, config& c, std::string& maxdir, const config_hooks& hooks);

// The required settings in the order they are tested, each with its value
// in c (or maxdir) and the message for its absence.
struct required_setting {
    const char* keyword;
    std::string value;
    const char* missing;
};
std::vector<required_setting> required_settings(const config& c, const std::string& maxdir);

// Required settings in their order; returns 0, or 1 with the message of the
// first missing one in message.
int check_params(const config& c, const std::string& maxdir, std::string& message);

// 1 when the six letters "SYSTEM" occur anywhere in the text.
int check_version(std::string_view text);

// Parses zone:net/node.point as the MSG_ADDR rules say.
void fidoadr_split(std::string_view text, fido_addr& addr);
// True when text is an address written zone:net/node or zone:net/node.point,
// each a decimal number (zone 1 to 65535, the others 0 to 65535), with
// nothing else but blanks around it.
bool fidoadr_well_formed(std::string_view text);

// The keywords of the configuration, as the reader compares them.
std::vector<std::string> config_keywords();

// Reads decimal numbers like strtol: leading blanks, a sign, digits up to the
// first non-digit; no digits gives 0.
long read_long(std::string_view text);

// Appends the separator a directory setting needs: none when it already ends
// in "\\" or "/", "/" when it uses "/" and no "\\", "\\" otherwise. Empty stays
// empty.
std::string with_dir_separator(const std::string& dir);

// The file's text as read_config reads it, into buffer (CONFIG_TEXT_BUFFER
// bytes): opened for reading only (it may be read-only for the run's user),
// its first CONFIG_READ_LIMIT bytes taken as DOS text and ended with a NUL. The length of the text, or -1 with errno when the
// file cannot be opened.
constexpr std::size_t CONFIG_TEXT_BUFFER = 10001;
constexpr std::size_t CONFIG_READ_LIMIT = 9999;
long read_config_file(const std::string& name, char* buffer);

// The whole read of the configuration file (see top of file). Uses
// run.packet_name and sets run.bbsid.
void read_config();

// The BBS ID rule: the name after the last "\\", "/" or ":", up to the first
// ".", in upper case, cut to 8 characters.
std::string bbsid_from_name(const std::string& argument2);

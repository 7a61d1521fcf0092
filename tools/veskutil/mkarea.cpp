// veskutil mkarea: writes the BBS's area files from a text description, so
// that a gateway can be tried, demonstrated and tested without the BBS.
#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "command.h"
#include "config/area_files.h"
#include "msgapi/msgapi.h"
#include "platform/dos_file.h"

namespace {

// Turns a text description into two binary files that refer to each other by position: entry n of
// Area.Ndx holds the byte offset of record n in AREA.DAT. run_mkarea reads the description, has
// parse_description check it into a list, builds both files in memory and writes them last. The
// helpers report their own failure through fail and return false, so the caller only has to turn
// that into exit code 1.
constexpr int DEFAULT_RECORD_LENGTH = 600;  // unlike the 1120-byte read, so a stride mistake shows
constexpr int MAX_RECORD_LENGTH = 65535;

const char* const help_text =
    "Writes AREA.DAT and Area.Ndx into the directory MAXDIR from the text file\n"
    "DESCRIPTION, one area a line, the first line being conference number 0:\n"
    "\n"
    "    NAME,TYPE,PATH\n"
    "\n"
    "  NAME  the area name (1 to 39 characters; the index keeps its first 10)\n"
    "  TYPE  squish or msg (any case), or a type word as a number (0x02)\n"
    "  PATH  the message path: the base path of a Squish area or the directory\n"
    "        of a *.MSG area (1 to 119 bytes, the rest of the line)\n"
    "\n"
    "Blanks around the fields are dropped; empty lines and lines starting with\n"
    "\"#\" are skipped. The same name may be given twice (the later one is found).\n"
    "\n"
    "Options:\n"
    "  --record-length N   bytes per AREA.DAT record, 210 to 65535 (default 600)\n"
    "\n"
    "A description with an error is refused with the line number and the reason,\n"
    "and nothing is written. Exit code 0 on success, 1 when the description is\n"
    "refused or a file cannot be written, 2 for bad use.\n";

std::string trim(const std::string& s) {
    std::size_t b = s.find_first_not_of(" \t");
    if (b == std::string::npos) return "";
    std::size_t e = s.find_last_not_of(" \t");
    return s.substr(b, e - b + 1);
}

std::string lower(std::string s) {
    // Only A to Z change, whatever the locale; bytes above 0x7F stay as they are.
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return s;
}

// A whole decimal or 0x-hexadecimal number in [low, high], or -1.
long whole_number(const std::string& text, long low, long high) {
    if (text.empty()) return -1;
    int base = 10;
    std::size_t i = 0;
    // A bare "0x" is too short for this branch and fails on its x as a decimal digit. "0x02" skips
    // two characters and gives 2. Signs and blanks are refused, as they are no digits.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        i = 2;
    }
    long value = 0;
    for (; i < text.size(); ++i) {
        char c = lower(std::string(1, text[i]))[0];
        int digit = (c >= '0' && c <= '9') ? c - '0' : (base == 16 && c >= 'a' && c <= 'f') ? c - 'a' + 10 : -1;
        if (digit < 0) return -1;
        value = value * base + digit;
        // Testing after each digit also keeps value from overflowing: with high at 65535 the
        // largest value ever formed is 65535 * 16 + 15 = 1048575. The -1 for failure is
        // unambiguous only while low is not negative.
        if (value > high) return -1;
    }
    return value < low ? -1 : value;
}

// One checked line of the description. Its place in the list, not a member, gives the record
// number, so the order must be kept.
struct description_area {
    std::string name;
    std::uint16_t type = 0;
    std::string path;
};

bool fail(const std::string& message) {
    std::fprintf(stderr, "veskutil mkarea: %s\n", message.c_str());
    return false;
}

// Appends one entry for each described area and stops at the first error. Skipped lines still
// count in line_number, so reports match the file, but they take no record number. After a failure
// areas may hold the entries before the bad line, and the caller must not use them.
bool parse_description(const std::string& file, const std::string& text, std::vector<description_area>& areas) {
    std::size_t pos = 0;
    int line_number = 0;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        // The last line may lack its line end; pos then passes the end of the text and the loop
        // stops.
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(pos, end - pos);
        pos = end + 1;
        ++line_number;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (trim(line).empty() || trim(line)[0] == '#') continue;

        const std::string where = file + " line " + std::to_string(line_number) + ": ";
        // Only the first two commas divide the line, so a path may hold commas and a name may not.
        // "Main, Squish ,msg/a,b" gives the name "Main", the type "squish" and the path "msg/a,b".
        std::size_t c1 = line.find(',');
        std::size_t c2 = c1 == std::string::npos ? std::string::npos : line.find(',', c1 + 1);
        if (c2 == std::string::npos) return fail(where + "expected NAME,TYPE,PATH");
        description_area a;
        a.name = trim(line.substr(0, c1));
        std::string type = lower(trim(line.substr(c1 + 1, c2 - c1 - 1)));
        a.path = trim(line.substr(c2 + 1));
        if (a.name.empty()) return fail(where + "the area name is empty");
        if (a.name.size() > AREA_NAME_TAKEN)
            return fail(where + "the area name is longer than " + std::to_string(AREA_NAME_TAKEN) + " characters");
        if (type == "squish") {
            a.type = MSGTYPE_SQUISH;
        } else if (type == "msg") {
            a.type = MSGTYPE_SDM;
        } else {
            long word = whole_number(type, 0, 0xFFFF);
            if (word < 0) return fail(where + "unknown base type \"" + type + "\" (squish, msg or a number)");
            a.type = static_cast<std::uint16_t>(word);
        }
        if (a.path.empty()) return fail(where + "the message path is empty");
        if (a.path.size() >= AREA_PATH_SIZE)
            return fail(where + "the message path is longer than " + std::to_string(AREA_PATH_SIZE - 1) + " bytes");
        areas.push_back(a);
    }
    if (areas.empty()) return fail(file + ": no areas described");
    return true;
}

bool read_file(const std::string& path, std::string& text) {
    int h = dos_open(path, DOS_RDONLY);
    if (h < 0) return fail("cannot read " + path + ": " + dos_strerror(errno));
    char chunk[4096];
    // The loop ends on 0, the end of the file, or on a negative value, a failure. n keeps that
    // last result so the two can be told apart after the close.
    long n;
    while ((n = dos_read(h, chunk, sizeof chunk)) > 0) text.append(chunk, static_cast<std::size_t>(n));
    dos_close(h);
    if (n < 0) return fail("cannot read " + path + ": " + dos_strerror(errno));
    return true;
}

bool write_file(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    int h = dos_open(path, DOS_WRONLY | DOS_CREAT | DOS_TRUNC);
    if (h < 0) return fail("cannot create " + path + ": " + dos_strerror(errno));
    long n = dos_write(h, bytes.data(), bytes.size());
    // Saved before dos_close, which may change errno.
    int saved = errno;
    // dos_close stands first in the condition so that the handle is closed even after a failed
    // write. A short write counts as a failure too.
    bool ok = dos_close(h) == 0 && n == static_cast<long>(bytes.size());
    if (!ok) return fail("cannot write " + path + ": " + dos_strerror(n < 0 ? saved : errno));
    return true;
}

std::string joined(const std::string& dir, const char* name) {
    if (dir.empty()) return name;
    char last = dir.back();
    if (last == '/' || last == '\\') return dir + name;
    // The separator follows the style of the directory given: "C:\MAX" becomes "C:\MAX\AREA.DAT",
    // while "out" becomes "out/AREA.DAT".
    return dir + (dir.find('\\') != std::string::npos ? "\\" : "/") + name;
}

int run_mkarea(const std::vector<std::string>& args) {
    std::vector<std::string> positional;
    long record_length = DEFAULT_RECORD_LENGTH;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--record-length") {
            if (i + 1 >= args.size()) return usage_error("mkarea", "--record-length needs a number");
            record_length = whole_number(args[++i], static_cast<long>(AREA_MIN_RECORD), MAX_RECORD_LENGTH);
            if (record_length < 0)
                return usage_error("mkarea", "the record length must be " + std::to_string(AREA_MIN_RECORD) +
                                                 " to " + std::to_string(MAX_RECORD_LENGTH));
        } else if (args[i].size() > 1 && args[i][0] == '-' && args[i] != "-") {
            return usage_error("mkarea", "unknown option " + args[i]);
        } else {
            positional.push_back(args[i]);
        }
    }
    if (positional.size() != 2) return usage_error("mkarea", "expected DESCRIPTION and MAXDIR");

    std::string text;
    std::vector<description_area> areas;
    if (!read_file(positional[0], text) || !parse_description(positional[0], text, areas)) return 1;
    // Every offset n * reclen lies below this total, so the casts to 32 bits further down lose
    // nothing. At 600 bytes a record the limit is 7158278 areas.
    if (areas.size() * static_cast<std::size_t>(record_length) > 0xFFFFFFFFu) {
        fail("too many areas for the index's 32-bit record offsets");
        return 1;
    }

    const auto reclen = static_cast<std::size_t>(record_length);
    std::vector<std::uint8_t> dat(areas.size() * reclen, 0);
    std::vector<std::uint8_t> ndx(areas.size() * NDX_ENTRY_SIZE, 0);
    for (std::size_t n = 0; n < areas.size(); ++n) {
        area_record r;
        // Every record carries the identity and length, as the first must.
        for (std::size_t i = 0; i < AREA_ID_SIZE; ++i) r.id[i] = AREA_ID[i];
        r.record_length = static_cast<std::uint16_t>(reclen);
        r.type = areas[n].type;
        r.path = areas[n].path;
        r.name = areas[n].name;
        // Each record is encoded into its own slice of the zeroed buffer. With 600-byte records,
        // area 2 starts at byte 1200, and the index entry built next must hold the same number.
        encode_area_record(r, {dat.data() + n * reclen, reclen});
        ndx_entry e;
        e.offset = static_cast<std::uint32_t>(n * reclen);
        e.name = ndx_name(areas[n].name);
        encode_ndx_entry(e, {ndx.data() + n * NDX_ENTRY_SIZE, NDX_ENTRY_SIZE});
    }
    // The index is not touched when AREA.DAT could not be written.
    if (!write_file(joined(positional[1], "AREA.DAT"), dat) || !write_file(joined(positional[1], "Area.Ndx"), ndx))
        return 1;
    return 0;
}

const veskutil_command mkarea_command("mkarea", "mkarea [--record-length N] DESCRIPTION MAXDIR", help_text,
                                      run_mkarea);

}  // namespace

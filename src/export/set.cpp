// The Set command; see set.h.
#include "export/set.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <vector>

#include "config/area_files.h"
#include "config/areas.h"
#include "config/config.h"
#include "config/run.h"
#include "exchange/import_record.h"
#include "exchange/pointer_anchors.h"
#include "exchange/pointers.h"
#include "exchange/reply_handover.h"
#include "msgapi/msgapi.h"
#include "platform/dos_file.h"
#include "platform/run_end.h"
#include "screen/report.h"
#include "screen/status.h"

namespace {

constexpr int FIELD_CONF_NAME = 1, FIELD_CONF_NUMBER = 2, FIELD_TO = 4, FIELD_FROM = 5, FIELD_SUBJECT = 6,
              FIELD_NUMBER = 7;

// Clamping before the cast matters where long is 64 bits wide: 4294967296 would otherwise wrap to
// 0, a valid conference, while clamped to 2147483647 it fails the range check in do_conf.
std::int32_t read_int32(const std::string& text) {
    const long v = read_long(text);
    return static_cast<std::int32_t>(std::clamp<long>(v, std::numeric_limits<std::int32_t>::min(),
                                                      std::numeric_limits<std::int32_t>::max()));
}

void report_out_of_range(std::int32_t conf) {
    char text[64];
    std::snprintf(text, sizeof text, "Conference number %ld is out of range", static_cast<long>(conf));
    report(text, REPORT_WARNING);
}

// Reads up to record.size() bytes at offset; the count read, 0 at the end.
long read_at(int handle, long offset, std::span<std::uint8_t> record) {
    if (dos_seek(handle, offset, SEEK_SET) < 0) return 0;
    const long got = dos_read(handle, record.data(), record.size());
    return got > 0 ? got : 0;
}

}  // namespace

UMSGID pointer_below_newest(HAREA h, std::int32_t count) {
    // Counted as messages, not as UMSGIDs: deleted messages leave gaps in
    // the numbers, and a sysop who counts the posts still to go (an area
    // the export holds says to) must get exactly those. Where the UMSGIDs
    // rise by one from 1 this is the highest UMSGID less count.
    UMSGID pointer = MsgMsgnToUid(h, MsgGetHighMsg(h));
    for (std::int32_t i = 0; i < count && pointer != 0; ++i) {
        // UID_PREV takes the nearest message at or below the number asked for, which steps over
        // gaps. With UMSGIDs 3, 7, 9 and a count of 2, pointer goes from 9 to 7 to 3, so 7 and 9
        // are new again. At 1 nothing can lie below, and the 0 ends the loop.
        const dword n = pointer > 1 ? MsgUidToMsgn(h, pointer - 1, UID_PREV) : 0;
        pointer = n == 0 ? 0 : MsgMsgnToUid(h, n);
    }
    return pointer;
}

int do_conf(std::int32_t conf, std::int32_t count, int handle, std::uint16_t record_length,
            std::span<std::uint8_t> record) {
    // Must come before conf is used as a file offset or as the index into lasts.
    if (conf < 0 || conf >= POINTER_COUNT) {
        report_out_of_range(conf);
        return 0;
    }
    // The file's own record length is only the stride; the bytes read are AREA_READ_SIZE at most.
    // With a length of 1200, conference 3 is read from offset 3600.
    const long got = read_at(handle, static_cast<long>(conf) * record_length, record.first(AREA_READ_SIZE));
    if (got == 0) {
        report_out_of_range(conf);
        return 0;
    }
    area_record rec = decode_area_record(record.first(static_cast<std::size_t>(got)));
    put_win(status, rec.name, FIELD_CONF_NAME, 0);
    put_win(status, std::to_string(conf), FIELD_CONF_NUMBER, 0);

    // MSGAREA_CRIFNEC lets the library create a base that does not exist yet.
    HAREA h = MsgOpenArea(rec.path.c_str(), MSGAREA_CRIFNEC, rec.type);
    if (h == nullptr) {
        report("Could not open area " + rec.path);
        return 0;
    }
    // This changes only the table in memory; reset_pointers saves it after the last conference.
    lasts[conf] = pointer_below_newest(h, count);
    // The pointer's area and the messages it now stands at, as the area
    // is: a held area is let go.
    pointer_was_set(static_cast<std::uint16_t>(conf), area_identity(rec.type, rec.path), h);
    MsgCloseArea(h);
    forget_imports(static_cast<std::uint16_t>(conf));
    put_win(status, std::to_string(lasts[conf]), FIELD_NUMBER, 0);
    return 1;
}

void reset_pointers(const std::string& parameter1, const std::string& parameter2) {
    // Loaded first, because do_conf replaces single entries and the rest must survive the save at
    // the end.
    read_lasts();
    settle_handover();
    const int handle = dos_open(confdatafile + "AREA.DAT", DOS_RDONLY);
    if (handle < 0) {
        report("Error opening Area.Dat file", REPORT_NO_CLEAR | REPORT_NO_COLOR);
        close_shop();
    }
    std::vector<std::uint8_t> record(AREA_READ_SIZE, 0);
    const long got = read_at(handle, 0, record);
    const area_record first = decode_area_record(std::span(record).first(static_cast<std::size_t>(got)));
    // The length test comes first, so the ID and record length of a truncated record are not
    // considered. A record length of 0 must be refused because it is the divisor for the record
    // count below.
    const bool valid = got >= static_cast<long>(AREA_RECLEN_OFFSET + 2) &&
                       std::equal(AREA_ID.begin(), AREA_ID.end(), first.id) && first.record_length != 0;
    if (!valid) {
        report("Invlaid ID in AREA.DAT!");
        dos_close(handle);
        close_shop2();
    }
    const long size = dos_seek(handle, 0, SEEK_END);

    for (int field : {FIELD_TO, FIELD_FROM, FIELD_SUBJECT}) put_win(status, std::string_view("N/A"), field, 0);

    // Without digits the count is 0, which moves the pointer to the newest message.
    const std::int32_t count = read_int32(parameter2);
    if (!parameter1.empty() && (parameter1[0] == 'a' || parameter1[0] == 'A')) {
        // Division drops an incomplete last record: 5000 bytes at 1200 each give 4 records,
        // conferences 3 down to 0. A failed seek gives no records.
        const long records = size > 0 ? size / first.record_length : 0;
        for (long conf = std::min<long>(records, POINTER_COUNT) - 1; conf >= 0; --conf)
            if (cfg.conf_hub[conf] != CONF_UNUSED)
                do_conf(static_cast<std::int32_t>(conf), count, handle, first.record_length, record);
    } else {
        do_conf(read_int32(parameter1), count, handle, first.record_length, record);
    }
    dos_close(handle);
    // One save covers all conferences, even if some could not be set. The exit code has to be set
    // before close_shop2, which does not return.
    if (!write_lasts()) run.exit_code = EXIT_NOT_SAVED;
    close_shop2();
}

// Fuzz target: the CRC file of a conference, as bytes and as the file the
// duplicate check reads, rebuilds and rewrites.
//
// Input: one option byte (bits 0-1: the conference's CRC method), then the
// CRC file's bytes. The codec must give back through encoding what it
// decoded; the check must, whatever the file held, leave a file from which
// the message it just stored is found again as a duplicate by the next run. The rebuild
// reads a small Squish area made once per process.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz_support.h"
#include "import/crc_file.h"
#include "import/dupe_check.h"
#include "msgapi/msgapi.h"

namespace {

struct counting_reporter final : dupe_reporter {
    int faults = 0;
    HAREA area() override;
    void let_go_area() override {}
    void rebuild_started() override {}
    void rebuild_finished() override {}
    void duplicate_found() override {}
    void file_fault(int) override { ++faults; }
};

HAREA rebuild_area = nullptr;

HAREA counting_reporter::area() { return rebuild_area; }

void put_message(HAREA a, const char* to, const char* text) {
    XMSG x;
    std::strncpy(reinterpret_cast<char*>(x.to), to, sizeof x.to - 1);
    std::strncpy(reinterpret_cast<char*>(x.from), "Sender", sizeof x.from - 1);
    HMSG m = MsgOpenMsg(a, MOPEN_CREATE, 0);
    if (m == nullptr) return;
    const auto len = static_cast<dword>(std::strlen(text));
    MsgWriteMsg(m, 0, &x, reinterpret_cast<const byte*>(text), len, len, 0, nullptr);
    MsgCloseMsg(m);
}

void same_or_abort(const crc_entries& a, const crc_entries& b) {
    if (a.text_crc != b.text_crc || a.msg_number != b.msg_number || a.to_crc != b.to_crc) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    open_api_or_abort();
    empty_dir(sandbox_path("area"));
    rebuild_area = MsgOpenArea(sandbox_path("area/base").c_str(), MSGAREA_CRIFNEC, MSGTYPE_SQUISH);
    if (rebuild_area == nullptr) std::abort();
    put_message(rebuild_area, "All", "An older message\r--- \r");
    put_message(rebuild_area, "Sysop", "The newest message\r");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    descriptor_guard descriptors;
    const std::uint8_t options = take_options(data, size);
    const fuzz_bytes bytes(data, size);

    crc_entries decoded;
    if (decode_crc_file(bytes, static_cast<long>(size), decoded) == crc_file_status::ok) {
        const std::vector<std::uint8_t> encoded = encode_crc_file(decoded);
        crc_entries again;
        if (decode_crc_file(encoded, static_cast<long>(encoded.size()), again) != crc_file_status::ok) std::abort();
        same_or_abort(decoded, again);
    }

    const std::string file = sandbox_path("crc/base.CRC");
    empty_dir(sandbox_path("crc"));
    if (!write_file(file, bytes)) std::abort();

    static const char text[] = "A message from the hub\r--- tear\r * Origin: somewhere\r";
    XMSG x;
    std::strcpy(reinterpret_cast<char*>(x.to), "SYSOP");
    dupe_query q;
    q.method = options & 3;
    q.file_name = file;
    q.text = reinterpret_cast<const std::uint8_t*>(text);
    q.length = sizeof text - 1;
    q.xmsg = &x;

    counting_reporter reporter;
    crc_table table;
    const dupe_result first = find_dupe(q, table, reporter);
    if (first == dupe_result::fresh) {
        mark_crc(table, reporter);
        store_crc(table);
    }
    if (!save_crc_files(table, reporter)) std::abort();
    if (first == dupe_result::fresh && reporter.faults == 0) {
        // Stored: the same message is a duplicate now, from the file alone.
        crc_table fresh;
        if (find_dupe(q, fresh, reporter) != dupe_result::duplicate) std::abort();
        if (!save_crc_files(fresh, reporter)) std::abort();
    }
    return 0;
}

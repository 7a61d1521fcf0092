// Fuzz target: the HEADERS.DAT reader on a file of any bytes.
//
// Input: one option byte (the MESSAGES.DAT the index is made for holds
// option + 2 blocks), then the file.
//
// Beyond the sanitizers' faults it checks what the import relies on: the
// index keeps no more entries than the packet has header block offsets, and
// no value read is longer than its room or holds a NUL.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fuzz_support.h"
#include "import/headers_dat_reader.h"
#include "import/qwk_block.h"
#include "platform/dos_file.h"

namespace {

void check(const std::optional<std::string>& v) {
    if (v && (v->size() > HEADER_VALUE_ROOM || v->find('\0') != std::string::npos)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    descriptor_guard descriptors;
    const std::uint8_t option = take_options(data, size);
    static const std::string path = sandbox_path("HEADERS.DAT");
    if (!write_file(path, fuzz_bytes(data, size))) std::abort();
    const int fd = dos_open(path, DOS_RDONLY);
    if (fd < 0) std::abort();

    const std::uint64_t blocks = option + 2u;
    headers_dat h;
    h.index(fd, blocks * qwk::BLOCK_SIZE);
    if (h.sections() > blocks - 1) std::abort();
    for (std::uint64_t ofs = 0; ofs <= blocks * qwk::BLOCK_SIZE; ofs += qwk::BLOCK_SIZE / 2) {
        const auto s = h.section(ofs);
        if (!s) continue;
        for (const auto* v : {&s->subject, &s->to, &s->sender, &s->message_id, &s->in_reply_to, &s->ftn_msgid,
                              &s->ftn_reply, &s->when_written})
            check(*v);
    }
    dos_close(fd);
    return 0;
}

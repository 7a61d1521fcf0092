// QWKE kludge lines of a reply; see qwke_kludges.h.
#include "export/qwke_kludges.h"

#include <cstring>

#include "export/reply_header.h"
#include "import/qwk_block.h"

// Bytes are replaced one for one, so the length stays the same. The cast matters where char is
// signed: 0xE3 would then be negative and never equal LINE_END.
std::string one_line(std::string value) {
    for (char& c : value)
        if (c == '\r' || c == '\n' || static_cast<std::uint8_t>(c) == qwk::LINE_END) c = ' ';
    return value;
}

std::string qwke_kludge_lines(const XMSG& xmsg) {
    struct field {
        const char* key;
        std::string value;
        std::size_t room;  // what the header block carries of it
    };
    const field fields[] = {
        {"To: ", xmsg_text(xmsg.to), qwk::TO_LEN},
        {"From: ", xmsg_text(xmsg.from), qwk::FROM_LEN},
        {"Subject: ", xmsg_text(xmsg.subj), REPLY_SUBJECT_MAX},
    };
    std::string lines;
    for (const auto& f : fields) {
        // A value that exactly fills its room gets no line: a To of 25 bytes is skipped, one of 26
        // is sent whole.
        if (f.value.size() <= f.room) continue;
        lines += f.key;
        lines += one_line(f.value);
        lines += static_cast<char>(qwk::LINE_END);
    }
    return lines;
}

void insert_kludge_lines(std::vector<std::uint8_t>& image, std::size_t& writepos, const std::string& lines) {
    if (lines.empty()) return;
    // Growing comes before the text pointer is taken, since resize may move the storage.
    if (image.size() < writepos + lines.size()) image.resize(writepos + lines.size());
    std::uint8_t* text = image.data() + qwk::BLOCK_SIZE;
    // The ranges can overlap, hence memmove. With writepos 328 and 40 bytes of lines, 200 bytes
    // move from offset 128 to 168 and writepos becomes 368.
    std::memmove(text + lines.size(), text, writepos - qwk::BLOCK_SIZE);
    std::memcpy(text, lines.data(), lines.size());
    writepos += lines.size();
}

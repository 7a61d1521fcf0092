// Fuzz target: the reply text operations, in the order and on the image
// layout the export uses, and word_wrap at any width.
//
// Input: one option byte (bit 0: FIDO tag mark; bit 1: the image holds the
// export's zero bytes after the text, else it ends right there; bits 2-7:
// a second wrap width 1-64), then two parts (fuzz_support.h): the sysop's
// tag text and the message text as read from the base.
//
// Beyond the sanitizers' faults it checks what the export relies on: the
// operations never move the end of the text past what the image holds, and
// wrapping changes no byte but white space into line ends.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "export/reply_text.h"
#include "fuzz_support.h"
#include "import/qwk_block.h"

namespace {

constexpr std::size_t PROBE_ROOM = 16;  // as the export keeps after the text

void wrap_changes_only_white_space(std::span<const std::uint8_t> before, int width) {
    std::vector<std::uint8_t> text(before.begin(), before.end());
    word_wrap(text, width);
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == before[i]) continue;
        const std::uint8_t b = before[i];
        const bool white = b == ' ' || (b >= 0x09 && b <= 0x0D);
        if (!white || (text[i] != qwk::LINE_END && text[i] != ' ')) std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::uint8_t options = take_options(data, size);
    const auto parts = split_parts(data, size, 2);
    const std::string_view tag(reinterpret_cast<const char*>(parts[0].data()), parts[0].size());
    const fuzz_bytes body = parts[1];
    const std::uint8_t mark = (options & 1) ? '*' : 0xFE;
    const bool padded = (options & 2) != 0;

    wrap_changes_only_white_space(body, 1 + (options >> 2));

    std::vector<std::uint8_t> text(body.begin(), body.end());
    word_wrap(text, REPLY_WRAP_WIDTH);
    filter_text(text);

    std::vector<std::uint8_t> image(qwk::BLOCK_SIZE + text.size() + (padded ? PROBE_ROOM : 0), 0x20);
    if (!text.empty()) std::memcpy(image.data() + qwk::BLOCK_SIZE, text.data(), text.size());
    std::size_t writepos = qwk::BLOCK_SIZE + text.size();
    if (padded) std::memset(image.data() + writepos, 0, PROBE_ROOM);

    writepos = strip_seenby(image, writepos);
    if (writepos < qwk::BLOCK_SIZE || writepos > image.size()) std::abort();
    if (checkfortag(image, writepos) != 1) {
        checkfortear(image, writepos, mark);
        if (writepos > image.size()) std::abort();
        add_tag(image, writepos, tag);
        if (writepos > image.size()) std::abort();
    }
    return 0;
}

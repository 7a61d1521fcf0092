// Outside text as one line (see one_line.h).
#include "platform/one_line.h"

namespace {

// The parameter is unsigned so that bytes from 0x80 up compare as 128 to 255, not as negatives
// below 0x20.
bool shown_as_hex(unsigned char b) { return b < 0x20 || b == 0x7F; }

}  // namespace

std::size_t one_line_into(std::string_view text, char* out) {
    static constexpr char HEX[] = "0123456789ABCDEF";
    std::size_t n = 0;
    for (const char c : text) {
        const auto b = static_cast<unsigned char>(c);
        if (!shown_as_hex(b)) {
            out[n++] = c;
            continue;
        }
        out[n++] = '\\';
        out[n++] = 'x';
        // High four bits first: a line feed, 0x0A, becomes \x0A.
        out[n++] = HEX[b >> 4];
        out[n++] = HEX[b & 0x0F];
    }
    return n;
}

std::string one_line(std::string_view text) {
    // Sized for the worst case, then cut to the count written: "a" plus a line feed takes 8 bytes,
    // keeps 5.
    std::string out(ONE_LINE_GROWTH * text.size(), '\0');
    out.resize(one_line_into(text, out.data()));
    return out;
}

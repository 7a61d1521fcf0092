// Fuzz target: the kludge lines at the start of a message text, found and
// taken out as the import does, the text read whole and piece by piece.
//
// Input: the message text as the base receives it (line ends already
// carriage returns). The header block's fields are the first bytes of the
// text's first line of each key, so that the kludge lines of the corpus
// lengthen them and lines of the same key after them mostly do not.
//
// Beyond the sanitizers' faults it checks what the import relies on: what
// is taken out lies within the text, no value is longer than its room, and
// every scan of a beginning of the text that calls itself complete agrees
// with the scan of the whole text (the import reads blocks until it does).
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "import/text_kludges.h"

namespace {

constexpr std::size_t PREFIXES = 600;  // beginnings tried, so long inputs stay quick

bool same(const text_kludges& a, const text_kludges& b) {
    return a.length == b.length && a.to == b.to && a.from == b.from && a.subject == b.subject && a.msgid == b.msgid &&
           a.reply == b.reply && a.via == b.via && a.via_cut == b.via_cut;
}

// Up to 20 bytes after the first "key" of the text, to its line end.
std::string_view field_after(std::string_view text, std::string_view key) {
    const std::size_t at = text.find(key);
    if (at == std::string_view::npos) return {};
    std::string_view v = text.substr(at + key.size(), 20);
    return v.substr(0, v.find_first_of("\r\n"));
}

void check(const std::optional<std::string>& v) {
    if (v && v->size() > KLUDGE_VALUE_ROOM) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fuzz_bytes text(data, size);
    const std::string_view chars(reinterpret_cast<const char*>(data), size);
    const kludge_fields header{field_after(chars, "To: "), field_after(chars, "From: "),
                               field_after(chars, "Subject: ")};
    const text_kludges whole = scan_text_kludges(text, header, true);
    if (!whole.complete || whole.length > size) std::abort();
    for (const auto* v : {&whole.to, &whole.from, &whole.subject, &whole.msgid, &whole.reply, &whole.via}) check(*v);

    for (std::size_t n = 0; n <= size && n < PREFIXES; ++n) {
        const text_kludges part = scan_text_kludges(text.first(n), header, false);
        if (part.complete && !same(part, whole)) std::abort();
    }

    // Taken out as the import does, in the buffer the text came in.
    std::vector<std::uint8_t> buf(text.begin(), text.end());
    if (whole.length) std::memmove(buf.data(), buf.data() + whole.length, size - whole.length);
    return 0;
}

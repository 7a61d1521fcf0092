#include "import/headers_dat_reader.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <string_view>

#include "import/qwk_block.h"
#include "platform/dos_file.h"

namespace {

constexpr std::size_t CHUNK = 16384;
constexpr std::size_t KEY_ROOM = 32;                         // longer keys are none the import uses
constexpr std::size_t LINE_ROOM = KEY_ROOM + HEADER_VALUE_ROOM + 8;
constexpr std::size_t NAME_ROOM = 40;                        // "[" 16 hex digits "]" and blanks

// The file read forward from a position, a chunk at a time.
class file_bytes {
public:
    file_bytes(int fd, std::uint64_t pos) : fd_(fd), pos_(pos) {
        if (dos_seek(fd_, static_cast<long>(pos), SEEK_SET) < 0) end_ = true;
    }
    // The next byte, or -1 at the end of the file (or of what can be read).
    int get() {
        if (at_ == len_) {
            if (end_) return -1;
            long got = dos_read(fd_, buf_, sizeof buf_);
            if (got <= 0) {
                end_ = true;
                return -1;
            }
            at_ = 0;
            len_ = static_cast<std::size_t>(got);
        }
        ++pos_;
        return buf_[at_++];
    }
    std::uint64_t position() const { return pos_; }

private:
    int fd_;
    std::uint64_t pos_;
    std::uint8_t buf_[CHUNK];
    std::size_t at_ = 0, len_ = 0;
    bool end_ = false;
};

// The next line without its line end, at most room bytes of it kept (cut
// set when there were more). False at the end of the file.
bool read_line(file_bytes& in, std::string& line, std::size_t room, bool& cut) {
    line.clear();
    cut = false;
    int c = in.get();
    if (c < 0) return false;
    for (; c >= 0 && c != '\n'; c = in.get()) {
        if (line.size() < room) line.push_back(static_cast<char>(c));
        else cut = true;
    }
    if (!cut && !line.empty() && line.back() == '\r') line.pop_back();
    return true;
}

// The offset a section line "[hex]" names, or nothing for any other text.
std::optional<std::uint64_t> section_name(std::string_view line) {
    if (line.empty() || line[0] != '[') return std::nullopt;
    std::size_t i = 1;
    std::uint64_t v = 0;
    for (; i < line.size() && std::isxdigit(static_cast<unsigned char>(line[i])); ++i) {
        if (i > 16) return std::nullopt;
        const char h = line[i];
        v = v << 4 | static_cast<std::uint64_t>(h <= '9' ? h - '0' : (h | 0x20) - 'a' + 10);
    }
    if (i == 1 || i >= line.size() || line[i] != ']') return std::nullopt;
    for (++i; i < line.size(); ++i)
        if (line[i] != ' ' && line[i] != '\t') return std::nullopt;
    return v;
}

bool blank(char c) { return c == ' ' || c == '\t'; }

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    return s;
}

// One key of the section being read.
struct slot {
    const char* key;
    std::optional<std::string> headers_dat_section::*field;
    bool id;  // dropped rather than cut when too long
};

const slot SLOTS[] = {
    {"Subject", &headers_dat_section::subject, false},
    {"To", &headers_dat_section::to, false},
    {"Sender", &headers_dat_section::sender, false},
    {"SenderNetAddr", &headers_dat_section::sender_net_addr, false},
    {"Message-ID", &headers_dat_section::message_id, true},
    {"In-Reply-To", &headers_dat_section::in_reply_to, true},
    {"X-FTN-MSGID", &headers_dat_section::ftn_msgid, true},
    {"X-FTN-REPLY", &headers_dat_section::ftn_reply, true},
    {"WhenWritten", &headers_dat_section::when_written, true},
};

}  // namespace

void headers_dat::index(int fd, std::uint64_t limit) {
    fd_ = fd;
    entries_.clear();
    compacted_ = 0;
    file_bytes in(fd, 0);
    std::string line;
    bool cut = false;
    while (read_line(in, line, NAME_ROOM, cut)) {
        if (cut || line.empty() || line[0] != '[') continue;
        const auto ofs = section_name(line);
        if (!ofs || *ofs < qwk::BLOCK_SIZE || *ofs >= limit || *ofs % qwk::BLOCK_SIZE != 0) continue;
        entries_.push_back({*ofs, in.position()});
        // Repeated names are folded now and then, so that a file naming one
        // block over and over cannot grow the index.
        if (entries_.size() >= 4096 && entries_.size() >= 2 * compacted_) compact();
    }
    compact();
}

void headers_dat::compact() {
    std::stable_sort(entries_.begin(), entries_.end(),
                     [](const entry& a, const entry& b) { return a.offset < b.offset; });
    // The first section of a name counts: stable sorting kept it in front.
    auto last = std::unique(entries_.begin(), entries_.end(),
                            [](const entry& a, const entry& b) { return a.offset == b.offset; });
    entries_.erase(last, entries_.end());
    entries_.shrink_to_fit();
    compacted_ = entries_.size();
}

std::optional<headers_dat_section> headers_dat::section(std::uint64_t offset) const {
    auto it = std::lower_bound(entries_.begin(), entries_.end(), offset,
                               [](const entry& e, std::uint64_t o) { return e.offset < o; });
    if (fd_ < 0 || it == entries_.end() || it->offset != offset) return std::nullopt;

    headers_dat_section s;
    bool cut_ids[std::size(SLOTS)] = {};
    bool utf8_seen = false;
    const slot* open = nullptr;  // the key whose value a continuation line extends
    bool open_cut = false;
    file_bytes in(fd_, it->position);
    std::string line;
    bool cut = false;
    while (read_line(in, line, LINE_ROOM, cut)) {
        if (!line.empty() && line[0] == '[') break;
        if (!line.empty() && blank(line[0])) {
            if (open && !open_cut) {
                std::string& v = *(s.*(open->field));
                const std::string_view more = trimmed(line);
                if (!more.empty()) {
                    if (!v.empty()) v.push_back(' ');
                    v.append(more);
                }
                if (cut || v.size() > HEADER_VALUE_ROOM) {
                    v.resize(std::min(v.size(), HEADER_VALUE_ROOM));
                    cut_ids[open - SLOTS] = true;
                    open_cut = true;
                }
            }
            continue;
        }
        open = nullptr;
        // "Key: value" or "Key = value".
        std::size_t k = 0;
        while (k < line.size() && k <= KEY_ROOM && line[k] != ':' && line[k] != '=' && !blank(line[k])) ++k;
        const std::string_view key(line.data(), k);
        std::size_t i = k;
        while (i < line.size() && blank(line[i])) ++i;
        if (k == 0 || k > KEY_ROOM || i >= line.size() || (line[i] != ':' && line[i] != '=')) continue;
        const std::string_view value = trimmed(std::string_view(line).substr(i + 1));
        if (key == "Utf8") {
            if (!utf8_seen) {
                utf8_seen = true;
                std::string v(value);
                for (auto& c : v) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
                s.utf8 = v == "true";
            }
            continue;
        }
        for (const slot& sl : SLOTS) {
            if (key != sl.key || (s.*(sl.field)).has_value()) continue;
            s.*(sl.field) = std::string(value.substr(0, HEADER_VALUE_ROOM));
            open = &sl;
            open_cut = cut || value.size() > HEADER_VALUE_ROOM;
            cut_ids[&sl - SLOTS] = open_cut;
            break;
        }
    }
    // A NUL ends a value; an id that did not fit is no id.
    for (const slot& sl : SLOTS) {
        auto& v = s.*(sl.field);
        if (!v) continue;
        if (sl.id && cut_ids[&sl - SLOTS]) {
            v.reset();
            continue;
        }
        if (auto nul = v->find('\0'); nul != std::string::npos) v->resize(nul);
    }
    return s;
}

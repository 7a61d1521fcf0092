// veskutil rep: lists the messages of a reply packet or reply message file.
//
// A reply packet (a ZIP archive, recognised by its "PK" signature) is
// unpacked with the real unzip into a temporary directory that is removed
// afterwards, and every file in it is listed; any other file is read as a
// reply message file: the BBS ID block, then each message's header block
// and text blocks. Nothing outside the file is ever read: a block count that
// is no number, is below 1 or reaches past the end, and a file that does not
// end on a block boundary, are reported as malformed (exit code 1) after
// everything before the fault has been listed.
//
// A packet for a hub that speaks QWKE also holds HEADERS.DAT: its section
// for each message (named by the hex offset of the message's header block)
// is listed beside the message, and sections that name no message are listed
// after the last one.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "command.h"
#include "import/qwk_block.h"
#include "platform/dos_path.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
constexpr std::size_t BLOCK = qwk::BLOCK_SIZE;

std::string read_file(const std::string& path, bool& ok) {
    std::ifstream in(path, std::ios::binary);
    ok = static_cast<bool>(in);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A field as a sysop reads it: trailing blanks cut, and every byte outside
// printable ASCII (the tag mark 0xFE among them) and the backslash as \xNN,
// as veskutil dump shows them, so the listing is plain text on any terminal.
std::string shown(std::string_view field) {
    while (!field.empty() && field.back() == ' ') field.remove_suffix(1);
    std::string out;
    for (unsigned char c : field) {
        if (c < 0x20 || c >= 0x7F || c == '\\') {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

std::uint16_t get_u16(std::string_view b, std::size_t ofs) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(b[ofs]) |
                                      (static_cast<unsigned char>(b[ofs + 1]) << 8));
}

// The block count field: digits after optional blanks, up to a blank. -1 when
// it holds anything else.
long block_count(std::string_view field) {
    std::size_t i = 0;
    while (i < field.size() && field[i] == ' ') ++i;
    long v = 0;
    std::size_t digits = 0;
    for (; i < field.size() && field[i] >= '0' && field[i] <= '9'; ++i, ++digits) v = v * 10 + (field[i] - '0');
    for (; i < field.size(); ++i)
        if (field[i] != ' ') return -1;
    return digits == 0 ? -1 : v;
}

void print_header(std::string_view h) {
    auto field = [&](std::size_t ofs, std::size_t len) { return shown(h.substr(ofs, len)); };
    std::printf("  Status:     '%c'\n", h[qwk::STATUS_OFS]);
    std::printf("  Number:     %s\n", field(qwk::MSGNUM_OFS, qwk::MSGNUM_LEN).c_str());
    std::printf("  Date:       %s\n", field(qwk::DATE_OFS, qwk::DATE_LEN).c_str());
    std::printf("  Time:       %s\n", field(qwk::TIME_OFS, qwk::TIME_LEN).c_str());
    std::printf("  To:         %s\n", field(qwk::TO_OFS, qwk::TO_LEN).c_str());
    std::printf("  From:       %s\n", field(qwk::FROM_OFS, qwk::FROM_LEN).c_str());
    std::printf("  Subject:    %s\n", field(qwk::SUBJ_OFS, qwk::SUBJ_LEN).c_str());
    std::printf("  Password:   %s\n", field(qwk::PASSWORD_OFS, qwk::PASSWORD_LEN).c_str());
    std::printf("  Reference:  %s\n", field(qwk::REFNUM_OFS, qwk::REFNUM_LEN).c_str());
    std::printf("  Blocks:     %s\n", field(qwk::BLOCKS_OFS, qwk::BLOCKS_LEN).c_str());
    std::printf("  Active:     0x%02X\n", static_cast<unsigned char>(h[qwk::ACTIVE_OFS]));
    std::printf("  Conference: %u\n", get_u16(h, qwk::CONF_OFS));
    std::printf("  Logical:    0x%02X 0x%02X\n", static_cast<unsigned char>(h[qwk::LOGICAL_OFS]),
                static_cast<unsigned char>(h[qwk::LOGICAL_OFS + 1]));
    std::printf("  Net tag:    '%c'\n", h[qwk::NETTAG_OFS]);
}

// The text with each 0xE3 shown as a line end; the blanks that pad the last
// block are not shown.
void print_text(std::string_view text) {
    std::printf("  Text:\n");
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find(static_cast<char>(qwk::LINE_END), start);
        const std::string_view line = text.substr(start, end == std::string_view::npos ? text.npos : end - start);
        if (end == std::string_view::npos) {
            if (line.find_first_not_of(' ') != std::string_view::npos)
                std::printf("    %s<no line end>\n", shown(line).c_str());
            break;
        }
        std::printf("    %s\n", shown(line).c_str());
        start = end + 1;
    }
}

// HEADERS.DAT by section: the hex offset in its name, then its lines (empty
// lines left out, line ends CR LF or LF). Lines before the first section,
// and sections whose name is no hex number, are not kept.
using header_sections = std::map<std::size_t, std::vector<std::string>>;

header_sections read_sections(std::string_view text) {
    header_sections out;
    std::vector<std::string>* current = nullptr;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty()) continue;
        if (line.front() == '[' && line.back() == ']') {
            const std::string hex(line.substr(1, line.size() - 2));
            char* stop = nullptr;
            const unsigned long long at = std::strtoull(hex.c_str(), &stop, 16);
            const bool ok = !hex.empty() && hex.size() <= 16 && *stop == '\0' && std::isxdigit(hex[0]);
            current = ok ? &out[static_cast<std::size_t>(at)] : nullptr;
            continue;
        }
        if (current != nullptr) current->push_back(shown(line));
    }
    return out;
}

void print_section(std::size_t offset, const std::vector<std::string>& lines) {
    std::printf("  HEADERS.DAT [%zx]:\n", offset);
    for (const auto& l : lines) std::printf("    %s\n", l.c_str());
}

// Lists one reply message file, with its HEADERS.DAT sections when headers
// is given; 0, or 1 when it is malformed.
int list_reply_file(const std::string& name, std::string_view data, const header_sections* headers = nullptr) {
    if (data.size() < BLOCK) {
        std::printf("%s: malformed: %zu bytes, too short for the BBS ID block\n", name.c_str(), data.size());
        return 1;
    }
    std::printf("BBS ID: %s\n", shown(data.substr(0, BLOCK)).c_str());
    const std::size_t whole = data.size() / BLOCK;
    std::size_t block = 1;
    int messages = 0;
    std::vector<std::size_t> starts;  // offsets of the header blocks listed
    while (block < whole) {
        const std::string_view header = data.substr(block * BLOCK, BLOCK);
        const long count = block_count(header.substr(qwk::BLOCKS_OFS, qwk::BLOCKS_LEN));
        std::printf("\nMessage %d (block %zu)\n", messages + 1, block);
        if (count < 1) {
            std::printf("%s: malformed: message %d at offset %zu: block count \"%s\" is not a count of blocks\n",
                        name.c_str(), messages + 1, block * BLOCK,
                        shown(header.substr(qwk::BLOCKS_OFS, qwk::BLOCKS_LEN)).c_str());
            return 1;
        }
        if (static_cast<std::size_t>(count) > whole - block) {
            std::printf("%s: malformed: message %d at offset %zu claims %ld blocks, the file holds %zu more\n",
                        name.c_str(), messages + 1, block * BLOCK, count, whole - block);
            return 1;
        }
        print_header(header);
        starts.push_back(block * BLOCK);
        if (headers != nullptr) {
            const auto it = headers->find(block * BLOCK);
            if (it == headers->end()) std::printf("  HEADERS.DAT: no section [%zx]\n", block * BLOCK);
            else print_section(it->first, it->second);
        }
        print_text(data.substr((block + 1) * BLOCK, (static_cast<std::size_t>(count) - 1) * BLOCK));
        block += static_cast<std::size_t>(count);
        ++messages;
    }
    std::printf("\n%d message%s\n", messages, messages == 1 ? "" : "s");
    if (headers != nullptr)
        for (const auto& [offset, lines] : *headers)
            if (std::find(starts.begin(), starts.end(), offset) == starts.end()) {
                std::printf("HEADERS.DAT: section [%zx] names no message\n", offset);
                print_section(offset, lines);
            }
    if (data.size() % BLOCK != 0) {
        std::printf("%s: malformed: %zu bytes after the last whole block\n", name.c_str(), data.size() % BLOCK);
        return 1;
    }
    return 0;
}

// Runs unzip on the packet into dir; its exit code, or -1.
int unzip_into(const std::string& packet, const std::string& dir) {
    std::vector<std::string> args = {"unzip", "-qq", "-o", "-j", packet, "-d", dir};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid;
    const int rc = posix_spawnp(&pid, "unzip", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return -1;
    int st = 0;
    if (waitpid(pid, &st, 0) < 0) return -1;
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

int list_packet(const std::string& packet) {
    std::string tmpl = (fs::temp_directory_path() / "veskutil-rep-XXXXXX").string();
    if (mkdtemp(tmpl.data()) == nullptr) {
        std::fprintf(stderr, "veskutil rep: cannot make a temporary directory\n");
        return 1;
    }
    const fs::path dir = tmpl;
    int result = 0;
    const int rc = unzip_into(fs::absolute(packet).string(), dir.string());
    std::vector<fs::path> members;
    std::optional<header_sections> headers;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir, ec)) {
        if (!e.is_regular_file()) continue;
        if (ascii_upper(e.path().filename().string()) == "HEADERS.DAT") {
            bool ok = false;
            headers = read_sections(read_file(e.path().string(), ok));
        } else {
            members.push_back(e.path());
        }
    }
    std::sort(members.begin(), members.end());
    if (rc != 0 || members.empty()) {
        std::printf("%s: malformed: not a readable ZIP archive (unzip exit code %d)\n", packet.c_str(), rc);
        result = 1;
    }
    for (const auto& m : members) {
        if (members.size() > 1 || rc != 0) std::printf("== %s\n", m.filename().c_str());
        bool ok = false;
        const std::string data = read_file(m.string(), ok);
        if (list_reply_file(m.filename().string(), data, headers ? &*headers : nullptr) != 0) result = 1;
    }
    fs::remove_all(dir, ec);
    return result;
}

int run_rep(const std::vector<std::string>& args) {
    if (args.size() != 1) return usage_error("rep", "expects one file");
    if (args[0].size() > 1 && args[0][0] == '-') return usage_error("rep", "unknown option " + args[0]);
    bool ok = false;
    const std::string data = read_file(args[0], ok);
    if (!ok) {
        std::fprintf(stderr, "veskutil rep: cannot read %s\n", args[0].c_str());
        return 1;
    }
    if (data.size() >= 2 && data[0] == 'P' && data[1] == 'K') return list_packet(args[0]);
    return list_reply_file(args[0], data);
}

const veskutil_command rep_command("rep", "rep FILE",
                                   "Lists the messages of a reply packet (FILE.REP, a ZIP archive, unpacked with\n"
                                   "unzip into a temporary directory) or of a reply message file (FILE.MSG):\n"
                                   "the BBS ID, then each message's header fields and its text, each QWK line\n"
                                   "end (0xE3) shown as a line end. A malformed file is reported after what\n"
                                   "could be listed.\n"
                                   "\n"
                                   "A packet that also holds HEADERS.DAT (QWKE=Y) has each message's section\n"
                                   "listed beside it (\"HEADERS.DAT [80]:\" and its lines, or \"no section\"),\n"
                                   "and sections that name no message after the last message.\n"
                                   "\n"
                                   "Exit code 0 when the whole file was listed, 1 when it is malformed or\n"
                                   "cannot be read, 2 for bad use.\n",
                                   run_rep);

}  // namespace

// Test support for the reliability tests: what a sysop would check after a
// run that was killed, ran out of disk, met a broken file or ran beside
// another: every base reads through the library from end to end, which
// messages it holds, and whole directory trees saved and put back so that one
// prepared BBS can be reused for many runs.
//
// Header-only, so that only the tests that include it depend on it.
#pragma once

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include "harness.h"
#include "import/crc_file.h"
#include "msgapi/msgapi.h"
#include "msgapi/squish_check.h"

// One message by what a reader sees of it.
struct msg_key {
    std::string from, to, subj, text;
    bool operator==(const msg_key&) const = default;
};

inline std::string msg_field(const byte* f, std::size_t size) {
    std::size_t n = 0;
    while (n < size && f[n] != 0) ++n;
    return std::string(reinterpret_cast<const char*>(f), n);
}

inline std::string read_file_bytes(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

inline void write_file_bytes(const std::string& path, const std::string& bytes) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Reads every message of the area through the library, strictly: every
// number of a Squish base must open and read; in a *.MSG directory every
// *.msg file must be a message that opens and reads (numbers without a file
// are gaps). An area that does not exist at all holds nothing. Returns ""
// and fills out, or says what is wrong. Squish bases also pass the full
// consistency check (chains, index, header).
inline std::string read_base(const std::string& path, bool squish, std::vector<msg_key>& out) {
    namespace fs = std::filesystem;
    out.clear();
    std::error_code ec;
    if (squish) {
        bool sqd = fs::exists(path + ".sqd", ec), sqi = fs::exists(path + ".sqi", ec);
        // An index without its data file describes nothing (a base being
        // made: the index comes first); the library makes the base over it.
        if (!sqd) return "";
        if (!sqi) return "a data file without its index";
        // Bytes past end_frame are room that the next append takes (a frame
        // written by a run stopped before its header write), and a link from
        // the last frame to end_frame is the one the next append overwrites:
        // the library reads past both. The check sees the base as the
        // library does, on a copy cut at end_frame with that link cleared.
        // (The copy goes to a directory of its own: the base's may be full
        // or read-only.)
        char dir[] = "/tmp/vesk-check-XXXXXX";
        if (::mkdtemp(dir) == nullptr) return "cannot make a directory for the check";
        const std::string copy = std::string(dir) + "/base";
        std::string data = read_file_bytes(path + ".sqd");
        auto u32 = [&](std::size_t at) {
            return at + 4 > data.size() ? std::size_t{0}
                                        : static_cast<std::size_t>(static_cast<unsigned char>(data[at])) |
                                              static_cast<std::size_t>(static_cast<unsigned char>(data[at + 1])) << 8 |
                                              static_cast<std::size_t>(static_cast<unsigned char>(data[at + 2])) << 16 |
                                              static_cast<std::size_t>(static_cast<unsigned char>(data[at + 3])) << 24;
        };
        const std::size_t end = u32(120), last = u32(108);
        if (last >= 256 && u32(last + 4) == end) data.replace(last + 4, 4, std::string(4, '\0'));
        if (end >= 256 && end < data.size()) data.resize(end);
        write_file_bytes(copy + ".sqd", data);
        write_file_bytes(copy + ".sqi", read_file_bytes(path + ".sqi"));
        std::string problem;
        bool good = squish_check_base(copy, problem);
        fs::remove_all(dir, ec);
        if (!good) return "check: " + problem;
    } else if (!fs::exists(path, ec)) {
        return "";
    }
    _minf minf;
    minf.def_zone = 1;
    MsgOpenApi(&minf);
    HAREA a = MsgOpenArea(path.c_str(), MSGAREA_NORMAL, squish ? MSGTYPE_SQUISH : MSGTYPE_SDM);
    if (!a) {
        MsgCloseApi();
        return "does not open (error " + std::to_string(msgapierr) + ")";
    }
    std::string problem;
    std::vector<dword> numbers;
    dword high = MsgGetHighMsg(a);
    if (squish) {
        for (dword n = 1; n <= high; ++n) numbers.push_back(n);
    } else {
        for (const auto& e : fs::directory_iterator(path, ec)) {
            std::string name = e.path().filename().string();
            std::string lower = name;
            for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            if (lower.size() < 5 || lower.substr(lower.size() - 4) != ".msg") continue;
            numbers.push_back(static_cast<dword>(std::stoul(lower)));
        }
        std::sort(numbers.begin(), numbers.end());
    }
    for (dword n : numbers) {
        HMSG h = MsgOpenMsg(a, MOPEN_READ, n);
        if (!h) {
            problem = "message " + std::to_string(n) + " does not open (error " + std::to_string(msgapierr) + ")";
            break;
        }
        XMSG x;
        dword len = MsgGetTextLen(h);
        std::vector<byte> text(len == 0xFFFFFFFFu ? 1 : len + 1);
        dword got = len == 0xFFFFFFFFu ? len : MsgReadMsg(h, &x, 0, len, text.data(), 0, nullptr);
        MsgCloseMsg(h);
        if (got == 0xFFFFFFFFu || got != len) {
            problem = "message " + std::to_string(n) + " does not read";
            break;
        }
        out.push_back(msg_key{msg_field(x.from, sizeof x.from), msg_field(x.to, sizeof x.to),
                              msg_field(x.subj, sizeof x.subj), std::string(text.begin(), text.begin() + got)});
    }
    MsgCloseArea(a);
    MsgCloseApi();
    return problem;
}

inline std::vector<std::string> subjects_of(const std::vector<msg_key>& v) {
    std::vector<std::string> s;
    for (const auto& m : v) s.push_back(m.subj);
    return s;
}

inline int count_of(const std::vector<msg_key>& v, const msg_key& m) {
    return static_cast<int>(std::count(v.begin(), v.end(), m));
}

// The entries of a CRC file's bytes; none when it is not a valid file.
inline crc_entries crc_entries_of(const std::string& bytes) {
    crc_entries e;
    const std::vector<std::uint8_t> b(bytes.begin(), bytes.end());
    if (decode_crc_file(b, static_cast<long>(b.size()), e) != crc_file_status::ok) e.clear();
    return e;
}

// Whether the CRC file got holds the entries (text and To CRCs) of every
// message that the file want holds, in the same order. A file rebuilt from
// the area also holds the messages written on the BBS, which an import
// never enters, and records each message's number where the import writes 0.
inline ::testing::AssertionResult holds_crc_messages_of(const std::string& want, const std::string& got) {
    const crc_entries a = crc_entries_of(want), b = crc_entries_of(got);
    std::size_t j = 0;
    for (std::size_t i = 0; i < a.size(); ++i, ++j) {
        while (j < b.size() && (b.text_crc[j] != a.text_crc[i] || b.to_crc[j] != a.to_crc[i])) ++j;
        if (j == b.size())
            return ::testing::AssertionFailure() << "entry " << i << " of " << a.size() << " is missing from a CRC file of "
                                                 << got.size() << " bytes (" << b.size() << " entries)";
    }
    return ::testing::AssertionSuccess();
}

// Every regular file under ROOT/rel, by its name relative to rel, with its
// bytes (a missing directory gives none).
inline std::map<std::string, std::string> files_under(const temp_tree& t, const std::string& rel) {
    namespace fs = std::filesystem;
    std::map<std::string, std::string> out;
    std::error_code ec;
    const fs::path top = t.path(rel);
    for (fs::recursive_directory_iterator it(top, ec), end; !ec && it != end; it.increment(ec))
        if (it->is_regular_file()) out[fs::relative(it->path(), top).string()] = t.read(it->path().string());
    return out;
}

// Makes ROOT/rel hold exactly the files (as files_under gave them).
inline void put_back(const temp_tree& t, const std::string& rel, const std::map<std::string, std::string>& files) {
    std::error_code ec;
    std::filesystem::remove_all(t.path(rel), ec);
    t.make_dir(rel);
    for (const auto& [name, bytes] : files) t.write(rel + "/" + name, bytes);
}

// A prepared BBS tree's changing parts (bases, pointer files, reply
// packets), saved once and put back before each run, with the work
// directory and the log of the previous run gone.
struct bbs_snapshot {
    std::map<std::string, std::string> areas, pnt, rep;

    void save(const temp_tree& t) {
        areas = files_under(t, "areas");
        pnt = files_under(t, "pnt");
        rep = files_under(t, "rep");
    }
    void restore(const temp_tree& t) const {
        put_back(t, "areas", areas);
        put_back(t, "pnt", pnt);
        put_back(t, "rep", rep);
        std::error_code ec;
        std::filesystem::remove_all(t.path("$temp$"), ec);
        std::filesystem::remove(t.path("vesk.log"), ec);
    }
};

// Runs vesk in the tree with VESK_FAULT set for this run only.
inline run_result run_with_fault(const bbs_tree& bbs, const std::vector<std::string>& args, const std::string& fault) {
    auto env = bbs.env;
    env["VESK_FAULT"] = fault;
    return run_program(VESK_BIN, args, bbs.root(), env);
}

// The run ended as every run should: the exit code expected (0 unless a
// damaged packet or the like says otherwise) and the closing log line
// last.
inline ::testing::AssertionResult ended_cleanly(const bbs_tree& bbs, const run_result& r, int exit_code = 0) {
    if (r.exit_code != exit_code) return ::testing::AssertionFailure() << "exit code " << r.exit_code;
    auto log = bbs.log_lines();
    if (log.empty() || log.back().rfind("Log closed on ", 0) != 0)
        return ::testing::AssertionFailure() << "the log does not end with its closing line";
    return ::testing::AssertionSuccess();
}

// A run that met a failure ended as it should: exit code 0 (its log may lack
// lines, the log itself may be what failed), or one of the codes that tell a script the run did not do
// its work, each with the log line that says why: 3 when the pointer file,
// the pending pointers or the import record could not be written (or the
// pending pointers removed), 4 when the hub's lock could not be taken, 6
// when messages of the packet could not be stored.
inline ::testing::AssertionResult ended_after_failure(const bbs_tree& bbs, const run_result& r) {
    auto log = bbs.log_lines();
    auto logged = [&](std::initializer_list<const char*> starts) {
        for (const auto& l : log)
            for (const char* s : starts)
                if (l.rfind(s, 0) == 0) return true;
        return false;
    };
    if (r.exit_code == 3 &&
        !logged({"Error opening/creating pointer file", "Error writing import record", "Error removing pending pointers"}))
        return ::testing::AssertionFailure() << "exit code 3 without its report";
    if (r.exit_code == 4 && !logged({"Error opening lock file"}))
        return ::testing::AssertionFailure() << "exit code 4 without its report";
    if (r.exit_code == 6 && !logged({"Error writing message", "Could not open area"}))
        return ::testing::AssertionFailure() << "exit code 6 without its report";
    if (r.exit_code != 0 && r.exit_code != 3 && r.exit_code != 4 && r.exit_code != 6)
        return ::testing::AssertionFailure() << "exit code " << r.exit_code;
    return ::testing::AssertionSuccess();
}

// File systems mounted for one test and unmounted again in every case (the
// destructor; declare it after the tree so that it goes first). Mounting
// needs root: tests check can_mount() and skip with the reason otherwise.
class scoped_mounts {
public:
    scoped_mounts() = default;
    scoped_mounts(const scoped_mounts&) = delete;
    scoped_mounts& operator=(const scoped_mounts&) = delete;
    ~scoped_mounts() {
        for (auto it = mounts_.rbegin(); it != mounts_.rend(); ++it)
            if (::umount2(it->c_str(), 0) != 0) ::umount2(it->c_str(), MNT_DETACH);
    }

    // Root, and allowed to mount here (a container may forbid it): tried
    // once on a scratch directory.
    static bool can_mount() {
        static const bool allowed = [] {
            if (::geteuid() != 0) return false;
            char dir[] = "/tmp/vesk-mount-XXXXXX";
            if (::mkdtemp(dir) == nullptr) return false;
            bool ok = ::mount("tmpfs", dir, "tmpfs", 0, "size=4096") == 0;
            if (ok) ::umount2(dir, 0);
            ::rmdir(dir);
            return ok;
        }();
        return allowed;
    }

    // A small tmpfs of the given size at dir (created when missing).
    bool tmpfs(const std::string& dir, std::size_t bytes) {
        std::error_code ec;
        std::filesystem::create_directories(dir, ec);
        std::string opts = "size=" + std::to_string(bytes);
        if (::mount("tmpfs", dir.c_str(), "tmpfs", 0, opts.c_str()) != 0) return false;
        mounts_.push_back(dir);
        return true;
    }
    // The directory made read-only where it is (a read-only bind mount of
    // itself): even root cannot write there.
    bool read_only(const std::string& dir) {
        if (::mount(dir.c_str(), dir.c_str(), nullptr, MS_BIND, nullptr) != 0) return false;
        mounts_.push_back(dir);
        return ::mount(nullptr, dir.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) == 0;
    }

private:
    std::vector<std::string> mounts_;
};

// A folder the run cannot write to, with all it holds: root ignores the
// permission bits, so it gets a read-only mount; anyone else loses the write
// permission on the folder and everything below it. Undone when the object
// goes. ok() is false when neither can be had.
class unwritable_dir {
public:
    explicit unwritable_dir(std::string dir) : dir_(std::move(dir)) {
        if (::geteuid() == 0) {
            ok_ = scoped_mounts::can_mount() && mounts_.read_only(dir_);
        } else {
            chmodded_ = true;
            ok_ = set_modes(false);
        }
    }
    ~unwritable_dir() {
        if (chmodded_) (void)set_modes(true);
    }
    unwritable_dir(const unwritable_dir&) = delete;
    unwritable_dir& operator=(const unwritable_dir&) = delete;
    bool ok() const { return ok_; }

private:
    bool set_modes(bool writable) {
        namespace fs = std::filesystem;
        std::vector<fs::path> all = {dir_};
        std::error_code ec;
        for (fs::recursive_directory_iterator it(dir_, ec), end; !ec && it != end; it.increment(ec))
            all.push_back(it->path());
        bool ok = true;
        // Below first when taking the permission away, the folder first when
        // giving it back, so that each folder can still be entered.
        if (!writable) std::reverse(all.begin(), all.end());
        for (const auto& p : all) {
            const bool dir = fs::is_directory(p, ec);
            const mode_t mode = dir ? (writable ? 0755 : 0555) : (writable ? 0644 : 0444);
            ok = ::chmod(p.c_str(), mode) == 0 && ok;
        }
        return ok;
    }

    std::string dir_;
    scoped_mounts mounts_;
    bool ok_ = false, chmodded_ = false;
};

// Fills the file system holding dir with one file, name, until not a byte
// more fits.
inline void fill_up(const std::string& dir, const std::string& name = "filler") {
    std::ofstream f(dir + "/" + name, std::ios::binary);
    const std::string chunk(4096, 'f');
    while (f.write(chunk.data(), static_cast<std::streamsize>(chunk.size()))) f.flush();
    // The last partial page too.
    f.clear();
    while (f.put('f') && f.flush()) {
    }
}

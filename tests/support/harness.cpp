// Test support: temporary trees, child processes, comparisons, screen dumps.
#include "support/harness.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

// ---------------------------------------------------------------- files

temp_tree::temp_tree() {
    // mkdtemp replaces the six X's in place, so the name has to sit in a writable array and not
    // behind a pointer to a literal.
    char name[] = "/tmp/vesk-XXXXXX";
    if (mkdtemp(name) == nullptr) {
        ADD_FAILURE() << "cannot make a temporary directory: " << std::strerror(errno);
        // root_ stays empty here, and the destructor reads that as "no directory was made".
        return;
    }
    root_ = name;
}

temp_tree::~temp_tree() {
    // Without this check a failed constructor would lead to remove_all on an empty path.
    if (root_.empty()) return;
    std::error_code ec;
    // The error_code overload reports trouble through ec instead of throwing, which matters in a
    // destructor. ec is not looked at, so leftovers do not fail a test.
    fs::remove_all(root_, ec);
}

std::string temp_tree::path(std::string_view rel) const {
    // The empty test comes first because front() on an empty view is undefined. An empty rel gives
    // the root with a slash after it.
    if (!rel.empty() && rel.front() == '/') return std::string(rel);
    return root_ + "/" + std::string(rel);
}

void temp_tree::write(std::string_view rel, std::string_view bytes) const {
    fs::path p = path(rel);
    std::error_code ec;
    // ec is ignored on purpose: if the parent is missing, the open below fails and the stream
    // check reports it.
    if (p.has_parent_path()) fs::create_directories(p.parent_path(), ec);
    std::ofstream f(p, std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!f) ADD_FAILURE() << "cannot write " << p;
}

std::string temp_tree::read(std::string_view rel) const {
    std::ifstream f(path(rel), std::ios::binary);
    if (!f) return {};
    std::ostringstream s;
    // An empty file puts nothing into s, so the result is "" just as for a file that cannot be
    // opened. Use exists() to tell the two apart.
    s << f.rdbuf();
    return s.str();
}

bool temp_tree::exists(std::string_view rel) const {
    std::error_code ec;
    // symlink_status does not follow links, so a symbolic link counts as existing even when its
    // target is gone.
    return fs::exists(fs::symlink_status(path(rel), ec));
}

void temp_tree::make_dir(std::string_view rel) const {
    std::error_code ec;
    fs::create_directories(path(rel), ec);
    if (ec) ADD_FAILURE() << "cannot make directory " << path(rel) << ": " << ec.message();
}

std::vector<std::string> temp_tree::list(std::string_view rel) const {
    std::vector<std::string> names;
    std::error_code ec;
    // Both the constructor and increment take ec, so a missing or unreadable directory ends the
    // loop instead of throwing. Names gathered before an error are kept.
    for (fs::directory_iterator it(path(rel), ec), end; !ec && it != end; it.increment(ec))
        names.push_back(it->path().filename().string());
    // Directory iteration has no defined order; sorting lets tests compare against a fixed list.
    std::sort(names.begin(), names.end());
    return names;
}

// --------------------------------------------------------------- running

namespace {

// Does a single read, so it should be called only after poll has reported fd ready; otherwise it
// could block while the other pipe fills up. open turns false at end of file or on a real error.
void drain(int fd, std::string& into, bool& open) {
    char buf[4096];
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n > 0) {
        // Appending by count keeps NUL bytes in the output. EINTR and EAGAIN fall through both
        // branches and leave open true, so the caller simply polls again.
        into.append(buf, static_cast<std::size_t>(n));
    } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
        open = false;
    }
}

#ifdef VESK_SANITIZE
// In the sanitizer build the programs a test runs are sanitized too. Their
// reports go to files of their own (vesk sends its standard error to the
// null device early, and an expected non-zero exit code would hide the
// sanitizer's), and any report fails the test that ran the program, with
// the report as the message.
struct sanitizer_logs {
    std::string dir;

    sanitizer_logs() {
        char name[] = "/tmp/vesk-san-XXXXXX";
        if (mkdtemp(name) != nullptr) dir = name;
    }
    // Runs when the owning child_command goes out of scope. In both run functions that is after
    // the child has been waited for, so its reports are already written.
    ~sanitizer_logs() {
        if (dir.empty()) return;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(dir, ec)) {
            std::ifstream in(e.path(), std::ios::binary);
            std::stringstream text;
            text << in.rdbuf();
            ADD_FAILURE() << "sanitizer report from a program the test ran:\n" << text.str();
        }
        fs::remove_all(dir, ec);
    }
    void add_to(std::vector<std::string>& env_text) const {
        if (dir.empty()) return;
        // The sanitizer runtimes add the process id to log_path, so several processes can report
        // without overwriting each other. That is why the destructor walks the whole directory.
        env_text.push_back("ASAN_OPTIONS=log_path=" + dir + "/asan:detect_leaks=1");
        env_text.push_back("UBSAN_OPTIONS=log_path=" + dir + "/ubsan:print_stacktrace=1");
    }
};
#endif

// The argument and environment vectors of a child, built before the fork
// (only async-signal-safe calls may follow it). In the sanitizer build the
// child's reports are collected for as long as this lives.
struct child_command {
    std::vector<std::string> env_text;
    std::vector<char*> argv, envp;
#ifdef VESK_SANITIZE
    sanitizer_logs logs;
#endif

    // argv points into the caller's program and args, and envp into env_text, so those strings
    // must outlive this object and stay unchanged until execve.
    child_command(const std::string& program, const std::vector<std::string>& args,
                  const std::map<std::string, std::string>& env) {
        for (const auto& [k, v] : env) env_text.push_back(k + "=" + v);
#ifdef VESK_SANITIZE
        // This has to come before envp is filled: adding to env_text may reallocate it and leave
        // earlier pointers dangling.
        logs.add_to(env_text);
#endif
        argv.push_back(const_cast<char*>(program.c_str()));
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        // execve finds the end of each vector by its null pointer.
        argv.push_back(nullptr);
        for (auto& e : env_text) envp.push_back(e.data());
        envp.push_back(nullptr);
    }
};

// The exit code of a child that ended, as run_result holds it.
int exit_code_of(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    // A child killed by signal 11 gives 128 + 11 = 139, the number a shell would show. A program
    // that itself exits with 139 looks the same.
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

}  // namespace

// The child gets the write ends of two pipes, the parent reads both until they close, and only
// then collects the exit code. Early returns leave exit_code at -1.
run_result run_program(const std::string& program, const std::vector<std::string>& args,
                       const std::string& cwd, const std::map<std::string, std::string>& env) {
    run_result result;
    int out_pipe[2], err_pipe[2];
    if (pipe(out_pipe) != 0 || pipe(err_pipe) != 0) {
        ADD_FAILURE() << "pipe: " << std::strerror(errno);
        return result;
    }
    child_command command(program, args, env);

    pid_t pid = fork();
    if (pid < 0) {
        ADD_FAILURE() << "fork: " << std::strerror(errno);
        return result;
    }
    if (pid == 0) {
        int null_in = open("/dev/null", O_RDONLY);
        dup2(null_in, 0);
        dup2(out_pipe[1], 1);
        dup2(err_pipe[1], 2);
        close(out_pipe[0]);
        close(err_pipe[0]);
        // 126 marks a working directory that could not be entered and 127 a program that could not
        // be started. _exit skips the exit handlers and stdio buffers copied from the test runner.
        if (chdir(cwd.c_str()) != 0) _exit(126);
        // execve does no PATH search, and a relative program name is resolved from cwd, since
        // chdir has already happened.
        execve(program.c_str(), command.argv.data(), command.envp.data());
        _exit(127);
    }
    // The parent must give up its copies of the write ends, or read would never report end of file
    // and the loop below would not finish.
    close(out_pipe[1]);
    close(err_pipe[1]);
    bool out_open = true, err_open = true;
    // Both pipes are served in one loop. Reading one to its end first could deadlock, with the
    // child blocked on the other pipe once its buffer is full.
    while (out_open || err_open) {
        pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        // POLLHUP can arrive without POLLIN once the writers are gone and nothing is buffered. The
        // read it triggers returns 0 and clears the open flag.
        if (out_open && (fds[0].revents & (POLLIN | POLLHUP | POLLERR))) drain(out_pipe[0], result.out, out_open);
        if (err_open && (fds[1].revents & (POLLIN | POLLHUP | POLLERR))) drain(err_pipe[0], result.err, err_open);
    }
    close(out_pipe[0]);
    close(err_pipe[0]);
    // Waiting comes after the reading: a child blocked on a full pipe would never exit if it were
    // waited for first.
    result.exit_code = exit_code_of(pid);
    return result;
}

run_result run_on_terminal(const std::string& program, const std::vector<std::string>& args,
                           const std::string& cwd, const std::map<std::string, std::string>& env,
                           int rows, int cols) {
    run_result result;
    child_command command(program, args, env);
    struct winsize ws {};
    ws.ws_row = static_cast<unsigned short>(rows);
    ws.ws_col = static_cast<unsigned short>(cols);
    int master = -1;
    std::fflush(nullptr);
    pid_t pid = forkpty(&master, nullptr, nullptr, &ws);
    if (pid < 0) {
        // Unlike run_program, this adds no test failure, so the caller has to look for -2 itself.
        result.exit_code = -2;
        return result;
    }
    // forkpty has already made the terminal the child's descriptors 0, 1 and 2, so no dup2 is
    // needed here.
    if (pid == 0) {
        if (chdir(cwd.c_str()) != 0) _exit(126);
        execve(program.c_str(), command.argv.data(), command.envp.data());
        _exit(127);
    }
    char buf[4096];
    for (;;) {
        ssize_t got = ::read(master, buf, sizeof buf);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;  // EIO once the child and its children are gone
        result.out.append(buf, static_cast<std::size_t>(got));
    }
    // The master stays open until reading is over; closing it sooner would hang up the terminal
    // under a running child.
    close(master);
    result.exit_code = exit_code_of(pid);
    return result;
}

std::map<std::string, std::string> clean_env(const std::string& home) {
    std::map<std::string, std::string> env;
    const char* path = std::getenv("PATH");
    // getenv returns null for an unset variable, and a std::string must not be assigned from null.
    env["PATH"] = path != nullptr ? path : "/usr/bin:/bin";
    env["HOME"] = home;
    // What the programs make in a temporary folder of their own (veskutil
    // check's trial of the archivers) stays inside the test's folder too.
    env["TMPDIR"] = home;
    return env;
}

// ----------------------------------------------------------- comparison

::testing::AssertionResult same_lines(const std::vector<std::string>& expected,
                                      const std::vector<std::string>& actual) {
    if (expected == actual) return ::testing::AssertionSuccess();
    // 8 is the length of the heading "expected". Starting there keeps width - 8 from wrapping
    // below zero when the heading is padded.
    std::size_t width = 8;
    for (const auto& e : expected) width = std::max(width, e.size());
    // Expected lines longer than 70 bytes are still printed whole; they only push their own bar to
    // the right. Widths count bytes, so non-ASCII lines may look out of line.
    width = std::min<std::size_t>(width, 70);
    std::ostringstream s;
    s << "lines differ (" << expected.size() << " expected, " << actual.size() << " actual)\n";
    s << "    " << std::string("expected").append(width - 8, ' ') << " | actual\n";
    std::size_t n = std::max(expected.size(), actual.size());
    for (std::size_t i = 0; i < n; ++i) {
        std::string e = i < expected.size() ? expected[i] : "(none)";
        std::string a = i < actual.size() ? actual[i] : "(none)";
        // Compares the list entries and not e and a, so a real line reading "(none)" opposite a
        // missing one is still marked as different.
        bool same = i < expected.size() && i < actual.size() && expected[i] == actual[i];
        std::string shown = e.size() < width ? e + std::string(width - e.size(), ' ') : e;
        s << (same ? "    " : " >> ") << shown << " | " << a << "\n";
    }
    return ::testing::AssertionFailure() << s.str();
}

std::vector<std::string> crlf_lines(const std::string& bytes) {
    std::vector<std::string> lines;
    std::string line;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        char c = bytes[i];
        // "a\r\nb\nc" gives "a", "b<LF>" and "c<no line end>". A CR without an LF after it is kept
        // as an ordinary character of the line.
        if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') {
            lines.push_back(line);
            line.clear();
            ++i;
        } else if (c == '\n') {
            lines.push_back(line + "<LF>");
            line.clear();
        } else {
            line += c;
        }
    }
    if (!line.empty()) lines.push_back(line + "<no line end>");
    return lines;
}

// ------------------------------------------------------------ screen dump

namespace {

// Splits one UTF-8 line into its characters.
std::vector<std::string> utf8_chars(const std::string& line) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < line.size();) {
        unsigned char c = static_cast<unsigned char>(line[i]);
        // The lead byte gives the length: 0xC3 >> 5 is 6, so 2 bytes; 0xE2 >> 4 is 14, so 3; 0xF0
        // >> 3 is 30, so 4. Any other byte from 0x80 up counts as one character, so the loop
        // always advances. Following bytes are not checked, and substr clips a sequence cut off by
        // the line's end.
        std::size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
        out.push_back(line.substr(i, n));
        i += n;
    }
    return out;
}

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

screen_dump screen_dump::parse(const std::string& bytes) {
    // ok stays false on each early return below, though cells and attrs may already hold some rows
    // by then. Empty input, as read() gives for a missing file, ends at the line count check.
    screen_dump d;
    std::vector<std::string> lines;
    std::string line;
    for (char c : bytes) {
        if (c == '\n') {
            lines.push_back(line);
            line.clear();
        } else {
            line += c;
        }
    }
    if (!line.empty()) lines.push_back(line);
    if (lines.size() < 50) return d;
    for (int r = 0; r < 25; ++r) {
        auto chars = utf8_chars(lines[r]);
        // Checked before the row is stored, because text_at indexes up to column 79 without
        // looking at the row's length.
        if (chars.size() != 80) return d;
        d.cells.push_back(chars);
        const std::string& hex = lines[25 + r];
        if (hex.size() != 160) return d;
        std::vector<std::uint8_t> row;
        for (int c = 0; c < 80; ++c) {
            // Two digits make one cell, so column 3 reads digits 6 and 7. "1F" becomes 1 * 16 + 15
            // = 31.
            int hi = hex_value(hex[2 * c]), lo = hex_value(hex[2 * c + 1]);
            if (hi < 0 || lo < 0) return d;
            row.push_back(static_cast<std::uint8_t>(hi * 16 + lo));
        }
        d.attrs.push_back(row);
    }
    d.ok = true;
    return d;
}

std::string screen_dump::text_at(int row, int column, int len) const {
    std::string s;
    if (row < 0 || row >= static_cast<int>(cells.size())) return s;
    // Clips at both edges without shifting: column -2 with len 5 yields columns 0, 1 and 2. The
    // result can therefore hold fewer than len cells.
    for (int c = column; c < column + len && c < 80; ++c)
        if (c >= 0) s += cells[row][c];
    return s;
}

std::uint8_t screen_dump::attr(int r, int column) const {
    // Out of range gives 0, which a stored attribute can also be, so check ok before relying on a
    // 0.
    if (r < 0 || r >= static_cast<int>(attrs.size()) || column < 0 || column >= 80) return 0;
    return attrs[r][column];
}

// ------------------------------------------------------------- BBS tree

void config_lines::set(const std::string& key, const std::string& value) {
    bool found = false;
    // The loop does not stop at the first match. For keys that repeat, such as CONFERENCE, use
    // add(): set() would give all of those lines the same value.
    for (auto& [k, v] : lines)
        if (k == key) {
            v = value;
            found = true;
        }
    if (!found) lines.emplace_back(key, value);
}

void config_lines::add(const std::string& key, const std::string& value) { lines.emplace_back(key, value); }

void config_lines::remove(const std::string& key) {
    std::erase_if(lines, [&](const auto& kv) { return kv.first == key; });
}

std::string config_lines::text() const {
    std::string t = "; Vesk-Max gateway settings for this SYSTEM\n";
    for (const auto& [k, v] : lines) t += k + "=" + v + "\n";
    return t;
}

bbs_tree::bbs_tree() {
    // The temp_tree base is constructed first, so path() and make_dir() already have a root to
    // work with.
    for (const char* d : {"max", "qwk", "rep", "pnt", "areas"}) make_dir(d);
    cfg.set("SYSOPNAME", "Sam Sysop");
    cfg.set("HOSTSYSOP", "Hal Hub");
    cfg.set("MAXDIR", path("max"));
    cfg.set("QWKDIR", path("qwk"));
    cfg.set("REPDIR", path("rep"));
    cfg.set("POINTERDIR", path("pnt"));
    // This names a file, not a directory. log() reads the same name, so change the two together.
    cfg.set("LOGDIR", path("vesk.log"));
    cfg.set("EXTRACT", std::string(VESK_TOOLS_DIR) + "/vesk-unzip");
    cfg.set("COMPRESS", "zip -j -q");
    cfg.set("MSG_ADDR", "1:234/56");
    env = clean_env(root());
    // screen() reads this file back by the same name.
    env["VESK_SCREEN_DUMP"] = path("screen.txt");
    env["VESK_NOW"] = "2000-01-01 09:05:00";
}

void bbs_tree::write_config(const std::string& name) const { write_config_text(cfg.text(), name); }

void bbs_tree::write_config_text(const std::string& text, const std::string& name) const {
    write(name + ".cfg", text);
}

// A parameter called path would hide the member function path() that the body calls.
void bbs_tree::add_area(const std::string& name, const std::string& type, const std::string& p) {
    // One line per area, such as "General,squish,ROOT/areas/general", with ROOT standing for the
    // tree's directory.
    area_description_ += name + "," + type + "," + path(p) + "\n";
}

int bbs_tree::make_areas(int record_length) {
    // The description is kept after the call, so a second make_areas passes the earlier areas
    // again along with any added since.
    write("areas.txt", area_description_);
    std::vector<std::string> args = {"mkarea"};
    // A negative length is treated like 0 and passes no option.
    if (record_length > 0) {
        args.push_back("--record-length");
        args.push_back(std::to_string(record_length));
    }
    args.push_back(path("areas.txt"));
    args.push_back(path("max"));
    run_result r = run_veskutil(args);
    // ADD_FAILURE does not end the test, so callers that need the areas should assert on the
    // returned code.
    if (r.exit_code != 0) ADD_FAILURE() << "veskutil mkarea failed (" << r.exit_code << "): " << r.err;
    return r.exit_code;
}

run_result bbs_tree::run_vesk(const std::vector<std::string>& args) const {
    // With the root as working directory, relative names in args and in the configuration resolve
    // inside the tree. env is read at the call, so changes made to it before a run take effect.
    return run_program(VESK_BIN, args, root(), env);
}

run_result bbs_tree::run_vesk_on_terminal(const std::vector<std::string>& args, int rows, int cols) const {
    return run_on_terminal(VESK_BIN, args, root(), env, rows, cols);
}

run_result bbs_tree::run_veskutil(const std::vector<std::string>& args) const {
    return run_program(VESKUTIL_BIN, args, root(), env);
}

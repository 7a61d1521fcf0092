// The command interpreter: INTERPRETER -c LINE with the standard handles on
// the null device, and the quoting of arguments for it.

#include "platform/dos_system.h"

#include "platform/dos_path.h"
#include "platform/video.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

bool executable_file(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

namespace {

// The child's side: into dir (when given), standard handles on /dev/null,
// then the interpreter. Only async-signal-safe calls here. A failure is sent
// back through report_fd.
[[noreturn]] void run_child(const std::string& interpreter, const std::string& line, const char* dir, int report_fd) {
    if (dir != nullptr && ::chdir(dir) != 0) {
        const int err = errno;
        ssize_t ignored = ::write(report_fd, &err, sizeof err);
        (void)ignored;
        ::_exit(127);
    }
    int nul = ::open("/dev/null", O_RDWR);
    int err = errno;
    if (nul >= 0 && ::dup2(nul, 0) >= 0 && ::dup2(nul, 1) >= 0 && ::dup2(nul, 2) >= 0) {
        if (nul > 2) ::close(nul);
        char* argv[] = {const_cast<char*>(interpreter.c_str()), const_cast<char*>("-c"),
                        const_cast<char*>(line.c_str()), nullptr};
        ::execv(interpreter.c_str(), argv);
        err = errno;
    } else if (nul >= 0) {
        err = errno;
    }
    ssize_t ignored = ::write(report_fd, &err, sizeof err);
    (void)ignored;
    ::_exit(127);
}

}  // namespace

bool find_on_path(const std::string& name, std::string& path) {
    const char* env = std::getenv("PATH");
    std::string_view search = env != nullptr ? env : "/bin:/usr/bin";
    while (true) {
        std::size_t colon = search.find(':');
        std::string dir(search.substr(0, colon));
        std::string candidate = (dir.empty() ? std::string(".") : dir) + "/" + name;
        if (executable_file(candidate)) {
            path = candidate;
            return true;
        }
        if (colon == std::string_view::npos) break;
        search.remove_prefix(colon + 1);
    }
    errno = ENOENT;
    return false;
}

bool find_interpreter(std::string& path) {
    const char* comspec = std::getenv("COMSPEC");
    std::string name = (comspec != nullptr && *comspec != '\0') ? comspec : "sh";
    if (name.find('/') != std::string::npos) {
        path = name;
        return true;  // exec reports what is wrong with it
    }
    return find_on_path(name, path);
}

namespace {

int run_interpreter(const std::string& line, const char* dir) {
    std::string interpreter;
    if (!find_interpreter(interpreter)) return -1;

    // What the program has shown and written so far must be out before the
    // child runs (it may take long; buffered text would be written twice).
    video_flush();
    std::fflush(nullptr);

    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) return -1;
    pid_t pid = ::fork();
    if (pid < 0) {
        int err = errno;
        ::close(report[0]);
        ::close(report[1]);
        errno = err;
        return -1;
    }
    if (pid == 0) run_child(interpreter, line, dir, report[1]);
    ::close(report[1]);

    int child_error = 0;
    ssize_t got;
    do {
        got = ::read(report[0], &child_error, sizeof child_error);
    } while (got < 0 && errno == EINTR);
    ::close(report[0]);

    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    if (got == static_cast<ssize_t>(sizeof child_error)) {
        errno = child_error;  // the interpreter did not start
        return -1;
    }
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

}  // namespace

int dos_system(const std::string& line) { return run_interpreter(line, nullptr); }

int dos_system_in(const std::string& line, const std::string& dir) { return run_interpreter(line, dir.c_str()); }

std::string shell_quote(std::string_view arg) {
    std::string out = "'";
    for (char c : arg) {
        if (c == '\'') out += "'\\''";
        else out += c;
    }
    out += '\'';
    return out;
}

std::string shell_path_arg(std::string_view dos_path) {
    std::string host;
    if (!resolve_path(dos_path, host)) {
        host.assign(dos_path);
        for (char& c : host)
            if (c == '\\') c = '/';
    }
    return shell_quote(host);
}

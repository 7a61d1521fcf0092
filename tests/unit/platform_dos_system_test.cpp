// The command interpreter: which program runs, exit codes, what the child
// sees, and quoting that brings any byte string through unchanged.

#include "platform/dos_file.h"
#include "platform/dos_system.h"
#include "support/harness.h"
#include "support/scoped_env.h"

#include <cerrno>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Runs real commands through dos_system and checks the exit code, the choice of interpreter, the
// failure result and the handles a child receives. Because a child's standard output goes to the
// null device, the commands write what they saw to files in a temporary tree, which the test then
// reads. The quoting tests build command lines with shell_quote and shell_path_arg and pass some
// through the shell to show that the text survives. COMSPEC is cleared wherever a test depends on
// the default sh.
TEST(DosSystem, ReturnsTheExitCode) {
    scoped_env comspec("COMSPEC", nullptr);
    struct {
        const char* line;
        int result;
    } cases[] = {
        {"exit 0", 0},
        {"true", 0},
        {"exit 1", 1},
        {"false", 1},
        {"exit 9", 9},
        {"exit 50", 50},
        {"exit 255", 255},
        {"kill -9 $$", 128 + 9},
        {"no-such-command-here", 127},  // the shell's own verdict
    };
    // The shell kills itself through $$, and death by a signal is reported as 128 plus its number,
    // here 137. An unknown command gives 127 and not -1, because the interpreter itself did start.
    for (const auto& c : cases) EXPECT_EQ(dos_system(c.line), c.result) << c.line;
}

TEST(DosSystem, PicksTheInterpreterFromComspecOrPath) {
    temp_tree dir;
    // An interpreter of our own that records how it was called.
    std::string record = dir.path("args");
    // Each argument is written in its own brackets, so a command line split into words would show
    // up as extra pairs. Exit code 7 proves that this script answered and not a real shell.
    dir.write("myshell", "#!/bin/sh\nfor a in \"$@\"; do printf '[%s]' \"$a\"; done > '" + record + "'\nexit 7\n");
    ::chmod(dir.path("myshell").c_str(), 0755);

    {
        scoped_env comspec("COMSPEC", dir.path("myshell").c_str());
        EXPECT_EQ(dos_system("unzip -o X.QWK"), 7);
        EXPECT_EQ(dir.read("args"), "[-c][unzip -o X.QWK]");
    }
    {
        // A bare name is looked up along PATH.
        std::string path = "/nonexistent:" + dir.root();
        // The first PATH entry does not exist, so the search must go on to the second. The script
        // can still start because its first line gives the full path of /bin/sh.
        scoped_env env_path("PATH", path.c_str());
        scoped_env comspec("COMSPEC", "myshell");
        EXPECT_EQ(dos_system("cls"), 7);
        EXPECT_EQ(dir.read("args"), "[-c][cls]");
    }
    {
        // Unset or empty COMSPEC: sh along PATH.
        std::string out = dir.path("sh-ran");
        // The cast gives the list a single element type; a bare nullptr next to a string literal
        // would not compile here.
        for (const char* value : {static_cast<const char*>(nullptr), ""}) {
            scoped_env comspec("COMSPEC", value);
            EXPECT_EQ(dos_system("echo yes > " + shell_quote(out)), 0);
            EXPECT_EQ(dir.read("sh-ran"), "yes\n");
        }
    }
}

TEST(DosSystem, AnInterpreterThatCannotStartGivesMinusOne) {
    temp_tree dir;
    dir.write("not-executable", "#!/bin/sh\nexit 0\n");
    ::chmod(dir.path("not-executable").c_str(), 0644);
    std::string nowhere = dir.path("nowhere");
    struct {
        const char* comspec;
        const char* path;
        int error;
    } cases[] = {
        {nullptr, nowhere.c_str(), ENOENT},          // no sh along PATH
        {"", nowhere.c_str(), ENOENT},
        {"/no/such/shell", nullptr, ENOENT},
        {"no-such-shell-name", nullptr, ENOENT},
    };
    for (const auto& c : cases) {
        scoped_env comspec("COMSPEC", c.comspec);
        // PATH changes only for the rows that give one, and is restored at the end of each pass.
        // The other rows keep the PATH of the test program.
        std::optional<scoped_env> path;
        if (c.path != nullptr) path.emplace("PATH", c.path);
        errno = 0;
        // -1 cannot be mistaken for a command's own result, since exit codes run from 0 to 255.
        EXPECT_EQ(dos_system("exit 0"), -1) << (c.comspec ? c.comspec : "(unset)");
        EXPECT_EQ(errno, c.error) << (c.comspec ? c.comspec : "(unset)");
    }
    // This file exists but has no execute permission, so the error is EACCES and not ENOENT.
    scoped_env comspec("COMSPEC", dir.path("not-executable").c_str());
    errno = 0;
    EXPECT_EQ(dos_system("exit 0"), -1);
    EXPECT_EQ(errno, EACCES);
}

TEST(DosSystem, TheChildSeesTheNullDeviceAndNoneOfOurHandles) {
    scoped_env comspec("COMSPEC", nullptr);
    temp_tree dir;
    // Our own standard output and error go to a file for the length of the run.
    int saved_out = ::dup(1), saved_err = ::dup(2);
    // If the child inherited handles 1 and 2, its echo output would land in this file.
    int capture = ::open(dir.path("captured").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(capture, 0);
    ::dup2(capture, 1);
    ::dup2(capture, 2);
    int h = dos_open(dir.path("held.dat"), DOS_RDWR | DOS_CREAT);

    std::string fds = dir.path("fds");
    // cat returns at once only if standard input is at its end, as the null device is. The links
    // are read through $$, the shell's own process, because readlink itself writes into the pipe
    // of the substitution.
    int r1 = dos_system("echo to-stdout; echo to-stderr >&2; cat; "
                        "x=$(readlink /proc/$$/fd/0 /proc/$$/fd/1 /proc/$$/fd/2); "
                        "printf '%s\\n' \"$x\" > " + shell_quote(fds));
    // The shell exits with 3 if it has a descriptor with the number of the file still held open
    // here.
    int r2 = dos_system("test -e /proc/$$/fd/" + std::to_string(h) + " && exit 3; exit 0");

    ::dup2(saved_out, 1);
    ::dup2(saved_err, 2);
    ::close(saved_out);
    ::close(saved_err);
    ::close(capture);
    dos_close(h);

    // Results are checked only after the real output is back, or failure messages would go into
    // the captured file.
    EXPECT_EQ(r1, 0);
    EXPECT_EQ(r2, 0) << "an open file handle reached the child";
    EXPECT_EQ(dir.read("captured"), "");
    EXPECT_EQ(dir.read("fds"), "/dev/null\n/dev/null\n/dev/null\n");
}

TEST(ShellQuote, EveryByteStringArrivesUnchanged) {
    scoped_env comspec("COMSPEC", nullptr);
    temp_tree dir;
    const std::string names[] = {
        "plain", "two words", "$temp$", "*.ptr", "it's", "'", "''", "back\\slash", "\"double\"",
        "$(touch pwned)", "`touch pwned`", "a;touch pwned", "new\nline", "-dash", "~home", "tab\there",
        "", "\x80\xFE\xFF", "!hist", "a|b&c>d<e",
    };
    for (const auto& name : names) {
        // The name is an argument to '%s' and not the format, so backslashes and a leading dash
        // print as they are, with no newline added.
        std::string line = "printf '%s' " + shell_quote(name) + " > " + shell_quote(dir.path("out"));
        ASSERT_EQ(dos_system(line), 0) << line;
        EXPECT_EQ(dir.read("out"), name) << line;
    }
    // Had one of the touch rows run as a command, a file of this name would have appeared.
    EXPECT_FALSE(dir.exists("pwned"));
    EXPECT_NE(::access("pwned", F_OK), 0);

    EXPECT_EQ(shell_quote("a b"), "'a b'");
    // A single quote cannot stand inside single quotes, so the string is closed, an escaped quote
    // is added and the string is opened again.
    EXPECT_EQ(shell_quote("it's"), "'it'\\''s'");
    EXPECT_EQ(shell_quote(""), "''");
}

TEST(ShellPathArg, ResolvesExistingNamesAndQuotes) {
    temp_tree dir;
    dir.make_dir("Rep Dir");
    dir.write("Rep Dir/HUB1.REP", "x");
    std::string drives = "R=" + dir.path("Rep Dir");
    scoped_env env("VESK_DRIVES", drives.c_str());
    EXPECT_EQ(shell_path_arg(dir.root() + "\\rep dir\\hub1.rep"), shell_quote(dir.path("Rep Dir/HUB1.REP")));
    EXPECT_EQ(shell_path_arg("r:\\hub1.rep"), shell_quote(dir.path("Rep Dir/HUB1.REP")));
    EXPECT_EQ(shell_path_arg("R:new.rep"), shell_quote(dir.path("Rep Dir/new.rep")));
    // The single quotes keep the shell from expanding $temp$ as a variable.
    EXPECT_EQ(shell_path_arg("$temp$\\HUB1.MSG"), "'$temp$/HUB1.MSG'");
    // An unmapped drive still gives an argument: the letter stays and only the separators change,
    // whereas resolve_path fails for such a path.
    EXPECT_EQ(shell_path_arg("Z:\\Out\\it's.rep"), "'Z:/Out/it'\\''s.rep'");  // unmapped drive

    // The quoted name reaches a command intact.
    scoped_env comspec("COMSPEC", nullptr);
    // The directory name has a space in it, so the test succeeds only if the path arrives as one
    // argument.
    EXPECT_EQ(dos_system("test -f " + shell_path_arg("R:\\Hub1.Rep")), 0);
}

}  // namespace

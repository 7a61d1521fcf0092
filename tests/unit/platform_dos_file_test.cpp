// DOS file services on a real temporary directory: case-blind name
// operations, open modes, text translation, DOS error semantics, and the
// fault hook.

#include "platform/dos_fault.h"
#include "platform/dos_file.h"
#include "support/harness.h"
#include "support/scoped_env.h"

#include <cerrno>
#include <functional>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Gives each test a fresh tree with mixed-case names, so that a path in another case succeeds only
// through the case-blind lookup. Tests act through the dos_ calls and check the result through
// temp_tree, which shows the names as they stand on disk.
class DosFile : public ::testing::Test {
protected:
    void SetUp() override {
        // The contents matter to the tests: "one" is 3 bytes and "packet" 6, and both lengths are
        // checked below.
        dir.make_dir("Areas/Tech");
        dir.write("Areas/Tech/1.MSG", "one");
        dir.write("HUB1.REP", "packet");
    }
    // An armed fault outlives the call that armed it, so a test that stops early must not pass it
    // on to the next one.
    void TearDown() override { dos_fault_clear(); }
    std::string at(const std::string& rel) const { return dir.path(rel); }
    // Reads the whole handle with reads of the given size.
    static std::string read_all(int h, std::size_t chunk) {
        // The chunk must not exceed the 256 bytes of buf. An error ends the loop just as the end
        // of the file does, so a failed read shows up only as missing text.
        std::string out;
        char buf[256];
        for (;;) {
            long got = dos_read(h, buf, chunk);
            if (got <= 0) return out;
            out.append(buf, static_cast<std::size_t>(got));
        }
    }
    temp_tree dir;
};

TEST_F(DosFile, CreatingThroughAnotherCaseReachesTheExistingFile) {
    int h = dos_open(at("AREAS\\TECH\\1.msg"), DOS_RDWR | DOS_CREAT);
    ASSERT_GE(h, 0);
    // Offset 3 shows that DOS_CREAT without DOS_TRUNC opened the existing "one" and kept its
    // bytes.
    ASSERT_EQ(dos_seek(h, 0, SEEK_END), 3);
    ASSERT_EQ(dos_write(h, "+", 1), 1);
    ASSERT_EQ(dos_close(h), 0);
    EXPECT_EQ(dir.read("Areas/Tech/1.MSG"), "one+");
    EXPECT_FALSE(dir.exists("Areas/Tech/1.msg"));

    // Truncating through another case truncates the same file.
    h = dos_open(at("areas/tech/1.Msg"), DOS_WRONLY | DOS_CREAT | DOS_TRUNC);
    ASSERT_GE(h, 0);
    dos_close(h);
    EXPECT_EQ(dir.read("Areas/Tech/1.MSG"), "");

    // Exclusive creation sees the name in any case.
    errno = 0;
    // The refusal must come from the lookup: the host's own exclusive create would see hub1.rep as
    // a new name on a case-sensitive file system.
    EXPECT_EQ(dos_open(at("hub1.rep"), DOS_WRONLY | DOS_CREAT | DOS_EXCL), -1);
    EXPECT_EQ(errno, EEXIST);

    // A new file gets the case it was given, in the existing directory.
    h = dos_open(at("areas/TECH/New.Msg"), DOS_WRONLY | DOS_CREAT | DOS_EXCL);
    ASSERT_GE(h, 0);
    dos_close(h);
    EXPECT_TRUE(dir.exists("Areas/Tech/New.Msg"));
}

TEST_F(DosFile, NameOperationsGoThroughCaseBlindResolution) {
    EXPECT_TRUE(dos_exists(at("hub1.rep")));
    EXPECT_EQ(dos_file_size(at("Hub1.Rep")), 6);
    ASSERT_EQ(dos_rename(at("hub1.rep"), at("HUB1.RE1")), 0);
    EXPECT_TRUE(dir.exists("HUB1.RE1"));
    EXPECT_FALSE(dir.exists("HUB1.REP"));

    // A destination that exists in another case is replaced, not doubled.
    dir.write("hub1.re2", "older");
    // The replaced file's spelling wins: the content arrives under hub1.re2, and no HUB1.RE2
    // appears beside it.
    ASSERT_EQ(dos_rename(at("Hub1.Re1"), at("HUB1.RE2")), 0);
    EXPECT_EQ(dir.read("hub1.re2"), "packet");
    EXPECT_FALSE(dir.exists("HUB1.RE2"));
    EXPECT_FALSE(dir.exists("HUB1.RE1"));

    ASSERT_EQ(dos_unlink(at("HUB1.re2")), 0);
    EXPECT_FALSE(dir.exists("hub1.re2"));
    EXPECT_FALSE(dos_exists(at("hub1.re2")));

    ASSERT_EQ(dos_mkdir(at("areas\\Chat")), 0);
    EXPECT_TRUE(dir.exists("Areas/Chat"));
    ASSERT_EQ(dos_rmdir(at("AREAS\\CHAT")), 0);
    EXPECT_FALSE(dir.exists("Areas/Chat"));
}

// Every row must return -1 and set the DOS code, which can differ from the host's: mkdir on an
// existing name gives EACCES where the host has EEXIST, and rmdir of a file gives ENOENT where it
// has ENOTDIR.
TEST_F(DosFile, FailuresCarryDosErrorCodes) {
    struct {
        const char* what;
        std::function<long()> op;
        int error;
    } cases[] = {
        {"mkdir of an existing directory", [&] { return dos_mkdir(at("AREAS")); }, EACCES},
        {"mkdir of an existing file", [&] { return dos_mkdir(at("hub1.rep")); }, EACCES},
        {"mkdir below a missing directory", [&] { return dos_mkdir(at("none/x")); }, ENOENT},
        {"rmdir of a non-empty directory", [&] { return dos_rmdir(at("areas/tech")); }, EACCES},
        {"rmdir of a missing directory", [&] { return dos_rmdir(at("gone")); }, ENOENT},
        {"rmdir of a file", [&] { return dos_rmdir(at("HUB1.REP")); }, ENOENT},
        {"unlink of a directory", [&] { return dos_unlink(at("Areas")); }, EACCES},
        {"unlink of a missing file", [&] { return dos_unlink(at("gone.txt")); }, ENOENT},
        {"rename of a missing file", [&] { return dos_rename(at("gone"), at("x")); }, ENOENT},
        {"open of a missing file", [&] { return dos_open(at("gone.txt"), DOS_RDONLY); }, ENOENT},
        {"create in a missing directory", [&] { return dos_open(at("no/x"), DOS_RDWR | DOS_CREAT); }, ENOENT},
        {"open of a directory", [&] { return dos_open(at("areas"), DOS_RDONLY); }, EACCES},
        {"size of a missing file", [&] { return dos_file_size(at("gone")); }, ENOENT},
        {"size of a directory", [&] { return dos_file_size(at("AREAS")); }, EACCES},
        {"write to a bad handle", [&] { return dos_write(-1, "x", 1); }, EBADF},
        {"read from a bad handle", [&] { char c; return dos_read(12345, &c, 1); }, EBADF},
    };
    for (const auto& c : cases) {
        // Cleared for each row, so that a code left by the row before cannot satisfy the check.
        errno = 0;
        EXPECT_EQ(c.op(), -1) << c.what;
        EXPECT_EQ(errno, c.error) << c.what;
    }
    // The refused calls, among them the mkdir over HUB1.REP and the rmdir of its path, must leave
    // the files as they were.
    EXPECT_EQ(dir.read("Areas/Tech/1.MSG"), "one");
    EXPECT_EQ(dir.read("HUB1.REP"), "packet");
}

TEST_F(DosFile, TextModeDropsCarriageReturnsAndEndsAtCtrlZ) {
    std::string body = "line 1\r\nline 2\r\n";
    body += std::string(300, '\r');  // a read of nothing but CRs is not the end
    // The literal is split because a hex escape takes every hex digit that follows: joined up, the
    // "a" of "after" would become part of it.
    body += "last\r\n\x1A" "after the end";
    dir.write("T.TXT", body);
    for (std::size_t chunk : {1u, 7u, 256u}) {
        int h = dos_open(at("t.txt"), DOS_RDONLY | DOS_TEXT);
        ASSERT_GE(h, 0);
        EXPECT_EQ(read_all(h, chunk), "line 1\nline 2\nlast\n") << chunk;
        // body serves only as a spare buffer here; a read of 0 bytes leaves it whole for the
        // untranslated comparison below.
        EXPECT_EQ(dos_read(h, &body[0], 1), 0) << "Ctrl-Z stays the end";
        // A seek clears the end; untranslated reads see every byte.
        EXPECT_EQ(dos_seek(h, 0, SEEK_SET), 0);
        EXPECT_EQ(read_all(h, chunk).substr(0, 6), "line 1");
        dos_close(h);
    }
    int h = dos_open(at("t.txt"), DOS_RDONLY);
    ASSERT_GE(h, 0);
    EXPECT_EQ(read_all(h, 256), body);
    dos_close(h);
}

TEST_F(DosFile, TextModeWritesLineFeedsAsCrLfAndAppends) {
    int h = dos_open(at("LOG.TXT"), DOS_RDWR | DOS_CREAT | DOS_APPEND | DOS_TEXT);
    ASSERT_GE(h, 0);
    // The result counts the caller's bytes, not those on disk: 16 are reported although the added
    // CR makes 17.
    EXPECT_EQ(dos_write(h, "Log file opened\n", 16), 16);
    std::string big(5000, '\n');  // more than one translation chunk
    EXPECT_EQ(dos_write(h, big.data(), big.size()), 5000);
    dos_close(h);
    std::string expected = "Log file opened\r\n";
    for (int i = 0; i < 5000; ++i) expected += "\r\n";
    EXPECT_EQ(dir.read("LOG.TXT"), expected);

    // Appending goes to the end even after a seek; untranslated writes pass bytes.
    h = dos_open(at("log.txt"), DOS_WRONLY | DOS_APPEND);
    ASSERT_GE(h, 0);
    dos_seek(h, 0, SEEK_SET);
    EXPECT_EQ(dos_write(h, "raw\n", 4), 4);
    dos_close(h);
    std::string all = dir.read("LOG.TXT");
    // Six bytes are the CR LF that ended the translated text plus the four of "raw\n", whose line
    // feed gained no CR because DOS_TEXT was not given.
    EXPECT_EQ(all.substr(all.size() - 6), "\r\nraw\n");
}

TEST_F(DosFile, HandlesAreHostDescriptors) {
    int h = dos_open(at("HUB1.REP"), DOS_RDWR);
    ASSERT_GE(h, 0);
    EXPECT_NE(::fcntl(h, F_GETFD), -1);
    EXPECT_TRUE(::fcntl(h, F_GETFD) & FD_CLOEXEC) << "children must not inherit it";
    // Zeroed start and length make the lock cover the whole file. A write lock needs a descriptor
    // open for writing, hence DOS_RDWR above.
    struct flock lk {};
    lk.l_type = F_WRLCK;
    lk.l_whence = SEEK_SET;
    EXPECT_EQ(::fcntl(h, F_SETLK, &lk), 0);
    EXPECT_EQ(dos_filelength(h), 6);
    EXPECT_EQ(dos_chsize(h, 2), 0);
    EXPECT_EQ(dos_filelength(h), 2);
    // Growing from 2 to 10 bytes must fill with zeros; the "cket" cut off before does not come
    // back.
    EXPECT_EQ(dos_chsize(h, 10), 0);
    EXPECT_EQ(dos_commit(h), 0);
    EXPECT_EQ(dos_close(h), 0);
    EXPECT_EQ(dir.read("HUB1.REP"), std::string("pa") + std::string(8, '\0'));
    EXPECT_EQ(dos_close(h), -1);
    EXPECT_EQ(errno, EBADF);
}

TEST_F(DosFile, FaultHookFailsTheChosenOperationOnce) {
    // Counting starts here and covers only writes, so the create below does not use up a turn. The
    // first write passes, the second fails, and the third passes because the fault is spent, which
    // leaves "ac".
    dos_fault_arm(DOS_FAULT_WRITE, 2, ENOSPC);
    int h = dos_open(at("F.DAT"), DOS_WRONLY | DOS_CREAT);
    ASSERT_GE(h, 0);
    EXPECT_EQ(dos_write(h, "a", 1), 1);
    EXPECT_EQ(dos_write(h, "b", 1), -1);
    EXPECT_EQ(errno, ENOSPC);
    EXPECT_EQ(dos_write(h, "c", 1), 1);
    dos_close(h);
    EXPECT_EQ(dir.read("F.DAT"), "ac");

    dos_fault_arm(DOS_FAULT_RENAME, 1, EACCES);
    EXPECT_EQ(dos_rename(at("F.DAT"), at("G.DAT")), -1);
    EXPECT_EQ(errno, EACCES);
    // The fault strikes in place of the rename, so the source keeps its name.
    EXPECT_TRUE(dir.exists("F.DAT"));

    dos_fault_arm(DOS_FAULT_CREATE, 1, EIO);
    EXPECT_EQ(dos_open(at("H.DAT"), DOS_WRONLY | DOS_CREAT), -1);
    EXPECT_EQ(errno, EIO);
    EXPECT_FALSE(dir.exists("H.DAT"));
    h = dos_open(at("F.DAT"), DOS_RDONLY);
    EXPECT_GE(h, 0) << "plain opens are not creates";
    dos_close(h);
}

// The kill action stops the process just before the chosen operation, as
// VESK_FAULT=write:2:KILL does for a whole run.
TEST_F(DosFile, FaultHookCanKillBeforeTheChosenOperation) {
    // Done in a child because the kill ends the whole process. Should the fault not fire, the
    // child reaches _exit(0) and the parent's WIFSIGNALED check fails.
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        dos_fault_arm(DOS_FAULT_WRITE, 2, DOS_FAULT_KILL);
        int h = dos_open(at("K.DAT"), DOS_WRONLY | DOS_CREAT);
        dos_write(h, "a", 1);
        dos_write(h, "b", 1);
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGKILL);
    // The first write is in the file although the process never closed it, so dos_write holds
    // nothing back in a buffer of its own.
    EXPECT_EQ(dir.read("K.DAT"), "a");
}

// A second name for a file: the file keeps its own throughout, and a name
// that is taken is refused.
TEST_F(DosFile, LinkGivesASecondNameCaseBlind) {
    EXPECT_EQ(dos_link(at("hub1.rep"), at("HUB1.RE1")), 0);
    EXPECT_EQ(dir.read("HUB1.RE1"), "packet");
    EXPECT_EQ(dir.read("HUB1.REP"), "packet");
    // Unlike dos_rename, which replaces an existing destination, a link to a taken name fails with
    // EEXIST.
    EXPECT_EQ(dos_link(at("HUB1.REP"), at("HUB1.RE1")), -1);
    EXPECT_EQ(errno, EEXIST);
    // Links count as renames for the fault hook, and a failed one leaves no second name behind.
    dos_fault_arm(DOS_FAULT_RENAME, 1, EACCES);
    EXPECT_EQ(dos_link(at("HUB1.REP"), at("HUB1.RE2")), -1);
    EXPECT_FALSE(dir.exists("HUB1.RE2"));
}

}  // namespace

// The DOS run-time's error texts for host error codes.

#include "platform/dos_file.h"

#include <cerrno>
#include <gtest/gtest.h>

namespace {

// Several host codes share one DOS text, as ENOTEMPTY and EISDIR do with EACCES. Codes without a
// DOS counterpart take the host library's wording, so the ENOSPC and EIO rows depend on that
// library.
TEST(DosStrerror, GivesTheDosRunTimeTexts) {
    struct {
        int error;
        const char* text;
    } cases[] = {
        {ENOENT, "No such file or directory"},
        {ENOTDIR, "No such file or directory"},  // DOS: path not found
        {EMFILE, "Too many open files"},
        {ENFILE, "Too many open files"},
        {EACCES, "Permission denied"},
        {EPERM, "Permission denied"},
        {EROFS, "Permission denied"},
        {ENOTEMPTY, "Permission denied"},
        {EISDIR, "Permission denied"},
        {EBADF, "Bad file number"},
        {ENOMEM, "Not enough memory"},
        {EINVAL, "Invalid argument"},
        {EEXIST, "File exists"},
        {E2BIG, "Arg list too long"},
        {ENOEXEC, "Exec format error"},
        {EXDEV, "Cross-device link"},
        {EDOM, "Math argument"},
        {ERANGE, "Result too large"},
        {0, "Error 0"},
        {ENOSPC, "No space left on device"},  // DOS has no code: the host's text
        {EIO, "Input/output error"},
        {-1, "Unknown error"},
        {100000, "Unknown error"},
    };
    // EXPECT_STREQ compares the characters, not the pointers, and the code printed on failure
    // tells apart rows that expect the same text.
    for (const auto& c : cases) EXPECT_STREQ(dos_strerror(c.error), c.text) << c.error;
}

}  // namespace

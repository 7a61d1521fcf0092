// The error texts of the DOS C run-time, chosen by the host errno.
//
// DOS knows fewer conditions than the host. Host codes that DOS reports
// under another number are shown with that number's text: a component that is
// not a directory or a name too long is "path not found", which the DOS
// run-time turns into ENOENT; everything DOS answers with "access denied"
// (read-only media, a directory where a file was expected, a directory that
// is not empty, a busy file, a file locked against us) is "Permission
// denied".
//
// Some conditions have no DOS code at all: DOS reports a full disk as a short
// write, and a failing drive through its critical-error handler, never as an
// errno. Their host texts ("No space left on device", "Input/output error")
// say what a sysop must do; "Unknown error" would hide it. So a code outside
// the DOS list gets the host's text, and only a code the host does not know
// either is "Unknown error".

#include "platform/dos_file.h"

#include <cerrno>
#include <cstring>

namespace {

const char* host_text(int e) {
    const char* text = std::strerror(e);
    // The C library names an unknown code "Unknown error N"; the DOS text is
    // the same without the number.
    if (text == nullptr || *text == '\0' || std::strncmp(text, "Unknown error", 13) == 0) return "Unknown error";
    return text;
}

}  // namespace

const char* dos_strerror(int e) {
    switch (e) {
    case 0: return "Error 0";
    case ENOENT:
    case ENOTDIR:
    case ENAMETOOLONG:
        return "No such file or directory";
    case EMFILE:
    case ENFILE:
        return "Too many open files";
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ENOTEMPTY:
    case EBUSY:
    case ETXTBSY:
    case EAGAIN:
        return "Permission denied";
    case EBADF: return "Bad file number";
    case ENOMEM: return "Not enough memory";
    case EINVAL: return "Invalid argument";
    case E2BIG: return "Arg list too long";
    case ENOEXEC: return "Exec format error";
    case EXDEV: return "Cross-device link";
    case EDOM: return "Math argument";
    case ERANGE: return "Result too large";
    case EEXIST: return "File exists";
    case EDEADLK: return "Resource deadlock would occur";
    default: return host_text(e);
    }
}

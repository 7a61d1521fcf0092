// What the terminal can show; see terminal_caps.h.
#include "platform/terminal_caps.h"

#include <langinfo.h>
#include <locale.h>
#include <term.h>

#include <cstdlib>
#include <cstring>

namespace {

bool locale_is_utf8() {
    const locale_t wanted = ::newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr));
    if (wanted == static_cast<locale_t>(nullptr)) return false;  // a locale that is not installed: as "C"
    const char* codeset = ::nl_langinfo_l(CODESET, wanted);
    const bool utf8 = codeset != nullptr && (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
    ::freelocale(wanted);
    return utf8;
}

bool terminal_moves_cursor(int fd) {
    const char* term = std::getenv("TERM");
    if (term == nullptr || *term == '\0') return true;
    if (std::strcmp(term, "dumb") == 0) return false;
    int found = 0;
    if (::setupterm(term, fd, &found) != 0) return true;  // not in the database (found 0), or no database
    char cup[] = "cup";
    const char* move = ::tigetstr(cup);
    const bool moves = move != nullptr && move != reinterpret_cast<char*>(-1);
    ::del_curterm(cur_term);
    return moves;
}

}  // namespace

terminal_caps terminal_caps_of(int fd) {
    terminal_caps caps;
    caps.moves_cursor = terminal_moves_cursor(fd);
    caps.utf8 = locale_is_utf8();
    return caps;
}

// vesk's command line; see command_line.h.
#include "driver/command_line.h"

#include <cctype>
#include <climits>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "platform/dos_path.h"
#include "platform/program_version.h"

// Unlike help_text, this does not mention --help, --version or the NAME argument.
const char* const usage_text =
    "Syntax is VESK Import | Export | Set [parmeter1] [parameter2]\n"
    "Where:\n\tI=Import.  This command requires the path of the packet as parmeter1.\n"
    "\tE=Export.  This will export all new messages according to the \n"
    "\t\tconfiguration file. \n"
    "\tS=Set pointers.\n\t\tparameter1 is either the conference or \"a\" for all\n"
    "\t\tparamter2 is the number of messages from the top to set the \n\t\texport pointer.\n"
    "\n\nPlease see the documentation for more information.\n";

namespace {

// The cast matters: std::isspace is undefined for a negative char, which bytes above 127 are where
// char is signed.
bool is_blank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Accepts the single letter or the whole word in any case, but nothing between: "i" and "IMPORT"
// match, "imp" does not.
bool is_word(std::string_view arg, std::string_view letter, std::string_view word) {
    return same_name_nocase(arg, letter) || same_name_nocase(arg, word);
}

// An argument that reads as an option: a dash and something other than the
// start of a negative number (a COUNT may be one).
bool is_option(std::string_view arg) {
    // The size test guards arg[1]. "-x" is an option, while "-5" and a lone "-" pass as ordinary
    // arguments.
    return arg.size() > 1 && arg[0] == '-' && !is_digit(arg[1]);
}

command_line asked(vesk_request request) {
    command_line c;
    c.request = request;
    return c;
}

// Appends the pointer to --help itself, so callers pass only the reason, without a closing full
// stop or newline.
command_line refused(std::string text) {
    command_line c;
    c.request = vesk_request::refused;
    c.refusal = std::move(text) + " (see \"vesk --help\")";
    return c;
}

std::string quoted(std::string_view arg) { return "\"" + std::string(arg) + "\""; }

}  // namespace

// Accepts blanks, an optional sign, at least one digit and blanks again, and nothing else. On
// false, value is left untouched, so a default already in it survives.
bool read_count(const std::string& text, std::int32_t& value) {
    std::size_t i = 0;
    while (i < text.size() && is_blank(text[i])) ++i;
    const std::size_t start = i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
    const std::size_t digits = i;
    while (i < text.size() && is_digit(text[i])) ++i;
    // Rejects empty text, blanks alone and a bare sign.
    if (i == digits) return false;
    const std::size_t end = i;
    while (i < text.size() && is_blank(text[i])) ++i;
    // Anything left after the trailing blanks makes the whole text invalid: "12 " is 12, but "12x"
    // and "1 2" fail.
    if (i != text.size()) return false;
    // The slice runs from the sign to the last digit. strtoll saturates on overflow, so even a
    // very long number reaches the clamp with the right sign.
    const long long v = std::strtoll(text.substr(start, end - start).c_str(), nullptr, 10);
    // Out-of-range numbers are clamped, not refused: "3000000000" gives 2147483647.
    value = v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : static_cast<std::int32_t>(v);
    return true;
}

// The first check that fails decides the answer, so their order fixes which message the user sees:
// help and version, unknown options, the command word, NAME, surplus arguments, then the values.
// Nothing is printed or run here; the result is only returned.
command_line parse_command_line(int argc, const char* const* argv) {
    // Leaves out the program name, so args[0] is the command word. It needs argc to be at least 1.
    // The views point into argv, which must outlive them.
    const std::vector<std::string_view> args(argv + 1, argv + argc);
    if (args.empty()) return {};

    // Help and version win wherever they stand, so that "vesk import --help"
    // answers the question instead of running.
    for (std::string_view a : args) {
        if (a == "--help" || a == "-h") return asked(vesk_request::help);
        if (a == "--version") return asked(vesk_request::version);
    }
    // Only the first argument counts here, and only in lower case: "vesk import help" takes help
    // as NAME.
    if (args[0] == "help") return asked(vesk_request::help);
    for (std::string_view a : args)
        if (is_option(a)) return refused("unknown option " + quoted(a));

    const std::string_view word = args[0];
    vesk_request request;
    std::string command;
    if (is_word(word, "I", "import")) {
        request = vesk_request::import_;
        command = "import";
    } else if (is_word(word, "E", "export")) {
        request = vesk_request::export_;
        command = "export";
    } else if (is_word(word, "S", "set")) {
        request = vesk_request::set;
        command = "set";
    } else {
        return refused("unknown command " + quoted(word) + "; the commands are import, export and set");
    }
    // A command word without NAME: the usage text, as it always was.
    if (args.size() < 2) return {};

    command_line c;
    c.request = request;
    c.name = args[1];
    // These limits count the command word itself, so args[most] is the first surplus argument: for
    // "import HUB1 x", most is 2 and the refusal quotes "x".
    const std::size_t most = request == vesk_request::import_ ? 2 : request == vesk_request::export_ ? 3 : 4;
    if (args.size() > most)
        return refused(command + " takes no " + quoted(args[most]) + " after " +
                       (request == vesk_request::import_   ? "NAME"
                        : request == vesk_request::export_ ? "NAME LIMIT"
                                                           : "NAME CONFERENCE COUNT"));

    if (request == vesk_request::export_ && args.size() == 3) {
        // Writes straight into c.export_max; without LIMIT the field keeps its initial value.
        if (!read_count(std::string(args[2]), c.export_max))
            return refused("export's LIMIT must be a number, not " + quoted(args[2]));
    }
    if (request == vesk_request::set) {
        // Only 2 or 3 arguments can get here, as fewer and more than 4 have already returned.
        if (args.size() < 4)
            return refused(std::string("set needs NAME CONFERENCE COUNT; ") +
                           (args.size() == 2 ? "CONFERENCE and COUNT are" : "COUNT is") + " missing");
        c.conference = args[2];
        c.count = args[3];
        // Both values stay in c as text; the parse only checks them and its number is dropped.
        std::int32_t ignored = 0;
        // The first letter decides, so "a", "ALL" and "area" all mean every conference. An empty
        // CONFERENCE is not "all" and then fails read_count.
        const bool all = !c.conference.empty() && (c.conference[0] == 'a' || c.conference[0] == 'A');
        if (!all && !read_count(c.conference, ignored))
            return refused("set's CONFERENCE must be a conference number or \"a\" for all, not " +
                           quoted(c.conference));
        if (!read_count(c.count, ignored)) return refused("set's COUNT must be a number, not " + quoted(c.count));
    }
    return c;
}

std::string version_text() { return std::string("vesk (") + program_name + ") " + program_version + "\n"; }

// The 9999 below is plain text, as is the rule on shortened command words; keep them in step with
// the default limit and is_word.
std::string help_text() {
    return std::string("vesk, ") + program_name + " " + program_version +
           ": the batch gateway between a QWK network hub and the\n"
           "message areas of a Max BBS. One run does one command.\n"
           "\n"
           "usage: vesk import NAME                  unpack the hub's packets into the areas\n"
           "       vesk export NAME [LIMIT]          pack new messages into the reply packet\n"
           "       vesk set NAME CONFERENCE COUNT    make the next export send messages again\n"
           "       vesk --help | --version\n"
           "\n"
           "  NAME        the configuration file NAME.cfg, named without \".cfg\" (with its\n"
           "              directory when it is not in the current one); its base name in\n"
           "              capitals is the BBS ID, which names QWKDIR/ID.QWK, REPDIR/ID.REP\n"
           "              and POINTERDIR/ID.PNT\n"
           "  LIMIT       at most this many messages per conference (9999 when left out)\n"
           "  CONFERENCE  a conference number (the area's record in AREA.DAT, from 0), or\n"
           "              \"a\" for every configured conference\n"
           "  COUNT       how many of the newest messages the next export sends again\n"
           "\n"
           "The command words are taken in any case and may be cut to their first\n"
           "letter (vesk I HUB1). \"veskutil check NAME\" tells what a run would do with\n"
           "NAME.cfg, changing nothing. The exit codes, the log and every setting of\n"
           "the configuration: vesk(1).\n";
}

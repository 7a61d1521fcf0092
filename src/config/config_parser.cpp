// The configuration text parser: line rules, keyword table, list lines.
//
// Reading works on one position in the text. A line that starts with ";" is
// skipped whole. Any other line starts with a keyword: blanks (not tabs) are
// skipped, and the keyword runs to the first "=" or the line end. A keyword
// that is looked for reads its value by its own rule (the whole line, a list,
// or fields); for any other keyword reading goes on right after its "=", as
// if a new line began there. A line without "=" has no effect.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <vector>

#include "config/areas.h"
#include "config/config.h"
#include "platform/dos_path.h"

namespace {

constexpr std::size_t KEYWORD_ROOM = 80;
constexpr std::size_t ITEM_ROOM = 79;     // every value and list item not listed otherwise
constexpr std::size_t NAME_ROOM = 25;     // SYSOPNAME, HOSTSYSOP
constexpr std::size_t DIR_ROOM = 78;      // QWKDIR, REPDIR, POINTERDIR, CRCDIR, before the separator
constexpr std::size_t MAXDIR_ROOM = 62;   // before the separator
constexpr std::size_t COMMAND_ROOM = 127; // EXTRACT, COMPRESS
constexpr std::size_t TAG_ROOM = 69;
constexpr std::size_t PERSON_ROOM = 27;   // ALIAS and TCAN names
constexpr std::size_t SEENBY_ROOM = 49;

bool is_yes(const std::string& value) { return value == "Y" || value == "y"; }
bool is_yes_or_no(std::string_view value) {
    return value.empty() || (value.size() == 1 && std::string_view("YyNn").find(value[0]) != std::string_view::npos);
}

// One value or list item: the text up to the delimiter or the line end (the
// end of the text ends a line too), cut to its room. The position moves past
// what ended it.
struct field {
    std::string value;
    bool by_delimiter = false;  // false: the line ended first
    bool cut = false;           // longer than its room
};

field read_field(std::string_view text, std::size_t& pos, char delimiter, std::size_t room) {
    std::size_t start = pos;
    while (pos < text.size() && text[pos] != '\n' && text[pos] != delimiter) ++pos;
    field f;
    f.value = std::string(text.substr(start, std::min(pos - start, room)));
    f.cut = pos - start > room;
    f.by_delimiter = pos < text.size() && text[pos] == delimiter && delimiter != '\n';
    if (pos < text.size()) ++pos;
    return f;
}

void skip_line(std::string_view text, std::size_t& pos) { (void)read_field(text, pos, '\n', 0); }

// Decimal digits from first to last, nothing else.
bool all_digits(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char ch) { return ch >= '0' && ch <= '9'; });
}

// Blanks around text taken off.
std::string_view trimmed(std::string_view text) {
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// A hub conference as a CONFERENCE line gives it: 0 to 65534, blanks around
// it allowed. 65535 is CONF_UNUSED, the mark of an area that takes no part.
bool hub_number(std::string_view text) {
    const std::string_view digits = trimmed(text);
    return all_digits(digits) && digits.size() <= 5 && read_long(digits) < CONF_UNUSED;
}

enum class kw {
    text,        // a whole-line value into a string field
    seenby,
    append,
    fido_tags,
    qwke,
    yes_no,      // Y or N into a flag of its own
    crckeep,
    msg_addr,
    passed_over, // accepted, no effect
    conference,
    readonly,
    private_list,
    crcmethod,
    alias,
    tcan,
    your_tag,
    host_tag,
    maxdir,
};

struct keyword {
    std::string name;
    kw kind;
    std::string config::*member = nullptr;
    std::size_t room = ITEM_ROOM;
    int slot = 0;
    bool config::*flag = nullptr;  // for yes_no
};

const std::vector<keyword>& keyword_table() {
    static const std::vector<keyword> table = [] {
        std::vector<keyword> t = {
            {"MAXDIR", kw::maxdir},
            {"SYSOPNAME", kw::text, &config::sysopname, NAME_ROOM},
            {"HOSTSYSOP", kw::text, &config::hostsysop, NAME_ROOM},
            {"NODEID", kw::text, &config::nodeid, ITEM_ROOM},
            {"QWKDIR", kw::text, &config::qwkdir, DIR_ROOM},
            {"REPDIR", kw::text, &config::repdir, DIR_ROOM},
            {"POINTERDIR", kw::text, &config::pointerdir, DIR_ROOM},
            {"CRCDIR", kw::text, &config::crcdir, DIR_ROOM},
            {"FILESDIR", kw::text, &config::filesdir, DIR_ROOM},
            {"LOGDIR", kw::text, &config::logdir, ITEM_ROOM},
            {"TEMPDIR", kw::text, &config::tempdir, ITEM_ROOM},
            {"EXTRACT", kw::text, &config::extract, COMMAND_ROOM},
            {"COMPRESS", kw::text, &config::compress, COMMAND_ROOM},
            {"CRCREBUILD", kw::passed_over},
            {"DUPECONF", kw::passed_over},
            {"MSG_ADDR", kw::msg_addr},
            {"APPEND", kw::append},
            {"FIDO_TAGS", kw::fido_tags},
            {"QWKE", kw::qwke},
            {"LOGSTAMP", kw::yes_no, nullptr, ITEM_ROOM, 0, &config::logstamp},
            {"LOGSYSLOG", kw::yes_no, nullptr, ITEM_ROOM, 0, &config::logsyslog},
            {"CRCKEEP", kw::crckeep},
            {"ADD_SEENBY", kw::seenby, nullptr, SEENBY_ROOM},
            {"CONFERENCE", kw::conference},
            {"READONLY", kw::readonly},
            {"PRIVATE", kw::private_list},
            {"CRCMETHOD", kw::crcmethod},
            {"ALIAS", kw::alias, nullptr, PERSON_ROOM},
            {"TCAN", kw::tcan, nullptr, PERSON_ROOM},
        };
        // Two names for each tag slot; whichever line comes later fills it.
        for (int n = 1; n <= TAG_SLOTS; ++n) {
            std::string digit(1, static_cast<char>('0' + n));
            t.push_back({"YOURTAG" + digit, kw::your_tag, nullptr, TAG_ROOM, n - 1});
            t.push_back({"YOURORGIN" + digit, kw::your_tag, nullptr, TAG_ROOM, n - 1});
            t.push_back({"HOSTTAG" + digit, kw::host_tag, nullptr, TAG_ROOM, n - 1});
            t.push_back({"HOSTORGIN" + digit, kw::host_tag, nullptr, TAG_ROOM, n - 1});
        }
        return t;
    }();
    return table;
}

const keyword* find_keyword(const std::string& token) {
    for (const keyword& k : keyword_table())
        if (k.name == token) return &k;
    return nullptr;
}

// The keyword a token meant when the table holds it in another case or
// without the blanks beside it; nullptr when it meant none.
const keyword* near_keyword(const std::string& token) {
    std::size_t first = token.find_first_not_of(" \t");
    if (first == std::string::npos) return nullptr;
    std::size_t last = token.find_last_not_of(" \t");
    return find_keyword(ascii_upper(token.substr(first, last - first + 1)));
}

struct parser {
    std::string_view text;
    config& c;
    std::string& maxdir;
    const config_hooks& hooks;
    bool first_pass = true;
    std::size_t line_at = 0;  // where the line in hand starts

    void notice(const std::string& message) const {
        if (hooks.notice) hooks.notice(message);
    }

    void passed_over(config_note_kind kind, const std::string& keyword, const std::string& detail = {}) const {
        if (hooks.passed_over) hooks.passed_over(config_note{kind, line_at, keyword, detail});
    }

    // read_field, telling the watcher of a value cut to its room.
    field get(std::size_t& pos, char delimiter, std::size_t room, const keyword& k) const {
        field f = read_field(text, pos, delimiter, room);
        if (f.cut) passed_over(config_note_kind::value_cut, k.name, f.value);
        return f;
    }

    // A token with "=" that is no keyword of the table: the line has no
    // effect, which the watcher hears once, in the pass that looks for all.
    void unknown(const std::string& token) const {
        if (first_pass || !hooks.passed_over) return;
        const keyword* meant = token.size() <= KEYWORD_ROOM ? near_keyword(token) : nullptr;
        if (meant == nullptr) passed_over(config_note_kind::unknown_keyword, token);
        else if (ascii_upper(token) == meant->name) passed_over(config_note_kind::lower_case_keyword, token, meant->name);
        else passed_over(config_note_kind::stray_blank, token, meant->name);
    }

    // A yes/no value: "Y" in either case is yes, anything else no; the
    // watcher hears of a value that is neither Y nor N ("yes" is no).
    bool yes(std::size_t& pos, const keyword& k) const {
        const field f = get(pos, '\n', ITEM_ROOM, k);
        if (!is_yes_or_no(f.value)) passed_over(config_note_kind::not_yes_no, k.name, f.value);
        return is_yes(f.value);
    }

    // Conference numbers of a list line; numbers outside the tables are
    // dropped. The list ends at the line end or after an empty item, which
    // counts as 0; what follows an empty item is read as a new line.
    template <typename Mark>
    void read_list(std::size_t& pos, const keyword& k, Mark mark) const {
        for (;;) {
            field item = get(pos, ',', ITEM_ROOM, k);
            auto n = static_cast<std::uint16_t>(read_long(item.value));
            // "x" reads as conference 0, "1-3" as 1: the watcher hears of it.
            if (!item.value.empty() && !all_digits(trimmed(item.value)))
                passed_over(config_note_kind::item_not_number, k.name, item.value);
            if (n < CONF_TABLE) {
                mark(n);
                if (hooks.list_item) hooks.list_item(config_list_item{line_at, k.name, n});
            } else {
                passed_over(config_note_kind::item_out_of_range, k.name, item.value);
            }
            if (!item.by_delimiter) return;
            if (item.value.empty()) {
                std::size_t end = text.find('\n', pos);
                std::string_view rest = text.substr(pos, end == std::string_view::npos ? end : end - pos);
                if (rest.find_first_not_of(" \t") != std::string_view::npos)
                    passed_over(config_note_kind::list_rest, k.name, std::string(rest));
                return;
            }
        }
    }

    // Reads the lines of the whole text; only keywords that wanted() accepts
    // are looked for.
    template <typename Wanted>
    void pass(Wanted wanted) {
        std::size_t pos = 0;
        while (pos < text.size()) {
            if (text[pos] == ';') {
                skip_line(text, pos);
                continue;
            }
            const bool line_start = pos == 0 || text[pos - 1] == '\n';
            line_at = pos;
            while (pos < text.size() && text[pos] == ' ') ++pos;
            std::size_t start = pos;
            while (pos < text.size() && text[pos] != '=' && text[pos] != '\n') ++pos;
            bool has_equals = pos < text.size() && text[pos] == '=';
            std::string token(text.substr(start, pos - start));
            if (pos < text.size()) ++pos;
            if (!has_equals) {
                // The rest of a line after an unknown keyword is part of that line.
                if (line_start && !first_pass && token.find_first_not_of(" \t") != std::string::npos)
                    passed_over(config_note_kind::no_equals, token);
                continue;
            }
            const keyword* k = token.size() > KEYWORD_ROOM ? nullptr : find_keyword(token);
            if (k == nullptr) unknown(token);
            if (k == nullptr || !wanted(*k)) continue;  // go on right after the "="
            if (!first_pass && hooks.setting) hooks.setting(line_at, k->name);
            apply(*k, pos);
        }
    }

    void apply(const keyword& k, std::size_t& pos) {
        switch (k.kind) {
        case kw::text:
            c.*k.member = get(pos, '\n', k.room, k).value;
            break;
        case kw::maxdir:
            if (first_pass) maxdir = get(pos, '\n', MAXDIR_ROOM, k).value;
            else skip_line(text, pos);  // taken in the first pass
            break;
        case kw::passed_over:
            skip_line(text, pos);
            break;
        case kw::seenby:
            c.seenby_line = "SEEN-BY: " + get(pos, '\n', k.room, k).value + "\r";
            c.add_seenby = true;
            break;
        case kw::append:
            c.append = yes(pos, k);
            break;
        case kw::fido_tags:
            c.fido_mark = yes(pos, k) ? '*' : 0xFE;
            break;
        case kw::qwke:
            c.qwke = yes(pos, k);
            break;
        case kw::yes_no:
            c.*k.flag = yes(pos, k);
            break;
        case kw::crckeep: {
            const field value = get(pos, '\n', ITEM_ROOM, k);
            const long n = read_long(value.value);
            const long low = static_cast<long>(CRCKEEP_MIN), high = static_cast<long>(CRCKEEP_MAX);
            c.crckeep = static_cast<std::size_t>(std::clamp(n, low, high));
            if (n < low || n > high) {
                const std::string kept = std::to_string(c.crckeep);
                passed_over(config_note_kind::number_out_of_range, k.name, kept);
                notice("CRCKEEP=" + value.value + " is outside " + std::to_string(low) + " to " +
                       std::to_string(high) + ": " + kept + " entries kept");
            }
            break;
        }
        case kw::msg_addr: {
            const field value = get(pos, '\n', ITEM_ROOM, k);
            fidoadr_split(value.value, c.msg_addr);
            if (!trimmed(value.value).empty() && !fidoadr_well_formed(value.value)) {
                const fido_addr& a = c.msg_addr;
                std::string taken = std::to_string(a.zone) + ":" + std::to_string(a.net) + "/" + std::to_string(a.node);
                if (a.point != 0) taken += "." + std::to_string(a.point);
                passed_over(config_note_kind::bad_number, k.name, "it is no address zone:net/node[.point]; vesk reads it as " + taken);
            }
            break;
        }
        case kw::your_tag:
            c.yourtag[k.slot] = get(pos, '\n', k.room, k).value;
            break;
        case kw::host_tag:
            c.hosttag[k.slot] = get(pos, '\n', k.room, k).value;
            break;
        case kw::conference:
            conference(pos, k);
            break;
        case kw::readonly:
            read_list(pos, k, [&](std::uint16_t n) { c.conf_readonly[n] = 1; });
            break;
        case kw::private_list:
            read_list(pos, k, [&](std::uint16_t n) { c.conf_private[n] = 'Y'; });
            break;
        case kw::crcmethod: {
            // A line without ":" lacks its list and is ignored; the next
            // line is read as a line of its own.
            field method = get(pos, ':', ITEM_ROOM, k);
            if (!method.by_delimiter) {
                passed_over(config_note_kind::missing_field, k.name, method.value);
                break;
            }
            // 1 and 2 are the two checks, 0 none. Any other number would
            // make every text's CRC 0, so that the To name alone decided and
            // every message to a name already seen were dropped: the line is
            // refused, and its conferences keep the check other lines give.
            const long m = read_long(method.value);
            if (m < 0 || m > 2) {
                const std::string why = "method " + method.value + " is neither 1 (CRC-16) nor 2 (CRC-32)";
                passed_over(config_note_kind::bad_number, k.name, why + ": vesk ignores the line");
                notice("CRCMETHOD=" + method.value + ":... ignored: " + why);
                skip_line(text, pos);
                break;
            }
            if (m == 0)
                passed_over(config_note_kind::bad_number, k.name,
                            "method 0 is neither 1 (CRC-16) nor 2 (CRC-32); its conferences get no duplicate check");
            read_list(pos, k, [&](std::uint16_t n) { c.conf_crcmethod[n] = static_cast<std::uint8_t>(m); });
            break;
        }
        case kw::alias: {
            field local = get(pos, ',', k.room, k);
            if (!local.by_delimiter) {  // no second name: ignored
                passed_over(config_note_kind::missing_field, k.name, local.value);
                break;
            }
            field net = get(pos, '\n', k.room, k);
            if (c.alias_local.size() >= MAX_ALIAS) {
                passed_over(config_note_kind::past_limit, k.name, local.value + "," + net.value);
                break;
            }
            c.alias_local.push_back(ascii_upper(local.value));
            c.alias_net.push_back(ascii_upper(net.value));
            break;
        }
        case kw::tcan: {
            field name = get(pos, '\n', k.room, k);
            if (c.tcan_names.size() < MAX_TCAN) c.tcan_names.push_back(ascii_upper(name.value));
            else passed_over(config_note_kind::past_limit, k.name, name.value);
            break;
        }
        }
    }

    // hub conference "," area name "," tag slot
    void conference(std::size_t& pos, const keyword& k) {
        // A line with missing fields is ignored.
        field hub = get(pos, ',', ITEM_ROOM, k);
        if (!hub.by_delimiter) return passed_over(config_note_kind::missing_field, k.name, hub.value);
        field name = get(pos, ',', ITEM_ROOM, k);
        if (!name.by_delimiter) return passed_over(config_note_kind::missing_field, k.name, hub.value + "," + name.value);
        field slot = get(pos, '\n', ITEM_ROOM, k);
        // A hub conference that is no number from 0 to 65534 would be cut
        // to 16 bits ("99999" 34463, "x12" 0, the netmail; "65535" leaves
        // the area out), and the area's mail go out under a conference it
        // never meant: the line is refused, as one that lacks a field is.
        if (!hub_number(hub.value)) {
            const std::string why = "hub conference " + hub.value + " is no number from 0 to 65534";
            passed_over(config_note_kind::bad_number, k.name, why + ": vesk ignores the line");
            notice("CONFERENCE=" + hub.value + "," + name.value + " ignored: " + why);
            return;
        }
        int n = hooks.rd_idx ? hooks.rd_idx(name.value) : -1;
        if (hooks.conference)
            hooks.conference(conference_line{line_at, static_cast<std::uint16_t>(read_long(hub.value)), name.value,
                                             read_long(slot.value), n});
        if (n < 0) return;  // an area the index does not hold
        if (n >= MAX_CONFERENCES) {
            // The counters and pointers of a run hold conferences 0-999 only.
            notice("Area " + name.value + " is conference " + std::to_string(n) + ", above 999: ignored");
            return;
        }
        c.conf_hub[n] = static_cast<std::uint16_t>(read_long(hub.value));
        auto s = static_cast<std::int8_t>(read_long(slot.value));
        c.conf_tag[n] = (s >= 1 && s <= TAG_SLOTS) ? static_cast<std::int8_t>(s - 1) : std::int8_t{-1};
    }
};

}  // namespace

config::config() { std::fill(std::begin(conf_hub), std::end(conf_hub), CONF_UNUSED); }

long read_long(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    // Accumulated as the 32-bit long of the DOS run-time, which stops at its
    // limits as strtol does.
    long long value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        if (value > 2147483648LL) value = 2147483648LL;
    }
    if (negative) return static_cast<long>(-value);
    return static_cast<long>(std::min(value, 2147483647LL));
}

void fidoadr_split(std::string_view text, fido_addr& addr) {
    addr = fido_addr{};
    if (text.find(':') != std::string_view::npos) addr.zone = static_cast<std::uint16_t>(read_long(text));
    std::size_t slash = text.find('/');
    if (slash == std::string_view::npos) {
        addr.node = static_cast<std::uint16_t>(read_long(text));
    } else {
        std::size_t digits = slash;
        while (digits > 0 && text[digits - 1] >= '0' && text[digits - 1] <= '9') --digits;
        addr.net = static_cast<std::uint16_t>(read_long(text.substr(digits, slash - digits)));
        addr.node = static_cast<std::uint16_t>(read_long(text.substr(slash + 1)));
    }
    std::size_t dot = text.find('.');
    if (dot != std::string_view::npos) addr.point = static_cast<std::uint16_t>(read_long(text.substr(dot + 1)));
}

bool fidoadr_well_formed(std::string_view text) {
    const std::string_view a = trimmed(text);
    const std::size_t colon = a.find(':'), slash = a.find('/');
    if (colon == std::string_view::npos || slash == std::string_view::npos || slash < colon) return false;
    const std::size_t dot = a.find('.', slash);
    const std::string_view parts[] = {a.substr(0, colon), a.substr(colon + 1, slash - colon - 1),
                                      a.substr(slash + 1, (dot == std::string_view::npos ? a.size() : dot) - slash - 1),
                                      dot == std::string_view::npos ? std::string_view("0") : a.substr(dot + 1)};
    for (const std::string_view p : parts)
        if (!all_digits(p) || p.size() > 5 || read_long(p) > 65535) return false;
    return read_long(parts[0]) >= 1;
}

std::vector<std::string> config_keywords() {
    std::vector<std::string> names;
    for (const keyword& k : keyword_table()) names.push_back(k.name);
    return names;
}

std::string with_dir_separator(const std::string& dir) {
    if (dir.empty()) return dir;
    char last = dir.back();
    if (last == '\\' || last == '/') return dir;
    bool posix = dir.find('/') != std::string::npos && dir.find('\\') == std::string::npos;
    return dir + (posix ? "/" : "\\");
}

int check_version(std::string_view text) { return text.find("SYSTEM") != std::string_view::npos ? 1 : 0; }

void parse_config_text(std::string_view text, config& c, std::string& maxdir, const config_hooks& hooks) {
    parser p{text, c, maxdir, hooks};
    // MAXDIR first: CONFERENCE lines look their areas up in its files.
    p.pass([](const keyword& k) { return k.kind == kw::maxdir; });
    maxdir = with_dir_separator(maxdir);
    p.first_pass = false;
    p.pass([](const keyword&) { return true; });
    if (c.tempdir.empty()) c.tempdir = "$temp$";
    c.qwkdir = with_dir_separator(c.qwkdir);
    c.repdir = with_dir_separator(c.repdir);
    c.pointerdir = with_dir_separator(c.pointerdir);
    c.crcdir = with_dir_separator(c.crcdir);
    c.filesdir = with_dir_separator(c.filesdir);
}

std::vector<required_setting> required_settings(const config& c, const std::string& maxdir) {
    return {
        {"SYSOPNAME", c.sysopname, "SysOp's name is missing in the CFG file"},
        {"QWKDIR", c.qwkdir, "QWK path is not defined in CFG file"},
        {"REPDIR", c.repdir, "REP path is not defined in CFG file"},
        {"POINTERDIR", c.pointerdir, "Pointer path is not defined in CFG file"},
        {"MAXDIR", maxdir, "MAXDIR path is not defined in CFG file"},
        {"HOSTSYSOP", c.hostsysop, "Host SysOp is not defined in CFG file"},
    };
}

int check_params(const config& c, const std::string& maxdir, std::string& message) {
    for (const required_setting& r : required_settings(c, maxdir))
        if (r.value.empty()) {
            message = r.missing;
            return 1;
        }
    return 0;
}

std::string bbsid_from_name(const std::string& argument2) {
    std::size_t cut = argument2.find_last_of("\\/:");
    std::string base = cut == std::string::npos ? argument2 : argument2.substr(cut + 1);
    base = base.substr(0, base.find('.'));
    if (base.size() > 8) base.resize(8);
    return ascii_upper(base);
}

// Hostile archives from the hub, against both ways of unpacking that follow
// the member rules: vesk's built-in unpacking (no EXTRACT set) and
// vesk-unzip as an EXTRACT command. Each archive of the table is refused
// whole: vesk-unzip says so with exit code 3 and unpacks nothing; the
// built-in import ends as a damaged packet (exit code 5), its log naming the
// member and why, with nothing stored, nothing left in TEMPDIR and nothing
// written anywhere else.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/harness.h"
#include "support/import_fixture.h"
#include "support/reply_fixture.h"
#include "support/zip_builder.h"

namespace {

// MESSAGES.DAT of one message, as veskutil mkqwk writes it.
std::string messages_dat(const bbs_tree& bbs) {
    bbs.write("packet.txt", qwk_message(20, "ALL", "A", "ONE", "one\n"));
    run_result r = bbs.run_veskutil({"mkqwk", bbs.path("packet.txt"), bbs.path("MESSAGES.DAT")});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    return bbs.read("MESSAGES.DAT");
}

struct hostile_case {
    const char* name;
    // The archive's members; MESSAGES.DAT is the packet's own unless the
    // case gives its own data.
    std::vector<zip_entry> (*members)(const std::string& dat);
    std::string reason;  // what the log says after "Damaged packet:PACKET. "
};

std::vector<zip_entry> with_dat(const std::string& dat, std::vector<zip_entry> more) {
    more.insert(more.begin(), zip_entry("MESSAGES.DAT", dat));
    return more;
}

zip_entry declaring(zip_entry e, std::uint32_t size) {
    e.declared = size;
    return e;
}

// Twenty megabytes of zeros, deflated once: thirteen such members declare
// more than the limit together, from an archive of a few hundred kilobytes.
const std::string& zeros_packed() {
    static const std::string p = deflate_raw(std::string(20u << 20, '\0'));
    return p;
}

const hostile_case cases[] = {
    {"a name climbing out", [](const std::string& d) { return with_dat(d, {{"../evil.ptr", "x"}}); },
     "Member ../evil.ptr: the name climbs out of the directory (..)"},
    {"an absolute name", [](const std::string& d) { return with_dat(d, {{"/tmp/evil.ptr", "x"}}); },
     "Member /tmp/evil.ptr: the name is absolute"},
    {"a drive name", [](const std::string& d) { return with_dat(d, {{"C:evil.ptr", "x"}}); },
     "Member C:evil.ptr: the name starts with a drive"},
    {"a backslash", [](const std::string& d) { return with_dat(d, {{"x\\evil.ptr", "x"}}); },
     "Member x\\evil.ptr: the name holds a backslash"},
    {"a device name", [](const std::string& d) { return with_dat(d, {{"NUL.PTR", "x"}}); },
     "Member NUL.PTR: the name is that of a DOS device"},
    {"a device name in a directory", [](const std::string& d) { return with_dat(d, {{"docs/com1.txt", "x"}}); },
     "Member docs/com1.txt: the name is that of a DOS device"},
    {"MESSAGES.DAT a link to a file outside",
     [](const std::string&) { return std::vector<zip_entry>{{"MESSAGES.DAT", "/etc/passwd", 0120777}}; },
     "Member MESSAGES.DAT: a link, not a plain file"},
    {"a directory", [](const std::string& d) { return with_dat(d, {{"docs/", "", 040755}}); },
     "Member docs/: a directory, not a plain file"},
    {"a device", [](const std::string& d) { return with_dat(d, {{"evil.ptr", "", 020644}}); },
     "Member evil.ptr: a device or pipe, not a plain file"},
    {"a duplicate member name", [](const std::string& d) { return with_dat(d, {{"messages.dat", "x"}}); },
     "Member messages.dat: a second member of this name"},
    {"more than 1000 members",
     [](const std::string& d) {
         std::vector<zip_entry> v;
         for (int i = 0; i < 1000; ++i) v.push_back({"F" + std::to_string(i) + ".TXT", "x"});
         return with_dat(d, v);
     },
     "More than 1000 members"},
    {"a member of 4 GiB declared",
     [](const std::string& d) { return std::vector<zip_entry>{declaring(zip_entry("MESSAGES.DAT", d), 0xFFFFFFFEu)}; },
     "Member MESSAGES.DAT: declares 4294967294 bytes, more than the 256 MiB a member may unpack to"},
    {"a zip bomb",
     [](const std::string& d) {
         std::vector<zip_entry> v;
         for (int i = 0; i < 13; ++i) {
             zip_entry e("BOMB" + std::to_string(i) + ".TXT", "");
             e.deflate = true;
             e.packed = zeros_packed();
             v.push_back(declaring(e, 20u << 20));
         }
         return with_dat(d, v);
     },
     "Member BOMB12.TXT: the members up to this one declare more than the 256 MiB an archive may unpack to"},
    {"a member unpacking to more than it declares",
     [](const std::string& d) {
         zip_entry e("MESSAGES.DAT", d + std::string(1u << 20, ' '));
         e.deflate = true;
         return std::vector<zip_entry>{declaring(e, static_cast<std::uint32_t>(d.size()))};
     },
     "Member MESSAGES.DAT: "},
    {"no MESSAGES.DAT", [](const std::string&) { return std::vector<zip_entry>{{"CONTROL.DAT", "x"}}; },
     "Holds no MESSAGES.DAT"},
    {"MESSAGES.DAT only in a directory",
     [](const std::string& d) { return std::vector<zip_entry>{{"dir/MESSAGES.DAT", d}}; }, "Holds no MESSAGES.DAT"},
    {"not an archive", [](const std::string&) { return std::vector<zip_entry>{}; }, "Not an archive that can be read"},
};

TEST(ArchiveHostile, RefusedByTheBuiltInAndByVeskUnzip) {
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bbs_tree bbs;
        bbs.add_area("Local", "msg", "areas/local");
        ASSERT_EQ(bbs.make_areas(), 0);
        bbs.cfg.add("CONFERENCE", "20,Local,0");
        bbs.cfg.remove("EXTRACT");
        bbs.cfg.remove("COMPRESS");
        bbs.write_config();
        const std::vector<zip_entry> members = c.members(messages_dat(bbs));
        bbs.write("qwk/HUB1.QWK", members.empty() ? std::string("This is no archive.\r\n") : build_zip(members));

        bbs.make_dir("look");
        run_result r = run_program(std::string(VESK_TOOLS_DIR) + "/vesk-unzip",
                                   {bbs.path("qwk/HUB1.QWK"), bbs.path("look"), "messages.dat", "netflags.dat", "*.ptr"},
                                   bbs.root(), bbs.env);
        EXPECT_EQ(r.exit_code, 3) << r.err;
        EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
        EXPECT_TRUE(bbs.list("look").empty());

        r = bbs.run_vesk({"I", "HUB1"});
        EXPECT_EQ(r.exit_code, 5);
        const auto log = bbs.log_lines();
        const std::string start = "Damaged packet:" + bbs.path("qwk") + "/HUB1.QWK. " + c.reason;
        bool logged = false;
        for (const auto& l : log) logged = logged || l.rfind(start, 0) == 0;
        EXPECT_TRUE(logged) << start << "\n" << testing::PrintToString(log);
        EXPECT_FALSE(has_line(log, "0 messages processed"));
        EXPECT_TRUE(read_area(bbs.path("areas/local"), false).empty());
        EXPECT_FALSE(bbs.exists("$temp$"));
        EXPECT_FALSE(bbs.exists("evil.ptr"));
        EXPECT_FALSE(bbs.exists("/tmp/evil.ptr"));
        EXPECT_TRUE(bbs.exists("qwk/HUB1.QWK"));
    }
}

}  // namespace

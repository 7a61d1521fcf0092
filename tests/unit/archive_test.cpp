// The archive layer: which member names the rules refuse, how members are
// unpacked into a directory that already holds files and links, that a ZIP
// member read straight from its entry is what libarchive gives, and how a
// ZIP is written over an old one, keeping its other members.
#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

#include "archive/archive_reader.h"
#include "archive/archive_writer.h"
#include "archive/member_rules.h"
#include "archive/zip_local.h"
#include "platform/dos_fault.h"
#include "support/harness.h"
#include "support/zip_builder.h"

namespace {

// Near misses stand beside real refusals: COM0 and LPT10.TXT pass while COM9.TXT and lpt1.a.b do
// not, and a..b.ptr passes because two dots count only as a whole path part. Device names are
// matched in any case, after a directory (x/clock$.dat) and up to the first dot.
TEST(ArchiveRules, MemberNames) {
    const struct {
        const char* name;
        const char* refused;  // "" for a safe name
    } cases[] = {
        {"MESSAGES.DAT", ""},
        {"docs/readme.txt", ""},
        {"a..b.ptr", ""},
        {"CONSOLE.TXT", ""},  // a device only by its whole base name
        {"COM0", ""},
        {"LPT10.TXT", ""},
        {"", "the name is empty"},
        {"/etc/passwd", "the name is absolute"},
        {"c:x.ptr", "the name starts with a drive"},
        {"x\\y.ptr", "the name holds a backslash"},
        {"..", "the name climbs out of the directory (..)"},
        {"a/../../b", "the name climbs out of the directory (..)"},
        {"nul", "the name is that of a DOS device"},
        {"Aux.Ptr", "the name is that of a DOS device"},
        {"x/clock$.dat", "the name is that of a DOS device"},
        {"COM9.TXT", "the name is that of a DOS device"},
        {"lpt1.a.b", "the name is that of a DOS device"},
    };
    // The whole reason is compared, not just whether there is one, so rewording a reason in the
    // rules means changing its rows here.
    for (const auto& c : cases) EXPECT_EQ(unsafe_member_name(c.name), c.refused) << c.name;
}

// A ZIP written into the tree, the source for the calls below.
archive_source zip_in(const temp_tree& t, const std::string& rel, const std::vector<zip_entry>& members) {
    t.write(rel, build_zip(members));
    // One case below rewrites hub.zip after this returns, so it counts on the source reading the
    // file only when it is used.
    return archive_source::file(t.path(rel));
}

TEST(ArchiveExtract, OnlyTheChosenMembersNeverThroughAnExistingNameOrLink) {
    temp_tree t;
    t.write("outside.txt", "not to be touched");
    t.make_dir("dest");
    // The link differs from the member's name only in case. A member written through it would
    // change outside.txt, which the last check would show.
    ASSERT_EQ(::symlink(t.path("outside.txt").c_str(), t.path("dest/messages.dat").c_str()), 0);
    t.write("dest/NetFlags.Dat", "an old one");
    const archive_source src = zip_in(
        t, "hub.zip", {{"MESSAGES.DAT", "new messages"}, {"NETFLAGS.DAT", ""}, {"OTHER.TXT", "left in the archive"}});

    std::vector<std::string> written;
    ASSERT_TRUE(
        archive_extract(src, t.path("dest"), members_matching({"messages.dat", "netflags.dat"}), written).ok());
    // The lower-case patterns pick the upper-case members, and the names come back as the archive
    // spells them, in archive order.
    EXPECT_EQ(written, (std::vector<std::string>{"MESSAGES.DAT", "NETFLAGS.DAT"}));
    // Exactly two names: the link messages.dat and the old NetFlags.Dat must be gone, not left
    // beside new files that differ only in case. It also proves that the empty NETFLAGS.DAT was
    // created.
    EXPECT_EQ(t.list("dest"), (std::vector<std::string>{"MESSAGES.DAT", "NETFLAGS.DAT"}));
    EXPECT_EQ(t.read("dest/MESSAGES.DAT"), "new messages");
    EXPECT_EQ(t.read("dest/NETFLAGS.DAT"), "");
    EXPECT_EQ(t.read("outside.txt"), "not to be touched");
}

// In each case A.PTR unpacks well and B.PTR then fails, so there is a finished file to take back.
TEST(ArchiveExtract, AFailureRemovesWhatTheCallWrote) {
    struct fail_case {
        const char* name;
        void (*prepare)(const temp_tree&);
        archive_status status;
    };
    const fail_case cases[] = {
        // B.PTR's bytes do not match its CRC: found only while unpacking.
        {"a member failing its CRC",
         [](const temp_tree& t) {
             // The members are stored, not deflated, so the text bbbb can be found in the archive
             // as it is. Four bytes replace four, which keeps the sizes and offsets right and
             // leaves only the CRC wrong.
             std::string z = t.read("hub.zip");
             z.replace(z.find("bbbb"), 4, "cccc");
             t.write("hub.zip", z);
         },
         archive_status::damaged},
        {"a directory where a member goes", [](const temp_tree& t) { t.make_dir("dest/b.ptr"); },
         archive_status::write_failed},
        {"a full disk at the second write",
         [](const temp_tree&) { dos_fault_arm(DOS_FAULT_WRITE, 2, ENOSPC); }, archive_status::no_room},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        temp_tree t;
        t.make_dir("dest");
        const archive_source src = zip_in(t, "hub.zip", {{"A.PTR", "aaaa"}, {"B.PTR", "bbbb"}});
        // This comes after zip_in because the CRC case needs the archive to be there, and before
        // the extraction that has to meet the trouble.
        c.prepare(t);
        std::vector<std::string> written;
        const archive_result r = archive_extract(src, t.path("dest"), members_matching({"*.ptr"}), written);
        // Cleared before the checks, so that a fault still armed cannot reach them or the next
        // case.
        dos_fault_clear();
        EXPECT_EQ(r.status, c.status) << r.text();
        EXPECT_EQ(r.member, "B.PTR");
        // A.PTR was unpacked before the failure, yet the list must not name it, as its file is
        // removed too.
        EXPECT_TRUE(written.empty());
        EXPECT_FALSE(t.exists("dest/A.PTR"));
        // In the directory case dest/b.ptr is still there; this looks for the upper-case name,
        // which must not appear.
        EXPECT_FALSE(t.exists("dest/B.PTR"));
    }
}

// Lines as a packet's text holds them, enough of them for several of the
// pieces the direct reader inflates at a time.
std::string long_text() {
    std::string s;
    for (int i = 0; s.size() < 700000; ++i)
        s += "Line " + std::to_string(i) + " of a message, as long as a line of text may be\r";
    return s;
}

// The archives of the table below, as temp_tree files: made by Info-ZIP
// (zip), or byte by byte.
std::string info_zip(const temp_tree& t, bool to_a_pipe) {
    // The three files stay in the tree after the call, and the ZipLocalWalk test compares the
    // unpacked bytes with them.
    t.write("in/MESSAGES.DAT", long_text());
    t.write("in/CONTROL.DAT", "Hub\r\n");
    t.write("in/NETFLAGS.DAT", "");
    // Written to a pipe, zip cannot go back to put the sizes in each local
    // header: they follow the data, in a data descriptor.
    const std::string cmd = std::string("zip -q ") + (to_a_pipe ? "- MESSAGES.DAT CONTROL.DAT NETFLAGS.DAT | cat >../hub.zip"
                                                                : "../hub.zip MESSAGES.DAT CONTROL.DAT NETFLAGS.DAT");
    // Run inside in/, so that the member names carry no directory; hub.zip lands one level up, at
    // the root of the tree.
    EXPECT_EQ(run_program("/bin/sh", {"-c", cmd}, t.path("in"), clean_env(t.root())).exit_code, 0);
    return t.read("hub.zip");
}

zip_entry deflated(std::string data) {
    zip_entry e("MESSAGES.DAT", std::move(data));
    // With packed left empty, build_zip deflates the data itself. A case that sets packed changes
    // only the stream: the declared size and CRC still come from data.
    e.deflate = true;
    return e;
}

// A sound stored member goes first, so a reader has to step over one entry to reach the odd one,
// and has already written a file when that one fails.
std::string one_member(zip_entry e) { return build_zip({{"CONTROL.DAT", "Hub\r\n"}, std::move(e)}); }

// No case states an expected result. Each archive is unpacked both ways, and the direct reader
// must agree with libarchive on status, message and files, whatever libarchive makes of it.
TEST(ArchiveExtract, StraightFromTheEntriesAsThroughLibarchive) {
    const std::string text = long_text();
    struct direct_case {
        const char* name;
        std::function<std::string(const temp_tree&)> archive;
    };
    const direct_case cases[] = {
        {"Info-ZIP's packet", [](const temp_tree& t) { return info_zip(t, false); }},
        {"Info-ZIP writing to a pipe", [](const temp_tree& t) { return info_zip(t, true); }},
        {"bytes after the deflate stream",
         [&](const temp_tree&) {
             zip_entry e = deflated(text);
             // The packed size in the headers counts the four extra bytes, so the stream ends
             // before the member's data does.
             e.packed = deflate_raw(text) + "more";
             return one_member(e);
         }},
        {"a deflate stream cut short",
         [&](const temp_tree&) {
             zip_entry e = deflated(text);
             // The headers give 1000 as the packed size, so the next header is where it should be;
             // only the stream lacks its end.
             e.packed = deflate_raw(text).substr(0, 1000);
             return one_member(e);
         }},
        {"no deflate stream at all",
         [&](const temp_tree&) {
             zip_entry e = deflated(text);
             // The first byte already fails: its low three bits, all set, announce a last block of
             // the reserved type 3.
             e.packed = std::string(5000, '\xFF');
             return one_member(e);
         }},
        {"unpacking to more than declared",
         [&](const temp_tree&) {
             zip_entry e = deflated(text);
             // One byte is enough: 700027 declared for 700028 unpacked, while the CRC is still
             // that of the whole text.
             e.declared = static_cast<std::uint32_t>(text.size() - 1);
             return one_member(e);
         }},
        {"unpacking to less than declared",
         [&](const temp_tree&) {
             zip_entry e = deflated(text);
             e.declared = static_cast<std::uint32_t>(text.size() + 1);
             return one_member(e);
         }},
        {"a wrong CRC, deflated",
         [&](const temp_tree&) {
             zip_entry e = deflated(text);
             e.crc = 12345;
             return one_member(e);
         }},
        {"a wrong CRC, stored",
         [&](const temp_tree&) {
             zip_entry e("MESSAGES.DAT", text);
             e.crc = 12345;
             return one_member(e);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        temp_tree t;
        t.write("hub.zip", c.archive(t));
        archive_result got[2];
        std::vector<std::string> written[2];
        for (int direct = 0; direct < 2; ++direct) {
            const std::string dest = direct ? "direct" : "libarchive";
            t.make_dir(dest);
            // The switch outlives the call, so it is turned back on after each round and later
            // tests read directly again. Round 0 goes through libarchive, round 1 straight from
            // the entries.
            archive_direct_reading(direct == 1);
            got[direct] = archive_extract(archive_source::file(t.path("hub.zip")), t.path(dest), members_matching({}),
                                          written[direct]);
            archive_direct_reading(true);
        }
        EXPECT_EQ(got[1].status, got[0].status) << got[1].text() << " / " << got[0].text();
        EXPECT_EQ(got[1].text(), got[0].text());
        EXPECT_EQ(written[1], written[0]);
        EXPECT_EQ(t.list("direct"), t.list("libarchive"));
        // When both ways fail nothing is listed as written, and the checks above carry the
        // comparison alone.
        for (const std::string& name : written[0]) EXPECT_EQ(t.read("direct/" + name), t.read("libarchive/" + name));
    }
}

TEST(ZipLocalWalk, TakesInfoZipsEntriesAndStopsAtADataDescriptor) {
    for (bool to_a_pipe : {false, true}) {
        SCOPED_TRACE(to_a_pipe ? "to a pipe" : "to a file");
        temp_tree t;
        // Called for the hub.zip and the input files it leaves in the tree; the returned bytes are
        // not needed.
        info_zip(t, to_a_pipe);
        const archive_source src = archive_source::file(t.path("hub.zip"));
        std::vector<archive_member> listed;
        ASSERT_TRUE(archive_list(src, listed).ok());
        ASSERT_EQ(listed.size(), 3u);
        zip_local_walk walk(src);
        for (const archive_member& m : listed) {
            SCOPED_TRACE(m.name);
            // The walk is asked for the members in the order of the listing. For the piped archive
            // it must give null for each one, not just for the first.
            const zip_local_entry* e = walk.next(m);
            if (to_a_pipe) {
                EXPECT_EQ(e, nullptr);
                continue;
            }
            ASSERT_NE(e, nullptr);
            std::string bytes;
            EXPECT_EQ(walk.read(*e,
                                [&](const std::uint8_t* b, std::size_t n) {
                                    // Appended, not assigned, since a long member may arrive in
                                    // several pieces.
                                    bytes.append(reinterpret_cast<const char*>(b), n);
                                    return true;
                                }),
                      zip_local_walk::outcome::done);
            EXPECT_EQ(bytes, t.read("in/" + m.name));
        }
    }
}

// The members of an archive, name and bytes, in order, as the reader
// unpacks them.
std::vector<std::pair<std::string, std::string>> contents(const temp_tree& t, const std::string& rel) {
    std::vector<std::pair<std::string, std::string>> out;
    std::vector<archive_member> listed;
    EXPECT_TRUE(archive_list(archive_source::file(t.path(rel)), listed).ok());
    t.make_dir("look");
    std::vector<std::string> written;
    EXPECT_TRUE(archive_extract(archive_source::file(t.path(rel)), t.path("look"), members_matching({}), written).ok());
    for (const archive_member& m : listed) {
        // Order and names come from the listing, not from the directory, so a test can check where
        // a member stands in the archive.
        out.emplace_back(m.name, t.read("look/" + m.name));
        (void)::unlink(t.path("look/" + m.name).c_str());
    }
    return out;
}

TEST(ZipWrite, KeepsTheOldMembersAndReplacesThoseOfTheFilesNames) {
    temp_tree t;
    // The old headers.dat is in lower case and the new file in upper case, to show that a
    // replacement is matched without regard to case.
    t.write("rep/HUB1.REP",
            build_zip({{"HUB1.MSG", "the old replies"}, {"TODOOR.EXT", "AREA 12 D\r\n"}, {"headers.dat", "[80]\r\n"}}));
    t.write("work/HUB1.MSG", "the old replies and the new");
    t.write("work/HEADERS.DAT", "[80]\r\n[100]\r\n");
    t.write("work/NEW.TXT", "added");
    const std::vector<zip_file> files = {{"HUB1.MSG", t.path("work/HUB1.MSG")},
                                         {"HEADERS.DAT", t.path("work/HEADERS.DAT")},
                                         {"NEW.TXT", t.path("work/NEW.TXT")}};
    ASSERT_TRUE(zip_write(t.path("rep/HUB1.REP"), t.path("rep/HUB1.RE$"), files, t.path("rep/HUB1.REP")).ok());
    EXPECT_EQ(contents(t, "rep/HUB1.REP"), (std::vector<std::pair<std::string, std::string>>{
                                               {"HUB1.MSG", "the old replies and the new"},
                                               {"TODOOR.EXT", "AREA 12 D\r\n"},
                                               {"HEADERS.DAT", "[80]\r\n[100]\r\n"},
                                               {"NEW.TXT", "added"}}));
    // The temporary HUB1.RE$ must be gone once the write has succeeded.
    EXPECT_EQ(t.list("rep"), (std::vector<std::string>{"HUB1.REP"}));
    // Info-ZIP, which hubs and mailers use, reads it.
    EXPECT_EQ(run_program("/usr/bin/unzip", {"-tqq", t.path("rep/HUB1.REP")}, t.root(), clean_env(t.root())).exit_code,
              0);

    // Without an old packet: the files alone.
    ASSERT_TRUE(zip_write(t.path("rep/HUB2.REP"), t.path("rep/HUB2.RE$"), {files[0]}, t.path("rep/HUB2.REP")).ok());
    EXPECT_EQ(contents(t, "rep/HUB2.REP"),
              (std::vector<std::pair<std::string, std::string>>{{"HUB1.MSG", "the old replies and the new"}}));
}

TEST(ZipWrite, AFailureLeavesTheOldArchiveAndNoTemporary) {
    for (dos_fault_op op : {DOS_FAULT_CREATE, DOS_FAULT_WRITE, DOS_FAULT_RENAME}) {
        SCOPED_TRACE(op);
        temp_tree t;
        const std::string old = build_zip({{"HUB1.MSG", "the old replies"}});
        t.write("rep/HUB1.REP", old);
        // A temporary left from before must neither get in the way nor survive, even when the very
        // first create fails.
        t.write("rep/HUB1.RE$", "left by a stopped run");
        t.write("work/HUB1.MSG", std::string(200000, 'x'));
        // Armed only once the tree is ready, so that the first operation of its kind inside
        // zip_write is the one that fails.
        dos_fault_arm(op, 1, ENOSPC);
        const archive_result r = zip_write(t.path("rep/HUB1.REP"), t.path("rep/HUB1.RE$"),
                                           {{"HUB1.MSG", t.path("work/HUB1.MSG")}}, t.path("rep/HUB1.REP"));
        dos_fault_clear();
        // A full disk is write_failed here, with the cause in error, whereas the extraction above
        // reports no_room for the same errno.
        EXPECT_EQ(r.status, archive_status::write_failed);
        EXPECT_EQ(r.error, ENOSPC);
        // Compared byte for byte, so an old archive rewritten with equal members would fail too.
        EXPECT_EQ(t.read("rep/HUB1.REP"), old);
        EXPECT_EQ(t.list("rep"), (std::vector<std::string>{"HUB1.REP"}));
    }
}

}  // namespace

// What reaches the hub and what stays home, over sequences of runs as a BBS
// lives them: users post, the hub's packets come, imports and exports run in
// either order, and the mailer takes each reply packet away. Every message
// written on the BBS goes to the hub once; nothing that came from the hub
// goes back, also after a run that could not save its pointers or its
// import record and the run after it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "msgapi/msgapi.h"
#include "support/harness.h"
#include "support/import_fixture.h"
#include "support/reply_fixture.h"

namespace {

// General (Squish, hub conference 12) with the duplicate check, Tech (*.MSG,
// hub conference 13) without.
void exchange_bbs(bbs_tree& bbs) {
    bbs.add_area("General", "squish", "areas/general");
    bbs.add_area("Tech", "msg", "areas/tech");
    ASSERT_EQ(bbs.make_areas(), 0);
    bbs.cfg.add("CONFERENCE", "12,General,0");
    bbs.cfg.add("CONFERENCE", "13,Tech,0");
    bbs.cfg.set("CRCMETHOD", "2:0");
    bbs.write_config();
}

// One step of a sequence:
//   "post G Subject" / "post T Subject"  a local message in General / Tech
//   "hub G WORD" / "hub T WORD"          the hub's next packet gets a message
//   "I", "E", "E 1", "S a 1"             a run (the packet is made at "I")
//   "fetch"                              the mailer takes the reply packet
//   "packed"                             the hub learns its packet came: the
//                                        next one holds only what follows
// and the sysop's maintenance between runs:
//   "delete G N" / "delete T N"          message number N deleted
//   "purge T K"                          the K oldest messages of Tech
//                                        deleted, the rest renumbered 1..n
//   "reorder"                            AREA.DAT made anew with an area
//                                        Front in front of the others
// The mailer takes each packet right after the export that made it unless
// mailer_follows is off; fault is VESK_FAULT for the next run alone.
struct step_runner {
    step_runner() { exchange_bbs(bbs); }

    bbs_tree bbs;
    std::string packet;                // the hub's next packet, as mkqwk descriptions
    std::vector<std::string> sent;     // subjects the hub got, in order
    std::vector<int> exit_codes;       // of the runs
    bool mailer_follows = true;
    std::string fault;

    // The *.MSG files of Tech by number.
    std::vector<int> tech_numbers() const {
        std::vector<int> n;
        for (const auto& name : bbs.list("areas/tech"))
            if (name.size() > 4 && name.substr(name.size() - 4) == ".msg") n.push_back(std::stoi(name));
        std::sort(n.begin(), n.end());
        return n;
    }

    void delete_message(bool general, int n) {
        if (!general) {
            ASSERT_TRUE(std::filesystem::remove(bbs.path("areas/tech/" + std::to_string(n) + ".msg")));
            return;
        }
        _minf minf;
        minf.def_zone = 1;
        ASSERT_EQ(MsgOpenApi(&minf), 0);
        HAREA a = MsgOpenArea(bbs.path("areas/general").c_str(), MSGAREA_NORMAL, MSGTYPE_SQUISH);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(MsgKillMsg(a, static_cast<dword>(n)), 0);
        MsgCloseArea(a);
        MsgCloseApi();
    }

    // What a purge tool does: the oldest go, the rest are renumbered.
    void purge_tech(int oldest) {
        std::vector<int> n = tech_numbers();
        for (int i = 0; i < oldest && i < static_cast<int>(n.size()); ++i)
            std::filesystem::remove(bbs.path("areas/tech/" + std::to_string(n[i]) + ".msg"));
        int next = 1;
        for (std::size_t i = static_cast<std::size_t>(oldest); i < n.size(); ++i)
            std::filesystem::rename(bbs.path("areas/tech/" + std::to_string(n[i]) + ".msg"),
                                    bbs.path("areas/tech/" + std::to_string(next++) + ".msg"));
    }

    void fetch() {
        if (!bbs.exists("rep/HUB1.REP")) return;
        for (const auto& s : reply_subjects(bbs.path("rep/HUB1.REP"))) sent.push_back(s);
        std::filesystem::remove(bbs.path("rep/HUB1.REP"));
    }

    void operator()(const std::string& step) {
        const std::string what = step.substr(0, step.find(' '));
        const std::string rest = step.size() > what.size() ? step.substr(what.size() + 1) : "";
        if (what == "post") {
            bbs_message m;
            m.subj = rest.substr(2);
            post_messages(bbs.path(rest[0] == 'G' ? "areas/general" : "areas/tech"), rest[0] == 'G', {m});
        } else if (what == "hub") {
            packet += qwk_message(rest[0] == 'G' ? 12 : 13, "ALL", "HUB USER", "HUB " + rest.substr(2),
                                  "hub text " + rest.substr(2) + "\n");
        } else if (what == "fetch") {
            fetch();
        } else if (what == "packed") {
            packet.clear();
        } else if (what == "delete") {
            delete_message(rest[0] == 'G', std::stoi(rest.substr(2)));
        } else if (what == "purge") {
            purge_tech(std::stoi(rest.substr(2)));
        } else if (what == "reorder") {
            bbs.write("areas.txt", "Front,msg," + bbs.path("areas/front") + "\nGeneral,squish," +
                                       bbs.path("areas/general") + "\nTech,msg," + bbs.path("areas/tech") + "\n");
            ASSERT_EQ(bbs.run_veskutil({"mkarea", bbs.path("areas.txt"), bbs.path("max")}).exit_code, 0);
        } else {
            if (what == "I" && !packet.empty()) make_packet(bbs, packet);
            std::vector<std::string> args = {what, "HUB1"};
            for (std::size_t at = rest.empty() ? std::string::npos : 0; at != std::string::npos;) {
                std::size_t end = rest.find(' ', at);
                args.push_back(rest.substr(at, end == std::string::npos ? end : end - at));
                at = end == std::string::npos ? end : end + 1;
            }
            auto env = bbs.env;
            if (!fault.empty()) env["VESK_FAULT"] = fault;
            fault.clear();
            exit_codes.push_back(run_program(VESK_BIN, args, bbs.root(), env).exit_code);
            if (what == "E" && mailer_follows) fetch();
        }
    }
};

struct order_case {
    const char* what;
    std::vector<std::string> steps;
    std::vector<std::string> sent;  // what the hub got, in order
    bool record_left = false;       // the import record still holds entries at the end
};

TEST(Exchange, EveryLocalMessageGoesOnceWhateverTheOrderOfRuns) {
    const order_case cases[] = {
        {"export, then import: the pointer follows the import, as it always did",
         {"post G Local one", "E", "hub G ONE", "I", "E"}, {"Local one"}},
        {"a post, then an import into its area, then the export",
         {"post G Local one", "hub G ONE", "I", "E"}, {"Local one"}},
        {"a post in one area, an import into the other",
         {"post G Local one", "hub T ONE", "I", "E"}, {"Local one"}},
        {"posts in both areas, imports into both, the same packet twice",
         {"post G Local one", "post T Local two", "hub G ONE", "hub T TWO", "I", "I", "E"},
         {"Local one", "Local two"}},
        {"two polls, one importing first, one exporting first",
         {"post G Local one", "hub G ONE", "I", "E", "post G Local two", "hub G TWO", "E", "I", "post T Local three",
          "I", "E"},
         {"Local one", "Local two", "Local three"}},
        {"posts between the hub's messages",
         {"post G Local one", "hub G ONE", "I", "post G Local two", "hub G TWO", "I", "post G Local three", "E"},
         {"Local one", "Local two", "Local three"}},
        {"an export limit of 1 sends the rest in the next run",
         {"post G Local one", "post G Local two", "hub G ONE", "I", "E 1", "E"}, {"Local one", "Local two"}},
        {"an export limit of 1 stops below the hub's messages", {"post G Local one", "post G Local two", "hub G ONE", "I", "E 1"},
         {"Local one"}, true},
        {"Set sends the newest again, whoever wrote them",
         {"post G Local one", "hub G ONE", "I", "E", "S a 1", "E"}, {"Local one", "Hub One"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        step_runner run;
        bbs_tree& bbs = run.bbs;
        for (const auto& s : c.steps) run(s);
        for (int code : run.exit_codes) EXPECT_EQ(code, 0);
        EXPECT_EQ(run.sent, c.sent);
        EXPECT_EQ(bbs.exists("pnt/HUB1.IMP"), c.record_left);
    }
}

// The pointer file after "export, import" with nothing of the BBS's own
// waiting is what it always was: each pointer at the area's last message,
// and nothing beside it but its anchors.
TEST(Exchange, CommonCaseLeavesThePointerFileAsBefore) {
    step_runner run;
    bbs_tree& bbs = run.bbs;
    for (const char* s : {"post G Local one", "E", "hub G ONE", "hub G TWO", "hub T THREE", "I"}) run(s);
    const auto p = pointers_of(bbs.read("pnt/HUB1.PNT"));
    ASSERT_EQ(p.size(), 1000u);
    EXPECT_EQ(p[0], 3u);
    EXPECT_EQ(p[1], 1u);
    EXPECT_EQ(bbs.list("pnt"), (std::vector<std::string>{"HUB1.PN1", "HUB1.PNA", "HUB1.PNT"}));
}

// A run that could not save its pointers or its import record ends with
// exit code 3; after it and a rerun the hub gets the local messages only.
// A run that stored the packet whole before its save failed says that the
// packet is imported whole, so that the script puts it away: imported again,
// it would be stored twice in the areas without a duplicate check.
TEST(Exchange, NothingComesBackAfterAFailedSaveAndARerun) {
    struct save_case {
        const char* what;
        const char* blocked;  // a directory put where the run writes this file
        std::vector<std::string> before;  // steps before the failing import
        const char* report;
        std::vector<std::string> stored_by_failed_run;
        std::vector<std::string> sent;
        bool whole;  // the failed run says "Packet HUB1.QWK imported whole"
    };
    const save_case cases[] = {
        {"pointer file cannot be written, a local post below", "pnt/HUB1.PN$", {"post G Local one"},
         "Error opening/creating pointer file", {"Hub One", "Hub Two"}, {"Local one"}, true},
        {"pointer file cannot be written, nothing local: no pointer file yet", "pnt/HUB1.PN$", {},
         "Error opening/creating pointer file", {"Hub One", "Hub Two"}, {}, true},
        {"import record cannot be written", "pnt/HUB1.IMP", {"post G Local one"}, "Error writing import record", {},
         {"Local one"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        step_runner run;
        bbs_tree& bbs = run.bbs;
        for (const auto& s : c.before) run(s);
        run("hub G ONE");
        run("hub G TWO");
        bbs.make_dir(c.blocked);
        run("I");
        ASSERT_EQ(run.exit_codes, std::vector<int>{3});
        auto log = bbs.log_lines();
        bool reported = false;
        for (const auto& l : log) reported = reported || l.rfind(c.report, 0) == 0;
        EXPECT_TRUE(reported) << testing::PrintToString(log);
        EXPECT_EQ(has_line(log, "Packet HUB1.QWK imported whole"), c.whole) << testing::PrintToString(log);
        EXPECT_EQ(log.back().rfind("Log closed on ", 0), 0u);
        std::vector<std::string> stored;
        for (const auto& m : read_area(bbs.path("areas/general"), true))
            if (m.subj().rfind("Hub", 0) == 0) stored.push_back(m.subj());
        EXPECT_EQ(stored, c.stored_by_failed_run);

        // The cause gone: the export, a rerun of the import and another
        // export.
        std::filesystem::remove_all(bbs.path(c.blocked));
        run("E");
        run("I");
        run("E");
        EXPECT_EQ(run.exit_codes, (std::vector<int>{3, 0, 0, 0}));
        EXPECT_EQ(run.sent, c.sent);
        std::vector<std::string> all;
        for (const auto& m : read_area(bbs.path("areas/general"), true)) all.push_back(m.subj());
        EXPECT_EQ(std::count(all.begin(), all.end(), "Hub One"), 1);
        EXPECT_EQ(std::count(all.begin(), all.end(), "Hub Two"), 1);
    }
}

// A Set that cannot save what it did ends with exit code 3 and says why in
// the log: the pointer file, or the import record, which must forget what
// Set asked to send again. Run again once the cause is gone, it does.
TEST(Exchange, ASetThatCannotSaveSaysSo) {
    struct set_case {
        const char* blocked;  // a directory put where Set writes this file
        const char* report;
    };
    const set_case cases[] = {
        {"pnt/HUB1.PN$", "Error opening/creating pointer file"},
        {"pnt/HUB1.IM$", "Error writing import record"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.blocked);
        step_runner run;
        bbs_tree& bbs = run.bbs;
        for (const char* s : {"post G Local one", "post T Local two", "hub G ONE", "hub T TWO", "I"}) run(s);
        bbs.make_dir(c.blocked);
        run("S 0 1");
        EXPECT_EQ(run.exit_codes.back(), 3);
        const auto log = bbs.log_lines();
        EXPECT_TRUE(std::any_of(log.begin(), log.end(), [&](const std::string& l) { return l.rfind(c.report, 0) == 0; }))
            << bbs.log();
        EXPECT_EQ(log.back().rfind("Log closed on ", 0), 0u);

        std::filesystem::remove_all(bbs.path(c.blocked));
        run("S 0 1");
        run("E");
        EXPECT_EQ(run.sent, (std::vector<std::string>{"Hub One", "Local two"}));
    }
}

// What a run stopped before its last rename left in POINTERDIR goes with the
// next run of the hub, whichever command it is.
TEST(Exchange, AReplacementLeftUnrenamedGoesWithTheNextRun) {
    struct left_case {
        const char* file;
        std::vector<const char*> commands;  // those whose run removes it
    };
    const left_case cases[] = {
        {"pnt/HUB1.IM$", {"E", "I", "S a 0"}},  // the import record's
        {"pnt/HUB1.RS$", {"I"}},                // the packet's rest's
    };
    for (const auto& c : cases) {
        for (const char* command : c.commands) {
            SCOPED_TRACE(std::string(c.file) + ", " + command);
            step_runner run;
            bbs_tree& bbs = run.bbs;
            run("hub G ONE");
            bbs.write(c.file, "a record a stopped run was writing");
            run(command);
            EXPECT_EQ(run.exit_codes, std::vector<int>{0});
            EXPECT_FALSE(bbs.exists(c.file));
        }
    }
}

// What an export stopped while it packed leaves (its packet's directory, the
// pending pointers half written) goes with the next run of the hub, whatever
// the command, also an import that finds no packet.
TEST(Exchange, WhatAStoppedExportLeftGoesWithTheNextRunOfAnyCommand) {
    for (const char* command : {"E", "I", "S a 0"}) {
        SCOPED_TRACE(command);
        step_runner run;
        bbs_tree& bbs = run.bbs;
        bbs.make_dir("rep/HUB1.RE$");
        bbs.write("rep/HUB1.RE$/HUB1.REP", "a packet a stopped export was making");
        bbs.write("pnt/HUB1.PP$", "pending pointers a stopped export was writing");
        run(command);
        EXPECT_EQ(run.exit_codes, std::vector<int>{0});
        EXPECT_FALSE(bbs.exists("rep/HUB1.RE$"));
        EXPECT_FALSE(bbs.exists("pnt/HUB1.PP$"));
    }
}

// An export stopped at any write, rename or create, with or without APPEND,
// the mailer taking whatever packet is there before the next export: the
// hub gets every local message once. With APPEND a packet waits unfetched
// when the stopped export adds to it.
TEST(Exchange, NoStopOfAnExportHandsAReplyOverTwice) {
    constexpr int KILLED = 128 + 9;
    for (const bool append : {false, true}) {
        for (const char* kind : {"write", "rename", "create"}) {
            int n = 1;
            for (; n < 200; ++n) {
                SCOPED_TRACE(std::string(append ? "APPEND, " : "") + "killed before " + kind + " " + std::to_string(n));
                step_runner run;
                bbs_tree& bbs = run.bbs;
                if (append) {
                    bbs.cfg.set("APPEND", "Y");
                    bbs.write_config();
                }
                run.mailer_follows = false;
                for (const char* s : {"post G Local one", "post T Local two", "E"}) run(s);
                if (!append) run("fetch");
                run("post G Local three");
                run.fault = std::string(kind) + ":" + std::to_string(n) + ":KILL";
                run("E");
                const bool killed = run.exit_codes.back() == KILLED;
                for (const char* s : {"fetch", "E", "fetch"}) run(s);
                std::vector<std::string> got = run.sent;
                std::sort(got.begin(), got.end());
                EXPECT_EQ(got, (std::vector<std::string>{"Local one", "Local three", "Local two"}));
                EXPECT_EQ(run.exit_codes.back(), 0);
                if (!killed) break;
            }
            EXPECT_LT(n, 200);
        }
    }
}

// An export stopped after its pending pointers were written, its packet
// not yet under its name, then the next export stopped while it packs: the
// first packet never reached the mailer, and neither stop may make its
// pointers stand.
TEST(Exchange, AnExportStoppedAfterAStoppedHandoverLosesNothing) {
    constexpr int KILLED = 128 + 9;
    for (const char* kind : {"write", "create"}) {
        int n = 1;
        for (; n < 200; ++n) {
            SCOPED_TRACE(std::string("second export killed before ") + kind + " " + std::to_string(n));
            // The first stop: the rename that would give the packet its name.
            std::unique_ptr<step_runner> run;
            for (int r = 1; r < 20 && !run; ++r) {
                run = std::make_unique<step_runner>();
                run->mailer_follows = false;
                run->operator()("post G Local one");
                run->fault = "rename:" + std::to_string(r) + ":KILL";
                run->operator()("E");
                if (!run->bbs.exists("pnt/HUB1.PNP") || !run->bbs.exists("rep/HUB1.RE$/HUB1.REP")) run.reset();
            }
            ASSERT_TRUE(run) << "no stop left pending pointers beside a packet that never took its name";
            run->operator()("post T Local two");
            run->fault = std::string(kind) + ":" + std::to_string(n) + ":KILL";
            run->operator()("E");
            const bool killed = run->exit_codes.back() == KILLED;
            for (const char* s : {"fetch", "E", "fetch"}) run->operator()(s);
            std::vector<std::string> got = run->sent;
            std::sort(got.begin(), got.end());
            EXPECT_EQ(got, (std::vector<std::string>{"Local one", "Local two"}));
            if (!killed) break;
        }
        EXPECT_LT(n, 200);
    }
}

// The sysop deletes the hub's message the pointer stands at; an import
// stores the hub's next one under its number and is stopped before it saves
// the pointers; an import that does not touch that area then saves them.
// The pointer file still names the deleted message's number, which now is
// the new one's: the record must keep the new message from the hub until a
// run has checked that pointer against the area.
TEST(Exchange, AnImportStoppedAfterADeletionSendsNothingBack) {
    constexpr int KILLED = 128 + 9;
    for (const char* kind : {"write", "rename", "create"}) {
        int n = 1;
        for (; n < 200; ++n) {
            SCOPED_TRACE(std::string("killed before ") + kind + " " + std::to_string(n));
            step_runner run;
            for (const char* s : {"hub T ZERO", "I", "packed", "hub T ONE", "I", "delete T 2", "packed", "hub T TWO"})
                run(s);
            run.fault = std::string(kind) + ":" + std::to_string(n) + ":KILL";
            run("I");
            const bool killed = run.exit_codes.back() == KILLED;
            for (const char* s : {"packed", "hub G OTHER", "I", "E"}) run(s);
            EXPECT_EQ(run.sent, std::vector<std::string>{});
            if (!killed) break;
        }
        EXPECT_LT(n, 200);
    }
}

// With APPEND the reply message file continues the packet still waiting.
// The mailer taking that packet once it is unpacked (here the EXTRACT
// command itself, right after unpacking it), long before the new one is
// made, must not bring its replies to the hub again inside the new packet.
TEST(Exchange, AppendToAPacketTheMailerTakesMeanwhileSendsNothingTwice) {
    step_runner run;
    bbs_tree& bbs = run.bbs;
    bbs.write("unzip-then-mailer",
              "#!/bin/sh\n" + std::string(VESK_TOOLS_DIR) + "/vesk-unzip \"$@\" || exit $?\nmv \"$1\" \"$1.taken\"\n");
    ASSERT_EQ(::chmod(bbs.path("unzip-then-mailer").c_str(), 0755), 0);
    bbs.cfg.set("APPEND", "Y");
    bbs.cfg.set("EXTRACT", bbs.path("unzip-then-mailer"));
    bbs.write_config();
    run.mailer_follows = false;
    for (const char* s : {"post G Local one", "E", "post G Local two", "E"}) run(s);
    ASSERT_TRUE(bbs.exists("rep/HUB1.REP.taken"));
    std::vector<std::string> got = reply_subjects(bbs.path("rep/HUB1.REP.taken"));
    for (const char* s : {"fetch", "E", "fetch"}) run(s);
    got.insert(got.end(), run.sent.begin(), run.sent.end());
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, (std::vector<std::string>{"Local one", "Local two"}));
}

// An export whose pointers cannot be saved ends with exit code 3, and no
// packet reaches the mailer that its pointers do not account for: one
// whose pending pointers could not be written is taken back; once they are
// written, the packet goes and the next run saves them.
TEST(Exchange, AnExportThatCannotSaveItsPointersSendsNothingTwice) {
    struct unsaved_case {
        const char* blocked;  // a directory put where the export writes this file
        bool packet_left;     // the failed run leaves its packet for the mailer
    };
    const unsaved_case cases[] = {
        {"pnt/HUB1.PP$", false},
        {"pnt/HUB1.PN$", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.blocked);
        step_runner run;
        bbs_tree& bbs = run.bbs;
        run.mailer_follows = false;
        for (const char* s : {"post G Local one", "post T Local two"}) run(s);
        bbs.make_dir(c.blocked);
        run("E");
        EXPECT_EQ(run.exit_codes.back(), 3);
        const auto log = bbs.log_lines();
        EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](const std::string& l) {
            return l.rfind("Error opening/creating pointer file", 0) == 0;
        })) << bbs.log();
        EXPECT_EQ(bbs.exists("rep/HUB1.REP"), c.packet_left);

        run("fetch");
        std::filesystem::remove_all(bbs.path(c.blocked));
        for (const char* s : {"E", "fetch", "E", "fetch"}) run(s);
        EXPECT_EQ(run.sent, (std::vector<std::string>{"Local one", "Local two"}));
        EXPECT_EQ(run.exit_codes, (std::vector<int>{3, 0, 0}));
    }
}

// The sysop's maintenance between runs never makes an export pass over a
// local post or send a hub message back: a message is passed over only when
// it is the message the record or the pointer stood at, wherever deleting,
// purging or renumbering put it, and a pointer stays with its area when
// AREA.DAT is reordered. Where the state cannot tell what of an area went,
// the area is held, the log says so with the Set command, and Set settles it.
TEST(Exchange, MaintenanceBetweenRunsNeverSkipsNorEchoes) {
    struct maintenance_case {
        const char* what;
        std::vector<std::string> steps;
        std::vector<std::string> sent;
        bool held = false;  // an export logged that conference 1 is held
    };
    const maintenance_case cases[] = {
        {"*.MSG: the stored hub message deleted, its number taken by the next post",
         {"post T Local one", "hub T ONE", "I", "delete T 2", "post T Local two", "E"}, {"Local one", "Local two"}},
        {"*.MSG: the stored hub message deleted, its number taken by the hub's next message",
         {"post T Local one", "hub T ONE", "I", "delete T 2", "packed", "hub T TWO", "I", "E"}, {"Local one"}},
        {"*.MSG: a message between those the pointer stands at deleted, the hub's messages stored again and again",
         {"hub T ONE", "hub T TWO", "I", "I", "I", "delete T 5", "E"}, {}},
        {"*.MSG: the message the pointer stands at deleted, the hub's messages stored again and again",
         {"hub T ONE", "hub T TWO", "I", "I", "I", "delete T 6", "E", "post T Local one", "E"}, {"Local one"}},
        {"*.MSG: as before, the next post taking the deleted message's number",
         {"hub T ONE", "hub T TWO", "I", "I", "I", "delete T 6", "post T Local one", "E"}, {"Local one"}},
        {"*.MSG: the newest message sent deleted, its number taken by the next post",
         {"post T Local one", "post T Local two", "E", "delete T 2", "post T Local three", "E"},
         {"Local one", "Local two", "Local three"}},
        {"Squish: the newest message sent deleted",
         {"post G Local one", "post G Local two", "E", "delete G 2", "post G Local three", "E"},
         {"Local one", "Local two", "Local three"}},
        {"Squish: an old message deleted",
         {"post G Local one", "post G Local two", "E", "delete G 1", "post G Local three", "E"},
         {"Local one", "Local two", "Local three"}},
        {"*.MSG purged and renumbered, a local post and a hub message above the pointer",
         {"post T Old one", "post T Old two", "post T Old three", "E", "post T Local one", "hub T ONE", "I", "purge T 1",
          "E"},
         {"Old one", "Old two", "Old three", "Local one"}},
        {"*.MSG purged, the hub's message the pointer stood at stored twice: held until Set",
         {"post T Old one", "E", "hub T ONE", "I", "post T Local one", "hub T TWO", "I", "purge T 2", "E", "S 1 5", "E"},
         {"Old one", "Local one", "Hub One", "Hub Two"}, true},
        {"*.MSG purged and renumbered, then an import and a post",
         {"post T Old one", "post T Old two", "post T Old three", "E", "purge T 2", "hub T ONE", "I", "post T Local one",
          "E"},
         {"Old one", "Old two", "Old three", "Local one"}},
        {"AREA.DAT reordered: an area put in front of the others",
         {"post G Local one", "post T Local two", "E", "hub G ONE", "hub T TWO", "I", "post T Local three", "post G Local four",
          "hub T THREE", "I", "reorder", "E"},
         {"Local one", "Local two", "Local four", "Local three"}},
        {"AREA.DAT reordered, an import first",
         {"post G Local one", "E", "hub G ONE", "I", "reorder", "post G Local two", "hub G TWO", "I", "E"},
         {"Local one", "Local two"}},
        {"every message the pointer stood at purged: held until Set",
         {"post T Local one", "E", "purge T 1", "post T Local two", "E", "E", "S 1 5", "E"},
         {"Local one", "Local two"}, true},
        {"Set between runs after a renumber",
         {"post T Local one", "hub T ONE", "I", "purge T 0", "S 1 1", "E"}, {"Hub One"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        step_runner run;
        bbs_tree& bbs = run.bbs;
        std::string log;
        for (const auto& s : c.steps) {
            bbs.write("vesk.log", "");
            run(s);
            log += bbs.log();
        }
        for (int code : run.exit_codes) EXPECT_EQ(code, 0);
        EXPECT_EQ(run.sent, c.sent);
        const std::string held_line = "Conference 1 not exported: which of its messages went to the hub cannot be told";
        EXPECT_EQ(log.find(held_line) != std::string::npos, c.held) << log;
        if (c.held) {
            EXPECT_NE(log.find("\"vesk set HUB1 1 N\" sends its N newest"), std::string::npos) << log;
        }
    }
}

}  // namespace

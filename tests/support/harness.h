// Test support shared by unit and end-to-end tests: temporary directories,
// files, a small BBS tree, and running the real binaries.
//
// Every test gets a fresh directory of its own (temp_tree); everything a test
// writes, and everything the programs it runs write, stays inside it, and the
// directory goes with the object. bbs_tree adds what an end-to-end test of
// vesk needs: a configuration file built line by line, area files made by the
// real `veskutil mkarea`, and runs of vesk with a clean environment whose
// screen dump, clock and working directory point into the tree.
//
// Typical use:
//
//   bbs_tree bbs;                                   // fresh tree, default settings
//   bbs.add_area("General", "squish", "areas/general");
//   ASSERT_EQ(bbs.make_areas(), 0);                 // AREA.DAT + Area.Ndx in max/
//   bbs.cfg.add("CONFERENCE", "12,General,0");
//   bbs.write_config();                             // HUB1.cfg in the tree's root
//   run_result r = bbs.run_vesk({"I", "HUB1"});
//   EXPECT_EQ(r.exit_code, 0);
//   EXPECT_TRUE(same_lines({"Log file opened on 01/01/00 at 09:05", ...}, bbs.log_lines()));
//   EXPECT_EQ(bbs.screen().text_at(15, 20, 24), "...");
//
// Failures show expected beside actual: use same_lines() for line lists and
// gtest's own EXPECT_EQ for single values.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

// ---------------------------------------------------------------- files

// A fresh directory under /tmp (short, so that directory settings stay far
// below their 62- and 78-character capacities), removed with all its contents
// when the object is destroyed. Relative names are taken from the root;
// absolute names are used as they are.
class temp_tree {
public:
    temp_tree();
    ~temp_tree();
    temp_tree(const temp_tree&) = delete;
    temp_tree& operator=(const temp_tree&) = delete;

    const std::string& root() const { return root_; }
    // root + "/" + rel (rel unchanged when absolute).
    std::string path(std::string_view rel) const;

    // Writes the bytes exactly, creating missing parent directories.
    void write(std::string_view rel, std::string_view bytes) const;
    // The whole file, byte for byte; "" when it cannot be read.
    std::string read(std::string_view rel) const;
    bool exists(std::string_view rel) const;
    // Creates the directory and its missing parents.
    void make_dir(std::string_view rel) const;
    // Names in the directory (no "." and ".."), sorted; empty when missing.
    std::vector<std::string> list(std::string_view rel) const;

private:
    std::string root_;
};

// --------------------------------------------------------------- running

struct run_result {
    int exit_code = -1;   // the exit status; 128 + signal when killed
    std::string out;      // everything written to standard output
    std::string err;      // everything written to standard error
};

// Runs program with args in cwd under exactly the environment env (nothing
// inherited), standard input from /dev/null, output and error captured.
run_result run_program(const std::string& program, const std::vector<std::string>& args,
                       const std::string& cwd, const std::map<std::string, std::string>& env);

// The same on a pseudo-terminal of rows x cols: standard input, output and
// error are the terminal, and out holds every byte the terminal received
// (err stays empty). exit_code is -2 when no pseudo-terminal can be had.
run_result run_on_terminal(const std::string& program, const std::vector<std::string>& args,
                           const std::string& cwd, const std::map<std::string, std::string>& env,
                           int rows = 25, int cols = 80);

// The environment every run starts from: PATH as the test runner has it,
// HOME and TMPDIR set to home, nothing else.
std::map<std::string, std::string> clean_env(const std::string& home);

// ----------------------------------------------------------- comparison

// Succeeds when the lists are equal; otherwise the message shows every line
// numbered, expected beside actual, with the differing ones marked.
::testing::AssertionResult same_lines(const std::vector<std::string>& expected,
                                      const std::vector<std::string>& actual);

// Splits a file written in text mode into its lines: every line must end in
// CR LF. A line ended by a bare LF (or a last line without any end) comes
// back with "<LF>" (or "<no line end>") appended, so a comparison shows it.
std::vector<std::string> crlf_lines(const std::string& bytes);

// ------------------------------------------------------------ screen dump

// The screen dump a run leaves: 25 rows of 80 cells, text and attribute.
struct screen_dump {
    bool ok = false;                              // the dump existed and parsed
    std::vector<std::vector<std::string>> cells;  // [row][column], each a UTF-8 character
    std::vector<std::vector<std::uint8_t>> attrs; // [row][column]

    // Parses the dump format (25 UTF-8 lines of 80 characters, then 25 lines
    // of 160 hex digits).
    static screen_dump parse(const std::string& bytes);

    // len cells from (row, column) on, as UTF-8 text (box lines as the
    // Unicode line characters). Out-of-range cells are dropped.
    std::string text_at(int row, int column, int len) const;
    // The whole row, 80 cells.
    std::string row(int r) const { return text_at(r, 0, 80); }
    std::uint8_t attr(int r, int column) const;
};

// ------------------------------------------------------------- BBS tree

// The configuration file, one KEY=VALUE line per entry, in order. Keys are
// written exactly as given (so tests can write wrong ones).
struct config_lines {
    std::vector<std::pair<std::string, std::string>> lines;

    // Replaces the value of every line with the key, or appends one line.
    void set(const std::string& key, const std::string& value);
    // Appends one more line (CONFERENCE, ALIAS, READONLY, ...).
    void add(const std::string& key, const std::string& value);
    // Drops every line with the key.
    void remove(const std::string& key);
    // "; SYSTEM ..." version-mark comment, then the lines, each ending in "\n".
    std::string text() const;
};

// A BBS in a temp_tree:
//
//   ROOT/HUB1.cfg        the configuration (write_config)
//   ROOT/max/            MAXDIR: AREA.DAT and Area.Ndx (make_areas)
//   ROOT/qwk/ rep/ pnt/  QWKDIR, REPDIR, POINTERDIR
//   ROOT/areas/          a place for message bases
//   ROOT/vesk.log        LOGDIR
//   ROOT/$temp$          TEMPDIR (the default, relative to the working directory)
//   ROOT/screen.txt      the screen dump of the last run
//
// cfg starts with every required setting filled (POSIX paths into the tree),
// EXTRACT the project's vesk-unzip and COMPRESS "zip -j -q". env starts as
// clean_env(root) plus VESK_SCREEN_DUMP and VESK_NOW=2000-01-01 09:05:00;
// tests may change both before a run.
class bbs_tree : public temp_tree {
public:
    bbs_tree();

    config_lines cfg;
    std::map<std::string, std::string> env;

    // Writes cfg.text() (or the given text) to ROOT/<name>.cfg.
    void write_config(const std::string& name = "HUB1") const;
    void write_config_text(const std::string& text, const std::string& name = "HUB1") const;

    // Collects one area for make_areas: its name, "squish" or "msg", and its
    // message path (relative paths are taken from the root).
    void add_area(const std::string& name, const std::string& type, const std::string& path);
    // Runs `veskutil mkarea` on the collected areas into ROOT/max; a record
    // length of 0 keeps the tool's default. Returns its exit code.
    int make_areas(int record_length = 0);

    // Runs vesk (veskutil) in the root with env.
    run_result run_vesk(const std::vector<std::string>& args) const;
    run_result run_veskutil(const std::vector<std::string>& args) const;
    // Runs vesk in the root with env on a pseudo-terminal (run_on_terminal).
    run_result run_vesk_on_terminal(const std::vector<std::string>& args, int rows = 25, int cols = 80) const;

    // The log file's raw bytes and its CR LF lines.
    std::string log() const { return read("vesk.log"); }
    std::vector<std::string> log_lines() const { return crlf_lines(log()); }
    // The screen dump of the last run.
    screen_dump screen() const { return screen_dump::parse(read("screen.txt")); }

private:
    std::string area_description_;
};

// veskutil check: the findings about one configuration, grouped by topic.
//
// A finding is one line for the sysop, marked ok, warning (the run goes on,
// but not as the sysop may think) or error (something that would stop a run
// or lose its work). Topics print in the order they were first used; the
// exit code is 1 when any finding is an error.
#pragma once

#include <string>
#include <string_view>
#include <vector>

enum class level { ok, warning, error };

class findings {
public:
    // Starts (or goes back to) the topic that the next findings belong to.
    void topic(const std::string& name);
    void ok(const std::string& text) { add(level::ok, text); }
    void warning(const std::string& text) { add(level::warning, text); }
    void error(const std::string& text) { add(level::error, text); }
    void add(level l, const std::string& text);

    bool any_error() const;
    // Every topic with its findings, then a closing line with the counts.
    void print() const;

private:
    struct group {
        std::string name;
        std::vector<std::pair<level, std::string>> lines;
    };
    std::vector<group> groups_;
    std::size_t current_ = 0;
};

// "line N: " for the byte offset at in text.
std::string line_of(std::string_view text, std::size_t at);
// The text with what cannot be seen made visible: a UTF-8 byte-order mark as
// <BOM>, a tab as <TAB>, each blank at its start or end as <blank>, any
// other control byte as \xHH.
std::string visible(std::string_view text);
// visible(text) in double quotes.
std::string quoted(std::string_view text);
// A path as the configuration gives it, made visible (a blank at its end
// shows before the separator vesk adds) and shown as the host sees it:
// without a DOS drive, its backslashes (those the sysop wrote, and the one
// vesk adds to a directory) are "/"; a path with a drive keeps them.
std::string shown(std::string_view path);
// Edit distance, letters compared without case.
std::size_t edit_distance(std::string_view a, std::string_view b);

// What the terminal on standard output can show, asked once at start-up.
//
// Two questions decide how the video buffer reaches a terminal:
// - Can it move the cursor? Not when TERM is "dumb", nor when the terminal
//   database knows TERM and gives it no cursor addressing (cup): a printing
//   terminal, an editor's shell buffer. Such a terminal gets the screen as
//   plain lines. A TERM that is unset or unknown to the database counts as
//   one that can (the VT100 sequences every terminal emulator takes).
// - Does the locale's character set (LC_ALL, LC_CTYPE, LANG) hold the box
//   lines? Only a UTF-8 one does; any other gets ASCII in their place.
// The locale is only looked at: the program's own locale stays "C".
#pragma once

struct terminal_caps {
    bool moves_cursor = true;
    bool utf8 = true;
};

// REQUIRES: fd is open (the terminal the answers are for).
terminal_caps terminal_caps_of(int fd);

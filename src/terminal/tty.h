// These helpers work the terminal line underneath the terminal console: its raw mode, its size,
// writing to it whole, and what it says about its colours.  They are small POSIX
// helpers with no state of their own.
#pragma once

#include <termios.h>

#include <string_view>

#include "terminal/ansi_writer.h"

namespace gs::terminal::tty {

// Gives the settings the program reads keys under, made from the terminal's own:
// no line editing or echo (ICANON, ECHO off), no signals from keys (ISIG
// off: Ctrl-C, Ctrl-\ and Ctrl-Z arrive as bytes), no flow control (IXON and
// IXOFF off: Ctrl-S and Ctrl-Q are keys), no translation of input (ICRNL,
// INLCR, IGNCR off: Enter is 0x0D and Ctrl-J 0x0A), no output processing
// (OPOST off: every byte written reaches the terminal as it is), 8-bit
// characters, and a read returns as soon as one byte is there.
termios raw_mode(const termios& cooked);

// Gives the terminal's size in rows and columns; false when it cannot be told
// (not a terminal, or a terminal that reports 0 x 0).
bool window_size(int fd, int& rows, int& columns);

// Writes every byte, going on after short writes and interrupted calls (and
// waiting for room on a terminal opened non-blocking).  False when the
// terminal refuses (hung up, closed).  Async-signal-safe.
bool write_all(int fd, const char* bytes, std::size_t n);
inline bool write_all(int fd, std::string_view bytes) { return write_all(fd, bytes.data(), bytes.size()); }

// Gives the number of colours the terminfo entry of `term` gives (0 for an entry
// without colours), or -1 when there is no entry (or the program is built
// without terminfo).
int terminfo_colours(const char* term);

// Tells whether a terminal draws 16 foreground colours (SGR 90-97), 8, or none,
// from what the environment and terminfo say: COLORTERM set (truecolor,
// 24bit ...) or a terminfo entry with 16 colours or more means 16; an entry
// with 8 to 15 means 8, one with fewer none; with no entry the name decides
// (*256color*, *16color*, *direct*, kitty*, ... mean 16, anything else 8).
ColourDepth colour_depth_for(std::string_view term, std::string_view colorterm, int terminfo_colours);

// Tells whether the terminal `term` can move its cursor to a row and column: its
// terminfo entry has the capability (cup); with no entry, any name but
// "dumb" is taken to be able to.
bool cursor_addressable(const char* term);

// Gives the character set of the locale that the environment names (LC_ALL, else
// LC_CTYPE, else LANG; none of them: the POSIX locale, ASCII): UTF-8 or not.
// A locale that is not installed is judged by its name (".UTF-8", ".utf8").
Charset locale_charset();

}  // namespace gs::terminal::tty

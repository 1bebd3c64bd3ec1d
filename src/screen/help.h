// Help windows, read by topic from the help file.
//
// The help file is plain text.  A line that starts with "@" begins a topic:
// the topic's name (up to 8 characters, compared in capitals) and, after a
// blank, the window's title.  The lines that follow, up to the next topic,
// are the topic's text, shown as they stand.  Lines that start with ";"
// before the first topic are comments.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace gs::screen {

struct HelpTopic {
  std::string title;
  std::vector<std::string> lines;
};

// A help file is read up to this size, in bytes; a larger one counts as missing.
inline constexpr std::size_t kHelpFileMaxBytes = std::size_t{1024} * 1024;

// Reads a help file; false when it cannot be opened, is not a regular file
// (a FIFO, a device, a directory, or a link to one) or is larger than
// kHelpFileMaxBytes.  It never waits.
bool read_help_file(const std::string& path, std::map<std::string, HelpTopic>& topics);

// Shows the help window of `topic` from the help file that set_help named,
// placed from the last display position; returns when the user closes it
// (Esc, Enter, q, F1 or Shift-F1, Ctrl-Esc or its Ctrl-] fallback), with the
// display as it was.  Up, Down, PgUp, PgDn, Home and End scroll a long
// topic, and so does the mouse's wheel; a click outside the window closes
// it; the key line says which keys do something.  When the file or the
// topic cannot be found it shows the reason instead until a key is pressed.
// Ctrl-Break shows its stop box from either.
void show_help(std::string_view topic);

inline constexpr std::string_view kHelpFileMissing = "Help file cannot be found";
// A help file that is there but is no regular file (a FIFO, a directory, a
// device, or a link to one) is named for what it is: "Help file is a FIFO,
// not a regular file".
inline constexpr std::string_view kHelpFileIs = "Help file is ";
inline constexpr std::string_view kHelpFileNotRegular = ", not a regular file";
inline constexpr std::string_view kHelpTopicMissing = "No help for this topic can be found";
inline constexpr std::string_view kHelpUnavailable = "No help is available";

}  // namespace gs::screen

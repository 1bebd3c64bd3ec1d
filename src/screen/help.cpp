#include "screen/help.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "base/file_descriptor.h"
#include "base/file_names.h"
#include "screen/box.h"
#include "screen/runtime.h"
#include "screen/stop_box.h"
#include "terminal/cells.h"
#include "terminal/console.h"
#include "terminal/key_codes.h"

namespace gs::screen {

namespace {

constexpr std::uint8_t kHelpColour = 0x70;  // black on light grey
constexpr int kMaxRows = 20;                // the window, frame included
constexpr int kMaxColumns = 76;

std::string upper(std::string_view s) {
  std::string u(s);
  for (char& c : u)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return u;
}

// Draws a framed window of the run time and returns what it covers.
std::vector<terminal::Cell> open_window(int top, int left, int rows, int columns, std::string_view title) {
  auto saved = save_rect(top, left, rows, columns);
  draw_frame(kSingleLines, top, left, rows, columns, kHelpColour, title);
  return saved;
}

// Tells whether the last mouse report is a click outside a window.
bool clicked_outside(int top, int left, int rows, int columns) {
  const terminal::MouseEvent e = last_mouse();
  return e.single_click() && !inside(e.row, e.column, top, left, rows, columns);
}

// Shows a small window with one message, until any key.
void show_message(std::string_view message) {
  const std::string hint = "Press any key";
  const int columns = static_cast<int>(std::max(message.size(), hint.size())) + 4;
  const int rows = 4;
  int top, left;
  place_window(rows, columns, runtime().last_position(), top, left);
  const auto saved = open_window(top, left, rows, columns, "Help");
  put_text(top + 1, left + 2, message, kHelpColour);
  put_text(top + 2, left + 2, hint, kHelpColour);
  const terminal::CursorState cursor = runtime().cursor();
  runtime().cursor().visible = false;
  // Any key closes it, and so does a click outside it.
  while (read_window_key() == terminal::kKeyMouse && !clicked_outside(top, left, rows, columns)) {
  }
  restore_rect(top, left, rows, columns, saved);
  runtime().cursor() = cursor;
}

// Reads the whole of a regular file of at most `cap` bytes.  Anything else (a
// FIFO, a device, a directory, a link to one, a larger file) is refused without
// reading it, and nothing here can wait: the file is opened without blocking,
// and only a regular file is read.
bool read_regular_file(const std::string& path, std::size_t cap, std::string& bytes) {
  struct stat st {};
  // The file is looked at before it is opened: opening some devices does
  // something.
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || static_cast<std::size_t>(st.st_size) > cap)
    return false;
  const base::FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!fd) return false;
  // It is looked at again once open, in case the name was pointed elsewhere
  // meanwhile.
  bool ok = ::fstat(fd.get(), &st) == 0 && S_ISREG(st.st_mode);
  bytes.clear();
  char buffer[16 * 1024];
  while (ok) {
    const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = n == 0;
      break;
    }
    bytes.append(buffer, static_cast<std::size_t>(n));
    ok = bytes.size() <= cap;  // grown since it was looked at
  }
  return ok;
}

}  // namespace

bool read_help_file(const std::string& path, std::map<std::string, HelpTopic>& topics) {
  std::string text;
  if (!read_regular_file(path, kHelpFileMaxBytes, text)) return false;
  HelpTopic* current = nullptr;
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty() && line[0] == '@') {
      const auto space = line.find(' ');
      const std::string name = upper(line.substr(1, space == std::string::npos ? std::string::npos : space - 1));
      current = &topics[name.substr(0, 8)];
      current->title = space == std::string::npos ? "" : line.substr(space + 1);
      current->lines.clear();
      continue;
    }
    if (!current) continue;  // comments and blank lines before the first topic
    current->lines.push_back(line);
  }
  // Blank lines at the end of a topic are not shown.
  for (auto& [name, t] : topics)
    while (!t.lines.empty() && t.lines.back().find_first_not_of(' ') == std::string::npos) t.lines.pop_back();
  return true;
}

void show_help(std::string_view topic) {
  Runtime& rt = runtime();
  if (rt.help_file().empty() || topic.empty()) {
    show_message(kHelpUnavailable);
    return;
  }
  std::map<std::string, HelpTopic> topics;
  struct stat st {};
  if (::stat(rt.help_file().c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    show_message(std::string(kHelpFileIs) + std::string(base::file_kind_text(st.st_mode)) +
                 std::string(kHelpFileNotRegular));
    return;
  }
  if (!read_help_file(rt.help_file(), topics)) {
    show_message(kHelpFileMissing);
    return;
  }
  const auto it = topics.find(upper(topic).substr(0, 8));
  if (it == topics.end()) {
    show_message(kHelpTopicMissing);
    return;
  }
  const HelpTopic& t = it->second;
  const int lines = static_cast<int>(t.lines.size());
  const int rows = std::min(kMaxRows, lines + 3);  // frame and the key line
  const int page = rows - 3;
  const bool scrolls = lines > page;
  // The key line names the keys that do something: the scrolling keys while
  // there is more below, the way back once the last page shows.
  const std::string close = "Esc, Enter, q or F1: close";
  const std::string more = "Up Down PgUp PgDn Home End: more   " + close;
  const std::string back = "Up PgUp Home: back   " + close;
  int text_width = static_cast<int>(t.title.size()) + 2;
  for (const auto& l : t.lines) text_width = std::max(text_width, static_cast<int>(l.size()));
  text_width = std::max(text_width, static_cast<int>((scrolls ? more : close).size()));
  const int columns = std::min(kMaxColumns, std::max(text_width, 30) + 4);
  int top, left;
  place_window(rows, columns, rt.last_position(), top, left);
  const auto saved = open_window(top, left, rows, columns, t.title);
  const terminal::CursorState cursor = rt.cursor();
  rt.cursor().visible = false;
  const int last_first = std::max(0, lines - page);
  int first = 0;
  for (;;) {
    for (int r = 0; r < page; ++r) {
      const int n = first + r;
      std::string l = n < lines ? t.lines[static_cast<std::size_t>(n)] : "";
      l.resize(static_cast<std::size_t>(columns - 4), ' ');
      put_text(top + 1 + r, left + 2, l, kHelpColour);
    }
    std::string k = !scrolls ? close : first < last_first ? more : back;
    k.resize(static_cast<std::size_t>(columns - 4), ' ');
    put_text(top + rows - 2, left + 2, k, kHelpColour);
    int key = read_window_key();
    if (key == terminal::kKeyMouse) {
      // The wheel scrolls as Up and Down; a click outside the window closes it.
      const terminal::MouseEvent e = last_mouse();
      if (clicked_outside(top, left, rows, columns)) break;
      key = !e.wheel() ? 0 : e.button == terminal::MouseButton::wheel_up ? terminal::kKeyUp : terminal::kKeyDown;
    }
    if (key == terminal::kKeyEsc || key == terminal::kKeyEnter || key == 'q' || key == 'Q' || key == terminal::kKeyF1 ||
        key == terminal::kKeyShiftF1 || key == terminal::kKeyCtrlEsc)
      break;
    if (key == terminal::kKeyDown)
      first = std::min(first + 1, last_first);
    else if (key == terminal::kKeyUp)
      first = std::max(first - 1, 0);
    else if (key == terminal::kKeyPgdn)
      first = std::min(first + page, last_first);
    else if (key == terminal::kKeyPgup)
      first = std::max(first - page, 0);
    else if (key == terminal::kKeyHome)
      first = 0;
    else if (key == terminal::kKeyEnd)
      first = last_first;
  }
  restore_rect(top, left, rows, columns, saved);
  rt.cursor() = cursor;
}

}  // namespace gs::screen

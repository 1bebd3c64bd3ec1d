#include "screen/help.h"

#include <algorithm>
#include <fstream>

#include "screen/box.h"
#include "screen/key_codes.h"
#include "screen/runtime.h"

namespace gs::screen {

namespace {

constexpr std::uint8_t HELP_COLOUR = 0x70;   // black on light grey
constexpr int MAX_ROWS = 20;                 // the window, frame included
constexpr int MAX_COLUMNS = 76;

std::string upper(std::string_view s) {
  std::string u(s);
  for (char& c : u)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return u;
}

// Draws a framed window of the run time and returns what it covers.
std::vector<Cell> open_window(int top, int left, int rows, int columns, std::string_view title) {
  auto saved = save_rect(top, left, rows, columns);
  draw_frame(SINGLE_LINES, top, left, rows, columns, HELP_COLOUR, title);
  return saved;
}

// A small window with one message, until any key.
void show_message(std::string_view message) {
  const std::string hint = "Press any key";
  const int columns = static_cast<int>(std::max(message.size(), hint.size())) + 4;
  const int rows = 4;
  int top, left;
  place_window(rows, columns, RT().last_position(), top, left);
  const auto saved = open_window(top, left, rows, columns, "Help");
  put_text(top + 1, left + 2, message, HELP_COLOUR);
  put_text(top + 2, left + 2, hint, HELP_COLOUR);
  const CursorState cursor = RT().cursor();
  RT().cursor().visible = false;
  present();
  RT().console()->read_key();
  restore_rect(top, left, rows, columns, saved);
  RT().cursor() = cursor;
}

}  // namespace

bool read_help_file(const std::string& path, std::map<std::string, HelpTopic>& topics) {
  std::ifstream in(path);
  if (!in) return false;
  std::string line;
  HelpTopic* current = nullptr;
  while (std::getline(in, line)) {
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
  Runtime& rt = RT();
  if (rt.help_file().empty() || topic.empty()) {
    show_message(HELP_UNAVAILABLE);
    return;
  }
  std::map<std::string, HelpTopic> topics;
  if (!read_help_file(rt.help_file(), topics)) {
    show_message(HELP_FILE_MISSING);
    return;
  }
  const auto it = topics.find(upper(topic).substr(0, 8));
  if (it == topics.end()) {
    show_message(HELP_TOPIC_MISSING);
    return;
  }
  const HelpTopic& t = it->second;
  int text_width = static_cast<int>(t.title.size()) + 2;
  for (const auto& l : t.lines) text_width = std::max(text_width, static_cast<int>(l.size()));
  const int columns = std::min(MAX_COLUMNS, std::max(text_width, 30) + 4);
  const int lines = static_cast<int>(t.lines.size());
  const int rows = std::min(MAX_ROWS, lines + 3);  // frame and the key line
  const int page = rows - 3;
  int top, left;
  place_window(rows, columns, rt.last_position(), top, left);
  const auto saved = open_window(top, left, rows, columns, t.title);
  const CursorState cursor = rt.cursor();
  rt.cursor().visible = false;
  const bool scrolls = lines > page;
  const std::string keys = scrolls ? "\x18\x19 PgUp PgDn: more   Esc: close" : "Esc: close";
  int first = 0;
  for (;;) {
    for (int r = 0; r < page; ++r) {
      const int n = first + r;
      std::string l = n < lines ? t.lines[static_cast<std::size_t>(n)] : "";
      l.resize(static_cast<std::size_t>(columns - 4), ' ');
      put_text(top + 1 + r, left + 2, l, HELP_COLOUR);
    }
    std::string k = keys;
    k.resize(static_cast<std::size_t>(columns - 4), ' ');
    put_text(top + rows - 2, left + 2, k, HELP_COLOUR);
    present();
    const int key = rt.console()->read_key();
    const int last_first = std::max(0, lines - page);
    if (key == KEY_ESC) break;
    if (key == KEY_DOWN) first = std::min(first + 1, last_first);
    else if (key == KEY_UP) first = std::max(first - 1, 0);
    else if (key == KEY_PGDN) first = std::min(first + page, last_first);
    else if (key == KEY_PGUP) first = std::max(first - page, 0);
    else if (key == KEY_HOME) first = 0;
    else if (key == KEY_END) first = last_first;
  }
  restore_rect(top, left, rows, columns, saved);
  rt.cursor() = cursor;
}

}  // namespace gs::screen
